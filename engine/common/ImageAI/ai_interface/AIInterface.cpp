/*
 * Supplies the back-end objects: two factories return a new InferenceOnnx and two return null. The
 * processor helpers serve only a log line here: the text from CpuBrandText goes through
 * CpuGenerationFromBrand, and the number does not affect which back-end is made.
 */
#include "common/ImageAI/ai_interface/AIInterface.h"

#include <fstream>

#include "Base/LogSink.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"

std::unique_ptr<IImageAIInference> CreateInferenceOnnx() { return std::make_unique<InferenceOnnx>(); }

std::unique_ptr<IImageAIInference> CreateCoreMLRunner(int32_t /*deviceType*/) { return nullptr; }

std::unique_ptr<IImageAIInference> CreateInferenceOpenVINO() {
  int32_t generation = CpuGenerationFromBrand(CpuBrandText());
  LogPrint(LOG_INFO, __FILE__, __LINE__, "CPU Generation:%d", generation);
  // Older processors get ONNX Runtime by design; newer ones would get OpenVINO, which this
  // platform does not ship, so they take the same path.
  return std::make_unique<InferenceOnnx>();
}

std::unique_ptr<IImageAIInference> CreateInferenceOpenVINOIR() { return nullptr; }

std::string CpuBrandText() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.compare(0, 10, "model name") != 0) continue;
    std::string::size_type colon = line.find(':');
    if (colon == std::string::npos) continue;
    // With nothing but blanks after the colon this is npos, which substr would answer by throwing.
    std::string::size_type start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

int32_t CpuGenerationFromBrand(const std::string& brand) {
  std::string::size_type start = 0;
  // An empty brand or a trailing space gives one last empty piece; start then becomes size + 1 and
  // ends the loop.
  while (start <= brand.size()) {
    std::string::size_type end = brand.find(' ', start);
    if (end == std::string::npos) end = brand.size();
    std::string piece = brand.substr(start, end - start);
    std::string::size_type hyphen = piece.find('-');
    if (hyphen != std::string::npos) {
      char first = hyphen + 1 < piece.size() ? piece[hyphen + 1] : '\0';
      // The first hyphen decides, so "Xeon(R) CPU E5-2680 v4" gives 2.
      return first >= '0' && first <= '9' ? first - '0' : 0;
    }
    start = end + 1;
  }
  return -1;
}
