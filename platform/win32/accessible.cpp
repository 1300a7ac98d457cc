#include "platform/win32/accessible.h"

namespace kringelei::platform::win32 {

void SetAccessibleName(HWND window, const std::wstring& name) {
    // What assistive tools read as the name of a window of a class they do not know.
    SetWindowTextW(window, name.c_str());
}

void SetAccessibleDescription(HWND window, const std::wstring& /*description*/) {
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void Announce(HWND /*form*/, const std::wstring& /*message*/, HWND /*toldBy*/) {}

}  // namespace kringelei::platform::win32
