# zentiq_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable per engine (or app) folder, registered with CTest.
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LC_ALL=C;TZ=UTC" TIMEOUT 300)
endfunction()
