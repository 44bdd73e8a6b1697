#pragma once
// AITargetRenderer: the preview's AI picture. A block's video attribute keeps its ordinary
// effects in list 0 and its AI chain in list 1; running a model is far too slow for the frame
// pacing, so the frame renderer asks RenderAIEffects, which serves the processed picture from
// the AI result cache (StoragedAIImage) or queues the frame for this worker ("AITargetRenderer"),
// which runs the chain and stores every AI output it makes. The next ask finds them.
//
// Cache addresses are (resource, category, key, time). Keys are MD5s of key strings: the base
// key (resource uuid + the JSON of every list-0 effect), then, per active effect of the chain,
// its JSON appended. No key string holds the time, so one key serves every frame of a block
// while its settings stay. Final outputs of an AI effect live under its category name and the
// MD5 of its frame key (the chain's key up to and including it); the effects keep their raw
// model outputs themselves under category + "_ai".
//
// Threads: RenderAIEffects and RenderBaseEffects run on the caller's thread with the caller's
// device; the worker renders on a device of its own. Producers push into the task queue, which
// wakes the worker; only the newest queued task runs, older ones are dropped without reply.
// The result callback runs on the worker thread. The attribute of a request is expected to be
// the caller's own clone (sharing the loaded models), so no effect is rendered by two threads.
// Shutdown: the destructor exits and joins the worker (a running task ends first), then hands
// the device back.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class Block;
class Effect;
class GLDevice;
class GlobalOpenGL;
class MediaAttribute;
class RenderTarget;
class UniversalInfo;
class VideoFrame;
class VideoPlayer;

class AITargetRenderer : public SecureThread {
 public:
  // One request for one frame.
  struct Target {
    uint64_t serial = 0;  // the play target's; travels into the Result untouched
    ValueKey time{0.0};   // the frame's time in the block: the cache entries' time
    std::shared_ptr<Block> block;
    std::shared_ptr<MediaAttribute> attribute;  // the block's video attribute (both lists)
    std::shared_ptr<RenderTarget> frame;        // the decoded frame
    // In and out: the cache key last queued for; RenderAIEffects writes the current one.
    std::string key;
  };

  // A Target with the chain bookkeeping: effects in processing order (a null first element
  // stands for the ordinary effects) and each one's key string (compared by address).
  struct Task : Target {
    std::vector<std::shared_ptr<Effect>> effects;
    std::map<std::shared_ptr<Effect>, std::string> keys;

    // Appends the effect; an effect already keyed keeps its first string.
    void AddEffect(std::shared_ptr<Effect> effect, const std::string& keystr);
    // The effect's key string (null: the base key). An unknown effect logs
    // "Used wrong effect for keystr searching." and throws BVException.
    const std::string& GetEffectKeystr(const std::shared_ptr<Effect>& effect) const;
    // The key strings of effects up to and including this one; of all of them for an effect
    // outside the chain. Throws as GetEffectKeystr for an element without string.
    std::string GetFrameKeystr(const std::shared_ptr<Effect>& effect) const;
  };

  // The worker's reply to one executed task.
  struct Result {
    Target target;                      // the request as it was queued
    std::shared_ptr<VideoFrame> frame;  // the last picture made (partly processed on failure)
    int32_t inferFlag = 0;              // 0, or the failing effect's inference code
    std::string message;                // empty, or the failing effect's message
  };

  // While a chain is walked: once the scope ends (or Close), the effect's key string is
  // appended to the info's key unless the effect is disabled at time 0, so the next effect
  // finds its input's key prefix there.
  class EffectKeyAppender {
   public:
    EffectKeyAppender(const std::shared_ptr<Task>& task, std::string* key, std::shared_ptr<Effect> effect);
    ~EffectKeyAppender();
    EffectKeyAppender(const EffectKeyAppender&) = delete;
    EffectKeyAppender& operator=(const EffectKeyAppender&) = delete;
    // Appends now; false when the task does not know the effect (then nothing is appended).
    bool Close();

   private:
    const std::shared_ptr<Task>* task_;
    std::string* key_;
    std::shared_ptr<Effect> effect_;
    bool closed_ = false;
  };

  static constexpr uint64_t kQueueCapacity = 8;

  // Takes a device named "AITargetRenderer" from registry (GlobalOpenGL::Instance() when null)
  // and starts the worker. isHDR tells whether the owner's screens show HDR (false when empty);
  // it is read on both threads.
  explicit AITargetRenderer(VideoPlayer* player, GlobalOpenGL* registry = nullptr,
                            std::function<bool()> isHDR = nullptr);
  ~AITargetRenderer() override;

  // Call before the first request; the callback runs on the worker thread.
  void SetResultCallback(std::function<void(Result)> callback);

  // The ordinary effects (list 0) on one picture, with device current on the calling thread.
  // Without attribute the very input comes back; otherwise the result carries the input's time.
  std::shared_ptr<VideoFrame> RenderBaseEffects(GLDevice* device, const std::shared_ptr<MediaAttribute>& attribute,
                                                std::shared_ptr<VideoFrame> frame) const;

  // The processed picture of the request's frame, or null when there is none now. Looks in the
  // cache only; on a miss queues the frame for the worker, once per key, unless cacheOnly or a
  // requested effect is given (then it tries the AI effects' model outputs instead). requested:
  // null, or an effect named like an active chain member whose output is wanted (replaced by that
  // member); the ordinary effects after it render on that output, up to the next active AI effect.
  // *queued is set to true when a task was queued.
  std::shared_ptr<VideoFrame> RenderAIEffects(GLDevice* device, Target& request, bool cacheOnly,
                                              std::shared_ptr<Effect>& requested, bool* queued);

  // The base key of the block's resource and attribute.
  static std::string BaseKeystr(const std::shared_ptr<Block>& block, const std::shared_ptr<MediaAttribute>& attribute);
  // An effect's key string: the compact text of its value JSON (empty when it cannot be written).
  static std::string EffectKeystr(const std::shared_ptr<Effect>& effect);

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  void ExcuteTask();
  // Info for work on a chain: not export, the screens' HDR state, the video stream, and the
  // task's base key, block, resource and time.
  std::shared_ptr<UniversalInfo> MakeChainInfo(GLDevice* device, const PairF& size, const Task& task) const;
  std::shared_ptr<UniversalInfo> MakeInfo(GLDevice* device, const PairF& size,
                                          const std::shared_ptr<MediaAttribute>& attribute) const;

  // Fixed after construction.
  VideoPlayer* player_;  // owner; not owned
  GlobalOpenGL* registry_;
  GLDevice* device_ = nullptr;
  std::function<bool()> isHDR_;

  // The queue guards itself and wakes the worker (registered with it).
  SecureQueue<Task> tasks_{kQueueCapacity};

  // Worker only (CanContinue runs under the thread mutex, on the worker).
  std::shared_ptr<Task> lastTask_;
  std::shared_ptr<Task> current_;

  // Set before the first request.
  std::function<void(Result)> callback_;
};
