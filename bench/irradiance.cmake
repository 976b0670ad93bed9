# Irradiance maps: load and save against raw file transfers of the same bytes, merge against
# memcpy, build time per n log2 n across sizes and position layouts, and the neighbour passes
# alone on one thread.
add_executable(bench_irradiance
    ${CMAKE_CURRENT_LIST_DIR}/irradiance_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/irradiance_merge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/irradiance_build.cpp
    ${CMAKE_CURRENT_LIST_DIR}/irradiance_neighbours.cpp)
target_link_libraries(bench_irradiance PRIVATE qk_build_options)
target_link_libraries(bench_irradiance PRIVATE qk_irradiance_factory qk_irradiance
                      benchmark::benchmark_main)
