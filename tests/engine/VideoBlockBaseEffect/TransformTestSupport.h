#pragma once
// Fixtures of the transform tests: a configuration store served through the binary's test
// table, a video stream of a given size and rotation, and a block that owns a Transformer.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "EffectTestServices.h"
#include "Decoder/VideoStream.h"
#include "PluginManager/PluginPlatformServices.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"
#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"

namespace transformtest {

// Holds ints and bools by key; every other kind answers its default.
class MapConfiguration : public CConfigurations {
 public:
  bool Load(const std::string&) override { return true; }
  bool Save() override { return true; }
  bool SetInt(const std::string& key, int value) override { return Put(key, value); }
  bool SetString(const std::string&, const std::string&) override { return false; }
  bool SetStringList(const std::string&, const std::vector<std::string>&) override { return false; }
  bool SetDouble(const std::string&, double) override { return false; }
  bool SetBool(const std::string& key, bool value) override { return Put(key, value ? 1 : 0); }
  int GetInt(const std::string& key, int fallback) override { return Get(key, fallback); }
  std::string GetString(const std::string&, const std::string& fallback) override { return fallback; }
  bool GetStringList(const std::string&, std::vector<std::string>&) override { return false; }
  double GetDouble(const std::string&, double fallback) override { return fallback; }
  bool GetBool(const std::string& key, bool fallback) override { return Get(key, fallback ? 1 : 0) != 0; }
  bool Remove(const std::string& key) override { return values_.erase(key) > 0; }
  bool HasKey(const std::string& key) override { return values_.count(key) > 0; }

 private:
  bool Put(const std::string& key, int value) {
    values_[key] = value;
    return true;
  }
  int Get(const std::string& key, int fallback) const {
    auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
  }
  std::map<std::string, int> values_;
};

inline CConfigurations*& ServedConfiguration() {
  static CConfigurations* configuration = nullptr;
  return configuration;
}

// Serves configuration (null: the service answers -1, as without a store) until the next call.
inline void ServeConfiguration(CConfigurations* configuration) {
  ServedConfiguration() = configuration;
  effecttest::InstallTestService("GetConfiguration", [](void* data) -> int32_t {
    if (!ServedConfiguration()) return -1;
    static_cast<ConfigurationRequest*>(data)->configuration = ServedConfiguration();
    return 0;
  });
}

class TestVideoStream : public VideoStream {
 public:
  bool IsAVStream() const override { return true; }
};

inline std::shared_ptr<VideoStream> MakeStream(int width, int height, int rotation) {
  TestVideoStream blank;
  rapidjson::Document doc;
  rapidjson::Value value = blank.Serialize(doc);
  value["iWidth"].SetInt(width);
  value["iHeight"].SetInt(height);
  value["iRotate"].SetInt(rotation);
  auto stream = std::make_shared<TestVideoStream>();
  stream->Unserialize(value);
  return stream;
}

struct TransformBlock {
  std::shared_ptr<Transformer> transformer;
  std::shared_ptr<VideoAttribute> video;
  std::shared_ptr<BlockAttribute> attribute;
  std::shared_ptr<Block> block;
};

// A 4 s block (source-block time, milliseconds) whose video attribute holds one Transformer.
inline TransformBlock MakeTransformBlock(std::shared_ptr<VideoStream> stream = nullptr) {
  TransformBlock b;
  auto resource = std::make_shared<TransformerResource>();
  b.transformer = std::make_shared<Transformer>(TimeKey(0.0), TimeKey(4000.0), resource, nullptr);
  b.video = std::make_shared<VideoAttribute>(nullptr, stream, EffectList{b.transformer});
  b.attribute = BlockAttribute::Create(nullptr, TimeKey(4000.0), false, {b.video});
  b.block = std::make_shared<Block>(nullptr, b.attribute);
  return b;
}

}  // namespace transformtest
