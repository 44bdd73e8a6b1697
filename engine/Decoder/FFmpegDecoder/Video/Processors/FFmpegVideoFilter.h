#pragma once
// FFmpegVideoFilter: the first stage of the video chain for host frames. It deinterlaces
// (yadif), scales down to the size limits and converts pixel formats the engine does not take,
// with one libavfilter graph built from the first frame and rebuilt when the frame format or
// size changes. When nothing is needed there is no graph and frames pass through untouched.
//
// Each output picture travels in the input frame it came from (its times, marks and stream are
// kept): input frames wait in pendingFrames_ until the graph gives back their picture, which
// for yadif is one frame later. Before a graph goes away (end of input, a new size or format,
// the start of an earlier reverse chunk) it is drained, so no picture it holds is lost.
//
// Threads: Configure and SetReverse are called by the owner while the stage's thread is not
// running (before Start); everything else runs on the stage's thread (see AVProcessor).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/AVProcessor.h"

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;
class VideoStream;

class FFmpegVideoFilter : public AVProcessor {
 public:
  FFmpegVideoFilter();
  ~FFmpegVideoFilter() override;

  // Limits of 0 or less leave a side free; outputFormat -1 keeps the decoded format. Drops the
  // graph and the frames waiting in it (a new request starts); the next frame builds a new one.
  void Configure(int maxWidth, int maxHeight, bool forceDeinterlace, bool needDeinterlace, int outputFormat,
                 const std::string& extraFilters);
  void SetReverse(bool reverse) { reverse_ = reverse; }

  // A null frame is the end of input: the graph is drained, then the null is passed on (-3).
  int Process(std::shared_ptr<MediaFrame> frame, std::vector<std::shared_ptr<MediaFrame>>& outFrames) override;

  // The graph's filter text and output pixel format; empty and -1 while frames pass through.
  const std::string& FilterText() const { return filterText_; }
  int GraphOutputFormat() const { return graph_ ? graphOutputFormat_ : -1; }
  bool HasGraph() const { return graph_ != nullptr; }

  // Whether the graph may keep the format (else it converts to RGBA).
  static bool IsFilterPixelFormat(int format);

 private:
  // Feeds one AVFrame (null: end of input) and collects what the graph gives back. 0 with
  // outputs; else -1 (more input needed), -3 (drained) or -5.
  int ffmpegVideoTransform(AVFrame* frame, std::vector<AVFrame*>& outputs);
  // Drains the graph, passes every remaining picture on and frees the graph.
  void DrainGraph(std::vector<std::shared_ptr<MediaFrame>>& outFrames);
  // Each output in the next waiting input frame, or in a new frame when none waits.
  void PassOn(std::vector<AVFrame*>& outputs, std::vector<std::shared_ptr<MediaFrame>>& outFrames);
  bool RebuildGraph(const MediaFrame& source, const AVFrame* frame);
  bool CreateFilterGraph(const std::string& text, const AVFrame* frame, int outputFormat);
  void FreeGraph();
  std::shared_ptr<VideoStream> StreamOf(const std::shared_ptr<MediaFrame>& frame);

  // Set by Configure and SetReverse.
  int maxWidth_ = -1;
  int maxHeight_ = -1;
  bool forceDeinterlace_ = false;
  bool needDeinterlace_ = false;
  int outputFormat_ = -1;
  std::string extraFilters_;
  bool reverse_ = false;

  // Stage thread only.
  std::shared_ptr<VideoStream> stream_;  // of the frame that built the graph
  int timeBaseNum_ = 0;
  int timeBaseDen_ = 1;
  int64_t frameDuration_ = 0;
  int64_t lastOutputPts_;
  int lastFormat_ = -1;
  int lastWidth_ = -1;
  int lastHeight_ = -1;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* bufferSource_ = nullptr;  // owned by graph_
  AVFilterContext* bufferSink_ = nullptr;    // owned by graph_
  std::string filterText_;
  int graphOutputFormat_ = -1;
  std::deque<std::shared_ptr<MediaFrame>> pendingFrames_;  // fed, picture not back yet; oldest first
  std::shared_ptr<int64_t> lastInputPts_;
};
