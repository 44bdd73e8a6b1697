// A process that returns from main with GL housekeeping running or due exits cleanly: no pass
// may run into the driver while EGL tears it down. The processes are gl_exit_child (see there).

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Child {
  std::string name;
  pid_t pid = -1;
};

Child Spawn(const std::string& name, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ZENTIQ_GL_EXIT_CHILD);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  Child child{name};
  EXPECT_EQ(posix_spawn(&child.pid, argv[0], nullptr, nullptr, argv.data(), environ), 0) << name;
  return child;
}

TEST(GLExit, AProcessExitsCleanlyWhileHousekeepingRunsOrIsDue) {
  std::vector<Child> children;
  for (int i = 0; i < 3; ++i) children.push_back(Spawn("a pass held at exit " + std::to_string(i), {"running"}));
  // Around the one-second mark of the first pass.
  for (int ms = 960; ms <= 1040; ms += 10) {
    children.push_back(Spawn("returning after " + std::to_string(ms) + " ms", {"due", std::to_string(ms)}));
  }
  for (const Child& child : children) {
    SCOPED_TRACE(child.name);
    if (child.pid <= 0) continue;
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    if (WIFSIGNALED(status)) {
      ADD_FAILURE() << "ended on signal " << WTERMSIG(status);
      continue;
    }
    // 3: a pass ran after EGL's exit handlers; 4: the held pass found GL not working.
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
