# Installs the built library into a scratch prefix, builds a C application against the
# installed package with find_package, and runs it.
include("${CMAKE_CURRENT_LIST_DIR}/scriptSupport.cmake")
require(BUILD_DIR WORK_DIR CONSUMER_DIR CONSUMER_SOURCE GENERATOR)

file(REMOVE_RECURSE "${WORK_DIR}")

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
run("${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" "-DCONSUMER_SOURCE=${CONSUMER_SOURCE}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/consumer")
message(STATUS "${output}")
