# Cross-build for 64-bit Windows with the mingw-w64 GCC toolchain (Debian packages
# mingw-w64, binutils-mingw-w64-x86-64).
#
#   cmake --preset mingw        (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
#
# The posix thread model is chosen because it has std::thread and std::mutex, which the
# win32 model of GCC 12 lacks; its runtime (libstdc++, libgcc, libwinpthread) is linked
# statically, so that the DLL and the test programs import nothing but system DLLs.
# Test programs run under wine through CMAKE_CROSSCOMPILING_EMULATOR.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kqvyrbd_triple x86_64-w64-mingw32)

# Prefer the posix flavour; a distribution that ships only one flavour names it plainly.
find_program(CMAKE_C_COMPILER NAMES ${_kqvyrbd_triple}-gcc-posix ${_kqvyrbd_triple}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_kqvyrbd_triple}-g++-posix ${_kqvyrbd_triple}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_kqvyrbd_triple}-windres windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_kqvyrbd_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs of the toolchain next to what we ship: the C++ runtime and the thread
# library go into each binary; the C runtime stays msvcrt.dll, which every Windows has.
set(_kqvyrbd_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kqvyrbd_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kqvyrbd_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kqvyrbd_static_runtime}")

# Test programs are Windows programs: ctest starts them under wine, when it is there,
# through scripts/wine-run, which fails a test whose program wine did not start (exit 125)
# instead of taking wine's exit code for the program's.
find_program(KQVYRBD_WINE NAMES wine)
if(KQVYRBD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
endif()
