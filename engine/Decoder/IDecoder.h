#pragma once
// The decoder interface; a resource creates the decoder of its media. A caller registers its
// state query, then hands decode requests to Start: frames arrive in the caller's queue under
// the request key, and every request ends with an end marker for its key.
//
// Threads: every operation is called by the consumer's threads; decoding runs on the
// decoder's own worker.

#include <memory>
#include <utility>
#include <vector>

#include "Base/TimeKey.h"
#include "Decoder/DecodeOptions.h"
#include "Decoder/DecoderStateQuery.h"

class DecoderSettings;
class FileHandle;
class Resource;
class SourceFrameQueue;

// Start and end in milliseconds of source time; a start after the end is decoded backwards.
using DecodeRange = std::pair<TimeKey, TimeKey>;
using DecodeRanges = std::vector<DecodeRange>;

class IDecoder {
 public:
  virtual ~IDecoder() = default;

  // Whether this decoder can decode the resource; nothing is stored.
  virtual bool SetResource(std::shared_ptr<Resource> resource) = 0;
  virtual void SetStateQuery(DecoderStateQuery& query) = 0;
  // Not decoding and nothing queued that could be decoded now.
  virtual bool IsIdle() = 0;
  // A request with this key is being decoded or waits to be.
  virtual bool IsCurrentTask(unsigned long long key) = 0;
  // Queues a request. key: the consumer's serial, increasing from request to request (frames
  // go into output under it). ranges: the caller's list; a reverse request may rewrite its
  // first range. True once the request is queued.
  virtual bool Start(unsigned long long key, std::shared_ptr<Resource> resource, std::shared_ptr<FileHandle> handle,
                     std::shared_ptr<DecoderSettings> settings, std::shared_ptr<SourceFrameQueue> output,
                     DecodeRanges* ranges, DecodeOptions options) = 0;
  // Ends decoding, closes the pipeline and forgets every queued request; Start may follow.
  virtual void Stop() = 0;
};
