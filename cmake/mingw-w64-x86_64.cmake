# Cross-compiling for 64-bit Windows with MinGW-w64 on Debian
# (package g++-mingw-w64-x86-64). The "-posix" compilers are required: the
# default win32-thread flavour has no std::mutex or std::thread, which the
# engine and GoogleTest need. Programs are linked statically so that they run
# under Wine (the emulator CTest uses) or on Windows without MinGW's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVADE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVADE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVADE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVADE_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW sysroot and from prefixes given in
# CMAKE_PREFIX_PATH (the cross-built GoogleTest); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVADE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and try_run() results are executed through Wine.
find_program(ORVADE_WINE wine)
if(ORVADE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVADE_WINE})
endif()
