#include "Exporter/ExportWriter.h"

#include "Base/BVException.h"
#include "Exporter/MediaFileCreator.h"

namespace {

// The writer's encode pass, mux and partial files are still being built: every call that needs
// them fails loudly instead of pretending to have written something.
class MediaFileCreatorWriter : public ExportWriter {
 public:
  int AddFrame(std::shared_ptr<MediaFrame>) override { Missing("AddFrame"); }
  std::string ErrorMessage() override { return creator_.ErrorMessage(); }
  AudioResumeInfo GetAudioResumeInfo() override { Missing("GetAudioResumeInfo"); }
  std::shared_ptr<EncoderConfig> Config() override { Missing("Config"); }
  bool Start(std::shared_ptr<EncoderConfig>, const ExportSubtitleFiles&) override { Missing("Start"); }
  void Stop() override {}
  void Join() override {}
  bool IsRunning() override { return false; }
  void Release() override { creator_.ReleaseOutput(); }
  void SetProgressCallback(ProgressCallback callback) override { progress_ = std::move(callback); }
  void SetPreserveEncodeStateForGif(bool) override { Missing("SetPreserveEncodeStateForGif"); }
  void ClearEncodeStateForGif() override { Missing("ClearEncodeStateForGif"); }
  int MuxPhase() override { return 0; }
  float RemuxProgress() override { return 0.0f; }
  bool MuxFinalized() override { return false; }
  bool EncodePassDone() override { return false; }
  bool VideoFinished() override { return false; }
  bool AudioFinished() override { return false; }
  bool CacheStreamsFinished() override { return false; }
  bool ComputeResumeTimes(int64_t&, int64_t&) override { return false; }
  bool CanCreatePartialFromSegments(const std::string&) override { return false; }
  bool CreateFileFromSegments(std::shared_ptr<EncoderConfig>, SubtitleCallback, std::string&) override {
    Missing("CreateFileFromSegments");
  }

 private:
  [[noreturn]] static void Missing(const char* what) {
    throw BVException(std::string("MediaFileCreator::") + what + " is not available yet", what, __FILE__, __LINE__);
  }

  MediaFileCreator creator_;
  ProgressCallback progress_;
};

}  // namespace

std::unique_ptr<ExportWriter> CreateMediaFileCreatorWriter() { return std::make_unique<MediaFileCreatorWriter>(); }
