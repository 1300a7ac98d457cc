#pragma once

#include "platform/win32/win32.h"

#include <string>

namespace kringelei::platform::win32 {

// What assistive tools read for the windows of this layer, in place of what Windows would
// tell them. GUI thread only.

// The name of `window`'s client object.
void SetAccessibleName(HWND window, const std::wstring& name);

// The description of `window`'s client object; a change is told to assistive tools.
void SetAccessibleDescription(HWND window, const std::wstring& description);

// Has assistive tools say `message` once, for the form `form`. `toldBy`, if not null, is a
// control whose description has just changed to say the same: while it has the focus, the
// message is not said again.
void Announce(HWND form, const std::wstring& message, HWND toldBy);

}  // namespace kringelei::platform::win32
