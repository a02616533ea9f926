# The Windows package, made with CPack from what cmake --install installs:
#
#   cpack -G ZIP    (mingw build)  kqVyrBDu-<version>-windows-x64.zip, laid out as
#                                  KqvyrbdWindowsPackage.cmake lists
#
# The Debian packages are built from debian/ (dpkg-buildpackage).
set(CPACK_PACKAGE_NAME "kqVyrBDu")
set(CPACK_PACKAGE_VENDOR "${KQVYRBD_COMPANY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_CHECKSUM SHA256)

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
include(CPack)
