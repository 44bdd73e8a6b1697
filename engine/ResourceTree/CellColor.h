#pragma once
// CellColor: an RGBA colour tag for library nodes, packed into 32 bits (red in the top byte,
// alpha in the bottom one), with a JSON form (the packed value as an unsigned number) and a
// generator of random colours of a chosen brightness.
//
// Threads: every read and write of the value takes the colour's mutex; comparing two colours
// reads them one after the other and never holds both locks.

#include <cstdint>
#include <mutex>

#include <rapidjson/document.h>

#include "Base/EventManager.h"
#include "Base/SerializationBase.h"

class CellColor : public SerializationBase {
 public:
  CellColor() = default;
  CellColor(const CellColor& other);
  explicit CellColor(uint32_t value) : value_(value) {}
  CellColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  CellColor& operator=(const CellColor&) = delete;
  ~CellColor() override;

  uint32_t GetValue() const;
  uint8_t Red() const { return static_cast<uint8_t>(GetValue() >> 24); }
  uint8_t Green() const { return static_cast<uint8_t>(GetValue() >> 16); }
  uint8_t Blue() const { return static_cast<uint8_t>(GetValue() >> 8); }
  uint8_t Alpha() const { return static_cast<uint8_t>(GetValue()); }
  bool operator!=(const CellColor& other) const { return GetValue() != other.GetValue(); }

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws CellException "Deserialization color error" unless value is an unsigned 32-bit
  // integer; the colour then keeps its value.
  void Unserialize(const rapidjson::Value& value) override;

  // An opaque colour of random hue and saturation (the C library's rand, unseeded here): value
  // 99 % when bright, 33 % otherwise.
  static CellColor Random(bool bright);

 private:
  mutable std::mutex mutex_;
  uint32_t value_ = 0;  // transparent black
};

// Announces a colour change; carries nothing.
class CellColorChangeEventParams : public EventParams {
 public:
  CellColorChangeEventParams() = default;
  ~CellColorChangeEventParams() override = default;
};
