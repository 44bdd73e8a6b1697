# zentiq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENVIRONMENT <VAR=value...>] [XVFB]
#                 [SCREEN <WxHxD>])
# One GoogleTest executable per engine (or app) folder, registered with CTest as one test, or one
# test per case with -DZENTIQ_TEST_PER_CASE=ON (each case then runs in a fresh process).
# XVFB runs the executable whole under one virtual X server (widget tests that draw with GL need a
# real display); such an executable stays one CTest test, labelled "xvfb", in either mode. SCREEN
# sizes its screen (default 1280x720x24).
function(zentiq_add_test name)
  cmake_parse_arguments(ARG "XVFB" "SCREEN" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1280x720x24)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zentiq_engine GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code compiles much faster unoptimised; the engine it tests keeps its own flags.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_compile_definitions(${name} PRIVATE ZENTIQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZENTIQ_TEST_MEDIA_DIR="${PROJECT_BINARY_DIR}/test-media")
  # GoogleTest's header alone is more than half the work of a small test file; every test file
  # includes it (and most reach RapidJSON), so each executable parses them once.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <rapidjson/document.h>)
  # Tests must not depend on the developer's locale.
  set(test_environment "LC_ALL=C;TZ=UTC")
  list(APPEND test_environment ${ARG_ENVIRONMENT})
  if(ARG_XVFB)
    # One server for the whole executable: starting one per case costs about a second each.
    add_test(NAME ${name} COMMAND ${ZENTIQ_XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT 900 LABELS xvfb)
  elseif(ZENTIQ_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT 300)
  else()
    # Each executable runs whole, as one process: a process maps some 150 libraries, and starting
    # one per test case cost far more than the tests themselves.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT 900)
  endif()
endfunction()
