#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/api/controls.h"

namespace kringelei::platform {

// What a form looks like when it is made.
struct FormDesign {
    // The title bar's text, spaces and all.
    std::string_view caption;
    // The window's outer top-left corner, frame included, where the windowing system
    // honours it.
    TPoint position;
    // The client area it opens with.
    TSize clientSize;
    // The extent of its controls: a client area smaller than this scrolls over them.
    TSize controlsExtent;
};

class FormWindow;

// A top-level window in the button-face colour, in the face "MS Sans Serif" 8 pt stands
// for, holding controls that keep their places and sizes whatever the window's size. A
// window smaller than its controls shows scroll bars. GUI thread only.
//
// Derive to make a program's window; its controls are made with the controls' Create and
// go when the form goes, after the derived class's destructor has run.
class TForm {
  public:
    explicit TForm(const FormDesign& design);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Runs when the window first becomes active, or first shows: on a windowing system that
    // never activates a window, showing it stands for that. May run again later.
    std::function<void()> OnActivate;

    void Show();
    // Closes the window; if it is the application's main window, the message loop ends.
    void Close();

    void SetName(std::string_view name);
    // What assistive tools read as the window's name, in place of its caption.
    void SetAccessibleName(std::string_view name);

    // Has assistive tools say `message` once. `toldBy`, if given, is a control whose
    // description has just changed to say the same: where the layer carries a description's
    // new text to assistive tools, they say it for the control that has the focus, and the
    // message is not said again while `toldBy` has the focus.
    void Announce(std::string_view message, const TControl* toldBy = nullptr);

    // The windowing layer's own window behind the form.
    class Window;
    Window& Native();

  private:
    // The same window, as the form's calls reach it (platform/base/form_window.h).
    std::unique_ptr<FormWindow> window_;
};

// What the desktop and the command line know of a program.
struct ApplicationInfo {
    // The name the program is installed under on the desktop, as its menu entry.
    std::string_view id;
    // A line or two on what the program does, for --help.
    std::string_view summary;
    std::string_view version;
    // The application icon: an XPM picture.
    const char* const* icon = nullptr;
};

// Answers -h/--help/--help-all and -v/--version on standard output before any window
// system is reached: returns the exit status when it answered, nothing when the program is
// to start as usual. Every other argument is left to the application, which takes the
// windowing layer's own options from it and ignores the rest.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ApplicationInfo& info);

// Ends the process with `status` at once, with every thread it still has, once its output is
// flushed: nothing else of the process runs any more, neither exit handlers nor a library's
// own teardown, which threads still running could meet half done.
[[noreturn]] void EndProcessNow(int status);

// The application: made first, on the thread that becomes the GUI thread; it runs the
// message loop.
class TApplication {
  public:
    // `argc` and `argv` must outlive the application.
    TApplication(int& argc, char** argv, const ApplicationInfo& info);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Runs the message loop until the last window closes; returns the program's exit status.
    int Run();

    // One turn of the message loop, for code that runs the loop itself (tests, tools): serves
    // what waits for the GUI thread now (input, paintings, timers, wakes from other threads);
    // when nothing waited, it first waits up to `wait` for something to come. GUI thread
    // only, while the application exists.
    static void ProcessMessages(std::chrono::milliseconds wait = std::chrono::milliseconds::zero());

  private:
    class Native;
    std::unique_ptr<Native> native_;
};

}  // namespace kringelei::platform
