/*
 * Gives the block tests a scaffold in which an edit of a block duration leaves evidence to assert
 * on. TestBlock builds a block attribute around one recording media attribute, takes the duration
 * out of it and collects the events the sender passes on, while the recorder keeps paired file and
 * block reports in order of arrival. LogCapture holds its texts and level in function statics, so
 * captures share one buffer and the latest one built decides the level. DurationJson and Segments
 * turn a duration's state into plain values that can be compared before and after an edit.
 */
#pragma once
// Helpers of the block tests: a block attribute over a fresh block duration whose media attribute
// records every report of moved time, a video stream of a chosen frame rate, log capture and
// JSON text.

#include <rapidjson/document.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "Decoder/VideoStream.h"

namespace blocktest {

// Collects the texts logged at or above a level while it lives.
class LogCapture {
 public:
  // The buffer is emptied here and not on destruction, so the texts can still be read after the
  // capture is gone. The callback captures nothing, which is why the lines and the level have to
  // be static.
  explicit LogCapture(int minLevel = LOG_WARN) {
    lines().clear();
    level() = minLevel;
    InitLog(LOG_DEBUG, 4096, nullptr);
    SetLogCallback([](void*, int messageLevel, const char* text, const char*, int, void*) {
      if (messageLevel >= level()) lines().emplace_back(text);
    });
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  // Matches a whole logged text; a part of one does not count.
  static bool Contains(const std::string& text) {
    for (const auto& line : lines()) {
      if (line == text) return true;
    }
    return false;
  }

 private:
  static int& level() {
    static int minimum = LOG_WARN;
    return minimum;
  }
};

// Carries a frame rate and nothing to decode, which is enough for code that asks the stream for
// its frame time.
class TestVideoStream : public VideoStream {
 public:
  explicit TestVideoStream(Rational rate) { framerate_ = rate; }
  bool IsAVStream() const override { return true; }
};

// Records what the block duration reports through its block attribute.
class RecordingAttribute : public VideoAttribute {
 public:
  RecordingAttribute(const std::string& name, std::shared_ptr<Stream> stream)
      : VideoAttribute(nullptr, std::move(stream), EffectList{}) {
    SetNames(name, name, name);
  }
  // The overrides record and do not call the base class, so a report has no other effect here.
  void BlockCut(const CutInfo& file, const CutInfo& block) override { cuts.emplace_back(file, block); }
  void BlockStretch(const StretchedInfoVec& file, const StretchedInfoVec& block) override {
    stretches.emplace_back(file, block);
  }
  void SetDurations(const TimeKey& file, const TimeKey& block) override { totals.emplace_back(file, block); }
  void Clear() {
    cuts.clear();
    stretches.clear();
    totals.clear();
  }

  std::vector<std::pair<CutInfo, CutInfo>> cuts;
  std::vector<std::pair<StretchedInfoVec, StretchedInfoVec>> stretches;
  std::vector<std::pair<TimeKey, TimeKey>> totals;
};

// A block attribute with one "VideoAttribute" over a new block duration; `duration` is the
// block attribute's own clone, the one every edit works on.
struct TestBlock {
  TestBlock(double defaultMs, bool withCurve, Rational frameRate = Rational(0, 0)) {
    events = std::make_shared<EventManagerSender>();
    // The handler is registered before the attribute is created, so events sent during creation
    // are collected too. Parameters of another type are stored as null pointers.
    events->Add(
        [](void* user, std::shared_ptr<EventParams> params) {
          static_cast<TestBlock*>(user)->sent.push_back(std::dynamic_pointer_cast<AttributeEvent>(params));
        },
        this, "test");
    std::shared_ptr<Stream> stream;
    // Without a valid rate the stream stays null and the video attribute has no frame rate to
    // offer.
    if (frameRate.IsValid()) stream = std::make_shared<TestVideoStream>(frameRate);
    video = std::make_shared<RecordingAttribute>("VideoAttribute", stream);
    attribute = BlockAttribute::Create(events, TimeKey(defaultMs), withCurve, {video});
    duration = std::dynamic_pointer_cast<BlockDuration>(attribute->GetBlockDuration());
    if (!duration) throw std::runtime_error("the block attribute holds no BlockDuration");
  }
  // The event sender holds the address of this object, so a copy would leave events going to the
  // original.
  TestBlock(const TestBlock&) = delete;
  TestBlock& operator=(const TestBlock&) = delete;

  std::shared_ptr<BlockCurveSpeed> curve() const { return duration->GetCurveSpeed(); }

  std::shared_ptr<EventManagerSender> events;
  std::shared_ptr<RecordingAttribute> video;
  std::shared_ptr<BlockAttribute> attribute;
  std::shared_ptr<BlockDuration> duration;
  std::vector<std::shared_ptr<AttributeEvent>> sent;
};

inline std::string ToText(const rapidjson::Value& value) {
  return CompactJsonText(value);
}

// The values live in the document's own allocator, so the document must outlive their use. Passing
// *Parse(...) as an argument is fine, because the temporary lasts until the full expression ends.
inline std::unique_ptr<rapidjson::Document> Parse(const std::string& text) {
  auto doc = std::make_unique<rapidjson::Document>();
  doc->Parse(text.c_str(), text.size());
  if (doc->HasParseError()) throw std::runtime_error("test JSON does not parse: " + text);
  return doc;
}

inline std::string DurationJson(BlockDuration& duration) {
  // The document is declared before the value so that it is destroyed after it; it serves the
  // value as allocator.
  rapidjson::Document doc;
  rapidjson::Value value = duration.ToJson(doc);
  return ToText(value);
}

// (blockStart, blockDuration, fileStart, fileDuration, frozen) of every segment, in order.
struct SegmentRow {
  double blockStart;
  double blockLength;
  double fileStart;
  double fileLength;
  bool frozen;
  // Times match within a thousandth of a millisecond unit: 2000.0005 equals 2000, 2000.002 does
  // not. The frozen flag must match exactly.
  bool operator==(const SegmentRow& o) const {
    auto near = [](double a, double b) { return a - b < 1e-3 && b - a < 1e-3; };
    return near(blockStart, o.blockStart) && near(blockLength, o.blockLength) && near(fileStart, o.fileStart) &&
           near(fileLength, o.fileLength) && frozen == o.frozen;
  }
};

// Lets a failed comparison print readable rows, such as {block 2000+1000, file 2000+1000, frozen}.
inline std::ostream& operator<<(std::ostream& out, const SegmentRow& r) {
  return out << "{block " << r.blockStart << "+" << r.blockLength << ", file " << r.fileStart << "+" << r.fileLength
             << (r.frozen ? ", frozen}" : "}");
}

inline std::vector<SegmentRow> Segments(const BlockDuration& duration) {
  std::vector<SegmentRow> rows;
  for (const auto& [key, s] : duration.GetBlockSegments()) {
    rows.push_back({s->blockStart.Value(), s->blockDuration.Value(), s->fileStart.Value(), s->fileDuration.Value(),
                    s->frozenFrame != nullptr});
  }
  return rows;
}

}  // namespace blocktest
