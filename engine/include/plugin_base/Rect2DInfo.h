#pragma once
// Rect2DInfo: a rectangle on the canvas as a setting value. Positions are normalised canvas
// coordinates, the size a fraction of the canvas width and height (a negative component mirrors),
// angles degrees. The centre is the anchor plus centerOffset turned by anchorRotate about the
// anchor; the rectangle is turned by centerRotate about that centre. A plain rectangle has no
// offset and no anchor rotation, so its centre is the anchor.
// JSON: {"anchor": {"x","y"}, "anchorRotate", "centerOffset": {"x","y"}, "centerRotate",
// "size": {"x","y"}}, every number written as a double.
// Threads: plain value type.

#include <rapidjson/document.h>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "plugin_base/CustomSettingData.h"

class CropperRect;

class Rect2DInfo : public CustomSettingData {
 public:
  Rect2DInfo() = default;
  Rect2DInfo(const PairF& center, const PairF& size, const ValueKey& rotation) { Init(center, size, rotation); }
  // The rectangle of a crop geometry; its canvas is not part of the value.
  explicit Rect2DInfo(const CropperRect& rect);
  Rect2DInfo(const Rect2DInfo&) = default;
  Rect2DInfo(Rect2DInfo&&) noexcept = default;
  Rect2DInfo& operator=(const Rect2DInfo&) = default;
  Rect2DInfo& operator=(Rect2DInfo&&) noexcept = default;
  ~Rect2DInfo() override = default;

  // A plain rectangle: anchor = center, no anchor rotation and no offset.
  void Init(const PairF& center, const PairF& size, const ValueKey& rotation);
  // The centre of a plain rectangle, which is its anchor. Asking it of a rectangle with a centre
  // offset is a caller's error: logged, and the anchor is answered all the same.
  PairF Center() const;
  PairF Size() const { return size; }
  ValueKey Rotation() const { return centerRotate; }

  void Unserialize(const rapidjson::Value& value) override { FromJsonValue(value); }
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;
  // Nothing changes unless value is an object with all five members; then each member is read
  // only when it has its exact form (doubles, pairs of doubles), the others keep their field.
  void FromJsonValue(const rapidjson::Value& value);

  // Tolerant equality of every field.
  bool operator==(const Rect2DInfo& other) const;
  bool operator!=(const Rect2DInfo& other) const { return !(*this == other); }
  // Ordered by size.x, size.y, anchor.x, anchor.y, centerRotate, centerOffset.x, centerOffset.y,
  // anchorRotate: the first that differs decides; equal values are not less.
  bool operator<(const Rect2DInfo& other) const;
  bool operator>(const Rect2DInfo& other) const { return other < *this; }
  bool SameGeometry(const Rect2DInfo& other) const { return *this == other; }
  bool LessThan(const Rect2DInfo& other) const { return *this < other; }

  PairF anchor;
  ValueKey anchorRotate{0.0};
  PairF centerOffset;
  ValueKey centerRotate{0.0};
  PairF size;
};

rapidjson::Value ToJson(const Rect2DInfo& value, rapidjson::Document& doc);
// False, value unchanged, unless json is an object holding all five members.
bool FromJson(Rect2DInfo& value, const rapidjson::Value& json);
