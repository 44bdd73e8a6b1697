// The GLDevice operations that make or hand out frames.
#include "OpenGL/GLDevice/GLDevice.h"

#include <algorithm>
#include <vector>

#include "OpenGL/Texture2D.h"
#include "OpenGL/VideoFrameBridge.h"

std::shared_ptr<VideoFrame> GLDevice::CreateFrame(const PairF& size, int pixelFormat, const char* tag) {
  auto frame = std::make_shared<VideoFrame>();
  Texture2D* texture = AcquireTexture(size, tag);
  frame->SetTexture(texture);
  if (size != PairF()) texture->Create(size, static_cast<ImagePixelFormat>(pixelFormat));
  return frame;
}

std::shared_ptr<VideoFrame> GLDevice::GetNamedFrame(const std::string& name) {
  auto it = namedFrames_.find(name);
  if (it != namedFrames_.end()) return it->second;
  std::shared_ptr<VideoFrame> frame = CreateFrame(PairF(), PIXEL_FORMAT_RGBA, "");
  namedFrames_.emplace(name, frame);
  return frame;
}

std::shared_ptr<VideoFrame> GLDevice::LendTempFrame(const std::shared_ptr<TempFrameList>& list,
                                                TempFrameList::Entry& entry) {
  entry.lent = true;
  VideoFrame* raw = entry.frame.get();
  // The copy keeps the frame alive should the binding end first; the list's lock makes the
  // hand-back, and everything its last user did before it, happen before the next lending.
  return std::shared_ptr<VideoFrame>(raw, [list, owner = entry.frame](VideoFrame* frame) mutable {
    {
      std::lock_guard<std::mutex> guard(list->mutex);
      for (TempFrameList::Entry& e : list->entries) {
        if (e.frame.get() == frame) e.lent = false;
      }
    }
    owner.reset();
  });
}

std::shared_ptr<VideoFrame> GLDevice::GetTempFrame(const PairF& size, int pixelFormat) {
  if (!tempFrames_) return nullptr;
  std::shared_ptr<TempFrameList> list = tempFrames_;
  std::vector<std::shared_ptr<VideoFrame>> dropped;  // released after the lock
  std::unique_lock<std::mutex> guard(list->mutex);
  std::vector<TempFrameList::Entry>& entries = list->entries;
  // Nobody but the list holds it: one of ours handed back, or one added and let go since.
  auto unheld = [](const TempFrameList::Entry& e) {
    if (e.own) return !e.lent;
    if (e.frame.use_count() != 1) return false;
    // The count is read without ordering: taking a reference, a read-modify-write of it, orders
    // what the last user did with the frame before the list's changes to it.
    const std::shared_ptr<VideoFrame> taken = e.frame;
    return taken != nullptr;
  };
  // A frame uploaded in place hands its pooled texture to the host frame; the textureless
  // entry left behind is of no further use and would make the list grow with every upload.
  for (auto it = entries.begin(); it != entries.end();) {
    if (unheld(*it) && !it->frame->HasTexture()) {
      dropped.push_back(std::move(it->frame));
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  // Held by the list alone, a host-capable frame with a texture.
  auto isFree = [&](const TempFrameList::Entry& e) {
    return unheld(e) && dynamic_cast<CVFrame*>(e.frame.get()) && e.frame->HasTexture();
  };
  // One of the size and format asked for keeps its storage: a new one costs the GL a fresh,
  // zeroed allocation (a 1080p picture's worth on a software rasteriser).
  // Whatever colours its last picture was in, the next is drawn in the canvas's until its user
  // says otherwise.
  auto handOut = [&](TempFrameList::Entry& e) {
    e.frame->SetPictureColors(nullptr);
    return e.own ? LendTempFrame(list, e) : e.frame;
  };
  for (TempFrameList::Entry& e : entries) {
    if (isFree(e) && e.frame->Size() == size && e.frame->Texture()->PixelFormat() == pixelFormat) return handOut(e);
  }
  for (TempFrameList::Entry& e : entries) {
    if (!isFree(e)) continue;
    Texture2D* texture = e.frame->Texture();
    if (e.frame->Size() != size || texture->PixelFormat() != pixelFormat) {
      if (size.RoundToInt() > PairF(1.0, 1.0)) texture->Create(size, static_cast<ImagePixelFormat>(pixelFormat));
    }
    return handOut(e);
  }
  std::shared_ptr<VideoFrame> frame = std::make_shared<CVFrame>();
  Texture2D* texture = AcquireTexture(size, "");
  frame->SetTexture(texture);
  if (size != PairF()) texture->Create(size, static_cast<ImagePixelFormat>(pixelFormat));
  entries.push_back({std::move(frame), true, false});
  return LendTempFrame(list, entries.back());
}

void GLDevice::AddTempFrame(std::shared_ptr<VideoFrame> frame) {
  if (!frame || !tempFrames_ || !glframes::TextureOf(frame)) return;
  std::lock_guard<std::mutex> guard(tempFrames_->mutex);
  std::vector<TempFrameList::Entry>& entries = tempFrames_->entries;
  // A second entry would hold the frame forever: it would never be handed out again.
  for (const TempFrameList::Entry& e : entries) {
    if (e.frame.get() == frame.get()) return;
  }
  entries.push_back({std::move(frame), false, false});
}
