# Helpers shared by every folder of the project.

# qk_test(NAME SOURCES... LIBS libs... [LABELS labels...] [GUI])
# One GoogleTest executable registered with CTest. GUI tests run under xvfb-run.
function(qk_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qk_testsupport GTest::gtest GTest::gtest_main)
  if(T_GUI)
    list(APPEND T_LABELS gui)
  endif()
  set(props ENVIRONMENT "QK_TEST_ROOT=${CMAKE_BINARY_DIR}/testtmp")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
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
  target_link_libraries(${target} PRIVATE ${P_LIBS})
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
