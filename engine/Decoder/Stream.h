#pragma once
// One elementary stream of a media resource: index in the file, duration (ms), time base,
// language and where its time stamps start. The decoder derives its own kinds from the
// video, audio and text streams and fills the fields directly.
//
// Threads: filled by one thread during the resource's set-up; afterwards only the start values
// and the duration change (AlignStart, first packet and frame recording). The start values are
// read meanwhile by the key time scan, so they are handed over under a lock.
// Ownership: shared by the resource, its file handles, decoders and players; the owner
// back-pointer does not keep the resource alive.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <rapidjson/document.h>

#include "Base/Rational.h"
#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"

class Resource;

// An array of exactly one number. Throws SerializationException "unserializ valuekey error".
ValueKey UnserializeValueKey(const rapidjson::Value& value);
// A floating-point number (an integer literal does not count). Throws
// SerializationException "unserializ timekey error".
TimeKey UnserializeTimeKey(const rapidjson::Value& value);

class Stream : public SerializationBase {
 public:
  Stream();
  ~Stream() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // A value that is not an object changes nothing. Otherwise throws SerializationException
  // "error unserialize stream object" unless index, duration, timebase and lang are there
  // with their types. The time base is taken in both forms its writer produces.
  void Unserialize(const rapidjson::Value& value) override;
  // True for the kinds that carry frames (video, audio), false for text.
  virtual bool IsAVStream() const = 0;

  int Index() const { return index_; }
  TimeKey Duration() const { return duration_; }
  Rational TimeBase() const { return timeBase_; }
  std::string Language() const { return language_; }

  // Time stamps in time-base ticks; null until known. The setters replace the shared value,
  // so copies handed out earlier keep the old one.
  std::shared_ptr<int64_t> FirstPacket() const { return Load(firstPacket_); }
  std::shared_ptr<int64_t> StartInfo() const { return Load(startInfo_); }
  std::shared_ptr<int64_t> StartFrame() const { return Load(startFrame_); }
  void SetFirstPacket(int64_t ticks) { Store(firstPacket_, ticks); }
  void SetStartInfo(int64_t ticks) { Store(startInfo_, ticks); }
  void SetStartFrame(int64_t ticks) { Store(startFrame_, ticks); }
  bool HasStartFrame() const;

  void SetOwner(Resource* owner) { owner_ = owner; }
  // Null when there is no owner or it is being destroyed.
  std::shared_ptr<Resource> Owner() const;

  // Ticks to ms; a rate that is not positive means the time base.
  TimeKey FrameToTime(int64_t ticks, Rational rate = Rational(0, 0)) const;
  // Ms to ticks, truncated (snapped within tolerance); the rate is chosen as in FrameToTime.
  int64_t TimeToFrame(TimeKey time, Rational rate = Rational(0, 0)) const;
  // The start time stamp in ms; 0 without one.
  TimeKey StartTimeMs() const;
  // Moves the start back to an earlier common start time (ms); later times change nothing.
  void AlignStart(TimeKey time);

 private:
  // One of the three start pointers, read or replaced under their lock.
  std::shared_ptr<int64_t> Load(const std::shared_ptr<int64_t>& field) const;
  void Store(std::shared_ptr<int64_t>& field, int64_t ticks);

 protected:
  int index_ = 0;
  TimeKey duration_{0.0};
  Rational timeBase_{-1, -1};
  std::string language_;
  // Guards the three pointers below (not the values they point to).
  mutable std::mutex startMutex_;
  std::shared_ptr<int64_t> firstPacket_;
  std::shared_ptr<int64_t> startInfo_;   // time origin of the stream's key times
  std::shared_ptr<int64_t> startFrame_;  // ticks from the start info to the first decoded frame
  Resource* owner_ = nullptr;
};
