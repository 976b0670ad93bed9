# The fur at render time: segment-line ray tests on one core against the bare ribbon test of
# the same segments, and a fur of 100k hairs traced by the render driver on one and on all
# cores against the hair count and a brute-force trace of the same segments; the ray server's
# speed-up on all cores while the tree grows and once it has grown, and a grown tree's ray cost
# from 1e4 to 1e6 hairs.
add_executable(bench_furrender
    ${CMAKE_CURRENT_LIST_DIR}/furrender_segments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/furrender_trace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/furrender_scaling.cpp)
target_link_libraries(bench_furrender PRIVATE qk_build_options)
target_link_libraries(bench_furrender PRIVATE qk_fur qk_testdoubles benchmark::benchmark_main)
target_compile_options(bench_furrender PRIVATE -ffp-contract=off)

# The fur's rays against Embree's curves on the same hairs and rays: built only where Embree's
# development package is installed.
find_package(embree 3 QUIET)
if(embree_FOUND)
  add_executable(bench_furrender_peer ${CMAKE_CURRENT_LIST_DIR}/furrender_peer.cpp)
  target_link_libraries(bench_furrender_peer PRIVATE qk_build_options)
  target_link_libraries(bench_furrender_peer PRIVATE qk_fur qk_testdoubles embree benchmark::benchmark_main)
  target_compile_options(bench_furrender_peer PRIVATE -ffp-contract=off)
endif()

# The fur under a memory limit: time and peak memory of limited frames against the unlimited
# one in the same run, on one and on all cores.
add_executable(bench_furrender_memory ${CMAKE_CURRENT_LIST_DIR}/furrender_memory.cpp)
target_link_libraries(bench_furrender_memory PRIVATE qk_build_options)
target_link_libraries(bench_furrender_memory PRIVATE qk_fur qk_testdoubles benchmark::benchmark_main)
target_compile_options(bench_furrender_memory PRIVATE -ffp-contract=off)
