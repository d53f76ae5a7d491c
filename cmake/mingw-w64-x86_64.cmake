# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads, msvcrt runtime).
# Programs are linked statically so they need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELIROW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELIROW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELIROW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PELIROW_MINGW_TRIPLE}-windres)

# Libraries and headers only from the cross sysroot; host programs stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/${PELIROW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 and later: the Win32 calls the backends use.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)

# ctest and test discovery run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
