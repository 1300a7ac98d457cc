// Resource ids that the programs' resource script (program.rc.in) and their code share.
#ifndef KRINGELEI_PLATFORM_WIN32_RESOURCES_H
#define KRINGELEI_PLATFORM_WIN32_RESOURCES_H

// The application icon, the first icon group: Explorer shows a program's first one, and the
// window loads it with LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KRINGELEI_ICON)).
#define KRINGELEI_ICON 1

#endif
