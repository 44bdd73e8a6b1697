/*
 * Keeps processed frames in memory and on disk. In memory, current_ and previous_ each hold frames
 * of one resource, listed by cache name; on disk, a frame is a raw matrix file named by its frame
 * key, in the resource's folder, in that folder's ShortTerm subfolder or directly in the root.
 * GetFrame asks memory first and the disk only for time zero, while the store methods go through
 * StoreIn to WriteFrameFile. The recursive mutex_ guards the caches and the file work, so methods
 * may call each other while holding it.
 */
#include "common/ImageAI/StoragedAIImage.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <system_error>
#include <utility>

#include "Attribute/Effect.h"
#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Base/MD5.h"
#include "Base/StringUtils.h"
#include "Base/ValueJson.h"
#include "Decoder/CVFrame.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "fs/FileSystem.h"

namespace {

constexpr const char* kShortTerm = "ShortTerm";
// The longest header WriteFrameFile makes for an accepted type: two five-digit sides, a two-digit
// type and three underscores are 5 + 1 + 5 + 1 + 2 + 1 = 15 bytes.
constexpr size_t kHeaderScan = 15;
// A header with a one-digit type: 5 + 1 + 5 + 1 + 1 + 1 = 14 bytes. Anything shorter cannot hold a
// picture.
constexpr size_t kShortestFile = 14;
// The largest side that fits the five digits of the header.
constexpr int kMaximumSide = 99999;

std::string Join(const std::string& folder, const std::string& name) { return JoinPath(folder, name, "/"); }

bool IsHex(char c, bool upperOnly) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'F') return true;
  return !upperOnly && c >= 'a' && c <= 'f';
}

// Pixel count, doubled for 16-bit channels, as a measure for SaveFrame's limit: 1920 x 1080 weighs
// 2073600, or 4147200 with 16-bit channels. A filled matrix decides before the texture is looked
// at. The frame must not be null.
int64_t FrameWeight(const std::shared_ptr<VideoFrame>& frame) {
  int64_t weight = static_cast<int64_t>(frame->Width()) * frame->Height();
  auto picture = std::dynamic_pointer_cast<CVFrame>(frame);
  std::shared_ptr<cv::Mat> mat = picture ? picture->GetMat() : nullptr;
  if (mat && !mat->empty()) {
    if (mat->depth() == CV_16F || mat->depth() == CV_16U) weight *= 2;
  } else if (frame->HasTexture() && frame->Texture()->PixelFormat() == PIXEL_FORMAT_RGBA_HALF) {
    weight *= 2;
  }
  return weight;
}

bool IsAcceptedType(int type) {
  return type == CV_8UC3 || type == CV_8UC4 || type == CV_32FC3 || type == CV_32FC4 || type == CV_16FC3 ||
         type == CV_16FC4;
}

}  // namespace

std::string MD5HexOfString(const std::string& text) {
  // An empty text gives an empty key, which IsFrameKey and SaveFrame refuse, instead of one hash
  // shared by everything without content.
  if (text.empty()) return std::string();
  char hex[33] = {};
  MD5Hex(text.data(), text.size(), hex);
  return std::string(hex, 32);
}

// The time is left as it was; with no frames in the block, LookUp finds nothing whatever the time.
void StoragedAIImage::BlockCache::Reset() {
  resource.reset();
  frames.clear();
}

StoragedAIImage& StoragedAIImage::Instance() {
  static StoragedAIImage instance;
  return instance;
}

StoragedAIImage::~StoragedAIImage() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  current_.Reset();
  previous_.Reset();
}

// A hit needs the same Resource object, not merely an equal UUID, and an equal time. The list is
// walked from its oldest entry, so with duplicate frame keys the oldest answers. On a miss, frame
// is left untouched.
bool StoragedAIImage::LookUp(const BlockCache& cache, const std::shared_ptr<Resource>& resource,
                             const std::string& cacheName, const std::string& frameKey, const ValueKey& time,
                             std::shared_ptr<VideoFrame>& frame) {
  if (cache.resource != resource || cache.time != time) return false;
  auto entries = cache.frames.find(cacheName);
  if (entries == cache.frames.end()) return false;
  for (const AIFrameCache& entry : entries->second) {
    if (entry.frameKey == frameKey) {
      frame = entry.frame;
      return true;
    }
  }
  return false;
}

std::shared_ptr<VideoFrame> StoragedAIImage::GetFrame(std::shared_ptr<Resource> resource, const std::string& cacheName,
                                                      const std::string& frameKey, const ValueKey& time) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::shared_ptr<VideoFrame> frame;
  if (LookUp(current_, resource, cacheName, frameKey, time, frame)) return frame;
  if (keepPrevious_ && LookUp(previous_, resource, cacheName, frameKey, time, frame)) {
    // The block that was hit becomes the current one and the other is kept, so a caller switching
    // back and forth between two frame keys finds both without a new computation.
    std::swap(current_, previous_);
    return frame;
  }
  // File names carry no time, so a stored frame can only answer for time zero.
  if (time == ValueKey(0.0)) {
    frame = LoadStoredFrame(resource, frameKey);
    if (frame) {
      // Puts the loaded frame into memory for the next call; mutex_ is taken a second time here. A
      // frame above the weight limit is still returned but not kept, so it is read from disk again
      // next time.
      SaveFrame(resource, cacheName, frameKey, frame, ValueKey(0.0));
      return frame;
    }
  }
  return nullptr;
}

void StoragedAIImage::SaveFrame(std::shared_ptr<Resource> resource, const std::string& cacheName,
                                const std::string& frameKey, std::shared_ptr<VideoFrame> frame, const ValueKey& time) {
  if (!resource || cacheName.empty() || frameKey.empty() || !frame) return;
  if (FrameWeight(frame) > kMaximumWeight) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A block belongs to one resource at one time; frames of another pair must go before the new
  // labels apply, or LookUp would hand them out under the wrong time.
  if (current_.resource != resource || current_.time != time) {
    current_.resource = resource;
    current_.time = time;
    current_.frames.clear();
  }
  // Taken before the new frame goes in: after saving key A and then key B under one name, resource
  // and time, current_ holds B and previous_ still holds A. The copy shares the frames and
  // duplicates no pixels.
  if (keepPrevious_) previous_ = current_;
  std::vector<AIFrameCache>& entries = current_.frames[cacheName];
  entries.clear();
  entries.push_back({frameKey, std::move(frame)});
}

void StoragedAIImage::AppendFrame(std::shared_ptr<Resource> resource, const std::string& cacheName,
                                  const std::string& frameKey, std::shared_ptr<VideoFrame> frame, int maximumCount) {
  if (!resource || cacheName.empty() || frameKey.empty() || !frame) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only the resource is compared; the block's time is neither checked nor changed, so appended
  // frames gather under the time it already has.
  if (current_.resource != resource) {
    current_.resource = resource;
    current_.frames.clear();
  }
  if (keepPrevious_) previous_ = current_;
  std::vector<AIFrameCache>& entries = current_.frames[cacheName];
  entries.push_back({frameKey, std::move(frame)});
  // A count of zero or below is raised to 1 before the cast, as a negative one would turn into a
  // huge limit.
  const size_t limit = static_cast<size_t>(std::max(maximumCount, 1));
  // Drops the oldest entries: with 5 entries and a limit of 3, the first 2 go.
  if (entries.size() > limit) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(limit));
}

// Both blocks are cleaned, since GetFrame could otherwise bring the removed frames back from
// previous_.
void StoragedAIImage::RemoveCache(std::shared_ptr<Resource> resource, const std::string& cacheName) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (current_.resource == resource) current_.frames.erase(cacheName);
  if (previous_.resource == resource) previous_.frames.erase(cacheName);
}

void StoragedAIImage::Clear() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  current_.Reset();
  previous_.Reset();
}

// Until this is called, SaveFrame and AppendFrame take no copy and GetFrame does not consult
// previous_.
void StoragedAIImage::KeepPreviousCache() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  keepPrevious_ = true;
}

void StoragedAIImage::SetInUse() { KeepPreviousCache(); }

bool StoragedAIImage::IsInUse() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return keepPrevious_;
}

// Hashes the resource's UUID together with the effect's serialized settings, so a changed setting
// yields a new key and frames made with the old one are simply not found. Without an effect the
// key is empty, which the caches and the disk store both refuse.
std::string StoragedAIImage::MakeFrameKey(std::shared_ptr<Resource> resource, std::shared_ptr<Effect> effect) {
  if (!effect) return std::string();
  rapidjson::Document document;
  document.SetObject();
  rapidjson::Value value = effect->Serialize(document);
  const std::string uuid = resource ? resource->UUIDRef() : std::string();
  return MD5HexOfString(uuid + CompactJsonText(value));
}

// Accepts 36 characters with dashes at 8, 13, 18 and 23 and hex digits of either case elsewhere.
// Such a name holds no separator or dot, so a folder named by it lies directly in the root.
bool StoragedAIImage::IsStorableUUID(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !IsHex(text[i], false)) return false;
  }
  return true;
}

// Exactly 32 digits or capital hex letters. This keeps path parts out of file names and also tells
// keys from the "ShortTerm" folder and from unfinished "_temp" files.
bool StoragedAIImage::IsFrameKey(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!IsHex(c, true)) return false;
  return true;
}

// An empty answer, without a configuration or a setting, means there is no disk store; the callers
// then do nothing or report nothing found.
std::string StoragedAIImage::StorageFolder() {
  CConfigurations* configuration = GetConfiguration();
  if (!configuration) return std::string();
  std::string root = configuration->GetString("STORAGED_IMAGE_PATH", "");
  if (!root.empty() && !FileExistsCocoa(root)) CreateFolderCocoa(root);
  return root;
}

// Only builds the path; the resource's folder itself is created by WriteFrameFile when a frame is
// first stored.
std::string StoragedAIImage::ResourceFolder(const std::shared_ptr<Resource>& resource) {
  if (!resource || !IsStorableUUID(resource->UUIDRef())) return std::string();
  const std::string root = StorageFolder();
  if (root.empty()) return std::string();
  return Join(root, resource->UUIDRef());
}

bool StoragedAIImage::ExistsIn(const std::string& folder, const std::string& key) {
  if (folder.empty() || !IsFrameKey(key)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return FileOperations::Exists(Join(folder, key));
}

std::shared_ptr<VideoFrame> StoragedAIImage::LoadFrom(const std::string& folder, const std::string& key) {
  if (folder.empty() || !IsFrameKey(key)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string path = Join(folder, key);
  if (!FileOperations::Exists(path)) return nullptr;
  std::shared_ptr<cv::Mat> mat = ReadFrameFile(path);
  return mat ? CVFrame::Create(mat) : nullptr;
}

void StoragedAIImage::StoreIn(const std::string& folder, const std::string& key,
                              const std::shared_ptr<VideoFrame>& frame) {
  if (folder.empty() || !IsFrameKey(key)) return;
  auto picture = std::dynamic_pointer_cast<CVFrame>(frame);
  // Only frames with a matrix in main memory can be written; one that has just a texture, or a
  // null frame, is passed over silently.
  if (!picture || !picture->HasMat()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  WriteFrameFile(folder, key, picture->GetMat());
}

void StoragedAIImage::RemoveIn(const std::string& folder, const std::string& key) {
  if (folder.empty() || !IsFrameKey(key)) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string path = Join(folder, key);
  if (FileOperations::Exists(path)) FileOperations::Remove(path);
}

void StoragedAIImage::RemoveFolder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as present
  // and gets removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return;
  RemoveItemCocoa(folder);
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Failed to remove directory %s", folder.c_str());
}

bool StoragedAIImage::HasStoredFrame(std::shared_ptr<Resource> resource, const std::string& key) {
  const std::string folder = ResourceFolder(resource);
  if (folder.empty()) return false;
  return ExistsIn(folder, key) || ExistsIn(Join(folder, kShortTerm), key);
}

std::shared_ptr<VideoFrame> StoragedAIImage::LoadStoredFrame(std::shared_ptr<Resource> resource,
                                                             const std::string& key) {
  const std::string folder = ResourceFolder(resource);
  if (folder.empty()) return nullptr;
  std::shared_ptr<VideoFrame> frame = LoadFrom(folder, key);
  // The long-term copy wins when a key is stored in both places.
  return frame ? frame : LoadFrom(Join(folder, kShortTerm), key);
}

void StoragedAIImage::StoreFrame(std::shared_ptr<Resource> resource, const std::string& key,
                                 std::shared_ptr<VideoFrame> frame, bool longTerm) {
  const std::string folder = ResourceFolder(resource);
  if (folder.empty()) return;
  StoreIn(longTerm ? folder : Join(folder, kShortTerm), key, frame);
}

void StoragedAIImage::RemoveStoredFrame(std::shared_ptr<Resource> resource, const std::string& key) {
  const std::string folder = ResourceFolder(resource);
  if (folder.empty()) return;
  // Both places are cleared, because LoadStoredFrame would fall back to the copy that remained.
  // Frames in memory are not touched and can still be returned by GetFrame.
  RemoveIn(folder, key);
  RemoveIn(Join(folder, kShortTerm), key);
}

void StoragedAIImage::RemoveStoredFrames(std::shared_ptr<Resource> resource, bool shortTermOnly) {
  const std::string folder = ResourceFolder(resource);
  if (folder.empty()) return;
  // ShortTerm lies inside the resource's folder, so removing the whole folder takes the short-term
  // frames with it.
  RemoveFolder(shortTermOnly ? Join(folder, kShortTerm) : folder);
}

void StoragedAIImage::ClearRom(const std::vector<std::shared_ptr<Resource>>& keep, bool shortTermOnly) {
  const std::string root = StorageFolder();
  if (root.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only real folders directly in the root that carry a resource's name: a link, a file or a
  // folder named otherwise is never the store's to remove.
  std::vector<std::string> doomed;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name[0] == '.' || !IsStorableUUID(name)) continue;
    // is_directory follows links, so a link to a folder passes it and needs the second test.
    if (!entry->is_directory(error) || entry->is_symlink(error)) continue;
    bool kept = false;
    for (const auto& resource : keep) kept = kept || (resource && resource->UUIDRef() == name);
    // Folders are gathered first and removed after the loop, so the directory does not change
    // while it is being iterated.
    if (!kept) doomed.push_back(entry->path().string());
  }
  for (const std::string& folder : doomed) RemoveFolder(shortTermOnly ? Join(folder, kShortTerm) : folder);
}

// These four methods keep files directly in the root, tied to no resource. A 32-character key
// cannot collide with a 36-character resource folder, and ClearRom passes over such files because
// their names are no UUIDs.
bool StoragedAIImage::HasFile(const std::string& key) { return ExistsIn(StorageFolder(), key); }

std::shared_ptr<VideoFrame> StoragedAIImage::LoadFile(const std::string& key) { return LoadFrom(StorageFolder(), key); }

void StoragedAIImage::SaveFile(const std::string& key, std::shared_ptr<VideoFrame> frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  StoreIn(StorageFolder(), key, frame);
}

void StoragedAIImage::RemoveFile(const std::string& key) { RemoveIn(StorageFolder(), key); }

// Reads the format WriteFrameFile produces: "<cols>_<rows>_<type>_" and then the pixels without
// gaps. An unreadable, short or inconsistent file gives null, so callers see it as a frame that is
// not stored.
std::shared_ptr<cv::Mat> StoragedAIImage::ReadFrameFile(const std::string& path) {
  if (!FileOperations::Exists(path)) return nullptr;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  std::vector<unsigned char> bytes;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // The signed comparison also catches the -1 that ftell returns on failure.
  bool ok = size >= static_cast<long>(kShortestFile);
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  if (!ok) return nullptr;

  int64_t numbers[3] = {0, 0, 0};
  int field = 0;
  size_t header = 0;
  // For "00640_00360_16_" the numbers become 640, 360 and 16, and the third underscore sets header
  // to 15. The scan must stop there, since pixel bytes may look like digits or underscores; if it
  // never gets there, header stays 0 and the file is refused.
  for (size_t i = 0; i < std::min(kHeaderScan, bytes.size()); ++i) {
    const unsigned char c = bytes[i];
    if (c >= '0' && c <= '9') {
      numbers[field] = numbers[field] * 10 + (c - '0');
    } else if (c == '_') {
      if (field == 2) {
        header = i + 1;
        break;
      }
      ++field;
    }
  }
  const int64_t cols = numbers[0], rows = numbers[1];
  int type = static_cast<int>(numbers[2]);
  if (header == 0 || cols <= 0 || rows <= 0) return nullptr;
  if (type == 3) type = CV_8UC3;
  if (type == 4) type = CV_8UC4;
  if (!IsAcceptedType(type)) return nullptr;
  const int64_t expected = cols * rows * CV_ELEM_SIZE(type);
  // The size must match exactly, because the view below trusts these dimensions: 640 x 360 at 3
  // bytes per pixel needs 691200 bytes after the header, a file of 691215.
  if (expected != static_cast<int64_t>(bytes.size() - header)) return nullptr;
  cv::Mat view(static_cast<int>(rows), static_cast<int>(cols), type, bytes.data() + header);
  // view only points into bytes, which is freed on return; the clone owns its pixels.
  return std::make_shared<cv::Mat>(view.clone());
}

// Returns the final path, or an empty string when the frame is refused or the file cannot be
// opened. It takes no lock itself; StoreIn calls it with mutex_ held.
std::string StoragedAIImage::WriteFrameFile(const std::string& folder, const std::string& key,
                                            std::shared_ptr<cv::Mat> mat) {
  if (folder.empty() || key.empty() || !mat || mat->empty()) return std::string();
  // Sides that do not fit the header are refused before anything is created.
  if (mat->cols > kMaximumSide || mat->rows > kMaximumSide || mat->dims != 2) return std::string();
  if (!FileExistsCocoa(folder) && !CreateFolderCocoa(folder)) return std::string();
  const size_t rowBytes = static_cast<size_t>(mat->cols) * mat->elemSize();
  const uint64_t dataSize = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(mat->rows);
  uint64_t freeBytes = 0, totalBytes = 0;
  FreeDiskSpace(folder, freeBytes, totalBytes);
  // Asks for twice the pixel size, so 691200 bytes of pixels need 1382400 free. The old file and
  // the new temporary one exist side by side until the exchange below.
  if (dataSize * 2 > freeBytes) return std::string();

  const std::string path = Join(folder, key);
  const std::string temporary = path + "_temp";
  char header[32];
  // Zero padding gives the sides a fixed width, which keeps the header within the bytes
  // ReadFrameFile scans; 640 x 360 of CV_8UC3 becomes "00640_00360_16_".
  std::snprintf(header, sizeof(header), "%05d_%05d_%d_", mat->cols, mat->rows, mat->type());
  {
    FileOperations::File file;
    try {
      file.Open(temporary, "wb");
    } catch (const BVException&) {
      return std::string();
    }
    file.Write(header, 1, std::strlen(header));
    // Row by row: a matrix that is a view into a larger one has gaps between its rows.
    for (int row = 0; row < mat->rows; ++row) file.Write(mat->ptr(row), 1, rowBytes);
    file.Close();
  }
  // The finished file takes the key's name only after it was closed, so a write that breaks off
  // leaves the old frame in place. Between the two calls the key has no file, which lookups
  // through ExistsIn and LoadFrom do not see because they wait for mutex_.
  if (FileOperations::Exists(path)) FileOperations::Remove(path);
  FileOperations::Move(temporary, path);
  return path;
}
