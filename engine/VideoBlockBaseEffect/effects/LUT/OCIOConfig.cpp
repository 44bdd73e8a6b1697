/*
 * Turns a LUT file into a float table by way of an OpenColorIO configuration. Init loads the
 * configuration once, at construction; UpdateOCIOGLState then registers the file as a colour space
 * on first use, builds a processor from it to "linear" and samples that processor. Two tables are
 * made, one from the GPU path and one from the CPU path, and the second decides whether the first
 * may be used. The configuration and the set of added names are shared by all calls, so this work
 * runs under mutex_.
 */
#include "VideoBlockBaseEffect/effects/LUT/OCIOConfig.h"

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "fs/FileSystem.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

constexpr const char* kOCIOConfigSource = "VideoBlockBaseEffect/effects/LUT/OCIOConfig";
constexpr float kAllocationMin = -0.125f;
constexpr float kAllocationMax = 1.125f;
constexpr float kTableTolerance = 1e-4f;

}  // namespace

// Keeps the OpenColorIO types out of the header. A null config is the mark of a failed Init, which
// HasConfig tests.
struct OCIOConfig::Impl {
  OCIO::ConfigRcPtr config;
  OCIO::GpuShaderDescRcPtr shaderDesc;
  OCIO::ConstProcessorRcPtr processor;
};

// The function-local static is built on the first call, and C++ guarantees that simultaneous first
// calls construct it once.
OCIOConfig& OCIOConfig::Instance() {
  static OCIOConfig instance(BundlePath() + "/opencolor/config.ocio");
  return instance;
}

OCIOConfig::OCIOConfig(const std::string& configPath) : impl_(std::make_unique<Impl>()) { Init(configPath); }

OCIOConfig::~OCIOConfig() = default;

bool OCIOConfig::HasConfig() const { return impl_ && impl_->config != nullptr; }

void OCIOConfig::Init(const std::string& configPath) {
  if (!FileOperations::Exists(configPath)) {
    LogPrint(LOG_ERR, kOCIOConfigSource, __LINE__, "OCIOConfig Init failed");
    return;
  }
  workingFolder_ = FileOperations::GetParentFolder(configPath);
  try {
    OCIO::ConfigRcPtr config = OCIO::Config::CreateFromFile(configPath.c_str())->createEditableCopy();
    // Relative file paths inside the configuration are resolved against its own folder.
    config->setWorkingDir(workingFolder_.c_str());
    display_ = config->getDefaultDisplay();
    view_ = config->getDefaultView(display_.c_str());
    displayColorSpace_ = config->getDisplayViewColorSpaceName(display_.c_str(), view_.c_str());
    OCIO::GpuShaderDescRcPtr shaderDesc = OCIO::GpuShaderDesc::CreateShaderDesc();
    shaderDesc->setLanguage(OCIO::GPU_LANGUAGE_GLSL_1_3);
    shaderDesc->setFunctionName("OCIODisplay");
    // Stored only after every call that can throw, so a failure part way leaves config null and
    // HasConfig false, even if display_ or view_ was already filled.
    impl_->config = config;
    impl_->shaderDesc = shaderDesc;
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, kOCIOConfigSource, __LINE__, "OCIOConfig Init failed: %s", e.what());
  }
}

void OCIOConfig::AddLUTColorSpaceLocked(const std::string& name, const std::string& file) {
  OCIO::ColorSpaceRcPtr space = OCIO::ColorSpace::Create();
  space->setName(name.c_str());
  space->setBitDepth(OCIO::BIT_DEPTH_F32);
  space->setIsData(false);
  space->setAllocation(OCIO::ALLOCATION_UNIFORM);
  const float vars[2] = {kAllocationMin, kAllocationMax};
  // These bounds must agree with the sampling loop in UpdateOCIOGLState, which uses the same two
  // constants for its first and last texel.
  space->setAllocationVars(2, vars);
  OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
  transform->setSrc(file.c_str());
  transform->setInterpolation(OCIO::INTERP_LINEAR);
  // The file's transform leads from this colour space towards the reference space, so a processor
  // that starts from the name applies the LUT forwards.
  space->setTransform(transform, OCIO::COLORSPACE_DIR_TO_REFERENCE);
  impl_->config->addColorSpace(space);
  // Recorded last: if addColorSpace throws, the name stays unknown and the next call tries again.
  addedNames_.insert(name);
}

std::unique_ptr<float[]> OCIOConfig::UpdateOCIOGLState(const std::string& name, const std::string& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!HasConfig()) {
    LogPrint(LOG_WARN, kOCIOConfigSource, __LINE__, "UpdateOCIOGLState:%s", "no OpenColorIO configuration");
    return nullptr;
  }
  // 32 * 32 * 32 = 32768 entries, so a table holds 98304 floats.
  constexpr size_t kEntries = size_t{kLUTEdge} * kLUTEdge * kLUTEdge;
  std::unique_ptr<float[]> table;
  try {
    if (!addedNames_.count(name)) AddLUTColorSpaceLocked(name, file);
    // OpenColorIO opens the LUT file here, not when the colour space is added, so an unreadable
    // file throws at this point, with its name already in addedNames_.
    OCIO::ConstProcessorRcPtr processor = impl_->config->getProcessor(name.c_str(), "linear");
    impl_->processor = processor;

    table.reset(new (std::nothrow) float[kEntries * 3]());
    if (!table) return nullptr;
    OCIO::ConstGPUProcessorRcPtr gpu = processor->getOptimizedLegacyGPUProcessor(OCIO::OPTIMIZATION_DEFAULT, kLUTEdge);
    OCIO::GpuShaderDescRcPtr shaderDesc = OCIO::GpuShaderDesc::CreateShaderDesc();
    shaderDesc->setLanguage(OCIO::GPU_LANGUAGE_GLSL_1_3);
    shaderDesc->setFunctionName("OCIODisplay");
    gpu->extractGpuShaderInfo(shaderDesc);
    bool fromGpu = false;
    // The texture can stand for the whole transform only if it is the sole one; with further
    // textures the shader would need more lookups than a single table can give.
    if (shaderDesc->getNum3DTextures() == 1 && shaderDesc->getNumTextures() == 0) {
      const char* textureName = nullptr;
      const char* samplerName = nullptr;
      unsigned edge = 0;
      OCIO::Interpolation interpolation = OCIO::INTERP_LINEAR;
      shaderDesc->get3DTexture(0, textureName, samplerName, edge, interpolation);
      const float* values = nullptr;
      // On another edge length values stays null, which keeps the memcpy below from reading a
      // block of the wrong size.
      if (edge == static_cast<unsigned>(kLUTEdge)) shaderDesc->get3DTextureValues(0, values);
      if (values) {
        std::memcpy(table.get(), values, kEntries * 3 * sizeof(float));
        fromGpu = true;
      }
    }

    // The GPU path bakes what it can into the table; only the CPU processor is exact. Where the
    // baked table does not match it at the texel centres, take the CPU values.
    OCIO::ConstCPUProcessorRcPtr cpu = processor->getDefaultCPUProcessor();
    // Without a GPU table this starts false, so the comparison is skipped and the CPU values are
    // taken.
    bool matches = fromGpu;
    std::unique_ptr<float[]> exact(new (std::nothrow) float[kEntries * 3]);
    // Without memory for the check the GPU table is returned as it is, before the comparison and
    // the finite test.
    if (!exact) return fromGpu ? std::move(table) : nullptr;
    // 1.25 / 31 is about 0.0403; index 0 gives -0.125 and index 31 gives 1.125.
    const float step = (kAllocationMax - kAllocationMin) / (kLUTEdge - 1);
    for (int b = 0; b < kLUTEdge; ++b) {
      for (int g = 0; g < kLUTEdge; ++g) {
        for (int r = 0; r < kLUTEdge; ++r) {
          // Red varies fastest: r = 1, g = 2, b = 0 is entry 1 + 32 * 2 = 65, which starts at
          // float 195. The pixel first holds the input colour, and applyRGB overwrites it with the
          // result.
          float* pixel = &exact[(size_t(r) + kLUTEdge * (size_t(g) + kLUTEdge * size_t(b))) * 3];
          pixel[0] = kAllocationMin + step * r;
          pixel[1] = kAllocationMin + step * g;
          pixel[2] = kAllocationMin + step * b;
          cpu->applyRGB(pixel);
        }
      }
    }
    for (size_t i = 0; matches && i < kEntries * 3; ++i) {
      // The test is negated so that a NaN on either side, for which every comparison is false,
      // counts as a mismatch.
      if (!(std::fabs(exact[i] - table[i]) <= kTableTolerance)) matches = false;
    }
    if (!matches) table = std::move(exact);
    // Checks whichever table was chosen; one NaN or infinity rejects the whole LUT.
    for (size_t i = 0; i < kEntries * 3; ++i) {
      if (!std::isfinite(table[i])) {
        LogPrint(LOG_WARN, kOCIOConfigSource, __LINE__, "UpdateOCIOGLState:%s", "the table holds non-finite values");
        return nullptr;
      }
    }
    return table;
  } catch (const OCIO::Exception& e) {
    LogPrint(LOG_WARN, kOCIOConfigSource, __LINE__, "UpdateOCIOGLState:%s", e.what());
  } catch (const std::exception& e) {
    LogPrint(LOG_WARN, kOCIOConfigSource, __LINE__, "UpdateOCIOGLState:%s", e.what());
  }
  return nullptr;
}
