/*
 * Keeps a GL context exclusive to one thread at a time, hands out what drawing on it needs, and
 * passes a view's input on to stored callbacks. Bind and Unbind frame the GL work: the recursive
 * mutex is taken first and released last, and the context is current in between. The
 * temporary-frame list lives exactly as long as one outermost binding. Methods that may run in or
 * out of a binding, such as ResetPainter, open their own and rely on nesting when one is already
 * there. Input events need no binding: positions go through the view-to-canvas mapper, then to the
 * callback, with a default answer when none is set.
 */
#include "OpenGL/GLDevice/GLDevice.h"

#include <epoxy/gl.h>

#include "Base/LogSink.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"

namespace {

MouseShape DefaultShape() { return MouseShape(MOUSE_SHAPE_ARROW, ValueKey(1.0)); }

}  // namespace

GLDevice::GLDevice(GlobalOpenGL* registry) : registry_(registry), texturePool_(this) {}

// The subclass part is already gone when this body runs, so the registry may use the pointer only
// as a plain GLDevice and must not reach a pure virtual through it. The members are still alive
// here.
GLDevice::~GLDevice() {
  if (registry_) registry_->OnDeviceDestroyed(this);
}

void GLDevice::FlagHook(bool) {}
bool GLDevice::IsReady() { return true; }
bool GLDevice::IsHDR() { return false; }
bool GLDevice::NeedsVerticalFlip() { return false; }
void GLDevice::Flush() {}
unsigned int GLDevice::LockContext() { return CurrentDrawFBO(); }
void GLDevice::UnlockContext() {}
void GLDevice::NotifyActivity() {}
void GLDevice::ValueHook(int) {}
void GLDevice::PlatformHookC() {}

void GLDevice::Recycle() {
  if (registry_) registry_->RecycleDevice(this);
}

// This is the mutex Bind takes, so holding it keeps other threads from binding, yet makes no
// context current. The holder itself can still bind, because the mutex is recursive.
void GLDevice::Lock() { mutex_.lock(); }

void GLDevice::Unlock() { mutex_.unlock(); }

GLPainter* GLDevice::Painter() {
  if (!painter_ && registry_) painter_ = new GLPainter(registry_);
  return painter_;
}

void GLDevice::DestroyPainter() {
  delete painter_;
  painter_ = nullptr;
}

void GLDevice::ResetPainter() {
  Bind(nullptr);
  DestroyPainter();
  if (registry_) painter_ = new GLPainter(registry_);
  Unbind(nullptr);
}

// The binding gives glDeleteTextures and the painter's destructor a current context. Within an
// existing binding it merely nests, and the outer one carries on afterwards.
void GLDevice::ReleaseResources() {
  Bind(nullptr);
  for (auto& entry : namedTextures_) glDeleteTextures(1, &entry.second);
  namedTextures_.clear();
  namedFrames_.clear();
  DestroyPainter();
  Unbind(nullptr);
}

PairF GLDevice::ViewSize() { return PairF(ValueKey(ViewWidth()), ValueKey(ViewHeight())); }

Texture2D* GLDevice::AcquireTexture(const PairF& size, const char* tag) { return texturePool_.Acquire(size, tag); }

void GLDevice::SetTextureCapacity(int capacity) { texturePool_.SetCapacity(static_cast<uint32_t>(capacity)); }

// Ownership of the names passes to the caller. No GL call is made, so this works without a current
// context.
std::vector<unsigned int> GLDevice::TakeNamedTextures() {
  std::vector<unsigned int> names;
  for (auto& entry : namedTextures_) names.push_back(entry.second);
  namedTextures_.clear();
  return names;
}

// Needs a current context when the name is new. glGenTextures only reserves a texture name, so the
// caller has to give it storage; later calls return the same one.
unsigned int GLDevice::GetNamedTexture(const std::string& name) {
  auto it = namedTextures_.find(name);
  if (it != namedTextures_.end()) return it->second;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  namedTextures_.emplace(name, texture);
  return texture;
}

void GLDevice::FinishTempFrames() {
  if (!tempFrames_) return;
  std::vector<TempFrameList::Entry> dropped;
  {
    std::lock_guard<std::mutex> guard(tempFrames_->mutex);
    if (tempFrames_->entries.empty()) return;
    dropped.swap(tempFrames_->entries);
  }
  // The GPU may still be reading or writing these frames' textures, so it has to finish before the
  // references go. An empty list returned earlier and skips this costly wait.
  glFinish();
  // Outside the list's lock: the last reference to a frame may be dropped here.
  dropped.clear();
}

// Counts lent and free entries alike.
size_t GLDevice::TempFrameCount() const {
  if (!tempFrames_) return 0;
  std::lock_guard<std::mutex> guard(tempFrames_->mutex);
  return tempFrames_->entries.size();
}

void GLDevice::Bind(GLEnvironment* environment) {
  mutex_.lock();
  // With the mutex held, a set flag can only come from this same thread, since any other would
  // still be waiting in lock().
  if (bound_) {
    // Nested on the thread that holds the device: the outer binding keeps the lock.
    ++nestedBindings_;
    mutex_.unlock();
    return;
  }
  bound_ = true;
  environment_ = environment;
  bindingThread_ = std::this_thread::get_id();
  tempFrames_ = std::make_shared<TempFrameList>();
  GlobalOpenGL* registry = registry_ ? registry_ : GlobalOpenGL::Instance();
  // Read before this device registers itself. With A bound and then B on one thread, B remembers A
  // here and its Unbind makes A current again.
  previousDevice_ = registry ? registry->CurrentDevice() : nullptr;
  MakeCurrent();
  if (painter_) painter_->PurgeTempFBOs();
  if (registry) registry->SetCurrentDevice(this);
}

void GLDevice::Unbind(GLEnvironment* environment) {
  if (!IsBoundHere() || !bound_) return;
  // Example: ResetPainter inside a binding by environment E raises the count to 1, and its
  // Unbind(nullptr) differs from E, so the count drops to 0 and E stays bound. If the outermost
  // Bind also passed null, only the count tells the two ends apart.
  if (environment != environment_ || (environment == nullptr && nestedBindings_ > 0)) {
    // The end of a nested binding: its Bind already let go of the lock.
    if (nestedBindings_ > 0) --nestedBindings_;
    return;
  }
  environment_ = nullptr;
  nestedBindings_ = 0;
  GlobalOpenGL* registry = registry_ ? registry_ : GlobalOpenGL::Instance();
  // An outer binding of another device on this thread becomes the current one again.
  if (registry) registry->SetCurrentDevice(previousDevice_);
  previousDevice_ = nullptr;
  // Must come before DoneCurrent, as glFinish needs the context.
  FinishTempFrames();
  tempFrames_.reset();
  DoneCurrent();
  bound_ = false;
  // Cleared before the unlock; afterwards it could wipe the id the next binding thread has just
  // stored.
  bindingThread_ = std::thread::id();
  mutex_.unlock();
}

// Without a binding the stored id is the default one, which matches no running thread, so the
// answer is false everywhere.
bool GLDevice::IsBoundHere() const { return bindingThread_.load() == std::this_thread::get_id(); }

// Replaces the whole set: an empty function disconnects its event, which then gets the default
// answer.
void GLDevice::SetEventCallbacks(InputCallback mousePress, InputCallback mouseMove, InputCallback mouseRelease,
                                 InputCallback mouseDoubleClick, InputCallback keyPress, InputCallback keyRelease,
                                 StringCallback stringInsert, NotifyCallback focusOut, DragCallback dragEnter,
                                 DragMoveCallback dragMove, DragCallback dragLeave, DragCallback drop,
                                 WheelCallback wheel) {
  mousePress_ = std::move(mousePress);
  mouseMove_ = std::move(mouseMove);
  mouseRelease_ = std::move(mouseRelease);
  mouseDoubleClick_ = std::move(mouseDoubleClick);
  keyPress_ = std::move(keyPress);
  keyRelease_ = std::move(keyRelease);
  stringInsert_ = std::move(stringInsert);
  focusOut_ = std::move(focusOut);
  dragEnter_ = std::move(dragEnter);
  dragMove_ = std::move(dragMove);
  dragLeave_ = std::move(dragLeave);
  drop_ = std::move(drop);
  wheel_ = std::move(wheel);
}

void GLDevice::SetFrameChangedCallback(NotifyCallback callback) { frameChanged_ = std::move(callback); }

void GLDevice::SetPointMappers(PointMapper viewToCanvas, PointMapper mapPoint) {
  viewToCanvas_ = std::move(viewToCanvas);
  mapPoint_ = std::move(mapPoint);
}

MouseShape GLDevice::Dispatch(const InputCallback& callback, const PairF& position, int code, int modifiers) {
  return callback ? callback(position, code, modifiers) : DefaultShape();
}

MouseShape GLDevice::OnMousePress(const PairF& position, int button, int modifiers) {
  return Dispatch(mousePress_, ViewToCanvas(position), button, modifiers);
}

MouseShape GLDevice::OnMouseMove(const PairF& position, int button, int modifiers) {
  return Dispatch(mouseMove_, ViewToCanvas(position), button, modifiers);
}

MouseShape GLDevice::OnMouseRelease(const PairF& position, int button, int modifiers) {
  return Dispatch(mouseRelease_, ViewToCanvas(position), button, modifiers);
}

MouseShape GLDevice::OnMouseDoubleClick(const PairF& position, int button, int modifiers) {
  return Dispatch(mouseDoubleClick_, ViewToCanvas(position), button, modifiers);
}

MouseShape GLDevice::OnKeyPress(const PairF& position, int key, int modifiers) {
  return Dispatch(keyPress_, ViewToCanvas(position), key, modifiers);
}

MouseShape GLDevice::OnKeyRelease(const PairF& position, int key, int modifiers) {
  return Dispatch(keyRelease_, ViewToCanvas(position), key, modifiers);
}

bool GLDevice::OnStringInsert(const std::u16string& text) { return stringInsert_ ? stringInsert_(text) : false; }

void GLDevice::OnFocusOut() {
  if (focusOut_) focusOut_();
}

bool GLDevice::OnDragEnter(MouseShape& shape) { return dragEnter_ ? dragEnter_(shape) : false; }

// The position is mapped only when a callback exists, as in OnWheel; the mouse and key methods run
// the mapper regardless.
bool GLDevice::OnDragMove(const PairF& position, MouseShape& shape) {
  return dragMove_ ? dragMove_(ViewToCanvas(position), shape) : false;
}

bool GLDevice::OnDragLeave(MouseShape& shape) { return dragLeave_ ? dragLeave_(shape) : false; }

bool GLDevice::OnDrop(MouseShape& shape) { return drop_ ? drop_(shape) : false; }

bool GLDevice::OnWheel(const PairF& position, int delta, int modifiers) {
  return wheel_ ? wheel_(ViewToCanvas(position), delta, modifiers) : false;
}

void GLDevice::OnFrameChanged() {
  if (frameChanged_) frameChanged_();
}

PairF GLDevice::ViewToCanvas(const PairF& point) { return viewToCanvas_ ? viewToCanvas_(point) : point; }

// Without a mapper the point comes back unchanged. The event methods above use ViewToCanvas, not
// this one.
PairF GLDevice::MapPoint(const PairF& point) { return mapPoint_ ? mapPoint_(point) : point; }
