/*
 * Keeps a description and classifies each update to it.
 */
#include "platform/base/control_description.h"

namespace kringelei::platform {

ControlDescription::Change ControlDescription::Set(std::string_view text) {
    // Testing set_ too makes a first, empty text kFirst, not kNone.
    if (set_ && text_ == text) {
        return Change::kNone;
    }
    const Change change = set_ ? Change::kNew : Change::kFirst;
    text_ = text;
    set_ = true;
    return change;
}

}  // namespace kringelei::platform
