# Checks the export or import table of a built DLL, read with objdump -p.
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<file> -DTABLE=exports -DEXPECTED=<names file>
#         [-DEXPECTED_COUNT=<n>] -P checkDllTables.cmake
#     The export table holds exactly the names of the EXPECTED file: one name a line, or,
#     for a C header, every function declared with the KQVYRBDU_CALL convention macro.
#   cmake -DOBJDUMP=<objdump> -DDLL=<file> -DTABLE=imports -DALLOWED=<file>[,<file>...]
#         -P checkDllTables.cmake
#     Every imported function is listed, as "<dll> <function>", in one of the ALLOWED
#     files; "<dll> *" allows every function of that DLL. DLL names are compared without
#     regard to case, as Windows loads them.
#
#   cmake -DNM=<nm> -DDLL=<import library> -DTABLE=implib -DEXPECTED=<names file>
#         [-DEXPECTED_COUNT=<n>] -P checkDllTables.cmake
#     The import library (read with nm) names exactly the functions of the EXPECTED file,
#     each with its __imp_ slot.
#
# Lines starting with '#' and empty lines of the lists are ignored.

cmake_minimum_required(VERSION 3.25)

if(TABLE STREQUAL "implib")
  set(dumpCommand "${NM}" "${DLL}")
else()
  set(dumpCommand "${OBJDUMP}" -p "${DLL}")
endif()
foreach(variable dumpCommand DLL TABLE)
  if(NOT ${variable})
    message(FATAL_ERROR "checkDllTables: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND ${dumpCommand} OUTPUT_VARIABLE dump RESULT_VARIABLE result
                ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "checkDllTables: ${dumpCommand} failed: ${errors}")
endif()
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" dumpLines "${dump}")

# Non-comment lines of a list file.
function(read_list file outVariable)
  file(STRINGS "${file}" lines)
  set(entries "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line AND NOT line MATCHES "^#")
      list(APPEND entries "${line}")
    endif()
  endforeach()
  set(${outVariable} "${entries}" PARENT_SCOPE)
endfunction()

# The names of the export table in objdump's dump of a DLL.
function(read_export_table outVariable)
  set(exported "")
  set(inNameTable FALSE)
  foreach(line IN LISTS dumpLines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(inNameTable TRUE)
    elseif(inNameTable AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    elseif(inNameTable)
      set(inNameTable FALSE)
    endif()
  endforeach()
  set(${outVariable} "${exported}" PARENT_SCOPE)
endfunction()

# The functions of an import library in nm's listing: each has an import slot __imp_NAME
# and a thunk NAME in the text section; a name with only one of them is reported as
# NAME(slot only) or NAME(thunk only).
function(read_import_library outVariable)
  set(slots "")
  set(thunks "")
  foreach(line IN LISTS dumpLines)
    if(line MATCHES "^[0-9a-f]+ I __imp_([A-Za-z_][A-Za-z0-9_]*)$")
      list(APPEND slots "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[0-9a-f]+ T ([A-Za-z_][A-Za-z0-9_]*)$")
      list(APPEND thunks "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(names ${slots})
  foreach(name IN LISTS slots)
    if(NOT name IN_LIST thunks)
      list(TRANSFORM names REPLACE "^${name}$" "${name}(slot only)")
    endif()
  endforeach()
  foreach(name IN LISTS thunks)
    if(NOT name IN_LIST slots)
      list(APPEND names "${name}(thunk only)")
    endif()
  endforeach()
  set(${outVariable} "${names}" PARENT_SCOPE)
endfunction()

function(check_exports)
  if(TABLE STREQUAL "implib")
    read_import_library(exported)
  else()
    read_export_table(exported)
  endif()

  if(EXPECTED MATCHES "\\.h$")
    file(READ "${EXPECTED}" header)
    string(REGEX MATCHALL "KQVYRBDU_CALL[ \t\n]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" declarations
           "${header}")
    set(expected "")
    foreach(declaration IN LISTS declarations)
      string(REGEX REPLACE "^KQVYRBDU_CALL[ \t\n]+([A-Za-z_][A-Za-z0-9_]*).*$" "\\1" name
             "${declaration}")
      list(APPEND expected "${name}")
    endforeach()
  else()
    read_list("${EXPECTED}" expected)
  endif()

  list(LENGTH expected expectedCount)
  if(DEFINED EXPECTED_COUNT AND NOT expectedCount EQUAL EXPECTED_COUNT)
    message(FATAL_ERROR "${EXPECTED} names ${expectedCount} functions, not ${EXPECTED_COUNT}")
  endif()
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  list(LENGTH exported exportedCount)
  if(missing OR extra)
    list(JOIN missing " " missing)
    list(JOIN extra " " extra)
    message(FATAL_ERROR "${DLL}: ${TABLE} names do not match ${EXPECTED}\n"
                        "  missing: ${missing}\n  unexpected: ${extra}")
  endif()
  message(STATUS "${DLL}: ${TABLE} hold exactly the ${exportedCount} expected names")
endfunction()

function(check_imports)
  set(allowed "")
  string(REPLACE "," ";" allowedFiles "${ALLOWED}")
  foreach(file IN LISTS allowedFiles)
    read_list("${file}" entries)
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^([^ \t]+)[ \t]+" "" function "${entry}")
      string(REGEX REPLACE "[ \t].*$" "" dll "${entry}")
      string(TOLOWER "${dll}" dll)
      list(APPEND allowed "${dll} ${function}")
    endforeach()
  endforeach()

  set(unexpected "")
  set(importCount 0)
  set(dll "")
  foreach(line IN LISTS dumpLines)
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
    elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)")
      math(EXPR importCount "${importCount} + 1")
      if(NOT "${dll} ${CMAKE_MATCH_1}" IN_LIST allowed AND NOT "${dll} *" IN_LIST allowed)
        list(APPEND unexpected "${dll} ${CMAKE_MATCH_1}")
      endif()
    elseif(line MATCHES "^The Export Tables|^PE File Base Relocations")
      set(dll "")
    endif()
  endforeach()

  if(importCount EQUAL 0)
    message(FATAL_ERROR "${DLL}: no import table found in the objdump output")
  endif()
  if(unexpected)
    list(JOIN unexpected "\n  " unexpected)
    message(FATAL_ERROR "${DLL}: imports not in ${ALLOWED}:\n  ${unexpected}")
  endif()
  message(STATUS "${DLL}: all ${importCount} imports are expected")
endfunction()

if(TABLE STREQUAL "exports" OR TABLE STREQUAL "implib")
  check_exports()
elseif(TABLE STREQUAL "imports")
  check_imports()
else()
  message(FATAL_ERROR "checkDllTables: TABLE must be exports, imports or implib")
endif()
