/*
 * Produces the preview picture of a frame with its AI effects, split between a caller that must
 * not wait for a model and a worker that may. RenderAIEffects writes the key strings of the active
 * chain into a Task, looks the result up in the StoragedAIImage cache and, on a miss, may push the
 * Task to the queue. The worker takes the newest Task in CanContinue, and ExcuteTask renders the
 * chain, saves AI outputs and hands a Result to the callback. The two sides meet only through the
 * queue, the cache and that callback, so both must build a key from the same strings in the same
 * order.
 */
#include "Player/VideoPlayer/AITargetRenderer.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/AIInferenceService.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "common/RenderTarget.h"

namespace {

constexpr const char* kAITargetRendererLogFile = "Player/VideoPlayer/AITargetRenderer";

// One document serves every effect of a call; its stack is sized for small setting objects.
constexpr size_t kJsonStack = 1024;

std::string JsonText(const rapidjson::Value& value) { return CompactJsonText(value); }

std::string KeyText(Effect& effect, rapidjson::Document& doc) { return JsonText(effect.SerializeValue(doc)); }

std::string InferKeyText(VideoAIEffect& effect, rapidjson::Document& doc) {
  return JsonText(effect.InferenceSettingsJson(doc));
}

std::shared_ptr<Resource> ResourceOf(const std::shared_ptr<Block>& block) {
  return block ? block->GetResource() : nullptr;
}

// A null effect counts as inactive, so the chain walks need no null test of their own. Caller and
// worker both ask at time zero, so the answer does not change from frame to frame.
bool IsActive(const std::shared_ptr<Effect>& effect, const std::shared_ptr<UniversalInfo>& info) {
  return effect && effect->IsActive(info, kTimeZero);
}

std::shared_ptr<VideoFrame> RenderOn(const std::shared_ptr<Effect>& effect, const std::shared_ptr<UniversalInfo>& info,
                                     std::shared_ptr<MediaFrame> input) {
  return effect->Render(info, {std::move(input)});
}

std::shared_ptr<VideoFrame> Stamped(std::shared_ptr<VideoFrame> picture, const std::shared_ptr<RenderTarget>& frame) {
  // A picture no effect changed is still the decoder's, whose merger may hold it still and weighs
  // its time: written only when it differs.
  if (picture && frame) {
    const TimeKey time = frame->GetTime();
    if (!(picture->GetTime() == time)) picture->SetTime(time);
  }
  return picture;
}

// The ordinary effects after `from` render on its picture, as far as the next active AI effect:
// what the user set on top of an AI output (colour, say) stays in sight while that output is
// redrawn. A later AI effect's output for the new input would need inference; it ends the walk.
std::shared_ptr<VideoFrame> RenderOrdinaryAfter(const std::vector<std::shared_ptr<Effect>>& chain,
                                                const std::shared_ptr<Effect>& from,
                                                const std::shared_ptr<UniversalInfo>& info,
                                                std::shared_ptr<VideoFrame> picture) {
  auto at = std::find(chain.begin(), chain.end(), from);
  // If `from` is not in the chain there is no position to go on from, and the picture comes back
  // as it was.
  if (at == chain.end()) return picture;
  // An effect that yields no picture ends the walk, and the caller then gets null rather than the
  // picture before it.
  for (++at; at != chain.end() && picture; ++at) {
    if (!IsActive(*at, info)) continue;
    if (std::dynamic_pointer_cast<VideoAIEffect>(*at)) break;
    picture = RenderOn(*at, info, picture);
  }
  return picture;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Task and key strings

void AITargetRenderer::Task::AddEffect(std::shared_ptr<Effect> effect, const std::string& keystr) {
  effects.push_back(effect);
  // The list above took its copy first, because the pointer is moved away here. For an effect
  // added twice the list holds two entries, but emplace leaves the first string in place.
  keys.emplace(std::move(effect), keystr);
}

const std::string& AITargetRenderer::Task::GetEffectKeystr(const std::shared_ptr<Effect>& effect) const {
  auto found = keys.find(effect);
  if (found == keys.end()) {
    LogPrint(LOG_ERR, kAITargetRendererLogFile, __LINE__, "Used wrong effect for keystr searching.");
    throw BVException("Used wrong effect for keystr searching.", "GetEffectKeystr", __FILE__, __LINE__);
  }
  return found->second;
}

// Joins the strings in list order and stops after the given effect. With effects null, A, B and
// strings u, a, b, the key for A is "ua" and the key for B is "uab". A changed setting therefore
// changes the key of its own effect and of those after it, while the keys before it stay valid.
std::string AITargetRenderer::Task::GetFrameKeystr(const std::shared_ptr<Effect>& effect) const {
  std::string keystr;
  for (const auto& element : effects) {
    keystr += GetEffectKeystr(element);
    if (element == effect) break;
  }
  return keystr;
}

// Keeps the addresses of the caller's task pointer and key string, not copies, so both must
// outlive the appender.
AITargetRenderer::EffectKeyAppender::EffectKeyAppender(const std::shared_ptr<Task>& task, std::string* key,
                                                       std::shared_ptr<Effect> effect)
    : task_(&task), key_(key), effect_(std::move(effect)) {}

AITargetRenderer::EffectKeyAppender::~EffectKeyAppender() {
  try {
    Close();
  } catch (...) {
    // Close reports through its answer; nothing may leave a destructor.
  }
}

bool AITargetRenderer::EffectKeyAppender::Close() {
  if (closed_) return true;
  // Set before the lookup, so a failed Close is not tried again by the destructor, and the string
  // is appended once at most.
  closed_ = true;
  std::shared_ptr<Effect> effect = std::move(effect_);
  // Null is not treated as disabled: it goes on to the lookup, where it stands for the base key.
  if (effect && !effect->IsEnabled(kTimeZero)) return true;
  try {
    const std::string& keystr = (*task_)->GetEffectKeystr(effect);
    if (key_) *key_ += keystr;
  } catch (const BVException&) {
    return false;  // logged by the lookup
  }
  return true;
}

// A missing block or resource leaves the uuid part empty, and a missing attribute ends the key
// after that part. The list-0 effects go in whether or not they are active, just as
// RenderBaseEffects renders them without asking.
std::string AITargetRenderer::BaseKeystr(const std::shared_ptr<Block>& block,
                                         const std::shared_ptr<MediaAttribute>& attribute) {
  std::shared_ptr<Resource> resource = ResourceOf(block);
  std::string keystr = resource ? resource->UUIDRef() : std::string();
  if (!attribute) return keystr;
  rapidjson::Document doc(nullptr, kJsonStack);
  for (const auto& effect : attribute->GetEffectsByType(kAttributeEffectBase)) {
    if (effect) keystr += KeyText(*effect, doc);
  }
  return keystr;
}

std::string AITargetRenderer::EffectKeystr(const std::shared_ptr<Effect>& effect) {
  if (!effect) return std::string();
  rapidjson::Document doc(nullptr, kJsonStack);
  return KeyText(*effect, doc);
}

// ---------------------------------------------------------------------------------------------
// Worker

AITargetRenderer::AITargetRenderer(VideoPlayer* player, GlobalOpenGL* registry, std::function<bool()> isHDR)
    : player_(player), registry_(registry ? registry : GlobalOpenGL::Instance()), isHDR_(std::move(isHDR)) {
  // Thrown before a device is taken or the thread started, so there is nothing to give back.
  if (!registry_) throw BVException("AITargetRenderer needs the GL registry", "AITargetRenderer", __FILE__, __LINE__);
  device_ = registry_->CreateDevice("AITargetRenderer", true);
  tasks_.RegisterExtraCV(this);
  // Comes last because the worker may enter Run at once and needs the device and the registered
  // queue by then.
  Start("AITargetRenderer");
}

AITargetRenderer::~AITargetRenderer() {
  Exit(true);
  // Done only after the worker has ended, so a push can wake it up to its last task, and the queue
  // keeps no pointer to a thread that is going away.
  tasks_.RegisterExtraCV(nullptr);
  // Queued frames hold textures: they go before the device does.
  tasks_.Clear();
  current_.reset();
  lastTask_.reset();
  if (device_) registry_->RecycleDevice(device_);
}

void AITargetRenderer::SetResultCallback(std::function<void(Result)> callback) { callback_ = std::move(callback); }

bool AITargetRenderer::HasWork() { return !tasks_.Empty(); }

bool AITargetRenderer::CanContinue() {
  // Forgetting the previous task first makes an empty queue answer false; otherwise the old task
  // would run again. With A, B and C queued, the loop ends on C, and A and B are released
  // unrendered.
  current_.reset();
  // Newest wins: the frames of older requests are no longer on screen.
  while (!tasks_.Empty()) current_ = tasks_.Pop();
  if (!current_) return false;
  lastTask_ = current_;
  return true;
}

void AITargetRenderer::Run() {
  // The try block sits inside the loop, so a task that throws costs only itself and the worker
  // goes back to waiting.
  while (!IsStopRequested() && WaitForWork()) {
    try {
      ExcuteTask();
    } catch (const std::exception& error) {
      // The task ends without a result; the frame renderer asks again.
      LogPrint(LOG_ERR, kAITargetRendererLogFile, __LINE__, "ExcuteTask: %s", error.what());
    }
  }
}

std::shared_ptr<UniversalInfo> AITargetRenderer::MakeInfo(GLDevice* device, const PairF& size,
                                                          const std::shared_ptr<MediaAttribute>& attribute) const {
  auto info = std::make_shared<UniversalInfo>(device, size);
  info->isExport = false;
  info->isHDR = isHDR_ ? isHDR_() : false;
  info->videoStream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
  info->channel = AIInferenceService::kPreviewChannel;
  return info;
}

std::shared_ptr<UniversalInfo> AITargetRenderer::MakeChainInfo(GLDevice* device, const PairF& size,
                                                               const Task& task) const {
  std::shared_ptr<UniversalInfo> info = MakeInfo(device, size, task.attribute);
  // The base key is filed under the null effect. A task without that entry starts with an empty
  // prefix, so AddEffect(nullptr, ...) has to come before this call.
  info->key = task.keys.count(nullptr) ? task.keys.at(nullptr) : std::string();
  info->block = task.block;
  info->resource = ResourceOf(task.block);
  // The request's time is block time; settings without a reference read it too.
  info->times[2] = task.time;
  info->times[3] = task.time;
  return info;
}

std::shared_ptr<VideoFrame> AITargetRenderer::RenderBaseEffects(GLDevice* device,
                                                                const std::shared_ptr<MediaAttribute>& attribute,
                                                                std::shared_ptr<VideoFrame> frame) const {
  GLEnvironment environment(device);
  std::shared_ptr<VideoFrame> input = frame;
  if (!attribute || !frame) return frame;
  std::shared_ptr<UniversalInfo> info = MakeInfo(device, frame->Size(), attribute);
  for (const auto& effect : attribute->GetEffectsByType(kAttributeEffectBase)) {
    // Once an effect returns null the remaining ones are skipped and null is returned, not the
    // input.
    if (!effect || !frame) continue;
    frame = RenderOn(effect, info, frame);
  }
  // A frame no effect changed is still the decoder's, which reads its time on its own threads.
  if (frame && frame != input) frame->SetTime(input->GetTime());
  return frame;
}

void AITargetRenderer::ExcuteTask() {
  std::shared_ptr<Task> task = current_;
  if (!task) return;
  std::shared_ptr<Resource> resource = ResourceOf(task->block);
  std::shared_ptr<MediaAttribute> attribute = task->attribute;
  std::shared_ptr<VideoFrame> source = task->frame ? task->frame->Render(device_, false) : nullptr;
  // Ending here sends no Result, so the callback hears nothing of this task.
  if (!attribute || !source) return;
  std::shared_ptr<UniversalInfo> info = MakeChainInfo(device_, source->Size(), *task);
  StoragedAIImage& cache = StoragedAIImage::Instance();

  // The AI list as it is now; both walks use this copy.
  const std::vector<std::shared_ptr<Effect>> chain = attribute->GetEffectsByType(kAttributeEffectAdded);

  // Resume from the last AI output of the unbroken cached run from the chain's start.
  std::shared_ptr<VideoFrame> output;
  std::shared_ptr<Effect> resume;
  // Example: for the chain AI1, colour, AI2, AI3 with outputs stored for the first two AI effects
  // only, the loop ends with AI2's picture in output and AI2 in resume. Ordinary effects are
  // passed over because their settings are already part of the next AI effect's frame key.
  for (const auto& effect : chain) {
    if (!IsActive(effect, info)) continue;
    auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect);
    if (!ai) continue;
    const std::string frameKey = task->GetFrameKeystr(effect);
    if (frameKey.empty()) {
      LogPrint(LOG_ERR, kAITargetRendererLogFile, __LINE__, "ExcuteTask Error 0");
      return;
    }
    std::shared_ptr<VideoFrame> hit = cache.GetFrame(resource, ai->CategoryName(), MD5HexOfString(frameKey), task->time);
    // The first miss ends the run, even if the output of a later effect is stored.
    if (!hit) break;
    output = hit;
    resume = effect;
  }

  GLEnvironment environment(device_);
  // A cached output already contains the base effects, so they are rendered only when starting
  // from the source.
  if (!output) output = RenderBaseEffects(device_, attribute, source);

  int32_t code = 0;
  std::string message;
  for (const auto& effect : chain) {
    if (!IsActive(effect, info)) continue;
    // Created for the skipped effects as well, because info->key must grow over them too. In the
    // example above AI3 is the first effect rendered, and it must find the strings of the base,
    // AI1, colour and AI2 in front of it.
    EffectKeyAppender appender(task, &info->key, effect);
    bool failed = false;
    if (resume) {
      // The resume effect itself is skipped too, since output is its result; rendering starts with
      // the one after it.
      if (effect == resume) resume.reset();
    } else if (auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect)) {
      std::shared_ptr<VideoFrame> picture = RenderOn(effect, info, std::make_shared<RenderTarget>(output));
      if (picture) {
        output = picture;
        // The same address RenderAIEffects looks under. Saving after each AI effect, not once at
        // the end, lets a later task resume here even when a following effect fails.
        cache.SaveFrame(resource, ai->CategoryName(), MD5HexOfString(task->GetFrameKeystr(effect)), output,
                        task->time);
      } else {
        // On failure output keeps the last good picture, and the effect's code and message travel
        // in the Result.
        code = ai->GetInferFlag(&message);
        LogPrint(LOG_WARN, kAITargetRendererLogFile, __LINE__, "ExcuteTask failed: %s.", message.c_str());
        failed = true;
      }
    } else if (std::shared_ptr<VideoFrame> picture = RenderOn(effect, info, output)) {
      // Reached only with a picture: an ordinary effect that returns null is passed over and
      // output stays as it was.
      output = picture;
    }
    // An effect the task has no string for would leave a wrong prefix for those after it, so the
    // task ends without a Result.
    if (!appender.Close()) return;
    if (failed) break;
  }

  Result result;
  // Copies only the Target part of the task. Its serial and key are what the player compares to
  // tell whether the answer still fits.
  result.target = *task;
  result.frame = output;
  result.inferFlag = code;
  result.message = message;
  if (callback_) callback_(result);
}

// ---------------------------------------------------------------------------------------------
// The frame renderer's call

std::shared_ptr<VideoFrame> AITargetRenderer::RenderAIEffects(GLDevice* device, Target& request, bool cacheOnly,
                                                              std::shared_ptr<Effect>& requested, bool* queued) {
  auto task = std::make_shared<Task>();
  // The task gets its own copy of the request, so later changes to request do not reach it; a new
  // key has to be written to both.
  static_cast<Target&>(*task) = request;
  std::shared_ptr<Block> block = request.block;
  std::shared_ptr<Resource> resource = ResourceOf(block);
  std::shared_ptr<MediaAttribute> attribute = request.attribute;
  if (!block || !attribute) {
    LogPrint(LOG_ERR, kAITargetRendererLogFile, __LINE__, "RenderAIEffects without preparing block and vAttr");
    return nullptr;
  }
  bool noQueue = cacheOnly || requested != nullptr;

  GLEnvironment environment(device);
  std::shared_ptr<VideoFrame> picture = request.frame ? request.frame->Render(device, false) : nullptr;
  // A frame without picture has nothing to size the work by.
  if (!picture) return nullptr;

  try {
    const std::string baseKey = BaseKeystr(block, attribute);
    // Must precede MakeChainInfo, which takes the start of info->key from this entry.
    task->AddEffect(nullptr, baseKey);
    std::shared_ptr<UniversalInfo> info = MakeChainInfo(device, picture->Size(), *task);
    StoragedAIImage& cache = StoragedAIImage::Instance();
    rapidjson::Document doc(nullptr, kJsonStack);

    const std::vector<std::shared_ptr<Effect>> chain = attribute->GetEffectsByType(kAttributeEffectAdded);
    std::shared_ptr<VideoAIEffect> lastAI;
    bool requestedFound = false;
    for (const auto& effect : chain) {
      if (!IsActive(effect, info)) continue;
      // Matched by name, since the requested effect may be an object from another copy of the
      // attribute. The chain's own member then replaces it, because the walks below compare
      // addresses. Without a match the normal path runs, but with queuing off.
      if (requested && effect->GetName() == requested->GetName()) {
        requested = effect;
        requestedFound = true;
        break;
      }
      task->AddEffect(effect, KeyText(*effect, doc));
      if (auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect)) lastAI = ai;
    }

    if (requestedFound) {
      // The requested effect's output with the ordinary effects after it; nothing is queued.
      std::shared_ptr<Effect> pending = lastAI;
      // Starts from the stored output of the last AI effect before the requested one; if that is
      // not stored there is no picture now. For colour1, AI1, colour2, AI2 with AI2 requested,
      // AI1's output is fetched, colour2 is rendered on it, and AI2 comes last.
      if (lastAI) {
        const std::string frameKey = MD5HexOfString(task->GetFrameKeystr(lastAI));
        picture = cache.GetFrame(resource, lastAI->CategoryName(), frameKey, request.time);
        if (!picture) return nullptr;
      } else {
        picture = RenderBaseEffects(device, attribute, picture);
      }
      for (const auto& effect : chain) {
        if (!IsActive(effect, info)) continue;
        const bool isRequested = effect == requested;
        // The first walk stopped before adding the requested effect to the task, so looking it up
        // would fail. Null is passed instead, which the task knows.
        EffectKeyAppender appender(task, &info->key, isRequested ? nullptr : effect);
        // Effects up to and including pending are already in the fetched picture: they add their
        // strings to the key but are not rendered again.
        if (pending) {
          if (effect == pending) pending.reset();
          if (!appender.Close()) return nullptr;
          continue;
        }
        auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect);
        if (isRequested && ai) {
          const std::string modelKey = MD5HexOfString(info->key + InferKeyText(*ai, doc));
          // Tests that the model output is stored before the effect is rendered; without it the
          // answer is null.
          if (!cache.GetFrame(resource, ai->CategoryName() + "_ai", modelKey, request.time)) return nullptr;
        }
        if (!picture) return nullptr;
        picture = RenderOn(effect, info, picture);
        if (ai && picture) {
          // info->key still ends before this effect, so its own text is added here. With base u,
          // colour c and this effect x, the entry lies under the MD5 of "ucx".
          cache.SaveFrame(resource, ai->CategoryName(), MD5HexOfString(info->key + KeyText(*effect, doc)), picture,
                          request.time);
        }
        if (isRequested) return Stamped(RenderOrdinaryAfter(chain, effect, info, picture), request.frame);
        if (!appender.Close()) return nullptr;
      }
      LogPrint(LOG_ERR, kAITargetRendererLogFile, __LINE__, "RenderAIEffects error0");
      return nullptr;
    }

    if (lastAI) {
      const std::string frameKey = MD5HexOfString(task->GetFrameKeystr(lastAI));
      if (frameKey == request.key) {
        noQueue = true;  // asked for already
      } else {
        // The caller gets the key through the request and the worker's Result carries it through
        // the task, so the two can be matched later.
        request.key = frameKey;
        task->key = frameKey;
      }
      if (std::shared_ptr<VideoFrame> hit = cache.GetFrame(resource, lastAI->CategoryName(), request.key, request.time)) {
        picture = hit;
        bool after = false;
        for (const auto& effect : chain) {
          if (!IsActive(effect, info)) continue;
          // These effects follow the last AI effect and are not in its key, so changing one needs
          // no new inference. The flag is set after this test, which keeps the cached effect
          // itself from being rendered twice.
          if (after && picture) picture = RenderOn(effect, info, picture);
          if (effect == lastAI) after = true;
        }
        return Stamped(picture, request.frame);
      }
      if (!noQueue) {
        if (queued) *queued = true;
        tasks_.Push(task);  // waits while the queue is full; wakes the worker
        return nullptr;
      }
      // Rebuild from the last AI effect's model output. Its key prefix is its input's key, the
      // one the effect stored the output under: the appenders grow info->key to it.
      picture.reset();
      for (const auto& effect : chain) {
        if (!IsActive(effect, info)) continue;
        EffectKeyAppender appender(task, &info->key, effect);
        // Until this effect is reached picture is null, so earlier effects only add their strings.
        // From here on, this effect renders on its stored model output and the ordinary effects
        // after it on the result.
        if (effect == lastAI) {
          const std::string modelKey = MD5HexOfString(info->key + InferKeyText(*lastAI, doc));
          picture = cache.GetFrame(resource, lastAI->CategoryName() + "_ai", modelKey, request.time);
          if (!picture) return nullptr;
        }
        if (picture) picture = RenderOn(effect, info, picture);
        if (!appender.Close()) return nullptr;
      }
      return Stamped(picture, request.frame);
    }

    // No AI effect active: the ordinary effects of both lists.
    picture = RenderBaseEffects(device, attribute, picture);
    // Nothing is cached or queued on this path, and request.key stays as it came in. A null
    // picture skips the remaining effects and is returned.
    for (const auto& effect : attribute->GetEffectsByType(kAttributeEffectAdded)) {
      if (!IsActive(effect, info) || !picture) continue;
      picture = RenderOn(effect, info, picture);
    }
    return Stamped(picture, request.frame);
  } catch (const std::exception& error) {
    // No picture for this frame; the frame renderer asks again.
    LogPrint(LOG_ERR, kAITargetRendererLogFile, __LINE__, "RenderAIEffects: %s", error.what());
    return nullptr;
  }
}
