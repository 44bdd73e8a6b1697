#pragma once
// EncodeState: the resume state of an interrupted export, recorded by the output writer and
// saved with the export configuration. type 0 means there is none.
// JSON: {"type": int, "segsPath": string, "gifPending": bool, "resumeFingerprint": string,
// "lightLevels": {"maxCLL": int, "maxFALL": int}}, the last only once an HDR export measured them.

#include <rapidjson/fwd.h>

#include <string>

#include "Base/SerializationBase.h"
#include "Encoder/Video/ContentLightLevels.h"

class EncodeState : public SerializationBase {
 public:
  EncodeState() = default;
  EncodeState(const EncodeState&) = default;
  EncodeState& operator=(const EncodeState&) = default;
  EncodeState(EncodeState&&) = default;
  EncodeState& operator=(EncodeState&&) = default;
  ~EncodeState() override = default;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Starts from an empty state; members that are absent or of another type stay empty.
  void Unserialize(const rapidjson::Value& value) override;

  int type = 0;                   // 0: no resume state; other kinds belong to the output writer
  std::string segsPath;           // the export's segment cache folder
  bool gifPending = false;        // the first of two GIF stages is done, the second still to come
  std::string resumeFingerprint;  // the encoding settings the segments were written with
  // The light levels of every picture of an HDR export up to the segments written (at least), so
  // that a resumed pass, which measures only what it encodes, writes those of the whole file.
  bool hasLightLevels = false;
  ContentLightLevels lightLevels;
};
