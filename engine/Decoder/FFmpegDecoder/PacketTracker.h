#pragma once
// Tracked AVFrame and AVPacket allocation: every frame and packet the engine allocates for
// itself is recorded with a tag (a static text naming the allocating operation) in one
// process-wide register, with counts of live frames and packets, so that leaks can be told
// apart by their origin. Beside them: reuse and reference-copy helpers and the time stamp test
// that demuxers, decoders and encoders share.
//
// Threads: any; the register guards itself with its own mutex. FFmpeg is called outside it.
// Lock order: a packet queue's mutex may be held while FreeAVPacket takes the register's.

#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;
struct AVPacket;

// av_frame_alloc, recorded under tag (stored as given, never copied; may be null). Null when
// the allocation fails.
AVFrame* AllocTrackedAVFrame(const char* tag);
// Nothing for a null address or a null frame; otherwise lowers the live count, forgets the
// frame and frees it with av_frame_free, which leaves *frame null. A frame that was never
// tracked is freed as well and still lowers the count.
void FreeTrackedAVFrame(AVFrame** frame);
// Nothing for a null holder; unreferences a held frame (kept for the next use), else stores a
// new tracked frame there.
void ReuseTrackedAVFrame(AVFrame** holder, const char* tag);

// av_packet_alloc, recorded under tag (stored as given, never copied; may be null). Null when
// the allocation fails.
AVPacket* AllocTrackedAVPacket(const char* tag);
// Nothing for a null address or a null packet; otherwise lowers the live count, forgets the
// packet and frees it with av_packet_free, which leaves *packet null. The release function of
// SecureQueue0<AVPacket, &FreeAVPacket>.
void FreeAVPacket(AVPacket** packet);
// As ReuseTrackedAVFrame, for packets.
void ReuseTrackedAVPacket(AVPacket** holder, const char* tag);

// The same functions under the names the decode pipeline uses.
inline constexpr auto& FreeTrackedAVPacket = FreeAVPacket;
inline constexpr auto& PrepareAVPacket = ReuseTrackedAVPacket;

// When both are given: the destination is unreferenced and made a new reference to the source.
// A failed reference leaves the destination empty.
void CopyAVFrameRef(AVFrame* destination, AVFrame* source);
void CopyAVPacketRef(AVPacket* destination, AVPacket* source);

// False only for AV_NOPTS_VALUE.
bool IsValidTimestamp(int64_t timestamp);

// Diagnostics: "Frames:\n" (or "Packets:\n") followed by one "<tag> <count>\n" line per tag of
// the live allocations, in the order of the tag pointers; a null tag is listed as "(null)".
std::string DumpTrackedFrames();
std::string DumpTrackedPackets();

// Allocations minus releases through the functions above.
int64_t TrackedFrameCount();
int64_t TrackedPacketCount();

// Unique-pointer owners of tracked allocations.
struct AVFrameDeleter {
  void operator()(AVFrame* frame) const { FreeTrackedAVFrame(&frame); }
};
struct AVPacketDeleter {
  void operator()(AVPacket* packet) const { FreeAVPacket(&packet); }
};
using TrackedFrame = std::unique_ptr<AVFrame, AVFrameDeleter>;
using TrackedPacket = std::unique_ptr<AVPacket, AVPacketDeleter>;
