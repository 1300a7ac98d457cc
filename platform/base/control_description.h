#pragma once

#include <string>
#include <string_view>

namespace kringelei::platform {

// A control's description for assistive tools, as the program set it last. The windowing
// layer passes it on, and tells assistive tools of a change where it can.
class ControlDescription {
  public:
    // What a Set did to the description.
    enum class Change {
        kNone,   // the same text again
        kFirst,  // the control had no description yet
        kNew,    // another text than the one it had
    };

    Change Set(std::string_view text);

    // Whether the program has set one.
    bool IsSet() const { return set_; }
    // UTF-8; empty while none is set.
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
    bool set_ = false;
};

}  // namespace kringelei::platform
