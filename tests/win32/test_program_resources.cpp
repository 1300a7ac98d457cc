// The programs' resources (platform/win32/program.rc.in) as Windows reads them: this test
// program carries the same ones, made by the same CMake function, under its own name and
// description. The icon is loaded as the window loads it and drawn by Windows; the version
// is read as Explorer reads it; the manifest is checked by what it does to the process.
#define UNICODE
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/resources.h"
#include "window/kringelei.xpm"

namespace {

// What CMake gave this program (tests/CMakeLists.txt).
const std::wstring kDescription = L"Kringelei \u2013 test of the programs' resources";
const std::wstring kFileName = L"test_program_resources.exe";

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The 32 x 32 picture of the XPM the programs carry, as rows of colours.
std::vector<std::vector<Rgb>> DesignedPicture() {
    int width = 0, height = 0, colours = 0, chars = 0;
    std::istringstream(kringelei_xpm[0]) >> width >> height >> colours >> chars;
    std::map<char, Rgb> palette;
    for (int i = 1; i <= colours; ++i) {
        const char* entry = kringelei_xpm[i];
        unsigned r = 0, g = 0, b = 0;
        std::sscanf(std::strchr(entry, '#'), "#%2x%2x%2x", &r, &g, &b);
        palette[entry[0]] = {int(r), int(g), int(b)};
    }
    std::vector<std::vector<Rgb>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<Rgb> row;
        for (int x = 0; x < width; ++x)
            row.push_back(palette.at(kringelei_xpm[1 + colours + y][x]));
        rows.push_back(row);
    }
    return rows;
}

// An icon drawn by Windows onto a square of magenta (which the design has nothing of) in a
// 32-bit picture of size x size: whatever the icon leaves transparent stays magenta.
class DrawnIcon {
  public:
    DrawnIcon(HICON icon, int size) : size_(size) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = size;
        info.bmiHeader.biHeight = -size;  // top down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                                   nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < size * size; ++i) bits_[i] = 0x00ff00ff;
        drawn_ = DrawIconEx(dc_, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        GdiFlush();
    }
    ~DrawnIcon() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DrawnIcon(const DrawnIcon&) = delete;
    DrawnIcon& operator=(const DrawnIcon&) = delete;

    bool drawn() const { return drawn_; }
    Rgb at(int x, int y) const {
        std::uint32_t p = bits_[y * size_ + x];
        return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    }

  private:
    int size_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    std::uint32_t* bits_ = nullptr;
    bool drawn_ = false;
};

// A resource of this program, as bytes.
std::vector<BYTE> Resource(LPCWSTR name, LPCWSTR type) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    return {data, data + SizeofResource(module, found)};
}

TEST(ProgramIcon, LoadedAsTheWindowLoadsItIsTheDesigned32By32Picture) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KRINGELEI_ICON));
    ASSERT_NE(icon, nullptr) << "no icon " << KRINGELEI_ICON;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    ASSERT_EQ(colour.bmWidth, 32);
    ASSERT_EQ(colour.bmHeight, 32);

    DrawnIcon drawn(icon, 32);
    ASSERT_TRUE(drawn.drawn());
    auto picture = DesignedPicture();
    ASSERT_EQ(picture.size(), 32u);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (drawn.at(x, y) != picture[y][x] && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                              << testing::PrintToString(drawn.at(x, y)) << ", designed "
                              << testing::PrintToString(picture[y][x]);
    EXPECT_EQ(wrong, 0) << "pixels unlike the XPM's";
}

// Each size Windows asks for has an image of its own in the icon, with the design's box and
// trail where the 32 x 32 picture has them, scaled: no size is left to Windows to scale.
class ProgramIconSize : public testing::TestWithParam<int> {};

// Points of the 32 x 32 design: inside the head circle, the tail circle, the box's middle,
// and on its left (lit) and right (shaded) edges, with their colours.
struct DesignPoint {
    double x, y;
    Rgb colour;
    const char* what;
};
const DesignPoint kDesignPoints[] = {
    {23.42, 23.42, {255, 0, 0}, "the head circle"},
    {5.86, 18.72, {95, 0, 0}, "the tail circle"},
    {16, 16, {240, 240, 240}, "the box's middle"},
    {0.5, 16, {255, 255, 255}, "the box's lit left edge"},
    {31.5, 16, {160, 160, 160}, "the box's shaded right edge"},
};

TEST_P(ProgramIconSize, HasAnImageOfItsOwnShowingTheDesign) {
    const int size = GetParam();
    auto group = Resource(MAKEINTRESOURCEW(KRINGELEI_ICON), RT_GROUP_ICON);
    ASSERT_FALSE(group.empty()) << "no icon group " << KRINGELEI_ICON;
    int id = LookupIconIdFromDirectoryEx(group.data(), TRUE, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    auto image = Resource(MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_GE(image.size(), 40u);

    // The chosen image's own size: a PNG's header, or a bitmap's (twice as high, for the mask).
    const std::array<BYTE, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    int width, height;
    if (std::equal(png_signature.begin(), png_signature.end(), image.begin())) {
        auto big_endian = [&](size_t at) {
            return int(image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3]);
        };
        width = big_endian(16);
        height = big_endian(20);
    } else {
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof(header));
        width = header.biWidth;
        height = header.biHeight / 2;
    }
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);

    HICON icon = CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x00030000, size,
                                          size, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "Windows cannot read the image of " << size << " pixels";
    {
        DrawnIcon drawn(icon, size);
        ASSERT_TRUE(drawn.drawn());
        const double scale = size / 32.0;
        for (const auto& point : kDesignPoints)
            EXPECT_EQ(drawn.at(int(point.x * scale), int(point.y * scale)), point.colour)
                << point.what;
    }
    DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(ExplorerAndTaskbarSizes, ProgramIconSize, testing::Values(32, 48, 64, 256),
                         [](const auto& info) { return std::to_string(info.param); });

// The version resource as Explorer's properties read it: the strings in the block the
// translation table names.
class ProgramVersion : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
        DWORD size = GetFileVersionInfoSizeW(path, nullptr);
        ASSERT_GT(size, 0u) << "no version resource";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, data_.data()));
    }

    // The string of the given name in the block of the first translation, or nothing.
    std::wstring String(const wchar_t* name) {
        struct Translation {
            WORD language, code_page;
        }* translation = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translation), &length) ||
            length < sizeof(Translation))
            return L"(no translation table)";
        wchar_t query[100];
        std::swprintf(query, 100, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                      translation->code_page, name);
        wchar_t* value = nullptr;
        if (!VerQueryValueW(data_.data(), query, reinterpret_cast<void**>(&value), &length))
            return L"(none)";
        return value;
    }

    std::vector<BYTE> data_;
};

TEST_F(ProgramVersion, NumbersAreTheProjectVersion) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(fixed->dwSignature, 0xfeef04bdu);
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(KRINGELEI_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    for (auto [ms, ls] : {std::pair{fixed->dwFileVersionMS, fixed->dwFileVersionLS},
                          std::pair{fixed->dwProductVersionMS, fixed->dwProductVersionLS}}) {
        EXPECT_EQ(HIWORD(ms), major);
        EXPECT_EQ(LOWORD(ms), minor);
        EXPECT_EQ(HIWORD(ls), patch);
    }
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

TEST_F(ProgramVersion, StringsNameTheProgramAndTheProject) {
    const std::wstring version(KRINGELEI_VERSION,
                               KRINGELEI_VERSION + std::strlen(KRINGELEI_VERSION));
    const std::pair<const wchar_t*, std::wstring> expected[] = {
        {L"CompanyName", L"Kringelei"},
        {L"ProductName", L"Kringelei"},
        {L"FileDescription", kDescription},
        {L"OriginalFilename", kFileName},
        {L"InternalName", kFileName.substr(0, kFileName.size() - 4)},
        {L"FileVersion", version},
        {L"ProductVersion", version},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(String(name), value) << testing::PrintToString(name);
    EXPECT_EQ(String(L"LegalCopyright").rfind(L"Copyright ", 0), 0u)
        << "the licence's copyright line";
}

// The manifest, by what it makes of the process.
TEST(ProgramManifest, MakesTheProcessPerMonitorDpiAware) {
    DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
    // Wine (8 at least) makes per-monitor awareness of the manifest's version 2 the first.
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        EXPECT_TRUE(
            AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    }
}

// Version 6 of the common controls is what draws buttons in the system's visual style: the
// process's activation context sends comctl32.dll and the window class Button to it.
TEST(ProgramManifest, BringsTheCommonControlsVersion6) {
    const std::pair<ULONG, const wchar_t*> redirections[] = {
        {ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll"},
        {ACTIVATION_CONTEXT_SECTION_WINDOW_CLASS_REDIRECTION, L"Button"},
    };
    for (const auto& [section, name] : redirections) {
        ACTCTX_SECTION_KEYED_DATA data{};
        data.cbSize = sizeof(data);
        EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, section, name, &data))
            << testing::PrintToString(name) << " is not redirected, error " << GetLastError();
    }
}

}  // namespace
