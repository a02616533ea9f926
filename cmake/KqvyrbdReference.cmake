# The C API's reference (docs/reference): a manual page in section 3 for each exported
# function, the overview kqVyrBDu(3) and the status codes kqVyrBDuStatus(3), written by
# makePages.py from the reference file and the headers, which it checks against each other
# and against the export list first. Linux installs the manual pages (the -dev package);
# the Windows ZIP has the same pages as text in doc/reference (KqvyrbdInstall.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KQVYRBD_REFERENCE_SCRIPT "${PROJECT_SOURCE_DIR}/docs/reference/makePages.py")
set(_kqvyrbd_reference_pages kqVyrBDu kqVyrBDuStatus ${KQVYRBDU_EXPORTS})
if(WIN32)
  set(_kqvyrbd_reference_kind text)
  set(_kqvyrbd_reference_suffix .txt)
else()
  set(_kqvyrbd_reference_kind man)
  set(_kqvyrbd_reference_suffix .3)
endif()
set(_kqvyrbd_reference_dir "${PROJECT_BINARY_DIR}/reference/${_kqvyrbd_reference_kind}")
list(TRANSFORM _kqvyrbd_reference_pages PREPEND "${_kqvyrbd_reference_dir}/"
     OUTPUT_VARIABLE _kqvyrbd_reference_files)
list(TRANSFORM _kqvyrbd_reference_files APPEND "${_kqvyrbd_reference_suffix}")
add_custom_command(OUTPUT ${_kqvyrbd_reference_files}
                   COMMAND "${Python3_EXECUTABLE}" "${KQVYRBD_REFERENCE_SCRIPT}"
                           "${PROJECT_SOURCE_DIR}" --${_kqvyrbd_reference_kind}
                           "${_kqvyrbd_reference_dir}"
                   DEPENDS "${KQVYRBD_REFERENCE_SCRIPT}"
                           "${PROJECT_SOURCE_DIR}/docs/reference/kqVyrBDu.ref"
                           "${PROJECT_SOURCE_DIR}/include/kqVyrBDu.h"
                           "${PROJECT_SOURCE_DIR}/include/kqVyrBDuStatus.h"
                           "${KQVYRBDU_EXPORTS_FILE}"
                   COMMENT "Writing the API reference pages" VERBATIM)
add_custom_target(kqvyrbd_reference ALL DEPENDS ${_kqvyrbd_reference_files})
set(KQVYRBD_REFERENCE_FILES ${_kqvyrbd_reference_files})  # installed by KqvyrbdInstall
