# Helpers shared by every folder of the project.

# qk_test(NAME SOURCES... LIBS libs... [LABELS labels...] [GUI])
# The label threads marks a binary whose tests share data between threads: target
# thread_tests builds them all (the ThreadSanitizer run in CI).
# One GoogleTest executable registered with CTest. GUI tests run under xvfb-run.
function(qk_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qk_testsupport GTest::gtest GTest::gtest_main
      qk_build_options)
  if(T_GUI)
    list(APPEND T_LABELS gui)
  endif()
  set(props ENVIRONMENT "QK_TEST_ROOT=${CMAKE_BINARY_DIR}/testtmp")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY QK_THREAD_TESTS ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# Code whose results must not depend on the compiler's choice to fuse operations.
function(qk_strict_fp target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

# qk_plugin_module(TARGET NAME SUFFIX STATICLIB)
# A host plug-in: the shared module the host loads, built from the static library of
# its code plus the entry file, exporting only the entry points.
function(qk_plugin_module target)
  cmake_parse_arguments(P "" "SUFFIX;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS} qk_build_options)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX "${P_SUFFIX}"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
  if(P_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
endfunction()

# qk_fuzz_target(NAME SOURCES... LIBS libs... SEEDS dirs... [DEFINITIONS defs...] [DEPENDS targets...])
# A reader's fuzz entry (LLVMFuzzerTestOneInput). Every build replays the seed folders
# through it as a test, so a kept crashing or slow input fails the normal suite; with
# -DQK_FUZZ=ON and clang the same entry is also linked with libFuzzer as build-dir/fuzz/NAME,
# beside NAME.seeds listing its seed folders for tools/fuzz.sh.
function(qk_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS;DEFINITIONS;DEPENDS" ${ARGN})
  set(seeds "")
  foreach(dir IN LISTS F_SEEDS)
    list(APPEND seeds ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS} qk_build_options)
  target_compile_definitions(${name}_replay PRIVATE ${F_DEFINITIONS})
  if(F_DEPENDS)
    add_dependencies(${name}_replay ${F_DEPENDS})
  endif()
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${seeds})
  set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz TIMEOUT 300
    ENVIRONMENT "QK_TEST_ROOT=${CMAKE_BINARY_DIR}/testtmp")
  if(QK_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} qk_build_options)
    target_compile_definitions(${name} PRIVATE ${F_DEFINITIONS})
    if(F_DEPENDS)
      add_dependencies(${name} ${F_DEPENDS})
    endif()
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    string(REPLACE ";" "\n" lines "${seeds}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${lines}\n")
  endif()
endfunction()

# A module resolves every symbol at link time, so a missing one is a build error rather than a
# failed load. Not under clang's sanitizers: their runtime lives in the executable that loads
# the module, not in the module.
function(qk_no_undefined target)
  if(NOT (QK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()

# qk_check_build_options(DIR)
# Stops the configuration at any target of DIR and the folders below it that compiles code but
# does not link qk_build_options, which would leave it without the tree's warnings and
# instrumentation.
function(qk_check_build_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(NOT "qk_build_options" IN_LIST libs)
        message(FATAL_ERROR "${dir}: target ${target} does not link qk_build_options: add "
                            "target_link_libraries(${target} PRIVATE qk_build_options)")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qk_check_build_options(${subdir})
  endforeach()
endfunction()
