#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"

#include "Base/BVException.h"
#include "OpenGL/GLController/RectPoint.h"
#include "VideoBlockBaseEffect/effects/Transformer/GLTransformCtrl.h"

namespace {

[[noreturn]] void NotAvailable(const char* function, int line) {
  throw BVException("the transform effect's geometry is not available yet", function,
                    "VideoBlockBaseEffect/effects/Transformer/Transformer", line);
}

}  // namespace

Transformer::Transformer(int width, int height, std::shared_ptr<EffectResource> resource,
                         MediaAttribute* parentAttribute)
    : VideoEffect(std::move(resource), parentAttribute), width_(width), height_(height) {}

Transformer::~Transformer() = default;

std::string Transformer::GetGLCtrlName() { return "GLTransformer"; }

GLCtrlBase* Transformer::CreateGLCtrl(std::string name) {
  if (name != GetGLCtrlName()) return nullptr;
  return new GLTransformCtrl();
}

std::shared_ptr<Effect> Transformer::Clone(MediaAttribute* parent) {
  auto copy = std::make_shared<Transformer>(width_, height_, resource, parent);
  copy->uniqueName = uniqueName;
  return copy;
}

std::shared_ptr<EffectSettingBase> Transformer::GetPrimarySetting() { NotAvailable("GetPrimarySetting", __LINE__); }
PairF Transformer::GetPositionAt(const ValueKey&, const ValueKey&) { NotAvailable("GetPositionAt", __LINE__); }
PairF Transformer::GetSizeAt(const ValueKey&, const ValueKey&, const ValueKey&) { NotAvailable("GetSizeAt", __LINE__); }
ValueKey Transformer::GetSettingValueAt(const ValueKey&) { NotAvailable("GetSettingValueAt", __LINE__); }
glm::mat4 Transformer::GetMatrices(const ValueKey&, const PairF&, const PairF&, bool) {
  NotAvailable("GetMatrices", __LINE__);
}
std::shared_ptr<EffectSettingBase> Transformer::GetAnchorPositionSetting() {
  NotAvailable("GetAnchorPositionSetting", __LINE__);
}
std::vector<RectPoint> Transformer::GetHandlePoints(const ValueKey&, const CanvasInfo&) {
  NotAvailable("GetHandlePoints", __LINE__);
}
PairF Transformer::GetCanvasPositionAt(const ValueKey&, const CanvasInfo&) { NotAvailable("GetCanvasPositionAt", __LINE__); }
