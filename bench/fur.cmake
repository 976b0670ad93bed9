# Hair generation against the sine calls every hair's streams make, and block-pool allocate /
# release pairs against the bare lock they take, on one thread and contended on eight.
add_executable(bench_fur ${CMAKE_CURRENT_LIST_DIR}/fur_hairs.cpp ${CMAKE_CURRENT_LIST_DIR}/fur_pools.cpp)
target_link_libraries(bench_fur PRIVATE qk_build_options)
target_link_libraries(bench_fur PRIVATE qk_fur benchmark::benchmark_main)
qk_strict_fp(bench_fur)
