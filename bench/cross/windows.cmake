# The timing program of both builds (bench/cross), in the Windows build.
add_executable(cross_build_timing ${CMAKE_SOURCE_DIR}/bench/cross/cross_build_timing.cpp)
target_link_libraries(cross_build_timing PRIVATE vn_test_support)
add_dependencies(cross_build_timing vnpdf vnfax vncmp)
