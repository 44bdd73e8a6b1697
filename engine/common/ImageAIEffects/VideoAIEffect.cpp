/*
 * Answers the effect model's Render with one inference pass and its Reset with a model drop, and
 * supplies defaults that subclasses replace. RunInference checks HasModels, gives a fresh
 * RenderTarget the first frame's time, lets Filter fill it, then blocks in the target's Render
 * until an outcome is stored. status_ and message_ carry the result to GetInferFlag. The static
 * helpers stand apart from that path: they hold a process-wide cancel flag and resolve attributes
 * and model references through host services.
 */
#include "common/ImageAIEffects/VideoAIEffect.h"

#include <atomic>
#include <filesystem>
#include <map>

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/HostServices.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "common/RenderTarget.h"

namespace {

// One flag for all effects in the process, not one per instance. It is atomic, so a thread can
// cancel rendering without taking any effect's processing lock, and it stays false until
// SetRenderingAllowed(true).
std::atomic<bool> renderingAllowed{true};

}  // namespace

VideoAIEffect::VideoAIEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : VideoEffect(std::move(resource), parentAttribute) {}

VideoAIEffect::VideoAIEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect)
    : VideoEffect(std::move(resource), parentEffect) {}

VideoAIEffect::~VideoAIEffect() = default;

std::shared_ptr<VideoFrame> VideoAIEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                  std::vector<std::shared_ptr<MediaFrame>> frames) {
  return RunInference(std::move(info), std::move(frames));
}

bool VideoAIEffect::Reset(std::shared_ptr<AttributeEvent> event) { return Prepare(std::move(event)); }

std::shared_ptr<VideoFrame> VideoAIEffect::RunInference(std::shared_ptr<UniversalInfo> info,
                                                        std::vector<std::shared_ptr<MediaFrame>> frames) {
  if (!HasModels()) {
    status_ = 4;
    message_ = "Cannot execute inference command: model file missing.";
    return nullptr;
  }
  // This exit leaves status_ and message_ untouched, so GetInferFlag still reports the render
  // before it.
  if (frames.empty() || !frames.front()) return nullptr;

  std::shared_ptr<MediaFrame> first = frames.front();
  // Only a frame that is itself a RenderTarget has an index to pass on; for other media frames the
  // new target keeps its default index.
  auto source = std::dynamic_pointer_cast<RenderTarget>(first);
  auto target = std::make_shared<RenderTarget>();
  target->SetChannel(info ? info->channel : 0);
  target->SetTime(first->GetTime());
  if (source) target->SetIndex(source->GetIndex());

  // A filter may hand on a target whose inference failed already, for an export's frame sender
  // to stop the export in its words: here it gives no picture either.
  if (Filter(info, frames, target) && !(target->HasInferResult() && target->GetInferState(nullptr) > 0)) {
    // A target whose outcome is still pending (-1) gets here too, because only a stored code above
    // 0 is refused. The Render call below then waits for the inference service. With a null device
    // it returns the request's picture instead of composing the outputs.
    status_ = 0;
    message_.clear();
    return target->Render(info ? info->device : nullptr, true);
  }
  status_ = target->GetInferState(nullptr);
  return nullptr;
}

bool VideoAIEffect::Prepare(std::shared_ptr<AttributeEvent> event) {
  // The models go first, so a render after this finds none until the owner calls SetModels again.
  // The base Reset is called with its class name because a plain Reset would come back here
  // through the override and recurse without end.
  ClearModels();
  return VideoEffect::Reset(std::move(event));
}

VideoAIEffect::SizeInfo VideoAIEffect::GetSizeInfo() { return SizeInfo{}; }

void VideoAIEffect::CalculateTileSize(const ModelParams&, const PairF& frameSize,
                                      const std::vector<std::pair<int, int>>& sizes, const ImageAIPlatform*, int,
                                      const ImageAIMemory*, bool, int* width, int* height) {
  // An empty size list leaves both at -1, which tells the caller that no size was chosen.
  int chosenWidth = -1;
  int chosenHeight = -1;
  if (!sizes.empty()) {
    // One height per width: the first listed wins.
    std::map<int, int> byWidth;
    for (const auto& [w, h] : sizes) byWidth.emplace(w, h);
    int frameWidth = frameSize.x.ToInt();
    int frameHeight = frameSize.y.ToInt();
    // The map is sorted by width, so the first size that covers the frame is also the narrowest.
    // With 1280x720, 640x360 and 1280x1280 listed, the map holds 640x360 and 1280x720; a 1000x700
    // frame skips the first and takes 1280x720.
    auto chosen = byWidth.end();
    for (auto it = byWidth.begin(); it != byWidth.end(); ++it) {
      if (it->first >= frameWidth && it->second >= frameHeight) {
        chosen = it;
        break;
      }
    }
    // Nothing covers the frame, so the widest entry is used: a 1920x1080 frame with the sizes
    // above gets 1280x720. std::prev needs a non-empty map, which the check on sizes guarantees.
    if (chosen == byWidth.end()) chosen = std::prev(byWidth.end());
    chosenWidth = chosen->first;
    chosenHeight = chosen->second;
  }
  if (width) *width = chosenWidth;
  if (height) *height = chosenHeight;
}

// The mutex is recursive, so a thread that holds it may still call methods that lock it again.
// Each Lock needs its own Unlock on the same thread.
void VideoAIEffect::Lock() { processingLock_.lock(); }

void VideoAIEffect::Unlock() { processingLock_.unlock(); }

bool VideoAIEffect::PassFlag(bool flag) { return flag; }

bool VideoAIEffect::Filter(std::shared_ptr<UniversalInfo>, std::vector<std::shared_ptr<MediaFrame>>,
                           std::shared_ptr<RenderTarget>) {
  return false;
}

rapidjson::Value VideoAIEffect::InferenceSettingsJson(rapidjson::Document& doc) { return SerializeValue(doc); }

std::string VideoAIEffect::GetModelKey() {
  throw BVException("the model key of " + GetName() + " is not available yet", "GetModelKey", __FILE__, __LINE__);
}

std::shared_ptr<VideoFrame> VideoAIEffect::PostProcess(std::shared_ptr<UniversalInfo>,
                                                       std::vector<std::shared_ptr<MediaFrame>>,
                                                       std::shared_ptr<VideoFrame> output) {
  return output;
}

std::shared_ptr<VideoFrame> VideoAIEffect::RenderInferenceResult(std::shared_ptr<UniversalInfo> info,
                                                                 std::vector<std::shared_ptr<MediaFrame>> frames,
                                                                 std::shared_ptr<RenderTarget> target) {
  // A null target gives a null output, and PostProcess is called all the same, so an override must
  // accept a null picture.
  std::shared_ptr<VideoFrame> output = target ? target->Render(info ? info->device : nullptr, true) : nullptr;
  return PostProcess(info, frames, output);
}

void VideoAIEffect::MarkDirty() { updateNeeded_ = true; }

int VideoAIEffect::GetInferFlag(std::string* message) const {
  if (message) *message = message_;
  return status_;
}

bool VideoAIEffect::IsRenderringInterrupted() { return !renderingAllowed.load(); }

void VideoAIEffect::SetRenderingAllowed(bool allowed) { renderingAllowed.store(allowed); }

std::shared_ptr<BlockAttribute> VideoAIEffect::GetBlockAttr(std::shared_ptr<Block> block) {
  BlockAttrRequest request;
  request.block = block.get();
  // Only the answer counts, not the service's code.
  InvokeHostService("GetBlockAttr", &request);
  if (!request.blockAttribute) return nullptr;
  // The service hands back a raw pointer. Going through weak_from_this joins the existing shared
  // ownership, and gives null instead of throwing when no shared_ptr owns the object.
  return request.blockAttribute->weak_from_this().lock();
}

void VideoAIEffect::WriteModelValue(rapidjson::Value& target, std::shared_ptr<Resource> resource,
                                    rapidjson::Document& doc) {
  target.SetObject();
  if (!resource) return;
  auto& allocator = doc.GetAllocator();
  // Passing the allocator makes rapidjson copy the text. The copies belong to doc, so target must
  // not outlive it, while the local path string may go away.
  target.AddMember("ResourceUUID", rapidjson::Value(resource->UUIDRef().c_str(), allocator), allocator);
  std::string path = resource->GetFullPath();
  target.AddMember("ResourcePath", rapidjson::Value(path.c_str(), allocator), allocator);
}

void VideoAIEffect::ReadModelValue(const rapidjson::Value& source, std::shared_ptr<Resource>& out,
                                   const ServiceInvoker& invoker) {
  if (!source.IsObject() || !invoker) return;
  auto uuid = source.FindMember("ResourceUUID");
  auto path = source.FindMember("ResourcePath");
  if (uuid == source.MemberEnd() || path == source.MemberEnd()) return;
  if (!uuid->value.IsString() || !path->value.IsString()) return;

  StaticResourceRequest request;
  request.type = "IMAGE";
  // This points into source's own string, so source has to stay unchanged until the service call
  // returns.
  request.uuid = uuid->value.GetString();
  invoker("GetStaticResource", &request);
  Resource* resource = request.resource;

  // The UUID has priority; the path is tried only when the UUID finds nothing. The error_code
  // overload of exists reports a file system failure as false instead of throwing.
  if (!resource) {
    std::string file = path->value.GetString();
    AppResourceLookup lookup = nullptr;
    invoker("GetAppResource", &lookup);
    std::error_code error;
    if (lookup && std::filesystem::exists(file, error)) resource = lookup(file.c_str());
  }
  if (!resource) return;
  std::shared_ptr<Resource> shared = resource->weak_from_this().lock();
  // out changes only once shared ownership is secured, so a caller can preset a fallback resource
  // in it.
  if (shared) out = shared;
}
