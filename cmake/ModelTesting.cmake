include(GoogleTest)

# add_model_tests(<target> [LONG] SOURCES <files...> LIBS <libraries...>)
# One test program per folder; each TEST becomes one CTest case. LONG marks a
# program whose cases take many minutes (whole estimations on the example):
# its cases carry the label "long", which scripts/test.sh leaves out unless
# MODEL_LONG_TESTS=1.
function(add_model_tests target)
  cmake_parse_arguments(ARG "LONG" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} model_testing GTest::gtest GTest::gtest_main)
  set(labels "")
  if(ARG_LONG)
    set(labels long)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=4" LABELS "${labels}")
endfunction()
