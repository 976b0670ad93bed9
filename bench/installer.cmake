# Installer engine: entry extraction against zlib's bare uncompress of the same entries, and
# reading a description with 10,000 files against a bare scan of its tags.
add_executable(bench_installer
    ${CMAKE_CURRENT_LIST_DIR}/installer_extract.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_description.cpp)
target_link_libraries(bench_installer PRIVATE qk_installer_engine qk_kitpack
    benchmark::benchmark_main)
