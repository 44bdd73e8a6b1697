#pragma once
// Helpers shared by the setting tests: JSON text in and out, member names, and a block duration
// whose answers a test chooses.

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/SerializationBase.h"
#include "Base/ValueJson.h"
#include "plugin_base/EffectSettingBase.h"

namespace settingtest {

// The setting's key times in milliseconds, in order.
inline std::vector<double> KeyTimes(EffectSettingBase& setting) {
  std::vector<double> times;
  for (const TimeKey& t : setting.GetAllKeyTime()) times.push_back(t.Value());
  return times;
}

inline std::string ToText(const rapidjson::Value& value) {
  return CompactJsonText(value);
}

// The object's compact JSON text.
inline std::string Json(SerializationBase& object) {
  rapidjson::Document doc;
  rapidjson::Value value = object.Serialize(doc);
  return ToText(value);
}

inline std::unique_ptr<rapidjson::Document> Parse(const std::string& text) {
  auto doc = std::make_unique<rapidjson::Document>();
  doc->Parse(text.c_str(), text.size());
  if (doc->HasParseError()) throw std::runtime_error("test JSON does not parse: " + text);
  return doc;
}

inline std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) names.emplace_back(it->name.GetString());
  return names;
}

inline const std::vector<std::string>& BaseKeys() {
  static const std::vector<std::string> keys{"id",
                                             "name",
                                             "describe",
                                             "uniformName",
                                             "visible",
                                             "effectEnableSetting",
                                             "mAffectDataOrgnization",
                                             "mAffectTimelineBlock",
                                             "mAffectGLCtrlGraph",
                                             "duration",
                                             "validStart",
                                             "validEnd"};
  return keys;
}

// The message of the SerializationException that f throws; "no exception" otherwise.
template <typename F>
std::string SerializationMessage(F&& f) {
  try {
    f();
  } catch (const SerializationException& e) {
    return e.Message();
  }
  return "no exception";
}

// Collects what the log sink prints at error level while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int level, const char* text, const char*, int, void*) {
      if (level >= LOG_ERR) lines().emplace_back(text);
    });
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
};

// Stands for itself in every block attribute it is given to (a clone is the same object).
class FakeBlockDuration : public BlockDuration {
 public:
  FakeBlockDuration() : BlockDuration(TimeKey(8000.0), false, nullptr) {}
  std::shared_ptr<IBlockDuration> Clone(BlockAttribute*) override { return shared_from_this(); }
  TimeKey GetSourceBlockDuration() override { return sourceDuration; }
  TimeKey GetPlayDuration() override { return playDuration; }
  bool HasCurveSpeed() override { return curveSpeed; }
  bool IsReversePlay() override { return reversed; }
  // File time is the setting time plus an offset, so a conversion is visible.
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) override {
    lastSetting = setting.get();
    return TimeKey(time + fileOffset);
  }
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) override {
    lastSetting = setting.get();
    return TimeKey(time - fileOffset);
  }

  TimeKey sourceDuration{8000.0};
  TimeKey playDuration{6000.0};
  bool curveSpeed = false;
  bool reversed = false;
  double fileOffset = 100.0;
  EffectSettingBase* lastSetting = nullptr;
};

}  // namespace settingtest
