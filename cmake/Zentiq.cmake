# zentiq_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable per engine (or app) folder, registered with CTest as one test, or one
# test per case with -DZENTIQ_TEST_PER_CASE=ON (each case then runs in a fresh process).
function(zentiq_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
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
  if(ZENTIQ_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "LC_ALL=C;TZ=UTC" TIMEOUT 300)
  else()
    # Each executable runs whole, as one process: a process maps some 150 libraries, and starting
    # one per test case cost far more than the tests themselves.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C;TZ=UTC" TIMEOUT 900)
  endif()
endfunction()
