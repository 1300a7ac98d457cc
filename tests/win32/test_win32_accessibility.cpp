// What a screen reader reads of the built programs on Windows, read as one does: from another
// process, through Microsoft Active Accessibility alone (AccessibleObjectFromWindow, the
// objects' tree, out-of-context WinEvent hooks). The program runs as it is shipped; the test
// starts it, reads it, clicks its buttons the way Windows' own button objects do (BM_CLICK)
// and closes it.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <oleacc.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long a program may take to show its window, or to answer.
constexpr auto kPatience = 20s;

struct Program {
    const char* name;
    const char* path;  // as the build wrote it: a Unix path under Wine
    std::wstring caption;
};

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

const Program kPrograms[] = {
    {"synced", KRINGELEI_SYNCED_EXE, std::wstring(61, L' ') + L"Vuderododezevaz . . . "},
    {"fast", KRINGELEI_FAST_EXE, std::wstring(50, L' ') + L"Vuderododezevaz . . .  schnell !!!!"},
};

// The caption without the spaces around it.
std::wstring Trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    return first == std::wstring::npos
               ? L""
               : text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// A Windows path for `path`: a Unix path is Wine's drive Z:.
std::wstring WindowsPath(const char* path) {
    std::wstring wide(path, path + std::char_traits<char>::length(path));
    if (!wide.empty() && wide.front() == L'/') {
        for (wchar_t& c : wide) {
            c = c == L'/' ? L'\\' : c;
        }
        wide.insert(0, L"Z:");
    }
    return wide;
}

// Turns this thread's message loop, which out-of-context WinEvent hooks and COM's calls need,
// until `done` or `patience` has passed.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// An interface pointer released when it goes.
template <typename Interface>
class Ref {
  public:
    Ref() = default;
    explicit Ref(Interface* p) : p_(p) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    Interface* operator->() const { return p_; }
    Interface* get() const { return p_; }
    Interface** put() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    Interface* p_ = nullptr;
};

VARIANT Self() {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// A string property of an object, "" when it has none; `status` gets the answer's code.
std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*property)(VARIANT, BSTR*),
                  IAccessible* object, HRESULT* status = nullptr) {
    BSTR text = nullptr;
    const HRESULT answer = (object->*property)(Self(), &text);
    if (status != nullptr) {
        *status = answer;
    }
    std::wstring result = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return result;
}

long Role(IAccessible* object) {
    VARIANT role;
    VariantInit(&role);
    if (FAILED(object->get_accRole(Self(), &role)) || role.vt != VT_I4) {
        VariantClear(&role);
        return -1;
    }
    return role.lVal;
}

// One object of the tree as a screen reader reads it.
struct Node {
    std::wstring name;
    std::wstring description;
    long role = -1;
    HWND window = nullptr;
};

Ref<IAccessible> ObjectOf(HWND window, LONG id) {
    Ref<IAccessible> object;
    AccessibleObjectFromWindow(window, static_cast<DWORD>(id), __uuidof(IAccessible),
                               reinterpret_cast<void**>(object.put()));
    return object;
}

// Every object below `object`, depth first, through AccessibleChildren. The children of a
// window's client object are the window objects of its child windows; each is read as its
// window's client object, as screen readers do (Wine's window objects answer little more
// than their window).
void Walk(IAccessible* object, std::vector<Node>& nodes, int depth = 0) {
    ASSERT_LT(depth, 12) << "the tree goes round";
    long count = 0;
    ASSERT_EQ(object->get_accChildCount(&count), S_OK);
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    long got = 0;
    if (count > 0) {
        ASSERT_TRUE(SUCCEEDED(AccessibleChildren(object, 0, count, children.data(), &got)));
    }
    for (long i = 0; i < got; ++i) {
        VARIANT& child = children[static_cast<std::size_t>(i)];
        if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
            Ref<IAccessible> window;
            child.pdispVal->QueryInterface(__uuidof(IAccessible),
                                           reinterpret_cast<void**>(window.put()));
            HWND hwnd = nullptr;
            if (window && SUCCEEDED(WindowFromAccessibleObject(window.get(), &hwnd))) {
                const Ref<IAccessible> client = ObjectOf(hwnd, OBJID_CLIENT);
                if (client) {
                    nodes.push_back({Text(&IAccessible::get_accName, client.get()),
                                     Text(&IAccessible::get_accDescription, client.get()),
                                     Role(client.get()), hwnd});
                    Walk(client.get(), nodes, depth + 1);
                }
            }
        }
        VariantClear(&child);
    }
}

// One WinEvent, as an out-of-context hook got it, with the name and role its object had then.
struct Event {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
    std::wstring name;
    long role;
};
std::vector<Event> events;

void CALLBACK Hook(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    Event told{event, window, object, child, L"", -1};
    Ref<IAccessible> source;
    VARIANT item;
    VariantInit(&item);
    if (SUCCEEDED(AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                            static_cast<DWORD>(child), source.put(), &item)) &&
        item.vt == VT_I4 && item.lVal == CHILDID_SELF) {
        told.name = Text(&IAccessible::get_accName, source.get());
        told.role = Role(source.get());
    }
    VariantClear(&item);
    events.push_back(std::move(told));
}

std::vector<Event> Told(DWORD event) {
    std::vector<Event> told;
    for (const Event& e : events) {
        if (e.event == event) {
            told.push_back(e);
        }
    }
    return told;
}

// Whether Windows (or Wine) here has UI Automation's notifications, which the programs use
// for their announcements in place of alerts.
bool HasNotifications() {
    const HMODULE library =
        LoadLibraryExW(L"UIAutomationCore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool has =
        library != nullptr && GetProcAddress(library, "UiaRaiseNotificationEvent") != nullptr;
    if (library != nullptr) {
        FreeLibrary(library);
    }
    return has;
}

class Reading : public testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        com_ = true;
        std::wstring command = L"\"" + WindowsPath(GetParam().path) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process_))
            << "cannot start " << GetParam().path << ": error " << GetLastError();
        ASSERT_TRUE(PumpUntil([&] { return (form_ = FormOf(process_.dwProcessId)) != nullptr; }))
            << "the program shows no window";
    }

    void TearDown() override {
        for (const HWINEVENTHOOK hook : hooks_) {
            UnhookWinEvent(hook);
        }
        events.clear();
        if (process_.hProcess != nullptr) {
            if (form_ != nullptr) {
                PostMessageW(form_, WM_CLOSE, 0, 0);
            }
            if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "the program did not end when its window was closed";
                TerminateProcess(process_.hProcess, 1);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (com_) {
            CoUninitialize();
        }
    }

    // The program's top-level window, once it shows.
    static HWND FormOf(DWORD process) {
        struct Search {
            DWORD process;
            HWND found;
        } search{process, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == s.process && IsWindowVisible(window)) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The tree below the window's client object, read anew.
    std::vector<Node> Tree() {
        std::vector<Node> nodes;
        const Ref<IAccessible> client = ObjectOf(form_, OBJID_CLIENT);
        EXPECT_TRUE(client) << "the window answers for no client object";
        if (client) {
            Walk(client.get(), nodes);
        }
        return nodes;
    }

    // The one object named `name`; fails the test otherwise.
    static Node Find(const std::vector<Node>& nodes, const std::wstring& name) {
        const Node* found = nullptr;
        int matches = 0;
        for (const Node& node : nodes) {
            if (node.name == name) {
                found = &node;
                ++matches;
            }
        }
        EXPECT_EQ(matches, 1) << "objects named \"" << std::string(name.begin(), name.end())
                              << "\"";
        return found != nullptr ? *found : Node{};
    }

    // Hears the program's description changes and alerts from now on.
    void Listen() {
        for (const DWORD event : {EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_SYSTEM_ALERT}) {
            hooks_.push_back(SetWinEventHook(event, event, nullptr, &Hook, process_.dwProcessId, 0,
                                             WINEVENT_OUTOFCONTEXT));
            ASSERT_NE(hooks_.back(), nullptr);
        }
    }

    // Clicks the button `window` as its standard object's default action does.
    static void Click(HWND window) {
        DWORD_PTR result = 0;
        ASSERT_NE(SendMessageTimeoutW(window, BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &result), 0);
    }

    // Waits for the description of `window`'s client object to change, as the hook hears it.
    static bool DescriptionChanged(HWND window) {
        return PumpUntil([&] {
            for (const Event& e : Told(EVENT_OBJECT_DESCRIPTIONCHANGE)) {
                if (e.window == window && e.object == OBJID_CLIENT && e.child == CHILDID_SELF) {
                    return true;
                }
            }
            return false;
        });
    }

    PROCESS_INFORMATION process_{};
    HWND form_ = nullptr;
    std::vector<HWINEVENTHOOK> hooks_;
    bool com_ = false;
};

std::wstring Number(int n) {
    return std::to_wstring(n);
}

TEST_P(Reading, TheWindowByItsCaptionWithoutThePadding) {
    wchar_t caption[128] = {};
    GetWindowTextW(form_, caption, 128);
    EXPECT_EQ(std::wstring(caption), GetParam().caption) << "the title bar keeps its padding";
    for (const LONG id : {OBJID_CLIENT, OBJID_WINDOW}) {
        const Ref<IAccessible> object = ObjectOf(form_, id);
        ASSERT_TRUE(object) << "object " << id;
        EXPECT_EQ(Text(&IAccessible::get_accName, object.get()), Trimmed(GetParam().caption))
            << "object " << id;
    }
}

TEST_P(Reading, EveryButtonAndBoxByNameRoleAndDescription) {
    const std::vector<Node> nodes = Tree();
    for (int box = 1; box <= 16; ++box) {
        SCOPED_TRACE("box " + std::to_string(box));
        const Node start = Find(nodes, L"Start" + Number(box));
        EXPECT_EQ(start.role, ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(start.description, L"Start box " + Number(box) + L", not running");
        const Node panel = Find(nodes, L"Box " + Number(box));
        EXPECT_EQ(panel.role, ROLE_SYSTEM_GROUPING);
        EXPECT_EQ(panel.description, L"Not running");
    }
    const Node ende = Find(nodes, L"Ende");
    EXPECT_EQ(ende.role, ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(ende.description, L"Stop all boxes");
}

// What a click on a Start button and on "Ende" tell: the descriptions change, and the
// screen reader hears of it. The announcement of the start is not made: the focus is on the
// button whose description said it. That all boxes stopped is announced, as an alert where
// Windows has no UI Automation notifications (Wine 8 has none).
TEST_P(Reading, StartAndEndeChangeTheDescriptionsAndAreTold) {
    Listen();
    const std::vector<Node> before = Tree();
    const Node start3 = Find(before, L"Start3");
    const Node ende = Find(before, L"Ende");
    ASSERT_NE(start3.window, nullptr);
    ASSERT_NE(ende.window, nullptr);

    Click(start3.window);
    ASSERT_TRUE(DescriptionChanged(start3.window)) << "no description change was told";
    std::vector<Node> nodes = Tree();
    EXPECT_EQ(Find(nodes, L"Start3").description, L"Start box 3, running");
    EXPECT_EQ(Find(nodes, L"Box 3").description, L"Running");
    // The other boxes as they were.
    EXPECT_EQ(Find(nodes, L"Start4").description, L"Start box 4, not running");
    EXPECT_EQ(Find(nodes, L"Box 4").description, L"Not running");
    VARIANT state;
    VariantInit(&state);
    const Ref<IAccessible> focused = ObjectOf(start3.window, OBJID_CLIENT);
    ASSERT_TRUE(focused);
    ASSERT_EQ(focused->get_accState(Self(), &state), S_OK);
    EXPECT_NE(state.lVal & STATE_SYSTEM_FOCUSED, 0) << "the click gave Start3 the focus";
    // Whatever the program told came before the description change or with it.
    PumpUntil([] { return false; }, 500ms);
    EXPECT_TRUE(Told(EVENT_SYSTEM_ALERT).empty()) << "the start was announced again";

    events.clear();
    Click(ende.window);
    ASSERT_TRUE(DescriptionChanged(start3.window)) << "no description change was told";
    nodes = Tree();
    EXPECT_EQ(Find(nodes, L"Start3").description, L"Start box 3, not running");
    EXPECT_EQ(Find(nodes, L"Box 3").description, L"Not running");
    if (HasNotifications()) {
        PumpUntil([] { return false; }, 500ms);
        EXPECT_TRUE(Told(EVENT_SYSTEM_ALERT).empty()) << "announced twice, as an alert too";
    } else {
        ASSERT_TRUE(PumpUntil([] { return !Told(EVENT_SYSTEM_ALERT).empty(); }))
            << "no alert said that all boxes stopped";
        const std::vector<Event> alerts = Told(EVENT_SYSTEM_ALERT);
        ASSERT_EQ(alerts.size(), 1U);
        EXPECT_EQ(alerts[0].name, L"All boxes stopped");
        EXPECT_EQ(alerts[0].role, ROLE_SYSTEM_ALERT);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Reading, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
