// The MP4/MOV sample-table reader: opening, every track's queries, and reading a few samples.
#include <vector>

#include "FuzzTarget.h"
#include "mp4/Mp4File.h"

ZENTIQ_FUZZ_TARGET(mp4_sample_table) {
  const std::string path = fuzz::Scratch() + "/input.mp4";
  fuzz::WriteFile(path, data, size);
  std::string why;
  std::unique_ptr<Mp4File> file = Mp4File::Open(path, &why);
  if (!file) return 0;
  std::vector<uint8_t> bytes;
  for (const auto& track : file->Tracks()) {
    (void)track->DurationMs();
    const uint32_t count = track->SampleCount();
    // Every sample's record, but only a few samples' bytes: reading is not what is tested.
    for (uint32_t i = 0; i < count; ++i) {
      Mp4Sample sample;
      if (!track->GetSample(i, sample)) continue;
      (void)track->IsSync(i);
      if (i < 4 || i + 1 == count) file->ReadSample(sample, bytes);
    }
    uint32_t index = 0;
    for (uint64_t ms : {uint64_t{0}, uint64_t{1000}, track->DurationMs(), ~uint64_t{0}}) {
      if (track->GetSampleIndexForTimeMs(ms, index)) {
        track->GetNearestSyncSampleIndex(index, true);
        track->GetNearestSyncSampleIndex(index, false);
      }
    }
    track->GetNearestSyncSampleIndex(count, true);
  }
  for (auto type : {Mp4TrackType::kVideo, Mp4TrackType::kAudio, Mp4TrackType::kText}) file->GetTrack(type, 1);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(mp4_sample_table) {
  // Small files as cameras and editors write them: H.264 with B-frames and AAC in MP4, HEVC and
  // PCM in MOV (one sample per audio frame), MPEG-4 video with its index first.
  fuzz::Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=10:d=1 -f lavfi -i sine=d=1 -c:v libx264 -g 4 -bf 2 "
               "-c:a aac -b:a 32k '" + folder + "/h264-aac.mp4'");
  fuzz::Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=10:d=1 -f lavfi -i sine=r=8000:d=0.2 -c:v libx265 "
               "-x265-params log-level=none -tag:v hvc1 -c:a pcm_s16le '" + folder + "/hevc-pcm.mov'");
  fuzz::Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=5:d=1 -f lavfi -i sine=d=1 -c:v mpeg4 -c:a aac -b:a 32k "
               "-movflags +faststart '" + folder + "/mpeg4-faststart.mp4'");
}
