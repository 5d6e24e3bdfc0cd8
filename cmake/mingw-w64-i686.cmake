# Cross-compiling for 32-bit Windows with MinGW-w64 on Debian (package
# g++-mingw-w64-i686). A 32-bit updater loads the 32-bit database clients
# that Firebird 1.5 and older PostgreSQL installations put on a server. As
# in the 64-bit file: the "-posix" compilers (std::thread, std::mutex) and
# static linking. No emulator: this machine's kernel runs no 32-bit programs,
# so nothing built with this file is run here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ORVADE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVADE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVADE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVADE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVADE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
