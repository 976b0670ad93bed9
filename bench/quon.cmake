# The renderer core's irradiance map: lookups a second at 1e3 to 1e6 samples against one random
# memory access, and the light-map pre-pass per sample against the sampler's own lighting.
add_executable(bench_quon
    ${CMAKE_CURRENT_LIST_DIR}/quon_map_lookup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quon_prepass.cpp)
target_link_libraries(bench_quon PRIVATE qk_build_options)
target_link_libraries(bench_quon PRIVATE qk_quon_irradiance qk_qrender qk_testscenes qk_sky
                      benchmark::benchmark_main)
