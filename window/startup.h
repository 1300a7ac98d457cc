#pragma once

#include "window/form.h"

namespace kringelei::window {

// The program entry both programs share: answers --help and --version, or else initialises
// the application, creates the window for `program`, runs the message loop until the
// window closes, then stops the workers and waits for them before the window goes.
// Returns the program's exit status.
int RunProgram(int argc, char** argv, ProgramInfo program);

}  // namespace kringelei::window
