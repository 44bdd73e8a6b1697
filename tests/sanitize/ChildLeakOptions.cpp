// leak-ceiling.sh runs a sanitized test executable with ONNX Runtime's leaks reported rather than
// suppressed, and leaks not fatal, as it reads them itself; the processes the test starts read
// their standard error in ways the script never sees, so they get back the options it was given.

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
