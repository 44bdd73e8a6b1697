#pragma once
// GLCtrlBase: the base of every on-screen control drawn over a preview. A control lives in one
// GLController, which hands it the view's events (points in picture coordinates, origin
// bottom-left), asks it to draw, and binds it to one effect of the shown block. The control
// keeps the effect's name, not the effect: GetEffect finds it again on the block each time, so
// a control survives its effect being replaced by an instance of the same name.
//
// Threads: events arrive from the view's event thread, Draw from the screen renderer; the
// controller holds its own lock around both, so the lock order is controller, then control.
// SetController, the draw-state operations and GetPainter take no lock (set-up or drawing
// thread only).
// Ownership: the controller deletes its controls; a control owns its GLCtrlPainter.

#include <glm/mat4x4.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/MouseShape.h"

class AttributeCommand;
class Block;
class Effect;
class EffectSettingBase;
class GLController;
class GLCreateInfo;
class GLCtrlPainter;
class GLCtrlParam;
class GLPainter;
class GLPlayerAvailableSControl;
class IBlockAttribute;
class Transformer;
class VideoEffect;
class VideoStream;
struct GLCtrlItem;
struct PopupContent;
struct RefLine;
struct ShowingBlock;

using MouseButton = int;  // 0 none, 1 left, 2 right
using KeyValue = int;     // the platform's key code (Escape 0x01000000)

// Mix-in of the controls that let a click pick another block.
class CanChooseBlock {
 public:
  virtual ~CanChooseBlock() = default;
  virtual bool IsBlockHit(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect, const PairF& point) = 0;
};

class GLCtrlBase {
 public:
  GLCtrlBase();
  virtual ~GLCtrlBase();
  GLCtrlBase(const GLCtrlBase&) = delete;
  GLCtrlBase& operator=(const GLCtrlBase&) = delete;

  virtual std::string GetName() const = 0;
  virtual bool QueryFlag() const { return false; }
  // Binds the control to an effect (empty: detaches); overrides call BindEffect.
  virtual void AttachEffect(std::shared_ptr<Effect> effect) = 0;
  virtual bool IsUsable(const PairF& point) const;
  // Filled through the controller's guide-line control; left alone without one.
  virtual void GetRefLines(std::vector<RefLine>& out);
  virtual void GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second);

  // Event operations: true when the control took the event.
  virtual bool mousePress(const PairF& point, MouseButton button, int modifiers, MouseShape& shape);
  virtual bool mouseMove(const PairF& point, MouseButton button, int modifiers, MouseShape& shape);
  // Ends the edit; false.
  virtual bool mouseRelease(const PairF& point, MouseButton button, int modifiers, MouseShape& shape);
  virtual bool mouseDoubleClick(const PairF& point, MouseButton button, int modifiers, MouseShape& shape);
  virtual bool dragEnter(MouseShape& shape);
  virtual bool dragMove(const PairF& point, MouseShape& shape);
  virtual bool dragLeave(MouseShape& shape);
  virtual bool drop(MouseShape& shape);
  virtual bool wheel(const PairF& point, int delta, int modifiers);
  virtual bool keyPress(const PairF& point, KeyValue key, int modifiers, MouseShape& shape);
  virtual bool keyRelease(const PairF& point, KeyValue key, int modifiers, MouseShape& shape);
  virtual bool stringInsert(const std::u16string& text);
  // Ends the edit; true.
  virtual bool focusOut();
  virtual bool StartCreate(std::shared_ptr<GLCreateInfo> info);
  virtual void EndCreate();
  virtual bool IsEditing() const;
  // CommitEditing, then AfterEditing.
  virtual void EndEditing(bool flag);
  // Stops the edit in progress wherever it stands.
  virtual void CommitEditing(bool flag);
  virtual void AfterEditing(bool flag);
  // Receives, after the release, the content this control recorded during the gesture.
  virtual void ShowPopup(PopupContent& content);
  virtual void Draw(ValueKey value);
  virtual void SetEnabled(bool enabled);
  // Hiding ends the edit.
  virtual void SetHidden(bool hidden);
  virtual void SetBlock(std::shared_ptr<Block> block);
  virtual void ChangeBlock(std::shared_ptr<Block> block);
  // Attaches the effect found again on the block (empty when gone).
  virtual void ReattachEffect();
  virtual void NotifyEffectChanged();

  void SetController(GLController* controller) { controller_ = controller; }
  GLController* GetController() const { return controller_; }
  bool IsEnabled();
  bool IsHidden();
  // Enabled and not hidden: the control may take input.
  bool IsActive();
  // usable = override when given, else enabled and not hidden; an unusable control ends its
  // edit. UpdateEnabled reads the enabled flag alone.
  bool UpdateUsable(const bool* override = nullptr);
  bool UpdateEnabled(const bool* override = nullptr);
  std::shared_ptr<Block> GetBlock();
  std::string GetEffectName();
  std::shared_ptr<VideoEffect> GetEffect();
  // Copies the snapshot taken at binding back into the effect when the names still match.
  void RevertEffect();
  int GetDrawState() const { return drawState_; }
  void SetDrawState(int state) { drawState_ = state; }
  // Not normal: drawn dimmed.
  void SetDrawNormal(bool normal) { drawState_ = normal ? 0 : 1; }
  bool IsDrawNormal() const { return drawState_ == 0; }
  // Made on first use, owned by the control.
  GLCtrlPainter* GetPainter();
  bool HasPainter() const { return painter_ != nullptr; }
  GLPainter* GetGLPainter() const;

  // Block pick: true when the controller chose another block, which the control then shows.
  bool SelectBlockAt(const PairF& point);
  ValueKey GetSettingTime(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                          std::shared_ptr<EffectSettingBase> setting);
  ValueKey GetSettingTime2(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                           std::shared_ptr<EffectSettingBase> setting);
  std::shared_ptr<Transformer> GetTransformer(std::shared_ptr<Block> block);
  // The selected stream of the block's video attribute (empty block: the shown one), or empty.
  std::shared_ptr<VideoStream> GetVideoStream(std::shared_ptr<Block> block);
  // That stream's display size; 1920 x 1080 without one.
  PairF GetVideoDisplaySize(std::shared_ptr<Block> block);
  ValueKey GetTransformTime(std::shared_ptr<Block> block, std::shared_ptr<Transformer> transformer);
  void GetBlockRect(PairF& centre, PairF& size, ValueKey& rotation);
  bool GetTransformerRect(PairF& centre, PairF& size, ValueKey& rotation);
  glm::mat4 GetBlockMatrix();
  glm::mat4 GetCanvasMatrix();
  PairF ScreenToBlock(const PairF& point);
  PairF BlockToScreen(const PairF& point);
  PairF ScreenToCanvas(const PairF& point);
  PairF CanvasToScreen(const PairF& point);

  // Controller services (each does its default without a host callback).
  ValueKey GetViewScale();
  PairF GetCanvasSize();
  PairF GetScaleFactor();
  ValueKey GetZoom();
  PairF GetCanvasSizeRef();
  ValueKey GetCanvasAspect();
  PairF MapPoint(const PairF& point);
  PairF UnmapPoint(const PairF& point);
  ValueKey GetCurrentTime(std::shared_ptr<Block> block, int timeReference);
  // A time of the block (in a setting's time reference) as the player's time; 0 without a host.
  ValueKey ConvertTime(std::shared_ptr<Block> block, ValueKey time);
  // Moves the player to the time.
  void SetPlayerTime(ValueKey time);
  std::shared_ptr<IBlockAttribute> GetBlockAttribute(std::shared_ptr<Block> block);
  std::vector<ShowingBlock> GetShowingBlocks();
  // Copies the record of this control's block into out; false when the block is not shown.
  bool FindShowingBlock(ShowingBlock& out);
  // The topmost shown block (not this control's) whose control is hit at the point, and its
  // effect; empty when none.
  std::shared_ptr<Block> GetBlockAt(const PairF& point, std::shared_ptr<Effect>& effect);
  // Set: a pick in the view keeps the current block.
  bool IsBlockSelectionLocked();
  void NotifyBlockSelected(std::shared_ptr<Block> block);
  void SendItem(std::shared_ptr<void> object, const GLCtrlItem& item);
  void RequestRender();
  void Redraw();
  void NotifyEditEnded();
  void PushCommand(std::shared_ptr<AttributeCommand> command);
  void ShowPopupMenu(std::vector<GLPlayerAvailableSControl>& entries);
  void RecordPopup(const PopupContent& content);
  std::vector<int> ExecPopup(const PopupContent& content);
  void PanView(const PairF& offset);
  void ZoomView(const ValueKey& zoom, const PairF& anchor);
  void ResetView(const PairF& point);
  std::shared_ptr<GLCtrlParam> GetParams();
  void PokeDevice();
  void SetCursor(MouseShape shape);
  PairF GetCursorPos();

 protected:
  // Records the effect's name and a snapshot clone; the block is set by SetBlock.
  void BindEffect(std::shared_ptr<Effect> effect);

  // Guards the flags, the block, the effect name and the snapshot. Taken after the
  // controller's lock, never before it.
  std::recursive_mutex mutex_;

  // The controller's lock, when there is a controller, then mutex_: for the entry points that
  // reach back into the controller, which a host may call outside dispatch.
  class OrderedLock {
   public:
    explicit OrderedLock(GLCtrlBase& ctrl);
    OrderedLock(const OrderedLock&) = delete;
    OrderedLock& operator=(const OrderedLock&) = delete;

   private:
    std::unique_lock<std::recursive_mutex> controller_;
    std::lock_guard<std::recursive_mutex> own_;
  };

 private:
  static PairF MapThrough(const glm::mat4& matrix, const PairF& point, bool inverse);
  ValueKey SettingTime(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                       std::shared_ptr<EffectSettingBase> setting, bool second);

  GLController* controller_ = nullptr;  // not owned; set once
  bool enabled_ = true;
  bool hidden_ = false;
  std::shared_ptr<Block> block_;
  std::string effectName_;
  std::shared_ptr<VideoEffect> snapshot_;
  int drawState_ = 0;  // non-zero: drawn dimmed
  std::unique_ptr<GLCtrlPainter> painter_;
};

// An extra control the controller owns itself (guide lines, split, viewport). It must say
// whether it is in a gesture: an editing extra control is asked first.
class GLExtraCtrl : public GLCtrlBase {
 public:
  bool IsEditing() const override = 0;
};
