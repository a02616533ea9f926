# Installs the library for applications: the header, the shared library (on hosts other
# than Windows with the emulated platform it runs on) and a CMake package, so that an
# application can say find_package(kqVyrBDu) and link kqVyrBDu::kqVyrBDu.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kqVyrBDu
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/kqVyrBDu.h" "${PROJECT_SOURCE_DIR}/include/kqVyrBDuStatus.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

if(WIN32)
  if(MSVC)
    set(KQVYRBD_IMPORT_LIBRARY_NAME "kqVyrBDu.lib")
  else()
    set(KQVYRBD_IMPORT_LIBRARY_NAME "kqVyrBDu.dll.a")
  endif()
else()
  # The emulated platform plays the system's part for the library here; the library finds
  # it beside itself.
  install(TARGETS kqvyrbd_win32emu LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(kqVyrBDu PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

set(_kqvyrbd_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/kqVyrBDu")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/kqVyrBDuConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/kqVyrBDuConfig.cmake"
                              INSTALL_DESTINATION "${_kqvyrbd_package_dir}"
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR
                                        CMAKE_INSTALL_BINDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/kqVyrBDuConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/kqVyrBDuConfig.cmake"
              "${PROJECT_BINARY_DIR}/kqVyrBDuConfigVersion.cmake"
        DESTINATION "${_kqvyrbd_package_dir}")
