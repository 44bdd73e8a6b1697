#pragma once
// Block: one media item on the timeline, a resource together with the block attribute that
// holds everything the user set for it. Always made with std::make_shared. Its members never
// change after construction; edits go through the block attribute.
//
// A new block of a file gets the default block attribute: a block duration over the file's
// default duration with a speed curve, a "VideoAttribute" with the default video effects and,
// when the file has audio, an "AudioAttribute" with the default audio effects. A file without
// a video stream gets no block attribute at all; the accessors then answer empty.
//
// Threads: no lock; the accessors only copy shared pointers. EditedThumbnail runs where the
// given device's context can be made current. EnhancedOutputSize may initialise the
// super-resolution effect, so it is asked from one thread at a time per block.
// Errors: broken preconditions (an attribute that is no BlockAttribute, CroppedSize without
// video) are logged at ERR and thrown as BVException; exceptions of the effect resources pass
// through the constructors.

#include <memory>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Base/EventManager.h"
#include "Base/PairF.h"
#include "Base/TimeKey.h"

class AudioAttribute;
class GLDevice;
class HostImage;
class Resource;
class VideoAttribute;

class Block : public std::enable_shared_from_this<Block> {
 public:
  // A block over resource with an attribute the caller already has; the block shares it. An
  // attribute made for another resource is not shared: the block gets the default attribute
  // of resource, which takes over the given attribute's values (the given one is unchanged).
  Block(std::shared_ptr<Resource> resource, std::shared_ptr<IBlockAttribute> attribute);
  // A block with the default block attribute of resource and no event manager.
  explicit Block(std::shared_ptr<Resource> resource);
  // A block with the default block attribute of resource whose edits are announced through
  // eventManager.
  Block(std::shared_ptr<Resource> resource, std::shared_ptr<EventManagerSender> eventManager);

  std::shared_ptr<Resource> GetResource() const { return resource; }
  std::shared_ptr<BlockAttribute> GetBlockAttribute() const { return blockAttribute; }
  // The block attribute's media attribute of that kind; empty when there is none.
  std::shared_ptr<VideoAttribute> GetVideoAttribute() const;
  std::shared_ptr<AudioAttribute> GetAudioAttribute() const;

  // The video attribute's first effect that is a T, else the audio attribute's; empty when
  // neither has one.
  template <typename T>
  std::shared_ptr<T> GetEffect() const {
    for (const char* name : {"VideoAttribute", "AudioAttribute"}) {
      if (auto attribute = FindMediaAttribute(name)) {
        if (auto effect = attribute->template GetEffect<T>(0)) return effect;
      }
    }
    return nullptr;
  }

  // The video stream's display size, bounded to 4096 x 4096, after the simple crop. Without a
  // video attribute or video stream: logged at ERR, then BVException.
  PairF CroppedSize() const;
  // The same, with the size the crop frame selects while it is being edited.
  PairF CropFrameSize() const;
  // The super-resolution effect's output size when it is enabled (initialising the effect for
  // the cropped size first if needed), else the cropped size; (0, 0) without video.
  PairF EnhancedOutputSize() const;
  // The resource's thumbnail turned and flipped like the simple crop and read back at size.
  // The thumbnail itself without video, without its pixels, or when drawing fails.
  std::shared_ptr<HostImage> EditedThumbnail(GLDevice* device, const PairF& size) const;
  // True when the frame at time needs no AI work or the AI result cache holds it already.
  // Throws (as the cache does) while the cache is not available.
  bool HasCache(const TimeKey& time) const;

 private:
  std::shared_ptr<MediaAttribute> FindMediaAttribute(const char* name) const;

  std::shared_ptr<Resource> resource;
  std::shared_ptr<BlockAttribute> blockAttribute;
  std::shared_ptr<EventManagerSender> eventManager;  // empty unless given to the constructor
};
