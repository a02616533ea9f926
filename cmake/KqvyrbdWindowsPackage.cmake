# What a Windows installation (and the ZIP made from it) holds: the DLL, the tool and the
# simulation DLL stripped of their debug data, import libraries for both toolchains, the
# headers, the Python package, and the notes for Windows users with the licence.
#
#   bin/kqVyrBDu.dll, bin/kqvyrbd.exe    the library and the tool
#   sim/kqVyrBDu.dll                     the same exports on simulated boards
#   include/                             the public headers
#   lib/libkqVyrBDu.dll.a                import library for mingw-w64
#   lib/kqVyrBDu.lib                     import library for Visual Studio
#   lib/cmake/kqVyrBDu/                  the CMake package, for either toolchain
#   python/kqvyrbd/                      the Python package, which loads ..\..\bin or ..\..\sim
#   python/kqvyrbd-<version>-py3-none-any.whl   the same package as a wheel
#   share/kqvyrbd/schema/                the JSON Schemas of the tool's --json output
#   README.txt, LICENSE.txt (CR LF line ends)
#
# The debug data of the three binaries (bin/kqVyrBDu.dll.debug, ...) is the component
# `debug`, which cpack makes into a ZIP of its own (KqvyrbdPackage.cmake).
kqvyrbd_ship_binary(kqVyrBDu DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(TARGET kqvyrbd)
  kqvyrbd_ship_binary(kqvyrbd DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
# The simulation build of the DLL, where the build has one (sim/dll).
if(TARGET kqvyrbd_sim_dll)
  kqvyrbd_ship_binary(kqvyrbd_sim_dll DESTINATION sim)
endif()

if(MSVC)
  install(FILES "$<TARGET_LINKER_FILE:kqVyrBDu>" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
else()
  install(FILES "$<TARGET_LINKER_FILE:kqVyrBDu>" DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          RENAME libkqVyrBDu.dll.a)
  # Made beside the DLL's module-definition file (source/user).
  install(FILES "${KQVYRBDU_MSVC_IMPORT_LIBRARY}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()

# The Python package as on Linux, told where the ZIP keeps the two DLLs (python/_library.py).
set(_kqvyrbd_to_simulation "")
if(TARGET kqvyrbd_sim_dll)
  set(_kqvyrbd_to_simulation "../../sim")
endif()
kqvyrbd_install_python(python/kqvyrbd "../../${CMAKE_INSTALL_BINDIR}" "${_kqvyrbd_to_simulation}")

# The wheel, built offline from the same files with Debian's python3-setuptools and
# python3-wheel. It knows no folder of the ZIP: installed with pip, it finds the DLL through
# KQVYRBD_LIBRARY or the system's search (PATH).
if(KQVYRBD_BUILD_PYTHON)
  set(_kqvyrbd_wheel "${PROJECT_BINARY_DIR}/python/kqvyrbd-${PROJECT_VERSION}-py3-none-any.whl")
  file(GLOB _kqvyrbd_python_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/python/kqvyrbd/*.py"
       "${PROJECT_SOURCE_DIR}/python/kqvyrbd/py.typed")
  add_custom_command(OUTPUT "${_kqvyrbd_wheel}"
    COMMAND "${KQVYRBD_BUILD_PYTHON}" "${PROJECT_SOURCE_DIR}/cmake/buildWheel.py"
            "${PROJECT_SOURCE_DIR}/python" "${PROJECT_BINARY_DIR}/python/wheel" "${_kqvyrbd_wheel}"
    DEPENDS ${_kqvyrbd_python_sources} "${PROJECT_SOURCE_DIR}/python/pyproject.toml"
            "${PROJECT_SOURCE_DIR}/cmake/buildWheel.py"
    COMMENT "Building the Python package's wheel" VERBATIM)
  add_custom_target(kqvyrbd_python_wheel ALL DEPENDS "${_kqvyrbd_wheel}")
  install(FILES "${_kqvyrbd_wheel}" DESTINATION python)
else()
  message(STATUS "No python3 found: the installation holds no wheel of the Python package")
endif()

# Notepad before Windows 10 and other Windows programs want CR LF, and a file's extension
# to open it.
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/LICENSE.txt" @ONLY
               NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" DESTINATION .)
configure_file("${PROJECT_SOURCE_DIR}/docs/windows-package.txt" "${PROJECT_BINARY_DIR}/README.txt"
               @ONLY NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
# How to test an application on simulated boards.
configure_file("${PROJECT_SOURCE_DIR}/docs/testing.md" "${PROJECT_BINARY_DIR}/testing.md" @ONLY
               NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/testing.md" DESTINATION .)
