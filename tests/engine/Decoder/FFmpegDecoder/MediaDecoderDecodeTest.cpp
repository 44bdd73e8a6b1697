// Whole requests through the media decoder over made media files: the frames that reach the
// consumer's queue against the ffmpeg tool's own decode of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/FFmpegDecoder/MediaDecoder.h"
#include "Decoder/FileHandle.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoStream.h"
#include "Decoder/AudioStream.h"
#include "DecoderRunSupport.h"
#include "OpenedResource.h"
#include "support/MediaFixtures.h"

using decodetest::FrameFacts;

namespace {

// Result of one Decode run. A video run fills frames and leaves samples at 0; an audio run does
// the reverse.
struct MediaDecoderDecodeDecoded {
  std::vector<FrameFacts> frames;
  int64_t samples = 0;
};

// Runs one request to its end marker.
MediaDecoderDecodeDecoded Decode(const std::string& fixture, DecodeRanges ranges, DecodeOptions options, bool audio = false) {
  MediaDecoderDecodeDecoded result;
  std::shared_ptr<FFmpegResource> resource = Opened(fixture);
  if (!resource) {
    ADD_FAILURE() << "cannot open " << fixture;
    return result;
  }
  // Takes the first stream of the wanted kind; at(0) throws if the resource has none.
  const int index = audio ? resource->AudioStreams().at(0)->Index() : resource->VideoStreams().at(0)->Index();
  auto output = std::make_shared<SourceFrameQueue>(4);
  MediaDecoder decoder;
  EXPECT_TRUE(decoder.Start(1, resource, resource->CreateFileHandle(index), nullptr, output, &ranges, options));
  for (;;) {
    // The number given to Pop is the one given to Start above; the second request in the last test
    // uses 2 for both.
    std::shared_ptr<MediaFrame> frame = output->Pop(1ULL);
    // The flagged frame is the end marker, so it is not recorded as a frame.
    if (!frame || frame->GetFlag()) break;
    AVFrame* picture = FFmpegFrame::FrameAVFrame(frame);
    if (audio) {
      if (picture) result.samples += picture->nb_samples;
      continue;
    }
    // A video frame without a picture is still recorded, with no hash and sizes of -1, so it shows
    // up as a mismatch instead of vanishing from the list.
    FrameFacts facts{frame->GetTime().Value(), {}, -1, -1, -1};
    if (picture) {
      facts.md5 = decodetest::PictureMd5(picture);
      facts.width = picture->width;
      facts.height = picture->height;
    }
    result.frames.push_back(facts);
  }
  return result;
}

// The reference frames from the one shown at startMs on.
std::vector<FrameFacts> From(const std::vector<FrameFacts>& all, double startMs) {
  // Finds the last frame that starts at or before startMs, since that one is still on show then.
  // With frames at 0, 40 and 80 and a start of 50, the result begins at 40. The small tolerance
  // absorbs floating-point error. If no frame starts that early, first stays 0 and the whole list
  // is returned.
  size_t first = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].timeMs <= startMs + 1e-6) first = i;
  return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
}

// Makes a list of one range, in milliseconds. Reverse playback passes the later time first.
DecodeRanges MediaDecoderDecodeRange(double from, double to) { return {{TimeKey(from), TimeKey(to)}}; }

}  // namespace

// The ffmpeg tool's frames in the stream's own time base, with times counted from the stream's
// start, as the pipeline counts them (by default the tool rounds times to the frame rate and
// counts from the earliest stream of the file).
std::vector<FrameFacts> StreamReference(const std::string& fixture) {
  std::shared_ptr<FFmpegResource> resource = Opened(fixture);
  if (!resource) return {};
  std::shared_ptr<VideoStream> stream = resource->VideoStreams().at(0);
  // Turns the stream's recorded start into milliseconds, taking 0 when none is recorded.
  const double startMs = stream->FrameToTime(stream->StartInfo() ? *stream->StartInfo() : 0).Value();
  // Passthrough keeps the tool from repeating or dropping frames to hold a constant rate, which
  // would break the frame-by-frame comparison.
  const std::string text = FFmpegOutput("-copyts -i \"" + MediaFixture(fixture) +
                                        "\" -map 0:v:0 -fps_mode passthrough -enc_time_base -1 -f framemd5 -");
  return decodetest::Rounded(decodetest::ParseFrameMd5(text, startMs), false);
}

TEST(MediaDecoderDecodeTest, EachFileDecodesFromTheStartAndFromASeekLikeTheFfmpegTool) {
  struct Case {
    const char* fixture;
    double seekMs;
  };
  const Case cases[] = {
      {"h264.mp4", 1000}, {"h264.mkv", 1240}, {"h264.mov", 600}, {"h264.ts", 1000}, {"fragmented.mp4", 880},
      {"hevc.mp4", 520},  {"vp9.webm", 480},  {"mpeg4.mp4", 600}, {"sparse-gop.mp4", 5500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::vector<FrameFacts> reference = StreamReference(c.fixture);
    ASSERT_FALSE(reference.empty());
    // Ends the range a second after the last frame's time, so that the range itself cannot cut
    // that frame off.
    const double end = reference.back().timeMs + 1000.0;

    std::vector<FrameFacts> fromStart = decodetest::Rounded(Decode(c.fixture, MediaDecoderDecodeRange(0, end), DecodeOptions{}).frames, false);
    // The first frame of a file is shown at 0, wherever its stream starts.
    std::vector<FrameFacts> expected = reference;
    // The expected time changes only if the decoder did report 0, so the first frame may carry
    // either time. Its picture and all later frames must still match.
    if (!fromStart.empty() && fromStart.front().timeMs == 0.0) expected.front().timeMs = 0.0;
    EXPECT_EQ(fromStart, expected) << "from the start";

    DecodeOptions exact;
    // The expected list begins with the frame on show at seekMs, so frames decoded on the way
    // there from an earlier key frame must not reach the queue.
    exact.exactStart = true;
    EXPECT_EQ(decodetest::Rounded(Decode(c.fixture, MediaDecoderDecodeRange(c.seekMs, end), exact).frames, false), From(reference, c.seekMs))
        << "from " << c.seekMs << " ms";
  }
}

TEST(MediaDecoderDecodeTest, ReversePlaybackGivesTheFramesNewestFirst) {
  const std::string path = MediaFixture("h264.mp4");
  ASSERT_FALSE(path.empty());
  const std::vector<FrameFacts> reference = decodetest::Rounded(decodetest::ReferenceFrames(path), false);
  DecodeOptions reverse;
  reverse.reverse = true;
  reverse.exactStart = true;  // no forward preview of the first chunk
  const std::vector<FrameFacts> frames = decodetest::Rounded(Decode("h264.mp4", MediaDecoderDecodeRange(1000, 400), reverse).frames, false);
  ASSERT_FALSE(frames.empty());
  // Strictly falling times also rule out a frame delivered twice, for instance where two chunks
  // meet.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_LT(frames[i].timeMs, frames[i - 1].timeMs) << i;
  for (const FrameFacts& f : frames) {
    // Exact comparison of the times works because both lists went through Rounded.
    auto same = std::find_if(reference.begin(), reference.end(), [&](const FrameFacts& r) { return r.timeMs == f.timeMs; });
    ASSERT_NE(same, reference.end()) << f;
    EXPECT_EQ(*same, f);
  }
  // Both ends of the range must be reached: the last frame is the one at 400 or earlier, and the
  // first lies at most 40 ms below 1000.
  EXPECT_LE(frames.back().timeMs, 400.0);
  EXPECT_GE(frames.front().timeMs, 960.0);
}

TEST(MediaDecoderDecodeTest, ADeinterlacedRangeKeepsItsLastFrame) {
  const std::string path = MediaFixture("interlaced.mkv");
  ASSERT_FALSE(path.empty());
  const std::vector<FrameFacts> reference = decodetest::ReferenceFrames(path);
  ASSERT_FALSE(reference.empty());
  const std::vector<FrameFacts> frames = Decode("interlaced.mkv", MediaDecoderDecodeRange(0, 2000), DecodeOptions{}).frames;
  // A deinterlacer that looks ahead gives its last picture only when flushed at the end; without
  // that flush the count would fall short.
  ASSERT_EQ(frames.size(), reference.size());
  EXPECT_NEAR(frames.back().timeMs, reference.back().timeMs, 1e-3);
}

TEST(MediaDecoderDecodeTest, AudioDecodesToTheSampleCountOfTheFfmpegTool) {
  for (const char* fixture : {"h264.mp4", "tone.aac"}) {
    SCOPED_TRACE(fixture);
    const std::string path = MediaFixture(fixture);
    ASSERT_FALSE(path.empty());
    const std::string text = FFmpegOutput("-i \"" + path + "\" -map 0:a:0 -f framemd5 -");
    int64_t expected = 0;
    // Each pass parses the text after a newline, so the first line, a header, is skipped, and
    // other lines starting with # fail the scan. A line "0, 1024, 1024, 1024, 4096, ..." adds its
    // fourth number, the duration, which for audio in a time base of one over the sample rate is
    // the sample count.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
      long long dts, pts, duration, size;
      int stream;
      if (std::sscanf(text.c_str() + at + 1, "%d, %lld, %lld, %lld, %lld", &stream, &dts, &pts, &duration, &size) == 5)
        expected += duration;
    }
    EXPECT_EQ(Decode(fixture, MediaDecoderDecodeRange(0, 3000), DecodeOptions{}, true).samples, expected);
  }
}

TEST(MediaDecoderDecodeTest, TheSessionDecoderGivesTheSameFramesInTimeOrder) {
  std::shared_ptr<FFmpegResource> resource = Opened("h264.mp4");
  ASSERT_TRUE(resource);
  const std::vector<FrameFacts> reference = StreamReference("h264.mp4");
  auto settings = std::make_shared<FFmpegDecoderSettings>();
  // Asks for hardware decoding; the count and times checked below must hold whether or not the
  // session engages it.
  settings->hwDec = DECODER_HARDWARE_VIDEOTOOLBOX;
  settings->graphicsMMP = false;
  std::shared_ptr<FileHandle> handle = resource->CreateFileHandle(resource->VideoStreams().at(0)->Index());
  auto output = std::make_shared<SourceFrameQueue>(4);
  MediaDecoder decoder;
  DecodeRanges ranges = MediaDecoderDecodeRange(0, 3000);
  ASSERT_TRUE(decoder.Start(1, resource, handle, settings, output, &ranges, DecodeOptions{}));
  std::vector<double> times;
  for (std::shared_ptr<MediaFrame> frame = output->Pop(1ULL); !frame->GetFlag(); frame = output->Pop(1ULL))
    times.push_back(frame->GetTime().Value());
  ASSERT_EQ(times.size(), reference.size());
  // Starts at 1 because the first frame may be given time 0 while the reference keeps its time in
  // the stream.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i], reference[i].timeMs, 1e-3) << i;

  // A session that did not engage hardware is remembered: the handle's next request decodes
  // in software, with the same frames.
  if (!handle->IsHardwareUsable(DECODER_HARDWARE_VIDEOTOOLBOX)) {
    // The same decoder and handle are used again, since the handle carries what was remembered.
    // The new queue keeps this request's frames apart from the first one's.
    auto again = std::make_shared<SourceFrameQueue>(4);
    DecodeRanges more = MediaDecoderDecodeRange(0, 3000);
    ASSERT_TRUE(decoder.Start(2, resource, handle, settings, again, &more, DecodeOptions{}));
    size_t count = 0;
    while (!again->Pop(2ULL)->GetFlag()) ++count;
    EXPECT_EQ(count, reference.size());
  }
}
