# The Windows ZIP as a user gets it: made with cpack, unpacked, and its programs run under
# wine from the unpacked folder.
#
#   cmake -DCASE=<case> -DBUILD_DIR=<mingw build> -DWORK_DIR=<dir> -DWINE=<wine>
#         -DC_COMPILER=<mingw gcc> -DSOURCE_DIR=<project> -DVERSION=<project version>
#         -DSIMULATION=ON|OFF -DOBJDUMP=<mingw objdump> -DPYTHON=<python3>
#         [-DNATIVE_TOOL=<linux kqvyrbd>] -P windowsZip.cmake
#
# SIMULATION says whether the build has the simulation DLL (sim/kqVyrBDu.dll): without it
# the cases that need simulated boards are not run and the C program runs on bin/ only.
#
# CASE make       cpack -G ZIP; the file name carries the version; unpacked into WORK_DIR/zip
#                 and its layout checked (the other cases use that folder); the binaries
#                 without debug sections, their debug data in the ...-debug.zip beside it,
#                 found through their debug links; README.txt and LICENSE.txt in CR LF,
#                 README.txt with the imports, the lowest Windows and the schema folder
# CASE python     the Python package of python/ and its wheel (windowsZipPython.py)
# CASE version    kqvyrbd.exe --version; --help and the man text tell of the Windows tool
#                 (not of LC_ALL, SIGTERM or /var/lib); /? is --help
# CASE no-boards  kqvyrbd.exe list on wine's own SetupAPI: no board, exit 0; --key-prompt
#                 without a console is refused; an SDRAM address and a flash bank past a
#                 simulated board's reach the library (no board found, exit 2)
# CASE wrong-dll  kqvyrbd.exe without its DLL, and beside a DLL that is not the library:
#                 a tool error naming the file (exit 2)
# CASE demo       kqvyrbd.exe --simulate 2 demo: the same tour and exit code as NATIVE_TOOL's
#                 (skipped without a native tool to compare with)
# CASE json-list  kqvyrbd.exe --simulate 2 --json list: two boards
# CASE ctrl-c     kqvyrbd.exe --json --simulate 1 monitor stopped by Ctrl+C (wine delivers a
#                 terminal's SIGINT to the console control handler): its summary, exit 0
# CASE key-prompt a register written with --key-prompt, the key typed on a pseudo-terminal
#                 that wine makes the program's console (consoleKeyPrompt.py): the write
#                 succeeds and the key does not show
# CASE state-errors  --sim-dir on a file, on a folder with a damaged board and on a folder
#                 whose lock another program holds (lockedStateFolder.py): the same exit code
#                 and error kind (no boards listed) as NATIVE_TOOL's on folders made the same
#                 way (skipped without a native tool)
# CASE confirm    validate --destructive confirmed by typing yes at a console
#                 (consoleConfirm.py): the checks run and pass
# CASE top        kqvyrbd.exe top without a console is refused (exit 3, pointing to
#                 monitor); on a pseudo-terminal that wine makes its console
#                 (consoleTop.py) it starts, and q or Ctrl+C ends it with exit 0 and its
#                 summary
# CASE sim-dir    SDRAM written in one run and read back in another through --sim-dir, with
#                 drive-letter paths and a key file read as bytes
# CASE unicode    --in, --out and --key-file with names in three scripts (Ω, é, 数据), the
#                 key also the simulation DLL's KQVYRBD_SIM_KEY: SDRAM written in one run and
#                 read back in another into the file named, no other file made; the report
#                 on a console (consoleText.py) shows the names as such
# CASE unicode-sim-dir  the same with the state in --sim-dir 'état 数据' 
# CASE c-program  a C program built against include/ and lib/libkqVyrBDu.dll.a runs against
#                 bin/kqVyrBDu.dll (no boards) and against sim/kqVyrBDu.dll (two boards)
# CASE cmake      the same through lib/cmake/kqVyrBDu (find_package, a mingw build)
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/scriptSupport.cmake")
require(CASE BUILD_DIR WORK_DIR WINE C_COMPILER SOURCE_DIR VERSION SIMULATION OBJDUMP PYTHON)

# The ZIP's name, and the folder it unpacks to, as KqvyrbdPackage.cmake names them.
set(zipName "kqVyrBDu-${VERSION}-windows-x64")
set(zipRoot "${WORK_DIR}/zip/${zipName}")
set(tool "${zipRoot}/bin/kqvyrbd.exe")
set(caseDir "${WORK_DIR}/${CASE}")
if(NOT CASE STREQUAL "make")
  file(REMOVE_RECURSE "${caseDir}")
  file(MAKE_DIRECTORY "${caseDir}")
endif()

# runs(EXIT code COMMAND...): runs it and fails unless it exits with `code`; its stdout in
# `output`, its stderr in `errors`.
function(runs)
  cmake_parse_arguments(ARG "" "EXIT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120 WORKING_DIRECTORY "${caseDir}")
  if(NOT "${result}" STREQUAL "${ARG_EXIT}")
    message(FATAL_ERROR "exit ${result}, not ${ARG_EXIT}: ${ARG_COMMAND}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
  set(errors "${err}" PARENT_SCOPE)
endfunction()

# A Windows path for a file of the build host, as wine's drive Z: shows it.
function(windows_path path outVariable)
  string(REPLACE "/" "\\" path "${path}")
  set(${outVariable} "Z:${path}" PARENT_SCOPE)
endfunction()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no match for '${pattern}' in:\n${text}")
  endif()
endfunction()

# The binaries of the ZIP carry no debug data; the debug ZIP beside it holds a file for each,
# under the same folder, which the binary names by its debug link (name and checksum, which
# objdump checks as it follows the link, as gdb does).
function(check_debug_zip binaries)
  set(debugZip "${WORK_DIR}/cpack/${zipName}-debug.zip")
  set(merged "${WORK_DIR}/with-debug")
  file(MAKE_DIRECTORY "${merged}")
  foreach(archive "${WORK_DIR}/cpack/${zipName}.zip" "${debugZip}")
    run("${CMAKE_COMMAND}" -E chdir "${merged}" "${CMAKE_COMMAND}" -E tar xf "${archive}")
  endforeach()
  file(GLOB_RECURSE stray RELATIVE "${zipRoot}" "${zipRoot}/*.debug")
  if(stray)
    message(FATAL_ERROR "the ZIP holds debug files: ${stray}")
  endif()
  foreach(binary IN LISTS binaries)
    run("${OBJDUMP}" -h "${zipRoot}/${binary}")
    if(output MATCHES "\\.debug_")
      message(FATAL_ERROR "${binary} of the ZIP has debug sections:\n${output}")
    endif()
    run("${OBJDUMP}" -h "${merged}/${zipName}/${binary}.debug")
    if(NOT output MATCHES "\\.debug_info")
      message(FATAL_ERROR "${binary}.debug of the debug ZIP has no .debug_info:\n${output}")
    endif()
    run("${OBJDUMP}" --dwarf=follow-links -Wk "${merged}/${zipName}/${binary}")
    get_filename_component(name "${binary}" NAME)
    if(NOT output MATCHES "Found separate debug info file: [^\n]*/${name}\\.debug\n")
      message(FATAL_ERROR "${binary} does not lead to its debug file:\n${output}")
    endif()
  endforeach()
  message(STATUS "${debugZip}: the debug data of ${binaries}, found through the debug links")
endfunction()

# Every line of the file ends in CR LF.
function(check_crlf file)
  # In hex: file(READ) as text leaves out the CRs.
  file(READ "${zipRoot}/${file}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REGEX MATCHALL "0a " lineFeeds "${bytes}")
  string(REGEX MATCHALL "0d 0a " lineEnds "${bytes}")
  list(LENGTH lineFeeds lineCount)
  list(LENGTH lineEnds crLfCount)
  if(lineCount EQUAL 0 OR NOT lineCount EQUAL crLfCount)
    message(FATAL_ERROR "${file}: ${crLfCount} of its ${lineCount} lines end in CR LF")
  endif()
endfunction()

# README.txt and LICENSE.txt have CR LF line ends; README.txt lists each binary's imports as
# the binary has them, the lowest Windows version, and the schema folder.
function(check_readme binaries)
  check_crlf(README.txt)
  check_crlf(LICENSE.txt)
  check_crlf(testing.md)
  file(READ "${zipRoot}/README.txt" readme)
  foreach(told "64-bit Windows 10" "share\\\\kqvyrbd\\\\schema\\\\" "LICENSE\\.txt")
    if(NOT readme MATCHES "${told}")
      message(FATAL_ERROR "README.txt does not tell '${told}'")
    endif()
  endforeach()
  foreach(binary IN LISTS binaries)
    run("${OBJDUMP}" -p "${zipRoot}/${binary}")
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${output}")
    list(TRANSFORM imports REPLACE "DLL Name: " "")
    list(SORT imports CASE INSENSITIVE)
    string(REPLACE "/" "\\\\" pattern "${binary}")
    string(REPLACE "." "\\." pattern "${pattern}")
    set(dll "[A-Za-z0-9_]+\\.dll")
    if(NOT readme MATCHES "\n  ${pattern} +(${dll}( ${dll})*)\n")
      message(FATAL_ERROR "README.txt lists no imports of ${binary}")
    endif()
    string(REPLACE " " ";" listed "${CMAKE_MATCH_1}")
    list(SORT listed CASE INSENSITIVE)
    if(NOT listed STREQUAL imports)
      message(FATAL_ERROR "README.txt: ${binary} imports ${listed}, but the file ${imports}")
    endif()
  endforeach()
endfunction()

# The sizes of the binaries, their debug files and the two ZIPs, as docs/windows.md tells
# where to find them: WORK_DIR/sizes.md, also printed.
function(write_sizes binaries)
  set(table "| file | bytes | its debug file |\n|---|---:|---:|\n")
  foreach(binary IN LISTS binaries)
    file(SIZE "${zipRoot}/${binary}" size)
    file(SIZE "${WORK_DIR}/with-debug/${zipName}/${binary}.debug" debugSize)
    string(APPEND table "| `${binary}` | ${size} | ${debugSize} |\n")
  endforeach()
  foreach(archive "${zipName}.zip" "${zipName}-debug.zip")
    file(SIZE "${WORK_DIR}/cpack/${archive}" size)
    string(APPEND table "| `${archive}` | ${size} | |\n")
  endforeach()
  file(WRITE "${WORK_DIR}/sizes.md" "${table}")
  message(STATUS "sizes (${WORK_DIR}/sizes.md):\n${table}")
endfunction()

if(CASE STREQUAL "make")
  file(REMOVE_RECURSE "${WORK_DIR}")
  run(cpack -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/cpack")
  set(zip "${WORK_DIR}/cpack/${zipName}.zip")
  if(NOT EXISTS "${zip}")
    file(GLOB made "${WORK_DIR}/cpack/*.zip")
    message(FATAL_ERROR "cpack made ${made}, not ${zip}")
  endif()
  file(MAKE_DIRECTORY "${WORK_DIR}/zip")
  run("${CMAKE_COMMAND}" -E chdir "${WORK_DIR}/zip" "${CMAKE_COMMAND}" -E tar xf "${zip}")
  file(GLOB headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/include/*.h")
  set(simulationDll "")
  if(SIMULATION)
    set(simulationDll sim/kqVyrBDu.dll)
  endif()
  foreach(file bin/kqVyrBDu.dll bin/kqvyrbd.exe ${simulationDll} ${headers}
               lib/libkqVyrBDu.dll.a lib/kqVyrBDu.lib lib/cmake/kqVyrBDu/kqVyrBDuConfig.cmake
               lib/cmake/kqVyrBDu/kqVyrBDuConfigVersion.cmake python/kqvyrbd/__init__.py
               python/kqvyrbd/_installed.py python/kqvyrbd-${VERSION}-py3-none-any.whl
               share/kqvyrbd/schema/common.schema.json share/kqvyrbd/schema/sdram-read.schema.json
               doc/reference/kqVyrBDu.txt doc/reference/kqVyrBD_readSdram.txt
               README.txt LICENSE.txt)
    if(NOT EXISTS "${zipRoot}/${file}")
      message(FATAL_ERROR "${zip} holds no ${file}")
    endif()
  endforeach()
  if(SIMULATION)
    file(SHA256 "${zipRoot}/bin/kqVyrBDu.dll" shipped)
    file(SHA256 "${zipRoot}/sim/kqVyrBDu.dll" simulation)
    if(shipped STREQUAL simulation)
      message(FATAL_ERROR "bin/ and sim/ hold the same kqVyrBDu.dll")
    endif()
  endif()
  check_debug_zip("bin/kqVyrBDu.dll;bin/kqvyrbd.exe;${simulationDll}")
  check_readme("bin/kqVyrBDu.dll;bin/kqvyrbd.exe;${simulationDll}")
  message(STATUS "${zip}: layout as documented")
  write_sizes("bin/kqVyrBDu.dll;bin/kqvyrbd.exe;${simulationDll}")

elseif(CASE STREQUAL "python")
  runs(EXIT 0 COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/windowsZipPython.py" "${zipRoot}"
                      "${VERSION}" ${SIMULATION})
  message(STATUS "${output}")

elseif(CASE STREQUAL "version")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --version)
  string(REPLACE "." "\\." versionPattern "${VERSION}")
  expect_match("${output}" "^kqvyrbd ${versionPattern}" "--version")
  message(STATUS "${output}")
  # The help and the man text tell what the Windows tool does with its two DLLs.
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --help)
  set(help "${output}")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --generate man)
  foreach(text "${help}" "${output}")
    expect_match("${text}" "boards of this machine" "the Windows help")
    expect_match("${text}" "sim.+kqVyrBDu\\.dll" "the Windows help")
    foreach(linux "no board driver" "LC_ALL" "SIGTERM" "/var/lib")
      if(text MATCHES "${linux}")
        message(FATAL_ERROR "the Windows tool's help tells of the Linux tool (${linux}):\n${text}")
      endif()
    endforeach()
  endforeach()
  # /? is --help, for the tool and for a command.
  foreach(command "" "temp")
    runs(EXIT 0 COMMAND "${WINE}" "${tool}" ${command} --help)
    set(help "${output}")
    runs(EXIT 0 COMMAND "${WINE}" "${tool}" ${command} /?)
    if(NOT output STREQUAL help OR help STREQUAL "")
      message(FATAL_ERROR "kqvyrbd.exe ${command} /? is not its --help:\n${output}")
    endif()
  endforeach()

elseif(CASE STREQUAL "no-boards")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" list)
  expect_match("${output}" "no boards found" "list without boards")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --json list)
  string(JSON count LENGTH "${output}" boards)
  if(NOT count EQUAL 0)
    message(FATAL_ERROR "--json list found ${count} boards on wine:\n${output}")
  endif()
  # A key prompt needs a console: stdin from a file is refused before anything is sent.
  execute_process(COMMAND "${WINE}" "${tool}" bar write --rin 1 --offset 0x40 --value 1
                          --key-prompt
                  INPUT_FILE "${SOURCE_DIR}/LICENSE" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT result EQUAL 3 OR NOT err MATCHES "--key-prompt needs a console on stdin")
    message(FATAL_ERROR "--key-prompt without a console: exit ${result}\n${out}${err}")
  endif()
  # A real board's memory and banks are its driver's: past a simulated board's 512 MiB of
  # SDRAM and 4 flash banks the calls still reach the library, which finds no board.
  file(WRITE "${caseDir}/data.bin" "sixteen bytes...")
  file(WRITE "${caseDir}/board.key" "real key")
  windows_path("${caseDir}/data.bin" dataFile)
  windows_path("${caseDir}/board.key" keyFile)
  windows_path("${caseDir}/back.bin" backFile)
  foreach(command "sdram;write;--address;0x30000000;--in;${dataFile};--key-file;${keyFile}"
                  "flash;read;--bank;7;--offset;0;--length;16;--out;${backFile}"
                  "flash;write;--bank;7;--offset;0;--in;${dataFile};--key-file;${keyFile}")
    runs(EXIT 2 COMMAND "${WINE}" "${tool}" ${command} --rin 1)
    expect_match("${output}${errors}" "-410019 kVyrStatusBoardNotFound" "${command}")
    if("${errors}" MATCHES "simulated")
      message(FATAL_ERROR "${command} on real boards refused for a simulated board:\n${errors}")
    endif()
  endforeach()
  message(STATUS "no boards, exit 0; a key prompt without a console refused; sizes past a "
                 "simulated board's reach the library")

elseif(CASE STREQUAL "wrong-dll")
  # kqvyrbd.exe beside no DLL, and beside a DLL of that name that is not the library.
  file(COPY "${tool}" DESTINATION "${caseDir}/missing")
  runs(EXIT 2 COMMAND "${WINE}" "${caseDir}/missing/kqvyrbd.exe" list)
  expect_match("${errors}" "cannot load '[^']*missing\\\\kqVyrBDu\\.dll': " "no DLL")
  file(COPY "${tool}" DESTINATION "${caseDir}/foreign")
  file(COPY_FILE "${BUILD_DIR}/tests/windows/kqvyrbd_standin.dll"
       "${caseDir}/foreign/kqVyrBDu.dll")
  runs(EXIT 2 COMMAND "${WINE}" "${caseDir}/foreign/kqvyrbd.exe" --json list)
  expect_match("${errors}" "is not the kqVyrBDu library: it has no kqVyrBD_" "a foreign DLL")
  string(JSON kind GET "${output}" error kind)
  if(NOT kind STREQUAL "tool")
    message(FATAL_ERROR "a foreign DLL is not a tool error in JSON:\n${output}")
  endif()
  message(STATUS "a missing and a foreign kqVyrBDu.dll are tool errors naming the file")

elseif(CASE STREQUAL "demo")
  if(NOT NATIVE_TOOL OR NOT EXISTS "${NATIVE_TOOL}")
    message(STATUS "skipped: no native kqvyrbd to compare the tour with ('${NATIVE_TOOL}')")
    return()
  endif()
  execute_process(COMMAND "${NATIVE_TOOL}" --simulate 2 demo RESULT_VARIABLE nativeExit
                  OUTPUT_VARIABLE nativeTour ERROR_QUIET TIMEOUT 120)
  runs(EXIT "${nativeExit}" COMMAND "${WINE}" "${tool}" --simulate 2 demo)
  # The time a board takes to come back after a reconfiguration is measured, and the column
  # after it padded to its width.
  foreach(tour output nativeTour)
    string(REGEX REPLACE "after [0-9]+ ms +" "after N ms " ${tour} "${${tour}}")
  endforeach()
  if(NOT output STREQUAL nativeTour)
    file(WRITE "${caseDir}/windows.txt" "${output}")
    file(WRITE "${caseDir}/linux.txt" "${nativeTour}")
    execute_process(COMMAND diff -u "${caseDir}/linux.txt" "${caseDir}/windows.txt"
                    OUTPUT_VARIABLE difference)
    message(FATAL_ERROR "the tour differs from the native one:\n${difference}")
  endif()
  string(REGEX MATCHALL "\nStep [0-9]+\\." steps "${output}")
  list(LENGTH steps stepCount)
  message(STATUS "the same tour of ${stepCount} steps and exit code ${nativeExit} as on Linux")

elseif(CASE STREQUAL "json-list")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --simulate 2 --json list)
  string(JSON count LENGTH "${output}" boards)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "--simulate 2 --json list: ${count} boards\n${output}")
  endif()
  foreach(index 0 1)
    math(EXPR number "${index} + 1")
    string(JSON rin GET "${output}" boards ${index} rin)
    string(JSON code GET "${output}" boards ${index} status code)
    string(JSON path GET "${output}" boards ${index} interfacePath)
    if(NOT rin EQUAL number OR NOT code EQUAL 0 OR NOT path MATCHES "#board${number}#")
      message(FATAL_ERROR "board ${number}: rin ${rin}, status ${code}, path ${path}")
    endif()
  endforeach()
  message(STATUS "two simulated boards listed")

elseif(CASE STREQUAL "ctrl-c")
  # Ctrl+C only once the monitor runs (its first sample is out), so that it meets the
  # tool's handler and not a process still starting; a monitor that does not end is killed.
  set(script [=[
"$1" "$2" --json --simulate 1 monitor --interval 100 --sensor temp --channel 0 \
  > monitor.out 2> monitor.err &
monitor=$!
for _ in $(seq 600); do grep -q '"samples"' monitor.out && break; sleep 0.1; done
kill -INT "$monitor"
for _ in $(seq 600); do kill -0 "$monitor" 2> /dev/null || break; sleep 0.1; done
if kill -KILL "$monitor" 2> /dev/null; then echo "the monitor went on after Ctrl+C" >&2; fi
wait "$monitor"
]=])
  file(WRITE "${caseDir}/ctrl-c.sh" "${script}")  # a file: a list would split at semicolons
  runs(EXIT 0 COMMAND bash "${caseDir}/ctrl-c.sh" "${WINE}" "${tool}")
  # The lines are read as text: JSON's brackets do not survive as CMake list elements.
  file(READ "${caseDir}/monitor.out" lines)
  string(REGEX MATCHALL "\"type\":\"samples\"" sampleLines "${lines}")
  list(LENGTH sampleLines count)
  string(REGEX MATCH "[^\n]+\n$" summary "${lines}")
  string(JSON type GET "${summary}" type)
  string(JSON interrupted GET "${summary}" interrupted)
  string(JSON samples GET "${summary}" sampleCount)
  if(NOT type STREQUAL "summary" OR NOT interrupted STREQUAL "ON" OR samples LESS 1
     OR NOT count EQUAL samples)
    message(FATAL_ERROR "monitor after Ctrl+C:\n${lines}")
  endif()
  message(STATUS "Ctrl+C ended the monitor after ${samples} samples")

elseif(CASE STREQUAL "key-prompt")
  find_program(PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  # Typed in three scripts: the prompt reads UTF-16 and keeps UTF-8, as the DLL reads the
  # variable.
  set(ENV{KQVYRBD_SIM_KEY} "typed at the console Ωé数据 42")
  runs(EXIT 0 COMMAND "${PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/consoleKeyPrompt.py" "${WINE}"
                      "${tool}" "$ENV{KQVYRBD_SIM_KEY}")
  message(STATUS "${output}")

elseif(CASE STREQUAL "state-errors")
  if(NOT NATIVE_TOOL OR NOT EXISTS "${NATIVE_TOOL}")
    message(STATUS "skipped: no native kqvyrbd to compare the errors with ('${NATIVE_TOOL}')")
    return()
  endif()
  # A state folder the simulation cannot use: a file given as the folder, and a board whose
  # state file is damaged. The Windows tool stops as the Linux one does, each on a folder
  # of its own made the same way.
  foreach(tool "${NATIVE_TOOL}" "${tool}")
    string(MD5 place "${tool}")
    set(folder "${caseDir}/${place}")
    file(MAKE_DIRECTORY "${folder}/damaged/board1")
    file(WRITE "${folder}/a file" "not a folder\n")
    file(WRITE "${folder}/damaged/board1/board.txt" "not a board's state\n")
  endforeach()
  foreach(bad "a file" "damaged")
    set(seen "")
    foreach(tool "${NATIVE_TOOL}" "${tool}")
      string(MD5 place "${tool}")
      set(command "${tool}")
      set(folder "${caseDir}/${place}/${bad}")
      if(tool MATCHES "\\.exe$")
        set(command "${WINE}" "${tool}")
        windows_path("${folder}" folder)
      endif()
      execute_process(COMMAND ${command} --json --sim-dir "${folder}" list
                      RESULT_VARIABLE exitCode OUTPUT_VARIABLE out ERROR_QUIET TIMEOUT 120)
      string(JSON kind ERROR_VARIABLE noKind GET "${out}" error kind)
      string(JSON boards ERROR_VARIABLE noBoards LENGTH "${out}" boards)
      if(noBoards)
        set(boards "none")
      endif()
      list(APPEND seen "exit ${exitCode}, error '${kind}', boards ${boards}")
    endforeach()
    list(GET seen 0 linux)
    list(GET seen 1 windows)
    if(NOT linux STREQUAL windows OR NOT linux MATCHES "^exit 2, error 'tool', boards none$")
      message(FATAL_ERROR "--sim-dir '${bad}': Linux ${linux}; Windows ${windows}")
    endif()
    message(STATUS "--sim-dir '${bad}': ${windows} on both")
  endforeach()
  runs(EXIT 0 COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/lockedStateFolder.py"
                      "${NATIVE_TOOL}" "${WINE}" "${tool}" "${caseDir}/locked")
  message(STATUS "${output}")

elseif(CASE STREQUAL "confirm")
  set(ENV{KQVYRBD_SIM_KEY} "typed confirmation")
  runs(EXIT 0 COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/consoleConfirm.py" "${WINE}"
                      "${tool}")
  message(STATUS "validate --destructive confirmed with yes at the console")

elseif(CASE STREQUAL "top")
  runs(EXIT 3 COMMAND "${WINE}" "${tool}" --simulate 1 top)
  expect_match("${errors}" "top needs a terminal on stdin and stdout; .*'kqvyrbd monitor'"
               "top without a console")
  runs(EXIT 0 COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/consoleTop.py" "${WINE}" "${tool}")
  message(STATUS "${output}")

elseif(CASE STREQUAL "sim-dir")
  # A key with a CR LF after it and a Ctrl-Z inside, which a read in text mode would cut.
  string(ASCII 26 controlZ)
  set(key "zip key${controlZ}end")
  set(ENV{KQVYRBD_SIM_KEY} "${key}")
  file(WRITE "${caseDir}/board.key" "${key}\r\n")
  string(REPEAT "0123456789abcdef" 4096 data)
  file(WRITE "${caseDir}/data.bin" "${data}")
  windows_path("${caseDir}/state dir" stateDir)
  windows_path("${caseDir}/data.bin" dataFile)
  windows_path("${caseDir}/back.bin" backFile)
  windows_path("${caseDir}/board.key" keyFile)
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --sim-dir "${stateDir}" sdram write --rin 2
                      --address 0x100000 --in "${dataFile}" --key-file "${keyFile}")
  if(NOT EXISTS "${caseDir}/state dir/board2/board.txt")
    message(FATAL_ERROR "no state in ${caseDir}/state dir after the first run")
  endif()
  unset(ENV{KQVYRBD_SIM_KEY})
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" --sim-dir "${stateDir}" sdram read --rin 2
                      --address 0x100000 --length 65536 --out "${backFile}")
  file(SHA256 "${caseDir}/data.bin" written)
  file(SHA256 "${caseDir}/back.bin" readBack)
  if(NOT written STREQUAL readBack)
    message(FATAL_ERROR "the second run read back other bytes than the first one wrote")
  endif()
  message(STATUS "64 KiB of SDRAM kept in '${stateDir}' from one run to the next")

elseif(CASE STREQUAL "unicode" OR CASE STREQUAL "unicode-sim-dir")
  # Names in three scripts (Ω, é, 数据) with spaces: the data, the key file, the output and,
  # with --sim-dir, the state folder. The key, in the same scripts, is also the simulation
  # DLL's KQVYRBD_SIM_KEY: it must read the variable as the tool reads the key file.
  set(key "clé Ω 数据")
  set(ENV{KQVYRBD_SIM_KEY} "${key}")
  file(WRITE "${caseDir}/clé Ω.key" "${key}\r\n")
  string(REPEAT "Ωé数据 " 500 data)
  file(WRITE "${caseDir}/Ωmega 数据.bin" "${data}")
  file(SIZE "${caseDir}/Ωmega 数据.bin" size)
  set(made "clé Ω.key" "outΩ.bin" "Ωmega 数据.bin")
  windows_path("${caseDir}/Ωmega 数据.bin" dataFile)
  windows_path("${caseDir}/clé Ω.key" keyFile)
  windows_path("${caseDir}/outΩ.bin" backFile)
  # The state of the boards is kept from the write to the read.
  if(CASE STREQUAL "unicode")
    set(stateName "boards")
  else()
    set(stateName "état 数据")
  endif()
  windows_path("${caseDir}/${stateName}" stateDir)
  set(boards --sim-dir "${stateDir}")
  list(APPEND made "${stateName}")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" ${boards} sdram write --rin 1 --address 0x2000
                      --in "${dataFile}" --key-file "${keyFile}")
  runs(EXIT 0 COMMAND "${WINE}" "${tool}" ${boards} sdram read --rin 1 --address 0x2000
                      --length ${size} --out "${backFile}")
  expect_match("${output}" "outΩ\\.bin" "the report of the read, through a pipe")
  file(SHA256 "${caseDir}/Ωmega 数据.bin" written)
  file(SHA256 "${caseDir}/outΩ.bin" readBack)
  if(NOT written STREQUAL readBack)
    message(FATAL_ERROR "outΩ.bin holds other bytes than Ωmega 数据.bin")
  endif()
  if(NOT EXISTS "${caseDir}/${stateName}/board1/board.txt")
    message(FATAL_ERROR "no board state in '${caseDir}/${stateName}'")
  endif()
  # Only the files named: no outO.bin, no state folder under a name in another code page.
  file(GLOB found RELATIVE "${caseDir}" "${caseDir}/*")
  list(SORT found)
  list(SORT made)
  if(NOT found STREQUAL made)
    message(FATAL_ERROR "the folder holds '${found}', not '${made}'")
  endif()
  # A file that is not there is named as given.
  runs(EXIT 3 COMMAND "${WINE}" "${tool}" ${boards} sdram write --rin 1 --address 0
                      --in "${caseDir}/数据.bin" --key-file "${keyFile}")
  expect_match("${errors}" "cannot read '[^']*/数据\\.bin': " "a missing file")
  message(STATUS "--sim-dir '${stateName}': ${size} bytes from 'Ωmega 数据.bin' to outΩ.bin, "
                 "key file 'clé Ω.key'")
  if(CASE STREQUAL "unicode")
    # The same names as a console shows them.
    windows_path("${caseDir}" folder)
    runs(EXIT 0 COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/consoleText.py" "${WINE}" "${tool}"
                        "${folder}")
  endif()

elseif(CASE STREQUAL "c-program" OR CASE STREQUAL "cmake")
  if(CASE STREQUAL "c-program")
    run("${C_COMPILER}" -std=c99 -Wall -Wextra -pedantic -Werror
        "${SOURCE_DIR}/tests/package/application.c" "-I${zipRoot}/include" "-L${zipRoot}/lib"
        -lkqVyrBDu -o "${caseDir}/application.exe")
  else()
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/package/consumer" -B "${caseDir}/build"
        -G Ninja "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
        "-DkqVyrBDu_DIR=${zipRoot}/lib/cmake/kqVyrBDu"
        "-DCONSUMER_SOURCE=${SOURCE_DIR}/tests/consumer/consumer.c"
        "-DSOURCES=${SOURCE_DIR}/tests/package")
    run("${CMAKE_COMMAND}" --build "${caseDir}/build" --target application)
    file(COPY_FILE "${caseDir}/build/application.exe" "${caseDir}/application.exe")
  endif()
  # Windows loads kqVyrBDu.dll from the application's folder: one folder for each DLL.
  set(folders bin)
  if(SIMULATION)
    list(APPEND folders sim)
  endif()
  foreach(folder IN LISTS folders)
    file(MAKE_DIRECTORY "${caseDir}/${folder}")
    file(COPY "${caseDir}/application.exe" "${zipRoot}/${folder}/kqVyrBDu.dll"
         DESTINATION "${caseDir}/${folder}")
  endforeach()
  runs(EXIT 0 COMMAND "${WINE}" "${caseDir}/bin/application.exe" no-boards)
  message(STATUS "bin/kqVyrBDu.dll: ${output}")
  if(SIMULATION)
    set(ENV{KQVYRBD_SIM_KEY} "application key")
    runs(EXIT 0 COMMAND "${WINE}" "${caseDir}/sim/application.exe" simulated)
    message(STATUS "sim/kqVyrBDu.dll: ${output}")
  endif()

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
