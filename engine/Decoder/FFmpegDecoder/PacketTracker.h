#pragma once
// Tracked AVPacket allocation: every packet the engine allocates for itself is recorded with a
// tag (a static text naming the allocating operation) in one process-wide register, with a
// count of live packets, so that leaks can be told apart by their origin.
//
// Threads: any; the register guards itself with its own mutex. FFmpeg is called outside it.
// Lock order: a packet queue's mutex may be held while FreeAVPacket takes the register's.

#include <cstdint>

struct AVPacket;

// av_packet_alloc, recorded under tag (stored as given, never copied; may be null). Null when
// the allocation fails.
AVPacket* AllocTrackedAVPacket(const char* tag);

// Nothing for a null address or a null packet; otherwise lowers the live count, forgets the
// packet and frees it with av_packet_free, which leaves *packet null. The release function of
// SecureQueue0<AVPacket, &FreeAVPacket>.
void FreeAVPacket(AVPacket** packet);

// Allocations minus releases through the two functions above.
int64_t TrackedPacketCount();
