#pragma once

// The windows behind the Win32 layer's form and controls, for the layer's own suites and its
// probe. The layer's own view of the Windows API first: nothing included later brings back
// the colour macros it leaves out.
#include "platform/win32/win32.h"

#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/win32/controls.h"
#include "platform/win32/form.h"

namespace kringelei::test {

inline HWND WindowOf(platform::TForm& form) {
    return form.Native().Hwnd();
}

inline HWND WindowOf(const platform::TControl& control) {
    return dynamic_cast<const platform::win32::Control&>(control).Window();
}

}  // namespace kringelei::test
