# Helpers of the package test scripts (cmake -P).

# require(VARIABLE...): each must have been given with -D.
function(require)
  foreach(variable IN LISTS ARGN)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "${CMAKE_SCRIPT_MODE_FILE} needs -D${variable}=...")
    endif()
  endforeach()
endfunction()

# run(COMMAND...): runs it and fails the script with its output when it fails; leaves its
# output (stdout and stderr) in `output`. A command that hangs fails after 4 minutes.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output TIMEOUT 240)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()
