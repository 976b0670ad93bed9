# Daylight sky radiance evaluations against the transcendental calls each one cannot avoid.
add_executable(bench_sky ${CMAKE_CURRENT_LIST_DIR}/sky_radiance.cpp)
target_link_libraries(bench_sky PRIVATE qk_build_options)
target_link_libraries(bench_sky PRIVATE qk_sky benchmark::benchmark_main)
qk_strict_fp(bench_sky)
