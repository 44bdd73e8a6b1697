#pragma once
// Small effect kinds, resources, streams and block timings for the effect model tests: an
// effect resource whose effects carry two int settings (one per time reference) and, when
// asked, an enable switch, accepted child kinds and an exclusive setting group; a media
// resource with chosen streams; a block timing that shifts file time by a fixed offset.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/Effect.h"
#include "Attribute/SettingGroup.h"
#include "Base/LogSink.h"
#include "Decoder/AudioEffectResource.h"
#include "Decoder/AudioStream.h"
#include "Decoder/EffectResource.h"
#include "Decoder/FileHandle.h"
#include "Decoder/InvalidResource.h"
#include "Decoder/TextEffectResource.h"
#include "Decoder/TextStream.h"
#include "Decoder/VideoStream.h"
#include "plugin_base/EffectSetting.h"

namespace effecttest {

constexpr double kDurationMs = 10000.0;

// Collects what the log sink prints at warning level and above while it lives.
class WarnCapture {
 public:
  WarnCapture() {
    lines().clear();
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int level, const char* text, const char*, int, void*) {
      if (level >= LOG_WARN) lines().emplace_back(text);
    });
  }
  ~WarnCapture() { SetLogCallback(nullptr); }
  WarnCapture(const WarnCapture&) = delete;
  WarnCapture& operator=(const WarnCapture&) = delete;
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
};

class TestKindBase {
 public:
  virtual ~TestKindBase() = default;
  virtual std::shared_ptr<Effect> Make(MediaAttribute* parent) = 0;
};

class TestEffect : public Effect {
 public:
  TestEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parent) : Effect(std::move(resource), parent) {}
  TestEffect(std::shared_ptr<EffectResource> resource, Effect* parent) : Effect(std::move(resource), parent) {}

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override {
    auto copy = dynamic_cast<TestKindBase&>(*resource).Make(parent);
    copy->Copy(SharedFromThis());
    return copy;
  }

  std::shared_ptr<EffectSetting<int>> Strength() { return GetSetting<int>(0); }
  std::shared_ptr<EffectSetting<int>> FileValue() { return GetSetting<int>(1); }
};

// What the effects of a kind carry besides the two int settings "strength" (source-block
// time, default 1) and "fileValue" (file time, default 5).
struct KindOptions {
  bool enableSwitch = false;
  bool group = false;  // exclusive "Pattern" group: None, strength, fileValue
  std::vector<std::shared_ptr<EffectResource>> childKinds;
  bool extraSetting = false;  // a third setting "extra", so the ids differ from other kinds
  bool bare = false;          // no settings at all (child kinds still taken)
};

inline KindOptions Bare() {
  KindOptions options;
  options.bare = true;
  return options;
}

template <typename Base>
class TestKindT : public Base, public TestKindBase {
 public:
  explicit TestKindT(const std::string& uuid, KindOptions options = {}) : options(std::move(options)) {
    this->SetUUID(uuid);
  }

  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>&) override {
    ++created;
    if (refuse) return nullptr;
    return Make(nullptr);
  }

  std::shared_ptr<Effect> Make(MediaAttribute* parent) override {
    auto self = std::dynamic_pointer_cast<EffectResource>(this->shared_from_this());
    auto effect = std::make_shared<TestEffect>(self, parent);
    if (options.bare) {
      for (auto& kind : options.childKinds) effect->AddChildResource(kind);
      return effect;
    }
    auto strength = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(kDurationMs), 1, nullptr,
                                                         nullptr, nullptr, effect.get());
    strength->SetBaseInfo("strength", "", "");
    effect->AddSetting(strength);
    auto fileValue = std::make_shared<EffectSetting<int>>(REFERENCE_FILE_TIME, TimeKey(kDurationMs), 5, nullptr,
                                                          nullptr, nullptr, effect.get());
    fileValue->SetBaseInfo("fileValue", "", "");
    effect->AddSetting(fileValue);
    if (options.extraSetting) {
      auto extra = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(kDurationMs), 0, nullptr,
                                                        nullptr, nullptr, effect.get());
      extra->SetBaseInfo("extra", "", "");
      effect->AddSetting(extra);
    }
    if (options.enableSwitch) {
      auto enabled = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(kDurationMs), true,
                                                           nullptr, nullptr, nullptr, effect.get());
      enabled->SetBaseInfo("enabled", "", "");
      enabled->SetEffectEnableSetting(true);
      effect->AddSetting(enabled);
    }
    for (auto& kind : options.childKinds) effect->AddChildResource(kind);
    if (options.group) {
      auto group = Effect::CreateSettingGroup(SettingGroup::kExclusive, "Pattern");
      Effect::AddNoneItem(group);
      Effect::AddSettingToGroup(group, strength);
      Effect::AddSettingToGroup(group, fileValue);
      effect->SetSettingGroup(group);
    }
    return effect;
  }

  bool Init(const std::string&) override { return true; }
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override { return image; }
  void CancelCreateThumbnail(std::shared_ptr<HostImage>&) override {}

  KindOptions options;
  bool refuse = false;  // CreateEffect answers null
  int created = 0;
};

using VideoKind = TestKindT<VideoEffectResource>;
using AudioKind = TestKindT<AudioEffectResource>;
using TextKind = TestKindT<TextEffectResource>;

template <typename Kind = VideoKind>
std::shared_ptr<Kind> MakeKind(const std::string& uuid, KindOptions options = {}) {
  return std::make_shared<Kind>(uuid, std::move(options));
}

inline std::shared_ptr<TestEffect> MakeEffect(const std::shared_ptr<TestKindBase>& kind,
                                              MediaAttribute* parent = nullptr) {
  return std::static_pointer_cast<TestEffect>(kind->Make(parent));
}

// A block timing: file time = setting time + offset; block time maps to file time the same way.
// It stands for itself in every block attribute it is given to (a clone is the same object).
class ShiftDuration : public BlockDuration {
 public:
  ShiftDuration() : BlockDuration(TimeKey(kDurationMs), false, nullptr) {}
  std::shared_ptr<IBlockDuration> Clone(BlockAttribute*) override { return shared_from_this(); }
  TimeKey GetSourceBlockDuration() override { return TimeKey(kDurationMs); }
  TimeKey GetPlayDuration() override { return TimeKey(kDurationMs); }
  bool HasCurveSpeed() override { return false; }
  bool IsReversePlay() override { return false; }
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase>) override {
    return TimeKey(time + offset);
  }
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase>) override {
    return TimeKey(time - offset);
  }
  TimeKey BlockToFile(const TimeKey& time) override { return TimeKey(time + offset); }

  double offset = 100.0;
};

// Streams whose index and kind a test chooses.
class TestVideoStream : public VideoStream {
 public:
  TestVideoStream(int index, bool coverArt) {
    index_ = index;
    coverArt_ = coverArt;
  }
  bool IsAVStream() const override { return true; }
};
class TestAudioStream : public AudioStream {
 public:
  explicit TestAudioStream(int index) { index_ = index; }
  bool IsAVStream() const override { return true; }
};
class TestTextStream : public TextStream {
 public:
  explicit TestTextStream(int index) { index_ = index; }
  bool IsAVStream() const override { return false; }
};

class TestFileHandle : public FileHandle {
 public:
  bool Open() override { return true; }
  void Close() override {}
  void* GetNativeStream() override { return nullptr; }
  std::shared_ptr<FileHandle> Clone() override { return std::make_shared<TestFileHandle>(); }
};

// A media resource with the given streams; CreateFileHandle counts its calls.
class TestMediaResource : public InvalidResource {
 public:
  explicit TestMediaResource(std::vector<std::shared_ptr<Stream>> streams, const std::string& uuid = "MEDIA")
      : streams(std::move(streams)) {
    SetUUID(uuid);
  }
  std::vector<std::shared_ptr<Stream>> GetStreams() const override { return streams; }
  std::shared_ptr<FileHandle> CreateFileHandle(int streamIndex) override {
    ++opened;
    auto handle = std::make_shared<TestFileHandle>();
    for (auto& stream : streams) {
      if (stream->Index() == streamIndex) handle->Init("media.mp4", stream);
    }
    return handle;
  }

  std::vector<std::shared_ptr<Stream>> streams;
  int opened = 0;
};

}  // namespace effecttest
