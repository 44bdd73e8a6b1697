/*
 * Holds the set of reference lines, hands them out as positions to align to, draws them, and lets
 * the pointer move existing lines or place new ones. An edit opens with BeginChangeLocked, keeps
 * its lines in dragLine_ and secondLine_ outside lineSet_, follows the pointer through
 * MoveLineLocked and ends in FinishChangeLocked, which puts them back. Drag-and-drop and key
 * handlers reuse mouseMove for the movement. The handlers take mutex_ and the helpers ending in
 * Locked rely on it being held; it is recursive because handlers call one another.
 */
#include "OpenGL/GLController/GLRefLineCtrl.h"

#include <utility>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Base/LogSink.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/RectPoint.h"
#include "OpenGL/GLController/RefLineChangeCmd.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/PlayerColorF.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"
#include "plugin_base/EffectSetting.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr KeyValue kGLRefLineCtrlEscapeKey = 0x1000000;
constexpr KeyValue kShiftKey = 0x1000020;
// Hit and snap distance in view pixels.
constexpr double kReach = 5.0;
// Shared by the line lists and Draw, so the drawn thirds and the offered positions are the same
// values.
const ValueKey kThird(1.0 / 3.0);
const ValueKey kTwoThirds(2.0 / 3.0);

// A vertical line moves sideways, hence the horizontal split shape, and the other way round.
MouseShapeType ShapeOf(const RefLine& line) {
  return line.IsVertical() ? MOUSE_SHAPE_SPLIT_HOR : MOUSE_SHAPE_SPLIT_VER;
}

// Where a line crosses the middle of the picture.
PairF MiddlePoint(const RefLine& line) {
  return line.IsVertical() ? PairF(line.position, 0.5) : PairF(0.5, line.position);
}

}  // namespace

GLRefLineCtrl::GLRefLineCtrl(ChangeCallback onChanged)
    : link_(std::make_shared<RefLineCtrlLink>(this)), onChanged_(std::move(onChanged)) {}

GLRefLineCtrl::~GLRefLineCtrl() {
  // First, so that no command runs into the members released below.
  link_->Cut();
}

void GLRefLineCtrl::SetChangedCallback(ChangeCallback onChanged) {
  Lock lock(mutex_);
  onChanged_ = std::move(onChanged);
}

// Stores the set without calling onChanged_ or asking for a redraw, unlike SetReferenceLineSet.
void GLRefLineCtrl::ReplaceLines(const ReferenceLineSet& lines) {
  Lock lock(mutex_);
  lineSet_ = lines;
}

ReferenceLineSet GLRefLineCtrl::GetReferenceLineSet() {
  Lock lock(mutex_);
  return lineSet_;
}

void GLRefLineCtrl::SetReferenceLineSet(const ReferenceLineSet& lines) {
  Lock lock(mutex_);
  lineSet_ = lines;
  // Runs with mutex_ held: the callback may call back into this control on the same thread, but
  // must not wait for another thread that needs the mutex.
  if (onChanged_) onChanged_(lineSet_);
  RequestRender();
}

// The picture edges are offered even while the control is disabled; thirds and user lines need it
// enabled. Collecting in a set merges the edges that the thirds loop adds again: with centre and
// thirds on and no user lines, each direction yields 0, 1/3, 0.5, 2/3 and 1. A line being dragged
// is absent, since it has left lineSet_.
void GLRefLineCtrl::GetRefLines(std::vector<RefLine>& out) {
  Lock lock(mutex_);
  std::set<RefLine> targets;
  for (LineF::DIRECTION direction : {LineF::HORIZONTAL, LineF::VERTICAL}) {
    targets.insert(RefLine(direction, 0.0));
    if (lineSet_.centerOn) targets.insert(RefLine(direction, 0.5));
    targets.insert(RefLine(direction, 1.0));
  }
  if (IsEnabled()) {
    if (lineSet_.thirdsOn) {
      for (LineF::DIRECTION direction : {LineF::HORIZONTAL, LineF::VERTICAL}) {
        for (const ValueKey& position : {ValueKey(0.0), kThird, kTwoThirds, ValueKey(1.0)}) {
          targets.insert(RefLine(direction, position));
        }
      }
    }
    if (lineSet_.userLinesOn) targets.insert(lineSet_.lines.begin(), lineSet_.lines.end());
  }
  out.assign(targets.begin(), targets.end());
}

// Fills first with horizontal and second with vertical lines. Unlike GetRefLines it keeps repeats
// and insertion order: with centre and thirds on, each list starts 0, 0.5, 1, 0, 1/3, 2/3, 1,
// followed by the user lines.
void GLRefLineCtrl::GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second) {
  Lock lock(mutex_);
  first.clear();
  second.clear();
  auto edges = [this](std::vector<RefLine>& list, LineF::DIRECTION direction) {
    list.emplace_back(direction, 0.0);
    if (lineSet_.centerOn) list.emplace_back(direction, 0.5);
    list.emplace_back(direction, 1.0);
  };
  edges(first, LineF::HORIZONTAL);
  edges(second, LineF::VERTICAL);
  if (!IsEnabled()) return;
  if (lineSet_.thirdsOn) {
    for (auto [list, direction] : {std::pair{&first, LineF::HORIZONTAL}, std::pair{&second, LineF::VERTICAL}}) {
      for (const ValueKey& position : {ValueKey(0.0), kThird, kTwoThirds, ValueKey(1.0)}) {
        list->emplace_back(direction, position);
      }
    }
  }
  if (lineSet_.userLinesOn) {
    for (const RefLine& line : lineSet_.lines) (line.IsVertical() ? second : first).push_back(line);
  }
}

bool GLRefLineCtrl::GateLocked() {
  return IsActive() && lineSet_.userLinesOn && lineSet_.editable;
}

// Both callers open the command while lineSet_ is still as it was before the edit. A command that
// is already open is kept, not replaced.
void GLRefLineCtrl::BeginChangeLocked() {
  if (pendingCmd_) {
    LogPrint(LOG_WARN, "OpenGL/GLController/GLRefLineCtrl", __LINE__, "Last GLRefLineCtrl is not finished.");
    return;
  }
  pendingCmd_ = std::make_shared<RefLineChangeCmd>(this);
}

bool GLRefLineCtrl::HitTestLocked(const PairF& point, bool grab, MouseShape& shape) {
  const PairF f = GetScaleFactor();
  for (auto it = lineSet_.lines.rbegin(); it != lineSet_.lines.rend(); ++it) {
    const ValueKey distance = it->IsVertical() ? (point.x - it->position).Abs() * f.x
                                               : (point.y - it->position).Abs() * f.y;
    if (distance > kReach) continue;
    shape = ShapeOf(*it);
    if (grab) {
      dragLine_ = std::make_shared<RefLine>(*it);
      // A reverse iterator's base() is one element further on, so next(it).base() is the element
      // it refers to. The erase invalidates it, so the shape and the copy are taken beforehand.
      lineSet_.lines.erase(std::next(it).base());
    }
    return true;
  }
  return false;
}

// Lists the coordinates a dragged line can stick to along its axis: the picture centre first, then
// the handle points and canvas position of each showing block that has a Transformer. The text
// attribute is tried only when there is no video attribute. The order matters, as MoveLineLocked
// takes the first match.
std::vector<ValueKey> GLRefLineCtrl::SnapCandidatesLocked(bool vertical, const CanvasInfo& canvas) {
  std::vector<ValueKey> candidates{ValueKey(0.5)};
  for (const ShowingBlock& showing : GetShowingBlocks()) {
    std::shared_ptr<IBlockAttribute> attribute = GetBlockAttribute(showing.block);
    if (!attribute) continue;
    std::shared_ptr<MediaAttribute> media = attribute->GetAttribute("VideoAttribute");
    if (!media) media = attribute->GetAttribute("TextAttribute");
    if (!media) continue;
    auto transformer = std::dynamic_pointer_cast<Transformer>(media->FindEffect("Transformer", 1));
    if (!transformer) continue;
    const ValueKey t = GetSettingTime(showing.block, transformer, transformer->GetAnchorPositionSetting());
    std::vector<RectPoint> points = transformer->GetHandlePoints(t, canvas);
    points.emplace_back(RectPoint::kNone, transformer->GetCanvasPositionAt(t, canvas));
    for (const RectPoint& point : points) candidates.push_back(vertical ? point.position.x : point.position.y);
  }
  return candidates;
}

void GLRefLineCtrl::MoveLineLocked(const PairF& point, const std::shared_ptr<RefLine>& line) {
  if (!line) return;
  const CanvasInfo canvas(GetScaleFactor(), GetViewScale());
  const bool vertical = line->IsVertical();
  line->position = vertical ? point.x : point.y;
  // Five view pixels in picture units.
  const ValueKey threshold = ValueKey(kReach) / static_cast<double>(vertical ? canvas.width : canvas.height);
  for (const ValueKey& candidate : SnapCandidatesLocked(vertical, canvas)) {
    if ((line->position - candidate).Abs() < threshold) {
      line->position = candidate;
      return;
    }
  }
}

// Ends the edit and returns whether there was one; a cancelled edit also returns true. Without
// both a dragged line and an open command, it only drops the waiting request and the command,
// which is how a press that hits nothing ends.
bool GLRefLineCtrl::FinishChangeLocked(bool commit) {
  if (!dragLine_ || !pendingCmd_) {
    createInfo_.reset();
    pendingCmd_.reset();
    return false;
  }
  if (!commit) {
    dragLine_.reset();
    secondLine_.reset();
    createInfo_.reset();
    // A grabbed line is no longer in lineSet_ and its copy has just been dropped, so undoing the
    // edit rests on the command. The code below then finds no lines and no command, and only
    // reports the set.
    pendingCmd_->Unexecute();
    pendingCmd_.reset();
  }
  // A line whose place lies outside the view is removed.
  for (std::shared_ptr<RefLine>* line : {&dragLine_, &secondLine_}) {
    if (!*line) continue;
    const PairF p = MapPoint(MiddlePoint(**line));
    const ValueKey& c = (*line)->IsVertical() ? p.x : p.y;
    if (c < 0.0 || c > 1.0) line->reset();
  }
  for (const std::shared_ptr<RefLine>& line : {dragLine_, secondLine_}) {
    if (!line) continue;
    // Inserting into a set leaves an equivalent element in place, so it is erased first to let the
    // dropped line take over.
    lineSet_.lines.erase(*line);
    lineSet_.lines.insert(*line);
  }
  dragLine_.reset();
  secondLine_.reset();
  createInfo_.reset();
  if (onChanged_) onChanged_(lineSet_);
  if (pendingCmd_) {
    // A press and release without a move puts the line back but leaves no command behind.
    if (changed_) {
      PushCommand(pendingCmd_);
      changed_ = false;
    }
    pendingCmd_.reset();
  }
  return true;
}

// Needs a waiting createInfo_. The new lines get no position from the request; the next
// MoveLineLocked sets it. changed_ is set at once because adding a line is a change even if it is
// never moved.
void GLRefLineCtrl::MakeNewLinesLocked() {
  const GLCreateRefLine& info = *createInfo_;
  if (info.bothDirections) {
    dragLine_ = std::make_shared<RefLine>(info.red, info.green, info.blue, LineF::HORIZONTAL);
    secondLine_ = std::make_shared<RefLine>(info.red, info.green, info.blue, LineF::VERTICAL);
  } else {
    dragLine_ = std::make_shared<RefLine>(info.red, info.green, info.blue, info.direction);
  }
  BeginChangeLocked();
  changed_ = true;
}

void GLRefLineCtrl::SetPlacingShapeLocked(MouseShape& shape) const {
  if (secondLine_) {
    // Two crossing lines move in both directions, so neither split shape fits.
    shape = MOUSE_SHAPE_ARROW;
  } else if (dragLine_) {
    shape = ShapeOf(*dragLine_);
  }
}

bool GLRefLineCtrl::mousePress(const PairF& point, MouseButton button, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked() || button != 1) return false;
  // A line is already in hand, for instance one being placed, so the press is consumed and the
  // release will commit it.
  if (dragLine_) return true;
  BeginChangeLocked();
  changed_ = false;
  if (HitTestLocked(point, true, shape)) return true;
  // Drops the change just opened and any creation request still waiting.
  FinishChangeLocked(true);
  return false;
}

// Acts by state: a waiting request first becomes lines at the pointer; with no line in hand it
// only reports whether the pointer is over one and sets the shape; otherwise it moves the lines in
// hand. Button and modifiers are ignored, which lets the key and drag handlers pass 0.
bool GLRefLineCtrl::mouseMove(const PairF& point, MouseButton, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked()) return false;
  if (createInfo_ && !dragLine_) MakeNewLinesLocked();
  if (!dragLine_) return HitTestLocked(point, false, shape);
  SetPlacingShapeLocked(shape);
  MoveLineLocked(point, dragLine_);
  MoveLineLocked(point, secondLine_);
  changed_ = true;
  RequestRender();
  return true;
}

bool GLRefLineCtrl::mouseRelease(const PairF&, MouseButton, int, MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked()) return false;
  if (dragLine_) shape = ShapeOf(*dragLine_);
  return FinishChangeLocked(true);
}

bool GLRefLineCtrl::focusOut() {
  Lock lock(mutex_);
  if (!GateLocked()) return false;
  return FinishChangeLocked(false);
}

bool GLRefLineCtrl::keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked()) return false;
  if (key == kGLRefLineCtrlEscapeKey) {
    // Cancels, but leaves the key to the other controls.
    focusOut();
    return false;
  }
  // Shift replays the pointer position through mouseMove. The press is consumed even with no line
  // in hand, whereas keyRelease consumes it only during an edit.
  if (key != kShiftKey) return false;
  mouseMove(point, 0, modifiers, shape);
  RequestRender();
  return true;
}

bool GLRefLineCtrl::keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked() || key != kShiftKey || !IsEditing()) return false;
  mouseMove(point, 0, modifiers, shape);
  RequestRender();
  return true;
}

// Only stores the request; the lines appear when the pointer arrives through mouseMove or
// dragEnter. A null or differently typed request fails the cast and is refused.
bool GLRefLineCtrl::StartCreate(std::shared_ptr<GLCreateInfo> info) {
  Lock lock(mutex_);
  if (!GateLocked()) return false;
  auto request = std::dynamic_pointer_cast<GLCreateRefLine>(info);
  if (!request) return false;
  createInfo_ = std::move(request);
  changed_ = false;
  PokeDevice();
  return true;
}

// Commits when a drag-and-drop is still under way, else cancels. After a drop, no line is left, so
// FinishChangeLocked takes its early exit; after a leave, the commit discards the lines parked off
// the view.
void GLRefLineCtrl::EndCreate() {
  Lock lock(mutex_);
  if (!GateLocked()) return;
  FinishChangeLocked(dndActive_);
}

bool GLRefLineCtrl::dragEnter(MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked() || !createInfo_) return false;
  dndActive_ = true;
  // On coming back after dragLeave the lines still exist, so they are reused instead of made
  // twice.
  if (!dragLine_) MakeNewLinesLocked();
  SetPlacingShapeLocked(shape);
  return true;
}

bool GLRefLineCtrl::dragMove(const PairF& point, MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked() || !dndActive_) return false;
  mouseMove(point, 0, 0, shape);
  return true;
}

bool GLRefLineCtrl::dragLeave(MouseShape& shape) {
  Lock lock(mutex_);
  if (!GateLocked() || !dndActive_) return false;
  // Off the view, so that a commit after this removes the line.
  mouseMove(UnmapPoint(PairF(-1, -1)), 0, 0, shape);
  return true;
}

bool GLRefLineCtrl::drop(MouseShape&) {
  Lock lock(mutex_);
  if (!GateLocked() || !dndActive_) return false;
  dndActive_ = false;
  FinishChangeLocked(true);
  return true;
}

// True from StartCreate on, before a line exists. The cast is needed because mutex_ is const
// inside a const method.
bool GLRefLineCtrl::IsEditing() const {
  Lock lock(const_cast<std::recursive_mutex&>(mutex_));
  return dragLine_ || createInfo_;
}

// Maps only the line's middle point and draws from 0 to 1 across the view, so the line runs past
// the picture's edges when the picture does not fill the view. The caller must have checked the
// painter.
void GLRefLineCtrl::DrawLineLocked(const RefLine& line, const PairF& resolution) {
  GLPainter* painter = GetGLPainter();
  const PlayerColorF colour(line.red / 255.0f, line.green / 255.0f, line.blue / 255.0f, 1.0f);
  const PairF p = MapPoint(MiddlePoint(line));
  if (line.IsVertical()) {
    painter->DrawLine(PairF(p.x, 0), PairF(p.x, 1), 1, 0, resolution, colour);
  } else {
    painter->DrawLine(PairF(0, p.y), PairF(1, p.y), 1, 0, resolution, colour);
  }
}

void GLRefLineCtrl::Draw(ValueKey) {
  Lock lock(mutex_);
  if (!IsEnabled() || !GetGLPainter()) return;
  const PairF resolution = GetCanvasSize();
  if (lineSet_.userLinesOn) {
    for (const RefLine& line : lineSet_.lines) DrawLineLocked(line, resolution);
    // Lines in hand are not in lineSet_ and would vanish during a drag if they were not drawn
    // here.
    if (dragLine_) DrawLineLocked(*dragLine_, resolution);
    if (secondLine_) DrawLineLocked(*secondLine_, resolution);
  }
  if (lineSet_.thirdsOn) {
    const PlayerColorF dash(1, 1, 1, 0.5f), gap(0, 0, 0, 0);
    const std::pair<PairF, PairF> thirds[] = {{PairF(0, kThird), PairF(1, kThird)},
                                              {PairF(0, kTwoThirds), PairF(1, kTwoThirds)},
                                              {PairF(kThird, 0), PairF(kThird, 1)},
                                              {PairF(kTwoThirds, 0), PairF(kTwoThirds, 1)}};
    // Both ends are mapped, so unlike user lines the thirds stop at the picture's edges. They are
    // drawn even when user lines are off.
    for (const auto& [from, to] : thirds) {
      GetGLPainter()->DrawDotLine(MapPoint(from), MapPoint(to), 10, 4, resolution, dash, gap);
    }
  }
}
