// ONNX Runtime's own telemetry stays off in a process of ours, whatever its environment: this
// executable starts itself again as a user's machine might run it (its own HOME and TMPDIR, no
// build server's variables, ORT_DISABLE_TELEMETRY=0, a command line of 40 KB), and the child makes
// an environment on a thread of its own, as the inference service does. Left on, the library
// would write a device id and an event store under HOME, a log in TMPDIR, and overflow the
// thread's stack matching the long command line.
#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "ZENTIQ_ORT_TELEMETRY_CHILD";

// The variables under which the library starts no telemetry by itself (its switch aside).
constexpr std::string_view kQuietVariables[] = {
    "ORT_RUNNING_UNIT_TESTS", "CI", "TF_BUILD", "GITHUB_ACTIONS", "GITLAB_CI", "CIRCLECI", "TRAVIS", "JENKINS_URL",
    "CODEBUILD_BUILD_ID", "BUILDKITE", "TEAMCITY_VERSION", "APPVEYOR", "BITBUCKET_BUILD_NUMBER",
    "SYSTEM_TEAMFOUNDATIONCOLLECTIONURI"};

std::vector<std::string> ChildEnvironment(const fs::path& home, const fs::path& temporary) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool dropped = name == "HOME" || name == "TMPDIR" || name.starts_with("XDG_") || name == "ORT_DISABLE_TELEMETRY";
    for (std::string_view quiet : kQuietVariables) dropped = dropped || name == quiet;
    if (!dropped) environment.emplace_back(text);
  }
  environment.push_back("HOME=" + home.string());
  environment.push_back("TMPDIR=" + temporary.string());
  // A user's own choice to have it on is overridden too.
  environment.push_back("ORT_DISABLE_TELEMETRY=0");
  environment.push_back(std::string(kChildVariable) + "=1");
  return environment;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  return names;
}

TEST(OnnxRuntimeTelemetry, StaysOffWhateverTheEnvironmentAndCommandLine) {
  const fs::path root = fs::temp_directory_path() / ("zentiq-ort-telemetry-" + std::to_string(getpid()));
  const fs::path home = root / "home";
  const fs::path temporary = root / "tmp";
  fs::remove_all(root);
  fs::create_directories(home);
  fs::create_directories(temporary);

  std::vector<std::string> arguments = {fs::read_symlink("/proc/self/exe").string(),
                                        "--gtest_filter=OnnxRuntimeTelemetryChild.*", std::string(40000, 'x')};
  std::vector<std::string> environment = ChildEnvironment(home, temporary);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0) << std::strerror(errno);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "the child ended on signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(Entries(home), std::vector<std::string>{});
  EXPECT_EQ(Entries(temporary), std::vector<std::string>{});
  fs::remove_all(root);
}

TEST(OnnxRuntimeTelemetryChild, MakesAnEnvironmentOnAThreadOfItsOwn) {
  if (!std::getenv(kChildVariable))
    GTEST_SKIP() << "runs only as the child of StaysOffWhateverTheEnvironmentAndCommandLine";
  EXPECT_STREQ(std::getenv("ORT_DISABLE_TELEMETRY"), "1");
  std::thread([] { Ort::Env environment(ORT_LOGGING_LEVEL_ERROR, "telemetry-test"); }).join();
}

}  // namespace
