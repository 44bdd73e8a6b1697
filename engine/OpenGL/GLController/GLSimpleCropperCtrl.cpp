/*
 * A press loads the effect's rectangle into editRect and starts a fix, each move that changes it
 * is written straight into the effect, and the release puts the press's rectangle back before the
 * final one is recorded. The setting at time zero is the shared state: hovers and presses copy it
 * into the frame, while Draw reads it directly and so shows the live value during a drag. Menu
 * choices skip the frame and reach CommitRect through ApplyMenuRect. Rectangles are fractions of
 * the turned picture; source pixels matter for the frame's canvas and for the minimum size check.
 */
#include "OpenGL/GLController/GLSimpleCropperCtrl.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <vector>

#include "Base/LogSink.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/PopupContent.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/PlayerColorF.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr int kNoHandle = 12;
constexpr int kKeySpace = 32;
constexpr int kKeyShift = 0x01000020;
constexpr int kKeyControl = 0x01000021;
constexpr int kKeyAlt = 0x01000023;
// A crop narrower or shorter than this many source pixels is not committed.
constexpr double kMinCropPixels = 32.0;

// Clear inside the crop (t, b, l, r in iLimit), 30 % black outside.
const char* const kSimpleCropFragment =
    "#version 330\n"
    "in vec2 texuv;\n"
    "out vec4 fragColor;\n"
    "uniform vec4 iLimit;\n"
    "void main() {\n"
    "  if (texuv.x >= iLimit.z && texuv.x <= iLimit.w && texuv.y >= iLimit.y && texuv.y <= iLimit.x) {\n"
    "    fragColor = vec4(0.0, 0.0, 0.0, 0.0);\n"
    "  } else {\n"
    "    fragColor = vec4(0.0, 0.0, 0.0, 0.3);\n"
    "  }\n"
    "}\n";

// The crop stays upright (LoadRect passes an angle of 0.0), so the rotate handles are switched
// off. Flags not set here keep the defaults of RectHandleOptions.
RectHandleOptions FrameHandles() {
  RectHandleOptions options;
  options.grab = false;
  options.move = false;
  options.rotate = false;
  options.centreRotate = false;
  return options;
}

}  // namespace

GLSimpleCropperCtrl::GLSimpleCropperCtrl() { editRect.SetHandleOptions(FrameHandles()); }

GLSimpleCropperCtrl::~GLSimpleCropperCtrl() = default;

std::string GLSimpleCropperCtrl::GetName() const { return "SimpleCropper"; }

void GLSimpleCropperCtrl::AttachEffect(std::shared_ptr<Effect> effect) {
  // CommitEditing and ApplyRect take this lock again further down, so it has to stay recursive.
  OrderedLock lock(*this);
  auto cropper = std::dynamic_pointer_cast<SimpleCropper>(effect);
  // A drag on the effect being left is cancelled while that effect is still bound, so it gets
  // the rectangle of the press back.
  if (editRect.IsFixing() && cropper != GetCropper()) CommitEditing(false);
  // The cast result is bound even when null, which makes GetCropper return null from here on and
  // turns the other methods into no-ops for a foreign effect.
  BindEffect(cropper);
  if (!cropper) return;
  // The weak pointer identifies the effect without keeping it alive. Detaching returns above and
  // leaves restoreFrom alone, so attaching the same effect again afterwards still offers the
  // rectangle of its first attach.
  if (cropper != restoreFrom.lock()) {
    restoreRect = cropper->GetRectSetting()->GetValue(kTimeZero);
    restoreFrom = cropper;
  }
}

std::shared_ptr<SimpleCropper> GLSimpleCropperCtrl::GetCropper() {
  return std::dynamic_pointer_cast<SimpleCropper>(GetEffect());
}

PairF GLSimpleCropperCtrl::GetSourceSize() {
  if (auto cropper = GetCropper()) {
    PairF size = cropper->GetSourceDisplaySize();
    // A quarter turn swaps the sides: a 1920 x 1080 source turned by 90 or 270 counts as 1080 x
    // 1920.
    if (cropper->GetRotation() % 180 != 0) size = PairF(size.y, size.x);
    if (size.x > 0.0 && size.y > 0.0) return size;
  }
  // A source that reports a zero side ends up here too, not only a missing effect.
  return GetScaleFactor() / GetZoom();
}

bool GLSimpleCropperCtrl::LoadRect() {
  OrderedLock lock(*this);
  auto cropper = GetCropper();
  if (!cropper) return false;
  const Rect2DInfo rect = cropper->GetRectSetting()->GetValue(kTimeZero);
  // Dividing by the zoom makes the scale smaller as the view zooms in: a view scale of 1 at zoom 2
  // gives 0.5. It goes to the frame together with the source size.
  const ValueKey scale = GetViewScale() / GetZoom();
  editRect.SetRect(rect.Center(), rect.Size(), cropper->GetRatioValue(), 0.0, CanvasInfo(GetSourceSize(), scale));
  return true;
}

// A bare write without an undo command, which is what the live moves and the way back to the
// press's rectangle need.
void GLSimpleCropperCtrl::ApplyRect(const Rect2DInfo& rect) {
  OrderedLock lock(*this);
  if (auto cropper = GetCropper()) cropper->GetRectSetting()->SetValue(kTimeZero, rect);
}

// The effect must still hold the old rectangle when this is called, because the command covers the
// change from that state to rect. Both callers see to it: mouseRelease restores first, and the
// menu path has written nothing yet.
bool GLSimpleCropperCtrl::CommitRect(const Rect2DInfo& rect) {
  auto cropper = GetCropper();
  if (!cropper) return false;
  // Commands need the effect's block; a detached effect keeps what it has.
  if (!cropper->GetBlockAttribute()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SimpleCropper: no block behind the effect, the crop is not committed");
    return false;
  }
  // The write has to sit between Begin and End to become part of the command that End returns.
  cropper->BeginContinuousSetting(cropper->GetResourceName());
  ApplyRect(rect);
  PushCommand(cropper->EndContinuousSetting(true));
  return true;
}

bool GLSimpleCropperCtrl::mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive() || !GetBlock()) return false;
  if (button == 2) {
    // The press only arms the menu and is not taken; the release opens it if no move came in
    // between.
    popupPending = true;
    return false;
  }
  if (button != 1) return false;
  // The drag must start from what the effect holds now, since an undo or a menu choice may have
  // changed it after the last hover.
  LoadRect();
  const PairF p = ScreenToBlock(point);
  // The frame records a drag for any press, so one begun outside the rectangle can still move
  // it when no other control takes the moves; only a press on the frame is taken.
  MouseShape probe = shape;
  // HitTest may alter the shape it gets, so it works on the copy and the caller's shape is left to
  // StartFix. Contains adds the inside of the rectangle, where HitTest finds no handle.
  const bool onFrame = editRect.HitTest(p, probe, false).kind != kNoHandle || editRect.Contains(p);
  editRect.StartFix(p, modifiers, shape);
  return onFrame;
}

bool GLSimpleCropperCtrl::mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive()) return false;
  const PairF p = ScreenToBlock(point);
  // No button means a hover: the frame is refreshed and only the cursor changes, nothing is
  // written to the effect.
  if (button == 0) {
    LoadRect();
    const RectPoint hit = editRect.HitTest(p, shape, false);
    // The inside of the rectangle has no handle kind, so it is recognised by the move cursor that
    // HitTest set.
    return hit.kind != kNoHandle || shape.type == MOUSE_SHAPE_POS_MOVE || shape.type == MOUSE_SHAPE_CENTER_ROTATE;
  }
  if (popupPending) {
    // A secondary drag never opens the menu.
    popupPending = false;
    return false;
  }
  // When Fix reports nothing to apply, the effect is not written and no redraw is asked, but the
  // move still counts as taken.
  if (!editRect.Fix(p, modifiers, shape)) return true;
  ApplyRect(Rect2DInfo(editRect));
  NotifyEditEnded();
  return true;
}

bool GLSimpleCropperCtrl::mouseRelease(const PairF& point, MouseButton button, int, MouseShape& shape) {
  OrderedLock lock(*this);
  if (!IsActive()) return false;
  if (button == 2) {
    if (popupPending) {
      popupPending = false;
      PopupContent menu;
      menu.type = 2;
      menu.isRoot = true;
      // The order must match kRestoreCropEntry (0) and kResetCropEntry (1), because ShowPopup goes
      // by the index of the chosen entry.
      for (const char* text : {"Restore Crop", "reset crop"}) {
        PopupContent entry;
        entry.type = 2;
        entry.enabled = true;
        entry.text = text;
        menu.children.push_back(entry);
      }
      RecordPopup(menu);
    }
  } else {
    std::shared_ptr<Rect2DInfo> start;
    MouseShape endShape = shape;
    // The cursor goes into a copy that reaches the caller only when the drag is committed. EndFix
    // hands back the rectangle of the press in start, which can stay null.
    bool changed = editRect.EndFix(ScreenToBlock(point), endShape, start);
    const PairF pixels = editRect.GetSize() * GetSourceSize();
    const Rect2DInfo edited(editRect);
    // The frame's size is a fraction, so the limit depends on the source: a width of 0.02 is 38.4
    // pixels of 1920 and passes, but 21.6 pixels of 1080 and is dropped.
    if (pixels.x < kMinCropPixels || pixels.y < kMinCropPixels) {
      changed = false;
    } else if (start && start->SameGeometry(edited)) {
      changed = false;
    }
    // The command records the change from the press's rectangle, so the effect goes back to it
    // first (and stays there when the drag is dropped).
    if (start) ApplyRect(*start);
    if (changed && GetCropper()) {
      shape = endShape;
      CommitRect(edited);
    } else {
      // The live moves have already shown the dropped rectangle, so the restored one needs a
      // redraw.
      RequestRender();
    }
  }
  // Any release disarms the menu, also that of the primary button while the secondary one is still
  // down.
  popupPending = false;
  return false;
}

// The second press of a quick pair arrives as a double click; handling it as a press lets it start
// a drag or arm the menu as well.
bool GLSimpleCropperCtrl::mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape) {
  return mousePress(point, button, modifiers, shape);
}

bool GLSimpleCropperCtrl::keyPress(const PairF&, KeyValue key, int, MouseShape&) {
  OrderedLock lock(*this);
  // GLViewportCtrl reacts to the same key code, so outside a crop drag the key is left to others.
  return IsActive() && editRect.IsFixing() && key == kKeySpace;
}

bool GLSimpleCropperCtrl::keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape) {
  OrderedLock lock(*this);
  if (key != kKeyShift && key != kKeyControl && key != kKeyAlt) return false;
  // Button 0 leads into the hover branch, so even during a drag this writes nothing to the effect.
  mouseMove(point, 0, modifiers, shape);
  return true;
}

bool GLSimpleCropperCtrl::focusOut() {
  OrderedLock lock(*this);
  CommitEditing(false);
  return false;
}

bool GLSimpleCropperCtrl::IsEditing() const { return editRect.IsFixing(); }

// The flag is ignored and even true cancels; only mouseRelease commits a drag. The point given to
// EndFix does not matter, because its result is thrown away and the press's rectangle is written
// back.
void GLSimpleCropperCtrl::CommitEditing(bool) {
  MouseShape shape(MOUSE_SHAPE_ARROW, 1.0);
  std::shared_ptr<Rect2DInfo> start;
  if (!editRect.EndFix(PairF(0.0, 0.0), shape, start)) return;
  if (start) ApplyRect(*start);
  RequestRender();
}

void GLSimpleCropperCtrl::ShowPopup(PopupContent& content) {
  // The host may hold the menu open for long: no lock while it shows.
  const std::vector<int> chosen = ExecPopup(content);
  // Nothing chosen means the menu was dismissed.
  if (chosen.empty()) return;
  if (chosen.front() == kRestoreCropEntry) {
    Rect2DInfo rect;
    {
      // Held just for the copy; ApplyMenuRect locks again and looks up the effect anew, since it
      // may have been changed or detached while the menu was open.
      OrderedLock lock(*this);
      rect = restoreRect;
    }
    ApplyMenuRect(rect);
  } else if (chosen.front() == kResetCropEntry) {
    ApplyMenuRect(SimpleCropper::WholePicture());
  }
}

void GLSimpleCropperCtrl::ApplyMenuRect(const Rect2DInfo& rect) {
  OrderedLock lock(*this);
  auto cropper = GetCropper();
  if (!cropper || editRect.IsFixing()) return;
  // Choosing an entry that changes nothing must not leave an empty step in the undo history.
  if (cropper->GetRectSetting()->GetValue(kTimeZero).SameGeometry(rect)) return;
  if (CommitRect(rect)) LoadRect();
  RequestRender();
}

void GLSimpleCropperCtrl::Draw(ValueKey) {
  OrderedLock lock(*this);
  if (!IsEnabled()) return;
  auto cropper = GetCropper();
  if (!cropper) return;
  GLCtrlPainter* painter = GetPainter();
  GLPainter* gl = GetGLPainter();
  if (!painter || !gl) return;
  const PairF f = GetScaleFactor();
  const PairF v = GetCanvasSize();
  const Rect2DInfo rect = cropper->GetRectSetting()->GetValue(kTimeZero);
  const PairF c = rect.anchor;
  const PairF z = rect.size;
  const GLuint program = gl->GetProgram("SimpleCropperShader", "vsrc_transform", painter::kVertexTransformSource,
                                        "fsrc_simple_crop_shader", kSimpleCropFragment);
  if (program == 0) return;

  // The veil covers the displayed picture: the painter's unit quad placed where the picture is.
  const float a = (v.x / v.y).ToFloat();
  // The picture's centre as a fraction of the canvas; 0.5 in both directions means it sits in the
  // middle of the view.
  const PairF m = MapPoint(PairF(0.5, 0.5));
  const PairF n = f.normalize(v);
  GLMatrix matrices;
  matrices.valid = true;
  glm::mat4 model(1.0f);
  // The eye is 1 away with a 90 degree field, so the canvas spans -a to a across and -1 to 1
  // upwards. With a = 1.6, a centre at 0.75 moves the quad by 0.25 * 1.6 * 2 = 0.8.
  model = glm::translate(model, glm::vec3(((m.x - 0.5) * a * 2.0).ToFloat(), ((m.y - 0.5) * 2.0).ToFloat(), 0.0f));
  model = glm::rotate(model, 0.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  model = glm::scale(model, glm::vec3((n.x * a).ToFloat(), n.y.ToFloat(), 1.0f));
  matrices.model = model;
  matrices.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  matrices.projection = glm::perspective(glm::radians(90.0f), a, 1.0f, 100.0f);
  glUseProgram(program);
  ApplyMVPUniforms(matrices, program);
  // Order is top, bottom, left, right, with y growing upwards. Centre (0.5, 0.4) and size (0.5,
  // 0.2) give 0.5, 0.3, 0.25, 0.75.
  glUniform4f(glGetUniformLocation(program, "iLimit"), (c.y + z.y / 2.0).ToFloat(), (c.y - z.y / 2.0).ToFloat(),
              (c.x - z.x / 2.0).ToFloat(), (c.x + z.x / 2.0).ToFloat());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(gl->VAO());
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);

  painter->Begin(GetViewScale());
  // Canvas pixels from here on: the centre is mapped through zoom and pan, the size is scaled by
  // the displayed picture's size.
  const PairF C = MapPoint(c) * v;
  const PairF Z = z * f;
  const PlayerColorF grid(1.0f, 1.0f, 1.0f, 0.5f);
  // Lines a sixth of the size either side of the centre cut the crop into thirds: for a width of
  // 600 they lie at -100 and +100, leaving three strips of 200.
  painter->DrawPolylines({{PairF(C.x - Z.x / 2.0, C.y - Z.y / 6.0), PairF(C.x + Z.x / 2.0, C.y - Z.y / 6.0)},
                          {PairF(C.x - Z.x / 2.0, C.y + Z.y / 6.0), PairF(C.x + Z.x / 2.0, C.y + Z.y / 6.0)},
                          {PairF(C.x - Z.x / 6.0, C.y - Z.y / 2.0), PairF(C.x - Z.x / 6.0, C.y + Z.y / 2.0)},
                          {PairF(C.x + Z.x / 6.0, C.y - Z.y / 2.0), PairF(C.x + Z.x / 6.0, C.y + Z.y / 2.0)}},
                         grid);
  painter->DrawFrameWithHandles(C, Z, 0.0, RectHandleOptions());
  painter->End();
}
