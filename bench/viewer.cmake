# The viewer's full redraw of a map, against the same triangles drawn from vertex arrays,
# both in one off-screen software OpenGL context.
if(TARGET qk_viewer_offscreen)
  add_executable(bench_viewer ${CMAKE_CURRENT_LIST_DIR}/viewer_redraw.cpp)
  target_link_libraries(bench_viewer PRIVATE qk_build_options)
  target_link_libraries(bench_viewer PRIVATE qk_viewer_offscreen benchmark::benchmark_main)
endif()

# The batch command's load and merge of a 1M-sample map, against a raw read and a memcpy of the
# file's bytes.
add_executable(bench_viewer_batch ${CMAKE_CURRENT_LIST_DIR}/viewer_batch.cpp)
target_link_libraries(bench_viewer_batch PRIVATE qk_build_options)
target_link_libraries(bench_viewer_batch PRIVATE qk_viewer benchmark::benchmark_main)
