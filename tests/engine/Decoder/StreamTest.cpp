/*
 * Checks the stream records of a media resource: their JSON round trip, the conversion between
 * ticks and milliseconds, moving the start, and the index of key frames. MakeVideo, MakeAudio and
 * MakeText build filled streams, ThrownMessage turns a refusal into text, and WarningCapture
 * collects log warnings in a shared list. The audio and video readers run the common Stream part
 * first, so an error there reports the Stream message, and a failure after it leaves the common
 * members already changed.
 */
#include "Decoder/Stream.h"

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Base/LogSink.h"
#include "DecoderTestKinds.h"

namespace {

using Range = std::pair<int64_t, int64_t>;

// Shared because the log callback is a plain function; it holds the warnings logged since the last
// WarningCapture began.
std::vector<std::string> warnings;

void CollectWarnings(void*, int level, const char* text, const char*, int, void*) {
  if (level == LOG_WARN) warnings.emplace_back(text);
}

// Routes the log sink into `warnings` for one test.
class WarningCapture {
 public:
  WarningCapture() {
    warnings.clear();
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback(&CollectWarnings);
  }
  ~WarningCapture() {
    // Detached before the log is released, so no message reaches the callback during shutdown.
    SetLogCallback(nullptr);
    ReleaseLog();
  }
};

std::shared_ptr<TestVideoStream> MakeVideo() {
  auto video = std::make_shared<TestVideoStream>();
  video->index_ = 0;
  video->duration_ = TimeKey(10010.0);
  video->timeBase_ = Rational(1, 90000);
  video->language_ = "und";
  video->width_ = 1920;
  video->height_ = 1080;
  video->rotation_ = 90;
  video->framerate_ = Rational(30000, 1001);
  video->fieldOrder_ = 1;
  video->vflip_ = true;
  video->hdr_ = true;
  video->codecWidth_ = 1920;
  video->codecHeight_ = 1088;
  auto colour = std::make_unique<TestColorParameter>();
  colour->transferCharacteristic_ = 16;
  colour->colorPrimaries_ = 9;
  colour->hasLuminance_ = true;
  colour->MaxLuminance() = Rational(1000.0);
  colour->MinLuminance() = Rational(0.005);
  video->colorParams_ = std::move(colour);
  // Start values and key times are ticks of 1/90000 s: 3003 is one frame at 30000/1001 per second,
  // and 90090 is 30 frames, or 1001 ms.
  video->SetFirstPacket(-3003);
  video->SetStartInfo(0);
  video->SetStartFrame(3003);
  video->SetKeyTimes({0, 90090, 180180, 270270});
  return video;
}

std::shared_ptr<TestAudioStream> MakeAudio() {
  auto audio = std::make_shared<TestAudioStream>();
  audio->index_ = 1;
  audio->duration_ = TimeKey(10000.5);
  audio->timeBase_ = Rational(1, 48000);
  audio->codeName_ = "aac";
  audio->sampleRate_ = 48000;
  audio->channels_ = 2;
  audio->bitRate_ = 128000;
  audio->format_ = 8;
  audio->channelLayout_ = 3;
  return audio;
}

std::shared_ptr<TestTextStream> MakeText() {
  auto text = std::make_shared<TestTextStream>();
  text->index_ = 2;
  text->duration_ = TimeKey(4000.0);
  text->timeBase_ = Rational(1, 1000);
  text->language_ = "eng";
  text->encoding_ = "UTF-8";
  text->format_ = 1;
  const char* first = "Hello";
  const char* second = "two\nlines";
  // The length leaves out the terminating zero, as a section holds bytes and not a C string.
  text->sections_.emplace_back(1000, 1500, reinterpret_cast<const uint8_t*>(first), std::strlen(first));
  text->sections_.emplace_back(2500, 1500, reinterpret_cast<const uint8_t*>(second), std::strlen(second));
  return text;
}

}  // namespace

TEST(StreamTest, ResourceWithVideoAudioAndTextStreamsSurvivesAJsonRoundTripExactly) {
  auto resource = std::make_shared<TestMediaResource>();
  resource->SetType(ResourceType::VIDEO);
  resource->SetUUID("0123456789ABCDEF0123456789ABCDEF");
  resource->SetTitle("clip");
  resource->SetRelativePath("/media/clip.mp4");
  resource->SetDuration(TimeKey(10010.0));
  resource->videos.push_back(MakeVideo());
  // A second video stream whose rates were made from doubles.
  auto rounded = MakeVideo();
  rounded->index_ = 3;
  // A Rational made from a double keeps the double, so it must be written and read as such; turned
  // into a fraction, 29.97 might not come back exactly.
  rounded->framerate_ = Rational(29.97);
  rounded->timeBase_ = Rational(0.04);
  rounded->colorParams_.reset();
  resource->videos.push_back(rounded);
  resource->audios.push_back(MakeAudio());
  resource->texts.push_back(MakeText());

  const std::string json = ToJson(*resource);
  auto restored = std::make_shared<TestMediaResource>();
  restored->Unserialize(ParseJson(json));
  EXPECT_EQ(ToJson(*restored), json);

  ASSERT_EQ(restored->GetStreams().size(), 4u);
  auto video = restored->GetVideoStream();
  EXPECT_EQ(video->Framerate().Numerator(), 30000);
  EXPECT_EQ(video->DisplayWidth(), 1080);
  EXPECT_EQ(video->Owner(), restored);
  ASSERT_NE(video->ColorParams(), nullptr);
  EXPECT_TRUE(video->ColorParams()->IsHDR());
  EXPECT_EQ(video->Gop(), ValueKey(90090.0));
  auto roundedBack = std::dynamic_pointer_cast<VideoStream>(restored->videos[1]);
  EXPECT_TRUE(roundedBack->Framerate().HasValueKey());
  EXPECT_EQ(roundedBack->Framerate().ToValueKey(), ValueKey(29.97));
  EXPECT_EQ(roundedBack->TimeBase().ToValueKey(), ValueKey(0.04));
  auto text = std::dynamic_pointer_cast<TextStream>(restored->texts[0]);
  EXPECT_EQ(text->Index(), 2);
  ASSERT_EQ(text->Size(), 2u);
  EXPECT_EQ(std::string(text->Get(1)->content.begin(), text->Get(1)->content.end()), "two\nlines");
  EXPECT_EQ(restored->GetAudioStream()->ChannelLayoutInfo().nb_channels, 2);
}

TEST(StreamTest, StreamMembersAreRequiredWithTheirTypes) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;  // empty: accepted
  };
  // The time base may be a pair or a single number. The duration must be a floating-point number,
  // so 5000 is refused where 5000.0 passes, and the index must not be negative.
  const Case cases[] = {
      {"all", R"({"index":1,"duration":5000.0,"timebase":[1,1000],"lang":""})", ""},
      {"time base as a number", R"({"index":1,"duration":5000.0,"timebase":0.001,"lang":""})", ""},
      {"integer duration", R"({"index":1,"duration":5000,"timebase":[1,1000],"lang":""})",
       "error unserialize stream object"},
      {"negative index", R"({"index":-1,"duration":5000.0,"timebase":[1,1000],"lang":""})",
       "error unserialize stream object"},
      {"missing lang", R"({"index":1,"duration":5000.0,"timebase":[1,1000]})", "error unserialize stream object"},
      {"time base as text", R"({"index":1,"duration":5000.0,"timebase":"1/1000","lang":""})",
       "error unserialize stream object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTextStream stream;
    // The qualified call runs the Stream part alone; the text stream's own reader would also ask
    // for its subtitle list.
    EXPECT_EQ(ThrownMessage([&] { stream.Stream::Unserialize(ParseJson(c.json)); }), c.message);
  }

  // Not an object: no error, no change.
  TestTextStream stream;
  stream.index_ = 4;
  stream.Unserialize(ParseJson("[1,2]"));
  EXPECT_EQ(stream.Index(), 4);

  // A start value that is absent keeps the one the stream knows.
  stream.SetFirstPacket(77);
  // The key start_packet fills StartInfo, not FirstPacket. FirstPacket keeps 77, and StartFrame,
  // which was not set, stays null.
  stream.Stream::Unserialize(
      ParseJson(R"({"index":1,"duration":5.0,"timebase":[1,1000],"lang":"","start_packet":12})"));
  EXPECT_EQ(*stream.FirstPacket(), 77);
  EXPECT_EQ(*stream.StartInfo(), 12);
  EXPECT_EQ(stream.StartFrame(), nullptr);
  EXPECT_EQ(ThrownMessage([] { UnserializeValueKey(ParseJson("[1.0,2.0]")); }), "unserializ valuekey error");
  EXPECT_EQ(ThrownMessage([] { UnserializeTimeKey(ParseJson("5")); }), "unserializ timekey error");
}

TEST(StreamTest, TicksAndMillisecondsConvertThroughTheTimeBase) {
  TestVideoStream stream;
  stream.timeBase_ = Rational(1, 90000);
  // 90000 ticks of 1/90000 s make 1000 ms; 3 ticks of 1/25 s make 120 ms with a time base given by
  // the caller.
  EXPECT_EQ(stream.FrameToTime(90000), TimeKey(1000.0));
  EXPECT_EQ(stream.TimeToFrame(TimeKey(1000.0)), 90000);
  EXPECT_EQ(stream.FrameToTime(3, Rational(1, 25)), TimeKey(120.0));
  EXPECT_EQ(stream.StartTimeMs(), TimeKey(0.0));
  stream.SetStartInfo(45000);
  EXPECT_EQ(stream.StartTimeMs(), TimeKey(500.0));
}

TEST(StreamTest, AlignStartMovesOnlyToAnEarlierStart) {
  TestVideoStream stream;
  stream.timeBase_ = Rational(1, 1000);
  stream.duration_ = TimeKey(5000.0);
  stream.SetStartInfo(500);
  stream.SetStartFrame(40);
  // A second holder of the same value, to show that AlignStart writes through the pointer instead
  // of replacing it.
  const std::shared_ptr<int64_t> sharedFrame = stream.StartFrame();

  stream.AlignStart(TimeKey(600.0));
  EXPECT_EQ(*stream.StartInfo(), 500);
  EXPECT_EQ(stream.Duration(), TimeKey(5000.0));

  // The start moves from 500 to 200 ms, 300 earlier. The end stays in place, so the duration grows
  // by 300 to 5300, and the start frame shifts by the same 300 ticks from 40 to 340.
  stream.AlignStart(TimeKey(200.0));
  EXPECT_EQ(*stream.StartInfo(), 200);
  EXPECT_EQ(*stream.StartFrame(), 340);
  EXPECT_EQ(*sharedFrame, 340);  // changed in place
  EXPECT_EQ(stream.Duration(), TimeKey(5300.0));
}

// The key time scan copies the start values on its own thread while the resource's set-up
// aligns them: every copy is one of the values set, and the pointers' counts stay whole.
TEST(StreamTest, StartValuesCopiedOnAnotherThreadWhileTheyMove) {
  TestVideoStream stream;
  stream.timeBase_ = Rational(1, 1000);
  stream.duration_ = TimeKey(1e9);
  stream.SetStartInfo(1000);
  std::atomic<bool> done{false};
  std::atomic<int> strange{0};
  std::thread scan([&] {
    while (!done) {
      const std::shared_ptr<int64_t> start = stream.StartInfo();
      if (!start || (*start != 1000 && *start != 500)) ++strange;
      if (stream.StartTimeMs() < TimeKey(500.0)) ++strange;
    }
  });
  for (int i = 0; i < 1000000; ++i) {
    stream.SetStartInfo(1000);
    stream.AlignStart(TimeKey(500.0));
  }
  done = true;
  scan.join();
  EXPECT_EQ(strange.load(), 0);
  EXPECT_EQ(*stream.StartInfo(), 500);
}

TEST(StreamTest, DisplaySizeSwapsForQuarterTurns) {
  struct Case {
    int rotation;
    int width;
    int height;
  };
  // The sign does not matter: -90 swaps like 90. An angle that is no quarter turn, such as 45,
  // leaves the size as it is.
  const Case cases[] = {{0, 1920, 1080}, {90, 1080, 1920}, {180, 1920, 1080},
                        {270, 1080, 1920}, {-90, 1080, 1920}, {45, 1920, 1080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    TestVideoStream stream;
    stream.width_ = 1920;
    stream.height_ = 1080;
    stream.rotation_ = c.rotation;
    EXPECT_EQ(stream.DisplayWidth(), c.width);
    EXPECT_EQ(stream.DisplayHeight(), c.height);
  }
}

TEST(StreamTest, KeyTimeRangeFindsKeyTimesAroundATimeStamp) {
  struct Case {
    int64_t ticks;
    uint8_t count;
    int64_t first;
    int64_t second;
  };
  // With key times 0, 100, 200 and 300, count 1 gives the first one at or after the time and the
  // next: 150 gives 200 and 300, and at the last one both ends are 300. Count 2 reaches back one
  // more, so 150 gives 100 and 300. Times before 0 or after 300 give -1 twice, and count 0 returns
  // the time itself.
  const Case cases[] = {{150, 1, 200, 300}, {100, 1, 100, 200}, {300, 1, 300, 300}, {150, 2, 100, 300},
                        {0, 3, 0, 300},     {301, 1, -1, -1},   {-5, 1, -1, -1},    {150, 0, 150, 150}};
  TestVideoStream stream;
  EXPECT_EQ(stream.KeyTimeRange(150, 1), Range(-1, -1));
  stream.SetKeyTimes({0, 100, 200, 300});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ticks << " x" << int(c.count));
    EXPECT_EQ(stream.KeyTimeRange(c.ticks, c.count), std::make_pair(c.first, c.second));
  }
  EXPECT_TRUE(stream.IsKeyTime(200));
  EXPECT_FALSE(stream.IsKeyTime(201));
}

TEST(StreamTest, MeanKeyFrameDistanceComesFromTheFirstHundredGapsOfTheFirstSet) {
  TestVideoStream stream;
  EXPECT_EQ(stream.Gop(), ValueKey(-1.0));
  // Gaps of 100 and 150 have the mean 125. A later set does not change it, even with a gap of 10.
  stream.SetKeyTimes({0, 100, 250});
  EXPECT_EQ(stream.Gop(), ValueKey(125.0));
  stream.SetKeyTimes({0, 10});
  EXPECT_EQ(stream.Gop(), ValueKey(125.0));

  std::set<int64_t> many;
  // The mean over the whole set would be about 1651, so 10 shows that counting stops after 100
  // gaps.
  for (int64_t i = 0; i <= 100; ++i) many.insert(i * 10);         // 100 gaps of 10
  for (int64_t i = 1; i <= 49; ++i) many.insert(1000 + i * 5000);  // later, much wider gaps
  TestVideoStream wide;
  wide.SetKeyTimes(many);
  EXPECT_EQ(wide.Gop(), ValueKey(10.0));

  TestVideoStream single;
  single.SetKeyTimes({42});
  EXPECT_TRUE(single.HasKeyTimes());
  EXPECT_EQ(single.Gop(), ValueKey(-1.0));
}

TEST(StreamTest, VideoStreamMembersAreRequiredWithTheirTypes) {
  const std::string complete =
      R"({"index":0,"duration":1.0,"timebase":[1,25],"lang":"","iWidth":64,"iHeight":48,"iRotate":0,)"
      R"("rFramerate":[25,1],"eFiledOrder":0,"bVflip":true,"bCoverArt":false,"bStatic":false,"bAlpha":false,)"
      R"("bHDR":false,"iCodecWidth":64,"iCodecHeight":48,"gop":[-1.0]})";
  // Replaces the first match of from, which has to occur in the record: otherwise find gives npos
  // and replace throws.
  auto with = [&complete](const std::string& from, const std::string& to) {
    std::string json = complete;
    json.replace(json.find(from), from.size(), to);
    return json;
  };
  struct Case {
    const char* name;
    std::string json;
    const char* message;  // empty: accepted
  };
  // The message tells which reader refused: the shared value key reader for a gop with two
  // numbers, the Stream part for an integer duration, the video stream for the rest.
  const Case cases[] = {
      {"complete", complete, ""},
      {"frame rate as a number", with("[25,1]", "25.0"), ""},
      {"missing gop", with(R"(,"gop":[-1.0])", ""), "error Unserialize video stream object"},
      {"gop of two numbers", with("[-1.0]", "[1.0,2.0]"), "unserializ valuekey error"},
      {"flag as a number", with(R"("bHDR":false)", R"("bHDR":0)"), "error Unserialize video stream object"},
      {"width as a double", with(R"("iWidth":64)", R"("iWidth":64.0)"), "error Unserialize video stream object"},
      {"frame rate as text", with("[25,1]", R"("25")"), "error Unserialize video stream object"},
      {"bad stream part", with(R"("duration":1.0)", R"("duration":1)"), "error unserialize stream object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVideoStream stream;
    EXPECT_EQ(ThrownMessage([&] { stream.Unserialize(ParseJson(c.json)); }), c.message);
  }
}

TEST(StreamTest, VideoStreamReadsColourParametersAndKeyTimesOnlyWhenWritten) {
  const std::string json =
      R"({"index":0,"duration":1.0,"timebase":[1,25],"lang":"","iWidth":64,"iHeight":48,"iRotate":0,)"
      R"("rFramerate":[25,1],"eFiledOrder":3,"bVflip":true,"bCoverArt":false,"bStatic":false,"bAlpha":false,)"
      R"("bHDR":false,"iCodecWidth":64,"iCodecHeight":48,"gop":[12.0]})";
  // This stream already has colour parameters, so the null below shows that a record without them
  // clears the old ones.
  auto stream = MakeVideo();
  auto fresh = std::make_shared<TestVideoStream>();
  stream->Unserialize(ParseJson(json));
  fresh->Unserialize(ParseJson(json));
  EXPECT_EQ(stream->ColorParams(), nullptr);
  EXPECT_TRUE(stream->NeedDeinterlacing());
  // A stream saved before its key frames were indexed can still take the real index later.
  EXPECT_FALSE(fresh->HasKeyTimes());
  EXPECT_EQ(fresh->Gop(), ValueKey(12.0));
  EXPECT_EQ(ToJson(*fresh).find("keytime"), std::string::npos);
  fresh->SetKeyTimes({0, 50});
  EXPECT_TRUE(fresh->HasKeyTimes());
  EXPECT_EQ(fresh->KeyTimeRange(10, 1), Range(50, 50));

  auto empty = std::make_shared<TestVideoStream>();
  // The closing brace is cut off and put back after the new member. An empty list counts as an
  // index that was made and found nothing, unlike a missing one.
  empty->Unserialize(ParseJson(json.substr(0, json.size() - 1) + R"(,"keytime":[]})"));
  EXPECT_TRUE(empty->HasKeyTimes());
  EXPECT_EQ(empty->KeyTimeRange(0, 1), Range(-1, -1));
}

TEST(StreamTest, AudioStreamNeedsItsBlankEndedKeysAndRebuildsTheChannelLayout) {
  auto audio = MakeAudio();
  const std::string json = ToJson(*audio);
  // The blank before the closing quote belongs to the keys of the saved form; tidying it away
  // would make existing records unreadable.
  EXPECT_NE(json.find(R"("channels ":2,"sampleBits ":0,"bitRateMode ":0)"), std::string::npos);

  auto restored = std::make_shared<TestAudioStream>();
  restored->Unserialize(ParseJson(json));
  // Rebuilt from the saved mask: 3 has two bits set, hence two channels in native order.
  const AVChannelLayout layout = restored->ChannelLayoutInfo();
  EXPECT_EQ(layout.order, AV_CHANNEL_ORDER_NATIVE);
  EXPECT_EQ(layout.nb_channels, 2);
  EXPECT_EQ(layout.u.mask, 3u);

  std::string withoutBlank = json;
  withoutBlank.replace(withoutBlank.find(R"("channels ")"), 11, R"("channels")");
  auto refused = std::make_shared<TestAudioStream>();
  EXPECT_EQ(ThrownMessage([&] { refused->Unserialize(ParseJson(withoutBlank)); }), "error unserialize audio stream");
  EXPECT_EQ(refused->Index(), 1);  // the Stream members were read first

  std::string noLayout = json;
  // A saved layout of 0 leaves the layout that the stream has, which is why the same restored
  // object is read into again.
  noLayout.replace(noLayout.find(R"("channelLayout":3)"), 17, R"("channelLayout":0)");
  restored->Unserialize(ParseJson(noLayout));
  EXPECT_EQ(restored->ChannelLayoutInfo().nb_channels, 2);  // kept
}

TEST(StreamTest, SubtitleSectionsAreReadOneByOneAndBadOnesSkippedWithAWarning) {
  WarningCapture capture;
  // The first and last sections are good: fractions are cut toward zero, so 1234.9 becomes 1234,
  // -5.7 becomes -5 and 3.2 becomes 3. The three between lack content, give the start as an
  // integer, or give 1e300, which no 64-bit integer can hold; they are skipped with one warning
  // apiece.
  const std::string json =
      R"({"index":5,"duration":9.0,"timebase":[1,1000],"lang":"fra","encoding":"UTF-8","format":2,"subtitle":[)"
      R"({"start":1234.9,"duration":10.0,"content":"YQ=="},)"
      R"({"start":1.0,"duration":2.0},)"
      R"({"start":1234,"duration":2.0,"content":"Yg=="},)"
      R"({"start":1e300,"duration":2.0,"content":"Yg=="},)"
      R"({"start":-5.7,"duration":3.2,"content":"Yw=="}]})";
  TestTextStream stream;
  stream.Unserialize(ParseJson(json));
  ASSERT_EQ(stream.Size(), 2u);
  EXPECT_EQ(stream.Get(0)->start, TimeKey(1234.0));
  EXPECT_EQ(stream.Get(0)->content, std::vector<uint8_t>{'a'});
  EXPECT_EQ(stream.Get(1)->start, TimeKey(-5.0));
  EXPECT_EQ(stream.Get(1)->duration, TimeKey(3.0));
  EXPECT_EQ(stream.Get(2), nullptr);
  EXPECT_EQ(stream.Get(~0ull), nullptr);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("error unserialize subtitle->section object"), std::string::npos);
  EXPECT_EQ(stream.Index(), 5);
  EXPECT_EQ(stream.Encoding(), "UTF-8");
  EXPECT_EQ(stream.Format(), 2);

  // Reading again appends.
  stream.Unserialize(ParseJson(json));
  EXPECT_EQ(stream.Size(), 4u);

  // One bad section is skipped, but a record without the subtitle list is refused whole.
  TestTextStream refused;
  EXPECT_EQ(ThrownMessage([&] {
              refused.Unserialize(ParseJson(
                  R"({"index":5,"duration":9.0,"timebase":[1,1000],"lang":"","encoding":"UTF-8","format":2})"));
            }),
            "error unserialize subtitle stream object");
}
