# zentiq_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENVIRONMENT <VAR=value...>] [XVFB]
#                 [SCREEN <WxHxD>] [RACE_SHARDS <n>])
# One GoogleTest executable per engine (or app) folder, registered with CTest as one test, or one
# test per case with -DZENTIQ_TEST_PER_CASE=ON (each case then runs in a fresh process).
# XVFB runs the executable whole under one virtual X server (widget tests that draw with GL need a
# real display); such an executable stays one CTest test, labelled "xvfb", in either mode. SCREEN
# sizes its screen (default 1280x720x24).
# RACE_SHARDS splits the executable in the race detector's tree into n CTest tests named
# <name>_<i>of<n>, each a process running every n-th case (GoogleTest's sharding) on an account of
# its own: the detector keeps what a process ever touched, and one process of all the cases
# outgrew the machine.
# The precompiled header of the test executables, made once by a tiny executable of its own, so
# that its flags are those of the tests that reuse it; a test's own extra definitions do not reach
# GoogleTest or RapidJSON. Qt builds its users with -fPIC, which a header made with -fPIE does not
# serve, so the tests that link Qt reuse a second one.
function(zentiq_test_pch_target name)
  if(TARGET ${name})
    return()
  endif()
  set(main ${PROJECT_BINARY_DIR}/zentiq_test_pch_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE GTest::gtest)
  target_include_directories(${name} SYSTEM PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0> ${ARGN})
  target_compile_definitions(${name} PRIVATE ZENTIQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZENTIQ_TEST_MEDIA_DIR="${PROJECT_BINARY_DIR}/test-media")
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <rapidjson/document.h>)
endfunction()

# The installation's key file, which the set-up (scripts/pack-models.sh) makes in the account that
# runs it, found as the set-up finds it; named for the test executables, which run on accounts of
# their own.
if(NOT "$ENV{ZENTIQ_PACKAGE_KEY_FILE}" STREQUAL "")
  set(installation_key "$ENV{ZENTIQ_PACKAGE_KEY_FILE}")
elseif("$ENV{XDG_CONFIG_HOME}" MATCHES "^/")
  set(installation_key "$ENV{XDG_CONFIG_HOME}/Zentiq/package.key")
else()
  set(installation_key "$ENV{HOME}/.config/Zentiq/package.key")
endif()
set(ZENTIQ_INSTALLATION_KEY_FILE "${installation_key}" CACHE FILEPATH
  "The installation's package key file, named for the test executables")

# The environment of a test's own account (below) in the build tree, made if missing.
function(zentiq_test_account out account_name)
  set(account ${PROJECT_BINARY_DIR}/test-accounts/${account_name})
  file(MAKE_DIRECTORY ${account})
  set(${out} HOME=${account} XDG_CONFIG_HOME=${account}/.config XDG_DATA_HOME=${account}/.local/share
    XDG_CACHE_HOME=${account}/.cache ZENTIQ_PACKAGE_KEY_FILE=${ZENTIQ_INSTALLATION_KEY_FILE} PARENT_SCOPE)
endfunction()

function(zentiq_add_test name)
  cmake_parse_arguments(ARG "XVFB" "SCREEN;RACE_SHARDS" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1280x720x24)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ZENTIQ_UNITY_TESTS)
    # Test files are parsing-bound: the engine and standard headers they share are read once per
    # batch instead of once per file.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${ZENTIQ_UNITY_TESTS_BATCH})
    # A fixture in an anonymous namespace is sound in its own file; GCC warns about every test of
    # it once the file is included into a unity file, which would bury any real warning.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_link_libraries(${name} PRIVATE zentiq_engine GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code compiles much faster unoptimised; the engine it tests keeps its own flags.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  target_compile_definitions(${name} PRIVATE ZENTIQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZENTIQ_TEST_MEDIA_DIR="${PROJECT_BINARY_DIR}/test-media")
  # GoogleTest's header alone is more than half the work of a small test file; every test file
  # includes it (and most reach RapidJSON), so they are parsed once for all the executables.
  if(ARG_LIBS MATCHES "zentiq_app|Qt6::")
    zentiq_test_pch_target(zentiq_test_pch_qt -fPIC)
    target_precompile_headers(${name} REUSE_FROM zentiq_test_pch_qt)
  else()
    zentiq_test_pch_target(zentiq_test_pch)
    target_precompile_headers(${name} REUSE_FROM zentiq_test_pch)
  endif()
  # Tests must not depend on the developer's locale.
  set(common_environment "LC_ALL=C;TZ=UTC")
  list(APPEND common_environment ${ZENTIQ_SANITIZER_ENVIRONMENT} ${ARG_ENVIRONMENT})
  # Nor write into the developer's account: each executable runs on an account of its own in the
  # build tree, where what it and its libraries keep under HOME and the XDG folders (settings, the
  # application's folders and output folder, the drivers' caches, the sound client's runtime link)
  # stays from run to run, as in an account. Run by hand, an executable has the caller's.
  zentiq_test_account(account_environment ${name})
  set(test_environment ${common_environment} ${account_environment})
  math(EXPR timeout "900 * ${ZENTIQ_TEST_TIME_SCALE}")
  math(EXPR case_timeout "300 * ${ZENTIQ_TEST_TIME_SCALE}")
  # Under the sanitizers an executable runs through the check of what the leak suppressions hid
  # and of ONNX Runtime's leaks (tests/sanitize/leak-ceiling.sh); the processes it starts get
  # the usual options back. In the race detector's tree it runs through the check of its race
  # reports, and of those of the processes it starts.
  set(launcher ${ZENTIQ_RACE_CHECK})
  if(ZENTIQ_SANITIZE)
    set(launcher bash ${ZENTIQ_SANITIZER_DIR}/leak-ceiling.sh)
    target_sources(${name} PRIVATE ${ZENTIQ_SANITIZER_DIR}/ChildLeakOptions.cpp)
    set_source_files_properties(${ZENTIQ_SANITIZER_DIR}/ChildLeakOptions.cpp
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(ZENTIQ_TSAN AND ARG_RACE_SHARDS)
    set(command ${launcher} $<TARGET_FILE:${name}>)
    set(labels)
    if(ARG_XVFB)
      set(command ${ZENTIQ_XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}" ${command})
      set(labels xvfb)
    endif()
    foreach(shard RANGE 1 ${ARG_RACE_SHARDS})
      set(shard_name ${name}_${shard}of${ARG_RACE_SHARDS})
      math(EXPR index "${shard} - 1")
      zentiq_test_account(account_environment ${shard_name})
      add_test(NAME ${shard_name} COMMAND ${command})
      set_tests_properties(${shard_name} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}" ENVIRONMENT
        "${common_environment};${account_environment};GTEST_TOTAL_SHARDS=${ARG_RACE_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  elseif(ARG_XVFB)
    # One server for the whole executable: starting one per case costs about a second each.
    add_test(NAME ${name} COMMAND ${ZENTIQ_XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}" ${launcher} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT ${timeout} LABELS xvfb)
  elseif(ZENTIQ_TEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT ${case_timeout})
  else()
    # Each executable runs whole, as one process: a process maps some 150 libraries, and starting
    # one per test case cost far more than the tests themselves.
    add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT ${timeout})
  endif()
endfunction()
