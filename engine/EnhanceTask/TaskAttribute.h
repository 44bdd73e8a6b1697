#pragma once
// TaskAttribute: what one enhancement job does: the media, the trimmed range (ms; end -1 means
// the end of the media), where and under which name the result goes, the model label, the
// export configuration and the block attribute that carries the effects.
//
// Copy construction is deep (its own configuration and block attribute); assignment is shallow
// (the two share them). IsEqual compares what makes two jobs the same job: the export file name
// and the bitrate take no part, nor the frame sizes a run records in the effects.
//
// Threads: no lock; an attribute is written by one thread at a time.

#include <memory>
#include <string>

#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"

class IBlockAttribute;
class IEncoderConfig;
class Resource;

class TaskAttribute : public SerializationBase {
 public:
  TaskAttribute();
  explicit TaskAttribute(std::shared_ptr<Resource> resource);
  TaskAttribute(const TaskAttribute& other);
  TaskAttribute& operator=(const TaskAttribute& other);
  ~TaskAttribute() override;

  static bool IsEqual(const TaskAttribute& a, const TaskAttribute& b);

  // Needs the resource, the configuration and the block attribute.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Every member is required; a missing one, or one of another JSON type than Serialize writes
  // (or any, when value is no object), throws BVException "<Key> not found in json". The
  // resource is found through CZentiqData::FindResourceByPath; none throws
  // "Can't find resource by path:<path>". Members read before a failure stay read.
  void Unserialize(const rapidjson::Value& value) override;

  std::shared_ptr<Resource> resource;
  TimeKey start{0.0};
  TimeKey end{-1.0};
  std::string exportPath;
  std::string exportFile;  // without folder and extension
  std::string modelName = "More-detail GAN v3  x4  480P";
  std::shared_ptr<IEncoderConfig> encoderConfig;
  std::shared_ptr<IBlockAttribute> blockAttribute;
};

// The ten settings a task carries from its configuration into another (a copy, or an export
// pass's own). The chroma format, bitrate mode and quality setters recompute the bitrate, so the
// bitrate is set last: a user's CBR or ABR figure reaches the encoder as it was set.
void CopyTaskEncoderSettings(IEncoderConfig& from, IEncoderConfig& to);
// Whether a and b agree on those ten settings.
bool SameTaskEncoderSettings(IEncoderConfig& a, IEncoderConfig& b);
