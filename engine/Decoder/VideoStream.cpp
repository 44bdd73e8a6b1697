/*
 * Holds a video stream's geometry, its key-frame index and its JSON form. The display size follows
 * from the coded rotation, and frames use it when they have no texture. Key times are attached
 * once, either by SetKeyTimes directly or through Unserialize, and that step also derives the mean
 * key-frame distance. Lookups take the mutex because the index may arrive while other threads are
 * already asking.
 */
#include "Decoder/VideoStream.h"

#include <iterator>

#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/ColorParameter.h"

VideoStream::VideoStream() = default;
VideoStream::~VideoStream() = default;

PairF VideoStream::Size() const { return PairF(ValueKey(width_), ValueKey(height_)); }

PairF VideoStream::DisplaySize() const {
  // C++ remainders keep the dividend's sign, so -90 swaps as well.
  if (rotation_ % 90 == 0 && rotation_ % 180 != 0) return PairF(ValueKey(height_), ValueKey(width_));
  return Size();
}

int VideoStream::DisplayWidth() const { return DisplaySize().x.ToInt(); }
int VideoStream::DisplayHeight() const { return DisplaySize().y.ToInt(); }

bool VideoStream::HasKeyTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyTimes_ != nullptr;
}

void VideoStream::SetKeyTimes(const std::set<int64_t>& keyTimes) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetKeyTimesLocked(keyTimes);
}

// The caller must hold mutex_. It is not recursive, so locking it again here would be an error.
void VideoStream::SetKeyTimesLocked(const std::set<int64_t>& keyTimes) {
  if (keyTimes_) return;
  keyTimes_ = std::make_shared<const std::set<int64_t>>(keyTimes);
  // One key time has no gap to measure, so gop_ keeps its earlier value: -1, or the one read by
  // Unserialize.
  if (keyTimes_->size() < 2) return;
  ValueKey mean(0.0);
  auto current = keyTimes_->begin();
  auto next = std::next(current);
  for (int i = 0; i < 100 && next != keyTimes_->end(); ++i, ++current, ++next) {
    const long long gap = *next - *current;
    // Running mean, with i gaps already counted. Key times 0, 10 and 30 give (0 * 0 + 10) / 1 =
    // 10, then (10 * 1 + 20) / 2 = 15.
    mean = (mean * i + gap) / (i + 1);
  }
  gop_ = mean;
}

bool VideoStream::IsKeyTime(int64_t ticks) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyTimes_ && keyTimes_->count(ticks) != 0;
}

std::pair<int64_t, int64_t> VideoStream::KeyTimeRange(int64_t ticks, uint8_t count) const {
  // A count of zero asks for no widening at all and returns the time itself, even when no key
  // times are attached.
  if (count == 0) return {ticks, ticks};
  std::lock_guard<std::mutex> lock(mutex_);
  if (!keyTimes_ || ticks < 0) return {-1, -1};
  // With key times 0, 50, 100, 150, 200 and ticks 60, a count of 1 gives (100, 150) and a count of
  // 2 gives (50, 200). A count of 3 gives (0, 200), because each end stops at the edge of the set.
  auto first = keyTimes_->lower_bound(ticks);
  if (first == keyTimes_->end()) return {-1, -1};
  auto last = std::next(first);
  // At the last key time there is no next one, so both ends start on the same entry; ticks 200
  // with a count of 1 gives (200, 200).
  if (last == keyTimes_->end()) last = first;
  for (int i = 1; i < count; ++i) {
    if (first != keyTimes_->begin()) --first;
    if (std::next(last) != keyTimes_->end()) ++last;
  }
  return {*first, *last};
}

ValueKey VideoStream::Gop() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gop_;
}

void VideoStream::SetAuxiliaryHandle(const std::shared_ptr<void>& handle) {
  if (!auxiliaryHandle_) auxiliaryHandle_ = handle;
}

rapidjson::Value VideoStream::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object = Stream::Serialize(doc);
  object.AddMember("iWidth", width_, allocator);
  object.AddMember("iHeight", height_, allocator);
  object.AddMember("iRotate", rotation_, allocator);
  rapidjson::Value framerate;
  WriteRationalJson(framerate, framerate_, doc);
  object.AddMember("rFramerate", framerate, allocator);
  object.AddMember("eFiledOrder", fieldOrder_, allocator);
  object.AddMember("bVflip", vflip_, allocator);
  object.AddMember("bCoverArt", coverArt_, allocator);
  object.AddMember("bStatic", static_, allocator);
  object.AddMember("bAlpha", alpha_, allocator);
  object.AddMember("bHDR", hdr_, allocator);
  object.AddMember("iCodecWidth", codecWidth_, allocator);
  object.AddMember("iCodecHeight", codecHeight_, allocator);
  if (colorParams_) object.AddMember("sColorParams", colorParams_->Serialize(doc), allocator);
  // The lock is taken only now, after the colour parameters have been written, so that no foreign
  // code runs under it.
  std::lock_guard<std::mutex> lock(mutex_);
  // An unindexed stream writes no "keytime" member, which the reader tells apart from an empty
  // list.
  if (keyTimes_) {
    rapidjson::Value keyTimes(rapidjson::kArrayType);
    for (int64_t t : *keyTimes_) keyTimes.PushBack(t, allocator);
    object.AddMember("keytime", keyTimes, allocator);
  }
  rapidjson::Value gop(rapidjson::kArrayType);
  // The distance is wrapped in an array of one element, since Unserialize accepts "gop" only as an
  // array.
  gop.PushBack(gop_.Value(), allocator);
  object.AddMember("gop", gop, allocator);
  return object;
}

void VideoStream::Unserialize(const rapidjson::Value& value) {
  Stream::Unserialize(value);
  if (!value.IsObject()) return;
  const auto end = value.MemberEnd();
  auto is = [&value, &end](const char* key, bool (rapidjson::Value::*test)() const) {
    auto it = value.FindMember(key);
    return it != end && (it->value.*test)();
  };
  auto framerate = value.FindMember("rFramerate");
  // The writer gives a frame rate made from a double as a number, so both forms are read.
  const bool framerateValid =
      framerate != end && (framerate->value.IsArray() || framerate->value.IsDouble());
  // All types are checked before the first assignment, so a failure here leaves the members of
  // this class as they were. A missing member counts as mistyped, because the helper returns false
  // for it.
  if (!is("iWidth", &rapidjson::Value::IsInt) || !is("iHeight", &rapidjson::Value::IsInt) ||
      !is("iRotate", &rapidjson::Value::IsInt) || !is("eFiledOrder", &rapidjson::Value::IsInt) ||
      !is("iCodecWidth", &rapidjson::Value::IsInt) || !is("iCodecHeight", &rapidjson::Value::IsInt) ||
      !framerateValid || !is("gop", &rapidjson::Value::IsArray) || !is("bVflip", &rapidjson::Value::IsBool) ||
      !is("bCoverArt", &rapidjson::Value::IsBool) || !is("bStatic", &rapidjson::Value::IsBool) ||
      !is("bAlpha", &rapidjson::Value::IsBool) || !is("bHDR", &rapidjson::Value::IsBool)) {
    throw SerializationException("error Unserialize video stream object", "Unserialize", __FILE__, __LINE__);
  }
  width_ = value["iWidth"].GetInt();
  height_ = value["iHeight"].GetInt();
  rotation_ = value["iRotate"].GetInt();
  fieldOrder_ = value["eFiledOrder"].GetInt();
  codecWidth_ = value["iCodecWidth"].GetInt();
  codecHeight_ = value["iCodecHeight"].GetInt();
  ReadRationalJson(framerate->value, framerate_);
  vflip_ = value["bVflip"].GetBool();
  coverArt_ = value["bCoverArt"].GetBool();
  static_ = value["bStatic"].GetBool();
  alpha_ = value["bAlpha"].GetBool();
  hdr_ = value["bHDR"].GetBool();
  // Parsed before the lock is taken, so the mutex covers just the assignment.
  const ValueKey gop = UnserializeValueKey(value["gop"]);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gop_ = gop;
  }

  auto colorParams = value.FindMember("sColorParams");
  if (colorParams != end && colorParams->value.IsObject()) {
    // An object already in place is reused, which preserves its derived kind; the base kind is
    // created only when there is none.
    if (!colorParams_) colorParams_ = std::make_unique<ColorParameter>();
    // Virtual, so a derived kind reads its own keys too.
    colorParams_->Unserialize(colorParams->value);
  } else {
    // Reading into a stream that was used before must not leave the earlier colours behind.
    colorParams_.reset();
  }

  // Only a written set is attached. The key-frame reader is queued only for a stream without a
  // set, and the first set attached stays, so an empty set for a missing key would keep the
  // stream from ever being indexed.
  auto keyTime = value.FindMember("keytime");
  if (keyTime != end && keyTime->value.IsArray()) {
    std::set<int64_t> keyTimes;
    for (const auto& element : keyTime->value.GetArray()) {
      // Entries that are not integers are skipped silently; the set sorts the others and drops
      // duplicates.
      if (element.IsInt64()) keyTimes.insert(element.GetInt64());
    }
    // This must follow the assignment of gop_ above: when the set is attached and has two or more
    // entries, the mean computed from it replaces the stored distance.
    SetKeyTimes(keyTimes);
  }
}
