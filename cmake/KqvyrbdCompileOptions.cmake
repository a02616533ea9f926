# Warnings as errors and sanitizers, applied per target.

function(kqvyrbd_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /permissive- /Zc:__cplusplus)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Wcast-align -Wformat=2 -Werror)
  endif()
endfunction()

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
endif()
