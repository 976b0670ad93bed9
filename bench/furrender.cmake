# The fur at render time: segment-line ray tests on one core against the bare ribbon test of
# the same segments, and a fur of 100k hairs traced by the render driver on one and on all
# cores against the hair count and a brute-force trace of the same segments.
add_executable(bench_furrender
    ${CMAKE_CURRENT_LIST_DIR}/furrender_segments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/furrender_trace.cpp)
target_link_libraries(bench_furrender PRIVATE qk_fur benchmark::benchmark_main)
target_compile_options(bench_furrender PRIVATE -ffp-contract=off)
