/*
 * Reconciles the output a user asked for with what the source, the models and the graphics driver
 * allow. A setter stores one choice and clears the others; SetInputSize then fits the source to
 * it, replaces the choice when it cannot be met, and leaves the size to feed the model in
 * inputSize. The getters derive their results from that state on each call. Changing the choice
 * wipes inputSize, so SetInputSize has to run again afterwards.
 */
#include "common/ImageAIEffects/SuperResolution/SRSScale.h"

#include <algorithm>

#include "Base/LogSink.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/ImageAI.h"

namespace {

constexpr double kWideAspect = 32.0 / 9.0;
const char kCategory[] = "video_super_resolution";

// Odd sides go up by one, then the floor and the cap apply: 33 becomes 34, 7 becomes 32. A cap of
// 0 means the GL limit is unknown and is skipped.
int32_t MakeEvenClamped(int32_t value, int32_t maxTexture) {
  if (value % 2 != 0) ++value;
  value = std::max(value, SRSScale::kMinimumCustomSide);
  if (maxTexture > 0) value = std::min(value, maxTexture);
  return value;
}

PairF Fitted(PairF size, const PairF& box) {
  size.FitInside(box);
  return size;
}

}  // namespace

SRSScale::SRSScale(int32_t factor, const std::string& styleName) : scaleFactor(factor), style(styleName) {}

SRSScale::SRSScale(SRSResolutionCode code, const std::string& styleName) {
  SetPredefinedRes(code);
  style = styleName;
}

SRSScale::SRSScale(const PairF& size, const std::string& styleName) {
  SetCustomSize(size);
  style = styleName;
}

bool SRSScale::IsCustomSize() const { return customSize.x > 0.0 || customSize.y > 0.0; }

bool SRSScale::IsPredefinedRes() const { return !IsCustomSize() && predefinedRes >= 1 && predefinedRes <= 4; }

bool SRSScale::IsScaleFactor() const { return !IsCustomSize() && !IsPredefinedRes(); }

bool SRSScale::IsValid() const {
  return IsCustomSize() || (predefinedRes >= 1 && predefinedRes <= 4) || scaleFactor > 0;
}

void SRSScale::Reset() {
  inputSize = PairF();
  customSize = PairF();
  predefinedRes = 0;
  scaleFactor = 1;
}

void SRSScale::SetScaleFactor(int32_t factor) {
  Reset();
  scaleFactor = factor;
}

void SRSScale::SetPredefinedRes(int32_t code) {
  // Checked before Reset, so a bad code keeps the earlier choice.
  if (code < 1 || code > 4) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SRSScale Error: Invalid picture resolution, %d.", code);
    return;
  }
  Reset();
  predefinedRes = code;
}

void SRSScale::SetCustomSize(const PairF& size) {
  const int32_t maxTexture = MaxTextureSize();
  PairF whole = size.RoundToInt();
  int32_t width = whole.x.ToInt();
  int32_t height = whole.y.ToInt();
  // A side of 0 or less stays as given, because clamping would turn an unset side into 32.
  if (width > 0) width = MakeEvenClamped(width, maxTexture);
  if (height > 0) height = MakeEvenClamped(height, maxTexture);
  Reset();
  customSize = PairF(width, height);
}

// Upright sources are handled lying down and the box is turned back at the end: for 1080x1920 and
// code 1 the sides swap to 1920x1080, the box becomes 1280x720 and is returned as 720x1280. An
// empty box means that a scale factor decides.
PairF SRSScale::GetTargetBox(const PairF& input) const {
  if (IsCustomSize()) return customSize;
  if (predefinedRes == 0) return PairF();
  double w = input.x.Value();
  double h = input.y.Value();
  const bool upright = input.y > input.x;
  if (upright) std::swap(w, h);
  PairF box;
  auto shortSide = [&](double side) {
    if (ValueKey(w / h) > ValueKey(kWideAspect)) return PairF(side, side * h / w);
    return PairF(side * w / h, side);
  };
  switch (predefinedRes) {
    case 1:
      box = shortSide(720.0);
      break;
    case 2:
      box = shortSide(1080.0);
      break;
    case 3:
      box = PairF(2560.0, 1440.0);
      break;
    case 4:
      box = PairF(3840.0, 2160.0);
      break;
    default:
      return PairF();
  }
  if (upright) box = PairF(box.y, box.x);
  return box;
}

void SRSScale::SetInputSize(int32_t platformCode, const PairF& size) {
  PairF in = size;
  if (in.x <= 0.0 || in.y <= 0.0) {
    Reset();
    return;
  }
  platform = platformCode;
  const PairF ceiling(kMaximumSide, kMaximumSide);
  if (in.x > static_cast<double>(kMaximumSide) || in.y > static_cast<double>(kMaximumSide)) {
    in = Fitted(in, ceiling).RoundToInt();
  }
  const int32_t maxTexture = MaxTextureSize();
  if (!in.IsIntegral() || !(in > PairF()) || in.x > static_cast<double>(maxTexture) ||
      in.y > static_cast<double>(maxTexture)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SRSSCale: Invalid Input Size.");
    return;
  }
  const std::set<int32_t> scales = GetSupportedScales(platform, style);
  if (scales.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoEnhancerSREffect Error: None supported scales");
    return;
  }
  const int32_t minScale = *scales.begin();
  if (in.x == static_cast<double>(maxTexture) || in.y == static_cast<double>(maxTexture)) SetScaleFactor(1);
  // The product is taken in 64 bits so that a large factor cannot overflow. With a limit of 4096,
  // 1920x1080 at factor 4 would need 7680 and turns into a custom box of 4096x4096, which later
  // yields a 4096x2304 target.
  if (IsScaleFactor() && (static_cast<int64_t>(in.x.ToInt()) * scaleFactor > maxTexture ||
                          static_cast<int64_t>(in.y.ToInt()) * scaleFactor > maxTexture)) {
    SetCustomSize(PairF(maxTexture, maxTexture));
  }

  PairF box = GetTargetBox(in);
  if (box.x > 0.0 || box.y > 0.0) {
    if (IsCustomSize()) {
      if ((box.x > 0.0 && box.x < in.x) || (box.y > 0.0 && box.y < in.y)) {
        // A requested output smaller than the source becomes the source size.
        customSize = in;
        box = in;
      }
    } else if (box.x <= in.x || box.y <= in.y) {
      // The resolution asked for is no larger than the source on at least one side, as with code 2
      // and a 1920x1080 source: the smallest model scale replaces it.
      SetScaleFactor(minScale);
      box = PairF();
    }
  }
  // Set only now, because the setters above reset it, and before GetModelScale below, which
  // measures the target against it.
  inputSize = in;

  if (box.x > 0.0 && box.y > 0.0) {
    PairF target = Fitted(in, box);
    if (std::max(target.x.ToInt(), target.y.ToInt()) > kMaximumSide) target = Fitted(target, ceiling);
    if (IsCustomSize()) customSize = target;
    const ValueKey modelScale = GetModelScale();
    // With models at 1, 2 and 4, a 1920x1080 source and a custom 4096x2304 target need 2.13, so
    // the model scale is 4 and the source shrinks to 1024x576. With code 3 the real scale is 1.33,
    // the model scale 1, and the source stays.
    const PairF modelInput = target / modelScale;
    // Shrink the source so that the model's fixed scale lands on the target; when even the
    // model falls short, keep the source and enlarge the result afterwards.
    if (!(modelInput > in)) inputSize = modelInput.RoundToInt();
    return;
  }
  if (scaleFactor < minScale) scaleFactor = minScale;
  PairF output(static_cast<double>(in.x.ToInt()) * scaleFactor, static_cast<double>(in.y.ToInt()) * scaleFactor);
  // At factor 4 a 1920x1080 source would give 7680x4320; the output is fitted to 4096x2304 and the
  // source reduced to 1024x576, so that the factor itself still holds.
  if (std::max(output.x.Value(), output.y.Value()) > kMaximumSide) {
    output = Fitted(output, ceiling);
    inputSize = (output / ValueKey(static_cast<double>(scaleFactor))).RoundToInt();
  }
}

bool SRSScale::HasValidInputSize() const { return inputSize > PairF() && inputSize.IsIntegral(); }

PairF SRSScale::GetTargetSize() const {
  if (inputSize.x <= 0.0 && inputSize.y <= 0.0) return PairF();
  if (!HasValidInputSize()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid input for GetTargetSize");
    return PairF();
  }
  const PairF box = GetTargetBox(inputSize);
  if (box.x > 0.0 || box.y > 0.0) {
    const PairF fitted = Fitted(inputSize, box);
    // Fitting may leave a fraction: 853.3 is cut to 853 and raised to 854, so box modes yield even
    // sides. The factor mode below is not evened out.
    auto even = [](const ValueKey& side) {
      int32_t value = side.IsInteger() ? side.ToInt() : static_cast<int32_t>(side.Value());
      if (value % 2 != 0) ++value;
      return static_cast<double>(value);
    };
    return PairF(even(fitted.x), even(fitted.y));
  }
  if (scaleFactor < 1) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid SRSScale");
    return PairF();
  }
  return inputSize * ValueKey(static_cast<double>(scaleFactor));
}

ValueKey SRSScale::GetRealScale() const {
  if (!HasValidInputSize()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid input for GetTargetSize");
    return ValueKey(0.0);
  }
  return GetTargetSize().x / inputSize.x;
}

ValueKey SRSScale::GetModelScale() const {
  if (IsScaleFactor()) return ValueKey(static_cast<double>(scaleFactor));
  const std::set<int32_t> scales = GetSupportedScales(platform, style);
  if (scales.empty()) return ValueKey(1.0);
  const ValueKey real = GetRealScale();
  double lo = *scales.begin();
  double hi = *scales.rbegin();
  if (real <= lo) return ValueKey(lo);
  if (real >= hi) return ValueKey(hi);
  // The set is in ascending order, so the loop closes in on the two neighbours of the real scale;
  // an exact match returns at once.
  for (int32_t scale : scales) {
    if (real == static_cast<double>(scale)) return ValueKey(static_cast<double>(scale));
    if (real > static_cast<double>(scale)) {
      lo = scale;
    } else {
      hi = scale;
      break;
    }
  }
  if (IsPredefinedRes()) {
    // Past the early returns lo < real < hi holds, so the divisor is not 0. Between 2 and 4 a real
    // scale of 2.9 gives 0.45 and picks 2, while 3.0 gives 0.5 and picks 4.
    const double t = (real.Value() - lo) / (hi - lo);
    return ValueKey(t < 0.5 ? lo : hi);
  }
  // A custom size takes the larger neighbour, so the model output covers the target and the source
  // is shrunk to match.
  return ValueKey(hi);
}

bool SRSScale::NeedsResize() const { return GetRealScale() / GetModelScale() != 1.0; }

bool SRSScale::operator==(const SRSScale& other) const {
  if (IsCustomSize() != other.IsCustomSize() || IsPredefinedRes() != other.IsPredefinedRes()) return false;
  if (IsCustomSize()) return customSize == other.customSize;
  if (IsPredefinedRes()) return predefinedRes == other.predefinedRes;
  return scaleFactor == other.scaleFactor;
}

bool SRSScale::operator<(const SRSScale& other) const {
  auto rank = [](const SRSScale& s) { return s.IsCustomSize() ? 0 : s.IsPredefinedRes() ? 1 : 2; };
  if (rank(*this) != rank(other)) return rank(*this) < rank(other);
  if (IsCustomSize()) {
    if (customSize.x != other.customSize.x) return customSize.x < other.customSize.x;
    return customSize.y < other.customSize.y;
  }
  if (IsPredefinedRes()) return predefinedRes < other.predefinedRes;
  return scaleFactor < other.scaleFactor;
}

int32_t SRSScale::MaxTextureSize() {
  GlobalOpenGL* gl = GlobalOpenGL::Instance();
  return gl ? gl->MaxTextureSize() : 0;
}

std::set<int32_t> GetSupportedScales(int32_t platform, const std::string& style) {
  std::set<int32_t> scales;
  ImageAI& ai = ImageAI::Instance();
  // No catalogue registered (no models installed): nothing to offer, where asking would throw.
  if (!ai.HasCategory(kCategory)) return scales;
  const std::vector<ModelParams>* valid = ai.PeekValidParams(kCategory, static_cast<ImageAIPlatform>(platform));
  if (!valid) return scales;
  for (const ModelParams& params : *valid) {
    // Models that share a scale collapse into one entry; callers rely on the ascending order for
    // the smallest and largest scale.
    if (style.empty() || params.Param("style") == style) scales.insert(params.Scale());
  }
  return scales;
}
