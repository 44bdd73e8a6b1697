/*
 * Shows subtitle text by rewriting the parts of an ordinary text item. Setters only store pending
 * values; GetChildren and Render first call UpdateForFrame, which writes them into the parts and
 * then hand over to the base class. While the item has no parts yet, the values stay pending for a
 * later call.
 */
#include "TextEffect/SubtitleEffect.h"

#include <algorithm>
#include <stdexcept>

#include "Base/LogSink.h"
#include "TextEffect/TextResource.h"

namespace {
std::mutex g_styleMutex;
std::shared_ptr<TextResource> g_subtitleStyle;
}  // namespace

std::shared_ptr<TextResource> GetSubtitleTextResource() {
  // Guards only the pointer; a caller's copy keeps its resource alive when another one is stored.
  std::lock_guard<std::mutex> guard(g_styleMutex);
  return g_subtitleStyle;
}

void SetSubtitleTextResource(std::shared_ptr<TextResource> resource) {
  std::lock_guard<std::mutex> guard(g_styleMutex);
  g_subtitleStyle = std::move(resource);
}

SubtitleEffect::SubtitleEffect(std::shared_ptr<Resource> media, std::shared_ptr<TextResource> style,
                               MediaAttribute* owner, TimeKey duration)
    : TextMainEffect(std::move(style), owner, duration), media_(std::move(media)) {}

SubtitleEffect::~SubtitleEffect() = default;

void SubtitleEffect::SetText(const std::string& utf8) {
  std::lock_guard<std::mutex> guard(pendingMutex_);
  pendingText_ = utf8;
}

std::string SubtitleEffect::Text() {
  std::lock_guard<std::mutex> guard(pendingMutex_);
  // Holds only text not yet taken over, so it is empty again after a successful update.
  return pendingText_;
}

void SubtitleEffect::SetPlacement(int lineIndex, int lineCount, const PairF& frameSize) {
  std::lock_guard<std::mutex> guard(pendingMutex_);
  lineIndex_ = lineIndex;
  lineCount_ = lineCount;
  frameSize_ = frameSize;
}

void SubtitleEffect::ReplaceText(std::vector<brevanto::CharData>& chars, const std::string& utf8) {
  // Decoded before chars is touched, so text that is not UTF-8 throws and leaves the characters as
  // they were.
  const std::u32string text = brevanto::Utf8ToUtf32(utf8);
  // With three characters and a text of five, the first three keep their own styles and the two
  // new ones get the insert style; a shorter text cuts the tail off.
  chars.resize(text.size(), brevanto::CharDataStyleForInsert(chars, 0));
  for (size_t i = 0; i < text.size(); ++i) chars[i].codepoint = text[i];
}

void SubtitleEffect::UpdateForFrame(const TimeKey& time) {
  std::vector<std::shared_ptr<TextChildEffect>> parts;
  {
    // The list is copied directly from children, since GetChildren would call back into this
    // method. The item lock is released before pendingMutex_ is taken.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& child : children) parts.push_back(std::dynamic_pointer_cast<TextChildEffect>(child));
  }
  std::string text;
  int index, count;
  PairF frame;
  {
    std::lock_guard<std::mutex> guard(pendingMutex_);
    text = pendingText_;
    index = lineIndex_;
    count = lineCount_;
    frame = frameSize_;
  }
  if (!text.empty() && !parts.empty() && parts[0]) {
    TitleData chars = parts[0]->CharsAtTime(time);
    try {
      ReplaceText(chars.chars, text);
      parts[0]->SetCharsAtTime(chars, time);
    } catch (const std::range_error&) {
      LogPrint(LOG_WARN, "SubtitleEffect", __LINE__, "subtitle text is not UTF-8, dropped");
    }
    std::lock_guard<std::mutex> guard(pendingMutex_);
    // Text set by another thread in the meantime differs and stays pending. Rejected text is
    // cleared too, so it is not decoded and logged again on each frame.
    if (pendingText_ == text) pendingText_.clear();
  }
  if (index >= 0 && parts.size() >= 4 && parts[2]) {
    const double h = frame.y.Value();
    // Without a frame height the step and base would be infinite: keep the placement.
    if (h > 0) {
      const double step = 100.0 / h, base = 140.0 / h;
      // The last line sits at the base and earlier ones are stacked above it. For a height of
      // 1000, step is 0.1 and base 0.14, so with three lines index 2 gets 0.14 and index 0 gets
      // 0.34.
      const double lift = count > 0 ? (count - index - 1) * step : 0.0;
      // The upper bound is applied last and wins on small frames: a height of 200 gives base 0.7
      // but y 0.5.
      const double y = std::min(std::max(base, base + lift), 1.0 - step);
      parts[2]->SetPositionAndAnchorAtTime(PairF(0.5, y), PairF(0.5, y), time);
      parts[2]->SetAnchorAngleAtTime(ValueKey(0.0), time);
    }
    std::lock_guard<std::mutex> guard(pendingMutex_);
    if (lineIndex_ == index) lineIndex_ = -1;
  }
}

std::vector<std::shared_ptr<Effect>> SubtitleEffect::GetChildren() {
  UpdateForFrame(TimeKey(0.0));
  return TextMainEffect::GetChildren();
}

std::shared_ptr<VideoFrame> SubtitleEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                   std::vector<std::shared_ptr<MediaFrame>> frames) {
  UpdateForFrame(TimeKey(0.0));
  return TextMainEffect::Render(std::move(info), std::move(frames));
}
