/*
 * Keeps encoded packets in numbered segment files, one series for video and one for audio, so that
 * an interrupted export can go on. Open validates the folder, cuts each series back to its usable
 * start and derives the resume point. Writes go to the series' current segment, which is committed
 * and replaced once it is full; PrepareForRead and ReadStream play a series back in order. The
 * segments are the authority and the manifest is a summary, rewritten on a mismatch unless the
 * mode is READ. Video writes carry the latest audio positions, which a later scan uses to realign
 * the audio.
 */
#include "Exporter/MultiSegmentContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

extern "C" {
#include <libavcodec/packet.h>
}

#include "Base/CrashSafeFile.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "fs/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// The casts make fixed-width integers match %llu and %lld in the log formats, whatever type the
// platform defines them as.
unsigned long long ContextU64(uint64_t v) { return static_cast<unsigned long long>(v); }
long long ContextI64(int64_t v) { return static_cast<long long>(v); }
const char* KindName(StreamKind kind) { return kind == StreamKind::Video ? "video" : "audio"; }
char KindChar(StreamKind kind) { return kind == StreamKind::Video ? 'V' : 'A'; }

// Builds the value from the highest byte down, so neither the byte order nor the alignment of the
// host matters: 02 01 followed by six zero bytes gives 258.
int64_t LeI64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}
// The top byte is widened to unsigned first; as a promoted int, a value of 0x80 or more would be
// shifted into the sign bit.
uint32_t LeU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Decides whether an entry could be the cache's own, since a folder may be deleted on the strength
// of this answer. The entry's own status is used, so a symbolic link is never accepted, whatever
// it points at. In doubt, such as on an error, the answer is no.
bool IsCacheEntry(const fs::directory_entry& entry) {
  std::error_code ec;
  const std::string name = entry.path().filename().string();
  const fs::file_status status = entry.symlink_status(ec);
  if (ec) return false;
  if (fs::is_regular_file(status)) {
    // Padded numbers are no segment names, but they look like ours, not like a user's file.
    static const std::regex kSegmentLike("[va][0-9]+\\.seg");
    if (std::regex_match(name, kSegmentLike)) return true;
    return name == "manifest.dat" || name.rfind("streams.", 0) == 0 || name.rfind("_hdr.", 0) == 0 ||
           name.rfind("_write_probe", 0) == 0;
  }
  // The one subfolder allowed is manifest.dat.d, and it may hold nothing but regular files named
  // a, b or tmp.
  if (!fs::is_directory(status) || name != "manifest.dat.d") return false;
  for (const auto& slot : fs::directory_iterator(entry.path(), ec)) {
    const std::string slotName = slot.path().filename().string();
    if (!fs::is_regular_file(slot.symlink_status(ec)) || (slotName != "a" && slotName != "b" && slotName != "tmp"))
      return false;
  }
  return !ec;
}

// ftruncate on a regular file, never through a link.
bool TruncatePlainFile(const std::string& path, uint64_t length, std::string& error) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a FIFO. The
  // type is then checked on the open descriptor and not on the path, so the file checked is the
  // file cut.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "not a regular file";
  if (ok && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Pads to eight digits, so 0x1A2B becomes "00001A2B"; the ninth byte holds the terminator.
// ParseHex32 depends on this fixed width.
std::string FormatHex32(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Accepts exactly eight hex digits. The digit test comes first because strtoul alone would also
// take leading spaces, a sign or an 0x prefix. On false, value is unchanged.
bool ParseHex32(const std::string& text, uint32_t& value) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
  if (end != text.c_str() + 8) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

// Accepts the one spelling that a number has: v12.seg is video segment 12, while v012.seg is
// refused, so two files cannot claim the same number. At most nine digits are allowed, which keeps
// stoi within 32 bits. On false, kind and segNo are not set.
bool ParseSegmentFileName(const std::string& name, StreamKind& kind, int32_t& segNo) {
  if (name.size() <= 4 + 1 || (name[0] != 'v' && name[0] != 'a') || name.compare(name.size() - 4, 4, ".seg") != 0)
    return false;
  const std::string digits = name.substr(1, name.size() - 5);
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  kind = name[0] == 'v' ? StreamKind::Video : StreamKind::Audio;
  segNo = std::stoi(digits);
  return true;
}

// True when the path is a real directory and its entries could all belong to the cache; an empty
// directory qualifies. Otherwise `foreign` receives the first entry that does not fit, or the
// folder itself if it is no directory. A listing error gives false without naming an entry.
bool IsSegmentCacheFolder(const std::string& folder, std::string* foreign) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {
    if (foreign) *foreign = folder;
    return false;
  }
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!IsCacheEntry(entry)) {
      if (foreign) *foreign = entry.path().filename().string();
      return false;
    }
  }
  return !ec;
}

// Tries folder.incompatible, then .2, .3 and so on, and returns the name used. Names already taken
// are skipped. A failed rename ends the search with an empty result, which callers must treat as
// the folder still being in place.
std::string SetAsideSegmentFolder(const std::string& folder) {
  std::error_code ec;
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = folder + ".incompatible" + (n == 1 ? "" : "." + std::to_string(n));
    if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found) continue;
    // rename moves a link itself, never what it points at.
    if (std::rename(folder.c_str(), candidate.c_str()) == 0) return candidate;
    return {};
  }
  return {};
}

MultiSegmentContext::MultiSegmentContext() {
  video_.kind = StreamKind::Video;
  audio_.kind = StreamKind::Audio;
}

MultiSegmentContext::~MultiSegmentContext() { CloseAll(); }

// Clears what belongs to the previous target. Open calls CloseAll first, so no file is still in
// use here, and sets target, options, mode and folder afterwards.
void MultiSegmentContext::Reset() {
  for (StreamState* s : {&video_, &audio_}) {
    s->segments.clear();
    s->readCursor = 0;
    s->reader.reset();
    s->writer.reset();
    s->nextSegNo = 0;
    s->nextBoundaryMs.store(0);
    s->writeBegun = s->readDone = s->ended = false;
  }
  lastAudioPts_.clear();
  lastAudioDts_.clear();
  manifestLines_.clear();
  resume_ = ResumePoint();
  lastError_.clear();
  open_ = false;
}

// The writer is closed separately because a new segment joins the list only when CommitSegment
// adds it. Finish is not called, so this alone does not mark the stream as ended. readDone is set
// so that ReadStream returns null from now on.
void MultiSegmentContext::CloseAll() {
  for (StreamState* s : {&video_, &audio_}) {
    if (s->writer) s->writer->Close();
    s->writer.reset();
    s->reader.reset();
    for (auto& entry : s->segments)
      if (entry.file) entry.file->Close();
    s->segments.clear();
    s->readDone = true;
  }
  open_ = false;
}

// Fills in boundaries that are still 0 and leaves those that BuildResume has set. A length given
// for one kind takes precedence if it is not negative; otherwise segmentMs applies to both.
void MultiSegmentContext::SetDefaultBoundaries() {
  if (video_.nextBoundaryMs.load() == 0)
    video_.nextBoundaryMs.store(options_.videoSegmentMs >= 0 ? options_.videoSegmentMs : options_.segmentMs);
  if (audio_.nextBoundaryMs.load() == 0)
    audio_.nextBoundaryMs.store(options_.audioSegmentMs >= 0 ? options_.audioSegmentMs : options_.segmentMs);
}

// Makes the folder a fresh, empty cache: our own cache is removed, anything else set aside.
bool MultiSegmentContext::PrepareFolder() {
  std::error_code ec;
  // The type is compared with not_found instead of testing for a directory, so a plain file or a
  // dangling link at this path is also dealt with before the folder is created.
  if (fs::symlink_status(folder_, ec).type() != fs::file_type::not_found) {
    std::string foreign;
    if (IsSegmentCacheFolder(folder_, &foreign)) {
      RemoveItemCocoa(folder_);
      // The removal is confirmed by looking again. Leftover segments in a folder meant to be empty
      // would be taken for part of the new export at the next scan.
      if (fs::symlink_status(folder_, ec).type() != fs::file_type::not_found) {
        SetError("cannot remove old segment folder: " + folder_);
        LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Open cannot remove old segment folder=%s err=%s", folder_.c_str(),
                 "still present");
        return false;
      }
    } else {
      const std::string aside = SetAsideSegmentFolder(folder_);
      if (aside.empty()) {
        SetError("cannot set aside segment folder: " + folder_);
        LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Open cannot set aside segment folder=%s (holds %s)",
                 folder_.c_str(), foreign.c_str());
        return false;
      }
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: Open set aside folder=%s as %s: it holds %s, which is no cache entry",
               folder_.c_str(), aside.c_str(), foreign.c_str());
    }
  }
  if (!CreateFolderCocoa(folder_)) {
    SetError("cannot create segment folder: " + folder_);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Open cannot create segment folder=%s", folder_.c_str());
    return false;
  }
  return true;
}

// Starts over on any earlier state, then takes one of three ways: a fresh folder for WRITE or for
// an APPEND over foreign content, a scan when a folder exists, or a new empty folder when there is
// none. On false the context is not open and the error text is set.
bool MultiSegmentContext::Open(const std::string& target, int32_t mode, const SegmentCacheOptions& options) {
  CloseAll();
  Reset();
  target_ = target;
  options_ = options;
  mode_ = mode;
  folder_ = SegmentFolderPath(target);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: Open target=%s mode=%s folder=%s", target.c_str(),
           mode == WRITE ? "WRITE" : mode == APPEND ? "APPEND" : "READ", folder_.c_str());
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder_, ec);
  const bool exists = status.type() != fs::file_type::not_found;
  if (mode == WRITE || (mode == APPEND && exists && !IsSegmentCacheFolder(folder_))) {
    // An APPEND over something that is not our cache starts afresh beside it.
    if (!PrepareFolder()) return false;
    SetDefaultBoundaries();
  } else if (exists && fs::is_directory(fs::status(folder_, ec))) {
    // The result is not needed: after a failed read the list of manifest lines is empty, the
    // comparison at the end of the scan fails if there are segments, and the manifest is rebuilt.
    ReadManifest();
    if (!ScanAndValidate()) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Open ScanAndValidate failed folder=%s err=%s", folder_.c_str(),
               lastError_.c_str());
      return false;
    }
    SetDefaultBoundaries();
  } else {
    if (!CreateFolderCocoa(folder_)) {
      SetError("cannot create segment folder: " + folder_);
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Open cannot create segment folder=%s", folder_.c_str());
      return false;
    }
    SetDefaultBoundaries();
  }
  open_ = true;
  return true;
}

// Rebuilds the state from the files, in steps that depend on each other: open and check each
// segment, validate an incomplete last one closely, drop what follows damage, realign the audio,
// and only then compute the resume point and compare the manifest. In READ mode files are neither
// removed, cut nor rewritten.
bool MultiSegmentContext::ScanAndValidate() {
  // Only files directly in the folder count: a subfolder is nobody's segment list.
  std::vector<std::pair<StreamKind, int32_t>> found;
  try {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      std::error_code sec;
      if (!fs::is_regular_file(entry.symlink_status(sec))) continue;
      StreamKind kind;
      int32_t segNo;
      if (ParseSegmentFileName(entry.path().filename().string(), kind, segNo)) found.emplace_back(kind, segNo);
    }
    if (ec) throw fs::filesystem_error("directory_iterator", folder_, ec);
  } catch (const std::exception& e) {
    SetError("cannot scan segment folder: " + folder_);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: ScanAndValidate traverse failed folder=%s err=%s", folder_.c_str(), e.what());
    return false;
  }
  // Sorting by number, not by name, puts segment 10 behind segment 2. Video and audio may stay
  // interleaved, since the loop below puts each entry into its own list, which is then ascending.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  int videoCount = 0, audioCount = 0;
  for (const auto& [kind, segNo] : found) {
    SegmentEntry entry;
    entry.segNo = segNo;
    entry.path = SegmentFilePath(folder_, kind, segNo);
    entry.file = std::make_shared<SegmentFile>();
    // A file that cannot be opened fails the whole scan, whereas a bad header is only noted. The
    // first says nothing about the content, so dropping and deleting the segment for it would be
    // wrong.
    if (!entry.file->OpenRead(entry.path, kind, segNo)) {
      SetError("cannot open segment file for validation: " + entry.path);
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: ScanAndValidate open failed path=%s", entry.path.c_str());
      return false;
    }
    entry.validation = entry.file->ValidateFast();
    if (!entry.validation.valid)
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ScanAndValidate segment header invalid path=%s size=%llu",
               entry.path.c_str(), ContextU64(entry.validation.fileSize));
    // A trailer alone does not prove the data behind it: before appending to this cache, every
    // complete segment's data is checked against the CRC its trailer stored.
    if (mode_ == APPEND && entry.validation.complete && !entry.file->CheckDataCrc(entry.validation))
      entry.dataCrcBad = true;
    (kind == StreamKind::Video ? video_ : audio_).segments.push_back(std::move(entry));
    ++(kind == StreamKind::Video ? videoCount : audioCount);
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: ScanAndValidate folder=%s video=%d audio=%d", folder_.c_str(), videoCount,
           audioCount);

  // The costlier check is for the last segment of a series alone, the one place where an
  // interrupted write may leave an incomplete file. In modes that write, the full validation is
  // used; READ settles for finding where the data ends.
  for (StreamState* s : {&video_, &audio_}) {
    if (s->segments.empty()) continue;
    SegmentEntry& last = s->segments.back();
    if (!last.file || last.validation.complete) continue;
    const bool full = mode_ != READ;
    const auto start = std::chrono::steady_clock::now();
    last.validation = full ? last.file->Validate() : last.file->ValidateTailBoundary();
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    LogPrint(LOG_INFO, __FILE__, __LINE__,
             "MSC: %s last segment validate(%s) path=%s took=%lldms valid=%d complete=%d resumeOffset=%llu nextPts=%lld",
             KindName(s->kind), full ? "full" : "boundary", last.path.c_str(), took, last.validation.valid ? 1 : 0,
             last.validation.complete ? 1 : 0, ContextU64(last.validation.resumeOffset), ContextI64(last.validation.nextPts));
  }
  ApplyValidPrefix(video_);
  ApplyValidPrefix(audio_);
  if (mode_ != READ) {
    AlignAudioToVideoResume();
  } else {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: ScanAndValidate read-only mode, skip audio align/truncate");
  }
  BuildResume();
  if (!CrossCheckManifest()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ScanAndValidate manifest mismatch, rebuild");
    if (mode_ != READ) WriteManifest();
  }
  return true;
}

// A series is usable up to its first bad segment, because what follows would leave a hole. If
// segment 2 of 0 to 4 has a CRC mismatch, 0 and 1 stay and 2, 3 and 4 go, even if 3 and 4 are
// intact.
void MultiSegmentContext::ApplyValidPrefix(StreamState& state) {
  auto& segs = state.segments;
  size_t cut = segs.size();
  for (size_t i = 0; i < segs.size(); ++i) {
    const SegmentEntry& e = segs[i];
    const bool last = i + 1 == segs.size();
    if (!e.validation.valid) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ApplyValidPrefix drop from seg#%d: header invalid path=%s", e.segNo,
               e.path.c_str());
    } else if (e.dataCrcBad) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ApplyValidPrefix drop from seg#%d: data CRC mismatch path=%s",
               e.segNo, e.path.c_str());
    } else if (!e.validation.complete && !last) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ApplyValidPrefix drop from seg#%d: non-last incomplete path=%s",
               e.segNo, e.path.c_str());
    } else if (last && i > 0 && !e.validation.complete && e.validation.resumeOffset == SegmentFile::kHeaderSize &&
               e.validation.firstPts == 0 && e.validation.nextDts == 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "MSC: ApplyValidPrefix drop empty last seg#%d path=%s (header-only, resume from previous)", e.segNo,
               e.path.c_str());
    } else {
      continue;
    }
    cut = i;
    break;
  }
  if (cut == segs.size()) return;
  LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ApplyValidPrefix rollback kind=%s kept=%zu dropped=%zu",
           KindName(state.kind), cut, segs.size() - cut);
  // Files are closed before they are removed. In READ mode they stay on disk and are merely left
  // out of the list. A failed removal is logged and does not stop the scan.
  for (size_t i = cut; i < segs.size(); ++i) {
    SegmentEntry& e = segs[i];
    if (e.file) e.file->Close();
    if (mode_ != READ) {
      if (FileOperations::Remove(e.path)) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ApplyValidPrefix removed path=%s", e.path.c_str());
      } else {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: ApplyValidPrefix remove failed path=%s", e.path.c_str());
      }
    } else {
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: ApplyValidPrefix read-only, keep file path=%s", e.path.c_str());
    }
  }
  segs.erase(segs.begin() + static_cast<long>(cut), segs.end());
}

// Rolls the audio back to the positions recorded in the last video segment, so both streams resume
// from about the same moment. Nothing is done when either stream is finished or when the video
// carries no audio positions.
void MultiSegmentContext::AlignAudioToVideoResume() {
  if (video_.segments.empty()) return;
  const SegmentEntry& lastVideo = video_.segments.back();
  if (lastVideo.validation.complete && lastVideo.validation.finished) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume skip (video finished)");
    return;
  }
  auto& audioSegs = audio_.segments;
  if (!audioSegs.empty() && audioSegs.back().validation.complete && audioSegs.back().validation.finished) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume skip (audio finished)");
    return;
  }
  bool any = false;
  // The track that was furthest behind sets the target: with positions 48000 and 47104 the audio
  // is cut at 47104. Tracks with a negative stream number are unused entries.
  int64_t minTarget = INT64_MAX;
  for (const auto& t : lastVideo.validation.tracks) {
    if (t.stream < 0) continue;
    any = true;
    minTarget = std::min(minTarget, t.pts);
  }
  if (!any) return;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume minTarget=%lld audioSegs=%zu", ContextI64(minTarget),
           audioSegs.size());
  // Segments that begin at or after the target contain nothing to keep, so they go as whole files.
  // The one left at the end may still cross the target and is cut below.
  while (!audioSegs.empty() && audioSegs.back().validation.firstPts >= minTarget) {
    SegmentEntry& e = audioSegs.back();
    if (e.file) e.file->Close();
    if (FileOperations::Remove(e.path)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume dropped audio seg path=%s startPts=%lld",
               e.path.c_str(), ContextI64(e.validation.firstPts));
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume remove failed path=%s", e.path.c_str());
    }
    audioSegs.pop_back();
  }
  if (audioSegs.empty()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume audio rolled back to empty");
    return;
  }
  SegmentEntry& e = audioSegs.back();
  // If no track gets as far as the target, the audio is already short enough and the file stays as
  // it is.
  bool reaches = false;
  for (const auto& t : e.validation.tracks)
    if (t.stream >= 0 && t.pts >= minTarget) reaches = true;
  if (!reaches) return;
  const uint64_t boundary = FindAudioFrameBoundary(e.path, minTarget);
  if (boundary == 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume FindAudioFrameBoundary failed path=%s",
             e.path.c_str());
    return;
  }
  // The handle is closed before the file shrinks, and a new one is opened afterwards, because what
  // the old one learned about the file no longer holds. BuildResume reads e.validation, so it has
  // to describe the shortened file.
  if (e.file) e.file->Close();
  std::string error;
  if (!TruncatePlainFile(e.path, boundary, error)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume truncate failed path=%s boundary=%llu err=%s",
             e.path.c_str(), ContextU64(boundary), error.c_str());
    return;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume truncated audio path=%s boundary=%llu",
           e.path.c_str(), ContextU64(boundary));
  auto file = std::make_shared<SegmentFile>();
  if (!file->OpenRead(e.path, StreamKind::Audio, e.segNo)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: AlignAudioToVideoResume reopen for revalidate failed path=%s",
             e.path.c_str());
    return;
  }
  e.validation = file->Validate();
  e.file = file;
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "MSC: AlignAudioToVideoResume revalidated path=%s valid=%d complete=%d resumeOffset=%llu", e.path.c_str(),
           e.validation.valid ? 1 : 0, e.validation.complete ? 1 : 0, ContextU64(e.validation.resumeOffset));
}

namespace {

// Calls `packet(start, end, fields)` for each packet record of an audio segment, in file order,
// with the record's first 40 bytes (pts, dts, size, stream, flags, side data, duration); the
// callback returns false to stop. Checkpoint and recovery records are passed over.
template <typename PacketFn>
bool WalkAudioPackets(const std::string& path, PacketFn packet) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 87) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // A record is an 8-byte length followed by that many bytes: one at offset 1000 with length 500
  // is followed by the next at 1508.
  for (uint64_t pos = SegmentFile::kHeaderSize; pos + 8 <= size;) {
    uint8_t prefix[8];
    if (::pread(fd, prefix, 8, static_cast<off_t>(pos)) != 8) break;
    const auto length = static_cast<uint64_t>(LeI64(prefix));
    // A length of zero, above the limit or reaching past the end of the file marks a torn tail,
    // and the walk ends there. A negative length turns into a huge unsigned value and is caught by
    // the same test.
    if (length == 0 || length > SegmentFile::kMaxRecordLength || pos + 8 + length > size) break;
    if (length < SegmentFile::kPacketFixedSize) {
      pos += 8 + length;
      continue;
    }
    uint8_t fields[40];
    if (::pread(fd, fields, sizeof fields, static_cast<off_t>(pos + 8)) != sizeof fields) break;
    // A recovery record can be as long as a packet record, so it is told apart by its size
    // together with its magic number.
    if (length == SegmentFile::kRecoverySize && LeU32(fields) == SegmentFile::kRecoveryMagic) {
      pos += 8 + length;
      continue;
    }
    if (!packet(pos, pos + 8 + length, fields)) break;
    pos += 8 + length;
  }
  ::close(fd);
  // True means that the file could be read, even if the walk ended early at damage or at the
  // callback's wish.
  return true;
}

}  // namespace

// Returns the offset behind the last packet before the first one whose pts reaches the target.
// With pts 0, 1024 and 2048 and a target of 2048, that is the end of the record for 1024. If the
// first packet already reaches it, the result is the header size; 0 is reserved for a file that
// cannot be read.
uint64_t MultiSegmentContext::FindAudioFrameBoundary(const std::string& path, int64_t target) {
  uint64_t boundary = SegmentFile::kHeaderSize;
  const bool opened = WalkAudioPackets(path, [&](uint64_t, uint64_t end, const uint8_t* fields) {
    if (LeI64(fields) >= target) return false;
    boundary = end;
    return true;
  });
  return opened ? boundary : 0;
}

// Gives for each stream the pts and dts at which its last packet ends; later packets overwrite
// earlier ones. Records that reach past dataEnd are ignored, and a dataEnd of 0 sets no limit.
std::map<int32_t, std::pair<int64_t, int64_t>> MultiSegmentContext::AudioPacketEnds(const std::string& path,
                                                                                     uint64_t dataEnd) {
  std::map<int32_t, std::pair<int64_t, int64_t>> ends;
  WalkAudioPackets(path, [&](uint64_t, uint64_t end, const uint8_t* fields) {
    if (dataEnd > 0 && end > dataEnd) return false;
    // The stream number follows pts (8 bytes), dts (8) and size (4), hence offset 20.
    const int32_t stream = static_cast<int32_t>(LeU32(fields + 20));
    int64_t ptsEnd = 0, dtsEnd = 0;
    // A packet ending past the last representable time is damage: the data ends before it.
    if (!SegmentFile::PacketEnd(fields, ptsEnd, dtsEnd)) return false;
    if (stream >= 0) ends[stream] = {ptsEnd, dtsEnd};
    return true;
  });
  return ends;
}

// Derives the resume point from the last segment of each series, so it must run after the lists
// have reached their final state. Positions come from the video's record first and are then
// replaced by what the audio files really hold, except in READ mode.
void MultiSegmentContext::BuildResume() {
  resume_ = ResumePoint();
  auto fillTracks = [&](const SegmentValidation& v) {
    for (const auto& t : v.tracks) {
      if (t.stream < 0) continue;
      resume_.trackPts[t.stream] = t.pts;
      resume_.trackDts[t.stream] = t.dts;
    }
  };
  if (video_.segments.empty()) {
    video_.nextSegNo = 0;
  } else {
    const SegmentEntry& last = video_.segments.back();
    resume_.vNextPts = last.validation.nextPts;
    resume_.vNextDts = last.validation.nextDts;
    // vSeg and aSeg are counts of segments, not segment numbers.
    resume_.vSeg = static_cast<int32_t>(video_.segments.size());
    resume_.vFinished = last.validation.complete && last.validation.finished;
    // A complete segment is followed by the next number. An incomplete one keeps its number,
    // because BeginWrite appends to it or, failing that, creates it again under the same name.
    video_.nextSegNo = last.validation.complete ? last.segNo + 1 : last.segNo;
    fillTracks(last.validation);
  }
  if (audio_.segments.empty()) {
    audio_.nextSegNo = 0;
  } else {
    const SegmentEntry& last = audio_.segments.back();
    const bool ownPositions = resume_.trackPts.empty();
    if (ownPositions) fillTracks(last.validation);
    // Encoding resumes where the cached audio ends: never at a packet it holds (audio written
    // after the video's last record, the video finished first, is still there; a repeated
    // timestamp fails the mux), and never past its end either (the video's stamp may count
    // audio records the kill took with it, which would leave a gap).
    if (mode_ != READ) {
      // A segment just rolled to holds no packets yet: the ends are in the one before it.
      std::map<int32_t, std::pair<int64_t, int64_t>> ends;
      // Searches from the newest segment backwards and stops at the first that yields a packet
      // end.
      for (auto it = audio_.segments.rbegin(); it != audio_.segments.rend() && ends.empty(); ++it)
        ends = AudioPacketEnds(it->path, it->validation.dataEnd);
      for (const auto& [stream, end] : ends) {
        resume_.trackPts[stream] = end.first;
        resume_.trackDts[stream] = end.second;
      }
    }
    resume_.aSeg = static_cast<int32_t>(audio_.segments.size());
    resume_.aFinished = last.validation.complete && last.validation.finished;
    audio_.nextSegNo = last.validation.complete ? last.segNo + 1 : last.segNo;
  }
  resume_.valid = !video_.segments.empty() || !audio_.segments.empty();
  // A resumed run's video packets carry the audio positions of the resume point until audio
  // of its own arrives; starting from empty maps would lose them in a second crash.
  if (mode_ == APPEND) {
    lastAudioPts_ = resume_.trackPts;
    lastAudioDts_ = resume_.trackDts;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__,
           "MSC: BuildResume valid=%d vSeg=%d aSeg=%d vNextPts=%lld vNextDts=%lld vFinished=%d aFinished=%d "
           "vNextSegNo=%d aNextSegNo=%d",
           resume_.valid ? 1 : 0, resume_.vSeg, resume_.aSeg, ContextI64(resume_.vNextPts), ContextI64(resume_.vNextDts),
           resume_.vFinished ? 1 : 0, resume_.aFinished ? 1 : 0, video_.nextSegNo, audio_.nextSegNo);
  // These count from the start of the export. MediaFileCreator moves them on for a resumed stream
  // once it knows the time bases.
  video_.nextBoundaryMs.store(options_.videoSegmentMs >= 0 ? options_.videoSegmentMs : options_.segmentMs);
  audio_.nextBoundaryMs.store(options_.audioSegmentMs >= 0 ? options_.audioSegmentMs : options_.segmentMs);
}

// Manifest

std::vector<MultiSegmentContext::ManifestLine> MultiSegmentContext::ExpectedManifestLines() const {
  // Video segments come first, then audio, each in list order. Only the file name is stored, not
  // the folder, so a cache that has been moved still matches its manifest.
  std::vector<ManifestLine> lines;
  for (const StreamState* s : {&video_, &audio_}) {
    for (const auto& e : s->segments) {
      ManifestLine line;
      line.kind = KindChar(s->kind);
      line.segNo = e.segNo;
      line.file = FileOperations::GetFileName(e.path);
      line.complete = e.validation.complete;
      line.crc = e.validation.crc;
      line.nextPts = e.validation.nextPts;
      line.nextDts = e.validation.nextDts;
      line.lastRecoveryOffset = e.validation.lastRecoveryOffset;
      lines.push_back(line);
    }
  }
  return lines;
}

// Loads the text, checks its CRC and parses one segment per line. On false the list is empty,
// which the comparison later treats like any other mismatch, so a damaged manifest costs a rebuild
// and not the cache.
bool MultiSegmentContext::ReadManifest() {
  manifestLines_.clear();
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data;
  try {
    CrashSafeFile store;
    data = store.Load(ManifestPath(folder_), &length);
  } catch (...) {
    return false;
  }
  if (!data) return false;
  const std::string text(reinterpret_cast<const char*>(data.get()), length);
  if (text.compare(0, 12, "SEGMANIFEST ") != 0) return false;
  const size_t sum = text.find("\nSUM ");
  if (sum == std::string::npos) return false;
  // The body includes the newline before SUM, because WriteManifest computes the checksum over
  // exactly that text. Behind it come "SUM " and eight digits, the 12 characters tested next.
  const std::string body = text.substr(0, sum + 1);
  if (text.size() < body.size() + 12) return false;
  uint32_t expected = 0;
  if (!ParseHex32(text.substr(body.size() + 4, 8), expected)) return false;
  if (SegmentCrc32(body.data(), body.size(), 0) != expected) return false;
  size_t start = body.find('\n') + 1;  // the header line is skipped
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    const std::string line = body.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    ManifestLine parsed;
    char file[512] = {};
    int complete = 0;
    unsigned int crc = 0;
    long long nextPts = 0, nextDts = 0;
    unsigned long long recovery = 0;
    // All eight fields must be read for a line to count. %511s leaves room for the terminator in
    // the 512-byte buffer. A skipped line shows up later as a wrong count.
    if (std::sscanf(line.c_str(), "%c %d %511s %d %x %lld %lld %llu", &parsed.kind, &parsed.segNo, file, &complete,
                    &crc, &nextPts, &nextDts, &recovery) != 8)
      continue;
    parsed.file = file;
    parsed.complete = complete != 0;
    parsed.crc = crc;
    parsed.nextPts = nextPts;
    parsed.nextDts = nextDts;
    parsed.lastRecoveryOffset = recovery;
    manifestLines_.push_back(parsed);
  }
  return true;
}

// Writes the whole list anew each time, and the format must stay in step with the sscanf in
// ReadManifest. False reports that saving failed; the segments themselves are not affected by
// that.
bool MultiSegmentContext::WriteManifest() {
  std::string text = "SEGMANIFEST 1\n";
  for (const auto& line : ExpectedManifestLines()) {
    char buffer[700];
    std::snprintf(buffer, sizeof buffer, "%c %d %s %d %s %lld %lld %llu\n", line.kind, line.segNo, line.file.c_str(),
                  line.complete ? 1 : 0, FormatHex32(line.crc).c_str(), ContextI64(line.nextPts), ContextI64(line.nextDts),
                  ContextU64(line.lastRecoveryOffset));
    text += buffer;
  }
  // The right-hand side is evaluated before anything is appended, so the checksum covers the
  // header and segment lines but not the SUM line itself.
  text += "SUM " + FormatHex32(SegmentCrc32(text.data(), text.size(), 0)) + "\n";
  const std::string path = ManifestPath(folder_);
  try {
    CrashSafeFile store;
    store.Save(path, text.data(), text.size());
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: WriteManifest save failed folder=%s err=%s", folder_.c_str(), e.what());
    return false;
  } catch (...) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: WriteManifest save failed folder=%s err=unknown", folder_.c_str());
    return false;
  }
  RemoveFileIfExists(path);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: WriteManifest ok folder=%s video=%zu audio=%zu", folder_.c_str(),
           video_.segments.size(), audio_.segments.size());
  return true;
}

// Compares kind, number, file name, completeness and CRC. Timestamps and the recovery offset are
// not compared. A mismatch is no error: the caller keeps the state it got from the files and
// rewrites the manifest.
bool MultiSegmentContext::CrossCheckManifest() {
  std::vector<ManifestLine> expected = ExpectedManifestLines();
  if (expected.size() != manifestLines_.size()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: CrossCheckManifest count mismatch manifest=%zu segs=%zu",
             manifestLines_.size(), expected.size());
    return false;
  }
  std::vector<ManifestLine> loaded = manifestLines_;
  // Both lists are sorted the same way before they are compared index by index, so the order of
  // lines in the file does not matter. 'A' sorts before 'V'.
  auto order = [](const ManifestLine& a, const ManifestLine& b) {
    const auto ka = static_cast<signed char>(a.kind), kb = static_cast<signed char>(b.kind);
    return ka != kb ? ka < kb : a.segNo < b.segNo;
  };
  std::sort(loaded.begin(), loaded.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  for (size_t i = 0; i < loaded.size(); ++i) {
    const ManifestLine& m = loaded[i];
    const ManifestLine& s = expected[i];
    if (m.kind != s.kind || m.segNo != s.segNo || m.file != s.file || m.complete != s.complete || m.crc != s.crc) {
      LogPrint(LOG_WARN, __FILE__, __LINE__,
               "MSC: CrossCheckManifest entry mismatch kind=%c no=%d (manifest file=%s complete=%d crc=%08X vs seg "
               "file=%s complete=%d crc=%08X)",
               m.kind, m.segNo, m.file.c_str(), m.complete ? 1 : 0, m.crc, s.file.c_str(), s.complete ? 1 : 0, s.crc);
      return false;
    }
  }
  return true;
}

// Writing

void MultiSegmentContext::SetStreamParams(int32_t videoStreamIndex, int32_t audioStreamIndex, int32_t sampleRate,
                                          int32_t channels, int32_t frameSize, int32_t reserved) {
  // Has to be called before the first packet, since segments take over these values when they are
  // opened. A frame size of 0 or less leaves the earlier value standing.
  options_.videoStreamIndex = videoStreamIndex;
  options_.audioStreamIndex = audioStreamIndex;
  options_.streamParams[0] = sampleRate;
  options_.streamParams[1] = channels;
  if (frameSize > 0) options_.streamParams[2] = frameSize;
  options_.streamParams[3] = reserved;
}

// Lists the latest position of each audio stream, lowest stream number first, up to the number of
// tracks a record can hold. WriteVideo stores this with its packets, and AlignAudioToVideoResume
// reads it back after an interruption.
std::vector<SegmentAudioTrackPts> MultiSegmentContext::CollectAudioTrackPts() const {
  std::vector<SegmentAudioTrackPts> tracks;
  for (const auto& [stream, pts] : lastAudioPts_) {
    if (tracks.size() == SegmentFile::kMaxTracks) break;
    const auto dts = lastAudioDts_.find(stream);
    tracks.push_back({stream, pts, dts == lastAudioDts_.end() ? 0 : dts->second});
  }
  return tracks;
}

// Settings shared by new and reopened segments. The stream index is not among them; OpenNewSegment
// sets it for the files it creates.
void MultiSegmentContext::ConfigureNew(SegmentFile& file, const StreamState& state) const {
  file.SetStreamParams(options_.streamParams[0], options_.streamParams[1], options_.streamParams[2],
                       options_.streamParams[3]);
  file.SetCheckpointIntervalMs(options_.checkpointIntervalMs);
  file.SetSegmentEndMs(state.nextBoundaryMs.load());
}

// Runs at the first packet of a stream, not at Open, so a stream that gets no packet creates no
// file. An incomplete last segment is continued in place; with no segment, or a complete last one,
// a new file is opened. A stream that has ended cannot begin again.
bool MultiSegmentContext::BeginWrite(StreamState& state) {
  if (state.writeBegun) return true;
  if (state.ended) {
    SetError("stream already finished");
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: BeginWrite stream already finished kind=%s", KindName(state.kind));
    return false;
  }
  if (state.segments.empty()) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: BeginWrite no segments kind=%s -> open new segment", KindName(state.kind));
  } else if (state.segments.back().validation.complete) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: BeginWrite last segment complete kind=%s segNo=%d -> open new segment",
             KindName(state.kind), state.segments.back().segNo);
  } else {
    SegmentEntry& entry = state.segments.back();
    if (entry.file) entry.file->Close();
    auto file = std::make_shared<SegmentFile>();
    ConfigureNew(*file, state);
    if (file->OpenAppend(entry.path, state.kind, entry.segNo, entry.validation)) {
      state.writer = file;
      entry.file = file;
      state.nextSegNo = entry.segNo + 1;
      state.writeBegun = true;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: BeginWrite append in place kind=%s segNo=%d resumeOffset=%llu nextSegNo=%d",
               KindName(state.kind), entry.segNo, ContextU64(entry.validation.resumeOffset), state.nextSegNo);
      return true;
    }
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "MSC: BeginWrite reopen append failed kind=%s segNo=%d path=%s -> recreate same segment",
             KindName(state.kind), entry.segNo, entry.path.c_str());
    if (entry.file) entry.file->Close();
    // Copied out first, because pop_back destroys the entry they refer to and the messages below
    // still need them.
    const std::string path = entry.path;
    const int32_t segNo = entry.segNo;
    state.segments.pop_back();
    // nextSegNo still equals this segment's number, as BuildResume left it for an incomplete
    // segment, so the file is created again under the same name and the series has no hole.
    if (OpenNewSegment(state)) {
      state.writeBegun = true;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: BeginWrite recreated segment kind=%s segNo=%d (after reopen failure)",
               KindName(state.kind), segNo);
      return true;
    }
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: BeginWrite recreate segment failed kind=%s segNo=%d path=%s",
             KindName(state.kind), segNo, path.c_str());
    SetError("reopen segment failed: " + path);
    return false;
  }
  if (!OpenNewSegment(state)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: BeginWrite OpenNewSegment failed kind=%s", KindName(state.kind));
    return false;
  }
  state.writeBegun = true;
  return true;
}

// The number moves on only after the file has opened, so a failed attempt leaves it free for the
// next. The file becomes the writer but is not yet in state.segments; CommitSegment adds it when
// it is finished.
bool MultiSegmentContext::OpenNewSegment(StreamState& state) {
  auto file = std::make_shared<SegmentFile>();
  ConfigureNew(*file, state);
  file->SetStreamIndex(state.kind == StreamKind::Video ? options_.videoStreamIndex : options_.audioStreamIndex);
  const int32_t segNo = state.nextSegNo;
  const std::string path = SegmentFilePath(folder_, state.kind, segNo);
  if (!file->Open(path, state.kind, 1, segNo)) {
    SetError("cannot open new segment: " + path);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: OpenNewSegment failed kind=%s segNo=%d path=%s", KindName(state.kind),
             segNo, path.c_str());
    return false;
  }
  state.nextSegNo = segNo + 1;
  state.writer = file;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: OpenNewSegment ok kind=%s segNo=%d path=%s nextSegNo=%d",
           KindName(state.kind), segNo, path.c_str(), state.nextSegNo);
  return true;
}

// Without other information from the caller, a keyframe is taken to open a group. A null packet is
// passed on and ends the stream.
bool MultiSegmentContext::WriteVideo(const AVPacket* packet) {
  return WriteVideo(packet, packet != nullptr && (packet->flags & AV_PKT_FLAG_KEY) != 0);
}

bool MultiSegmentContext::WriteVideo(const AVPacket* packet, bool opensGroup) {
  if (!packet) return EndVideo();
  if (!video_.writeBegun && !BeginWrite(video_)) return false;
  if (!video_.writer || video_.ended) return false;
  // The audio positions travel with the video packet, so the two series can be brought back in
  // line after an interruption even though they are stored in separate files.
  return WritePacket(video_, packet, CollectAudioTrackPts(), opensGroup);
}

bool MultiSegmentContext::WriteAudio(const AVPacket* packet) {
  if (!packet) return EndAudio();
  if (!audio_.writeBegun && !BeginWrite(audio_)) return false;
  if (!audio_.writer || audio_.ended) return false;
  if (packet->stream_index >= 0) {
    // From here CollectAudioTrackPts picks up the position for the next video packet. A negative
    // stream index has no track to record it under.
    lastAudioPts_[packet->stream_index] = packet->pts;
    lastAudioDts_[packet->stream_index] = packet->dts;
  }
  return WritePacket(audio_, packet, {}, false);
}

// True means that the packet is stored. If the segment reports that it is full, the packet is not
// in it yet and is offered again to the next one after a roll.
bool MultiSegmentContext::WritePacket(StreamState& state, const AVPacket* packet,
                                      const std::vector<SegmentAudioTrackPts>& tracks, bool opensGroup) {
  // A record the readers would refuse must fail here, loudly, not at the mux.
  const std::string refused = SegmentFile::CheckStorable(packet);
  if (!refused.empty()) {
    SetError(refused);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Write%s refused packet pts=%lld: %s",
             state.kind == StreamKind::Video ? "Video" : "Audio", ContextI64(packet->pts), refused.c_str());
    return false;
  }
  int32_t result = state.writer->WritePacket(packet, tracks, opensGroup);
  if (result == SegmentFile::kTaken) return true;
  if (result == SegmentFile::kFailed) return false;
  if (!Roll(state)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Write%s Roll failed", state.kind == StreamKind::Video ? "Video" : "Audio");
    return false;
  }
  result = state.writer->WritePacket(packet, tracks, opensGroup);
  // A jump in time can put the packet past the new segment's end as well: after a roll from 60000
  // to 120000, a packet at 200000 is still refused. Lifting the end lets it in, where rolling on
  // would leave empty segments behind.
  if (result == SegmentFile::kFull) {
    state.writer->SetSegmentEndMs(INT64_MAX);
    result = state.writer->WritePacket(packet, tracks, opensGroup);
  }
  return result == SegmentFile::kTaken;
}

// Finishes the current segment and opens its successor. Finish gets false here because the stream
// goes on; EndStream passes true. A failure to save the manifest does not stop the roll, as the
// next scan can rebuild it from the files.
bool MultiSegmentContext::Roll(StreamState& state) {
  if (!state.writer) {
    SetError("no segment to roll");
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Roll no segment to roll kind=%s", KindName(state.kind));
    return false;
  }
  if (!state.writer->Finish(false)) {
    SetError("segment finish failed");
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: Roll Finish failed kind=%s segNo=%d", KindName(state.kind),
             state.writer->SegNo());
    return false;
  }
  const int32_t rolled = state.writer->SegNo();
  CommitSegment(state, state.writer);
  state.writer.reset();
  // Advanced before the new segment is opened, because ConfigureNew reads the boundary: with 60000
  // ms segments it goes from 60000 to 120000.
  state.nextBoundaryMs.fetch_add(options_.segmentMs);
  const bool ok = OpenNewSegment(state);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: Roll done kind=%s rolledSegNo=%d nextSegNo=%d ok=%d", KindName(state.kind),
           rolled, state.nextSegNo, ok ? 1 : 0);
  return ok;
}

// A segment that was continued after a resume is already in the list and is updated; a new one is
// added and the list sorted, since reading relies on ascending numbers. The result tells whether
// the manifest was saved, not whether the segment is good.
bool MultiSegmentContext::CommitSegment(StreamState& state, const std::shared_ptr<SegmentFile>& file) {
  if (!file) return false;
  const SegmentValidation v = file->MakeFinishedValidation();
  auto found = std::find_if(state.segments.begin(), state.segments.end(),
                            [&](const SegmentEntry& e) { return e.segNo == file->SegNo(); });
  if (found != state.segments.end()) {
    found->validation = v;
    found->file = file;
  } else {
    SegmentEntry entry;
    entry.segNo = file->SegNo();
    entry.path = file->Path();
    entry.file = file;
    entry.validation = v;
    state.segments.push_back(std::move(entry));
    std::sort(state.segments.begin(), state.segments.end(),
              [](const SegmentEntry& a, const SegmentEntry& b) { return a.segNo < b.segNo; });
  }
  const bool manifest = WriteManifest();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: CommitSegment kind=%s segNo=%d complete=%d crc=%08X manifest=%d",
           KindName(state.kind), file->SegNo(), v.complete ? 1 : 0, v.crc, manifest ? 1 : 0);
  return manifest;
}

// Calling it again does no harm. If Finish fails, `ended` stays false and the writer is kept, so
// the stream does not pass for complete. A stream without a writer is simply marked as ended and
// leaves no new file.
bool MultiSegmentContext::EndStream(StreamState& state) {
  if (state.ended) return true;
  const char* name = state.kind == StreamKind::Video ? "Video" : "Audio";
  if (state.writer) {
    if (!state.writer->Finish(true)) {
      SetError(std::string(state.kind == StreamKind::Video ? "video" : "audio") + " segment finish failed");
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: End%s Finish failed segNo=%d", name, state.writer->SegNo());
      return false;
    }
    LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: End%s finished segNo=%d", name, state.writer->SegNo());
    CommitSegment(state, state.writer);
    state.writer.reset();
  }
  state.ended = true;
  return true;
}

// Reading and clean-up

bool MultiSegmentContext::PrepareStream(StreamState& state, bool allowIncompleteTail, bool tailBoundaryCheck) {
  // In this combination the files are opened again, so the check works on a fresh handle instead
  // of the one from the scan.
  const bool reopen = mode_ == READ && allowIncompleteTail && tailBoundaryCheck;
  state.readCursor = 0;
  state.reader.reset();
  state.readDone = false;
  for (size_t i = 0; i < state.segments.size(); ++i) {
    SegmentEntry& e = state.segments[i];
    if (!e.file) {
      SetError("segment file handle missing: " + e.path);
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: PrepareForRead handle missing path=%s", e.path.c_str());
      return false;
    }
    if (reopen && !e.file->OpenRead(e.path, state.kind, e.segNo)) {
      SetError("cannot reopen segment for read: " + e.path);
      LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: PrepareForRead reopen failed path=%s", e.path.c_str());
      return false;
    }
    const SegmentValidation v = tailBoundaryCheck ? e.file->ValidateTailBoundary() : e.file->Validate();
    // An incomplete segment passes only in last place and only if its header is valid and its data
    // end is known; reading is then limited to dataEnd, which keeps a torn record out.
    const bool tail = allowIncompleteTail && i + 1 == state.segments.size() && v.valid && !v.complete &&
                      v.dataEnd >= SegmentFile::kHeaderSize;
    if (tail)
      LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: PrepareForRead allow incomplete tail kind=%s seg#%d dataEnd=%llu",
               KindName(state.kind), e.segNo, ContextU64(v.dataEnd));
    if (v.valid && (v.complete || tail)) {
      if (!e.file->PrepareRead(v.dataEnd)) {
        SetError("segment prepare read failed: " + e.path);
        LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: PrepareForRead prepare failed path=%s dataEnd=%llu", e.path.c_str(),
                 ContextU64(v.dataEnd));
        return false;
      }
      continue;
    }
    SetError("segment validation failed: " + e.path + " (valid=" + (v.valid ? "1" : "0") +
             " complete=" + (v.complete ? "1" : "0") + " size=" + std::to_string(v.fileSize) + ")");
    LogPrint(LOG_ERR, __FILE__, __LINE__, "MSC: PrepareForRead validation failed path=%s valid=%d complete=%d size=%llu",
             e.path.c_str(), v.valid ? 1 : 0, v.complete ? 1 : 0, ContextU64(v.fileSize));
    return false;
  }
  return true;
}

// Both series are prepared before the results are combined, so a failure in the video does not
// hide one in the audio from the log. Required before the first read.
bool MultiSegmentContext::PrepareForRead(bool allowIncompleteTail, bool tailBoundaryCheck) {
  const bool videoOk = PrepareStream(video_, allowIncompleteTail, tailBoundaryCheck);
  const bool audioOk = PrepareStream(audio_, allowIncompleteTail, tailBoundaryCheck);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: PrepareForRead video=%d audio=%d vSeg=%zu aSeg=%zu", videoOk ? 1 : 0,
           audioOk ? 1 : 0, video_.segments.size(), audio_.segments.size());
  return videoOk && audioOk;
}

// Hands out the packets of a series across its segment borders. When a segment returns null, the
// cursor moves on to the next one. Null from this function means the end of the series, and it
// stays that way until PrepareStream rewinds.
AVPacket* MultiSegmentContext::ReadStream(StreamState& state) {
  if (state.readDone) return nullptr;
  for (;;) {
    if (!state.reader) {
      if (state.readCursor >= state.segments.size()) break;
      state.reader = state.segments[state.readCursor++].file;
      if (!state.reader) continue;
    }
    if (AVPacket* packet = state.reader->Read()) return packet;
    state.reader.reset();
  }
  state.readDone = true;
  return nullptr;
}

// `index` is a position in the video list, not a segment number. An index out of range, a missing
// file or a segment without data gives an empty scan.
SegmentGopScan MultiSegmentContext::ProbeFirstGop(int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= video_.segments.size()) return {};
  const auto& file = video_.segments[static_cast<size_t>(index)].file;
  if (!file) return {};
  SegmentValidation v = file->ValidateFast();
  // An incomplete segment needs the tail check, since the scan below has to know where its data
  // ends.
  if (v.valid && !v.complete) v = file->ValidateTailBoundary();
  if (v.valid && v.dataEnd > SegmentFile::kHeaderSize) return file->ScanFirstGopDtsShift(v.dataEnd);
  return {};
}

// Counts the listed segments at their current size on disk. A new segment that is still being
// written is not included until it has been committed. Sizes of zero or below add nothing.
uint64_t MultiSegmentContext::TotalBytes() const {
  uint64_t total = 0;
  for (const StreamState* s : {&video_, &audio_}) {
    for (const auto& e : s->segments) {
      const int64_t size = FileOperations::GetFileSize(e.path);
      if (size > 0) total += static_cast<uint64_t>(size);
    }
  }
  return total;
}

// Removes the cache after closing its files. The content is judged again at this point, because
// something else may have been put into the folder since Open; if so, the whole folder is renamed
// and nothing in it is lost.
void MultiSegmentContext::Cleanup() {
  CloseAll();
  if (folder_.empty()) return;
  std::error_code ec;
  if (fs::symlink_status(folder_, ec).type() == fs::file_type::not_found) return;
  std::string foreign;
  if (!IsSegmentCacheFolder(folder_, &foreign)) {
    // Not ours alone: keep everything, out of the way of the next export.
    const std::string aside = SetAsideSegmentFolder(folder_);
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: Cleanup remove failed folder=%s err=%s", folder_.c_str(),
             aside.empty() ? ("holds " + foreign + ", not removed").c_str()
                           : ("holds " + foreign + ", set aside as " + aside).c_str());
    return;
  }
  RemoveItemCocoa(folder_);
  if (fs::symlink_status(folder_, ec).type() != fs::file_type::not_found) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "MSC: Cleanup remove failed folder=%s err=%s", folder_.c_str(), "still present");
    return;
  }
  LogPrint(LOG_INFO, __FILE__, __LINE__, "MSC: Cleanup removed folder=%s", folder_.c_str());
}

void MultiSegmentContext::RemoveTmpFiles() {
  try {
    if (!FileExistsCocoa(folder_)) return;
    std::vector<std::string> files;
    ListFolder(folder_, nullptr, &files, false);
    for (const auto& path : files) {
      const std::string name = FileOperations::GetFileName(path);
      // The name must have something before the ending, so a file called just ".tmp" stays.
      // Exceptions are swallowed, as a leftover file is no reason to fail the caller.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) FileOperations::Remove(path);
    }
  } catch (...) {
  }
}
