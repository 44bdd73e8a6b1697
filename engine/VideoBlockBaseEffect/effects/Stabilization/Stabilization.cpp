/*
 * Steadies a picture by warping each frame with the motion matrix stored for its time, then
 * enlarging it about the centre so that the moving borders fall outside. The two series live
 * twice: in maps under seriesMutex_, which Render searches, and in hidden settings, which carry
 * them through serialization. The setters write both copies, and Unserialize refills the maps from
 * the settings. Copy takes the series over from another effect, and BlockCut drops them when the
 * cut reaches beyond their times. Render turns the matrices into four clip-space corners, blanks
 * what they leave uncovered and draws the source over them.
 */
#include "VideoBlockBaseEffect/effects/Stabilization/Stabilization.h"

#include <epoxy/gl.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "Attribute/UniversalInfo.h"
#include "Base/LogSink.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr const char* kStabilizationLogSource = "VideoBlockBaseEffect/effects/Stabilization/Stabilization";

// Output pixel (x, y) shows the source at G (x, y, 1), G the inverse of trim x motion; outside
// the source it is transparent black.
// The source picture drawn as the quad its corners map to: each corner's clip position carries
// the map's homogeneous weight, so the rasteriser's perspective-correct interpolation of the
// texture coordinate is the inverse map itself, and what the quad leaves uncovered keeps the
// clear colour. Corners in the painter quad's order.
const char* const kWarpVertex = R"(#version 330
uniform vec4 corners[4];
out vec2 texuv;
const vec2 kCornerUV[4] = vec2[4](vec2(0.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(1.0, 0.0));
void main() {
  gl_Position = corners[gl_VertexID];
  texuv = kCornerUV[gl_VertexID];
}
)";

const char* const kWarpFragment = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
void main() { out_color = texture(TexSrc, texuv); }
)";

// Alpha is 0 as well, so the strips give the same result as a clear to transparent black.
const char* const kTransparentFragment = R"(#version 330
out vec4 out_color;
void main() { out_color = vec4(0.0); }
)";

// What the warped quad leaves uncovered, as four quads (clip positions, the painter quad's order):
// the outer half-plane of each edge, from one pixel inside it (the quad drawn afterwards covers
// that seam, so no pixel is missed by rounding) out past the target. A convex quad's outside is
// the union of its edges' outer half-planes, so this replaces a full clear with thin strips.
// False when the quad is not a proper one in front of the viewer: the caller clears instead.
bool UncoveredStrips(const float corners[16], float w, float h, float strips[4][16]) {
  glm::vec2 q[4];
  glm::vec2 centre(0.0f);
  for (int k = 0; k < 4; ++k) {
    const float weight = corners[k * 4 + 3];
    // Written as a negation so that a NaN weight fails too. A weight at or below zero means the
    // corner lies on or behind the viewer's plane, where dividing by it gives no usable pixel
    // position.
    if (!(weight > 1e-6f)) return false;
    // Back from clip space to pixels.
    q[k] = glm::vec2((corners[k * 4] / weight + 1.0f) * 0.5f * w, (corners[k * 4 + 1] / weight + 1.0f) * 0.5f * h);
    // The mean of the four corners lies inside a convex quad, which is what lets the normals below
    // be turned outwards whatever the winding, mirrored pictures included.
    centre += q[k] * 0.25f;
  }
  // Far enough to run past the target in usual cases: 12000 pixels for 1920x1080.
  const float far = 4.0f * (w + h);
  for (int k = 0; k < 4; ++k) {
    const glm::vec2 a = q[k], b = q[(k + 1) % 4];
    const float length = glm::length(b - a);
    // An edge of almost no length has no direction to divide out; NaN lengths end here as well.
    if (!(length > 1e-3f)) return false;
    const glm::vec2 d = (b - a) / length;
    glm::vec2 n(-d.y, d.x);
    // The perpendicular may point either way, so it is flipped when it faces the centre.
    if (glm::dot(n, (a + b) * 0.5f - centre) < 0.0f) n = -n;
    // Starts one pixel inside the edge and runs outwards, in fan order. For an unmoved 1920x1080
    // picture the first edge goes from (0, 0) to (0, 1080) with n = (-1, 0), so its strip spans x
    // from 1 to -12000 and y from -12000 to 13080.
    const glm::vec2 points[4] = {a - d * far - n, a - d * far + n * far, b + d * far + n * far, b + d * far - n};
    for (int v = 0; v < 4; ++v) {
      // Pixels back to clip space: 0 becomes -1 and w becomes 1. The weight stays 1 because the
      // strips are flat and need no perspective.
      strips[k][v * 4] = 2.0f * points[v].x / w - 1.0f;
      strips[k][v * 4 + 1] = 2.0f * points[v].y / h - 1.0f;
      strips[k][v * 4 + 2] = 0.0f;
      strips[k][v * 4 + 3] = 1.0f;
    }
  }
  return true;
}

// No motion, in row order: elements 2 and 5 are the translation in pixels, 6 and 7 the perspective
// terms.
const StabMotions::Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Linear blend from a at ratio 0 to b at ratio 1; the ratio is not clamped.
float CalcPercentVal(float a, float b, float ratio) { return a + (b - a) * ratio; }

// Binds the input plane to unit 0 with linear, mirrored sampling while it lives, then puts the
// texture's own sampling back.
class MirroredInput {
 public:
  // Filter and wrap modes belong to the texture object, not to the unit, so they would stay
  // changed for later users of this texture unless saved here. Mirroring matters at the border: at
  // coordinate 0 the linear filter reaches half a texel outside and finds the edge texel again,
  // not one from the opposite side.
  explicit MirroredInput(unsigned int texture) : texture_(texture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Texture 0 has nothing to save, and the destructor tests the same condition before restoring.
    if (texture_ == 0) return;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &saved_[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &saved_[1]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &saved_[2]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &saved_[3]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
  }
  ~MirroredInput() {
    glActiveTexture(GL_TEXTURE0);
    if (texture_ != 0) {
      // Bound again first, because glTexParameteri acts on whatever is bound at that moment and
      // the draw may have changed it.
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, saved_[0]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, saved_[1]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, saved_[2]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, saved_[3]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A copy would restore the sampling a second time, possibly over a later change.
  MirroredInput(const MirroredInput&) = delete;
  MirroredInput& operator=(const MirroredInput&) = delete;

 private:
  unsigned int texture_ = 0;
  int saved_[4] = {0, 0, 0, 0};
};

// Adds the setting to the effect and records the index under which the getters find it again. The
// index is narrowed to eight bits, so it must stay below 256. Visibility is touched only to hide a
// setting.
template <typename T>
void AddStabSetting(Effect& effect, uint8_t& index, std::shared_ptr<EffectSetting<T>> setting, const char* id,
                    const char* name, bool visible) {
  index = static_cast<uint8_t>(effect.AddSetting(setting));
  setting->SetBaseInfo(id, name, "");
  if (!visible) setting->SetVisible(false);
}

}  // namespace

// Registers eleven settings, all on source block time and spanning the block's duration. The first
// seven are visible; the last four are hidden and hold the analysis result, so that it is stored
// along with the rest. The id strings name the settings, so changing one affects data already
// saved under it.
Stabilization::Stabilization(const BlockEffectTimes& times, std::shared_ptr<StabilizationResource> resource,
                             MediaAttribute* owner)
    : IStabilization(std::move(resource), owner), times_(times) {
  SetPresetEnabled(true);
  const TIME_REFERENCE reference = REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration = times_.second;
  auto floatBound = [](float v) { return std::make_shared<const float>(v); };
  auto intBound = [](int v) { return std::make_shared<const int>(v); };
  AddStabSetting(*this, enabledIndex_,
                 std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this),
                 "StabilizationEnabled", "Enabled", true);
  AddStabSetting(*this, modeIndex_,
                 std::make_shared<EffectSetting<int>>(reference, duration, 1, nullptr, nullptr, nullptr, this),
                 "StabilizationStabilizerMode", "StabilizerMode", true);
  // The default 1 follows the ratio stored for each frame's time; Render lists the other choices.
  AddStabSetting(*this, trimTypeIndex_,
                 std::make_shared<EffectSetting<int>>(reference, duration, 1, nullptr, nullptr, nullptr, this),
                 "StabilizationTrimRatioType", "TrimRatioType", true);
  // A ratio is the share of the width and height pushed out past each side. Render zooms by 1 + 2
  // x ratio, so the default 0.05 enlarges 1.1 times and the limit 0.5 doubles the picture.
  AddStabSetting(*this, trimRatioIndex_,
                 std::make_shared<EffectSetting<float>>(reference, duration, 0.05f, floatBound(0.0f),
                                                        floatBound(0.5f), floatBound(0.001f), this),
                 "StabilizationTrimRatio", "TrimRatio", true);
  AddStabSetting(*this, radiusIndex_,
                 std::make_shared<EffectSetting<int>>(reference, duration, 50, intBound(1), intBound(300),
                                                      intBound(1), this),
                 "StabilizationGaussianRadius", "GaussianRadius", true);
  AddStabSetting(*this, deviationIndex_,
                 std::make_shared<EffectSetting<float>>(reference, duration, 9.0f, floatBound(0.1f),
                                                        floatBound(60.0f), floatBound(0.1f), this),
                 "StabilizationGaussianStandardDeviation", "GaussianStandardDeviation", true);
  AddStabSetting(*this, autoDeviationIndex_,
                 std::make_shared<EffectSetting<bool>>(reference, duration, true, nullptr, nullptr, nullptr, this),
                 "StabilizationIsAutoGaussianStandardDeviation", "IsAutoGaussianStandardDeviation", true);
  AddStabSetting(*this, analyzedIndex_,
                 std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this),
                 "StabilizationIsAnalyzedCompleted", "IsAnalyzedCompleted", false);
  AddStabSetting(*this, maxTrimIndex_,
                 std::make_shared<EffectSetting<float>>(reference, duration, 0.05f, floatBound(0.0f),
                                                        floatBound(0.5f), floatBound(0.001f), this),
                 "StabilizationMaxTrimRatio", "MaxTrimRatio", false);
  // The stored copy of the motion series; Render reads stabMotions_, so a change made to this
  // setting alone does not show until the map is refilled.
  AddStabSetting(*this, motionsIndex_,
                 std::make_shared<EffectSetting<StabMotions>>(reference, duration, StabMotions(), nullptr, nullptr,
                                                              nullptr, this),
                 "StabilizationStabMotionsJson", "StabMotionsJson", false);
  AddStabSetting(*this, trimRatiosIndex_,
                 std::make_shared<EffectSetting<StabTrimRatios>>(reference, duration, StabTrimRatios(), nullptr,
                                                                 nullptr, nullptr, this),
                 "StabilizationStabTrimRatiosJson", "StabTrimRatiosJson", false);
}

Stabilization::~Stabilization() = default;

// The base class has to run first, as it fills the settings that the flag and both series are read
// from. Without the flag the maps stay untouched.
void Stabilization::Unserialize(const rapidjson::Value& value) {
  IStabilization::Unserialize(value);
  if (!IsAnalyzedCompleted()) return;
  auto motions = GetSetting<StabMotions>(motionsIndex_);
  auto ratios = GetSetting<StabTrimRatios>(trimRatiosIndex_);
  std::map<int64_t, StabMotions::Matrix> newMotions = motions ? motions->GetValue(kTimeZero).motions
                                                              : std::map<int64_t, StabMotions::Matrix>();
  std::map<int64_t, float> newRatios = ratios ? ratios->GetValue(kTimeZero).ratios : std::map<int64_t, float>();
  // The values are fetched before locking, and both maps change under one lock, so Render cannot
  // pair new motions with old trim ratios here.
  std::lock_guard<std::mutex> lock(seriesMutex_);
  stabMotions_ = std::move(newMotions);
  stabTrimRatios_ = std::move(newRatios);
}

std::shared_ptr<Effect> Stabilization::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<Stabilization, StabilizationResource>(*this, owner);
}

// Copies the settings through the base class, then brings the maps into line through the setters.
// A source of another type returns false, though the base copy has already run by then. The
// getters return copies and release the other effect's lock, so the two effects' mutexes are never
// held together and copying in both directions at once cannot deadlock.
bool Stabilization::Copy(std::shared_ptr<Effect> source) {
  const bool result = IStabilization::Copy(source);
  auto other = std::dynamic_pointer_cast<Stabilization>(source);
  if (!other) return false;
  if (other->IsAnalyzedCompleted()) {
    SetAnalyzedCompleted(true);
    SetMaxTrimRatio(other->GetMaxTrimRatio());
    SetStabMotions(other->GetStabMotions());
    SetStabTrimRatios(other->GetStabTrimRatios());
  } else {
    // An unanalysed source clears whatever this effect held, in the maps and in the settings.
    SetAnalyzedCompleted(false);
    SetMaxTrimRatio(0.0f);
    SetStabMotions({});
    SetStabTrimRatios({});
  }
  return result;
}

void Stabilization::BlockCut(const CutInfo& fileCut, const CutInfo& blockCut) {
  IStabilization::BlockCut(fileCut, blockCut);
  if (!IsAnalyzedCompleted()) return;
  const long long originalStart = fileCut.sourceStart.ToMicroseconds();
  const long long originalEnd = fileCut.sourceEnd.ToMicroseconds();
  const long long targetStart = fileCut.targetStart.ToMicroseconds();
  const long long targetEnd = fileCut.targetEnd.ToMicroseconds();
  LogPrint(LOG_DEBUG, kStabilizationLogSource, __LINE__,
           "[Stabilization]OriginalStart: %lld, OriginalEnd: %lld, TargetStart: %lld, TargetEnd: %lld", originalStart,
           originalEnd, targetStart, targetEnd);
  int64_t dataStart = 0, dataEnd = 0;
  {
    // The lock ends with this block because the setters below take the same non-recursive mutex;
    // calling them while holding it would deadlock.
    std::lock_guard<std::mutex> lock(seriesMutex_);
    if (stabTrimRatios_.empty() || stabMotions_.empty()) return;
    // The map is ordered by time, so its first and last keys bound the data. The range is taken
    // from the trim ratios alone.
    dataStart = stabTrimRatios_.begin()->first;
    dataEnd = stabTrimRatios_.rbegin()->first;
  }
  if (targetStart >= dataStart && targetEnd <= dataEnd) return;
  LogPrint(LOG_DEBUG, kStabilizationLogSource, __LINE__,
           "[Stabilization]TargetStart(%lld) < DataStart(%lld) or TargetEnd(%lld) > DataEnd(%lld), So clear all "
           "analyzed data.",
           targetStart, static_cast<long long>(dataStart), targetEnd, static_cast<long long>(dataEnd));
  SetStabMotions({});
  SetStabTrimRatios({});
  SetMaxTrimRatio(0.0f);
  SetAnalyzedCompleted(false);
}

// Works in stages: find the matrix and trim for the frame's time, combine them, map the source
// corners, then draw. Everything that can fail on numbers is checked before the first GL call made
// here, and each failure hands the input on unchanged.
std::shared_ptr<VideoFrame> Stabilization::Render(std::shared_ptr<UniversalInfo> info,
                                                  std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;
  if (!info) return input;  // nothing to draw with
  std::shared_ptr<EffectSetting<bool>> enabled = GetEnabledSetting();
  if (!enabled || !enabled->GetValue(kTimeZero) || enabled->IsDefault()) return input;
  Texture2D* source = input->Texture();
  if (source == nullptr) return input;
  const int w = source->Width(), h = source->Height();

  // Stream size, as displayed.
  double streamWidth = 0.0, streamHeight = 0.0;
  if (info->videoStream) {
    streamWidth = info->videoStream->Width();
    streamHeight = info->videoStream->Height();
    // A quarter turn swaps the sides, so a 1920x1080 stream rotated by 90 or 270 is compared with
    // the frame as 1080x1920.
    if (info->videoStream->Rotation() % 180 != 0) std::swap(streamWidth, streamHeight);
  }

  // The look-ups go by the frame's own time; the times in info are only logged.
  const long long t = input->GetTime(true).ToMicroseconds();
  LogPrint(LOG_DEBUG, kStabilizationLogSource, __LINE__,
           "Stabilization filter() frame->time()=%lld, fileTime=%lld, timelineTime=%lld, blockTime=%lld, "
           "blockDuration=%lld",
           t, TimeKey(info->times[1]).ToMicroseconds(), TimeKey(info->times[0]).ToMicroseconds(),
           TimeKey(info->times[2]).ToMicroseconds(), TimeKey(info->times[4]).ToMicroseconds());

  // Both look-ups under one lock: a series replaced meanwhile is seen whole or not at all.
  std::pair<std::pair<int64_t, StabMotions::Matrix>, std::pair<int64_t, StabMotions::Matrix>> motion;
  std::pair<std::pair<int64_t, float>, std::pair<int64_t, float>> trim;
  {
    std::lock_guard<std::mutex> lock(seriesMutex_);
    motion = FindPair(stabMotions_, t, kIdentity);
    trim = FindPair(stabTrimRatios_, t, 0.0f);
  }
  const float ratio = 0.0f;
  StabMotions::Matrix m{};
  // With the ratio at 0 the blend yields the first matrix of the pair, element by element; the
  // trim ratio below is treated alike.
  for (size_t i = 0; i < m.size(); ++i) m[i] = CalcPercentVal(motion.first.second[i], motion.second.second[i], ratio);
  LogPrint(LOG_DEBUG, kStabilizationLogSource, __LINE__,
           "[Stabilization]Player SourceTime: %lld, Found AnalyzedMotion SourceTime: (%lld, %lld), MidRatio: %g", t,
           static_cast<long long>(motion.first.first), static_cast<long long>(motion.second.first), ratio);

  float tau = 0.0f;
  std::shared_ptr<EffectSetting<int>> trimType = GetTrimRatioTypeSetting();
  const int type = trimType ? trimType->GetValue(kTimeZero) : 1;
  if (type == 0) {
    tau = GetMaxTrimRatio();
  } else if (type == 1) {
    tau = CalcPercentVal(trim.first.second, trim.second.second, ratio);
    LogPrint(LOG_DEBUG, kStabilizationLogSource, __LINE__,
             "[Stabilization]Player SourceTime: %lld, Found AnalyzedTrimRatio SourceTime: (%lld, %lld), MidRatio: %g",
             t, static_cast<long long>(trim.first.first), static_cast<long long>(trim.second.first), ratio);
  } else {
    std::shared_ptr<EffectSetting<float>> trimRatio = GetTrimRatioSetting();
    tau = trimRatio ? trimRatio->GetValue(kTimeZero) : 0.0f;
  }
  // The zoom leaves room for tau on both sides, hence twice.
  const float s = 1.0f + 2.0f * tau;

  // The series were recorded at the stream's size; a frame of another size scales the
  // translation and perspective terms. Without a stream there is nothing to scale against.
  if (streamWidth > 0.0 && streamHeight > 0.0 &&
      (std::abs(streamWidth - w) > 1.0 || std::abs(streamHeight - h) > 1.0)) {
    // For a frame at half the stream's size both factors are 0.5: a translation of 40 pixels
    // becomes 20, while the perspective terms double, so that their product with the halved
    // coordinates stays the same.
    const float sx = static_cast<float>(w / streamWidth), sy = static_cast<float>(h / streamHeight);
    m[2] *= sx;
    m[5] *= sy;
    m[6] /= sx;
    m[7] /= sy;
  }

  // glm is column-major: make_mat3 of row-order values is the transpose.
  const glm::mat3 motionMatrix = glm::transpose(glm::make_mat3(m.data()));
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Scales about the centre of the frame. At width 1920 and tau 0.05, x = 0 goes to -96, 960 stays
  // at 960 and 1920 goes to 2016, leaving 96 pixels outside on each side.
  const float trimValues[9] = {s, 0.0f, -fw * tau, 0.0f, s, -fh * tau, 0.0f, 0.0f, 1.0f};
  const glm::mat3 trimMatrix = glm::transpose(glm::make_mat3(trimValues));
  // Column vectors, so the motion applies first and the zoom second; swapping the factors would
  // scale about a point that the motion has not yet moved.
  const glm::mat3 forward = trimMatrix * motionMatrix;
  const float determinant = glm::determinant(forward);
  // No inverse: nothing sensible to draw, so the frame goes on as it came.
  if (!std::isfinite(determinant) || std::abs(determinant) < 1e-12f) return input;
  // Clip positions of the source corners: pixels mapped, then to -1..1, all times the weight.
  const float cornerUV[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  float corners[16];
  for (int k = 0; k < 4; ++k) {
    const glm::vec3 p = forward * glm::vec3(cornerUV[k][0] * fw, cornerUV[k][1] * fh, 1.0f);
    // Dividing by the weight p.z gives 2x / width - 1. A corner at x = 2016 with weight 1 on a
    // 1920 wide frame lands at 1.1, just outside the target.
    const float clip[4] = {2.0f * p.x / fw - p.z, 2.0f * p.y / fh - p.z, 0.0f, p.z};
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(clip[c])) return input;
      corners[k * 4 + c] = clip[c];
    }
  }

  auto [painter, fbo, output] = PrepareCanvasDraw(device, *input);
  if (!output) return input;
  const GLuint program =
      painter->GetProgram("Stabilization", "vsrc_stabilization_warp", kWarpVertex, "fsrc_stabilization_warp", kWarpFragment);
  const GLuint transparent = painter->GetProgram("StabilizationUncovered", "vsrc_stabilization_warp", kWarpVertex,
                                                 "fsrc_stabilization_transparent", kTransparentFragment);
  if (program == 0 || transparent == 0) return input;
  float strips[4][16];
  // When the strips cannot be built, the attach below clears the whole target instead; otherwise
  // the old contents stay until the strips and the picture have covered them.
  const bool thin = UncoveredStrips(corners, fw, fh, strips);
  if (!fbo->Attach(output->Texture(), !thin)) return input;
  // The strips must come before the picture, since each reaches one pixel into it and would
  // otherwise blank its rim.
  if (thin) {
    glUseProgram(transparent);
    const GLint stripLocation = glGetUniformLocation(transparent, "corners");
    // The shader takes positions from the uniform by gl_VertexID, yet a core profile still needs a
    // vertex array bound to draw.
    glBindVertexArray(painter->VAO());
    for (const float* strip : strips) {
      glUniform4fv(stripLocation, 4, strip);
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glBindVertexArray(0);
  }
  glUseProgram(program);
  SetProgramInt(program, "TexSrc", 0);
  const GLint cornersLocation = glGetUniformLocation(program, "corners");
  if (cornersLocation >= 0) glUniform4fv(cornersLocation, 4, corners);
  {
    // The scope limits the mirrored sampling to this draw, so the texture has its own modes back
    // before the frame is returned.
    MirroredInput bound(source->TextureId(4));
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  fbo->Unbind(true);
  return output;
}

// These getters use the indices recorded in the constructor and ask for the type each setting was
// added with; the two must change together.
std::shared_ptr<EffectSetting<bool>> Stabilization::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<int>> Stabilization::GetStabilizerModeSetting() { return GetSetting<int>(modeIndex_); }
std::shared_ptr<EffectSetting<int>> Stabilization::GetTrimRatioTypeSetting() { return GetSetting<int>(trimTypeIndex_); }
std::shared_ptr<EffectSetting<float>> Stabilization::GetTrimRatioSetting() {
  return GetSetting<float>(trimRatioIndex_);
}
std::shared_ptr<EffectSetting<int>> Stabilization::GetGaussianRadiusSetting() { return GetSetting<int>(radiusIndex_); }
std::shared_ptr<EffectSetting<float>> Stabilization::GetGaussianStandardDeviationSetting() {
  return GetSetting<float>(deviationIndex_);
}
std::shared_ptr<EffectSetting<bool>> Stabilization::GetIsAutoGaussianStandardDeviationSetting() {
  return GetSetting<bool>(autoDeviationIndex_);
}

// Analysis values are read and written at time zero, as one value for the whole block; a missing
// setting reads as 0.
float Stabilization::GetMaxTrimRatio() {
  auto setting = GetSetting<float>(maxTrimIndex_);
  return setting ? setting->GetValue(kTimeZero) : 0.0f;
}

void Stabilization::SetMaxTrimRatio(float value) {
  auto setting = GetSetting<float>(maxTrimIndex_);
  if (setting) setting->SetValue(kTimeZero, value);
}

bool Stabilization::IsAnalyzedCompleted() {
  auto setting = GetSetting<bool>(analyzedIndex_);
  return setting ? setting->GetValue(kTimeZero) : false;
}

void Stabilization::SetAnalyzedCompleted(bool value) {
  auto setting = GetSetting<bool>(analyzedIndex_);
  if (setting) setting->SetValue(kTimeZero, value);
}

// Returns a copy, so the caller can walk it without the lock while another thread replaces the
// series.
std::map<int64_t, StabMotions::Matrix> Stabilization::GetStabMotions() {
  std::lock_guard<std::mutex> lock(seriesMutex_);
  return stabMotions_;
}

std::map<int64_t, float> Stabilization::GetStabTrimRatios() {
  std::lock_guard<std::mutex> lock(seriesMutex_);
  return stabTrimRatios_;
}

// Updates the map for Render, then the setting for storage. The lock is released before SetValue,
// so whatever that call sets off may read the series without deadlocking.
void Stabilization::SetStabMotions(const std::map<int64_t, StabMotions::Matrix>& motions) {
  {
    std::lock_guard<std::mutex> lock(seriesMutex_);
    stabMotions_ = motions;
  }
  auto setting = GetSetting<StabMotions>(motionsIndex_);
  if (setting) setting->SetValue(kTimeZero, StabMotions(motions));
}

// Same two steps as for the motions. Each setter locks on its own, so a frame rendered between the
// two calls sees one series replaced and the other not yet.
void Stabilization::SetStabTrimRatios(const std::map<int64_t, float>& ratios) {
  {
    std::lock_guard<std::mutex> lock(seriesMutex_);
    stabTrimRatios_ = ratios;
  }
  auto setting = GetSetting<StabTrimRatios>(trimRatiosIndex_);
  if (setting) setting->SetValue(kTimeZero, StabTrimRatios(ratios));
}
