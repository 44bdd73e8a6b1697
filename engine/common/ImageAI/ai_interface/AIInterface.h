#pragma once
// The factories of the inference back-ends, one per platform this system serves. ImageAI calls
// each once when it loads its inference libraries and registers every object it gets; a null
// answer leaves that platform without a back-end. A factory only constructs: no model is loaded
// and no runtime is started. Ownership passes to the caller.

#include <cstdint>
#include <memory>
#include <string>

class IImageAIInference;

// ONNXRuntime: an InferenceOnnx.
std::unique_ptr<IImageAIInference> CreateInferenceOnnx();
// CoreML: null, there is no Core ML here.
std::unique_ptr<IImageAIInference> CreateCoreMLRunner(int32_t deviceType);
// OpenVINO: an independent InferenceOnnx. The processor generation is still read from the
// brand text and logged ("CPU Generation:%d"); without an OpenVINO runtime every generation
// gets the ONNX Runtime back-end.
std::unique_ptr<IImageAIInference> CreateInferenceOpenVINO();
// OpenVINO_IR: null, no back-end for this platform.
std::unique_ptr<IImageAIInference> CreateInferenceOpenVINOIR();

// The processor's brand text: the first "model name" of /proc/cpuinfo; empty when unreadable.
std::string CpuBrandText();
// The first figure after the hyphen of the first space-separated piece holding one ("i7-8700K"
// gives 8, "i9-10910" gives 1); a non-digit or nothing after the hyphen gives 0, no hyphen -1.
int32_t CpuGenerationFromBrand(const std::string& brand);
