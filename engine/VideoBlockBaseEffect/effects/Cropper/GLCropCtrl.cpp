/*
 * Turns mouse and key events into crop settings and paints the frame over the block. A press loads
 * the settings into editRect and starts a drag there, each move writes the dragged frame back, and
 * release or abandon goes through RestoreStart, which first puts the press values back. Only a
 * release that changed something then writes the final values again, inside a continuous setting
 * that becomes the undo command. Settings are read through LoadRect and written through WriteRect,
 * at the time that LoadRect left in editRect.
 */
#include "VideoBlockBaseEffect/effects/Cropper/GLCropCtrl.h"

#include <cmath>
#include <vector>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Base/Math2D.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/PlayerColorF.h"
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

constexpr MouseButton kLeftButton = 1;
constexpr KeyValue kGLCropCtrlEscapeKey = 0x1000000;

}  // namespace

GLCropCtrl::GLCropCtrl() = default;
GLCropCtrl::~GLCropCtrl() = default;

std::string GLCropCtrl::GetName() const { return "GLCropCtrl"; }

std::shared_ptr<Cropper> GLCropCtrl::GetCropper() { return std::dynamic_pointer_cast<Cropper>(GetEffect()); }

bool GLCropCtrl::IsCropEnabled() {
  std::shared_ptr<Cropper> cropper = GetCropper();
  return cropper && cropper->GetEnableSetting()->GetValue(TimeKey(0.0));
}

void GLCropCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  OrderedLock lock(*this);
  BindEffect(std::move(effect));
  LoadRect(GetSettingTime(nullptr, nullptr, nullptr));
}

// A false return leaves the rectangle as it was. While the target is being dragged its frame is
// kept, because SetFromEdges does nothing then, but its load time and block info are still
// replaced.
bool GLCropCtrl::LoadRect(const ValueKey& time, CropperRect* target) {
  OrderedLock lock(*this);
  CropperRect& rect = target ? *target : editRect;
  std::shared_ptr<Cropper> cropper = GetCropper();
  if (time < 0.0 || !cropper) return false;
  PairF centre, size;
  ValueKey rotation;
  GetBlockRect(centre, size, rotation);
  rect.SetBlockInfo(TimeKey(time), size, Math2D::DegreeToRadian(rotation));
  CanvasInfo canvas(size * GetScaleFactor(), GetViewScale());
  // A mirrored block has a negative size component. The canvas needs plain pixel lengths, while
  // SetBlockInfo above got the signed size so that cursors can be mirrored.
  canvas.width = std::abs(canvas.width);
  canvas.height = std::abs(canvas.height);
  const TimeKey t(time);
  const ValueKey angle(static_cast<double>(cropper->GetRotateSetting()->GetValue(t).angle));
  rect.SetFromEdges(cropper->GetLeftSetting()->GetValue(t), cropper->GetRightSetting()->GetValue(t),
                    cropper->GetTopSetting()->GetValue(t), cropper->GetBottomSetting()->GetValue(t),
                    cropper->GetAspectAt(t), angle, canvas);
  return true;
}

void GLCropCtrl::WriteRect(const Rect2DInfo& rect, const ValueKey& rotation) {
  std::shared_ptr<Cropper> cropper = GetCropper();
  const TimeKey t = editRect.GetTime();
  // The load time starts at -1, so nothing is written until a LoadRect has succeeded.
  if (!cropper || t < 0.0) return;
  const CropperRect::Edges edges = CropperRect::GetEdges(rect.anchor, rect.size);
  // The left inset alone decides whether the crop counts as keyed; keys are added at t before the
  // five values are written there.
  if (cropper->GetLeftSetting()->HasKeyTime()) cropper->AddCropKeys(t);
  cropper->GetLeftSetting()->SetValue(t, edges.left);
  cropper->GetRightSetting()->SetValue(t, edges.right);
  cropper->GetTopSetting()->SetValue(t, edges.top);
  cropper->GetBottomSetting()->SetValue(t, edges.bottom);
  cropper->GetRotateSetting()->SetValue(t, Angle(static_cast<float>(rotation.Value())));
}

bool GLCropCtrl::mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive() || !IsCropEnabled() || button != kLeftButton) return false;
  LoadRect(GetSettingTime(nullptr, nullptr, nullptr));
  const bool ok = editRect.StartFix(ScreenToBlock(point), modifiers, shape);
  if (ok) {
    if (std::shared_ptr<Cropper> cropper = GetCropper()) {
      // Editing mode is switched on for this processing mode only, whereas RestoreStart switches
      // it off whatever the mode.
      if (cropper->GetModeSetting()->GetValue(editRect.GetTime()) == CROP_PROCESSING_PLACE) {
        cropper->SetCropEditing(true);
        RequestRender();
      }
    }
  }
  return ok;
}

bool GLCropCtrl::mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive() || !IsCropEnabled()) return false;
  const PairF mapped = ScreenToBlock(point);
  // With no button held this is a hover: the frame is reloaded to follow outside changes, and only
  // the cursor shape is worked out.
  if (button == 0) {
    LoadRect(GetSettingTime(nullptr, nullptr, nullptr));
    editRect.HitTest(mapped, shape, false);
    return true;
  }
  // Fix returns false when no drag runs, so moving with a button held after an abandoned drag
  // writes nothing.
  if (editRect.Fix(mapped, modifiers, shape)) {
    WriteRect(Rect2DInfo(editRect), editRect.GetRotation());
    NotifyEffectChanged();
    RequestRender();
  }
  return true;
}

std::shared_ptr<Rect2DInfo> GLCropCtrl::RestoreStart(const PairF& point, MouseShape& shape, bool& changed) {
  // The press rotation must be read before EndFix forgets the drag.
  const bool fixing = editRect.IsFixing();
  // The stored image rotation is minus the crop angle, so the sign is flipped for WriteRect: a
  // stored -15 is written as 15 degrees.
  const ValueKey startRotation = fixing ? -editRect.started->startImageRotation : editRect.GetRotation();
  std::shared_ptr<Rect2DInfo> start;
  changed = editRect.EndFix(point, shape, start);
  if (std::shared_ptr<Cropper> cropper = GetCropper()) cropper->SetCropEditing(false);
  // Back to the press values, the rotation included: a rotation drag must not survive an
  // abandon, and the undo command of a finished drag must cover it.
  if (start) WriteRect(*start, startRotation);
  return start;
}

bool GLCropCtrl::mouseRelease(const PairF& point, MouseButton, int, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive() || !IsCropEnabled()) return false;
  // Without a drag, start stays null and changed false, so a stray release writes no values and
  // pushes no command.
  const ValueKey finalRotation = editRect.GetRotation();
  bool changed = false;
  RestoreStart(point, shape, changed);
  std::shared_ptr<Cropper> cropper = GetCropper();
  if (changed && cropper) {
    // The settings hold the press values again by now, while editRect still holds the final frame.
    // Writing that frame between Begin and End makes the command span the whole drag rather than
    // its last move.
    cropper->BeginContinuousSetting("GLCropCtrl");
    WriteRect(Rect2DInfo(editRect), finalRotation);
    PushCommand(cropper->EndContinuousSetting(true));
  }
  RequestRender();
  return false;
}

bool GLCropCtrl::mouseDoubleClick(const PairF&, MouseButton, int, MouseShape&) { return false; }

bool GLCropCtrl::keyPress(const PairF& point, KeyValue key, int, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive() || !IsCropEnabled() || key != kGLCropCtrlEscapeKey) return false;
  CommitEditing(false);
  editRect.HitTest(point, shape, false);
  return false;
}

bool GLCropCtrl::focusOut() {
  OrderedLock lock(*this);
  CommitEditing(false);
  return false;
}

// The point, the scratch cursor and the changed result serve only to satisfy RestoreStart, and the
// flag is ignored. When no drag runs, no setting value is written.
void GLCropCtrl::CommitEditing(bool) {
  MouseShape scratch(MOUSE_SHAPE_ARROW, 1.0);
  bool changed = false;
  RestoreStart(PairF(0.0, 0.0), scratch, changed);
  RequestRender();
}

void GLCropCtrl::Draw(ValueKey) {
  OrderedLock lock(*this);
  if (!IsEnabled() || !IsCropEnabled()) return;
  GLCtrlPainter* painter = GetPainter();
  painter->Begin(GetViewScale());
  const ValueKey time = GetSettingTime2(nullptr, nullptr, nullptr);
  // Loading into drawRect leaves editRect's frame and load time alone, so a repaint during a drag
  // cannot change where WriteRect writes.
  if (time >= 0.0 && LoadRect(time, &drawRect)) {
    const PairF canvas = GetCanvasSize();
    const Rect2DInfo r(drawRect);
    PairF blockCentre, blockSize;
    ValueKey blockRotation;
    GetBlockRect(blockCentre, blockSize, blockRotation);
    const PairF blockPixels = blockSize * GetScaleFactor();
    const ValueKey a = Math2D::DegreeToRadian(blockRotation);
    painter->DrawRect(MapPoint(blockCentre) * canvas, blockPixels, a, PlayerColorF(1.0f, 0.0f, 0.0f, 1.0f));

    const PairF c = MapPoint(BlockToScreen(r.anchor)) * canvas;
    // The frame size is a fraction of the block: 0.5 of a block 800 pixels wide gives 400 pixels.
    const PairF s = r.size * blockPixels;
    auto turned = [&](const ValueKey& dx, const ValueKey& dy) {
      // The points are already in pixels, so the aspect ratio is 1 and the turn needs no stretch.
      return Math2D::RotatePoint(c, c + PairF(dx, dy), a, ValueKey(1.0));
    };
    // Lines at one sixth of the size either side of the centre cut the frame into equal thirds:
    // for a width of 600 they lie at -100 and 100 between edges at -300 and 300.
    const std::vector<std::vector<PairF>> thirds = {
        {turned(-s.x / 2.0, -s.y / 6.0), turned(s.x / 2.0, -s.y / 6.0)},
        {turned(-s.x / 2.0, s.y / 6.0), turned(s.x / 2.0, s.y / 6.0)},
        {turned(-s.x / 6.0, -s.y / 2.0), turned(-s.x / 6.0, s.y / 2.0)},
        {turned(s.x / 6.0, -s.y / 2.0), turned(s.x / 6.0, s.y / 2.0)}};
    painter->DrawPolylines(thirds, PlayerColorF(1.0f, 1.0f, 1.0f, 0.5f));
    painter->DrawFrameWithHandles(c, s, a, RectHandleOptions());
  }
  // Outside the if, so that Begin is matched even when no frame could be loaded.
  painter->End();
}
