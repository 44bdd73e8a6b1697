/*
 * Converts a stream's time stamps between ticks and milliseconds, guards its start values and
 * saves or restores its description. The start values are shared pointers that Load and Store
 * exchange under startMutex_, with null meaning not known yet. AlignStart moves the origin and
 * corrects the first-frame offset and the duration to match.
 */
#include "Decoder/Stream.h"

#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/Resource.h"

ValueKey UnserializeValueKey(const rapidjson::Value& value) {
  if (!value.IsArray() || value.Size() != 1 || !value[0].IsNumber()) {
    throw SerializationException("unserializ valuekey error", "UnserializeValueKey", __FILE__, __LINE__);
  }
  return ValueKey(value[0].GetDouble());
}

TimeKey UnserializeTimeKey(const rapidjson::Value& value) {
  if (!value.IsDouble()) {
    throw SerializationException("unserializ timekey error", "UnserializeTimeKey", __FILE__, __LINE__);
  }
  return TimeKey(value.GetDouble());
}

Stream::Stream() = default;
Stream::~Stream() = default;

// The field comes in by reference so that the pointer is copied inside the lock; passing it by
// value would read it before the lock is taken.
std::shared_ptr<int64_t> Stream::Load(const std::shared_ptr<int64_t>& field) const {
  std::lock_guard<std::mutex> lock(startMutex_);
  return field;
}

void Stream::Store(std::shared_ptr<int64_t>& field, int64_t ticks) {
  auto value = std::make_shared<int64_t>(ticks);
  std::lock_guard<std::mutex> lock(startMutex_);
  field.swap(value);  // the old value goes after the lock
}

bool Stream::HasStartFrame() const {
  // Both pointers are tested under one lock, because two separate Load calls could straddle a
  // change.
  std::lock_guard<std::mutex> lock(startMutex_);
  return startInfo_ != nullptr && startFrame_ != nullptr;
}

std::shared_ptr<Resource> Stream::Owner() const {
  if (owner_ == nullptr) return nullptr;
  // Gives null once the last shared owner is gone, even while the destructor is still running. The
  // raw pointer must still refer to an existing Resource when this is called.
  return owner_->weak_from_this().lock();
}

TimeKey Stream::FrameToTime(int64_t ticks, Rational rate) const {
  // The default rate of 0/0 is not positive and so selects the time base. At 1/90000, 45000 ticks
  // give 500 ms.
  const Rational& r = rate.IsPositive() ? rate : timeBase_;
  return TimeKey(((1.0 * r.ToValueKey()) * static_cast<long long>(ticks)) * 1000);
}

int64_t Stream::TimeToFrame(TimeKey time, Rational rate) const {
  const Rational& r = rate.IsPositive() ? rate : timeBase_;
  // The inverse of FrameToTime: 500 ms at 1/90000 gives 45000 ticks.
  return ((1.0 / r.ToValueKey()) * time / 1000).ToIntImpl();
}

TimeKey Stream::StartTimeMs() const {
  std::shared_ptr<int64_t> start = StartInfo();
  return start ? FrameToTime(*start) : TimeKey(0.0);
}

// The first frame keeps its absolute position while the origin moves. At 1/90000 with start 9000
// and first-frame offset 0, aligning to 0 ms gives delta -9000: the offset becomes 9000 and the
// duration grows by 100 ms. Without a start the old origin counts as 0 and any target is accepted.
void Stream::AlignStart(TimeKey time) {
  const int64_t target = TimeToFrame(time);
  auto moved = std::make_shared<int64_t>(target);
  int64_t delta = 0;
  {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (startInfo_ && target >= *startInfo_) return;
    delta = target - (startInfo_ ? *startInfo_ : 0);
    // In place: the decoders hold copies of this value and must see the move.
    if (startFrame_) *startFrame_ -= delta;
    // Replaced, not written through, so copies of the start handed out earlier keep the old
    // origin.
    startInfo_.swap(moved);
  }
  duration_ -= FrameToTime(delta);
}

rapidjson::Value Stream::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  // A negative index survives the trip: -1 is written as 4294967295, passes the IsUint test on
  // reading and is cast back to -1.
  object.AddMember("index", static_cast<unsigned>(index_), allocator);
  object.AddMember("duration", duration_.Value(), allocator);
  rapidjson::Value timeBase;
  WriteRationalJson(timeBase, timeBase_, doc);
  object.AddMember("timebase", timeBase, allocator);
  object.AddMember("lang", rapidjson::Value(language_.c_str(), allocator), allocator);
  // Each pointer is fetched once, so the null test and the dereference see the same value even if
  // a setter replaces the field in between.
  const std::shared_ptr<int64_t> firstPacket = FirstPacket(), startInfo = StartInfo(), startFrame = StartFrame();
  if (firstPacket) object.AddMember("first_packet", static_cast<int64_t>(*firstPacket), allocator);
  if (startInfo) object.AddMember("start_packet", static_cast<int64_t>(*startInfo), allocator);
  if (startFrame) object.AddMember("start_frame", static_cast<int64_t>(*startFrame), allocator);
  return object;
}

void Stream::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  auto index = value.FindMember("index");
  auto duration = value.FindMember("duration");
  auto timeBase = value.FindMember("timebase");
  auto language = value.FindMember("lang");
  const auto end = value.MemberEnd();
  // The writer gives a time base made from a double as a number, so both forms are read.
  if (index == end || !index->value.IsUint() || duration == end || !duration->value.IsDouble() ||
      timeBase == end || !(timeBase->value.IsArray() || timeBase->value.IsDouble()) || language == end ||
      !language->value.IsString()) {
    throw SerializationException("error unserialize stream object", "Unserialize", __FILE__, __LINE__);
  }
  index_ = static_cast<int>(index->value.GetUint());
  // Cannot throw here, as IsDouble was checked above.
  duration_ = UnserializeTimeKey(duration->value);
  ReadRationalJson(timeBase->value, timeBase_);
  language_.assign(language->value.GetString(), language->value.GetStringLength());
  // These keys are optional: a missing or non-integer one leaves the current value in place and
  // does not clear it.
  auto readTicks = [this, &value, &end](const char* key, std::shared_ptr<int64_t>& target) {
    auto it = value.FindMember(key);
    if (it != end && it->value.IsInt64()) Store(target, it->value.GetInt64());
  };
  readTicks("first_packet", firstPacket_);
  readTicks("start_packet", startInfo_);
  readTicks("start_frame", startFrame_);
}
