/*
 * Turns mouse and key input over the player into edits of a Transformer, and draws its frame,
 * handles and anchor path. Pointer positions pass through ToEditSpace and are hit-tested on
 * GetHitCanvas, while drawing goes the other way through ToViewPixels. A press picks a target and
 * calls BeginEdit, moves apply the change and set changed_, and the release calls FinishEdit. The
 * path is a clone of the transformer's curve: edits to the clone need WriteBackPath, edits made by
 * the transformer need RebuildPath. Locked methods call one another, so OrderedLock has to be
 * re-enterable on one thread.
 */
#include "VideoBlockBaseEffect/effects/Transformer/GLTransformCtrl.h"

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "Attribute/AttributeCurve/AttributeCurve.h"
#include "Attribute/AttributeCurve/BezierCurve.h"
#include "Attribute/AttributeCurve/BezierPoint.h"
#include "Base/Math2D.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/PopupContent.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/PlayerColorF.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"
#include "plugin_base/EffectSetting.h"

namespace {

// Also passed to mouseMove by the key handlers and the release, to run its hover branch.
constexpr int kButtonNone = 0;
constexpr int kButtonLeft = 1;
constexpr int kButtonRight = 2;

// The curve menu passes false for the type a key already has, which leaves that entry disabled.
PopupContent MenuItem(const char* text, bool choosable) {
  PopupContent item;
  item.text = text;
  item.type = choosable ? 1 : 0;
  item.enabled = choosable;
  return item;
}

// ShowPopup tells the menus apart by the number of children here: three means the curve menu. A
// new item in either menu must keep that count distinct.
PopupContent MenuRoot(std::vector<PopupContent> items) {
  PopupContent root;
  root.isRoot = true;
  root.children = std::move(items);
  return root;
}

}  // namespace

GLTransformCtrl::GLTransformCtrl() = default;

GLTransformCtrl::~GLTransformCtrl() {
  // The mappers call back into this control.
  if (std::shared_ptr<Transformer> mapped = mapped_.lock()) mapped->SetPointMappers(nullptr, nullptr);
}

// The index is the hint mode: 0 rectangle, 1 resize, 2 anchor, 3 rotation, 4 path key, 5 curve
// control. Mode 6 lies past the last list, so it gives the empty one and serves as "no hint".
const std::vector<GLPlayerAvailableSControl>& GLTransformCtrl::HintsOf(int mode) {
  static const std::vector<std::vector<GLPlayerAvailableSControl>> lists = {
      {{1, 1, "Move rect only"}, {2, 1, "Move all position keys"}},
      {{1, 1, "Resize referring anchor"}, {2, 1, "Resize referring center"}},
      {{1, 1, "Move anchor only"}},
      {{1, 1, "Rotate with rect rotation"}},
      {{0, 2, "Choose curve type"}},
      {{0, 2, "Fixing bezier curve smoothly"}},
  };
  static const std::vector<GLPlayerAvailableSControl> none;
  return mode >= 0 && mode < static_cast<int>(lists.size()) ? lists[mode] : none;
}

// ---- Binding and edits -----------------------------------------------------------------------

std::shared_ptr<Transformer> GLTransformCtrl::GetTransformer() {
  // Null when nothing is bound or the bound effect is of another type, so callers check the
  // result.
  return std::dynamic_pointer_cast<Transformer>(GetEffect());
}

// Unbinding comes first so that an effect of another type leaves nothing bound; RebuildPath then
// drops the path of the previous transformer.
void GLTransformCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  OrderedLock lock(*this);
  BindTransformer(nullptr);
  if (std::dynamic_pointer_cast<Transformer>(effect)) BindTransformer(std::move(effect));
  RebuildPath();
}

// Clears the mappers of both the bound transformer and the one remembered in mapped_, so that
// neither keeps a callback into this control if the two differ.
void GLTransformCtrl::BindTransformer(std::shared_ptr<Effect> effect) {
  OrderedLock lock(*this);
  if (std::shared_ptr<Transformer> bound = GetTransformer()) bound->SetPointMappers(nullptr, nullptr);
  if (std::shared_ptr<Transformer> mapped = mapped_.lock()) mapped->SetPointMappers(nullptr, nullptr);
  mapped_.reset();
  BindEffect(effect);
  if (auto transformer = std::dynamic_pointer_cast<Transformer>(effect)) {
    mapped_ = transformer;
    // The callbacks hold a bare this pointer, so they must be removed before this control dies;
    // mapped_ lets the destructor find the transformer to do so.
    transformer->SetPointMappers([this](const PairF& p) { return MapPoint(p); },
                                 [this](const PairF& p) { return UnmapPoint(p); });
  }
}

// Opens the continuous setting that FinishEdit closes, and gives the transformer the view's
// reference lines, split by axis, for the drag.
void GLTransformCtrl::BeginEdit() {
  OrderedLock lock(*this);
  std::shared_ptr<Transformer> transformer = GetTransformer();
  if (!transformer) return;
  transformer->BeginContinuousSetting("gl rect push");
  std::vector<RefLine> horizontal, vertical;
  GetRefLinesByAxis(horizontal, vertical);
  transformer->BeginPlayerFix(horizontal, vertical);
}

void GLTransformCtrl::FinishEdit() {
  OrderedLock lock(*this);
  if (!changed_) {
    RebuildPath();
    RefreshPath();
  }
  if (std::shared_ptr<Transformer> transformer = GetTransformer()) {
    // The transformer is told whether the gesture changed anything; when it returns no command,
    // nothing is pushed.
    if (std::shared_ptr<AttributeCommand> command = transformer->EndContinuousSetting(changed_)) PushCommand(command);
  }
  // The flag is cleared before the calls below so the next gesture starts as unchanged; the copy
  // then chooses between a new render and a plain end-of-edit notice.
  const bool wasChanged = changed_;
  changed_ = false;
  if (wasChanged) {
    RequestRender();
  } else {
    NotifyEditEnded();
  }
}

// ---- Spaces ----------------------------------------------------------------------------------

bool GLTransformCtrl::GetParent(PairF& centre, PairF& size, ValueKey& rotation) {
  return GetTransformerRect(centre, size, rotation);
}

PairF GLTransformCtrl::GetPixelCanvasSize() {
  const PairF size = GetCanvasSizeRef();
  // Before the host hands its canvas size the view's stands in, as for the canvas aspect.
  return size.x == 0.0 || size.y == 0.0 ? GetCanvasSize() : size;
}

// Takes a view point in 0..1 to -1..1, undoes the parent's matrix and returns to 0..1, so 0.5 goes
// in as 0 and 0.75 as 0.5. Without a parent rectangle the point is unchanged. The result is not
// divided by w, so the block matrix has to be affine.
PairF GLTransformCtrl::ToEditSpace(const PairF& point) {
  PairF centre, size;
  ValueKey rotation;
  if (!GetParent(centre, size, rotation)) return point;
  const PairF pixel = GetPixelCanvasSize();
  CanvasInfo canvas(GetScaleFactor(), GetViewScale());
  canvas.SetAspectRatio(pixel.x / pixel.y);
  const GLMatrix m = CalcBlockMVP(canvas, centre, size, Math2D::DegreeToRadian(rotation), false);
  const glm::vec4 v = glm::inverse(m.matrix()) * glm::vec4(point.x.ToFloat() * 2.0f - 1.0f,
                                                          point.y.ToFloat() * 2.0f - 1.0f, -1.0f, 1.0f);
  return PairF((v.x + 1.0f) / 2.0f, (v.y + 1.0f) / 2.0f);
}

// Applies the parent's matrix where ToEditSpace applies its inverse, then the view's own mapping,
// and only then scales to the view's canvas size. Painter positions in Draw go through here.
PairF GLTransformCtrl::ToViewPixels(const PairF& point) {
  PairF p = point;
  PairF centre, size;
  ValueKey rotation;
  if (GetParent(centre, size, rotation)) {
    const PairF pixel = GetPixelCanvasSize();
    CanvasInfo canvas(GetScaleFactor(), GetViewScale());
    canvas.SetAspectRatio(pixel.x / pixel.y);
    const GLMatrix m = CalcBlockMVP(canvas, centre, size, Math2D::DegreeToRadian(rotation), false);
    const glm::vec4 v = m.matrix() * glm::vec4(p.x.ToFloat() * 2.0f - 1.0f, p.y.ToFloat() * 2.0f - 1.0f, 0.0f, 1.0f);
    p = PairF((v.x + 1.0f) / 2.0f, (v.y + 1.0f) / 2.0f);
  }
  return MapPoint(p).materialize(GetCanvasSize());
}

// The host's pixel canvas, reduced to the parent rectangle if there is one, to match points from
// ToEditSpace. The scale is converted from view to host pixels: with a host width of 1920, a view
// width of 960 and a view scale of 1 it is 2, so the reach of 5 in IsNear becomes 10 host pixels,
// still 5 on the view.
CanvasInfo GLTransformCtrl::GetHitCanvas() {
  const PairF pixel = GetPixelCanvasSize();
  PairF size = pixel;
  PairF centre, parentSize;
  ValueKey rotation;
  if (GetParent(centre, parentSize, rotation)) size = size.materialize(parentSize);
  return CanvasInfo(size, GetViewScale() * pixel.x / GetScaleFactor().x);
}

// Like GetHitCanvas but sized from the view, so its scale needs no conversion. Draw uses it; hit
// tests and edits use the other.
CanvasInfo GLTransformCtrl::GetDrawCanvas() {
  PairF size = GetScaleFactor();
  PairF centre, parentSize;
  ValueKey rotation;
  if (GetParent(centre, parentSize, rotation)) size = size.materialize(parentSize);
  return CanvasInfo(size, GetViewScale());
}

// Radians, whereas GetParent gives degrees; zero without a parent, so it can be added without a
// check.
ValueKey GLTransformCtrl::GetParentRotation() {
  PairF centre, size;
  ValueKey rotation;
  return GetParent(centre, size, rotation) ? Math2D::DegreeToRadian(rotation) : ValueKey(0.0);
}

// A negative result means there is no usable time; the handlers test for it before they hit-test
// handles or the rectangle.
ValueKey GLTransformCtrl::GetTime() { return GetSettingTime(nullptr, nullptr, nullptr); }

// Measures each axis in canvas pixels, so the reach is a square and keeps its shape on a canvas
// that is not square. On a 1000 by 500 canvas with scale 1 the limits are 0.005 in x and 0.01 in
// y, both exclusive.
bool GLTransformCtrl::IsNear(const PairF& point, const PairF& target, const CanvasInfo& canvas) const {
  const PairF d = point - target;
  const ValueKey reach = canvas.scale * 5.0;
  return (d.x * static_cast<double>(canvas.width)).Abs() < reach &&
         (d.y * static_cast<double>(canvas.height)).Abs() < reach;
}

// Needs a bound transformer, which the callers check beforehand.
MouseShape GLTransformCtrl::HandleShape(const RectPoint& handle, const CanvasInfo& canvas, const ValueKey& time,
                                        bool pressed) {
  std::shared_ptr<Transformer> transformer = GetTransformer();
  return RectPoint::GetMouseShape(handle, canvas, transformer->GetCanvasPositionAt(time, canvas), pressed,
                                  GetParentRotation(), PairF(1.0, 1.0));
}

// ---- Motion path -----------------------------------------------------------------------------

void GLTransformCtrl::RebuildPath() {
  // Takes ownership of a fresh clone of the anchor curve. The selected key and dragged control
  // belong to the old clone, so both are dropped, and the selection is looked up again at the
  // current time. With no transformer the path stays empty.
  OrderedLock lock(*this);
  pathCurve_.reset();
  pathPoints_.clear();
  pathSegments_.clear();
  selectedKey_.reset();
  draggedControl_.reset();
  std::shared_ptr<Transformer> transformer = GetTransformer();
  if (!transformer) return;
  pathCurve_.reset(transformer->GetAnchorPositionSetting()->CloneCurve());
  if (!pathCurve_) return;
  pathPoints_ = pathCurve_->GetPoints();
  pathSegments_ = pathCurve_->GetCurves();
  selectedKey_ = pathCurve_->FindPoint(GetTime());
}

// Rereads the lists from the same clone and keeps the selection and the dragged control, which
// RebuildPath would drop in the middle of a drag.
void GLTransformCtrl::RefreshPath() {
  OrderedLock lock(*this);
  if (!pathCurve_) return;
  pathPoints_ = pathCurve_->GetPoints();
  pathSegments_ = pathCurve_->GetCurves();
}

// Edits to the clone reach the transformer only through this call, so it follows each change made
// to pathCurve_ directly.
void GLTransformCtrl::WriteBackPath() {
  std::shared_ptr<Transformer> transformer = GetTransformer();
  if (transformer && pathCurve_) transformer->GetAnchorPositionSetting()->RefreshCurve(pathCurve_.get());
  RequestRender();
}

// A negative time is how a search for a near key reports that it found none, so it is turned into
// null here.
std::shared_ptr<BezierPoint> GLTransformCtrl::FindPathKey(const ValueKey& time) {
  if (!pathCurve_ || time < 0.0) return nullptr;
  return pathCurve_->FindPoint(time);
}

// A key at an end of the path has one segment and an inner key two. A null key gives an empty
// list, so Draw can pass selectedKey_ without a check.
std::vector<std::shared_ptr<BezierCurve>> GLTransformCtrl::GetKeySegments(const std::shared_ptr<BezierPoint>& key) {
  std::vector<std::shared_ptr<BezierCurve>> segments;
  if (!key || !pathCurve_) return segments;
  if (auto before = pathCurve_->GetPrevCurve(key)) segments.push_back(before);
  if (auto after = pathCurve_->GetNextCurve(key)) segments.push_back(after);
  return segments;
}

// Covers both ends of each adjoining segment, so an inner key can bring up to four controls, two
// of them at its neighbours. A control is left out when the key it belongs to lies outside the
// setting's valid time.
std::vector<std::shared_ptr<const IBezierPoint>> GLTransformCtrl::GetKeyControls(
    const std::shared_ptr<BezierPoint>& key) {
  std::vector<std::shared_ptr<const IBezierPoint>> controls;
  std::shared_ptr<Transformer> transformer = GetTransformer();
  if (!transformer) return controls;
  std::shared_ptr<EffectSettingBase> setting = transformer->GetAnchorPositionSetting();
  for (const auto& segment : GetKeySegments(key)) {
    const auto ends = segment->GetEndPoints();
    const auto active = segment->GetActiveControls();
    if (active.first && ends.first && setting->IsValidTime(ends.first->Time())) controls.push_back(active.first);
    if (active.second && ends.second && setting->IsValidTime(ends.second->Time())) controls.push_back(active.second);
  }
  return controls;
}

void GLTransformCtrl::SetHintMode(int mode) {
  // Hover calls this on each move, so an unchanged mode must not show the same hints again.
  if (mode == hintMode_) return;
  hintMode_ = mode;
  std::vector<GLPlayerAvailableSControl> hints = HintsOf(mode);
  ShowPopupMenu(hints);
}

// ---- Input -----------------------------------------------------------------------------------

bool GLTransformCtrl::mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  // Targets are tried in a fixed order: controls of the selected key, keys at other times, handles
  // at the current time, then the rectangle. The first hit wins where they overlap.
  OrderedLock lock(*this);
  shape = MOUSE_SHAPE_ARROW;
  if (!IsActive()) return false;
  const PairF p = ToEditSpace(point);
  const CanvasInfo canvas = GetHitCanvas();
  Redraw();
  if (button == kButtonRight) {
    rightDown_ = true;
  } else if (button == kButtonLeft) {
    leftDown_ = true;
  } else {
    return false;
  }
  const ValueKey t = GetTime();
  if (button == kButtonRight) {
    pressPoint_ = p;
    return false;  // the menu comes with the release
  }

  draggedControl_.reset();
  if (selectedKey_) {
    for (const auto& control : GetKeyControls(selectedKey_)) {
      if (!IsNear(p, control->GetPos(), canvas)) continue;
      draggedControl_ = std::dynamic_pointer_cast<BezierPoint>(std::const_pointer_cast<IBezierPoint>(control));
      BeginEdit();
      pathCurve_->StartMovePoint(draggedControl_, false);
      shape = MOUSE_SHAPE_KEY_TIME;
      return true;
    }
  }

  pressPoint_ = p;
  // A handle of kind kNone stands for the whole rectangle, and mouseMove moves the rectangle for
  // it. It is reset to null below if nothing is hit.
  dragHandle_ = std::make_shared<RectPoint>(RectPoint::kNone, PairF());
  std::shared_ptr<Transformer> transformer = GetTransformer();

  if (GetBlock() && transformer && modifiers == 0) {
    const ValueKey k = transformer->FindAnchorKeyNear(canvas, p, modifiers);
    // A key at the current time is passed over here so that the press goes on to the handle test
    // and can grab the anchor itself.
    if (k >= 0.0 && k != t) {
      SetPlayerTime(ConvertTime(GetBlock(), k));
      if (std::shared_ptr<BezierPoint> key = FindPathKey(k)) selectedKey_ = key;
      // The position is read at k, not t, because the player has just been sent to the key's time.
      dragHandle_->position = transformer->GetCanvasPositionAt(k, canvas);
      BeginEdit();
      return true;  // a following drag moves the whole rectangle
    }
  }

  if (t >= 0.0 && transformer) {
    const RectPoint hit = transformer->HitTestHandle(t, canvas, p, modifiers);
    if (hit.kind != RectPoint::kNone) {
      shape = HandleShape(hit, canvas, t, true);
      dragHandle_ = std::make_shared<RectPoint>(hit);
      BeginEdit();
      return true;
    }
  }

  if (transformer && t >= 0.0 && transformer->IsInsideRect(t, canvas, p)) {
    dragHandle_->position = transformer->GetCanvasPositionAt(t, canvas);
    shape = MOUSE_SHAPE_POS_MOVE;
    BeginEdit();
  } else {
    dragHandle_.reset();
  }
  // Reached only when no control, other key or handle was hit. A release without a move in between
  // then selects the block under the pointer, even if the press fell inside the current rectangle.
  pickPending_ = true;
  NotifyEditEnded();
  return dragHandle_ != nullptr;
}

bool GLTransformCtrl::mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  shape = MOUSE_SHAPE_ARROW;
  if (!IsActive()) return false;
  const PairF p = ToEditSpace(point);
  pickPending_ = false;  // moving between press and release cancels the pick
  std::shared_ptr<Transformer> transformer = GetTransformer();
  if (!transformer) return false;
  const CanvasInfo canvas = GetHitCanvas();
  const ValueKey t = GetTime();

  if (button == kButtonNone && t >= 0.0) {
    if (!hoverHandle_) hoverHandle_ = std::make_shared<RectPoint>();
    hoverHandle_->kind = RectPoint::kNone;
    if (selectedKey_ && modifiers == 0) {
      for (const auto& control : GetKeyControls(selectedKey_)) {
        if (IsNear(p, control->GetPos(), canvas)) {
          SetHintMode(5);
          return true;
        }
      }
    }
    if (!GetBlock()) return false;
    if (modifiers == 0) {
      const ValueKey k = transformer->FindAnchorKeyNear(canvas, p, 0);
      if (k >= 0.0 && FindPathKey(k)) {
        shape = static_cast<MouseShapeType>(16);
        // The selected key shows the anchor hint and any other key the curve-type hint.
        SetHintMode(selectedKey_ && selectedKey_->Time() == k ? 2 : 4);
        return true;
      }
    }
    const RectPoint hit = transformer->HitTestHandle(t, canvas, p, modifiers);
    if (hit.kind == RectPoint::kNone) {
      if (transformer->IsInsideRect(t, canvas, p)) {
        shape = MOUSE_SHAPE_POS_MOVE;
        SetHintMode(0);
        return true;
      }
      SetHintMode(6);
      return false;
    }
    *hoverHandle_ = hit;
    shape = HandleShape(hit, canvas, t, false);
    if (hit.kind == RectPoint::kAnchor) {
      SetHintMode(2);
    } else if (hit.kind == RectPoint::kAnchorRotate) {
      SetHintMode(3);
    } else if (RectPoint::IsCornerKind(hit.kind) || RectPoint::IsEdgeKind(hit.kind)) {
      SetHintMode(1);
    }
    return true;
  }

  if (button == kButtonLeft) {
    // For a handle or the rectangle, a move event that repeats the press position is no edit;
    // changed_ stays false, and a plain click ends as unchanged.
    if (p == pressPoint_) return true;
    if (draggedControl_) {
      pathCurve_->MoveToPoint(p, modifiers);
      RefreshPath();
      // Written back on each move, not just at the release, so the transformer follows the control
      // during the drag.
      WriteBackPath();
      shape = MOUSE_SHAPE_CLOSED_HAND;
      changed_ = true;
      return true;
    }
    if (!dragHandle_) return true;
    // The target is the position at the press plus the whole travel, so step errors do not add up
    // and the grab offset is kept. A handle at 0.50 pressed at 0.52 and dragged to 0.62 goes to
    // 0.60.
    const PairF target = dragHandle_->position + (p - pressPoint_);
    const int kind = dragHandle_->kind;
    if (kind != RectPoint::kNone) shape = HandleShape(*dragHandle_, canvas, t, true);
    switch (kind) {
      case RectPoint::kAnchor:
        transformer->MoveAnchorOnly(t, canvas, target);
        // The transformer changed its own curve, so the clone is taken anew; otherwise the drawn
        // path and a later WriteBackPath would use the old positions.
        RebuildPath();
        break;
      case RectPoint::kAnchorRotate:
        transformer->RotateAboutAnchor(t, canvas, p, pressPoint_, modifiers);
        break;
      case RectPoint::kCenterRotate:
        transformer->RotateAboutCentre(t, canvas, p, pressPoint_);
        break;
      case RectPoint::kNone:
        shape = MOUSE_SHAPE_POS_MOVE;
        transformer->MoveRect(t, canvas, target, modifiers);
        RebuildPath();
        break;
      default:
        // Corner and edge handles end up here, and the flag tells Resize which of the two it has.
        // It receives the pointer itself rather than the offset target.
        transformer->Resize(t, canvas, GetPixelCanvasSize(), kind, p, RectPoint::IsCornerKind(kind), modifiers);
        RebuildPath();
        break;
    }
    changed_ = true;
    RequestRender();
    return true;
  }
  return false;
}

// A left release ends the edit or completes a pending pick; a right release only prepares a menu
// for ShowPopup.
bool GLTransformCtrl::mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  shape = MOUSE_SHAPE_ARROW;
  if (!IsActive()) return false;
  const PairF p = ToEditSpace(point);
  std::shared_ptr<Transformer> transformer = GetTransformer();

  if (button == kButtonLeft) {
    bool picked = false;
    if (pickPending_) {
      pickPending_ = false;
      picked = SelectBlockAt(p);
      // The pick may have bound another effect, so the pointer fetched above could be out of date.
      transformer = GetTransformer();
    }
    // Without a recorded press no edit was begun, so the drag state is dropped and FinishEdit is
    // not called.
    if (!transformer || (!leftDown_ && !rightDown_)) {
      draggedControl_.reset();
      dragHandle_.reset();
      return picked;
    }
    leftDown_ = false;
    rightDown_ = false;
    if (draggedControl_) {
      // The move is ended and written back before FinishEdit, because that call closes the
      // continuous setting the write belongs to.
      pathCurve_->EndMovePoint(true);
      RefreshPath();
      WriteBackPath();
      shape = MOUSE_SHAPE_OPEN_HAND;
      draggedControl_.reset();
      dragHandle_.reset();
      FinishEdit();
      return true;
    }
    if (dragHandle_) transformer->EndPlayerFix();
    draggedControl_.reset();
    dragHandle_.reset();
    FinishEdit();
    mouseMove(p, kButtonNone, 0, shape);
    return true;
  }

  if (button == kButtonRight) {
    // The right press is over with its release: a later left release must not end an edit
    // that never began.
    const bool wasDown = rightDown_;
    rightDown_ = false;
    // The menu needs a right press released on exactly the same spot; a drag with the right button
    // gives none.
    if (!wasDown || p != pressPoint_ || !GetBlock() || !transformer) return true;
    const CanvasInfo canvas = GetHitCanvas();
    const ValueKey k = transformer->FindAnchorKeyNear(canvas, p, modifiers);
    if (k >= 0.0) {
      if (std::shared_ptr<BezierPoint> key = FindPathKey(k)) {
        shape = static_cast<MouseShapeType>(16);
        // ShowPopup applies the chosen type to selectedKey_, so the key must be selected before
        // the menu is recorded.
        selectedKey_ = key;
        const int type = key->GetCurveType();
        // The order of the entries is the curve type itself, 0 linear, 1 curve, 2 auto curve,
        // because ShowPopup passes the chosen index to SetCurveType.
        RecordPopup(MenuRoot({MenuItem("Linear", type != 0), MenuItem("Curve", type != 1),
                              MenuItem("Auto Curve", type != 2)}));
        return true;
      }
    }
    std::vector<PopupContent> items = {MenuItem("Reset to original", true), MenuItem("Reset to background", true)};
    // With these two the menu has four items, otherwise two, so it cannot be taken for the curve
    // menu with its three.
    if (transformer->HasLayerOrderMenu()) {
      items.push_back(MenuItem("Move to top", true));
      items.push_back(MenuItem("Move to bottom", true));
    }
    RecordPopup(MenuRoot(std::move(items)));
    return true;
  }
  return true;
}

// Handled as one more press and release under a single lock; only the result of the release is
// returned.
bool GLTransformCtrl::mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  mousePress(point, button, modifiers, shape);
  return mouseRelease(point, button, modifiers, shape);
}

bool GLTransformCtrl::keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive()) return false;
  const PairF p = ToEditSpace(point);
  if (key == kKeyEscape) {
    if (leftDown_) {
      // Cleared before the forwarded release so that FinishEdit ends the gesture as unchanged.
      changed_ = false;
      MouseShape ignored(MOUSE_SHAPE_ARROW, 1.0);
      mouseRelease(PairF(), kButtonLeft, 0, ignored);
      return true;
    }
    // Read before the block is dropped, so the notice goes out only when a block was in fact
    // shown.
    std::shared_ptr<Block> shown = GetBlock();
    ChangeBlock(nullptr);
    BindTransformer(nullptr);
    if (shown) NotifyBlockSelected(nullptr);
    return true;
  }
  if (key == kKeyControl || key == kKeyAlt) {
    mouseMove(p, kButtonNone, modifiers, shape);
    return true;
  }
  return false;
}

// Makes no IsActive test of its own: mouseMove does, and a modifier key counts as handled either
// way.
bool GLTransformCtrl::keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (key != kKeyControl && key != kKeyShift && key != kKeyAlt) return false;
  mouseMove(point, kButtonNone, modifiers, shape);
  return true;
}

// Ends a held left drag as Escape does; with no drag it only clears the hints, and the event
// counts as unhandled.
bool GLTransformCtrl::focusOut() {
  OrderedLock lock(*this);
  if (!IsActive()) return false;
  if (leftDown_) {
    changed_ = false;
    MouseShape ignored(MOUSE_SHAPE_ARROW, 1.0);
    mouseRelease(PairF(), kButtonLeft, 0, ignored);
    return true;
  }
  SetHintMode(6);
  return false;
}

void GLTransformCtrl::CommitEditing(bool) {
  OrderedLock lock(*this);
  dragHandle_.reset();
  // Must precede focusOut, whose forwarded release would otherwise act on the pending pick and
  // select a block.
  pickPending_ = false;
  focusOut();
}

// The lock is taken here only for the writes to changed_, not while ExecPopup runs the menu. A
// path of any length but two is no choice; the last entry is the item's index.
void GLTransformCtrl::ShowPopup(PopupContent& content) {
  if (!GetTransformer()) return;
  const std::vector<int> path = ExecPopup(content);
  if (path.size() != 2) return;
  const int index = path.back();
  const ValueKey t = GetTime();
  if (content.children.size() == 3) {
    BeginEdit();
    {
      OrderedLock lock(*this);
      // Takes the result of SetCurveType, so a choice that has no effect ends as an unchanged
      // edit. A missing curve or selection counts the same.
      changed_ = pathCurve_ && selectedKey_ && pathCurve_->SetCurveType(selectedKey_, index);
    }
    RefreshPath();
    WriteBackPath();
    FinishEdit();
    return;
  }
  if (index != 0 && index != 1) return;  // the layer-order items change nothing here
  BeginEdit();
  // The last argument is true for "Reset to original", item 0, and false for "Reset to
  // background", item 1.
  if (std::shared_ptr<Transformer> transformer = GetTransformer()) transformer->ResetTransform(t, GetHitCanvas(), index == 0);
  {
    OrderedLock lock(*this);
    changed_ = true;
  }
  RefreshPath();
  WriteBackPath();
  FinishEdit();
}

// Can be asked about blocks other than the bound one, so the time comes from the block and effect
// passed in. The point is not converted here and has to be in edit space already.
bool GLTransformCtrl::IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                                 const PairF& point) {
  OrderedLock lock(*this);
  auto transformer = std::dynamic_pointer_cast<Transformer>(effect);
  if (!transformer) return false;
  const ValueKey t = GetSettingTime(block, transformer, nullptr);
  return transformer->IsInsideRect(t, GetHitCanvas(), point);
}

// ---- Drawing ---------------------------------------------------------------------------------

void GLTransformCtrl::Draw(ValueKey) {
  // The time passed in is ignored in favour of the setting time, and a negative one draws nothing.
  OrderedLock lock(*this);
  const CanvasInfo canvas = GetDrawCanvas();
  if (!canvas.Valid() || !IsEnabled() || !GetBlock()) return;
  std::shared_ptr<Transformer> transformer = GetTransformer();
  if (!transformer) return;
  const ValueKey t = GetSettingTime2(nullptr, nullptr, nullptr);
  if (t < 0.0) return;
  const RectHandleOptions options = transformer->GetHandleOptions();
  GLCtrlPainter* painter = GetPainter();
  // The early returns all come before this call, so each Begin is matched by the End at the
  // bottom.
  painter->Begin(GetViewScale());

  const PairF anchor = transformer->GetAnchorAt(t);
  const PairF centre = transformer->GetCanvasPositionAt(t, canvas);
  const PairF size = transformer->GetCanvasSizeAt(t, canvas, true).materialize(canvas.Size());
  // The frame is drawn in view space, so the parent's rotation is added to the transformer's own,
  // both in radians.
  const ValueKey rotation = Math2D::DegreeToRadian(transformer->GetSettingValueAt(t)) + GetParentRotation();
  painter->DrawFrameWithHandles(ToViewPixels(centre), size, rotation, options);

  if (options.rotate && anchor != centre) {
    const PairF handle = transformer->HandlePoint(t, canvas, RectPoint::kAnchorRotate).position;
    painter->DrawRing(ToViewPixels(anchor));
    painter->DrawLine(ToViewPixels(anchor), ToViewPixels(handle), PlayerColorF(1, 1, 1, 1));
    painter->DrawDashedLine(ToViewPixels(handle), ToViewPixels(centre));
    painter->DrawDot(ToViewPixels(handle));
  }
  if (options.grab) {
    painter->DrawCross(ToViewPixels(centre));
    painter->DrawAnchor(ToViewPixels(anchor));
  }

  if (pathCurve_) {
    std::shared_ptr<EffectSettingBase> setting = transformer->GetAnchorPositionSetting();
    std::vector<std::vector<PairF>> beziers, polylines;
    for (const auto& segment : pathSegments_) {
      const auto ends = segment->GetEndPoints();
      if (!ends.first || !ends.second) continue;
      const bool startValid = setting->IsValidTime(ends.first->Time());
      const bool endValid = setting->IsValidTime(ends.second->Time());
      // A segment with both ends in valid time is drawn as a true Bezier, one with a single valid
      // end as a sampled line, and one with none is left out.
      if (startValid && endValid) {
        std::vector<PairF> points;
        for (const auto& p : segment->GetPointsVec()) points.push_back(ToViewPixels(p->GetPos()));
        beziers.push_back(points);
      } else if (startValid || endValid) {
        std::vector<PairF> samples;
        const ValueKey start = ends.first->Time(), end = ends.second->Time();
        // Takes 21 evenly spaced times and keeps the valid ones, so the line stops near the limit
        // of validity. For a segment from 0 to 10 valid up to 4.2 the step is 0.5, and the nine
        // samples from 0 to 4 remain.
        for (int i = 0; i <= 20; ++i) {
          const TimeKey at(start + (end - start) * 0.05 * i);
          if (setting->IsValidTime(at)) samples.push_back(ToViewPixels(segment->GetPointAtTime(at)));
        }
        polylines.push_back(samples);
      }
    }
    if (!beziers.empty()) painter->DrawBezier(beziers);
    if (!polylines.empty()) painter->DrawCurve(polylines);
    const PlayerColorF green(0, 1, 0, 1);
    for (const auto& segment : GetKeySegments(selectedKey_)) {
      const auto ends = segment->GetEndPoints();
      const auto active = segment->GetActiveControls();
      if (!ends.first || !setting->IsValidTime(ends.first->Time())) continue;
      if (active.first) painter->DrawLine(ToViewPixels(ends.first->GetPos()), ToViewPixels(active.first->GetPos()), green);
      if (active.second && ends.second && setting->IsValidTime(ends.second->Time())) {
        painter->DrawLine(ToViewPixels(ends.second->GetPos()), ToViewPixels(active.second->GetPos()), green);
      }
    }
    for (const auto& key : pathPoints_) {
      // Comparing pointers works because selectedKey_ and pathPoints_ come from the same clone.
      if (setting->IsValidTime(key->Time())) painter->DrawDiamond(ToViewPixels(key->GetPos()), key == selectedKey_);
    }
    for (const auto& control : GetKeyControls(selectedKey_)) painter->DrawRimDot(ToViewPixels(control->GetPos()));
  }

  const PairF marker = transformer->HandlePoint(t, canvas, RectPoint::kCenterRotate).position;
  // A negative height means the frame is turned over, so the marker is turned by half a circle
  // with it.
  painter->DrawPointMarker(ToViewPixels(marker), size.y < 0.0 ? rotation + Math2D::kPi : rotation);

  for (const RefLine& line : transformer->GetSnappedLines()) {
    const bool vertical = line.direction == LineF::VERTICAL;
    // A line has one coordinate and spans the other from 0 to 1: a vertical line at 0.5 runs from
    // (0.5, 0) to (0.5, 1) before it is mapped to the view.
    const PairF from = vertical ? PairF(line.position, 0.0) : PairF(0.0, line.position);
    const PairF to = vertical ? PairF(line.position, 1.0) : PairF(1.0, line.position);
    painter->DrawLine(ToViewPixels(from), ToViewPixels(to), PlayerColorF(0, 1, 1, 1));
  }
  painter->End();
}
