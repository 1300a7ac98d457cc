#pragma once

#include <QIcon>

#include "window/form.h"

namespace kringelei::window {

// The application icon: a 32 x 32 picture in 16 colours.
QIcon ApplicationIcon();

// The program entry both programs share: initialises the application, creates the window
// for `program`, runs the message loop until the window closes, then stops the workers and
// waits for them before the window goes. Returns the program's exit status.
int RunProgram(int argc, char** argv, ProgramInfo program);

}  // namespace kringelei::window
