#include "TextEffect/SubtitleCues.h"

#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoEffect.h"
#include "Decoder/TextStream.h"
#include "TextEffect/SubtitleEffect.h"

std::string SubtitleTextAt(TextStream& stream, const TimeKey& time) {
  const double t = time.Value();
  std::string text;
  for (size_t i = 0; i < stream.Size(); ++i) {
    const TextStream::Section* cue = stream.Get(i);
    if (cue == nullptr || cue->content.empty()) continue;
    const double start = cue->start.Value();
    if (t < start || t >= start + cue->duration.Value()) continue;
    if (!text.empty()) text += '\n';
    text.append(cue->content.begin(), cue->content.end());
  }
  return text;
}

std::shared_ptr<VideoFrame> RenderSubtitleAt(SubtitleEffect& effect, TextStream* stream, const TimeKey& time,
                                             std::shared_ptr<UniversalInfo> info,
                                             std::vector<std::shared_ptr<MediaFrame>> frames) {
  const std::string text = stream != nullptr ? SubtitleTextAt(*stream, time) : std::string();
  if (text.empty()) {
    // The item keeps the last cue's characters: between cues it must not draw at all.
    return info ? VideoEffect::PassThroughFrame(info->device, frames, true, nullptr) : nullptr;
  }
  // Pending text and placement wait for the item's parts: make them first, or the first cue
  // would show the item's own characters.
  effect.GetChildren();
  effect.SetText(text);
  if (info) effect.SetPlacement(0, 1, PairF(info->canvasWidth, info->canvasHeight));
  return effect.Render(std::move(info), std::move(frames));
}
