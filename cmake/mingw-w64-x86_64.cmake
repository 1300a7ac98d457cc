# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
# The compilers are named with their thread model: only the posix one has std::mutex and
# std::thread in GCC 12, and the unsuffixed x86_64-w64-mingw32-g++ is whichever variant was
# installed last.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KRINGELEI_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KRINGELEI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KRINGELEI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KRINGELEI_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 tree only; programs run at build time are the
# build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KRINGELEI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, the C++ runtime and winpthreads among it: an executable then needs
# only the DLLs that Windows itself ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built executables run under Wine, each in a fresh Wine prefix unless the caller names a
# prepared one (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
