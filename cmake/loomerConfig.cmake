# find_package(loomer CONFIG) gives loomer::loomer, the linker library.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/loomerTargets.cmake")
