include(GoogleTest)

# The test programs' own sources (assertions, fixtures, hand cases) are
# compiled at -O1 in an optimised build: the code they test is the libraries',
# at the build's own level, and -O1 halves the tests' compile time. Floating
# point is the same at every level (no contraction, no fast maths), so a test
# that compares its own arithmetic with a library's bit for bit still holds.
set(_model_test_optimisation_default "")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  set(_model_test_optimisation_default "-O1")
endif()
set(MODEL_TEST_OPTIMISATION "${_model_test_optimisation_default}" CACHE STRING
    "Optimisation option of the test programs' own sources")
# The test programs share one precompiled header of GoogleTest and the
# standard headers most of them include: parsing these is a fifth of the
# compile time of a test source, and the tests are most of the build. ccache
# cannot cache a compile that reads a precompiled header, so a build through
# ccache (which caches every source anyway) goes without it.
set(_model_test_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(_model_test_pch_default OFF)
endif()
option(MODEL_TEST_PCH "Compile the test programs with a shared precompiled header"
       ${_model_test_pch_default})
if(MODEL_TEST_PCH)
  # A program, so that the header is compiled with the test programs' flags.
  add_executable(model_test_pch "${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp")
  target_link_libraries(model_test_pch PRIVATE GTest::gtest OpenMP::OpenMP_CXX)
  target_compile_options(model_test_pch PRIVATE ${MODEL_TEST_OPTIMISATION})
  target_precompile_headers(model_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <cmath> <cstring> <filesystem> <fstream> <functional>
    <map> <sstream> <string> <vector>)
endif()

# The OpenMP threads of each test program (OMP_NUM_THREADS; a case that
# compares thread counts sets its own for that block). Each program also asks
# for as many slots of the resource "threads", which ctest counts only when
# MODEL_TEST_SLOTS gives the slots to share out: scripts/test.sh sets it to
# JOBS, so that its programs together use no more than JOBS threads (and sets
# MODEL_TEST_THREADS to JOBS when JOBS is below 4). Without it a plain
# `ctest -j n` runs n programs at a time.
set(MODEL_TEST_THREADS 4 CACHE STRING "OpenMP threads of each test program")
if(NOT MODEL_TEST_THREADS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "MODEL_TEST_THREADS must be a whole number of 1 or more, not \"${MODEL_TEST_THREADS}\"")
endif()
set(MODEL_TEST_THREAD_PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=${MODEL_TEST_THREADS}"
                                 RESOURCE_GROUPS "threads:${MODEL_TEST_THREADS}")
set(MODEL_TEST_SLOTS "" CACHE STRING "threads ctest shares out among the test programs (empty: no bound)")
if(MODEL_TEST_SLOTS STREQUAL "")
  unset(CTEST_RESOURCE_SPEC_FILE)
elseif(MODEL_TEST_SLOTS MATCHES "^[1-9][0-9]*$")
  # ctest reads the file named here from the build's top-level test file.
  set(model_test_slots_file "${CMAKE_BINARY_DIR}/test-threads.json")
  file(WRITE "${model_test_slots_file}"
       "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"threads\": [{\"id\": \"0\", \"slots\": ${MODEL_TEST_SLOTS}}]}]}\n")
  set(CTEST_RESOURCE_SPEC_FILE "${model_test_slots_file}")
else()
  message(FATAL_ERROR "MODEL_TEST_SLOTS must be empty or a whole number of 1 or more, not \"${MODEL_TEST_SLOTS}\"")
endif()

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
  target_compile_options(${target} PRIVATE ${MODEL_TEST_OPTIMISATION})
  if(MODEL_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM model_test_pch)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ${MODEL_TEST_THREAD_PROPERTIES} ${ARG_PROPERTIES}
                                  LABELS "${ARG_LABEL}")
endfunction()
