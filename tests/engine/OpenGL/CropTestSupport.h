#pragma once
// The simple crop effect on a video attribute whose stream has a chosen display size, for the
// crop effect and crop control tests.

#include <memory>

#include "Attribute/VideoAttribute.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLController/SimpleCropperResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"

class SizedVideoStream : public VideoStream {
 public:
  SizedVideoStream(int width, int height) {
    width_ = width;
    height_ = height;
  }
  bool IsAVStream() const override { return false; }
};

struct AttachedCropper {
  std::shared_ptr<VideoAttribute> attribute;
  std::shared_ptr<SimpleCropper> cropper;
};

// A crop effect made by its resource; on an attribute with a stream of width x height unless
// width is 0 (then unattached).
inline AttachedCropper MakeCropper(int width = 1920, int height = 1080) {
  auto resource = std::make_shared<SimpleCropperResource>();
  auto cropper = std::dynamic_pointer_cast<SimpleCropper>(resource->CreateEffect(nullptr));
  AttachedCropper made{nullptr, cropper};
  if (width > 0) {
    made.attribute = std::make_shared<VideoAttribute>(nullptr, std::make_shared<SizedVideoStream>(width, height),
                                                      EffectList{cropper});
  }
  return made;
}

inline void SetCropRect(SimpleCropper& cropper, const PairF& centre, const PairF& size) {
  cropper.GetRectSetting()->SetValue(TimeKey(0.0), Rect2DInfo(centre, size, 0.0));
}

inline Rect2DInfo CropRect(SimpleCropper& cropper) { return cropper.GetRectSetting()->GetValue(TimeKey(0.0)); }
