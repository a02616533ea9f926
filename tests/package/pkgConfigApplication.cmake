# Builds tests/package/application.c with the compiler flags that pkg-config gives for
# kqVyrBDu, against an installed package, and runs it; the installed tool runs too.
#
#   MODE=prefix   cmake --install into a scratch prefix, then moved elsewhere: the
#                 pkg-config file must follow its prefix
#   MODE=deb      cpack -G DEB, the package's contents checked, extracted with dpkg-deb -x
#
# SIMULATION=ON runs the application on two simulated boards as well.
include("${CMAKE_CURRENT_LIST_DIR}/scriptSupport.cmake")
require(MODE BUILD_DIR WORK_DIR SOURCE C_COMPILER SIMULATION)

file(REMOVE_RECURSE "${WORK_DIR}")
if(MODE STREQUAL "prefix")
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staged")
  file(RENAME "${WORK_DIR}/staged" "${WORK_DIR}/moved")
  set(root "${WORK_DIR}/moved")
elseif(MODE STREQUAL "deb")
  run(cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/cpack")
  file(GLOB packages "${WORK_DIR}/cpack/kqvyrbdu_*.deb")
  list(LENGTH packages count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} Debian packages: ${packages}")
  endif()
  run(dpkg-deb --contents "${packages}")
  foreach(path ./usr/bin/kqvyrbd ./usr/include/kqVyrBDu.h ./usr/lib/libkqVyrBDu.so
               ./usr/lib/libkqVyrBDu.so.1 ./usr/lib/libkqvyrbd_win32emu.so
               ./usr/lib/libkqvyrbd_sim.so ./usr/lib/pkgconfig/kqVyrBDu.pc
               ./usr/lib/cmake/kqVyrBDu/kqVyrBDuConfig.cmake ./usr/share/man/man1/kqvyrbd.1
               ./usr/share/bash-completion/completions/kqvyrbd
               ./usr/share/zsh/site-functions/_kqvyrbd
               ./usr/share/fish/vendor_completions.d/kqvyrbd.fish
               ./usr/share/doc/kqvyrbdu/LICENSE ./usr/share/doc/kqvyrbdu/kqvyrbd.md
               ./usr/share/doc/kqvyrbdu/testing.md
               ./usr/lib/python3/dist-packages/kqvyrbd/testing.py
               ./usr/lib/python3/dist-packages/kqvyrbd-1.0.0.dist-info/entry_points.txt
               ./usr/share/kqvyrbd/schema/common.schema.json
               ./usr/share/kqvyrbd/schema/sdram-read.schema.json
               ./usr/lib/python3/dist-packages/kqvyrbd/__init__.py
               ./usr/lib/python3/dist-packages/kqvyrbd/_installed.py)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${path}")
    if(NOT output MATCHES " ${pattern}( |\n)")
      message(FATAL_ERROR "${packages} holds no ${path}:\n${output}")
    endif()
  endforeach()
  run(dpkg-deb --field "${packages}" Package Version Depends)
  message(STATUS "${output}")
  run(dpkg-deb -x "${packages}" "${WORK_DIR}/root")
  set(root "${WORK_DIR}/root/usr")
else()
  message(FATAL_ERROR "MODE must be prefix or deb")
endif()

file(GLOB_RECURSE pcFiles "${root}/*/kqVyrBDu.pc")
if(NOT pcFiles)
  message(FATAL_ERROR "no kqVyrBDu.pc under ${root}")
endif()
get_filename_component(pcDir "${pcFiles}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pcDir}")
set(ENV{PKG_CONFIG_LIBDIR} "${pcDir}")
run(pkg-config --cflags --libs kqVyrBDu)
string(STRIP "${output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(pkg-config --variable=libdir kqVyrBDu)
string(STRIP "${output}" libdir)
if(NOT libdir MATCHES "^${root}")
  message(FATAL_ERROR "pkg-config's libdir ${libdir} is not inside ${root}")
endif()
run("${C_COMPILER}" -std=c99 -Wall -Wextra -pedantic -Werror "${SOURCE}" ${flags}
    "-Wl,-rpath,${libdir}" -o "${WORK_DIR}/application")

run("${WORK_DIR}/application" no-boards)
message(STATUS "no boards: ${output}")
if(SIMULATION)
  set(ENV{KQVYRBD_SIMULATE} 2)
  set(ENV{KQVYRBD_SIM_KEY} "package test key")
  run("${WORK_DIR}/application" simulated)
  message(STATUS "simulated boards: ${output}")
endif()

run("${root}/bin/kqvyrbd" --version)
message(STATUS "${output}")
# The installed tool finds the installed library and simulation where it lies.
unset(ENV{KQVYRBD_SIMULATE})
run("${root}/bin/kqvyrbd" --json --simulate 2 list)
string(JSON count LENGTH "${output}" boards)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the installed kqvyrbd listed ${count} boards:\n${output}")
endif()

# The installed Python package, found through PYTHONPATH as a prefix's packages are (on
# Debian's own python3 the .deb's folder is on the path already), loads the library
# installed with it: no variable names the library, and the loader is not told where.
if(EXISTS /usr/bin/python3)
  unset(ENV{KQVYRBD_LIBRARY})
  unset(ENV{LD_LIBRARY_PATH})
  set(ENV{KQVYRBD_SIMULATE} 2)
  set(ENV{PYTHONPATH} "${root}/lib/python3/dist-packages")
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  # Lines, not semicolons: a semicolon would split the argument into a CMake list.
  run(/usr/bin/python3 -c
      "import kqvyrbd\nprint(kqvyrbd.__file__)\nprint(kqvyrbd.Board(1).read_temperature(0))")
  if(NOT output MATCHES "^${root}/lib/python3/dist-packages/kqvyrbd/__init__.py\n[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "the installed Python package did not read a temperature:\n${output}")
  endif()
  message(STATUS "python: ${output}")
else()
  message(STATUS "python: skipped, no /usr/bin/python3")
endif()
