include(GoogleTest)

# add_model_tests(<target> SOURCES <files...> LIBS <libraries...>)
# One test program per folder; each TEST becomes one CTest case.
function(add_model_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} model_testing GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=4")
endfunction()
