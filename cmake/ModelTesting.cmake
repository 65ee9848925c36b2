include(GoogleTest)

# add_model_tests(<target> [LABEL <label>] SOURCES <files...> LIBS <libraries...>
#                 [PROPERTIES <name> <value>...])
# One test program per folder; each TEST becomes one CTest case. LABEL gives
# every case of the program a label that scripts/test.sh leaves out unless
# MODEL_ALL_TESTS=1: "long" for programs whose cases take many minutes (none
# at present), "known_fault" for programs that show a fault
# not mended yet (the docs/ARCHITECTURE.md section of the subsystem names it).
# PROPERTIES adds test properties to every case (a fixture the cases need).
function(add_model_tests target)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} model_testing GTest::gtest GTest::gtest_main)
  # A case's own code runs little beside the model's libraries, which keep
  # the build's optimisation; at -O1 a test source compiles in about half the
  # time, and the tests' sources still take over half of the build's. The
  # results are the same bits: no level reassociates or contracts reals here.
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=4" ${ARG_PROPERTIES}
                                  LABELS "${ARG_LABEL}")
endfunction()
