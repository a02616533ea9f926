# Runs one fuzz target for SECONDS from the seeds in SEEDS, with its finds and any finding
# in WORK; fails when the fuzzer reports a finding.
#   cmake -DFUZZER=<program> -DWORK=<dir> -DSEEDS=<dir> -DSECONDS=<n> -P runFuzzer.cmake
foreach(variable FUZZER WORK SEEDS SECONDS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "runFuzzer.cmake needs -D${variable}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK}/corpus")
math(EXPR limit "${SECONDS} + 120")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=4096
          -print_final_stats=1 "-artifact_prefix=${WORK}/" "${WORK}/corpus" "${SEEDS}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT ${limit})
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" runs "${output}")
string(REGEX MATCH "stat::average_exec_per_sec: *[0-9]+" speed "${output}")
file(GLOB corpus "${WORK}/corpus/*")
file(GLOB seeds "${SEEDS}/*")
list(LENGTH corpus corpusSize)
list(LENGTH seeds seedCount)
message(STATUS "${FUZZER}: ${runs}, ${speed}, ${seedCount} seeds, ${corpusSize} inputs found")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzzer finding (exit ${result}); the input is in ${WORK}:\n${output}")
endif()
