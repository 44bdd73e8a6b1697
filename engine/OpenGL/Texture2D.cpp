/*
 * Stores a picture in up to four GL textures and moves it between host memory, GL storage,
 * samplers and other threads. A creation or upload checks its arguments, may trade storage with a
 * larger texture, records size and format, derives the GL formats from them, specifies the planes
 * and ends by placing a fence. A reader on another context waits on that fence before sampling.
 * Reset clears the picture's metadata, keeps the GL storage and hands the object to its pool or
 * registry. Sampler bindings are remembered per thread, while the set of live textures is shared
 * by the process under one mutex.
 */
#include "OpenGL/Texture2D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "Base/LogSink.h"
#include "Base/PairF.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/LiveTextureSet.h"
#include "OpenGL/TexturePool.h"
#include "gl/GLContext.h"

namespace {

constexpr const char* kTexture2DTag = "OpenGL/Texture2D";

// Atomic because canvases may be created on one thread while another changes the default.
std::atomic<int> gDefaultCanvasPixelFormat{PIXEL_FORMAT_RGBA};

// What the calling thread's context has bound of each texture for sampling. Binding state is the
// context's, and two threads may sample one texture at once (a shown frame the player draws
// while an export draws it too): kept with the texture, each would unbind the other's.
struct SamplerBinding {
  unsigned int target = GL_TEXTURE_2D;
  int plane = 0;
  // Stays -1 when the plane was bound through BindTarget alone; UnbindSampler then works on
  // whichever unit is active.
  int unit = -1;
};

// Kept outside the table because a plain bool has no destructor and can still be read after the
// table's own destructor has run at thread exit.
thread_local bool tSamplerBindingsGone = false;
struct SamplerBindingTable {
  std::unordered_map<const Texture2D*, SamplerBinding> map;
  ~SamplerBindingTable() { tSamplerBindingsGone = true; }
};
thread_local SamplerBindingTable tSamplerBindings;

// Null once the thread's table has gone: a texture may still be released as its thread, or the
// process, exits.
std::unordered_map<const Texture2D*, SamplerBinding>* SamplerBindings() {
  return tSamplerBindingsGone ? nullptr : &tSamplerBindings.map;
}

// Both are never destroyed: the housekeeping thread can still delete textures while the process
// exits, after function statics are gone.
std::mutex& LiveMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// The caller must hold LiveMutex for as long as it uses the returned reference.
std::set<Texture2D*>& LiveSet() {
  static auto* set = new std::set<Texture2D*>;
  return *set;
}

// GL itself would also take 2, but callers are held to these three values.
bool IsValidAlignment(int alignment) { return alignment == 1 || alignment == 4 || alignment == 8; }

// Rounds up, so an odd size keeps its last column or row: 1920 gives 960 and 1921 gives 961.
int HalfSize(uint32_t n) { return static_cast<int>((n + 1) >> 1); }

// The deleter of a texture's fence, run by whoever lets go of it last.
void DeleteSyncObject(void* sync) {
  // Without a context there is nothing to delete it with (a texture destroyed without a context
  // or registry); it leaks with the texture's names.
  if (GLContext::HasCurrent()) glDeleteSync(static_cast<GLsync>(sync));
}

// Lets go of GL sync objects on the housekeeping thread when their owner let go of them on a
// thread without a context.
class GLReleasedSyncs : public GLReleasedRes {
 public:
  explicit GLReleasedSyncs(std::vector<std::shared_ptr<void>> syncs) : syncs_(std::move(syncs)) {}
  // Dropping the references deletes a sync here unless a waiting thread still holds it; in that
  // case the waiter deletes it when it lets go.
  void Release() override { syncs_.clear(); }

 private:
  std::vector<std::shared_ptr<void>> syncs_;
};

}  // namespace

// ---- LiveTextureSet ----

void LiveTextureSet::Insert(Texture2D* texture) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSet().insert(texture);
}

void LiveTextureSet::Erase(Texture2D* texture) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSet().erase(texture);
}

size_t LiveTextureSet::Count() {
  std::lock_guard<std::mutex> lock(LiveMutex());
  return LiveSet().size();
}

// The mutex is not recursive, so visit must not create or destroy a texture or call Count: the
// thread would block on itself.
void LiveTextureSet::ForEach(const std::function<void(const Texture2D&)>& visit) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  for (Texture2D* texture : LiveSet()) visit(*texture);
}

// ---- free functions ----

void SetDefaultCanvasPixelFormat(int format) {
  // A refused format leaves the previous default in force. Canvases that already exist keep the
  // format they were made with.
  if (format != PIXEL_FORMAT_RGBA && format != PIXEL_FORMAT_RGBA_HALF) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Unvalid default pixel format for default canvas.");
    return;
  }
  gDefaultCanvasPixelFormat = format;
}

// The integer division rounds the width up before count is applied: width 1921, count 4 and
// alignment 16 give 4 * 1936 = 7744. An alignment outside the list, 1 included, leaves the width
// as it is.
int AlignedRowLength(int width, int count, int alignment) {
  switch (alignment) {
    case 4: case 8: case 16: case 32: case 64:
      return count * ((width + alignment - 1) / alignment * alignment);
    default:
      return count * width;
  }
}

// Neither filter reads mipmaps. Only level 0 is specified in this code, and with GL's default
// minification filter such a texture would be incomplete and could not be sampled properly.
void SetNearestSampling(unsigned int target) {
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
}

void SetLinearSampling(unsigned int target) {
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
}

// ---- Texture2D ----

Texture2D::Texture2D(TexturePool* owner)
    : type_(GL_UNSIGNED_BYTE),
      internalFormat_(GL_RGBA),
      glFormat_(GL_RGBA),
      chromaInternalFormat_(GL_RGBA),
      owner_(owner) {
  glGenTextures(4, names_.data());
  // The registry is remembered now because the destructor and Reset may need it after the owner
  // has been detached. The texture joins the live set last, so a visitor on another thread finds
  // these fields filled in.
  if (owner_ && owner_->Device()) registry_ = owner_->Device()->Context();
  if (!registry_) registry_ = GlobalOpenGL::Instance();
  LiveTextureSet::Insert(this);
}

Texture2D::~Texture2D() {
  // Deleted without its pool's Destroy: the pool must not keep a pointer to it.
  if (owner_ && owner_->Forget(this)) {
    LogPrint(LOG_WARN, kTexture2DTag, __LINE__, "A texture in use was deleted directly, not destroyed through its pool.");
  }
  owner_ = nullptr;
  // Leaves the set before anything is torn down, so that ForEach cannot visit a half-destroyed
  // texture.
  LiveTextureSet::Erase(this);
  // Gathers the current fence and those left by Reset, so that both kinds take the same way out
  // below. The fence mutex is not taken: no other thread may still be using the texture at this
  // point.
  std::vector<std::shared_ptr<void>> syncs = std::move(releasedFences_);
  if (fence_) syncs.push_back(std::move(fence_));
  if (GLContext::HasCurrent()) {
    glDeleteTextures(4, names_.data());
    return;  // the syncs go with this scope, the context current
  }
  // No context on this thread: the root context deletes them on the next housekeeping tick.
  if (registry_) {
    // Names and syncs go separately: the names are plain numbers, while the syncs need an object
    // that keeps their references until a context is current.
    for (unsigned int name : names_) registry_->QueueTextureName(name);
    if (!syncs.empty()) registry_->AddReleasedResource(std::make_shared<GLReleasedSyncs>(std::move(syncs)));
    return;
  }
  LogPrint(LOG_WARN, kTexture2DTag, __LINE__, "Texture2D destroyed without a GL context or registry; its GL names leak.");
}

void Texture2D::SetOwner(TexturePool* owner) { owner_ = owner; }

std::mutex& Texture2D::OwnerMutex() {
  // Never destroyed: textures are still given back as the process exits.
  static auto* mutex = new std::mutex;
  return *mutex;
}

void Texture2D::GetSize(int& width, int& height) const {
  width = Width();
  height = Height();
}

PairF Texture2D::SizeF() const { return PairF(ValueKey(Width()), ValueKey(Height())); }

// For a 1920 x 1080 YUVA420P picture, planes 0 and 3 answer 1920 x 1080 and planes 1 and 2 answer
// 960 x 540. The chroma size is the one SelectGLFormats stored last.
void Texture2D::PlaneSize(int plane, int& width, int& height) const {
  width = Width();
  height = Height();
  // The leading :: picks the free function that takes a format; the plain name would find the
  // member without parameters.
  if (plane <= 0 || !::IsYUVPlaneFormat(format_)) return;
  if (plane == 3 && ::HasAlphaFormat(format_)) return;
  width = static_cast<int>(chromaWidth_);
  height = static_cast<int>(chromaHeight_);
}

bool Texture2D::IsHDR() const { return format_ == PIXEL_FORMAT_RGBA_HALF; }

std::string Texture2D::DeviceName() const {
  if (!owner_ || !owner_->Device()) return std::string();
  return owner_->Device()->Name();
}

unsigned int Texture2D::Target() const { return GL_TEXTURE_2D; }

unsigned int Texture2D::TextureId(int id) const {
  switch (id) {
    case 0: case 1: case 2: case 3:
      return names_[static_cast<size_t>(id)];
    case 4:
      return hasContent_ ? names_[0] : 0;
    case 5:
      return 0;
    default:
      return names_[0];
  }
}

bool Texture2D::IsDefaultCanvasHDR() { return gDefaultCanvasPixelFormat == PIXEL_FORMAT_RGBA_HALF; }

int Texture2D::GetDefaultCanvasPixelFormat() { return gDefaultCanvasPixelFormat; }

// Derives the GL formats, the data type and the chroma size from format_, width_ and height_, so
// those three must be set first. Packed formats return early and leave the chroma fields as they
// were; PlaneSize does not read them for such formats.
void Texture2D::SelectGLFormats() {
  const int format = format_;
  if (::IsPackedRGBFormat(format)) {
    // The bytes go in as they lie in memory: with BGR24 the texture's red component holds blue.
    // Putting the channels in order is left to whoever samples the texture.
    if (format == PIXEL_FORMAT_RGB24 || format == PIXEL_FORMAT_BGR24) {
      internalFormat_ = GL_RGB;
      glFormat_ = GL_RGB;
      type_ = GL_UNSIGNED_BYTE;
    } else if (format == PIXEL_FORMAT_RGBA_HALF) {
      internalFormat_ = GL_RGBA16F;
      glFormat_ = GL_RGBA;
      type_ = GL_HALF_FLOAT;
    } else {
      internalFormat_ = GL_RGBA;
      glFormat_ = GL_RGBA;
      type_ = GL_UNSIGNED_BYTE;
    }
    return;
  }
  if (format == PIXEL_FORMAT_AYUV64) {
    internalFormat_ = GL_RGBA16;
    glFormat_ = GL_RGBA;
    type_ = GL_UNSIGNED_SHORT;
    return;
  }
  // Deep samples take 16-bit normalised storage without any rescaling, so a raw value of 1023 is
  // sampled as 1023 / 65535, about 0.016.
  const bool deep = ::PixelFormatBitsMinus8(format) != 0;
  const bool semiPlanar = ::IsSemiPlanarFormat(format);
  internalFormat_ = deep ? GL_R16 : GL_RED;
  glFormat_ = GL_RED;
  type_ = deep ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  // Semi-planar chroma holds both components in one two-channel texel, so its texture is as wide
  // as a single planar chroma plane, not twice that.
  if (semiPlanar) {
    chromaInternalFormat_ = deep ? GL_RG16 : GL_RG;
    chromaFormat_ = GL_RG;
  } else {
    chromaInternalFormat_ = deep ? GL_R16 : GL_RED;
    chromaFormat_ = GL_RED;
  }
  // A 1921 x 1081 picture gets chroma of 1921 x 1081 in 4:4:4, 961 x 1081 in 4:2:2 and 961 x 541
  // in 4:2:0, the last case being the fallback.
  if (::IsPixelFormat444(format)) {
    chromaWidth_ = width_;
    chromaHeight_ = height_;
  } else if (::IsPixelFormat422(format)) {
    chromaWidth_ = static_cast<uint32_t>(HalfSize(width_));
    chromaHeight_ = height_;
  } else {
    chromaWidth_ = static_cast<uint32_t>(HalfSize(width_));
    chromaHeight_ = static_cast<uint32_t>(HalfSize(height_));
  }
}

void Texture2D::SpecifyPlane(int plane, unsigned int internalFormat, int width, int height, unsigned int format,
                             const void* pixels) {
  const PlaneStorage wanted{width, height, internalFormat, type_};
  PlaneStorage& storage = storage_[static_cast<size_t>(plane)];
  // Without pixels the storage is specified anew even when it already matches, which leaves its
  // contents undefined. The plane's texture must be bound by the caller, since both GL calls act
  // on the binding.
  if (pixels && storage == wanted) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type_, pixels);
    return;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type_, pixels);
  storage = wanted;
}

// Works from the fields, so format, sizes and row lengths must be set before the call. With null
// planes it allocates storage for the planes in use and transfers nothing.
void Texture2D::UploadPlanes(const void* const planes[4]) {
  for (int plane = 0; plane < 4; ++plane) {
    // A row length of 0 marks a plane the format does not use; its name stays, along with any
    // storage from an earlier picture.
    if (rowLength_[static_cast<size_t>(plane)] == 0) continue;
    const void* data = planes ? planes[plane] : nullptr;
    // Half-float canvases do come through here from Create, but without data, so they pass this
    // check and get their storage.
    if (data && (format_ == PIXEL_FORMAT_RGBA_HALF || format_ == PIXEL_FORMAT_HW_WRAPPED)) {
      LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Wrong AVFrame for Texture2D");
      continue;
    }
    int width = 0;
    int height = 0;
    PlaneSize(plane, width, height);
    // An alpha plane takes the chroma formats too. That works because in planar layouts these
    // equal plane 0's: one red channel of the same depth.
    const GLenum internalFormat = plane == 0 ? internalFormat_ : chromaInternalFormat_;
    const GLenum format = plane == 0 ? glFormat_ : chromaFormat_;
    glBindTexture(GL_TEXTURE_2D, names_[static_cast<size_t>(plane)]);
    SetNearestSampling(GL_TEXTURE_2D);
    if (data) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(unpackAlignment_));
      // Lets GL step over padding at the row ends: with a row length of 2048 and a width of 1920
      // it skips 128 samples per row. The value is context state, so it goes back to 0 after the
      // plane; otherwise later uploads in this context would use it.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_[static_cast<size_t>(plane)]);
    }
    SpecifyPlane(plane, internalFormat, width, height, format, data);
    if (data) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // High-water marks that a smaller picture or Reset does not lower. ReserveLargeStorage
  // multiplies them to judge how much storage the texture holds.
  allocatedWidth_ = std::max(width_, allocatedWidth_);
  allocatedHeight_ = std::max(height_, allocatedHeight_);
  SetFence();
}

bool Texture2D::Create(int width, int height, ImagePixelFormat format) {
  // The arguments are checked before any field changes, so a refused call leaves the old picture
  // and its metadata intact.
  if (width < 2 || height < 2) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Error width or height for creating texture.");
    return false;
  }
  if (!IsKnownPixelFormat(format)) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Error pixel format for creating texture.");
    return false;
  }
  // Must run before the fields below are set: it may swap this object's names, sizes and formats
  // with another texture's, and would carry the new values away.
  ReserveLargeStorage(width, height);
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  format_ = format;
  unpackAlignment_ = 1;
  SelectGLFormats();
  // No pixels are read here, so the row lengths mainly tell UploadPlanes which planes to allocate.
  // For NV12 at 1920 wide they become {1920, 960, 0, 0}; for YUVA420P {1920, 960, 960, 1920}.
  rowLength_ = {width, 0, 0, 0};
  if (::IsYUVPlaneFormat(format)) {
    rowLength_[1] = static_cast<int32_t>(chromaWidth_);
    if (!::IsSemiPlanarFormat(format)) rowLength_[2] = static_cast<int32_t>(chromaWidth_);
    if (::HasAlphaFormat(format)) rowLength_[3] = width;
  }
  UploadPlanes(nullptr);
  return true;
}

bool Texture2D::Create(const PairF& size, ImagePixelFormat format) {
  return Create(size.x.ToInt(), size.y.ToInt(), format);
}

bool Texture2D::CreateCanvas(int width, int height, int samples) {
  if (samples > 0) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Multisampled canvases are not supported (samples %d).", samples);
    return false;
  }
  return Create(width, height, static_cast<ImagePixelFormat>(GetDefaultCanvasPixelFormat()));
}

bool Texture2D::Create(const PairF& size, int samples) {
  return CreateCanvas(size.x.ToInt(), size.y.ToInt(), samples);
}

bool Texture2D::Create(const void* pixels, int width, int height, int alignment, int pixelFormat) {
  if (!IsValidAlignment(alignment)) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Create: Align Error");
    return false;
  }
  if (!::IsPackedRGBFormat(pixelFormat) && pixelFormat != PIXEL_FORMAT_AYUV64) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Error pixel format for creating texture.");
    return false;
  }
  // A single row or column is accepted here, whereas the overload that only allocates asks for at
  // least 2 in both directions.
  if (width < 1 || height < 1) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Error width or height for creating texture.");
    return false;
  }
  ReserveLargeStorage(width, height);
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  format_ = static_cast<ImagePixelFormat>(pixelFormat);
  unpackAlignment_ = static_cast<uint32_t>(alignment);
  SelectGLFormats();
  // Rows are width pixels long; GL_UNPACK_ALIGNMENT alone accounts for the padding at their
  // ends (a row length rounded up in pixels would read past the caller's rows).
  rowLength_ = {width, 0, 0, 0};

  glBindTexture(GL_TEXTURE_2D, names_[0]);
  SetNearestSampling(GL_TEXTURE_2D);
  // With RGB24, a width of 5 and an alignment of 4, a row holds 15 bytes and GL steps 16 to reach
  // the next.
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_[0]);
  SpecifyPlane(0, internalFormat_, width, height, glFormat_, pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);

  allocatedWidth_ = std::max(width_, allocatedWidth_);
  allocatedHeight_ = std::max(height_, allocatedHeight_);
  hasContent_ = true;
  SetFence();
  return true;
}

bool Texture2D::Upload(const uint8_t* const planes[4], int width, int height, const int lineSizes[4],
                       int pixelFormat) {
  // The format decides how many planes are read and how long their rows are: a frame whose
  // format the table does not know would be read with guessed sizes, past its end.
  if (!IsKnownPixelFormat(pixelFormat)) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Texture2D::Upload: unknown pixel format %d.", pixelFormat);
    return false;
  }
  if (pixelFormat == PIXEL_FORMAT_RGBA_HALF || pixelFormat == PIXEL_FORMAT_HW_WRAPPED) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Wrong AVFrame for Texture2D");
    return false;
  }
  if (!planes || !lineSizes || width < 1 || height < 1) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Texture2D::Upload: no planes or an empty size (%d x %d).", width, height);
    return false;
  }

  // Row lengths in samples (line sizes are in bytes).
  const double x = ::PixelFormatBitsMinus8(pixelFormat) != 0 ? 0.5 : 1.0;
  // Turns bytes into texels. A P010 frame with line sizes of 3840 gives 3840 * 0.5 = 1920 luma
  // samples and 3840 / 2 * 0.5 = 960 chroma pairs. Planes the format lacks keep 0, which
  // UploadPlanes relies on to skip them.
  std::array<int32_t, 4> rows{};
  if (::IsPackedRGBFormat(pixelFormat)) {
    rows[0] = lineSizes[0] / (::HasAlphaFormat(pixelFormat) ? 4 : 3);
  } else if (pixelFormat == PIXEL_FORMAT_AYUV64) {
    rows[0] = lineSizes[0] / 8;
  } else if (::IsSemiPlanarFormat(pixelFormat)) {
    rows[0] = static_cast<int32_t>(lineSizes[0] * x);
    rows[1] = static_cast<int32_t>((lineSizes[1] / 2) * x);
  } else {
    for (int i = 0; i < 3; ++i) rows[static_cast<size_t>(i)] = static_cast<int32_t>(lineSizes[i] * x);
    if (::HasAlphaFormat(pixelFormat)) rows[3] = static_cast<int32_t>(lineSizes[3] * x);
  }

  // Every plane the format reads must be there, with rows at least as long as the plane.
  const uint32_t chromaWidth = ::IsPixelFormat444(pixelFormat) ? static_cast<uint32_t>(width)
                                                                 : static_cast<uint32_t>(HalfSize(width));
  for (int plane = 0; plane < 4; ++plane) {
    const int32_t row = rows[static_cast<size_t>(plane)];
    // Packed formats read plane 0, semi-planar ones planes 0 and 1, planar ones planes 0 to 2 and
    // also 3 when they carry alpha. Pointers and line sizes of the other planes are not looked at.
    const bool used = plane == 0 || (::IsSemiPlanarFormat(pixelFormat) && plane == 1) ||
                      (::IsYUVPlaneFormat(pixelFormat) && !::IsSemiPlanarFormat(pixelFormat) &&
                       (plane < 3 || ::HasAlphaFormat(pixelFormat)));
    if (!used) continue;
    const int32_t need = (plane == 0 || plane == 3) ? width : static_cast<int32_t>(chromaWidth);
    // Negative line sizes, which some decoders use for bottom-up pictures, are refused as well: GL
    // accepts no negative row length.
    if (!planes[plane] || lineSizes[plane] <= 0 || row < need) {
      LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Texture2D::Upload: plane %d missing or its line size %d is too short.",
               plane, lineSizes[plane]);
      return false;
    }
  }

  ReserveLargeStorage(width, height);
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  format_ = static_cast<ImagePixelFormat>(pixelFormat);
  // An alignment of 1 keeps GL from adding padding on top of the row length.
  unpackAlignment_ = 1;
  SelectGLFormats();
  rowLength_ = rows;
  const void* data[4] = {planes[0], planes[1], planes[2], planes[3]};
  UploadPlanes(data);
  hasContent_ = true;
  return true;
}

void Texture2D::ExportToHost(void* destination, int plane, int alignment) {
  if (!IsValidAlignment(alignment)) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Export: Align Error");
    return;
  }
  if (!destination) return;
  if (plane < 0 || plane > 3) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "exportToHost error: error idtype.");
    return;
  }
  // Packed formats and AYUV64 have a single plane, so for them the plane argument has no effect
  // once it has passed the range check. The others use the chroma format and size for planes above
  // 0.
  GLenum format = glFormat_;
  int width = Width();
  int height = Height();
  if (::IsPackedRGBFormat(format_)) {
    format = (::HasAlphaFormat(format_) || format_ == PIXEL_FORMAT_RGBA_HALF) ? GL_RGBA : GL_RGB;
  } else if (format_ == PIXEL_FORMAT_AYUV64) {
    format = GL_RGBA;
  } else if (plane > 0) {
    format = chromaFormat_;
    PlaneSize(plane, width, height);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, width);
  glPixelStorei(GL_PACK_IMAGE_HEIGHT, height);
  // Reads from the framebuffer, not from names_, so the caller must have attached the wanted plane
  // first. The destination must have room for height rows including their padding: 5 RGB pixels of
  // 8 bits at alignment 4 take 16 bytes a row.
  glReadPixels(0, 0, width, height, format, type_, destination);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
}

void Texture2D::ExportToHost(void** buffer, size_t* size) {
  // When the call fails, both outputs keep their old values, so a caller that wants to detect
  // failure must initialise them beforehand.
  if (!buffer || !size) return;
  size_t bytesPerPixel = 0;
  if (format_ == PIXEL_FORMAT_RGBA) {
    bytesPerPixel = 4;
  } else if (format_ == PIXEL_FORMAT_RGBA_HALF) {
    bytesPerPixel = 8;
  } else {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Texture2D::exportToHost: wrong pixel format.");
    return;
  }
  // The cast comes before the multiplications so that they run in size_t. A 1920 x 1080 picture
  // takes 8294400 bytes as RGBA and twice that as half float.
  const size_t bytes = static_cast<size_t>(width_) * height_ * bytesPerPixel;
  void* data = std::malloc(bytes);
  if (!data) {
    LogPrint(LOG_ERR, kTexture2DTag, __LINE__, "Texture2D::exportToHost: cannot allocate %zu bytes.", bytes);
    return;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_IMAGE_HEIGHT, static_cast<GLint>(height_));
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(width_));
  glReadPixels(0, 0, Width(), Height(), GL_RGBA, type_, data);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
  *buffer = data;
  *size = bytes;
}

// Clears what describes the picture but keeps names_, storage_ and the allocated size, so the next
// user can fill the same GL storage without a new allocation.
void Texture2D::Reset() {
  hasContent_ = false;
  format_ = PIXEL_FORMAT_RGBA;
  width_ = 0;
  height_ = 0;
  rowLength_ = {0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> lock(fenceMutex_);
    if (fence_) releasedFences_.push_back(std::move(fence_));
  }
  tag_ = "";
  samplerInitialised_ = false;
  // Forgets this thread's entry; other threads' tables cannot be reached from here.
  if (auto* bindings = SamplerBindings()) bindings->erase(this);
  {
    // The hand-over comes last and nothing touches the object after it: once the pool has the
    // texture, another thread may acquire and fill it. The mutex keeps owner_ from being detached
    // between the test and the call.
    std::lock_guard<std::mutex> owned(OwnerMutex());
    if (owner_) {
      owner_->Release(this);
      return;
    }
  }
  GlobalOpenGL* registry = registry_ ? registry_ : GlobalOpenGL::Instance();
  if (registry) {
    registry->AddFreeTexture(this);
    return;
  }
  // Nobody can take it back: it is ours to delete (the destructor defers the GL part when no
  // context is current).
  delete this;
}

// The caller's pointer is cleared because Reset may have passed the texture on or deleted it.
void Texture2D::ReleasePointer(Texture2D** texture) {
  if (!texture || !*texture) return;
  (*texture)->Reset();
  *texture = nullptr;
}

void Texture2D::DestroyPointer(Texture2D** texture) {
  if (!texture || !*texture) return;
  // The pool has to do the deleting when there is one, so that it drops its own pointer too; a
  // direct delete would reach the warning in the destructor.
  if ((*texture)->owner_) {
    (*texture)->owner_->Destroy(*texture);
  } else {
    delete *texture;
  }
  *texture = nullptr;
}

// Stores the pointer, not a copy, so the text must outlive its use as a tag; a string literal
// does. Reset puts the empty tag back.
void Texture2D::SetTag(Texture2D* texture, const char* tag) {
  if (texture) texture->tag_ = tag ? tag : "";
}

bool Texture2D::BindToSampler(unsigned int program, const char* samplerName, int unit, int plane,
                              unsigned int target) {
  // Creates the entry when there is none and notes the unit; BindTarget then fills plane and
  // target into the same entry.
  if (auto* bindings = SamplerBindings()) (*bindings)[this].unit = unit;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  BindTarget(plane, target);
  const GLint location = glGetUniformLocation(program, samplerName);
  if (location < 0) return false;
  glUniform1i(location, unit);
  return true;
}

void Texture2D::BindTarget(int plane, unsigned int target) {
  if (auto* bindings = SamplerBindings()) {
    SamplerBinding& binding = (*bindings)[this];
    binding.plane = plane;
    binding.target = target;
  }
  glBindTexture(target, TextureId(plane));
  // The exchange lets one thread through after a Reset. Later bindings skip the block, so a filter
  // chosen in between, such as linear sampling, survives them.
  if (!samplerInitialised_.exchange(true)) {
    const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    SetNearestSampling(GL_TEXTURE_2D);
  }
}

void Texture2D::UnbindSampler(bool restore) {
  SamplerBinding binding;
  if (auto* bindings = SamplerBindings()) {
    if (auto found = bindings->find(this); found != bindings->end()) {
      // The entry is copied and then erased, so a second call without a new binding falls back to
      // the defaults and merely unbinds GL_TEXTURE_2D on the active unit.
      binding = found->second;
      bindings->erase(found);
    }
  }
  if (binding.unit >= 0) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(binding.unit));
    if (restore) {
      // Binds the plane again first, because another texture may have taken the unit since and the
      // sampling parameters apply to whatever is bound.
      glBindTexture(binding.target, TextureId(binding.plane));
      SetNearestSampling(GL_TEXTURE_2D);
    }
  }
  glBindTexture(binding.target, 0);
}

void Texture2D::SetFence() {
  GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // The flush puts the fence (and the work before it) into the stream, so that a context of
  // another thread can wait for it.
  glFlush();
  std::shared_ptr<void> made;
  if (sync) {
    made = std::shared_ptr<void>(sync, DeleteSyncObject);
  } else {
    // No sync object to hand on: the work is finished here instead, and needs no fence.
    LogPrint(LOG_WARN, kTexture2DTag, __LINE__, "Texture2D::SetFence: no fence could be made; finishing instead.");
    // With no sync object, fence_ becomes null below. FinishFence and TestFence then answer true
    // at once, which holds because the work is already complete.
    glFinish();
  }
  // Both are declared outside the locked block, so their deleters, which call GL, run after the
  // mutex has been released.
  std::shared_ptr<void> replaced;
  std::vector<std::shared_ptr<void>> released;
  {
    std::lock_guard<std::mutex> lock(fenceMutex_);
    replaced = std::exchange(fence_, std::move(made));
    released.swap(releasedFences_);
  }
  // A thread still waiting on the replaced fence holds it; otherwise it goes here.
}

bool Texture2D::FinishFence() {
  std::shared_ptr<void> fence;
  {
    std::lock_guard<std::mutex> lock(fenceMutex_);
    // The copy keeps the sync object alive during the wait, even if SetFence on another thread
    // replaces it meanwhile.
    fence = fence_;
  }
  if (!fence) return true;
  GLsync sync = static_cast<GLsync>(fence.get());
  constexpr GLuint64 kStepNs = 1000000000;  // one second per wait, repeated until done
  // A wait that merely times out goes round again, so there is no upper limit on the total time;
  // just a signalled fence or a failed wait ends the loop.
  for (;;) {
    const GLenum result = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, kStepNs);
    if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) break;
    if (result == GL_WAIT_FAILED) {
      const GLenum error = glGetError();
      LogPrint(LOG_ERR, kTexture2DTag, __LINE__,
               "Texture2D::FinishFence: waiting for the fence failed (GL error 0x%04X); the picture is not known to "
               "be finished.",
               static_cast<unsigned>(error));
      return false;
    }
  }
  {
    // Another thread may have fenced new work since: that fence stays.
    std::lock_guard<std::mutex> lock(fenceMutex_);
    // The local copy still holds a reference, so the sync object is not deleted under the lock but
    // when the function returns, if no other thread waits on it.
    if (fence_ == fence) fence_.reset();
  }
  return true;
}

bool Texture2D::TestFence() const {
  std::shared_ptr<void> fence;
  {
    std::lock_guard<std::mutex> lock(fenceMutex_);
    fence = fence_;
  }
  if (!fence) return true;
  // Starts as unsignalled so that a query which writes nothing counts as not finished. The fence
  // is kept even when it has signalled; FinishFence is what lets go of it.
  GLint status = GL_UNSIGNALED;
  glGetSynciv(static_cast<GLsync>(fence.get()), GL_SYNC_STATUS, 1, nullptr, &status);
  return status == GL_SIGNALED;
}

bool Texture2D::HasFence() const {
  std::lock_guard<std::mutex> lock(fenceMutex_);
  return fence_ != nullptr;
}

const char* Texture2D::FenceFailureText() {
  return "The graphics driver could not confirm that a picture had been drawn completely, so it was not used.";
}

// Trades the state of two textures while both objects stay at their addresses, so callers'
// pointers and the live set remain valid. The metadata is not locked, so no other thread may be
// using either texture.
void Texture2D::SwapContents(Texture2D& other) {
  std::swap(names_, other.names_);
  std::swap(format_, other.format_);
  // The inner read takes this texture's flag, the exchange stores it in the other and returns the
  // other's old one, which lands here.
  hasContent_ = other.hasContent_.exchange(hasContent_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(unpackAlignment_, other.unpackAlignment_);
  std::swap(rowLength_, other.rowLength_);
  std::swap(type_, other.type_);
  std::swap(internalFormat_, other.internalFormat_);
  std::swap(glFormat_, other.glFormat_);
  std::swap(chromaWidth_, other.chromaWidth_);
  std::swap(chromaHeight_, other.chromaHeight_);
  std::swap(chromaInternalFormat_, other.chromaInternalFormat_);
  std::swap(chromaFormat_, other.chromaFormat_);
  samplerInitialised_ = other.samplerInitialised_.exchange(samplerInitialised_);
  if (auto* bindings = SamplerBindings()) {
    // Both entries are taken out before either goes back, since inserting under a key that is
    // still present would fail. Extracting the node allows its key to be changed in place.
    auto mine = bindings->extract(this);
    auto theirs = bindings->extract(&other);
    if (mine) {
      mine.key() = &other;
      bindings->insert(std::move(mine));
    }
    if (theirs) {
      theirs.key() = this;
      bindings->insert(std::move(theirs));
    }
  }
  std::swap(allocatedWidth_, other.allocatedWidth_);
  std::swap(allocatedHeight_, other.allocatedHeight_);
  std::swap(storage_, other.storage_);
  {
    // Takes both mutexes together without risk of deadlock, even if another thread locks the same
    // pair in the opposite order.
    std::scoped_lock lock(fenceMutex_, other.fenceMutex_);
    std::swap(fence_, other.fence_);
    std::swap(releasedFences_, other.releasedFences_);
  }
  std::swap(owner_, other.owner_);
  std::swap(registry_, other.registry_);
  std::swap(tag_, other.tag_);
}

void Texture2D::ReserveLargeStorage(int width, int height) {
  // Widened before multiplying, because the product of two int sizes can exceed the range of int.
  const long long newArea = static_cast<long long>(width) * height;
  const long long heldArea = static_cast<long long>(allocatedWidth_) * allocatedHeight_;
  // A fresh texture asked for 8192 x 8192 goes on, as 67108864 is above the limit and it holds 0.
  // Exactly 7680 x 4320 does not count as large. Without an owner or device the caller simply
  // allocates its own storage.
  if (!(newArea > kLargeTextureArea && heldArea < kLargeTextureArea)) return;
  if (!owner_ || !owner_->Device()) return;
  Texture2D* second = owner_->Device()->AcquireTexture(PairF(ValueKey(width), ValueKey(height)), "");
  if (!second) return;
  const long long secondArea = static_cast<long long>(second->allocatedWidth_) * second->allocatedHeight_;
  // Swaps only for a real gain. Whichever storage second ends up with, the Reset below gives it
  // back; after a swap that is the smaller one this texture held.
  if (secondArea > heldArea) SwapContents(*second);
  second->Reset();
}
