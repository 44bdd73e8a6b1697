/*
 * Lets an export drive a MediaFileCreator through the ExportWriter interface. Calls are forwarded
 * to the one creator that the writer owns, so state and errors live there and the adapter adds
 * none of its own. Conversion happens in two places: resume times are rounded to whole
 * milliseconds, and the subtitle callback is wrapped to fit the creator's signature.
 */
#include "Exporter/ExportWriter.h"

#include "Encoder/EncoderConfig.h"
#include "Exporter/MediaFileCreator.h"

namespace {

class MediaFileCreatorWriter : public ExportWriter {
 public:
  int AddFrame(std::shared_ptr<MediaFrame> frame) override { return creator_.AddFrame(std::move(frame)); }
  std::string ErrorMessage() override { return creator_.ErrorMessage(); }
  AudioResumeInfo GetAudioResumeInfo() override { return creator_.GetAudioResumeInfo(); }
  std::shared_ptr<EncoderConfig> Config() override { return creator_.Config(); }
  void SetSourceEnd(double sourceEndMs) override { creator_.SetSourceEnd(sourceEndMs); }
  bool Start(std::shared_ptr<EncoderConfig> config, const ExportSubtitleFiles& subtitles) override {
    return creator_.Start(std::move(config), subtitles);
  }
  void Stop() override { creator_.Stop(); }
  void Join() override { creator_.Join(); }
  bool IsRunning() override { return creator_.IsRunning(); }
  void Release() override { creator_.Release(); }
  std::string TakeEncodersLeftRunning() override { return creator_.TakeEncodersLeftRunning(); }
  void SetProgressCallback(ProgressCallback callback) override { creator_.SetProgressCallback(std::move(callback)); }
  void SetPreserveEncodeStateForGif(bool preserve) override { creator_.SetPreserveEncodeStateForGif(preserve); }
  void ClearEncodeStateForGif() override { creator_.ClearEncodeStateForGif(); }
  int MuxPhase() override { return creator_.MuxPhase(); }
  double VideoDrainMs() override { return creator_.VideoDrainMs(); }
  float RemuxProgress() override { return creator_.RemuxProgress(); }
  bool MuxFinalized() override { return creator_.MuxFinalized(); }
  bool EncodePassDone() override { return creator_.EncodePassDone(); }
  bool VideoFinished() override { return creator_.VideoFinished(); }
  bool AudioFinished() override { return creator_.AudioFinished(); }
  bool CacheStreamsFinished() override { return creator_.CacheStreamsFinished(); }
  bool ComputeResumeTimes(int64_t& videoMs, int64_t& audioMs) override {
    // Both start at -1 because the creator can return before it sets them; the caller then
    // receives -1 for each stream along with false. A time of 14999.6 comes out as 15000.
    ValueKey video(-1.0), audio(-1.0);
    bool ok = creator_.ComputeResumeTimes(video, audio);
    videoMs = static_cast<int64_t>(std::llround(video.Value()));
    audioMs = static_cast<int64_t>(std::llround(audio.Value()));
    return ok;
  }
  bool CanCreatePartialFromSegments(const std::string& outputPath) override {
    return MediaFileCreator::CanCreatePartialFromSegments(outputPath);
  }
  bool CreateFileFromSegments(std::shared_ptr<EncoderConfig> config, SubtitleCallback subtitles,
                              std::string& outputPath) override {
    return creator_.CreateFileFromSegments(
        std::move(config),
        [subtitles](long long endMs, MediaFileCreator::SubtitleSources& files) {
          if (subtitles) subtitles(endMs, files);
        },
        &outputPath);
  }

 private:
  // Held by value: the creator is destroyed together with the writer.
  MediaFileCreator creator_;
};

}  // namespace

std::unique_ptr<ExportWriter> CreateMediaFileCreatorWriter() { return std::make_unique<MediaFileCreatorWriter>(); }
