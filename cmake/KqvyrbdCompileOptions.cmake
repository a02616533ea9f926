# Warnings (as errors when asked), the library's build without C++ exceptions, and
# sanitizers.

# Off by default: a packager's build on a newer compiler must not stop on a warning that
# compiler has learnt. The presets and the test command turn it on.
option(KQVYRBD_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(kqvyrbd_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /Zc:__cplusplus
                                             $<$<BOOL:${KQVYRBD_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Wcast-align -Wformat=2
                                             $<$<BOOL:${KQVYRBD_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()

# The C test programs hold the public header to C99 as it promises: the standard itself, no
# compiler extensions, and pedantic warnings.
function(kqvyrbd_set_c99_warnings target)
  set_target_properties(${target} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                                             C_EXTENSIONS OFF)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -Wall -Wextra -pedantic
                                             $<$<BOOL:${KQVYRBD_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()

# The library throws no exceptions, and its layers are built without them on every
# platform. In the Windows DLL this matters most: with exceptions, any function that has a
# destructor on its stack pulls in the C++ personality routine, and with it the unwinder
# and the thread library of the statically linked runtime, which import some ninety
# functions more and call CreateEventA, WaitForSingleObject and CloseHandle through the
# DLL's own import slots. The emulated platform, the simulated board, the tool and the
# tests keep exceptions.
function(kqvyrbd_disable_exceptions)
  foreach(target IN LISTS ARGN)
    if(MSVC)
      target_compile_options(${target} PRIVATE /EHs-c-)
      target_compile_definitions(${target} PRIVATE _HAS_EXCEPTIONS=0)
    else()
      target_compile_options(${target} PRIVATE -fno-exceptions)
    endif()
  endforeach()
endfunction()

# The sanitizer builds are native GCC/Clang builds. mingw-w64 has no sanitizer runtime
# (the link would fail on unresolved symbols) and MSVC takes other options, which would
# silently leave the build unsanitized: both stop here instead.
if(KQVYRBD_SANITIZE AND (WIN32 OR MSVC))
  message(FATAL_ERROR "KQVYRBD_SANITIZE='${KQVYRBD_SANITIZE}' is not supported for Windows "
                      "builds (mingw-w64, MSVC); configure without it, and run the sanitizers "
                      "on the native build (presets asan, tsan)")
endif()

if(KQVYRBD_SANITIZE AND NOT MSVC)
  if(KQVYRBD_SANITIZE STREQUAL "address")
    set(_kqvyrbd_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all
                                -fno-omit-frame-pointer)
  elseif(KQVYRBD_SANITIZE STREQUAL "thread")
    set(_kqvyrbd_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
  else()
    message(FATAL_ERROR "KQVYRBD_SANITIZE must be empty, 'address' or 'thread'")
  endif()
  add_compile_options(${_kqvyrbd_sanitize_flags})
  add_link_options(${_kqvyrbd_sanitize_flags})
  # The library is C++: a C program that links it needs the C++ part of Clang's runtime.
  if(CMAKE_C_COMPILER_ID MATCHES "Clang")
    add_link_options("$<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime;-lstdc++>")
  endif()
endif()

# The fuzz targets need coverage of everything they reach, the library's layers included;
# only they link the fuzzing engine itself (tests/fuzz). The engine's coverage hooks come
# with a sanitizer runtime, so the fuzzers are built with one.
if(KQVYRBD_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT KQVYRBD_SANITIZE)
    message(FATAL_ERROR "KQVYRBD_BUILD_FUZZERS needs Clang (CC=clang CXX=clang++) and "
                        "KQVYRBD_SANITIZE=address; the preset clang has both")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
