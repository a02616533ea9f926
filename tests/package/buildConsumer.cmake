# Installs the built library into a scratch prefix, builds C applications against the
# installed package with find_package, and runs them as a user would:
# - tests/consumer's program, without the simulation's variables: no board, every call
#   -410019;
# - application.c with KQVYRBD_SIMULATE=2: two boards, a temperature, an SDRAM round trip;
# - sharedBoards.c with KQVYRBD_SIM_DIR: one process writes SDRAM, a second one and kqvyrbd
#   read it back; then it keeps the boards while kqvyrbd commands and writers killed with
#   SIGKILL use them at the same time (sharedLive.py);
# - with each malformed setting: the consumer again sees no board, and stderr has one
#   message that names the variable; a state that could not be read is left as it was.
include("${CMAKE_CURRENT_LIST_DIR}/scriptSupport.cmake")
require(BUILD_DIR WORK_DIR CONSUMER_DIR CONSUMER_SOURCE SOURCES TOOL GENERATOR)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs a command with the simulation's variables set as in `ENVIRONMENT` (the test starts
# without them); `result` is its exit status, `output` and `errors` its stdout and stderr.
function(run_with)
  cmake_parse_arguments(RUN "" "" "ENVIRONMENT;COMMAND" ${ARGN})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${RUN_ENVIRONMENT} ${RUN_COMMAND}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
                  TIMEOUT 60)
  set(result "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

function(expect_success what)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${what}: exit ${result}\n${output}${errors}")
  else()
    message(STATUS "${what}: ${output}")
  endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" "-DCONSUMER_SOURCE=${CONSUMER_SOURCE}"
    "-DSOURCES=${SOURCES}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
set(consumer "${WORK_DIR}/build/consumer")
set(application "${WORK_DIR}/build/application")
set(sharedBoards "${WORK_DIR}/build/sharedBoards")

# The installed library carries its ABI version in its name (SONAME), and the application
# asks for that name.
file(GLOB installed_library RELATIVE "${WORK_DIR}/prefix" "${WORK_DIR}/prefix/lib*/libkqVyrBDu.so.1")
if(NOT installed_library)
  message(SEND_ERROR "no libkqVyrBDu.so.1 in the installed package")
endif()
file(STRINGS "${consumer}" needed REGEX "^libkqVyrBDu\\.so")
if(NOT needed STREQUAL "libkqVyrBDu.so.1")
  message(SEND_ERROR "the application asks for '${needed}', not libkqVyrBDu.so.1")
endif()

run_with(COMMAND "${consumer}")
expect_success("no variables")

set(key "KQVYRBD_SIM_KEY=package test key")
run_with(ENVIRONMENT KQVYRBD_SIMULATE=2 "${key}" COMMAND "${application}" simulated)
expect_success("KQVYRBD_SIMULATE=2")

set(boards "${WORK_DIR}/boards")
run_with(ENVIRONMENT "KQVYRBD_SIM_DIR=${boards}" "${key}"
         COMMAND "${sharedBoards}" write 11 "${WORK_DIR}/written.bin")
expect_success("KQVYRBD_SIM_DIR, writing process")
run_with(ENVIRONMENT "KQVYRBD_SIM_DIR=${boards}" COMMAND "${sharedBoards}" read 11)
expect_success("KQVYRBD_SIM_DIR, reading process")
run_with(COMMAND "${TOOL}" --sim-dir "${boards}" sdram read --rin 1 --address 1M --length 256K
                 --out "${WORK_DIR}/read.bin")
expect_success("kqvyrbd --sim-dir on the same directory")
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/written.bin"
                        "${WORK_DIR}/read.bin" RESULT_VARIABLE different)
if(different)
  message(SEND_ERROR "kqvyrbd read other bytes than the application wrote")
endif()
find_program(PYTHON3 python3 REQUIRED)
run_with(ENVIRONMENT "${key}" COMMAND "${PYTHON3}" "${SOURCES}/sharedLive.py" "${TOOL}"
         "${sharedBoards}" "${boards}")
expect_success("an application and kqvyrbd on one directory at once")

# Malformed settings: variable, value, and what the message must say.
file(WRITE "${WORK_DIR}/plain-file" "not a directory")
set(corrupt "${WORK_DIR}/corrupt")
file(MAKE_DIRECTORY "${corrupt}/board1")
file(WRITE "${corrupt}/board1/board.txt" "kqvyrbd simulated board state, format 1\nrin banana\n")
file(READ "${corrupt}/board1/board.txt" corrupt_before HEX)
set(cases
    "KQVYRBD_SIMULATE|abc|not a number of boards from 1 to 64"
    "KQVYRBD_SIMULATE|0|not a number of boards from 1 to 64"
    "KQVYRBD_SIMULATE|65|not a number of boards from 1 to 64"
    "KQVYRBD_SIMULATE| 2|not a number of boards from 1 to 64"
    "KQVYRBD_SIM_DIR|${WORK_DIR}/plain-file/boards|cannot make the state directory"
    "KQVYRBD_SIM_DIR|${corrupt}|simulated board 1")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 variable)
  list(GET fields 1 value)
  list(GET fields 2 reason)
  run_with(ENVIRONMENT "${variable}=${value}" COMMAND "${consumer}")
  string(REGEX MATCHALL "kqVyrBDu: " messages "${errors}")
  list(LENGTH messages message_count)
  string(FIND "${errors}" "${variable}=\"${value}\": ${reason}" named)
  if(NOT result EQUAL 0 OR NOT message_count EQUAL 1 OR named EQUAL -1)
    message(SEND_ERROR "${variable}=${value}: exit ${result}, wanted one message with "
                       "'${reason}'\nstdout: ${output}\nstderr: ${errors}")
  else()
    message(STATUS "${variable}=${value}: ${errors}")
  endif()
endforeach()
file(READ "${corrupt}/board1/board.txt" corrupt_after HEX)
if(NOT corrupt_after STREQUAL corrupt_before)
  message(SEND_ERROR "the state that could not be read was rewritten")
endif()
