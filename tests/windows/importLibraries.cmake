# The import library for Visual Studio, made as the build makes it.
#
#   cmake -DCASE=<case> -DSOURCE_DIR=<project> -DBUILD_DIR=<mingw build> -DWORK_DIR=<dir>
#         -DPYTHON=<python3> -DOBJDUMP=<objdump> -DDLLTOOL=<dlltool> -P importLibraries.cmake
#
# CASE reproducible   the project configured in two other build folders (one with a space
#                     in its path), kqVyrBDu.lib built in each: the same bytes in both and
#                     in BUILD_DIR's lib/
# CASE plain-dlltool  a library of dlltool's own from the DLL's .def: checkImportHints.py
#                     finds its hints one past the name table (the check sees the fault
#                     that the build mends)
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../package/scriptSupport.cmake")
require(CASE SOURCE_DIR BUILD_DIR WORK_DIR PYTHON OBJDUMP DLLTOOL)
file(REMOVE_RECURSE "${WORK_DIR}")

if(CASE STREQUAL "reproducible")
  file(SHA256 "${BUILD_DIR}/lib/kqVyrBDu.lib" expected)
  foreach(folder "one" "another build")
    set(build "${WORK_DIR}/${folder}")
    run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G Ninja
        "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
        -DCMAKE_BUILD_TYPE=Release -DKQVYRBD_BUILD_TESTS=OFF -DKQVYRBD_BUILD_TOOLS=OFF)
    run("${CMAKE_COMMAND}" --build "${build}" --target kqvyrbd_msvc_import_library)
    file(SHA256 "${build}/lib/kqVyrBDu.lib" made)
    if(NOT made STREQUAL expected)
      message(FATAL_ERROR "kqVyrBDu.lib of '${build}' differs from that of '${BUILD_DIR}'")
    endif()
  endforeach()
  message(STATUS "kqVyrBDu.lib: the same bytes from three build folders (${expected})")

elseif(CASE STREQUAL "plain-dlltool")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  run("${CMAKE_COMMAND}" -E chdir "${WORK_DIR}" "${DLLTOOL}" --machine i386:x86-64
      --dllname kqVyrBDu.dll --input-def "${BUILD_DIR}/source/user/kqVyrBDu.def"
      --output-lib plain.lib)
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/checkImportHints.py"
                          "${OBJDUMP}" "${BUILD_DIR}/source/user/kqVyrBDu.dll"
                          "${WORK_DIR}/plain.lib"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
                  TIMEOUT 120)
  if(NOT result EQUAL 1 OR NOT output MATCHES "kqVyrBD_clearFlash: hint 1, but place 0 ")
    message(FATAL_ERROR "the check passed dlltool's own hints (exit ${result}):\n${output}")
  endif()
  message(STATUS "dlltool's own hints refused:\n${output}")

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
