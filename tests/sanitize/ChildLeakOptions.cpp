// leak-ceiling.sh runs a sanitized test executable with leaks reported rather than suppressed
// where it checks them one by one, and not fatal, as it reads them itself from the executable's
// standard error. The processes the test starts print to whoever started them, where the script
// never sees it: they get options of their own, which write their reports into the script's
// folder for it to check too.

#include <cstdlib>

namespace {

const bool kChildLeakOptionsRestored = [] {
  if (const char* options = std::getenv("ZENTIQ_CHILD_LSAN_OPTIONS")) {
    setenv("LSAN_OPTIONS", options, 1);
    unsetenv("ZENTIQ_CHILD_LSAN_OPTIONS");
  }
  return true;
}();

}  // namespace
