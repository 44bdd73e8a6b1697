#pragma once
// Texture2D: the engine's GPU image, up to four GL 2-D textures (one per plane) holding one
// picture in one of the ImagePixelFormat layouts. The four GL names are made at construction
// and kept for the texture's whole life; creating, uploading or resetting only changes the
// storage behind them and the metadata beside them. An upload of host pixels into a plane whose
// GL storage already has that size and internal format overwrites the storage in place.
//
// Ownership: textures are made and owned by a device's TexturePool (or, while they belong to
// no device, by the registry's free pool and large-texture cache). A user holds a texture
// from TexturePool::Acquire until it calls Reset (gives it back) or DestroyPointer.
// Threads: every operation that issues GL calls runs on a thread whose current context shares
// objects with the one the texture was made on (a GLEnvironment is active). The metadata is
// not locked: one thread fills a texture at a time, hand-over goes through queues. The fence is
// locked: a finished picture may be read by several threads at once (a source frame that stands
// for several output frames is handed on once for each), and each of them waits on it.
// Fences: SetFence flushes and places a GL sync object after the work that fills the texture;
// a thread on another context calls FinishFence before it reads the texture. A sync object lives
// until the texture has let go of it and no thread waits on it any more, so a new fence never
// deletes the one another thread is still waiting on.
// Errors: misuse (bad size, alignment, plane or format) is logged at ERR and the operation
// does nothing (and answers false where it answers at all); nothing throws.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OpenGL/ImagePixelFormat.h"

class GlobalOpenGL;
class PairF;
class TexturePool;

class Texture2D {
 public:
  // Above this many pixels (7680 x 4320) storage is shared through the registry's cache.
  static constexpr long long kLargeTextureArea = 33177600;

  // Makes the four GL names; needs a current context. Only pools construct textures.
  explicit Texture2D(TexturePool* owner);
  // Deletes the GL names and fences; without a current context they are queued with the
  // registry and deleted by its housekeeping.
  ~Texture2D();
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  // Empty storage of that size and format (all planes of the format); width or height
  // under 2 is refused.
  bool Create(int width, int height, ImagePixelFormat format);
  // The size rounded to whole pixels.
  bool Create(const PairF& size, ImagePixelFormat format);
  // Create in the default canvas pixel format. Multisampled canvases (samples > 0) are not
  // supported and refused.
  bool CreateCanvas(int width, int height, int samples);
  bool Create(const PairF& size, int samples);
  // Plane 0 from host pixels of a packed format (0-6) or format 29; rows are tightly packed
  // up to the row alignment (1, 4 or 8 bytes). Null pixels allocate only.
  bool Create(const void* pixels, int width, int height, int alignment, int pixelFormat);
  // Every plane of the format from host planes with line sizes in bytes (a decoded frame's
  // layout). Refused, leaving the texture unchanged, for a format outside the table, the
  // wrapped-texture and half-float formats, a missing plane, or a line size too short for
  // the plane's width.
  bool Upload(const uint8_t* const planes[4], int width, int height, const int lineSizes[4], int pixelFormat);

  // Reads the plane attached to the bound read framebuffer into destination: packed formats
  // as RGB or RGBA, the others plane by plane in their own layout, rows bottom-up as GL
  // keeps them, each row padded to the alignment (1, 4 or 8).
  void ExportToHost(void* destination, int plane, int alignment);
  // Reads an 8-bit RGBA or half-float RGBA texture into a new malloc'd buffer (the caller
  // frees it with free); nothing unless both pointers are given.
  void ExportToHost(void** buffer, size_t* size);

  // Gives the texture back: to its pool, or to the registry's free pool without one.
  void Reset();
  static void ReleasePointer(Texture2D** texture);
  static void DestroyPointer(Texture2D** texture);
  // Held while a texture's pool is read to give the texture back, and by a pool that detaches
  // its textures as its device goes: a texture reset on another thread then never reaches a pool
  // that is being destroyed. Taken before any pool's mutex.
  static std::mutex& OwnerMutex();
  static void SetTag(Texture2D* texture, const char* tag);

  ImagePixelFormat PixelFormat() const { return format_; }
  int Width() const { return static_cast<int>(width_); }
  int Height() const { return static_cast<int>(height_); }
  void GetSize(int& width, int& height) const;
  PairF SizeF() const;
  // Plane 0's size; the chroma size for the chroma planes of YUV formats; plane 3 of an
  // alpha format has plane 0's size.
  void PlaneSize(int plane, int& width, int& height) const;
  int AllocatedWidth() const { return static_cast<int>(allocatedWidth_); }
  int AllocatedHeight() const { return static_cast<int>(allocatedHeight_); }
  bool HasContent() const { return hasContent_.load(std::memory_order_relaxed); }
  void SetHasContent(bool hasContent) { hasContent_.store(hasContent, std::memory_order_relaxed); }
  bool IsHDR() const;
  const char* Tag() const { return tag_; }
  // The name of the device whose pool owns the texture; empty without one.
  std::string DeviceName() const;
  bool IsRectangle() const { return false; }
  unsigned int Target() const;
  const std::array<int32_t, 4>& RowLengths() const { return rowLength_; }
  // 0-3: the planes' GL names; 4: plane 0 when the texture has content, else 0; 5: a wrapped
  // hardware texture (none on this platform, so 0); other values: plane 0.
  unsigned int TextureId(int id) const;

  TexturePool* Owner() const { return owner_; }
  void SetOwner(TexturePool* owner);
  GlobalOpenGL* Registry() const { return registry_; }

  // The classification functions of ImagePixelFormat applied to the current format.
  int PixelFormatBitsMinus8() const { return ::PixelFormatBitsMinus8(format_); }
  bool IsPixelFormat422() const { return ::IsPixelFormat422(format_); }
  bool IsPixelFormat444() const { return ::IsPixelFormat444(format_); }
  bool IsPackedRGBFormat() const { return ::IsPackedRGBFormat(format_); }
  bool IsYUVPlaneFormat() const { return ::IsYUVPlaneFormat(format_); }
  bool IsAYUV64Format() const { return ::IsAYUV64Format(format_); }
  bool IsSemiPlanarFormat() const { return ::IsSemiPlanarFormat(format_); }
  bool HasAlphaFormat() const { return ::HasAlphaFormat(format_); }

  // Binds a plane to unit and target and points the program's sampler uniform (the program
  // must be in use) at the unit. False when the program has no such uniform (the texture is
  // bound all the same).
  bool BindToSampler(unsigned int program, const char* samplerName, int unit, int plane, unsigned int target);
  // Binds a plane to the target on the active unit.
  void BindTarget(int plane, unsigned int target);
  // Unbinds the remembered binding; restore first re-applies nearest sampling to it.
  void UnbindSampler(bool restore);

  // Flushes and places a new fence after the commands issued so far; it replaces the old one.
  void SetFence();
  // Waits until the fenced commands have finished and lets go of the fence; true then, and
  // without a fence. False (logged at ERR) when GL refuses the wait: the work is not known to be
  // done, the fence stays, and the caller must not read the texture as a finished picture.
  [[nodiscard]] bool FinishFence();
  // Whether the fence has signalled, without waiting; true without a fence.
  bool TestFence() const;
  bool IsFenceDone() const { return TestFence(); }
  bool HasFence() const;
  // The words a failed FinishFence is told in, for the callers' own messages.
  static const char* FenceFailureText();

  static bool IsDefaultCanvasHDR();
  static int GetDefaultCanvasPixelFormat();

  // Before every creation or upload: a size above kLargeTextureArea on storage below it takes
  // over larger storage from a second texture of the pool (possibly from the registry's cache).
  void ReserveLargeStorage(int width, int height);

 private:
  void SelectGLFormats();
  void UploadPlanes(const void* const planes[4]);
  // glTexImage2D on the bound plane, or glTexSubImage2D over all of it when pixels are given and
  // the storage GL holds for the plane was specified with this size, format and type: a software
  // rasteriser pays for a new allocation (and its first touch) each time the storage is made anew.
  void SpecifyPlane(int plane, unsigned int internalFormat, int width, int height, unsigned int format,
                    const void* pixels);
  void SwapContents(Texture2D& other);

  std::array<unsigned int, 4> names_{};
  ImagePixelFormat format_ = PIXEL_FORMAT_RGBA;
  // Read and set by every thread that draws or samples the texture, a shown frame's by the player
  // and an export at once.
  std::atomic<bool> hasContent_{false};
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t unpackAlignment_ = 1;
  std::array<int32_t, 4> rowLength_{};
  unsigned int type_;
  unsigned int internalFormat_;
  unsigned int glFormat_;
  uint32_t chromaWidth_ = 0;
  uint32_t chromaHeight_ = 0;
  unsigned int chromaInternalFormat_;
  unsigned int chromaFormat_ = 0;
  std::atomic<bool> samplerInitialised_{false};
  uint32_t allocatedWidth_ = 0;
  uint32_t allocatedHeight_ = 0;
  // What GL holds behind each name (size, internal format and the data type it was specified
  // with, which picks the precision of an unsized format); kept through Reset, which leaves the
  // storage in place.
  struct PlaneStorage {
    int width = 0;
    int height = 0;
    unsigned int internalFormat = 0;
    unsigned int type = 0;
    bool operator==(const PlaneStorage&) const = default;
  };
  std::array<PlaneStorage, 4> storage_{};
  // Guards fence_ and releasedFences_; taken alone, and never held across a GL call.
  mutable std::mutex fenceMutex_;
  // A GLsync, shared with the threads waiting on it; the last owner deletes it, with a context
  // current (a waiter, SetFence, the destructor or the registry's housekeeping).
  std::shared_ptr<void> fence_;
  // Fences let go of by Reset, which may run without a context: deleted by the next SetFence or
  // the destructor.
  std::vector<std::shared_ptr<void>> releasedFences_;
  TexturePool* owner_;
  // The registry of the owner's device when the texture was made; an ownerless texture goes
  // back to this registry's free pool (its root context shares the texture's names).
  GlobalOpenGL* registry_ = nullptr;
  const char* tag_ = "";
};

// Sets the default canvas pixel format; only 2 (8-bit RGBA) and 6 (half-float RGBA).
void SetDefaultCanvasPixelFormat(int format);
// Row length for uploads: count x width, the width rounded up to a multiple of an alignment
// of 4, 8, 16, 32 or 64.
int AlignedRowLength(int width, int count, int alignment);
// Nearest or linear filtering with mirrored-repeat wrapping on the target's bound texture.
void SetNearestSampling(unsigned int target);
void SetLinearSampling(unsigned int target);
