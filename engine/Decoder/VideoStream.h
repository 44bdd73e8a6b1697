#pragma once
// A video stream: picture size and rotation, frame rate, field order, flags, coded size,
// colour parameters and the key-frame times with their mean distance.
//
// Threads: mutex_ guards keyTimes_ and gop_ (HasKeyTimes, SetKeyTimes, IsKeyTime,
// KeyTimeRange, Gop), because the key-frame reader attaches them while decoder threads ask.
// Everything else is written by one thread before the stream is shared.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "Base/PairF.h"
#include "Decoder/Stream.h"

class ColorParameter;

class VideoStream : public Stream {
 public:
  VideoStream();
  ~VideoStream() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads the Stream members first. Throws SerializationException
  // "error Unserialize video stream object" when a member of its own is missing or mistyped;
  // the Stream members are read by then. The frame rate is taken in both forms its writer
  // produces. Colour parameters are removed when "sColorParams" is absent; key times are
  // attached (through SetKeyTimes) only when "keytime" is written.
  void Unserialize(const rapidjson::Value& value) override;
  // The decoder's video kind keeps this answer.
  virtual int Variant() const { return -1; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Rotation() const { return rotation_; }
  int CodecWidth() const { return codecWidth_; }
  int CodecHeight() const { return codecHeight_; }
  Rational Framerate() const { return framerate_; }
  bool IsVflip() const { return vflip_; }
  bool IsCoverArt() const { return coverArt_; }
  bool IsStatic() const { return static_; }
  bool IsAlphaValid() const { return alpha_; }
  bool IsHDR() const { return hdr_; }
  // Field order neither unknown (0) nor progressive (1).
  bool NeedDeinterlacing() const { return fieldOrder_ != 0 && fieldOrder_ != 1; }
  // Null without colour parameters; the stream keeps ownership.
  ColorParameter* ColorParams() const { return colorParams_.get(); }

  PairF Size() const;
  // The size after rotation: width and height swap for 90 and 270 degrees.
  PairF DisplaySize() const;
  int DisplayWidth() const;
  int DisplayHeight() const;

  bool HasKeyTimes() const;
  // Attaches a copy once (also an empty set) and, from two entries on, sets the mean
  // key-frame distance from the first 100 gaps at most. Later calls change nothing.
  void SetKeyTimes(const std::set<int64_t>& keyTimes);
  bool IsKeyTime(int64_t ticks) const;
  // Key times around a time stamp: the first key time at or after it and the next one,
  // widened by one key time on each side per extra count; (-1, -1) when there is none.
  std::pair<int64_t, int64_t> KeyTimeRange(int64_t ticks, uint8_t count) const;
  // Mean key-frame distance in ticks; -1 until known.
  ValueKey Gop() const;

  bool IsAuxiliary() const { return auxiliary_; }
  void SetAuxiliary(bool auxiliary) { auxiliary_ = auxiliary; }
  bool HasAuxiliaryHandle() const { return auxiliaryHandle_ != nullptr; }
  std::shared_ptr<void> AuxiliaryHandle() const { return auxiliaryHandle_; }
  // Only sets the handle while it is empty.
  void SetAuxiliaryHandle(const std::shared_ptr<void>& handle);

 protected:
  void SetKeyTimesLocked(const std::set<int64_t>& keyTimes);

  int width_ = -1;  // displayed width before rotation
  int height_ = -1;
  int rotation_ = 0;  // clockwise degrees
  Rational framerate_{0, 1};
  int fieldOrder_ = 0;  // FFmpeg's AVFieldOrder
  bool vflip_ = false;
  bool coverArt_ = false;
  bool static_ = false;
  bool alpha_ = false;
  bool hdr_ = false;
  std::unique_ptr<ColorParameter> colorParams_;
  int codecWidth_ = -1;
  int codecHeight_ = -1;

  // Guards keyTimes_ and gop_. Nothing else is taken while it is held.
  mutable std::mutex mutex_;
  std::shared_ptr<const std::set<int64_t>> keyTimes_;  // ticks from the start info
  ValueKey gop_{-1.0};

  bool auxiliary_ = false;
  std::shared_ptr<void> auxiliaryHandle_;
};
