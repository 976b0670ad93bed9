# The installer program installing one large file, against tar -x and sync of the same file:
# time and peak memory of each, side by side.
if(TARGET kitsetup)
  add_executable(bench_installer_large ${CMAKE_CURRENT_LIST_DIR}/installer_large.cpp)
  target_link_libraries(bench_installer_large PRIVATE qk_build_options)
  target_link_libraries(bench_installer_large PRIVATE qk_kitpack benchmark::benchmark_main)
  target_compile_definitions(bench_installer_large PRIVATE KITSETUP_PATH="$<TARGET_FILE:kitsetup>")
  add_dependencies(bench_installer_large kitsetup)
endif()
