/*
 * Checks how an encoder configuration gets its settings back from two places: single keys in the
 * settings store, and a full copy of an earlier export kept in storedConfig or in a file.
 * RecordingConfig logs each setter call as text, so the tests can compare the order of calls as
 * well as the final values. The key tests go through InitFromSource, the copy tests call
 * RestoreFromStoredConfig directly, and the last test saves a file and loads it again. Order
 * matters throughout, because a container decides which codecs are accepted after it.
 */
#include "Encoder/StoredEncoderSettings.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Base/ValueJson.h"
#include "EncoderTestSupport.h"
#include "support/TempFolder.h"

namespace {

using encodertest::CapturedLog;
using encodertest::EncoderTest;
using encodertest::MakeTarget;
using encodertest::RecordingConfig;
using Calls = std::vector<std::string>;

class StoredSettings : public EncoderTest {
 protected:
  // Builds the full log text for one refused key and value, so a reworded message makes this count
  // zero and the exact checks below fail.
  int Warnings(const std::string& key, int value) {
    return CountLog(LOG_WARN, "Export config " + key + "(" + std::to_string(value) + ") is unsupported, use default instead.");
  }
};

TEST_F(StoredSettings, AbsentVideoKeysApplyTheirDefaultsInOrderAndAreStored) {
  RecordingConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(3000.0, 3000.0), {}, "", false));
  // Eight keys give ten calls: SetVideoCodec and SetAudioCodec each appear once right behind
  // SetFormat and again when their own key has its turn.
  EXPECT_EQ(config.calls, (Calls{"SetFormat=0", "SetVideoCodec=0", "SetAudioCodec=1", "SetVideoCodec=0",
                                 "SetBitrateMode=0", "SetQuality=3", "SetAudioCodec=1", "SetSampleRate=48000",
                                 "SetChannelLayout=3", "SetAudioBitrate=256000"}));
  // AAC has no bitrate list, so the last key is refused; other tests of this process may have
  // reported it already.
  EXPECT_LE(Warnings("EncodeVideoABitrate", 256000), 1);
  // A default is written back even when it was refused, so EncodeVideoABitrate is expected here
  // too.
  for (const char* key : {"EncodeVideoFormat", "EncodeVideoCodec", "EncodeVideoBitrate", "EncodeVideoQuality",
                          "EncodeVideoACodec", "EncodeVideoASampleRate", "EncodeVideoALayout", "EncodeVideoABitrate"})
    EXPECT_TRUE(store_->HasKey(key)) << key;
  EXPECT_FALSE(store_->HasKey("EncodeAudioFormat"));
  // The fallback of 0 differs from the expected 3, so a missing key cannot pass for a stored
  // default.
  EXPECT_EQ(store_->GetInt("EncodeVideoQuality", 0), 3);
}

// A video duration of 0.0 selects the EncodeAudio keys; the EncodeVideo ones must not even be
// created.
TEST_F(StoredSettings, AudioOnlySourceUsesTheAudioKeysOnly) {
  RecordingConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(0.0, 3000.0), {}, "", false));
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MP3);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_MP3);
  EXPECT_EQ(config.CallNames(),
            (Calls{"SetFormat", "SetAudioCodec", "SetFormat", "SetAudioCodec", "SetAudioCodec", "SetSampleRate",
                   "SetChannelLayout", "SetAudioBitrate", "SetCompressionLevel", "SetAudioQuality"}));
  EXPECT_EQ(store_->GetInt("EncodeAudioFormat", -5), 100);
  EXPECT_EQ(store_->GetInt("EncodeAudioCodec", -5), AUDIO_CODEC_MP3);
  EXPECT_EQ(store_->GetInt("EncodeAudioSampleRate", -5), 48000);
  EXPECT_FALSE(store_->HasKey("EncodeVideoFormat"));

  // The next audio-only restore applies what the first one left in the store.
  store_->SetInt("EncodeAudioFormat", MEDIA_FORMAT_FLAC);
  store_->SetInt("EncodeAudioCompressionLevel", 3);
  RecordingConfig next;
  ASSERT_TRUE(next.InitFromSource(MakeTarget(0.0, 3000.0), {}, "", false));
  EXPECT_EQ(next.GetFormat(), MEDIA_FORMAT_FLAC);
  // The store still holds the MP3 codec from the first restore, as only the format and compression
  // level were changed. FLAC must win here, so the stored codec cannot outlive a change of
  // container.
  EXPECT_EQ(next.GetAudioCodec(), AUDIO_CODEC_FLAC);
  EXPECT_EQ(next.GetCompressionLevel(), 3);
}

TEST_F(StoredSettings, RefusedKeysKeepTheValueAndWarnOncePerKeyAndValue) {
  store_->SetInt("EncodeVideoFormat", MEDIA_FORMAT_WEBM);
  store_->SetInt("EncodeVideoCodec", VIDEO_CODEC_PRORES);  // MP4 has no ProRes
  store_->SetInt("EncodeVideoBitrate", 7);                 // a mode, and no such mode
  // The second round uses a new config on the same store. If the memory of reported values lived
  // in the config, each warning below would be counted twice.
  for (int round = 0; round < 2; ++round) {
    RecordingConfig config;
    ASSERT_TRUE(config.InitFromSource(MakeTarget(3000.0, 3000.0), {}, "", false));
    EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MP4);
    EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H264);
    EXPECT_EQ(config.video.btmode, BITRATE_MODE_VBR);
    // The refusal has to come before the setter: a call with 7 would be recorded even if the mode
    // ended up as VBR.
    for (const auto& call : config.calls) EXPECT_NE(call, "SetBitrateMode=7");
  }
  // Exact counts need pairs of key and value that no earlier test in the process has had refused,
  // unlike the EXPECT_LE above. Choose unused values when adding tests.
  EXPECT_EQ(Warnings("EncodeVideoFormat", 3), 1);
  EXPECT_EQ(Warnings("EncodeVideoCodec", 3), 1);
  EXPECT_EQ(Warnings("EncodeVideoBitrate", 7), 1);

  // A new value for a key already reported gets a warning of its own, while the count for the old
  // value 3 stays at one.
  store_->SetInt("EncodeVideoFormat", 4);
  RecordingConfig other;
  other.InitFromSource(MakeTarget(3000.0, 3000.0), {}, "", false);
  EXPECT_EQ(Warnings("EncodeVideoFormat", 4), 1);
  EXPECT_EQ(Warnings("EncodeVideoFormat", 3), 1);
}

// ProRes is refused after MP4 in the test above but accepted here, because the MOV format is
// applied before the codec key is judged. Likewise MP3 takes a bit rate of 320000, where AAC
// refuses the bit rate key.
TEST_F(StoredSettings, AcceptedKeysFollowTheContainerTheyFollow) {
  store_->SetInt("EncodeVideoFormat", MEDIA_FORMAT_MOV);
  store_->SetInt("EncodeVideoCodec", VIDEO_CODEC_PRORES);
  store_->SetInt("EncodeVideoBitrate", BITRATE_MODE_ABR);
  store_->SetInt("EncodeVideoQuality", 5);
  store_->SetInt("EncodeVideoACodec", AUDIO_CODEC_MP3);
  store_->SetInt("EncodeVideoABitrate", 320000);
  RecordingConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(3000.0, 3000.0), {}, "", false));
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MOV);
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_PRORES);
  EXPECT_EQ(config.video.btmode, BITRATE_MODE_ABR);
  EXPECT_EQ(config.video.quality, 5);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_MP3);
  EXPECT_EQ(config.GetAudioBitrate(), 320000);
}

// A stored configuration as the previous export of the same source left it.
std::shared_ptr<RecordingConfig> StoredCopy(double width, double height) {
  auto stored = std::make_shared<RecordingConfig>();
  // Both durations are set because a restore skips the video part, or everything, when they are
  // zero; tests clear them to reach those cases.
  stored->VideoDuration = 3000.0;
  stored->AudioDuration = 3000.0;
  stored->Resolution = PairF(width, height);
  stored->dir = "/exports";
  stored->name = "last";
  stored->bStoryBoard = false;
  stored->preview = true;
  stored->singleAudio = true;
  stored->format = MEDIA_FORMAT_MKV;
  stored->video.codec = VIDEO_CODEC_H265;
  stored->video.chromaformat = EXPORT_CHROMA_422;
  stored->video.gop = 60;
  stored->video.quality = 2;
  stored->video.btmode = BITRATE_MODE_CBR;
  stored->video.bitrate = 8000000;
  // The 1:1 ratio agrees with the 100 x 100 rectangle below.
  stored->video.CropAspectRatio = Rational(1, 1);
  stored->video.CropX = 10;
  stored->video.CropY = 20;
  stored->video.CropW = 100;
  stored->video.CropH = 100;
  stored->audio.codec = AUDIO_CODEC_AC3;
  stored->audio.bitrate = 640000;
  stored->audio.channelLayout = kChannelLayout5Point1Back;
  stored->encodeState.type = 1;
  stored->encodeState.resumeFingerprint = "fp";
  return stored;
}

TEST_F(StoredSettings, StoredCopyIsAppliedThroughTheSettersInOrder) {
  RecordingConfig config;
  // The durations are assigned by hand instead of through InitFromSource, so the recorded calls
  // are those of the restore alone.
  config.VideoDuration = 3000.0;
  config.AudioDuration = 3000.0;
  config.storedConfig = StoredCopy(1920.0, 1080.0);
  RestoreFromStoredConfig(config);
  EXPECT_EQ(config.CallNames(),
            (Calls{"SetFormat", "SetVideoCodec", "SetAudioCodec", "SetUseGPU", "SetVideoCodec", "SetChromaFormat",
                   "SetAlpha", "SetGop", "SetQuality", "SetBitrateMode", "SetBest", "VideoCrop", "SetSubtitleType",
                   "SetBitrate", "SetAudioCodec", "SetSampleRate", "SetChannelLayout", "SetAudioBitrate",
                   "SetCompressionLevel", "SetAudioQuality"}));
  EXPECT_EQ(config.dir, "/exports");
  EXPECT_EQ(config.name, "last");
  EXPECT_FALSE(config.bStoryBoard);
  EXPECT_TRUE(config.preview);
  EXPECT_TRUE(config.singleAudio);
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_MKV);
  EXPECT_EQ(config.GetVideoCodec(), VIDEO_CODEC_H265);
  EXPECT_EQ(config.video.chromaformat, EXPORT_CHROMA_422);
  EXPECT_EQ(config.video.gop, 60);
  EXPECT_EQ(config.video.bitrate, 8000000);
  EXPECT_EQ(config.video.CropX, 10);
  EXPECT_EQ(config.video.CropW, 100);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_AC3);
  EXPECT_EQ(config.GetAudioBitrate(), 640000);
  EXPECT_EQ(config.GetChannelLayout(), kChannelLayout5Point1Back);
  EXPECT_EQ(config.encodeState.resumeFingerprint, "fp");
  EXPECT_TRUE(config.HasEncodeState());
  EXPECT_FALSE(config.bHDR);  // never taken from the stored copy
}

TEST_F(StoredSettings, StoredCropIsKeptOnlyWhenItStillFits) {
  struct Case {
    const char* name;
    double storedWidth, storedHeight;
    int cropX;
    // The crop calls expected, in order; a second entry means the first rectangle was tried and
    // refused.
    Calls cropCalls;
    bool error;
  };
  // A stored crop is tried only if the stored resolution equals the current 1280 x 720. From 1920
  // x 1080 the full frame is set at once, although 10,20,100,100 would fit. In the last case 1250
  // + 100 = 1350 passes the width of 1280, so the crop is refused, an error is logged and the full
  // frame follows.
  const Case cases[] = {
      {"same size", 1280, 720, 10, {"VideoCrop=10,20,100,100"}, false},
      {"other size", 1920, 1080, 10, {"VideoCrop=0,0,1280,720"}, false},
      {"crosses the border", 1280, 720, 1250, {"VideoCrop=1250,20,100,100", "VideoCrop=0,0,1280,720"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts its own error line, so lines from the case before must go.
    CapturedLog().clear();
    RecordingConfig config;
    config.VideoDuration = 3000.0;
    config.Resolution = PairF(1280.0, 720.0);
    auto stored = StoredCopy(c.storedWidth, c.storedHeight);
    stored->video.CropX = c.cropX;
    config.storedConfig = stored;
    RestoreFromStoredConfig(config);
    Calls crops;
    for (const auto& call : config.calls)
      if (call.rfind("VideoCrop", 0) == 0) crops.push_back(call);
    EXPECT_EQ(crops, c.cropCalls);
    EXPECT_EQ(CountLog(LOG_ERR, "Restore video crop from storaged config failed(crop outside the frame), use full frame."),
              c.error ? 1 : 0);
  }
}

TEST_F(StoredSettings, StoredCopyWithoutVideoLeavesTheVideoSettings) {
  RecordingConfig config;
  config.VideoDuration = 3000.0;
  config.AudioDuration = 3000.0;
  auto stored = StoredCopy(1920.0, 1080.0);
  stored->VideoDuration = 0.0;  // an audio-only export
  config.storedConfig = stored;
  RestoreFromStoredConfig(config);
  // The copy carries a gop of 60; -1 shows that the video part was left alone while the audio part
  // was applied.
  EXPECT_EQ(config.video.gop, -1);
  EXPECT_EQ(config.GetAudioCodec(), AUDIO_CODEC_AC3);

  RecordingConfig empty;
  empty.VideoDuration = 3000.0;
  // This changes the same object the first config points to, which is harmless now that its
  // restore has run. With both durations zero nothing is taken over, not even the folder name.
  stored->AudioDuration = 0.0;
  empty.storedConfig = stored;
  RestoreFromStoredConfig(empty);
  EXPECT_TRUE(empty.calls.empty());
  EXPECT_TRUE(empty.dir.empty());
}

TEST_F(StoredSettings, InitLoadsTheStoredFileAndIgnoresAnIncompleteOrBrokenOne) {
  TempFolder folder;
  const std::string path = folder / "task.data";
  {
    RecordingConfig previous;
    previous.InitFromSource(MakeTarget(0.0, 3000.0), {}, path, false);
    previous.dir = "/exports";
    previous.name = "song";
    // Direct assignment bypasses the setters, so the values checked after loading have to come
    // through the saved file.
    previous.format = MEDIA_FORMAT_FLAC;
    previous.audio.codec = AUDIO_CODEC_FLAC;
    previous.audio.compressionLev = 4;
    // The state goes in last because SetEncodeState writes the file; a field changed after that
    // call would not be in it.
    EncodeState state;
    state.type = 2;
    previous.SetEncodeState(state);  // saves
  }
  RecordingConfig config;
  ASSERT_TRUE(config.InitFromSource(MakeTarget(0.0, 3000.0), {}, path, false));
  ASSERT_NE(config.storedConfig, nullptr);
  EXPECT_EQ(config.dir, "/exports");
  EXPECT_EQ(config.name, "song");
  EXPECT_EQ(config.GetFormat(), MEDIA_FORMAT_FLAC);
  EXPECT_EQ(config.GetCompressionLevel(), 4);
  EXPECT_EQ(config.encodeState.type, 2);

  // A "video" object without "SubtitleType" makes the stored copy empty; garbage is no better.
  for (const std::string& text : {std::string("not json"), std::string()}) {
    std::string content = text;
    // The entry without text stands for the incomplete copy: the configuration loaded above is
    // serialized and loses one member, which leaves valid JSON that parses but lacks a required
    // key.
    if (content.empty()) {
      rapidjson::Document doc;
      rapidjson::Value json = config.storedConfig->SerializeFull(doc);
      json["video"].RemoveMember("SubtitleType");
      content = CompactJsonText(json);
    }
    SerializationBase::Remove(path);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // InitFromSource reads it.
    std::ofstream(path) << content;
    RecordingConfig fresh;
    ASSERT_TRUE(fresh.InitFromSource(MakeTarget(0.0, 3000.0), {}, path, false));
    // A bad file does not fail the initialization. It leaves a stored copy that exists but has no
    // duration, the case in which a restore applies nothing.
    ASSERT_NE(fresh.storedConfig, nullptr);
    EXPECT_FALSE(HasAnyDuration(*fresh.storedConfig));
    EXPECT_TRUE(fresh.dir.empty());
    EXPECT_EQ(fresh.encodeState.type, 0);
  }
}

}  // namespace
