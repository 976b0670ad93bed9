# Installer engine: entry extraction against zlib's bare uncompress of the same entries, and
# reading a description with 10,000 files against a bare scan of its tags.
add_executable(bench_installer
    ${CMAKE_CURRENT_LIST_DIR}/installer_extract.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_description.cpp)
target_link_libraries(bench_installer PRIVATE qk_build_options)
target_link_libraries(bench_installer PRIVATE qk_installer_engine qk_kitpack
    benchmark::benchmark_main)

# The packed installer program installing 10,000 small files, against tar -x and sync -f of the
# same files on the same file system.
add_executable(bench_installer_files ${CMAKE_CURRENT_LIST_DIR}/installer_smallfiles.cpp)
target_link_libraries(bench_installer_files PRIVATE qk_build_options)
target_link_libraries(bench_installer_files PRIVATE benchmark::benchmark_main)
target_compile_definitions(bench_installer_files PRIVATE KITSETUP_PATH="$<TARGET_FILE:kitsetup>"
    KITPACK_PATH="$<TARGET_FILE:kitpack>")
add_dependencies(bench_installer_files kitsetup kitpack)
