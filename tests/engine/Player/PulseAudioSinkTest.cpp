// The player's sound through the real output library: a private PulseAudio server with a null
// sink stands in for the desktop's, and its monitor is recorded to find what was played.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>

#include <fstream>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/AudioStream.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "Player/Player.h"
#include "support/SocketFolder.h"
#include "support/TempFolder.h"

namespace {

constexpr int kPulseAudioSinkRate = 48000;
constexpr double kToneHz = 1000.0;

pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  return pid;
}

void Finish(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A PulseAudio server of the test's own, on a socket in a private folder, with one null sink.
// The process's client settings point at it while it lives.
class PrivatePulseServer {
 public:
  explicit PrivatePulseServer(const TempFolder& folder)
      : folder_(folder.Path()), socketFolder_(folder_, "/native"), socket_(socketFolder_.Path() + "/native") {
    for (const char* name : {"PULSE_SERVER", "PULSE_SINK", "HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH",
                             "PULSE_STATE_PATH"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    // The server and its clients keep their state and cookies in the test's folder.
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (folder_ + "/runtime").c_str(), 1);
    setenv("PULSE_STATE_PATH", (folder_ + "/state").c_str(), 1);
    pid_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                  "--log-target=stderr", "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                  "-L", "module-null-sink sink_name=zentiq_test rate=48000 channels=2"},
                 folder_ + "/pulseaudio.log");
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    setenv("PULSE_SINK", "zentiq_test", 1);
  }
  ~PrivatePulseServer() {
    Finish(pid_, SIGTERM);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // True once the server answers on its socket.
  bool Ready() {
    for (int i = 0; i < 100; ++i) {
      if (std::filesystem::exists(socket_) && std::system("pactl info >/dev/null 2>&1") == 0) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string Log() const {
    std::ifstream in(folder_ + "/pulseaudio.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string folder_;
  SocketFolder socketFolder_;
  std::string socket_;
  pid_t pid_ = -1;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Share of a window's energy at the tone's frequency (Goertzel), and the window's RMS.
std::pair<double, double> ToneShare(const std::vector<int16_t>& samples, size_t from, size_t count) {
  const double w = 2.0 * M_PI * kToneHz / kPulseAudioSinkRate;
  double s1 = 0.0, s2 = 0.0, energy = 0.0;
  for (size_t i = from; i < from + count; ++i) {
    const double x = samples[i] / 32768.0;
    energy += x * x;
    const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
  // A pure tone of amplitude A over n samples gives power (A n / 2)^2 and energy A^2 n / 2.
  const double share = energy > 0.0 ? power * 2.0 / (static_cast<double>(count) * energy) : 0.0;
  return {share, std::sqrt(energy / static_cast<double>(count))};
}

}  // namespace

TEST(PulseAudioOutput, AClipsToneReachesTheSinkAndTheAudioClockEndsAtTheClipsEnd) {
  TempFolder temp;
  const std::string clip = temp / "tone.mp4";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i "
                         "sine=frequency=1000:sample_rate=48000:duration=2 -c:v libx264 -preset ultrafast "
                         "-pix_fmt yuv420p -c:a aac -b:a 128k -shortest '" + clip + "'")
                            .c_str()),
            0);

  PrivatePulseServer server(temp);
  ASSERT_TRUE(server.Ready()) << "the private PulseAudio server did not start:\n" << server.Log();
  const std::string recording = temp / "monitor.raw";
  const pid_t recorder = Spawn({"parec", "--device=zentiq_test.monitor", "--raw", "--format=s16le",
                                "--rate=48000", "--channels=1", recording},
                               temp / "parec.log");
  ASSERT_GT(recorder, 0);

  auto registry = std::make_unique<GlobalOpenGL>();
  registry->SetHousekeepingEnabled(false);
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL 3.3 context on the surfaceless EGL platform";
  ColorParameter* previousOutput = GLPainter::SDROutputColorParameter();
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());

  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(clip));
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
  auto audio = std::make_shared<AudioAttribute>(resource, resource->GetAudioStream(), EffectMap{});
  auto block = std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(2000.0), true, {video, audio}));

  std::mutex mutex;
  double reportedMs = -1.0;
  bool ended = false;
  {
    Player::Environment environment;  // no output given: the output library's default device
    environment.video.registry = registry.get();
    std::unique_ptr<Player> player(static_cast<Player*>(
        Player::Create(nullptr, nullptr, nullptr, nullptr, nullptr, std::move(environment))));
    player->SetPlayCallbacks(
        [&](PlayerTimeInfo info) {
          std::lock_guard<std::mutex> lock(mutex);
          reportedMs = info.time.Value();
        },
        [&](int mode) {
          std::lock_guard<std::mutex> lock(mutex);
          if (mode == 3) ended = true;
        });
    ASSERT_TRUE(player->SetResource(block, 0.0, 0.0, -1.0).empty());
    player->Play();
    for (int i = 0; i < 120; ++i) {  // 2 s of sound, with room for a slow machine
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(ended) << "playback never ended; last time " << reportedMs;
    EXPECT_NEAR(reportedMs, 2000.0, 1.0) << "the audio clock ends at the clip's end";
  }
  GLPainter::SetSDROutputColorParameter(previousOutput);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the sink's last buffer
  Finish(recorder, SIGINT);

  std::ifstream in(recording, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  // The tone's two seconds are somewhere in the recording: the best half-second window is
  // almost all 1 kHz, and loud.
  const size_t window = kPulseAudioSinkRate / 2;
  ASSERT_GT(samples.size(), window) << "nothing recorded from the sink's monitor";
  double bestShare = 0.0, bestRms = 0.0;
  for (size_t from = 0; from + window <= samples.size(); from += window / 5) {
    const auto [share, rms] = ToneShare(samples, from, window);
    if (share > bestShare) {
      bestShare = share;
      bestRms = rms;
    }
  }
  EXPECT_GT(bestShare, 0.95);
  EXPECT_GT(bestRms, 0.05);
  // Most of the two seconds reach the sink, counted in 20 ms blocks: on a machine too busy to
  // feed the sink in time its gaps would split longer windows.
  const size_t span = kPulseAudioSinkRate / 50;
  size_t toneBlocks = 0;
  for (size_t from = 0; from + span <= samples.size(); from += span) {
    const auto [share, rms] = ToneShare(samples, from, span);
    if (share > 0.9 && rms > 0.05) ++toneBlocks;
  }
  EXPECT_GE(toneBlocks, 75u) << "of the tone's 100";
}
