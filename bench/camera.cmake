# Physical-camera rays with derivatives against the five lens evaluations each one needs.
add_executable(bench_camera ${CMAKE_CURRENT_LIST_DIR}/camera_rays.cpp)
target_link_libraries(bench_camera PRIVATE qk_build_options)
target_link_libraries(bench_camera PRIVATE qk_camera benchmark::benchmark_main)
qk_strict_fp(bench_camera)
