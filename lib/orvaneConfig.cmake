# find_package(orvane): the imported target orvane::orvane.
include("${CMAKE_CURRENT_LIST_DIR}/orvaneTargets.cmake")
