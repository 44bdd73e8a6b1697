/*
 * Drives an export session whose writer and producers are scripted, then checks the progress,
 * results, log messages and partial files that come out. A test sets the writer's fields to choose
 * what the session sees, sends notifications through the producers or the session's own entry
 * points, and reads what the fixture's callbacks collected. Tests that skip Start call ResetRun
 * first, which sets the time range that progress is measured against. Table tests cover the
 * session's static helpers, and the remaining ones use real media, a GL registry or glibc's heap.
 */
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/VideoAttribute.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncoderConfig.h"
#include "OpenGL/GlobalOpenGL.h"
#include "EnhanceTask/EncodeTarget.h"
#include "Exporter/Exporter.h"
#include "Exporter/MediaFileCreator.h"
#include "common/ImageAI/ProcessingLog.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// A writer whose states the test sets; it records what the session asks of it.
class ScriptedWriter : public ExportWriter {
 public:
  int AddFrame(std::shared_ptr<MediaFrame>) override { return 0; }
  std::string ErrorMessage() override { return error; }
  AudioResumeInfo GetAudioResumeInfo() override { return {}; }
  std::shared_ptr<EncoderConfig> Config() override { return nullptr; }
  // Answers with the flag the test set, false by default. Only the test that goes through the
  // session's real Start sets it.
  bool Start(std::shared_ptr<EncoderConfig>, const ExportSubtitleFiles&) override { return starts; }
  void Stop() override { ++stops; }
  void Join() override {}
  // A started writer therefore looks as if it had already ended, which is how
  // AWritingFailureNamesOnlyTheSidesThePassWrote gets its failure without writing anything.
  bool IsRunning() override { return false; }
  void Release() override { ++releases; }
  void SetProgressCallback(ProgressCallback callback) override { progress = std::move(callback); }
  void SetPreserveEncodeStateForGif(bool) override {}
  void ClearEncodeStateForGif() override {}
  int MuxPhase() override { return phase; }
  float RemuxProgress() override { return remux; }
  bool MuxFinalized() override { return finalized; }
  bool EncodePassDone() override { return encodePassDone; }
  bool VideoFinished() override { return false; }
  bool AudioFinished() override { return false; }
  bool CacheStreamsFinished() override { return false; }
  bool ComputeResumeTimes(int64_t&, int64_t&) override { return false; }
  bool CanCreatePartialFromSegments(const std::string&) override { return true; }
  // The call is counted before the outcome is known, so a failed attempt also leaves partialFiles
  // at 1. The path is filled in both cases.
  bool CreateFileFromSegments(std::shared_ptr<EncoderConfig>, SubtitleCallback, std::string& path) override {
    ++partialFiles;
    path = "/out/clip_partial.mp4";
    return partialOk;
  }

  // phase and remux are atomic so that a read on another thread is well defined while a test
  // changes them. The plain fields that steer the session are set before the call that is meant to
  // see them.
  std::atomic<int> phase{0};
  std::atomic<float> remux{0.0f};
  bool finalized = false;
  bool encodePassDone = false;
  bool partialOk = true;
  bool starts = false;
  std::string error;
  int stops = 0, releases = 0, partialFiles = 0;
  ProgressCallback progress;
};

// A producer that encodes nothing. The test calls Progress and Finished to send what a working
// producer would report, and stops shows whether the session told it to stop.
class ScriptedProducer : public AVExporter {
 public:
  using AVExporter::AVExporter;
  void Start(std::shared_ptr<Target>) override {}
  void Stop() override { ++stops; }
  void Wait() override {}
  AVEncoderRet GetResult() override { return ret; }
  // Only the time varies and the other two values are fixed, so a changing fraction in the
  // session's report has to come from the time set against the run's range.
  void Progress(double timeMs) { NotifyProgress(EncodeProgress{timeMs, 0.0, 25.0}); }
  void Finished(AVEncoderRet r) { NotifyFinished(r); }
  int stops = 0;
};

// Opens the session's run-level steps to the test.
class TestExporter : public Exporter {
 public:
  TestExporter(std::unique_ptr<ScriptedWriter> w, ScriptedProducer** video, ScriptedProducer** audio)
      : Exporter(std::move(w), Capture(video), Capture(audio)) {}
  using Exporter::ReportProgress;
  using Exporter::ReportResult;
  using Exporter::ResetRun;

 private:
  // Builds a factory that leaves the address of the producer it makes in *out and passes ownership
  // to the caller. The test's pointer is only borrowed and dangles once the session lets the
  // producer go, and out must stay valid for as long as the factory can be called.
  static ProducerFactory Capture(ScriptedProducer** out) {
    return [out](ExportSink* sink, std::function<void(EncodeProgress)> p, std::function<void(AVEncoderRet)> f) {
      auto producer = std::make_unique<ScriptedProducer>(sink, std::move(p), std::move(f));
      *out = producer.get();
      return producer;
    };
  }
};

// Runs the test again in a fresh process, whose heap no earlier test touched, and expects it to pass
// there; false in that process, which goes on with the test.
bool RanInAFreshProcess(const std::string& test, const char* failure) {
  // The variable is set only on the child's command line. It keeps the child from starting a child
  // of its own without end.
  if (std::getenv("ZENTIQ_FRESH_HEAP_CHILD") != nullptr) return false;
  // The process id is written out here because /proc/self would name the shell that runs the
  // command, not this test program.
  const std::string command = "ZENTIQ_FRESH_HEAP_CHILD=1 /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=" + test + " >/dev/null 2>&1";
  // Zero means that the child ran and exited with success. The child's output is discarded, so the
  // failure text is all the parent can show, and the caller must return on true whether or not the
  // check passed.
  EXPECT_EQ(std::system(command.c_str()), 0) << failure;
  return true;
}

class ExporterSession : public encodertest::EncoderTest {
 protected:
  void SetUp() override {
    EncoderTest::SetUp();
    auto w = std::make_unique<ScriptedWriter>();
    // The raw pointer is taken before the move, since the session owns the writer from then on.
    writer = w.get();
    session = std::make_unique<TestExporter>(std::move(w), &video, &audio);
    // The session may report from a thread of its own, so the callbacks take the mutex before they
    // touch the vectors.
    session->SetCallbacks(nullptr,
                          [this](EncodeProgress p) {
                            std::lock_guard<std::mutex> lock(mutex);
                            fractions.push_back(p.fraction.Value());
                            times.push_back(p.time.Value());
                          },
                          [this](EncoderResult r) {
                            std::lock_guard<std::mutex> lock(mutex);
                            results.push_back(r);
                          });
    messages.clear();
    // The log is one instance for the whole process and this callback holds the fixture's address,
    // so TearDown has to remove it.
    ProcessingLog::Instance().SetMessageCallback([this](ProcessingLog::Message m) {
      messages.emplace_back(m.text, m.level);
    });
    config = std::make_shared<EncoderConfig>();
    config->dir = temp.Path();
    config->name = "clip";
  }
  void TearDown() override {
    // The session goes first, while the callbacks and the vectors they fill still exist. Only then
    // is the log callback taken off.
    session.reset();
    ProcessingLog::Instance().SetMessageCallback(nullptr);
    EncoderTest::TearDown();
  }

  TempFolder temp;
  ScriptedWriter* writer = nullptr;
  ScriptedProducer* video = nullptr;
  ScriptedProducer* audio = nullptr;
  // Members are destroyed in reverse order, so the mutex and the vectors below would go before the
  // session. The reset in TearDown prevents a late report from reaching them after that.
  std::unique_ptr<TestExporter> session;
  std::shared_ptr<EncoderConfig> config;
  std::mutex mutex;
  std::vector<double> fractions;
  std::vector<double> times;
  std::vector<EncoderResult> results;
  std::vector<std::pair<std::string, int>> messages;
};

}  // namespace

TEST_F(ExporterSession, ProgressNeverFallsAcrossEncodeAndMux) {
  // The range is 0 to 10000 ms, so a position of 5000 is half of the encode.
  session->ResetRun(config, 0.0, 10000.0);
  video->Progress(5000);  // half the range: half the encode's share
  ASSERT_FALSE(fractions.empty());
  EXPECT_NEAR(fractions.back(), 0.5 * kEncodeShareOfPass, 1e-9);
  session->OnMuxProgress(1000, 0.2f, 30.0f);  // the writer behind the producer: the frames lead
  video->Progress(4000);                // an older position is ignored
  video->Progress(9000);
  EXPECT_GT(fractions.back(), 0.5 * kEncodeShareOfPass);
  writer->phase = 1;  // mux: the encode's share and up, smoothed
  writer->remux = 0.5f;
  // Asks for a report directly, so the session reads the writer's phase and remux fraction at this
  // point without a timer or a second thread.
  session->ReportProgress();
  writer->remux = 1.0f;
  session->OnMuxProgress(10000, 1.0f, 0.0f);
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  writer->remux = 0.1f;  // a writer report that falls back
  session->OnMuxProgress(500, 0.1f, 0.0f);
  // Compares each report with the one before it, so a single step back anywhere in the run fails,
  // not only one at the end.
  for (size_t i = 1; i < fractions.size(); ++i) {
    EXPECT_GE(fractions[i], fractions[i - 1]) << "report " << i;
    EXPECT_LE(fractions[i], 1.0);
  }
  // The late 0.1 must not pull the value back from 1.0.
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

// The writer's packets trail the frames by the encoder's delay (dozens of frames), made up in a
// moment at the end: the frames processed are the work done, the packets only where further on.
TEST_F(ExporterSession, TheFurtherOfTheFramesAndThePacketsIsTheProgressOfTheEncode) {
  struct Case {
    const char* name;
    long long writerMs;
    double frameMs;
    double fraction;
    double timeMs;
  };
  // In the first row the packets stand at 3300 / 10000 = 0.33 and the frames at 9960 / 10000 =
  // 0.996, so the frames decide both fraction and time. In the second row 6000 is ahead of 5000,
  // so the writer decides.
  const Case cases[] = {
      {"the last frame processed, the writer a third in", 3300, 9960, kEncodeShareOfPass * 0.996, 9960},
      {"the writer ahead of the frames (a resumed pass)", 6000, 5000, kEncodeShareOfPass * 0.6, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a new run. Otherwise the 0.6 of the second row would lie below the 0.996
    // already reached, and progress does not fall within a run.
    session->ResetRun(config, 0.0, 10000.0);
    session->OnMuxProgress(c.writerMs, static_cast<float>(c.writerMs / 10000.0), 12.0f);
    video->Progress(c.frameMs);
    ASSERT_FALSE(fractions.empty());
    EXPECT_NEAR(fractions.back(), c.fraction, 1e-6);
    EXPECT_DOUBLE_EQ(times.back(), c.timeMs);
  }
}

TEST_F(ExporterSession, AFailedSideStopsTheOtherAndIsTheOnlyOneNamed) {
  session->ResetRun(config, 0.0, 10000.0);
  video->Finished(AVEncoderRet(AVEncoderRet::kEncodingFailed, "encoder refused"));
  // The side that failed has ended by itself, so only the other one is told to stop.
  EXPECT_EQ(audio->stops, 1);
  EXPECT_EQ(video->stops, 0);
  // At least once, because the test does not fix how often the session may stop or release the
  // writer.
  EXPECT_GE(writer->stops, 1);
  EXPECT_GE(writer->releases, 1);
  audio->Finished(AVEncoderRet(AVEncoderRet::kSuccess, ""));  // too late: already canceled
  session->ReportResult();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].video.state, AVEncoderRet::kEncodingFailed);
  EXPECT_EQ(results[0].video.message, "encoder refused");
  // The stopped side counts as canceled although it reported success afterwards. That keeps it out
  // of the error message, which names the video alone.
  EXPECT_EQ(results[0].audio.state, AVEncoderRet::kUserCanceled);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], std::make_pair(std::string("Export failed.Video error: Encoding Failed.<br>"), 3));
}

// A writer that fails at its end fails the sides it wrote: a file without audio is no audio
// failure, so the task does not report one.
TEST_F(ExporterSession, AWritingFailureNamesOnlyTheSidesThePassWrote) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(MediaFixture("h264-video.mp4")));
  auto target = std::make_shared<VEEncodeTarget>();
  target->resource = resource;
  // Only a video attribute is given, so the pass has no audio to write. The audio expectation at
  // the end rests on this.
  target->blockAttribute = BlockAttribute::Create(
      nullptr, TimeKey(2000.0), true,
      {std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{})});
  target->firstStage = target->lastStage = true;
  auto made = session->CreateConfig({}, target, temp / "task.data", 0.0, -1.0);
  ASSERT_TRUE(made);
  std::dynamic_pointer_cast<EncoderConfig>(made)->SetOutputDir(temp.Path());
  writer->starts = true;
  writer->error = "video encoder finished prematurely (last pts << expected duration)";
  ASSERT_TRUE(session->Start(made, {}));
  // The result comes from another thread, so the test polls for it, at most 1000 times 10 ms or
  // about 10 seconds. The lock is dropped before each sleep so that the callback can store the
  // result.
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!results.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  session->Stop();
  // Taken only after Stop has returned. Stop can itself report a result, and the callback locks
  // this same mutex, which is not recursive, so holding it across Stop could deadlock.
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_FALSE(results.empty());
  // The first result is the one checked, so anything Stop may add later does not matter.
  EXPECT_EQ(results[0].video.state, AVEncoderRet::kWritingFailed);
  EXPECT_EQ(results[0].video.message, writer->error);
  EXPECT_EQ(results[0].audio.state, AVEncoderRet::kSuccess);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), std::make_pair(std::string("Export failed.Video error: Writing Failed.<br>"), 3));
}

TEST(ExporterMessages, FinalMessagesNameTheFailingSides) {
  using R = AVEncoderRet;
  struct Case {
    int video, audio;
    std::vector<std::pair<std::string, int>> expected;
  };
  // The numbers are state values: 0 is success and 1 a cancel by the user. A failure outweighs a
  // cancel, so 1/4 names only the audio error. When both sides fail, as in 3/6, two messages are
  // expected: the video error alone, then the text with both. The second number of each message is
  // its level: 1 for success, 2 for canceled, 3 for failed.
  const Case cases[] = {
      {0, 0, {{"Export succeeded.", 1}}},
      {0, 1, {{"Export canceled by user.", 2}}},
      {-1, 0, {{"Export canceled by user.", 2}}},
      {1, 4, {{"Export failed.Audio error: Transform Failed..<br>", 3}}},
      {3,
       6,
       {{"Export failed.Video error: Inference Failed..<br>", 3},
        {"Export failed.Video error: Inference Failed..<br>Audio error: Writing Failed.<br>", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.video) + "/" + std::to_string(c.audio));
    EncoderResult r{R(c.video, ""), R(c.audio, "")};
    EXPECT_EQ(Exporter::ResultMessages(r), c.expected);
    EXPECT_EQ(r.IsSuccessful(), c.video == 0 && c.audio == 0);
  }
  // A value without a name gives an empty text.
  EXPECT_EQ(R::StateString(static_cast<R::State>(8)), "");
  EXPECT_EQ(R::StateString(R::kPartialSuccess), "Partial Success");
}

TEST(ExporterMessages, ReportEscapesTheFileName) {
  Exporter::ReportInfo info;
  // The name holds both angle brackets and an ampersand. The ampersands that escaping itself adds
  // must not be escaped again, or &lt; would turn into &amp;lt;.
  info.resourceName = "/m/<b>Tom & Jerry</b>.mp4";
  info.inputWidth = 1920;
  info.inputHeight = 1080;
  info.cropWidth = 1920;
  info.cropHeight = 1080;
  info.model = "";
  info.modelInWidth = 256;
  info.modelInHeight = 256;
  info.outputWidth = 3840;
  info.outputHeight = 2160;
  // The padding is not set above, so 0 x 0 comes from the defaults of ReportInfo. The comparison
  // is exact and includes the line ends: the model line has a break tag but no newline after it.
  EXPECT_EQ(Exporter::BuildReport(info),
            "Export video : /m/&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;.mp4<br>\n"
            "Input Size   : 1920 x 1080<br>\n"
            "Crop Size    : 1920 x 1080<br>\n"
            "Padding      : 0 x 0<br>\n"
            "Model        : <br>"
            "Model In Size: 256 x 256<br>\nOutputSize   : 3840 x 2160");
}

TEST_F(ExporterSession, StopAfterTheEncodePassBuildsAPartialFile) {
  // The stream template stands beside the output, as the writer leaves it.
  std::string templatePath = MediaFileCreator::StreamTemplatePath(config->GetOutputPath());
  // The writer is scripted and leaves no template, so the test puts one in place, creating its
  // folder first. Only its presence is arranged; the content is a single character.
  std::filesystem::create_directories(std::filesystem::path(templatePath).parent_path());
  std::ofstream(templatePath) << "x";
  struct Case {
    const char* name;
    bool encodePassDone, partialOk, gif;
    int partialFiles;
    std::vector<int> states;  // video state of each result reported by the stop
  };
  // Each states list holds the run's own result first and the partial file's second, though they
  // are reported the other way round: {1, 7} is expected as 7, then 1. The partial file gives 7
  // when it was made and 6, the writing failure, when it was not.
  const Case cases[] = {
      {"partial file made", true, true, false, 1, {1, 7}},
      {"partial file failed", true, false, false, 1, {1, 6}},
      {"encode pass not done", false, true, false, 0, {1}},
      {"animated image", true, true, true, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One session and one writer serve all rows, so the collected results and the call counter
    // must start afresh for each.
    results.clear();
    writer->encodePassDone = c.encodePassDone;
    writer->partialOk = c.partialOk;
    writer->error = c.partialOk ? "" : "disk full";
    writer->partialFiles = 0;
    config->format = c.gif ? MEDIA_FORMAT_GIF : MEDIA_FORMAT_MP4;
    session->ResetRun(config, 0.0, 10000.0);
    // The video has finished with success before the stop, yet the run must still end as canceled.
    video->Finished(AVEncoderRet(AVEncoderRet::kSuccess, ""));
    session->Stop();
    session->ReportResult();  // the end of the run, after the stop
    EXPECT_EQ(writer->partialFiles, c.partialFiles);
    // The partial file reports first (from Stop), then the run's own result.
    std::vector<int> states;
    for (auto& r : results) states.push_back(r.video.state);
    std::vector<int> expected;
    if (c.states.size() == 2) expected.push_back(c.states[1]);
    expected.push_back(c.states[0]);
    EXPECT_EQ(states, expected);
    if (c.partialFiles && !c.partialOk) {
      // The partial file's result comes first, so the writer's error text is looked for at index
      // 0, on the audio side.
      EXPECT_EQ(results[0].audio.message, "disk full");
    }
    // Stopped before finalizing: never "Success".
    EXPECT_EQ(results.back().video.state, AVEncoderRet::kUserCanceled);
    EXPECT_EQ(results.back().audio.state, AVEncoderRet::kUserCanceled);
  }
}

TEST(ExporterConfig, CompletesTheTargetFromTheSource) {
  struct Case {
    const char* name;
    Exporter::SourceFacts facts;
    double start, end;
    double videoDuration, rangeStart, rangeEnd;
    double width, height;
    bool canCopy;
    int rateNum;
  };
  // Base facts for a 1920 x 1080 source at 25 frames per second with AAC audio. The 60 of the
  // interpolated rate is present in each row but should count only where interpolation is on and
  // slow motion is off.
  auto facts = [](double video, double audio, double resource = 0) {
    Exporter::SourceFacts f;
    f.videoDurationMs = video;
    f.audioDurationMs = audio;
    f.resourceDurationMs = resource;
    f.displaySize = PairF(1920, 1080);
    f.streamFrameRate = Rational(25, 1);
    f.interpolatedFrameRate = Rational(60, 1);
    f.audioCodecIds = {AV_CODEC_ID_AAC};
    return f;
  };
  std::vector<Case> cases;
  // An end of -1 means up to the end of the source. 90 minutes are 5400000 ms, which become the
  // video's duration as well as the end of the range.
  cases.push_back({"video duration 0 takes 90 min of audio", facts(0, 5400000), 0, -1, 5400000, 0, 5400000, 1920, 1080, true, 25});
  // 24 hours are 86400000 ms, so 90000000 is too long to stand in for the video's duration and the
  // resource's 10000 is used. The range still reaches the end of the audio.
  cases.push_back({"audio over 24 h: the resource duration", facts(0, 90000000, 10000), 0, -1, 10000, 0, 90000000, 1920, 1080, true, 25});
  cases.push_back({"no usable fallback keeps 0", facts(0, 0, 0), 0, -1, 0, 0, 0, 1920, 1080, true, 25});
  cases.push_back({"end -1 reaches the longer audio", facts(10000, 12000), 0, -1, 10000, 0, 12000, 1920, 1080, true, 25});
  // The start of 15000 is pulled back to the end at 10000, which leaves an empty range and not a
  // negative one.
  cases.push_back({"start past the end", facts(10000, 0), 15000, -1, 10000, 10000, 10000, 1920, 1080, true, 25});
  {
    // The width sets the scale: 4096 / 7680 = 0.5333, and 4320 times that is 2304. This row also
    // gives an explicit end, 500, which is kept as it lies within the 1000 ms.
    Case c{"8K fits within 4096", facts(1000, 0), 0, 500, 1000, 0, 500, 4096, 2304, true, 25};
    c.facts.displaySize = PairF(7680, 4320);
    cases.push_back(c);
  }
  {
    // The crop alone would give 960 x 540, but the super-resolution size replaces it as the output
    // size.
    Case c{"crop, then super-resolution", facts(1000, 0), 0, -1, 1000, 0, 1000, 3840, 2160, true, 25};
    c.facts.crop = [](PairF s) { return PairF(s.x.Value() / 2, s.y.Value() / 2); };
    c.facts.superResolution = true;
    c.facts.superResolutionSize = PairF(3840, 2160);
    cases.push_back(c);
  }
  {
    Case c{"crop alone", facts(1000, 0), 0, -1, 1000, 0, 1000, 960, 540, true, 25};
    c.facts.crop = [](PairF s) { return PairF(s.x.Value() / 2, s.y.Value() / 2); };
    cases.push_back(c);
  }
  {
    // One stream that cannot be copied is enough, even though the first one is AAC.
    Case c{"Opus in the file forbids copy", facts(1000, 1000), 0, -1, 1000, 0, 1000, 1920, 1080, false, 25};
    c.facts.audioCodecIds = {AV_CODEC_ID_AAC, AV_CODEC_ID_OPUS};
    cases.push_back(c);
  }
  {
    Case c{"denoise forbids copy", facts(1000, 1000), 0, -1, 1000, 0, 1000, 1920, 1080, false, 25};
    c.facts.denoiseOn = true;
    cases.push_back(c);
  }
  {
    Case c{"interpolation sets the rate", facts(1000, 1000), 0, -1, 1000, 0, 1000, 1920, 1080, true, 60};
    c.facts.frameInterpolation = true;
    cases.push_back(c);
  }
  {
    // Slow motion overrides the interpolated rate, so 25 stays. The range remains in source time:
    // it ends at 1000, not at 2000, despite the ratio of 2.
    Case c{"slow motion keeps the rate and forbids copy", facts(1000, 1000), 0, -1, 1000, 0, 1000, 1920, 1080, false, 25};
    c.facts.frameInterpolation = true;
    c.facts.slowMotion = true;
    c.facts.slowMotionRatio = 2;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VEEncodeTarget target;
    Exporter::CompleteTarget(c.facts, target, c.start, c.end);
    EXPECT_DOUBLE_EQ(target.videoDuration.Value(), c.videoDuration);
    EXPECT_DOUBLE_EQ(target.rangeStart.Value(), c.rangeStart);
    EXPECT_DOUBLE_EQ(target.rangeEnd.Value(), c.rangeEnd);
    EXPECT_DOUBLE_EQ(target.outputSize.x.Value(), c.width);
    EXPECT_DOUBLE_EQ(target.outputSize.y.Value(), c.height);
    EXPECT_EQ(target.canCopyAudio, c.canCopy);
    EXPECT_EQ(target.frameRate.Numerator(), c.rateNum);
  }
}

// An export counts its audio as denoised only where the chosen engine runs: with a DeepFilterNet
// model whose archive is missing (the test resources hold none) the audio passes unchanged, and
// the log says so.
class ExporterDenoise : public encodertest::EncoderTest {};

TEST_F(ExporterDenoise, OnlyAnEngineThatRunsCountsAsDenoising) {
  // The two warning rows depend on the missing archive, so the test stops here if one is
  // installed.
  ASSERT_FALSE(AudioDenoiseEffect::IsTypeInstalled(AudioDenoiseEffect::kDeepFilterNet));
  struct Case {
    const char* name;
    bool enable;
    int type;
    bool warned;
  };
  const Case cases[] = {
      {"off", false, 0, false},
      {"RNNoise", true, AudioDenoiseEffect::kRNNoise, false},
      {"DeepFilterNet without its archive", true, AudioDenoiseEffect::kDeepFilterNet, true},
      {"low-latency DeepFilterNet without its archive", true, AudioDenoiseEffect::kDeepFilterNetLowLatency, true},
  };
  auto registry = std::make_unique<GlobalOpenGL>();  // the session's renderer needs one
  registry->SetHousekeepingEnabled(false);
  ASSERT_TRUE(registry->Init(nullptr)) << "no GL context";
  // Puts the earlier registry back on every way out, including a failed ASSERT, which returns from
  // the test. It is declared after the registry and so destroyed before it, and the global
  // instance never points to a freed registry.
  struct Restore {
    GlobalOpenGL* previous;
    ~Restore() { GlobalOpenGL::ExchangeInstance(previous); }
  } restore{GlobalOpenGL::ExchangeInstance(registry.get())};
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A warning left from the row before would otherwise be counted for this one.
    encodertest::CapturedLog().clear();
    auto resource = std::make_shared<FFmpegResource>();
    ASSERT_TRUE(resource->Init(MediaFixture("h264.mp4")));
    auto denoise = std::dynamic_pointer_cast<AudioDenoiseEffect>(std::make_shared<AudioDenoiseEffectResource>()->CreateEffect(
        BlockDuration::Create(TimeKey(2000.0), true, nullptr)));
    ASSERT_TRUE(denoise);
    EffectMap audioEffects;
    audioEffects[kAttributeEffectBase] = {denoise};
    auto target = std::make_shared<VEEncodeTarget>();
    target->resource = resource;
    target->blockAttribute = BlockAttribute::Create(
        nullptr, TimeKey(2000.0), true,
        {std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{}),
         std::make_shared<AudioAttribute>(resource, resource->AudioStreams().at(0), audioEffects)});
    target->firstStage = target->lastStage = true;
    // Read before the test sets anything, so this pins the default engine.
    EXPECT_EQ(denoise->GetTypeSetting()->GetValue(TimeKey(0.0)), AudioDenoiseEffect::kRNNoise) << "the engine that runs";
    // The attribute's effect map shares this effect by pointer, so values set now, after the
    // target was built, are still seen by CreateConfig.
    denoise->GetEnableSetting()->SetValue(TimeKey(0.0), c.enable);
    denoise->GetTypeSetting()->SetValue(TimeKey(0.0), c.type);

    // Only the configuration is made and no export runs. The warning is looked for in the log of
    // this step.
    auto config = std::dynamic_pointer_cast<EncoderConfig>(
        CreateExporter()->CreateConfig({}, target, temp.Path() + "/task.data", 0.0, -1.0));
    ASSERT_TRUE(config);
    bool warned = false;
    for (const auto& line : encodertest::CapturedLog()) {
      warned |= line.level == LOG_WARN && line.text.find("is not installed; the audio is exported without denoising") !=
                                              std::string::npos;
    }
    EXPECT_EQ(warned, c.warned);
  }
}

// Once a session exists, buffers of a frame's size are mapped apart from the threads' arenas even
// after one of them was freed (glibc's sliding threshold would put the next ones in an arena,
// which keeps them after a queue of exports): the memory a session used goes back. Checked in a
// fresh process, whose heap holds no frame-sized free chunk from earlier tests.
TEST_F(ExporterSession, FrameSizedBuffersAreMappedApartAfterOneIsFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
  ASSERT_TRUE(session);
  // The string is used as the gtest filter of the child, so it must follow any renaming of the
  // suite or the test.
  if (RanInAFreshProcess("ExporterSession.FrameSizedBuffersAreMappedApartAfterOneIsFreed",
                         "the fresh process found a buffer in an arena"))
    return;
  // 8294400 bytes, well below the 32 MiB up to which glibc on 64-bit systems lets its threshold
  // slide. Freeing one such buffer could therefore push the next into an arena.
  constexpr size_t kFrame = 1920 * 1080 * 4;
  // glibc marks a chunk it mapped on its own in the size word before it (IS_MMAPPED, 2).
  auto mapped = [](void* p) { return (reinterpret_cast<const size_t*>(p)[-1] & 2) != 0; };
  // The first round says little, since nothing of this size has been freed yet. The rounds after
  // it show whether the threshold moved.
  for (int round = 0; round < 3; ++round) {
    void* buffer = malloc(kFrame);
    ASSERT_NE(buffer, nullptr);
    // The mark must be read before the free, which unmaps such a chunk together with the size word
    // in front of it.
    const bool apart = mapped(buffer);
    free(buffer);
    EXPECT_TRUE(apart) << "frame-sized buffer " << round << " came from an arena";
  }
}

// The threads of a queue of exports share a few arenas instead of taking one each (eight per
// processor by default), each keeping the scattered blocks its threads left. Checked in a fresh
// process: the cap holds only if set before the threads took their arenas.
TEST_F(ExporterSession, ManyThreadsShareAFewArenas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
  ASSERT_TRUE(session);
  if (RanInAFreshProcess("ExporterSession.ManyThreadsShareAFewArenas",
                         "the fresh process's threads took too many arenas"))
    return;
  constexpr int kThreads = 24;
  std::mutex mutex;
  std::condition_variable changed;
  int allocated = 0;
  bool release = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each holds a block until every one has its own: none can hand its arena on.
    threads.emplace_back([&] {
      // Allocated before the lock is taken, so the threads compete inside malloc and are not put
      // in line by the test's mutex.
      void* block = malloc(64);
      std::unique_lock<std::mutex> lock(mutex);
      ++allocated;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      lock.unlock();
      free(block);
    });
  }
  std::string report;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The report is taken while all 24 threads are alive and hold their blocks, so their arenas
    // are all in use.
    changed.wait(lock, [&] { return allocated == kThreads; });
    char* text = nullptr;
    size_t length = 0;
    if (FILE* stream = open_memstream(&text, &length)) {
      malloc_info(0, stream);
      // The stream must be closed before text and length are read, since closing brings them up to
      // date. The buffer then belongs to the test, which frees it.
      std::fclose(stream);
      report.assign(text, length);
      free(text);
    }
    // Set under the lock, so a thread between checking the flag and going to sleep cannot miss the
    // wake-up. No assertion stands between here and the joins, because leaving early with joinable
    // threads would end the process.
    release = true;
  }
  changed.notify_all();
  for (std::thread& thread : threads) thread.join();
  int arenas = 0;
  // malloc_info writes one such element for each arena, so counting the opening tags counts the
  // arenas.
  for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) ++arenas;
  // Zero would mean that no report was obtained, which must not pass as a small number of arenas.
  EXPECT_GE(arenas, 1) << report;
  EXPECT_LE(arenas, 4) << "arenas for " << kThreads << " threads";
}
