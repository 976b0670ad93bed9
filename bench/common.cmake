# PFileStream reads against a raw read of the same bytes.
add_executable(bench_common ${CMAKE_CURRENT_LIST_DIR}/common_stream.cpp)
target_link_libraries(bench_common PRIVATE qk_build_options)
target_link_libraries(bench_common PRIVATE qk_common benchmark::benchmark_main)
