# The SSS material's shading through the render driver on the test slab: Fast against Naive,
# both against the path without maps, and the pre-pass cost of one light-map sample.
add_executable(bench_fastsss ${CMAKE_CURRENT_LIST_DIR}/fastsss_shade.cpp)
target_link_libraries(bench_fastsss PRIVATE qk_build_options)
target_link_libraries(bench_fastsss PRIVATE qk_fastsss qk_testscenes benchmark::benchmark_main)
