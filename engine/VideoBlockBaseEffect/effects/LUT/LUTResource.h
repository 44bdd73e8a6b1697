#pragma once
// LUTResource: the resource of the LUT effect. Of kind EFFECT it stands for the effect in
// general (uuid and title "VideoLUT", not loaded, no file): every media block's default LUT
// effect, which passes frames through until a LUT is applied. Of kind TRACK_LUT or BLOCK_LUT it
// stands for one LUT file (its uuid, title and path) and can make a block of its own whose one
// effect applies it.
// Threads: filled by one thread before it is shared (as every Resource).

#include <cstdint>
#include <memory>
#include <string>

#include "Decoder/ResourceType.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class BlockAttribute;
class EventManager;

class LUTResource : public VideoBlockBaseEffectResource {
 public:
  // The default is the generic effect resource. For other kinds an empty uuid makes a new one.
  explicit LUTResource(int32_t type = ResourceType::EFFECT, const std::string& uuid = "",
                       const std::string& title = "", const std::string& relativePath = "",
                       const std::string& icon = "");
  ~LUTResource() override;

  const std::string& GetIcon() const { return icon_; }
  // Answers the resource-family query that only LUT resources answer with true.
  bool IsLUTResource() const { return true; }

  // A VideoLUT for the block (no owner).
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
  // A block of the host's default LUT duration (5 s without the service) whose one effect
  // attribute holds a VideoLUT applying this resource; owner is kept by the block.
  std::shared_ptr<BlockAttribute> CreateBlockAttribute(std::shared_ptr<EventManager> owner);
  // The given image, or a new one owned by this resource and named by its icon; reset (kept).
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;

 private:
  std::string icon_;
};

// The generic LUT effect resource (kind EFFECT).
std::shared_ptr<LUTResource> CreateGenericLUTResource();
