# Builds tests/package/application.c with the compiler flags that pkg-config gives for
# kqVyrBDu, against a prefix installed with cmake --install and then moved elsewhere (the
# pkg-config file must follow its prefix), and runs it; the installed tool runs too.
#
# SIMULATION=ON runs the application on two simulated boards as well.
include("${CMAKE_CURRENT_LIST_DIR}/scriptSupport.cmake")
require(BUILD_DIR WORK_DIR SOURCE C_COMPILER SIMULATION)

file(REMOVE_RECURSE "${WORK_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staged")
file(RENAME "${WORK_DIR}/staged" "${WORK_DIR}/moved")
set(root "${WORK_DIR}/moved")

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

# The installed Python package, found through PYTHONPATH as a prefix's packages are, loads
# the library installed with it: no variable names the library, and the loader is not told where.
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
