#include "platform/win32/win32.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/api/forms.h"
#include "platform/win32/event_loop.h"

namespace kringelei::platform {

namespace {

// The program's name as the user called it: the last part of its path, without ".exe".
std::string ProgramName(const char* path) {
    std::string name = path != nullptr ? path : "kringelei";
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".exe") == 0) {
        name.resize(name.size() - 4);
    }
    return name;
}

// Writes `text` to standard output. A program of the Windows subsystem started from a
// console has none of its own: it writes to its parent's console then. True if all of it
// was written.
bool WriteOut(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
            return false;
        }
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            return false;
        }
    }
    DWORD written = 0;
    return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ApplicationInfo& info) {
    bool wantsHelp = false;
    bool wantsVersion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        wantsHelp = wantsHelp || argument == "-h" || argument == "--help" ||
                    argument == "--help-all" || argument == "-?" || argument == "/?";
        wantsVersion = wantsVersion || argument == "-v" || argument == "--version";
    }
    if (!wantsHelp && !wantsVersion) {
        return std::nullopt;
    }
    const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
    // The version wins over the help, as on Linux.
    const std::string text = wantsVersion
                                 ? name + ' ' + std::string(info.version) + '\n'
                                 : "Usage: " + name + " [options]\n" + std::string(info.summary) +
                                       "\n\nOptions:\n"
                                       "  -h, --help     Displays help on commandline options.\n"
                                       "  -v, --version  Displays version information.\n";
    return WriteOut(text) ? 0 : 1;
}

// COM for the GUI thread, a single-threaded apartment: the objects that assistive tools read
// (accessible.h) reach them through it, and their calls come in through the message loop.
class TApplication::Native {
  public:
    Native() : com_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() {
        if (com_) {
            CoUninitialize();
        }
    }

  private:
    const bool com_;
};

TApplication::TApplication(int& /*argc*/, char** /*argv*/, const ApplicationInfo& /*info*/)
    : native_(std::make_unique<Native>()) {
    // The push buttons of common controls version 6, which the manifest asks for.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Gives the thread its message queue now, so that nothing posted to it before the loop
    // first runs is lost.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

TApplication::~TApplication() = default;

int TApplication::Run() {
    return win32::RunMessageLoop();
}

void TApplication::ProcessMessages(std::chrono::milliseconds wait) {
    win32::ProcessMessages(wait);
}

void EndProcessNow(int status) {
    std::fflush(nullptr);
    // Not ExitProcess (std::_Exit): it runs the process's detach callbacks, the threads
    // library's among them, which under Wine run while other threads still do, before the
    // system has ended them. TerminateProcess ends every thread and runs nothing.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

}  // namespace kringelei::platform
