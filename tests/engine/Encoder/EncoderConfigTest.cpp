/*
 * Checks how EncoderConfig is set up from a source, written to and read from JSON, and how it
 * keeps the state of an interrupted export. InitFromSource also fixes the path under which later
 * state changes are saved, so tests that reload the configuration call it first. Reading treats
 * required and optional members differently: a gap in the former empties the durations, a gap in
 * the latter keeps the old value. The last tests build real files in a temporary folder and check
 * that RemoveSegmentsCache deletes what an export leaves behind and nothing else.
 */
#include "Encoder/EncoderConfig.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/CrashSafeFile.h"
#include "Base/ValueJson.h"
#include "EncoderTestSupport.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using encodertest::CurrentStore;
using encodertest::EncoderTest;
using encodertest::MakeTarget;
using encodertest::RecordingConfig;

class EncoderConfigTest : public EncoderTest {};

// The text is made before the function returns because the JSON value lives in doc's allocator and
// dies with it.
std::string JsonText(EncoderConfig& config) {
  rapidjson::Document doc;
  return CompactJsonText(config.Serialize(doc));
}

// The names come in document order, so comparing the vectors checks the order as well as the set.
std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (const auto& member : object.GetObject()) names.push_back(member.name.GetString());
  return names;
}

// The temporary stream closes at the end of the statement, so the file is complete on return. The
// folder must exist already, as a stream creates none.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST_F(EncoderConfigTest, MissingConfigurationServiceIsLoggedAndReadsDefaults) {
  // The store is taken away before the config is built, since the constructor is what looks it up
  // and logs the first error.
  CurrentStore() = nullptr;
  EncoderConfig config;
  EXPECT_EQ(config.configService, nullptr);
  EXPECT_EQ(CountLog(LOG_ERR, "EncoderConfig: configuration service is not available."), 1);
  EXPECT_TRUE(config.InitFromSource(nullptr, {}, "", false));
  EXPECT_EQ(config.gpuEncodeDevice, HW_DEVICE_NONE);
  EXPECT_EQ(CountLog(LOG_ERR, "Load export config settings failed: no configuration."), 1);
}

TEST_F(EncoderConfigTest, InitWithoutSourceGivesTheOneSecondDefault) {
  store_->SetInt("GPUEncodeDevice", HW_DEVICE_QSV);
  RecordingConfig config;
  // The stored device is offered together with a matching capability entry, which is what
  // IsGPUEncodeSupported is checked against below.
  EXPECT_TRUE(config.InitFromSource(nullptr, {{HW_DEVICE_QSV, HwEncoderCap{true}}}, "", false));
  EXPECT_EQ(config.VideoDuration, 1000.0);
  EXPECT_EQ(config.AudioDuration, 1000.0);
  EXPECT_EQ(config.STextDuration, 0.0);
  EXPECT_TRUE(config.Resolution.EqualsAsIntegers(PairF(1920.0, 1080.0)));
  EXPECT_EQ(config.Framerate.Numerator(), 30);
  EXPECT_EQ(config.StoryboardStart, 0.0);
  EXPECT_EQ(config.StoryboardEnd, 1000.0);
  EXPECT_EQ(config.video.CropW, 1920);
  EXPECT_EQ(config.video.CropH, 1080);
  EXPECT_EQ(config.gpuEncodeDevice, HW_DEVICE_QSV);
  EXPECT_TRUE(config.IsGPUEncodeSupported());
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MP4);
  EXPECT_EQ(config.storedConfig, nullptr);
  EXPECT_EQ(config.GetSource(), nullptr);
}

TEST_F(EncoderConfigTest, AudioOnlyInit) {
  RecordingConfig config;
  EXPECT_TRUE(config.InitFromSource(nullptr, {}, "", true));
  EXPECT_EQ(config.VideoDuration, 0.0);
  EXPECT_EQ(config.AudioDuration, 1000.0);
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MP3);

  RecordingConfig silent;
  // A source without sound leaves an audio-only export nothing to encode, so the call fails, and
  // it does so before stored settings are touched.
  EXPECT_FALSE(silent.InitFromSource(MakeTarget(5000.0, 0.0), {}, "", true));
  EXPECT_TRUE(silent.calls.empty());  // no restore ran
}

TEST_F(EncoderConfigTest, InitFromSourceCopiesTheTarget) {
  auto target = MakeTarget(4000.0, 6000.0, 1280.0, 720.0);
  target->subtitleDuration = 500.0;
  target->rangeStart = 100.0;
  RecordingConfig config;
  // Set before the call to show that initialising resets the crop rectangle to the source size but
  // not the aspect.
  config.video.CropAspectRatio = Rational(16, 9);
  ASSERT_TRUE(config.InitFromSource(target, {}, "", false));
  EXPECT_EQ(config.GetSource(), target);
  EXPECT_EQ(config.STextDuration, 500.0);
  EXPECT_EQ(config.StoryboardStart, 100.0);
  EXPECT_EQ(config.StoryboardEnd, 6000.0);  // a range end of 0 means the longer stream
  EXPECT_EQ(config.Framerate.Numerator(), 25);
  EXPECT_EQ(config.video.CropW, 1280);
  EXPECT_EQ(config.video.CropH, 720);
  EXPECT_EQ(config.video.CropAspectRatio.Numerator(), 16);  // kept
  Rational aspect;
  int x, y, w, h;
  // The rectangle covers the whole picture, which reads as no crop.
  EXPECT_FALSE(config.GetVideoCrop(aspect, x, y, w, h));
}

TEST_F(EncoderConfigTest, JsonRoundTripKeepsEveryMemberInOrder) {
  EncoderConfig config;
  config.VideoDuration = 1234.5;
  config.AudioDuration = 2000.0;
  config.STextDuration = 30.0;
  config.Resolution = PairF(640.0, 360.0);
  config.Framerate = Rational(30000, 1001);
  config.StoryboardStart = 10.0;
  config.StoryboardEnd = 900.0;
  config.dir = "/out/dir";
  // The quotes check that strings are escaped on writing and restored on reading.
  config.name = "clip \"1\"";
  config.bStoryBoard = false;
  config.format = MEDIA_FORMAT_MOV;
  config.singleAudio = true;
  config.preview = true;
  // Values are matched to the members by position, so a member added or moved in the struct shifts
  // the ones after it. The order is that of the names expected for "video" below.
  config.video = {false, false, VIDEO_CODEC_PRORES, EXPORT_CHROMA_444, true, 48, 4, BITRATE_MODE_ABR, 7000000,
                  true, PNG_COMPRESSION_LEVEL_4, Rational(4, 3), 8, 6, 320, 240, 2};
  config.audio.bExportAudio = false;
  config.audio.ExportCopyMode = true;
  config.audio.codec = AUDIO_CODEC_FLAC;
  config.audio.sampleRate = 44100;
  config.audio.bitrate = 128000;
  config.audio.channelLayout = kChannelLayout5Point1Back;
  config.audio.compressionLev = 5;
  config.audio.quality = 2;
  config.audio.btmode = BITRATE_MODE_VBR;
  config.encodeState.type = 2;
  config.encodeState.segsPath = "/out/dir/clip.mov.segs";
  config.encodeState.gifPending = true;
  config.encodeState.resumeFingerprint = "abc";

  rapidjson::Document doc;
  rapidjson::Value json = config.SerializeFull(doc);
  EXPECT_EQ(MemberNames(json),
            (std::vector<std::string>{"VideoDuration", "AudioDuration", "STextDuration", "Resolution", "Framerate",
                                      "StoryboardStart", "StoryboardEnd", "dir", "name", "bStoryBoard", "format",
                                      "singleAudio", "preview", "video", "audio", "encodeState"}));
  EXPECT_EQ(MemberNames(json["video"]),
            (std::vector<std::string>{"bExportVideo", "UseGPU", "codec", "chromaformat", "alpha", "gop", "quality",
                                      "btmode", "bitrate", "best", "png", "CropAspectRatio", "CropX", "CropY",
                                      "CropW", "CropH", "SubtitleType"}));
  EXPECT_EQ(MemberNames(json["audio"]),
            (std::vector<std::string>{"ExportCopyMode", "bExportAudio", "codec", "sampleRate", "bitrate",
                                      "channelLayout", "compressionLev", "quality", "btmode"}));
  EXPECT_EQ(MemberNames(json["encodeState"]),
            (std::vector<std::string>{"type", "segsPath", "gifPending", "resumeFingerprint"}));

  EncoderConfig copy;
  copy.Unserialize(json);
  // Writing the copy again must give the same text, so a member that is written but not read back
  // shows up when its value here differs from the default.
  EXPECT_EQ(JsonText(copy), CompactJsonText(json));
  EXPECT_EQ(copy.Framerate.Numerator(), 30000);
  EXPECT_EQ(copy.video.CropAspectRatio.Denominator(), 3);
  EXPECT_TRUE(copy.audio.ExportCopyMode);
  EXPECT_FALSE(copy.audio.copyModeAvailable);  // never in the document
}

TEST_F(EncoderConfigTest, HdrIsReadButNeverWritten) {
  EncoderConfig config;
  config.bHDR = true;
  rapidjson::Document doc;
  rapidjson::Value json = config.SerializeFull(doc);
  EXPECT_FALSE(json.HasMember("bHDR"));
  EncoderConfig copy;
  copy.bHDR = true;
  // The document has no bHDR yet, so the true set beforehand must survive; once the member is
  // added, the second read takes its false.
  copy.Unserialize(json);
  EXPECT_TRUE(copy.bHDR);
  json.AddMember("bHDR", false, doc.GetAllocator());
  copy.Unserialize(json);
  EXPECT_FALSE(copy.bHDR);
}

// Each case removes or retypes one member of a full document: the configuration becomes empty
// (durations 0) and keeps what it had before the read, for the members read after the check.
TEST_F(EncoderConfigTest, MissingOrMistypedRequiredMemberEmptiesTheConfiguration) {
  struct Case {
    const char* object;  // "" for the top level
    const char* key;
    bool retype;  // replace by an array instead of removing
    bool topLevelRead;  // the top-level members were read before the object's check
  };
  const Case cases[] = {
      {"", "VideoDuration", false, false},   {"", "AudioDuration", true, false}, {"", "STextDuration", false, false},
      {"", "Resolution", true, false},       {"", "Framerate", false, false},    {"", "StoryboardStart", true, false},
      {"", "StoryboardEnd", false, false},   {"", "dir", false, false},          {"", "name", true, false},
      {"", "video", false, false},           {"", "audio", false, false},        {"", "audio", true, false},
      {"video", "SubtitleType", false, true}, {"video", "codec", true, true},    {"video", "best", true, true},
      {"video", "CropAspectRatio", false, true}, {"audio", "compressionLev", false, true},
      {"audio", "bExportAudio", true, true},
  };
  EncoderConfig source;
  source.VideoDuration = 5000.0;
  // These values differ from what a new config holds, so the checks below can tell a member that
  // was read from one that was not.
  source.AudioDuration = 5000.0;
  source.dir = "/new";
  source.video.codec = VIDEO_CODEC_H265;
  source.audio.codec = AUDIO_CODEC_MP3;
  rapidjson::Document doc;
  const rapidjson::Value full = source.SerializeFull(doc);

  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object) + "/" + c.key + (c.retype ? " retyped" : " missing"));
    // A deep copy, so the damage done in one case does not reach the next.
    rapidjson::Value json(full, doc.GetAllocator());
    // A reference into the copy: the edit below must change json itself, at the top level or
    // inside the named object.
    rapidjson::Value& holder = *c.object ? json[c.object] : json;
    if (c.retype)
      holder[c.key].SetArray();
    else
      holder.RemoveMember(c.key);

    EncoderConfig config;
    // Non-zero, so that the zeros expected below can only come from the read.
    config.VideoDuration = 1.0;
    config.AudioDuration = 1.0;
    config.STextDuration = 1.0;
    config.dir = "/old";
    config.Unserialize(json);
    EXPECT_EQ(config.VideoDuration, 0.0);
    EXPECT_EQ(config.AudioDuration, 0.0);
    EXPECT_EQ(config.STextDuration, 0.0);
    EXPECT_FALSE(config.HasVideo());
    // Top-level members are checked together before one of them is taken over: a fault among them
    // leaves "/old", while a fault inside video or audio comes after "/new" has been read.
    EXPECT_EQ(config.dir, c.topLevelRead ? "/new" : "/old");
    // An incomplete object is not read at all; the other object still is.
    const std::string object = c.object;
    // With the fault inside audio the video codec is still H265, and the other way round for MP3.
    // A top-level fault leaves both at their defaults; this includes a missing audio object, which
    // stops the video object from being read too.
    EXPECT_EQ(config.video.codec, object == "audio" ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264);
    EXPECT_EQ(config.audio.codec, object == "video" ? AUDIO_CODEC_MP3 : AUDIO_CODEC_AAC);
  }
}

TEST_F(EncoderConfigTest, OptionalMembersKeepTheirValueWhenAbsentOrMistyped) {
  EncoderConfig source;
  rapidjson::Document doc;
  rapidjson::Value json = source.SerializeFull(doc);
  // From here on, optional members are removed or given a wrong type: a number for a flag, a
  // string for an enum and a string for an object.
  json.RemoveMember("bStoryBoard");
  json["preview"].SetInt(1);
  json["format"].SetString("MOV");
  json["video"].RemoveMember("png");
  json["audio"].RemoveMember("ExportCopyMode");
  json["encodeState"].SetString("none");

  EncoderConfig config;
  // Set before the read, since a member the document cannot deliver must come out as it went in.
  // encodeState is the exception: its type of 3 is reset.
  config.bStoryBoard = false;
  config.preview = true;
  config.format = MEDIA_FORMAT_MKV;
  config.video.png = PNG_COMPRESSION_LEVEL_0;
  config.audio.ExportCopyMode = true;
  config.encodeState.type = 3;
  config.Unserialize(json);
  EXPECT_FALSE(config.bStoryBoard);
  EXPECT_TRUE(config.preview);
  EXPECT_EQ(config.format, MEDIA_FORMAT_MKV);
  EXPECT_EQ(config.video.png, PNG_COMPRESSION_LEVEL_0);
  EXPECT_TRUE(config.audio.ExportCopyMode);
  EXPECT_EQ(config.encodeState.type, 0);  // a state that is no object reads as empty
  EXPECT_EQ(config.VideoDuration, source.VideoDuration);
}

TEST_F(EncoderConfigTest, EncodeStateIsSavedAndAnsweredOnlyWhenPresent) {
  TempFolder folder;
  const std::string path = folder / "config.data";
  RecordingConfig config;
  config.InitFromSource(nullptr, {}, path, false);
  EncodeState state;
  state.segsPath = "/x.segs";
  config.SetEncodeState(state);  // type 0 and no pending GIF: there is nothing to resume
  EncodeState out;
  // A marker that shows whether a refused GetEncodeState wrote to its output.
  out.resumeFingerprint = "untouched";
  EXPECT_FALSE(config.GetEncodeState(out));
  EXPECT_EQ(out.resumeFingerprint, "untouched");
  EXPECT_FALSE(config.HasEncodeState());

  // A pending GIF alone is enough for GetEncodeState to answer, but HasEncodeState also wants a
  // type other than 0.
  state.gifPending = true;
  config.SetEncodeState(state);
  EXPECT_TRUE(config.GetEncodeState(out));
  EXPECT_EQ(out.segsPath, "/x.segs");
  EXPECT_FALSE(config.HasEncodeState());

  state.type = 1;
  state.resumeFingerprint = "fp";
  config.SetEncodeState(state);
  EXPECT_TRUE(config.HasEncodeState());
  EXPECT_TRUE(CrashSafeFile::Exists(path));  // saved crash-safe
  // A fresh object that loads from the path proves that SetEncodeState itself saved, without a
  // separate save call.
  EncoderConfig reloaded;
  reloaded.Load(path);
  EXPECT_EQ(reloaded.encodeState.type, 1);
  EXPECT_EQ(reloaded.encodeState.resumeFingerprint, "fp");
  EXPECT_TRUE(reloaded.encodeState.gifPending);

  // This config was never given a path, so the state is held in memory and must still be answered.
  EncoderConfig memoryOnly;
  memoryOnly.SetEncodeState(state);
  EXPECT_TRUE(memoryOnly.HasEncodeState());
}

// Sets up a config whose export was interrupted, with the output at clip.mp4 and its cache beside
// it at clip.mp4.segs. No files exist until a test makes them. The members are public because the
// captureless prepare functions below reach them through a reference.
class SegmentsCache : public EncoderConfigTest {
 public:
  void SetUp() override {
    EncoderConfigTest::SetUp();
    config_.InitFromSource(nullptr, {}, temp_ / "config.data", false);
    // Set after InitFromSource, so that the output path is built from these values and not from
    // what the call restored.
    config_.dir = temp_.Path();
    config_.name = "clip";
    output_ = temp_ / "clip.mp4";
    cache_ = output_ + ".segs";
    EncodeState state;
    state.type = 1;
    state.segsPath = cache_;
    config_.SetEncodeState(state);
  }
  // A cache as the output writer leaves it.
  void MakeCache(const std::string& at) {
    // Creates the cache folder and the slot folder inside it in one call; both must be there
    // before the files are touched.
    fs::create_directories(at + "/manifest.dat.d");
    for (const char* name : {"v0.seg", "v12.seg", "a3.seg", "manifest.dat", "streams.mp4", "manifest.dat.d/a",
                             "manifest.dat.d/b", "manifest.dat.d/tmp"})
      Touch(at + "/" + name);
  }
  // Looks at the object and at a reload from disk, because a state cleared only in memory would
  // come back at the next start.
  void ExpectStateClearedAndSaved() {
    EXPECT_FALSE(config_.HasEncodeState());
    EncoderConfig reloaded;
    reloaded.Load(temp_ / "config.data");
    EXPECT_EQ(reloaded.encodeState.type, 0);
  }

  // Declared first and so destroyed last: the folder outlives the config that saves into it.
  TempFolder temp_;
  RecordingConfig config_;
  std::string output_, cache_;
};

TEST_F(SegmentsCache, RemovesTheOutputAndACacheOfCacheEntries) {
  Touch(output_);
  MakeCache(cache_);
  config_.RemoveSegmentsCache();
  EXPECT_FALSE(fs::exists(output_));
  EXPECT_FALSE(fs::exists(cache_));
  ExpectStateClearedAndSaved();
}

TEST_F(SegmentsCache, NothingToRemoveStillClearsTheState) {
  // Neither the output nor the cache exists here, and that must not stop the state from being
  // cleared.
  config_.RemoveSegmentsCache();
  ExpectStateClearedAndSaved();
}

TEST_F(SegmentsCache, RefusesWhatAnExportDoesNotLeave) {
  struct Case {
    const char* name;
    void (*prepare)(SegmentsCache&);
    std::vector<std::string> survivors;  // relative to the folder
  };
  const Case cases[] = {
      {"foreign file in the cache",
       [](SegmentsCache& t) {
         t.MakeCache(t.cache_);
         // One unknown file saves the whole cache: v0.seg, a valid entry, has to survive as well,
         // so the contents are checked before the first deletion.
         Touch(t.cache_ + "/notes.txt");
       },
       {"clip.mp4.segs/notes.txt", "clip.mp4.segs/v0.seg"}},
      {"foreign file in the manifest slots",
       [](SegmentsCache& t) {
         t.MakeCache(t.cache_);
         // The slot folder is checked by name too: a, b and tmp belong there, c does not.
         Touch(t.cache_ + "/manifest.dat.d/c");
       },
       {"clip.mp4.segs/v0.seg"}},
      {"sub-folder in the cache",
       [](SegmentsCache& t) {
         t.MakeCache(t.cache_);
         // The name fits a segment but the entry is a folder, so a matching name alone is not
         // enough.
         fs::create_directories(t.cache_ + "/v1.seg");
       },
       {"clip.mp4.segs/v0.seg"}},
      {"cache is a link to a folder",
       [](SegmentsCache& t) {
         t.MakeCache(t.temp_ / "elsewhere");
         // The target holds a perfectly valid cache, so it is the link itself that must cause the
         // refusal.
         fs::create_directory_symlink(t.temp_ / "elsewhere", t.cache_);
       },
       {"clip.mp4.segs", "elsewhere/v0.seg"}},
      {"output is a link to a file",
       [](SegmentsCache& t) {
         Touch(t.temp_ / "precious.mp4");
         // Both the link and the file it points to must stay.
         fs::create_symlink(t.temp_ / "precious.mp4", t.output_);
       },
       {"clip.mp4", "precious.mp4"}},
      {"output is a folder",
       [](SegmentsCache& t) {
         fs::create_directories(t.output_);
         Touch(t.output_ + "/inside");
       },
       {"clip.mp4/inside"}},
      {"path climbs out through ..",
       [](SegmentsCache& t) {
         // sub has to exist for sub/.. to resolve. It then leads to the very files that would
         // otherwise be removed, so the refusal rests on the form of the path.
         fs::create_directories(t.temp_ / "sub");
         Touch(t.output_);
         t.MakeCache(t.cache_);
         t.config_.dir = t.temp_ / "sub/..";
       },
       {"clip.mp4", "clip.mp4.segs/v0.seg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Clears what the previous case left, but spares config.data.d beside the configuration's own
    // path.
    for (const auto& entry : fs::directory_iterator(temp_.Path()))
      if (entry.path().filename() != "config.data.d") fs::remove_all(entry.path(), ec);
    // A case may have pointed dir elsewhere, so it is put back before the next one.
    config_.dir = temp_.Path();
    EncodeState state;
    state.type = 1;
    // The previous case cleared the state; without setting it again the check at the end would
    // pass with nothing to clear.
    config_.SetEncodeState(state);

    c.prepare(*this);
    config_.RemoveSegmentsCache();
    // symlink_status looks at the link itself, so a link counts as present even if its target were
    // gone.
    for (const auto& survivor : c.survivors) EXPECT_TRUE(fs::exists(fs::symlink_status(temp_ / survivor))) << survivor;
    // Refusing to delete does not keep the export resumable: the state is dropped and saved in
    // these cases too.
    ExpectStateClearedAndSaved();
  }
}

}  // namespace
