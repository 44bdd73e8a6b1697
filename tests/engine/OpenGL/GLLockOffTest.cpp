// A driver call lock that cannot be installed says so, once per process, at WARN. The process is
// gl_lock_off_child (see there).

#include <gtest/gtest.h>

#include <string>

#include "support/ToolOutput.h"

namespace {

TEST(GLLockOff, ALockThatCannotBeInstalledIsReportedOnceAtWarn) {
  const std::string warnings = ToolOutput(std::string("'") + ZENTIQ_GL_LOCK_OFF_CHILD + "'; echo \"status $?\"");
  EXPECT_NE(warnings.find("The GL driver call lock is off (the driver has no glFenceSync)"), std::string::npos)
      << warnings;
  EXPECT_EQ(warnings.find("call lock is off"), warnings.rfind("call lock is off")) << "told more than once:\n"
                                                                                  << warnings;
  EXPECT_NE(warnings.find("status 0"), std::string::npos) << warnings;
}

}  // namespace
