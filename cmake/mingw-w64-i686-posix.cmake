# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers in their posix-thread variant,
# the variant the project's recipe builds the 32-bit Windows Qt with (tools/windows/build-qt.sh
# --32): the win32-thread compilers link another C++ runtime and the programs would not start
# beside Qt's DLLs.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686-posix.cmake -DCMAKE_PREFIX_PATH=<Qt> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(UPDATER_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${UPDATER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UPDATER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${UPDATER_MINGW_TRIPLET}-windres)

# Libraries, headers and CMake packages come from the Windows Qt and the MinGW sysroot only;
# programs (moc, rcc, lrelease) are the build machine's.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH} /usr/${UPDATER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
