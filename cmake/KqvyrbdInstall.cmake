# Installs the library for applications, and the tool for users.
#
# Every host: the public headers, the shared library and a CMake package, so that an
# application can say find_package(kqVyrBDu) and link kqVyrBDu::kqVyrBDu; the tool
# (bin/kqvyrbd) with the JSON Schemas of its output (share/kqvyrbd/schema), the licence and
# the documentation.
# Linux: the emulated platform the library runs on, a pkg-config file kqVyrBDu.pc whose
# paths follow the prefix it is found in, and the Python package.
# Windows: KqvyrbdWindowsPackage.cmake (import libraries, the simulation DLL, Python).
# The documentation folder is that of the Debian package of the tool, whose guides it holds.
#
# KQVYRBD_SYSTEM_PACKAGE (debian/rules): an installation that stays where it is put, under
# the system's prefix. The pkg-config file names the prefix itself (so that pkg-config
# leaves out the system's folders, -L/usr/lib/<multiarch> among them), and the Python
# package takes the library from the system's loader, so that it is the same for every
# architecture.
option(KQVYRBD_SYSTEM_PACKAGE "Install for a system's package: fixed paths" OFF)
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR "share/doc/kqvyrbd")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# kqvyrbd_install_python(folder toLibrary toSimulation)
#
# The Python package into `folder`, with the way from there to the library's folder and to
# that of the simulation build of the library (empty where the one library simulates too),
# so that it loads the library installed with it wherever the prefix lies (_library.py). A
# system's package leaves the way out: the system's loader finds the library.
function(kqvyrbd_install_python folder toLibrary toSimulation)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/python/kqvyrbd/" DESTINATION "${folder}"
          FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  if(KQVYRBD_SYSTEM_PACKAGE)
    return()
  endif()
  set(KQVYRBD_PYTHON_TO_LIBRARY "${toLibrary}")
  set(KQVYRBD_PYTHON_TO_SIMULATION "${toSimulation}")
  configure_file("${PROJECT_SOURCE_DIR}/python/_installed.py.in"
                 "${PROJECT_BINARY_DIR}/python/_installed.py" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/python/_installed.py" DESTINATION "${folder}")
  # The distribution's record beside the package, with the entry point of the pytest plugin
  # (kqvyrbd.testing), so that pytest finds it as it finds a plugin installed by pip.
  cmake_path(GET folder PARENT_PATH _kqvyrbd_python_parent)
  install(FILES "${PROJECT_SOURCE_DIR}/python/dist-info/METADATA"
                "${PROJECT_SOURCE_DIR}/python/dist-info/entry_points.txt"
          DESTINATION "${_kqvyrbd_python_parent}/kqvyrbd-${PROJECT_VERSION}.dist-info")
endfunction()

# A Windows build's binaries and import libraries are installed by KqvyrbdWindowsPackage.
# Elsewhere the library goes into the library folder, and the emulated platform and the
# simulated boards, which only the library and the tool use, into a folder of their own
# beneath it, where the library finds them through its RUNPATH.
set(KQVYRBD_INSTALL_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/kqvyrbdu")
if(NOT WIN32)
  install(TARGETS kqVyrBDu EXPORT kqVyrBDuTargets LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# Every public header: applications include them from one folder.
file(GLOB _kqvyrbd_public_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/*.h")
install(FILES ${_kqvyrbd_public_headers} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
# Their reference: manual pages, or text files in the Windows ZIP (KqvyrbdReference.cmake).
if(WIN32)
  install(FILES ${KQVYRBD_REFERENCE_FILES} DESTINATION doc/reference)
else()
  install(FILES ${KQVYRBD_REFERENCE_FILES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man3")
endif()

if(TARGET kqvyrbd AND NOT WIN32)
  install(TARGETS kqvyrbd RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
# The JSON Schemas of the tool's --json output, one per command (tools/kqvyrbd/README.md), on
# every host: the DEB's /usr/share/kqvyrbd/schema, the Windows ZIP's share\kqvyrbd\schema.
if(TARGET kqvyrbd)
  include(KqvyrbdSchemas)
  kqvyrbd_bundle_schemas("${PROJECT_SOURCE_DIR}/tools/kqvyrbd/schema" "${PROJECT_BINARY_DIR}/schema"
                         _kqvyrbd_schemas)
  install(FILES ${_kqvyrbd_schemas} DESTINATION "${CMAKE_INSTALL_DATADIR}/kqvyrbd/schema")
endif()

if(WIN32)
  include(KqvyrbdWindowsPackage)
else()
  # A system's package has a copyright file of its own.
  if(NOT KQVYRBD_SYSTEM_PACKAGE)
    install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  endif()
  # The emulated platform plays the system's part for the library here, with the simulated
  # boards that the environment asks for; the library finds both in its private folder, the
  # tool the library in the library folder and the two in the private folder.
  install(TARGETS kqvyrbd_win32emu kqvyrbd_sim EXPORT kqVyrBDuTargets
          LIBRARY DESTINATION "${KQVYRBD_INSTALL_PRIVATE_LIBDIR}")
  set_target_properties(kqvyrbd_win32emu PROPERTIES EXPORT_NAME platform)
  set_target_properties(kqvyrbd_sim PROPERTIES EXPORT_NAME simulation INSTALL_RPATH "$ORIGIN")
  set_target_properties(kqVyrBDu PROPERTIES INSTALL_RPATH "$ORIGIN/kqvyrbdu")
  if(TARGET kqvyrbd)
    file(RELATIVE_PATH _kqvyrbd_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
         "/prefix/${CMAKE_INSTALL_LIBDIR}")
    # A system's package has the library on the loader's path already.
    set(_kqvyrbd_tool_rpath "$ORIGIN/${_kqvyrbd_bin_to_lib}/kqvyrbdu")
    if(NOT KQVYRBD_SYSTEM_PACKAGE)
      list(PREPEND _kqvyrbd_tool_rpath "$ORIGIN/${_kqvyrbd_bin_to_lib}")
    endif()
    set_target_properties(kqvyrbd PROPERTIES INSTALL_RPATH "${_kqvyrbd_tool_rpath}")
  endif()
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/tools/kqvyrbd/README.md"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME kqvyrbd.md)
  install(FILES "${PROJECT_SOURCE_DIR}/sim/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
          RENAME simulated-boards.md)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/testing.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  # The exporter's guide with its Prometheus scrape job and alerting rules.
  install(FILES "${PROJECT_SOURCE_DIR}/docs/exporter.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/docs/prometheus/kqvyrbd-scrape.yml"
                "${PROJECT_SOURCE_DIR}/docs/prometheus/kqvyrbd-rules.yml"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}/prometheus")

  # pkg-config: the prefix is found from the file's own folder, so that an installed tree
  # (or an unpacked package) works wherever it lies.
  file(RELATIVE_PATH _kqvyrbd_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" _kqvyrbd_pc_to_prefix "${_kqvyrbd_pc_to_prefix}")
  set(KQVYRBD_PC_PREFIX "\${pcfiledir}/${_kqvyrbd_pc_to_prefix}")
  if(KQVYRBD_SYSTEM_PACKAGE)
    set(KQVYRBD_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/kqVyrBDu.pc.in" "${PROJECT_BINARY_DIR}/kqVyrBDu.pc"
                 @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/kqVyrBDu.pc"
          DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

  # The Python package, where Debian's python3 looks for the system's packages (and where
  # PYTHONPATH finds it under another prefix).
  set(_kqvyrbd_python_dir "lib/python3/dist-packages/kqvyrbd")
  file(RELATIVE_PATH _kqvyrbd_python_to_library "/prefix/${_kqvyrbd_python_dir}"
       "/prefix/${CMAKE_INSTALL_LIBDIR}")
  kqvyrbd_install_python("${_kqvyrbd_python_dir}" "${_kqvyrbd_python_to_library}" "")
endif()

# The CMake package: the library's imported target (with the two libraries it depends on)
# exported from this build, and the configuration that finds it.
if(NOT WIN32)
  install(EXPORT kqVyrBDuTargets NAMESPACE kqVyrBDu::
          DESTINATION "${CMAKE_INSTALL_LIBDIR}/cmake/kqVyrBDu")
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

if(WIN32)
  include(KqvyrbdPackage)
endif()
