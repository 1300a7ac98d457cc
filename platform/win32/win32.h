#pragma once

// The Windows API as this layer uses it: wide-character names, no min and max macros in the
// way of the standard library's, and without the colour macros RGB and Get?Value, which
// would hide the platform's own functions of the same names (platform/api/color.h). Those
// compute the same values.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue
