# The viewer's full redraw of a map, against the same triangles drawn from vertex arrays,
# both in one off-screen software OpenGL context.
if(TARGET qk_viewer_offscreen)
  add_executable(bench_viewer ${CMAKE_CURRENT_LIST_DIR}/viewer_redraw.cpp)
  target_link_libraries(bench_viewer PRIVATE qk_viewer_offscreen benchmark::benchmark_main)
endif()
