cmake_minimum_required(VERSION 3.25)
# Compares the dynamic symbols that a shared library defines with the export list.
#   cmake -DNM=<nm> -DLIBRARY=<library> -DEXPORTS=<exports.txt> -P checkExports.cmake
# Every listed name must be a defined function symbol, and the library must define no
# other dynamic symbol of any kind.
foreach(variable NM LIBRARY EXPORTS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "checkExports.cmake needs -D${variable}=...")
  endif()
endforeach()

file(STRINGS "${EXPORTS}" wanted REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(functions "")
set(unexpected "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9A-Fa-f]* *([A-Za-z]) ([^@ ]+)")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(type MATCHES "^[Tt]$" AND name IN_LIST wanted)
      list(APPEND functions "${name}")
    else()
      list(APPEND unexpected "${type} ${name}")
    endif()
  endif()
endforeach()

set(missing "")
foreach(name IN LISTS wanted)
  if(NOT name IN_LIST functions)
    list(APPEND missing "${name}")
  endif()
endforeach()

list(LENGTH wanted wantedCount)
list(LENGTH functions exportedCount)
list(SORT functions)
list(JOIN functions "\n  " exportedText)
message(STATUS "${LIBRARY} exports ${exportedCount} of ${wantedCount} listed functions:\n  ${exportedText}")
if(missing OR unexpected)
  list(JOIN missing "\n  " missingText)
  list(JOIN unexpected "\n  " unexpectedText)
  message(FATAL_ERROR "export table differs from ${EXPORTS}\n"
                      "listed but not exported:\n  ${missingText}\n"
                      "exported but not listed:\n  ${unexpectedText}")
endif()
