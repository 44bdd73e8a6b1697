#pragma once
// GLController: the hub between one preview view and the on-screen controls drawn over it. It
// owns the controls, takes every input event of its GLDevice, offers it to the controls in a
// fixed order until one takes it, draws them, and switches the current control when the host
// edits another effect. The host reaches in and the controls reach out only through the
// callbacks below, each with a fixed default when the host installed none.
//
// Candidate order (rebuilt per event and per Draw): the editing control (first editing one of
// the post list, else the current control, else the first of the pre list), then the pre
// extra controls (split), the current control, the post extra controls (guide lines, viewport).
//
// Threads: events come from the view's event thread, Draw from the screen renderer, effect
// switches from the player. mutex_ serialises them; it is recursive because controls call back
// into the controller during dispatch (SelectBlockAt ends in SetCurrentEffect). Dispatch takes
// mutex_ before any control's own lock. The callback setters are set-up operations, called
// before events and drawing start; the callback services take no lock. Callbacks run on the
// calling thread; a popup and mouseRelease's follow-up move run after mutex_ is released.
// Ownership: the controller owns every control in its name map and its extra controls; the
// device is borrowed (its owner keeps it alive while bound).

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "OpenGL/GLController/GLCtrlParam.h"
#include "OpenGL/GLController/MouseShape.h"
#include "OpenGL/GLController/PopupContent.h"

class AttributeCommand;
class Block;
class Effect;
class GLDevice;
class GLExtraCtrl;
class GLPainter;
class GLPlayerAvailableSControl;
class GLRefLineCtrl;
class GLSplitCtrl;
class GLViewportCtrl;
class IBlockAttribute;
class ReferenceLineSet;
class Rect2DInfo;
class VideoEffect;
struct RefLine;

class GLController {
 public:
  enum ExtraCtrlFlag : int { kRefLineCtrl = 1, kSplitCtrl = 2, kViewportCtrl = 4 };
  // Makes the extra control of one flag (tests hand in their own); null makes the constructor throw.
  using ExtraCtrlMaker = std::function<GLExtraCtrl*(ExtraCtrlFlag)>;

  using RedrawCallback = std::function<void()>;
  using TimeCallback = std::function<ValueKey(std::shared_ptr<Block>, int)>;
  using ConvertTimeCallback = std::function<ValueKey(std::shared_ptr<Block>, ValueKey)>;
  using ShowingBlocksCallback = std::function<std::vector<ShowingBlock>()>;
  using BlockAttributeCallback = std::function<std::shared_ptr<IBlockAttribute>(std::shared_ptr<Block>)>;
  using CanvasListCallback = std::function<std::vector<std::shared_ptr<Block>>(std::shared_ptr<Block>)>;
  using NotifyCallback = std::function<void()>;
  using BlockCallback = std::function<void(std::shared_ptr<Block>)>;
  using PlayerTimeCallback = std::function<void(ValueKey)>;
  using CommandCallback = std::function<void(std::shared_ptr<AttributeCommand>)>;
  using CommandMenuCallback = std::function<void(std::vector<GLPlayerAvailableSControl>&)>;
  using Item = GLCtrlItem;
  using ItemCallback = std::function<void(std::shared_ptr<void>, Item)>;
  using PopupCallback = std::function<std::vector<int>(const PopupContent&)>;
  using RefLineChangeCallback = std::function<void(const ReferenceLineSet&)>;
  using ValueCallback = std::function<ValueKey()>;
  using PairCallback = std::function<PairF()>;
  using PointCallback = std::function<PairF(PairF)>;
  using PanCallback = std::function<void(PairF)>;
  using ZoomToCallback = std::function<void(ValueKey, PairF)>;

  struct RecordedPopupContent {
    GLCtrlBase* ctrl = nullptr;  // not owned
    PopupContent content;
  };

  // mainCtrl: owned from here on; null makes the transform effect's control. Throws
  // BVException when a flag asks for an extra control the maker does not make.
  GLController(GLDevice* device, RedrawCallback redraw, int extraCtrlFlags, GLCtrlBase* mainCtrl,
               ExtraCtrlMaker makeExtraCtrl = nullptr);
  ~GLController();
  GLController(const GLController&) = delete;
  GLController& operator=(const GLController&) = delete;

  // Moves the event handlers, the point mappers and the painter to another device.
  void BindDevice(GLDevice* device);

  // Input handlers, bound to the device.
  MouseShape mousePress(PairF pos, MouseButton button, int modifiers);
  MouseShape mouseMove(PairF pos, MouseButton button, int modifiers);
  MouseShape mouseRelease(PairF pos, MouseButton button, int modifiers);
  MouseShape mouseDoubleClick(PairF pos, MouseButton button, int modifiers);
  MouseShape keyPress(PairF pos, KeyValue key, int modifiers);
  MouseShape keyRelease(PairF pos, KeyValue key, int modifiers);
  bool stringInsert(const std::u16string& text);
  bool focusOut();
  bool dragEnter(MouseShape& shape);
  bool dragMove(PairF pos, MouseShape& shape);
  bool dragLeave(MouseShape& shape);
  bool drop(MouseShape& shape);
  bool wheel(PairF pos, int delta, int modifiers);

  // Control management.
  void SetCurrentEffect(std::shared_ptr<VideoEffect> effect, std::shared_ptr<Block> block);
  void ResetCurrentEffect();
  void ReattachCurrent();
  GLCtrlBase* GetCtrlForEffect(std::shared_ptr<Effect> effect);
  GLCtrlBase* GetCurrentCtrl();
  std::shared_ptr<VideoEffect> GetCurrentEffect();
  std::shared_ptr<Block> GetCurrentBlock();
  void SetSplitEffect(std::shared_ptr<Effect> effect);
  void ResetSplit();
  GLCtrlBase* GetSplitCtrl() const;
  GLCtrlBase* GetViewportCtrl() const;
  void SetViewportPanWithLeftButton(bool enabled);
  void SetViewportIntegerZoom(bool enabled);
  bool IsViewportIntegerZoom() const;
  void SetEnabled(bool enabled);
  void SetShowControls(bool show);
  void SetExtraCtrlsAlwaysOn(bool alwaysOn);
  bool IsEnabled();
  bool IsShowingControls();
  bool IsExtraCtrlsAlwaysOn();
  void Draw(ValueKey value);
  bool StartCreate(std::shared_ptr<GLCreateInfo> info);
  void EndCreate();

  // Host callbacks (set-up only; each call replaces its whole set).
  void SetRedrawCallback(RedrawCallback redraw);
  void SetTimeCallbacks(TimeCallback time1, TimeCallback time2, ConvertTimeCallback convertTime,
                        ShowingBlocksCallback showingBlocks, BlockAttributeCallback blockAttribute,
                        CanvasListCallback canvasList);
  void SetEditCallbacks(NotifyCallback renderRequest, NotifyCallback editEnded, BlockCallback blockSelected,
                        PopupCallback popup, CommandCallback command, PlayerTimeCallback playerTime,
                        ItemCallback item, NotifyCallback selectionRefused, RefLineChangeCallback refLineChange,
                        CommandMenuCallback commandMenu);
  void SetViewCallbacks(ValueCallback viewScale, PairCallback canvasSize, PairCallback scaleFactor,
                        ValueCallback zoom, PointCallback unmapPoint, PointCallback mapPoint, PanCallback pan,
                        ZoomToCallback zoomTo, PanCallback resetView);

  // Services of the callbacks, with their defaults.
  void Redraw();
  void RequestRender();
  void EndFocus();
  void NotifyBlockSelectRefused();
  void NotifyBlockSelected(std::shared_ptr<Block> block);
  void PushCommand(std::shared_ptr<AttributeCommand> command);
  void SetPlayerTime(ValueKey time);
  void ShowPopupMenu(std::vector<GLPlayerAvailableSControl>& entries);
  void SendItem(std::shared_ptr<void> object, Item item);
  std::vector<int> ExecPopup(const PopupContent& content);
  ValueKey GetViewScale();
  PairF GetCanvasSize();
  PairF GetScaleFactor();
  ValueKey GetZoom();
  PairF UnmapPoint(PairF point);
  PairF MapPoint(PairF point);
  ValueKey GetCurrentTime(std::shared_ptr<Block> block, int timeReference);
  ValueKey GetCurrentTime2(std::shared_ptr<Block> block, int timeReference);
  ValueKey ConvertTime(std::shared_ptr<Block> block, ValueKey time);
  std::vector<ShowingBlock> GetShowingBlocks();
  std::shared_ptr<IBlockAttribute> GetBlockAttribute(std::shared_ptr<Block> block);
  std::vector<std::shared_ptr<Block>> GetCanvasList(std::shared_ptr<Block> block);
  void PanView(PairF offset);
  void ZoomView(ValueKey zoom, PairF anchor);
  void ResetView(PairF point);

  // Other services.
  // The first request of a gesture wins; shown after the release that follows.
  void RecordPopup(GLCtrlBase* ctrl, const PopupContent& content);
  std::shared_ptr<Block> GetBlockAt(PairF point, std::shared_ptr<Effect>& effect);
  std::shared_ptr<Block> SelectBlockAt(PairF point, std::shared_ptr<Block> current, bool allowNoBlock);
  void LockBlockSelection() { blockSelectionLocked_ = true; }
  void UnlockBlockSelection() { blockSelectionLocked_ = false; }
  bool IsBlockSelectionLocked() const { return blockSelectionLocked_.load(); }
  void SetCanvasSizeRef(PairF size, const ReferenceLineSet& userLines);
  PairF GetCanvasSizeRef();
  // width / height of the canvas size record, or of GetCanvasSize while there is none.
  ValueKey GetCanvasAspect();
  void SetBlockRectOverride(std::shared_ptr<Rect2DInfo> rect);
  std::shared_ptr<Rect2DInfo> GetBlockRectOverride();
  void SetParams(const GLCtrlParamMap& params);
  std::shared_ptr<GLCtrlParam> GetParams(std::string name);
  void GetRefLines(std::vector<RefLine>& out);
  void GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second);
  void PokeDevice();
  void SetCursor(MouseShape shape);
  PairF GetCursorPos();
  GLDevice* GetDevice();
  GLPainter* GetPainter();

  // The lock that dispatch holds: a control's entry point takes it before its own, whoever calls.
  std::recursive_mutex& DispatchMutex() { return mutex_; }

 private:
  std::vector<GLCtrlBase*> GetCandidateCtrlsLocked();
  void BindHandlers(GLDevice* device);
  // Finds or makes (and registers) the control of a video effect.
  GLCtrlBase* CtrlForEffectLocked(VideoEffect* effect);
  void ApplyFlagsToExtraCtrlsLocked(bool enabled, bool hidden);
  template <typename Op>
  MouseShape DispatchPointer(const char* name, const PairF& pos, int code, int modifiers, bool handOver, Op op);

  // Guards device_ and painter_ (replaced by BindDevice while events and Draw read them).
  GLDevice* device_;    // not owned
  GLPainter* painter_;  // the device's painter
  PairF canvasSizeRef_;
  bool enabled_ = true;
  bool showControls_ = true;
  // Recursive: see the class comment. Guards everything below that dispatch touches.
  std::recursive_mutex mutex_;
  GLCtrlBase* current_ = nullptr;
  std::atomic<bool> blockSelectionLocked_{false};  // read by the controls without mutex_

  RedrawCallback redraw_;
  TimeCallback time1_;
  TimeCallback time2_;
  ConvertTimeCallback convertTime_;
  ShowingBlocksCallback showingBlocks_;
  BlockAttributeCallback blockAttribute_;
  CanvasListCallback canvasList_;
  NotifyCallback renderRequest_;
  NotifyCallback editEnded_;
  BlockCallback blockSelected_;
  PlayerTimeCallback playerTime_;
  CommandCallback command_;
  NotifyCallback selectionRefused_;
  CommandMenuCallback commandMenu_;
  ItemCallback item_;
  ValueCallback viewScale_;
  PairCallback canvasSize_;
  PairCallback scaleFactor_;
  ValueCallback zoom_;
  PointCallback unmapPoint_;
  PointCallback mapPoint_;
  PanCallback pan_;
  ZoomToCallback zoomTo_;
  PanCallback resetView_;
  PopupCallback popup_;

  // Written and read on the event thread only, during and right after a release.
  std::shared_ptr<RecordedPopupContent> recordedPopup_;
  GLCtrlBase* mainCtrl_ = nullptr;
  GLRefLineCtrl* refLineCtrl_ = nullptr;
  GLSplitCtrl* splitCtrl_ = nullptr;
  GLViewportCtrl* viewportCtrl_ = nullptr;
  std::map<std::string, GLCtrlBase*> ctrlsByName_;  // owned
  std::vector<GLExtraCtrl*> preExtraCtrls_;         // owned
  std::vector<GLExtraCtrl*> postExtraCtrls_;        // owned
  bool extraCtrlsAlwaysOn_ = false;
  std::shared_ptr<Rect2DInfo> blockRectOverride_;
  GLCtrlParamMap params_;
};
