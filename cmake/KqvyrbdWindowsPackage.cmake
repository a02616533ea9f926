# What a Windows installation (and the ZIP made from it) holds beyond the DLL, the headers
# and the tool: import libraries for both toolchains, the simulation DLL, and the notes for
# Windows users with the licence at the top.
#
#   bin/kqVyrBDu.dll, bin/kqvyrbd.exe    the library and the tool
#   sim/kqVyrBDu.dll                     the same exports on simulated boards
#   include/                             the public headers
#   lib/libkqVyrBDu.dll.a                import library for mingw-w64
#   lib/kqVyrBDu.lib                     import library for Visual Studio
#   lib/cmake/kqVyrBDu/                  the CMake package, for either toolchain
#   README.txt, LICENSE
if(MSVC)
  install(FILES "$<TARGET_LINKER_FILE:kqVyrBDu>" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
else()
  install(FILES "$<TARGET_LINKER_FILE:kqVyrBDu>" DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          RENAME libkqVyrBDu.dll.a)

  # Visual Studio's linker reads the import library that dlltool makes from the DLL's own
  # module-definition file: the same names, for the same DLL.
  get_target_property(_kqvyrbd_dll_sources kqVyrBDu SOURCES)
  list(FILTER _kqvyrbd_dll_sources INCLUDE REGEX "\\.def$")
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "the cross toolchain's dlltool was not found: it makes kqVyrBDu.lib")
  endif()
  set(KQVYRBD_MSVC_IMPORT_LIBRARY "${PROJECT_BINARY_DIR}/lib/kqVyrBDu.lib")
  add_custom_command(OUTPUT "${KQVYRBD_MSVC_IMPORT_LIBRARY}"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/lib"
                     COMMAND "${CMAKE_DLLTOOL}" --machine i386:x86-64 --dllname kqVyrBDu.dll
                             --input-def "${_kqvyrbd_dll_sources}"
                             --output-lib "${KQVYRBD_MSVC_IMPORT_LIBRARY}"
                     DEPENDS "${_kqvyrbd_dll_sources}"
                     COMMENT "Making kqVyrBDu.lib for Visual Studio with dlltool" VERBATIM)
  # The file is the target's LIBRARY_FILE, for the tests.
  add_custom_target(kqvyrbd_msvc_import_library ALL DEPENDS "${KQVYRBD_MSVC_IMPORT_LIBRARY}")
  set_target_properties(kqvyrbd_msvc_import_library
                        PROPERTIES LIBRARY_FILE "${KQVYRBD_MSVC_IMPORT_LIBRARY}")
  install(FILES "${KQVYRBD_MSVC_IMPORT_LIBRARY}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()

# The simulation build of the DLL, where the build has one (sim/dll).
if(TARGET kqvyrbd_sim_dll)
  install(FILES "$<TARGET_FILE:kqvyrbd_sim_dll>" DESTINATION sim)
endif()

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/docs/windows-package.txt" DESTINATION . RENAME README.txt)
