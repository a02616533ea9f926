# Packages made with CPack from what cmake --install installs:
#
#   cpack -G DEB    (Linux build)  kqvyrbdu_<version>_<arch>.deb: library, emulated platform,
#                                  headers, pkg-config and CMake files, the tool, its docs
#   cpack -G ZIP    (mingw build)  kqVyrBDu-<version>-windows-x64.zip, laid out as
#                                  KqvyrbdWindowsPackage.cmake lists
set(CPACK_PACKAGE_NAME "kqVyrBDu")
set(CPACK_PACKAGE_VENDOR "${KQVYRBD_COMPANY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kqVyrBDu-${PROJECT_VERSION}-windows-x64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The binaries' debug data (component debug) in a ZIP of its own beside it, whose folder
  # is the same: unpacked over the first, each debug file lies beside its binary.
  get_property(_kqvyrbd_debug_component GLOBAL PROPERTY KQVYRBD_DEBUG_COMPONENT)
  if(_kqvyrbd_debug_component)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENTS_ALL Unspecified debug)
    set(CPACK_ARCHIVE_UNSPECIFIED_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
    set(CPACK_ARCHIVE_DEBUG_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-debug")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  set(CPACK_DEBIAN_PACKAGE_NAME "kqvyrbdu")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the kqVyrBDu developers <kqvyrbdu@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION "libs")
  # The summary above is the first line of the description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "The C library of the board with its headers, pkg-config and CMake files, the kqvyrbd command-line tool, and simulated boards for work without a board.")
  # The dependencies on the C and C++ runtimes are read from the binaries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
