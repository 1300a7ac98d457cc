#pragma once

#include <optional>
#include <string_view>

namespace kringelei::window {

// Answers -h/--help/--help-all and -v/--version on standard output, through Qt's command-line
// parser, before any window system is reached: returns the exit status (0) when it answered,
// nothing when the program is to start as usual. Every other argument is left to
// QApplication, which takes Qt's own options (-platform, -style, ...) from it; arguments
// neither knows are ignored, as always. `description` is the program's one-line summary.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::string_view description);

}  // namespace kringelei::window
