#pragma once

#include "platform/win32/win32.h"

#include <string>

namespace kringelei::platform::win32 {

// What assistive tools read for the windows of this layer. A window given a name, a
// description or a role answers WM_GETOBJECT for its client object (and, once named, for its
// window object) with Windows' own object for it, which says these instead of what Windows
// would make up. COM is to be initialised on the GUI thread (TApplication does): the objects
// reach other processes through it. GUI thread only.

// The name of `window`'s client and window objects; a change is told to assistive tools.
void SetAccessibleName(HWND window, const std::wstring& name);

// The description of `window`'s client object; a change is told to assistive tools.
void SetAccessibleDescription(HWND window, const std::wstring& description);

// The role of `window`'s client object, one of the ROLE_SYSTEM_ values of oleacc.h.
void SetAccessibleRole(HWND window, long role);

// Has assistive tools say `message` once, for the form `form`: a UI Automation notification
// where Windows has them, an MSAA alert otherwise. `toldBy`, if not null, is a control whose
// description has just changed to say the same: while it has the focus, the message is not
// said again.
void Announce(HWND form, const std::wstring& message, HWND toldBy);

}  // namespace kringelei::platform::win32
