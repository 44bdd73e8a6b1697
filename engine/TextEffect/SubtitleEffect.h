#pragma once
// SubtitleEffect: one subtitle line of a media file shown as a text item. A pending text
// replaces the characters (keeping their style) and a pending placement puts the item centred
// near the bottom, stacked with the other lines shown at the same time; both are taken over
// once, just before the children are read or the item is rendered.
//
// The subtitle style resource is process-wide: the text plug-in stores it when it makes its
// built-in subtitle item, before blocks are built; readers take a copy.
//
// Threads: SetText and SetPlacement may come from any thread; the pending values are guarded by
// pendingMutex_, taken on its own (never with the item lock). Rendering is the text item's.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/TimeKey.h"
#include "TextEffect/TextRenderEffect.h"

class Resource;
class TextResource;

// A copy of the subtitle style resource; empty until the text plug-in has stored one.
std::shared_ptr<TextResource> GetSubtitleTextResource();
void SetSubtitleTextResource(std::shared_ptr<TextResource> resource);

class SubtitleEffect : public TextMainEffect {
 public:
  // media: the source of the subtitle text; style may be empty (the item then has no parts and
  // draws nothing).
  SubtitleEffect(std::shared_ptr<Resource> media, std::shared_ptr<TextResource> style, MediaAttribute* owner,
                 TimeKey duration);
  ~SubtitleEffect() override;

  void SetText(const std::string& utf8);
  std::string Text();
  std::shared_ptr<Resource> MediaResource() const { return media_; }
  // Applied once on the next update. A frame height of 0 or less keeps the placement as it is.
  void SetPlacement(int lineIndex, int lineCount, const PairF& frameSize);

  std::vector<std::shared_ptr<Effect>> GetChildren() override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  // chars resized to the text's length, code points replaced; new characters copy the first
  // one's style (the default style in the default font when there is none). std::range_error
  // for text that is not UTF-8.
  static void ReplaceText(std::vector<brevanto::CharData>& chars, const std::string& utf8);

 private:
  void UpdateForFrame(const TimeKey& time);

  std::shared_ptr<Resource> media_;
  // Guards the pending values below.
  std::mutex pendingMutex_;
  std::string pendingText_;
  int lineIndex_ = -1;
  int lineCount_ = 0;
  PairF frameSize_{0.0, 0.0};
};
