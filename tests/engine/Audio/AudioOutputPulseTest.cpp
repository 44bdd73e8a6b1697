// The writer and the device monitor against a real PulseAudio server that the test starts with
// null sinks of its own (no sound card needed). Skipped when pulseaudio cannot start here.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Audio/RtAudioWrap/AudioDeivceMonitor.h"
#include "Audio/RtAudioWrap/RtAudioWriter.h"
#include "support/SocketFolder.h"
#include "support/TempFolder.h"

// The process environment, handed to every spawned child, so variables set through ScopedEnv
// beforehand reach the server and the recorder.
extern char** environ;

namespace {

// Starts args[0], looked up in PATH, with its standard output in outputPath (created or emptied,
// owner only) and its errors discarded. Returns the child's pid, or -1 when it could not be
// started; the caller ends it with Stop.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outputPath) {
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the call; the cast only satisfies the
  // char* signature. The null entry after them marks the end of the list.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a child and waits until it is gone, so it leaves no zombie and writes nothing more. A pid
// of 0 or below must not reach kill, where 0 means the whole process group and -1 every process
// that may be signalled.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// True only when the shell ran the command and it exited with status 0.
bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Sets environment variables for the scope and puts the old values back.
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // An unset variable is remembered apart from an empty one, so the destructor removes it
    // instead of leaving it empty. Only the name's pointer is kept: pass literals.
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // Newest first, so a variable set twice ends with the value it had before the first Set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) setenv(it->name, it->value.c_str(), 1);
      else unsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Runs a private server for the object's lifetime. The destructor's body stops it before the
// members go, and env_, declared first, is destroyed last, so the old environment returns only
// after the server has ended.
class PulseServer {
 public:
  // The server's socket is runtime/pulse/native.
  explicit PulseServer(const TempFolder& folder) : runtime_(folder / "runtime", "/pulse/native") {
    mkdir(runtime_.Path().c_str(), 0700);
    // The server and its clients keep their state and key in the test's folder, not the account's.
    env_.Set("HOME", folder.Path());
    env_.Set("XDG_CONFIG_HOME", folder / "config");
    env_.Set("XDG_RUNTIME_DIR", runtime_.Path());
    // Points clients, in this process and in its children, at this socket rather than at a server
    // the account may already run. It must be set before the spawn and before the first pactl.
    env_.Set("PULSE_SERVER", "unix:" + runtime_.Path() + "/pulse/native");
    // Without the default script (-n) only the two modules named here are loaded. Staying in the
    // foreground keeps pid_ the server's own, and the idle time of -1 stops it from quitting while
    // no client is connected.
    pid_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                  "--disable-shm=yes", "-L", "module-null-sink sink_name=nullsink rate=48000", "-L",
                  "module-native-protocol-unix"},
                 folder / "pulseaudio.log");
    // Polls until the server answers, at most 50 times with 100 ms between, so about 5 s plus the
    // time pactl takes. A failed spawn skips the loop and leaves ready_ false.
    for (int i = 0; i < 50 && pid_ > 0 && !ready_; ++i) {
      ready_ = RunQuiet("pactl info");
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~PulseServer() { Stop(pid_); }

  bool ready() const { return ready_; }

 private:
  ScopedEnv env_;
  SocketFolder runtime_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A 440 Hz source for the writer; frames is both the count of what was requested, read by the
// test, and the position in the sine.
struct Tone {
  std::atomic<int64_t> frames{0};
  static int Callback(void* output, void*, unsigned int frames, double, unsigned int, void* userData) {
    auto* tone = static_cast<Tone*>(userData);
    auto* samples = static_cast<float*>(output);
    // fetch_add gives the count before this buffer, so the wave runs on without a jump: after a
    // first buffer of 512 frames the second starts at frame 512.
    const int64_t start = tone->frames.fetch_add(frames);
    for (unsigned int i = 0; i < frames; ++i) {
      const float value = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (start + i) / 48000.0));
      samples[2 * i] = value;
      samples[2 * i + 1] = value;
    }
    return 0;
  }
};

}  // namespace

TEST(AudioOutputPulse, WriterPlaysIntoTheNullSinkAndTheMonitorSeesTheDefaultChange) {
  TempFolder folder;
  PulseServer server(folder);
  if (!server.ready()) GTEST_SKIP() << "pulseaudio could not start here; see " << folder / "pulseaudio.log";
  ASSERT_TRUE(RunQuiet("pactl load-module module-null-sink sink_name=second rate=48000 "
                  "sink_properties=device.description=Second"));

  // Playback, recorded from the sink's monitor.
  {
    RtAudioWriter writer;
    auto device = writer.getDeviceInfoById("Null Output");
    ASSERT_TRUE(device) << "the null sink is a device named \"Null Output\"";
    EXPECT_GE(device->outputChannels, 2u);
    const std::string recording = folder / "recording.raw";
    // The recorder starts ahead of the writer, and the pause below gives it time to connect before
    // the tone begins.
    const pid_t recorder = Spawn({"parec", "-d", "nullsink.monitor", "--rate=48000", "--channels=2",
                                  "--format=float32le", "--raw", "--latency-msec=20"},
                                 recording);
    ASSERT_GT(recorder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tone tone;
    ASSERT_TRUE(writer.open(2, 48000, "Null Output", &Tone::Callback, nullptr, &tone)) << writer.getErrorText();
    EXPECT_FALSE(writer.isTimerMode());
    ASSERT_TRUE(writer.start()) << writer.getErrorText();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    writer.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Stop waits for the recorder to exit, so the file no longer grows when it is read below.
    Stop(recorder);
    // A loaded machine starves the server's clock; a few buffers are enough to show the route.
    EXPECT_GE(tone.frames.load(), 2048);

    std::ifstream in(recording, std::ios::binary);
    std::vector<float> left;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof(frame))) left.push_back(frame[0]);
    // Starting values that cross over: if no sample reaches 0.1, first stays at the size and last
    // at 0, and the assertion below fails.
    size_t first = left.size(), last = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      if (std::fabs(left[i]) < 0.1f) continue;
      first = std::min(first, i);
      last = i;
    }
    ASSERT_LT(first, last) << "the monitor recorded no tone (" << left.size() << " frames)";
    ASSERT_GT(last - first, 1024u);
    // One rising crossing per period: 44 of them over 4800 frames give 44 * 48000 / 4800 = 440 Hz.
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
      if (left[i - 1] < 0.0f && left[i] >= 0.0f) ++crossings;
    EXPECT_NEAR(crossings * 48000.0 / (last - first), 440.0, 440.0 * 0.05);
  }

  // A new default sink: one call, one line on standard output. Changes that arrive while the
  // owner's reaction runs fold into one further call.
  AudioDeivceMonitor monitor;
  ASSERT_TRUE(monitor.isListening());
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  testing::internal::CaptureStdout();
  // The first call holds on until release is set, at most 2 s, so that the next two changes arrive
  // while it is still running.
  monitor.start([&calls, &release] {
    if (++calls == 1)
      for (int i = 0; i < 200 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  ASSERT_TRUE(RunQuiet("pactl set-default-sink second"));
  for (int i = 0; i < 50 && calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), 1);
  ASSERT_TRUE(RunQuiet("pactl set-default-sink nullsink"));
  // Each change must be seen on its own: the watch compares names, not events.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(RunQuiet("pactl set-default-sink second"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Lets the first call return; the pause after it leaves time for the one folded call before the
  // monitor stops.
  release = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  monitor.stop();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls.load(), 2);
  // Three switches (second, nullsink, second) print three lines, though the last two share one
  // call.
  size_t lines = 0;
  for (size_t at = output.find("audio device changed.\n"); at != std::string::npos;
       at = output.find("audio device changed.\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u) << "every change is printed: " << output;
}
