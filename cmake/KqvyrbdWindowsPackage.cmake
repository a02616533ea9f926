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
  # Made beside the DLL's module-definition file (source/user).
  install(FILES "${KQVYRBDU_MSVC_IMPORT_LIBRARY}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()

# The simulation build of the DLL, where the build has one (sim/dll).
if(TARGET kqvyrbd_sim_dll)
  install(FILES "$<TARGET_FILE:kqvyrbd_sim_dll>" DESTINATION sim)
endif()

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/docs/windows-package.txt" DESTINATION . RENAME README.txt)
