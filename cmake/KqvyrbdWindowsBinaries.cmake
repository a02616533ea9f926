# The Windows binaries as they are shipped: a version resource in each, import libraries
# whose hints are the functions' places in the DLL's name table, and copies stripped of
# their debug data for the ZIP, the debug data in a file of its own that the copy names.

# The interpreter of the build's Python scripts: Debian's first, whose python3-setuptools
# and python3-wheel also make the Python package's wheel.
find_program(KQVYRBD_BUILD_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KQVYRBD_BUILD_PYTHON NAMES python3 python)
if(NOT MSVC AND NOT KQVYRBD_BUILD_PYTHON)
  message(FATAL_ERROR "no python3 found: it sets the import libraries' hints")
endif()

# The debug data of the release builds: compiled in (-g changes no generated code), then
# moved out of the shipped copies (kqvyrbd_ship_binary).
if(WIN32 AND NOT MSVC)
  add_compile_options($<$<CONFIG:Release>:-g>)
endif()

# The file name of an executable or DLL target, without and with its extension.
function(_kqvyrbd_binary_name target outBase outFile)
  get_target_property(base ${target} OUTPUT_NAME)
  if(NOT base)
    set(base ${target})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file "${base}${CMAKE_EXECUTABLE_SUFFIX}")
  else()
    set(file "${base}${CMAKE_SHARED_LIBRARY_SUFFIX}")
  endif()
  set(${outBase} "${base}" PARENT_SCOPE)
  set(${outFile} "${file}" PARENT_SCOPE)
endfunction()

# kqvyrbd_add_version_resource(target DESCRIPTION text)
#
# The version resource of a binary: file and product version from the project, its file
# name, the description, the company and the copyright of the licence.
function(kqvyrbd_add_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  _kqvyrbd_binary_name(${target} KQVYRBD_RC_INTERNAL_NAME KQVYRBD_RC_FILE_NAME)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(KQVYRBD_RC_FILE_TYPE VFT_APP)
  else()
    set(KQVYRBD_RC_FILE_TYPE VFT_DLL)
  endif()
  set(KQVYRBD_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(resource "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/versionInfo.rc.in" "${resource}" @ONLY)
  target_sources(${target} PRIVATE "${resource}")
endfunction()

# kqvyrbd_set_import_hints(target) — in the folder that defines the DLL target
#
# The hints of the import library that the linker writes beside the DLL (mingw-w64).
function(kqvyrbd_set_import_hints target)
  if(MSVC)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${KQVYRBD_BUILD_PYTHON}" "${PROJECT_SOURCE_DIR}/cmake/importLibraryHints.py"
            "${KQVYRBDU_DEF_FILE}" "$<TARGET_LINKER_FILE:${target}>"
    VERBATIM)
endfunction()

# kqvyrbd_ship_binary(target DESTINATION folder)
#
# Installs the binary into `folder`: with mingw-w64 a copy stripped of its symbols and debug
# data, which names its debug file with a GNU debug link (file name and checksum, as gdb
# looks for it beside the binary); the debug file goes beside it in the component `debug`,
# the ZIP's ...-debug.zip. The copies are made in the build folder's shipped/; the target's
# property KQVYRBD_SHIPPED_FILE names the copy.
function(kqvyrbd_ship_binary target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  if(MSVC OR NOT CMAKE_OBJCOPY)
    install(FILES "$<TARGET_FILE:${target}>" DESTINATION "${ARG_DESTINATION}")
    return()
  endif()
  _kqvyrbd_binary_name(${target} base name)
  set(folder "${PROJECT_BINARY_DIR}/shipped/${ARG_DESTINATION}")
  add_custom_command(OUTPUT "${folder}/${name}" "${folder}/${name}.debug"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "${name}.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=${name}.debug"
            "$<TARGET_FILE:${target}>" "${name}"
    WORKING_DIRECTORY "${folder}"
    DEPENDS ${target}
    COMMENT "Stripping ${ARG_DESTINATION}/${name}, its debug data in ${name}.debug" VERBATIM)
  add_custom_target(${target}_shipped ALL DEPENDS "${folder}/${name}")
  set_target_properties(${target} PROPERTIES KQVYRBD_SHIPPED_FILE "${folder}/${name}")
  install(FILES "${folder}/${name}" DESTINATION "${ARG_DESTINATION}")
  install(FILES "${folder}/${name}.debug" DESTINATION "${ARG_DESTINATION}" COMPONENT debug)
  set_property(GLOBAL PROPERTY KQVYRBD_DEBUG_COMPONENT ON)
endfunction()
