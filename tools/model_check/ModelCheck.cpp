#include "ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <opencv2/core.hpp>

#include "Decoder/CVFrame.h"
#include "common/ImageAI/VideoAICache.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"
#include "common/ImageAIEffects/InverseTM/InverseTMInferenceData.h"
#include "common/ImageAIEffects/SuperResolution/SRInferenceData.h"

namespace model_check {
namespace {

struct Size {
  int height;
  int width;
};

// Two sizes, neither square nor a power of two, so that a swapped axis or a fixed size shows.
constexpr Size kFlowSizes[] = {{64, 96}, {104, 72}};
constexpr Size kUpscaleSizes[] = {{12, 20}, {18, 10}};
constexpr Size kToneSizes[] = {{5, 7}, {8, 3}};
// How far a super-resolution answer, scaled back down, may be from the picture given, on average
// over the picture's pixels and channels: 12 code values. The shipped networks are 4 to 7 off
// (they sharpen and reshape edges), a bicubic upscale 2 to 3; a flat grey answer is 34 off, the
// negative picture 69, the picture 0.3 brighter 77.
constexpr double kUpscaleMeanError = 12.0 / 255;

using Planes = std::vector<float>;  // planar RGB [1,3,H,W]

std::string Text(const std::vector<int64_t>& dims) {
  std::string out = "[";
  for (size_t i = 0; i < dims.size(); ++i) out += (i ? "," : "") + std::to_string(dims[i]);
  return out + "]";
}

std::string At(Size size) { return " at " + std::to_string(size.width) + "x" + std::to_string(size.height); }

// A smooth picture in 0.1..0.9, different in each channel and along each axis; shift moves it
// right by that many pixels.
Planes Pattern(Size size, double shift = 0) {
  Planes p(static_cast<size_t>(3) * size.height * size.width);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        p[(static_cast<size_t>(c) * size.height + y) * size.width + x] = static_cast<float>(
            0.5 + 0.4 * std::sin(0.31 * (x - shift) + 1.3 * c) * std::cos(0.23 * y + 0.4 * c));
  return p;
}

Planes Flat(Size size, float level) { return Planes(static_cast<size_t>(3) * size.height * size.width, level); }

// A loaded model and the output shape its file declares (read before any run replaces it).
struct Model {
  InferenceOnnx runtime;
  std::vector<int64_t> declaredOutput;
};

// Runs the model as the engine runs it: on the engine's back-end, with the tensors the engine's
// own functions made (bound as the engine binds them, each output a buffer of the shape the engine
// reads). "" or the failure, in the runtime's words too, with the cause when the file declares a
// fixed output shape other than the buffer's: the runtime refuses to write another shape into it.
std::string Run(Model& model, std::vector<IImageAIInference::Data>& inputs,
                std::vector<IImageAIInference::Data>& outputs) {
  if (model.runtime.DoInference(inputs, outputs)) return "";
  const std::string said = model.runtime.GetLastError();
  const std::vector<int64_t>& wanted = outputs.front().dims;
  bool open = model.declaredOutput.size() == wanted.size();
  for (size_t k = 0; open && k < wanted.size(); ++k)
    open = model.declaredOutput[k] < 0 || model.declaredOutput[k] == wanted[k];
  std::string text = "the engine hands the model a " + Text(inputs.front().dims) + " picture and a " + Text(wanted) +
                     " buffer for its answer, and the run fails";
  if (!open && !model.declaredOutput.empty())
    text += ": the model declares its output " + Text(model.declaredOutput) +
            " (declare the output's sizes that follow the picture open, as symbolic dimensions)";
  return text + "; the runtime says: " + said;
}

// Colours in raster order (3 floats each) from the planes of a [1,3,H,W] picture, and back.
std::vector<float> Interleaved(const Planes& planes) {
  const size_t n = planes.size() / 3;
  std::vector<float> colours(planes.size());
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) colours[3 * i + c] = planes[c * n + i];
  return colours;
}

// An 8-bit picture of planes in 0..1, as the engine's frames hold it.
cv::Mat Bytes(const Planes& planes, Size size) {
  cv::Mat image(size.height, size.width, CV_8UC3);
  const std::vector<float> colours = Interleaved(planes);
  for (size_t i = 0; i < colours.size(); ++i)
    image.data[i] = static_cast<uint8_t>(std::lround(std::clamp(colours[i], 0.0f, 1.0f) * 255.0f));
  return image;
}

// The planes the engine gives a model for an 8-bit picture.
Planes AsGiven(const Planes& planes, Size size) {
  const cv::Mat image = Bytes(planes, size);
  const size_t n = static_cast<size_t>(size.height) * size.width;
  Planes given(planes.size());
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) given[c * n + i] = image.data[3 * i + c] / 255.0f;
  return given;
}

// "" when every value is finite and within low..high, else the first one that is not.
std::string Within(const Planes& values, double low, double high) {
  for (size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i]) || values[i] < low || values[i] > high) {
      std::ostringstream out;
      out << "value " << values[i] << " at element " << i << " is outside " << low << ".." << high;
      return out.str();
    }
  return "";
}

double LargestDifference(const Planes& a, const Planes& b) {
  double largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::fabs(double(a[i]) - b[i]));
  return a.size() == b.size() ? largest : INFINITY;
}

// Each style's reference curve, as tools/make_itm_models.py computes it: the display light
// (cd/m2, linear BT.2020) of the SDR signal, PQ-coded. The generator writes the figures below from
// its curves (its self-test fails when they differ), and the checks' tolerances in ten-bit PQ
// codes: an answer's distance from the style's, a fall the style does not make (one step of half
// precision at the top of PQ's range, 2^-11: a graph rounded to it falls by that where the style
// stands or falls by less), and a colour's answer in two pictures (float rounding alone: the
// filter's table holds one answer a colour).
struct StyleCurve {
  const char* style;
  bool expands;  // false: neutral's plain BT.1886 light, none of the figures used
  double k2, k3, k4, yIp;  // the knee's curve above KNEE, in units of SDR white (yIp: cd/m2)
  double slope, height;    // the shoulder above white (cd/m2 per unit of luminance, cd/m2)
  double lift;             // the saturation lift near grey (0: none)
};
constexpr double kToBt2020[3][3] = {
    {0.6274038959346989, 0.32928303837788386, 0.04331306568741722},
    {0.06909728935823202, 0.9195403950754589, 0.011362315566309166},
    {0.016391438875150228, 0.08801330787722579, 0.895595253247624},
};
constexpr double kBt2020Luma[3] = {0.262700212011267, 0.677998071518871, 0.05930171646986195};
constexpr double kSdrWhite = 203.0, kSdrGamma = 2.4, kKnee = 0.585;
constexpr StyleCurve kStyleCurves[] = {
    {"itm-neutral", false, 0, 0, 0, 0, 0, 0, 0},
    {"itm-bright", true,
     0.11293186187439586, 0.80695408226599, 0.7707533984574211, 118.755, 8006.3336684038, 500.0, 0.0},
    {"itm-graded", true,
     0.17935667017122886, 0.6934074014167028, 0.7970418142332347, 118.755, 2052.9463260886137, 225.27760652137619, 0.17647058823529416},
};
constexpr double kCheckCodes = 2.0, kMonotoneSlack = 0.5, kAloneCodes = 0.02;

// PQ signal of light in cd/m2, with its sign: held at 10000 cd/m2, or without the ceiling the
// formula's own rise beyond it.
double NitsToPQ(double nits, bool ceiling = true) {
  if (nits == 0) return 0;
  constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double p = std::pow((ceiling ? std::min(std::fabs(nits), 10000.0) : std::fabs(nits)) / 10000.0, m1);
  return std::copysign(std::pow((c1 + c2 * p) / (1 + c3 * p), m2), nits);
}

// The style's PQ answer for one SDR signal (E', BT.709, with its sign).
void ReferenceAnswer(const StyleCurve& curve, const float signal[3], double out[3], bool ceiling = true) {
  double linear709[3], rgb[3];
  for (int c = 0; c < 3; ++c)
    linear709[c] = std::copysign(std::pow(std::fabs(double(signal[c])), kSdrGamma), double(signal[c]));
  for (int r = 0; r < 3; ++r)
    rgb[r] = kToBt2020[r][0] * linear709[0] + kToBt2020[r][1] * linear709[1] + kToBt2020[r][2] * linear709[2];
  double gain = kSdrWhite;
  if (curve.expands) {
    const double y = std::max(kBt2020Luma[0] * rgb[0] + kBt2020Luma[1] * rgb[1] + kBt2020Luma[2] * rgb[2], kKnee);
    const double below = curve.yIp * (std::exp((std::min(y, 1.0) - curve.k4) / curve.k2) + curve.k3);
    const double above = curve.height * (1 - std::exp(-std::max(y - 1.0, 0.0) * curve.slope / curve.height));
    gain = (below + above) / y;
    if (curve.lift != 0) {
      const double mean = (rgb[0] + rgb[1] + rgb[2]) / 3;
      const double fade = std::max(std::min({rgb[0], rgb[1], rgb[2]}) / std::max(mean, 1e-12), -1.0);
      for (double& v : rgb) v = mean + (v - mean) * (1 + curve.lift * fade);
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = NitsToPQ(rgb[c] * gain, ceiling);
}

std::string Signal(const std::vector<float>& colours, size_t i) {
  std::ostringstream text;
  text << colours[3 * i] << "," << colours[3 * i + 1] << "," << colours[3 * i + 2];
  return text.str();
}

// "" when the answers (planar, as the model gives them) for the colours are finite, within
// kCheckCodes ten-bit PQ codes of the style's, and along each line of `line` consecutive colours
// fall nowhere the style's do not, nor by more; else what is wrong. Where the style's light passes
// 10000 cd/m2 its answer is held at the PQ ceiling, and a step there from the ceiling hides how far
// the light falls: a right graph whose light is a hair lower leaves the ceiling a step sooner and
// seems to fall more. So the steps are the style's without the ceiling.
std::string LineError(const StyleCurve& curve, const std::vector<float>& colours, const Planes& answers, size_t line) {
  const size_t n = colours.size() / 3;
  std::vector<double> wanted(3 * n), unheld(3 * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < 3; ++c)
      if (!std::isfinite(answers[c * n + i]))
        return "answers " + std::to_string(answers[c * n + i]) + " in channel " + std::to_string(c) +
               " for the signal " + Signal(colours, i);
    ReferenceAnswer(curve, &colours[3 * i], &wanted[3 * i]);
    ReferenceAnswer(curve, &colours[3 * i], &unheld[3 * i], false);
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) {
      const double got = answers[c * n + i] * 1023.0, want = wanted[3 * i + c] * 1023.0;
      if (std::fabs(got - want) <= kCheckCodes) continue;
      std::ostringstream text;
      text << "the signal " << Signal(colours, i) << " gives PQ code " << got << " in channel " << c << ", "
           << curve.style << " wants " << want << " (" << std::fabs(got - want) << " codes off)";
      return text.str();
    }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (i % line == line - 1) continue;  // the last colour of its line
    for (size_t c = 0; c < 3; ++c) {
      const double step = (double(answers[c * n + i + 1]) - answers[c * n + i]) * 1023.0;
      const double wantedStep = (unheld[3 * (i + 1) + c] - unheld[3 * i + c]) * 1023.0;
      if (step >= std::min(wantedStep, 0.0) - kMonotoneSlack) continue;
      std::ostringstream text;
      text << "falls by " << -step << " codes in channel " << c << " from the signal " << Signal(colours, i) << " to "
           << Signal(colours, i + 1) << ", where " << curve.style << " does not";
      return text.str();
    }
  }
  return "";
}

// The same colours in another picture: transposed, each pixel holding the colour kArrangeStride
// cells on from its left neighbour's, so that no colour keeps a neighbour it had. order[q] is
// the colour at pixel q.
constexpr size_t kArrangeStride = 7919;  // prime, shares no factor with 1024 or 65^3
std::vector<size_t> Arrangement(size_t n) {
  std::vector<size_t> order(n);
  for (size_t q = 0; q < n; ++q) order[q] = q * kArrangeStride % n;
  return order;
}

// Display light (cd/m2) of a PQ signal, with the signal's sign.
double PQToNits(double signal) {
  constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double t = std::pow(std::min(std::fabs(signal), 1.0), 1.0 / m2);
  return std::copysign(10000.0 * std::pow(std::max(t - c1, 0.0) / (c2 - c3 * t), 1.0 / m1), signal);
}

// The engine gives an SDR-to-HDR model one picture and reads one back, binding the model's first
// input and output: a model with more has others the engine never fills or never reads.
std::string OnePictureInOneOut(size_t inputs, size_t outputs) {
  if (inputs == 1 && outputs == 1) return "";
  auto count = [](size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
  return "the model has " + count(inputs, "input") + " and " + count(outputs, "output") +
         "; the engine gives it one picture and reads one back, so it must have exactly one input and one output "
         "(remove the others from the graph)";
}

std::string Load(Model& model, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return "the model file is empty";
  if (!model.runtime.LoadModel(bytes.data(), bytes.size(), -1, 0))
    return "does not load: " + model.runtime.GetLastError();
  int64_t dims[5] = {0, 0, 0, 0, 0};
  const uint32_t rank = model.runtime.GetOutputShape(0, &dims[0], &dims[1], &dims[2], &dims[3], &dims[4]);
  if (rank <= 5) model.declaredOutput.assign(dims, dims + rank);
  return "";
}

// A picture with detail, different in each channel and along each axis: the smooth pattern, a
// bright bar left of the centre and a dark line low on the right, each with sharp edges.
Planes Detailed(Size size) {
  Planes p(static_cast<size_t>(3) * size.height * size.width);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        p[(static_cast<size_t>(c) * size.height + y) * size.width + x] =
            static_cast<float>(0.5 + 0.3 * std::sin(0.31 * x + 0.2) * std::cos(0.23 * y + 0.3) +
                               0.06 * (c - 1) * std::cos(0.17 * x - 0.11 * y));
  const int barLeft = size.width / 5, barRight = barLeft + std::max(2, size.width / 6);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        float& v = p[(static_cast<size_t>(c) * size.height + y) * size.width + x];
        if (x >= barLeft && x < barRight && y >= size.height / 4 && y < size.height * 3 / 4) v = 0.85f - 0.1f * c;
        if (y == size.height - 3 && x > size.width / 2) v = 0.15f + 0.05f * c;
      }
  return p;
}

// The mean of each scale x scale block of an upscaled picture: the answer scaled back down to the
// picture's size, as a box filter does.
Planes ScaledDown(const Planes& up, Size size, int scale) {
  const size_t upWidth = static_cast<size_t>(size.width) * scale, upHeight = static_cast<size_t>(size.height) * scale;
  Planes down(static_cast<size_t>(3) * size.height * size.width, 0.0f);
  for (size_t c = 0; c < 3; ++c)
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        double sum = 0;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            sum += up[(c * upHeight + static_cast<size_t>(y) * scale + dy) * upWidth +
                      static_cast<size_t>(x) * scale + dx];
        down[(c * size.height + y) * size.width + x] = static_cast<float>(sum / (scale * scale));
      }
  return down;
}

double MeanDifference(const Planes& a, const Planes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(double(a[i]) - b[i]);
  return a.empty() ? 0 : sum / a.size();
}

}  // namespace

std::string CheckInterpolation(const std::vector<uint8_t>& bytes) {
  Model model;
  if (std::string error = Load(model, bytes); !error.empty()) return error;
  for (Size size : kFlowSizes) {
    // Two 8-bit frames, as the export hands them to the model, in the engine's own tensors.
    auto interpolate = [&](const Planes& image0, const Planes& image1, float t, Planes& out) -> std::string {
      const CVFrame frame0(std::make_shared<cv::Mat>(Bytes(image0, size)));
      const CVFrame frame1(std::make_shared<cv::Mat>(Bytes(image1, size)));
      std::vector<std::shared_ptr<VideoAICache>> caches;
      std::vector<IImageAIInference::Data> inputs, outputs;
      VideoFrameInterpolation::CreateInterpolationData(frame0, frame1, size.width, size.height, t, caches, inputs,
                                                       outputs);
      if (std::string error = Run(model, inputs, outputs); !error.empty()) return error;
      out = caches.front()->outputTensor;
      return "";
    };
    Planes out;
    // A moving picture: the result is a picture, within the frames' range (a little over for the
    // half code value the graph adds so that the 8-bit conversion rounds).
    const Planes frame = AsGiven(Pattern(size), size);
    if (std::string error = interpolate(frame, Pattern(size, 3.0), 0.5f, out); !error.empty()) return error + At(size);
    if (std::string error = Within(out, 0.0, 1.0); !error.empty()) return "a moving pair: " + error + At(size);
    // A still pair comes back as it went in.
    if (std::string error = interpolate(frame, frame, 0.5f, out); !error.empty()) return error + At(size);
    if (double d = LargestDifference(out, frame); d > 1.5 / 255)
      return "a still pair comes back changed by " + std::to_string(d * 255) + " code values" + At(size);
    // Two flat frames have no motion to follow: the picture at t is their blend by t.
    const float t = 0.25f;
    if (std::string error = interpolate(Flat(size, 0.2f), Flat(size, 0.8f), t, out); !error.empty())
      return error + At(size);
    if (double d = LargestDifference(out, Flat(size, 0.2f * (1 - t) + 0.8f * t)); d > 2.0 / 255)
      return "two flat frames at t 0.25 are off their blend by " + std::to_string(d * 255) + " code values" + At(size);
  }
  return "";
}

std::string CheckSuperResolution(const std::vector<uint8_t>& bytes, int scale) {
  Model model;
  if (std::string error = Load(model, bytes); !error.empty()) return error;
  if (std::string error = OnePictureInOneOut(model.runtime.InputCount(), model.runtime.OutputCount()); !error.empty())
    return error;
  for (Size size : kUpscaleSizes) {
    // An 8-bit picture, as the engine hands a frame or a tile to the model, in its own tensors.
    auto upscale = [&](const Planes& picture, Planes& out) -> std::string {
      std::vector<std::shared_ptr<VideoAICache>> caches;
      std::vector<IImageAIInference::Data> inputs, outputs;
      if (!CreateSRInferenceData(nullptr, Bytes(picture, size), scale, size.width, size.height, caches, inputs,
                                 outputs))
        return "the engine makes no tensors for a picture of this size";
      if (std::string error = Run(model, inputs, outputs); !error.empty()) return error;
      out = caches.front()->outputTensor;
      return "";
    };
    const Planes picture = Detailed(size);
    Planes out;
    if (std::string error = upscale(picture, out); !error.empty()) return error + At(size);
    // The networks are not clamped, and sharpen: a picture well inside 0..1 stays near it.
    if (std::string error = Within(out, -0.25, 1.25); !error.empty()) return error + At(size);
    // The family's promise: more pixels of the same picture. Scaled back down, the answer is the
    // picture given, every pixel and channel of it on average within the tolerance.
    if (double d = MeanDifference(ScaledDown(out, size, scale), AsGiven(picture, size)); d > kUpscaleMeanError) {
      std::ostringstream text;
      text << "scaled back down to the picture's size, the answer is " << d * 255
           << " code values off the picture given, on average over its pixels (at most " << kUpscaleMeanError * 255
           << " for more pixels of the same picture)";
      return text.str() + At(size);
    }
    if (std::string error = upscale(Flat(size, 0.5f), out); !error.empty()) return error + At(size);
    if (double d = LargestDifference(out, Planes(out.size(), 128 / 255.0f)); d > 0.05)
      return "a flat grey comes back off its level by " + std::to_string(d) + At(size);
  }
  return "";
}

std::string CheckInverseToneMapping(const std::vector<uint8_t>& bytes, const std::string& style) {
  const StyleCurve* curve = nullptr;
  for (const StyleCurve& known : kStyleCurves)
    if (style == known.style) curve = &known;
  if (curve == nullptr) return "no curve is known for the style " + style;
  Model model;
  if (std::string error = Load(model, bytes); !error.empty()) return error;
  if (std::string error = OnePictureInOneOut(model.runtime.InputCount(), model.runtime.OutputCount()); !error.empty())
    return error;
  // Colours in raster order asked as one float picture, as the filter asks them (InverseTM's
  // AskModel): in the engine's own tensors, the answer in a buffer of the picture's size.
  auto askAs = [&](const std::vector<float>& colours, int64_t width, int64_t height, Planes& out) -> std::string {
    auto image = std::make_shared<cv::Mat>(static_cast<int>(height), static_cast<int>(width), CV_32FC3);
    std::copy(colours.begin(), colours.end(), image->ptr<float>());
    auto unit =
        std::make_shared<InverseTMInferenceData>(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    const std::vector<int64_t> shape{1, 3, height, width};
    std::shared_ptr<VideoAICache> cache = CreateInferenceData(nullptr, CVFrame::Create(image), shape, shape, unit);
    if (!cache) return "the engine makes no tensors for a picture of this size";
    if (std::string error = Run(model, unit->inputs, unit->outputs); !error.empty()) return error;
    out = cache->outputTensor;
    return "";
  };
  // Any picture size gives a picture of that size. What it holds is judged over the table's
  // domain below, black and all, by the one rule of the tolerance and the falls.
  for (Size size : kToneSizes) {
    Planes out;
    if (std::string error = askAs(Interleaved(Pattern(size)), size.width, size.height, out); !error.empty())
      return error + At(size);
  }
  // The style's curve over the whole domain the filter's table asks (HDR3DLut.h), in the order
  // and the pictures it asks: the shaper's grey ramp, then the lattice under the shaper made from
  // the answer. SDR white first, so that a curve placed wrongly says so in its white's words; the
  // video's grey codes (super-whites and codes below black among them) beside the table's.
  auto ask = [&](const std::vector<float>& colours, Planes& out) {
    return askAs(colours, static_cast<int64_t>(colours.size() / 3), 1, out);
  };
  // The table's picture as the filter asks it, and the same colours beside other neighbours: a
  // table holds one answer a colour, so the model's answer for a colour must not change with the
  // pixels around it.
  auto askAlone = [&](const std::vector<float>& colours, int64_t width, int64_t height, Planes& out) {
    if (std::string error = askAs(colours, width, height, out); !error.empty()) return error;
    const size_t n = colours.size() / 3;
    const std::vector<size_t> order = Arrangement(n);
    std::vector<float> moved(colours.size());
    for (size_t q = 0; q < n; ++q) std::copy_n(&colours[3 * order[q]], 3, &moved[3 * q]);
    Planes there;
    if (std::string error = askAs(moved, height, width, there); !error.empty()) return error;
    for (size_t q = 0; q < n; ++q)
      for (size_t c = 0; c < 3; ++c) {
        const double here = out[c * n + order[q]] * 1023.0, beside = there[c * n + q] * 1023.0;
        if (here == beside || (std::isnan(here) && std::isnan(beside)) || std::fabs(here - beside) <= kAloneCodes)
          continue;
        std::ostringstream text;
        text << "the answer for the signal " << Signal(colours, order[q]) << " changes with the pixels around it: PQ code "
             << here << " in channel " << c << " in the table's picture, " << beside
             << " beside other colours; a table can only stand for a model that maps each colour alone";
        return text.str();
      }
    return std::string();
  };
  const std::vector<float> white(3, 1.0f);
  Planes out;
  if (std::string error = ask(white, out); !error.empty()) return error;
  double wanted[3];
  ReferenceAnswer(*curve, white.data(), wanted);
  for (int c = 0; c < 3; ++c)
    if (!(std::fabs(out[c] - wanted[c]) * 1023.0 <= kCheckCodes)) {
      std::ostringstream text;
      text << "SDR white gives " << PQToNits(out[c]) << " cd/m2 in channel " << c << ", " << style << " wants "
           << PQToNits(wanted[c]) << " (" << std::fabs(out[c] - wanted[c]) * 1023.0 << " codes off)";
      return text.str();
    }
  const std::vector<float> ramp = ShaperRampSignal(kShaperSize);
  Planes greys;
  if (std::string error = askAlone(ramp, kShaperPictureWidth, kShaperPictureHeight, greys); !error.empty())
    return "the table's grey ramp: " + error;
  if (std::string error = LineError(*curve, ramp, greys, ramp.size() / 3); !error.empty())
    return "the table's grey ramp: " + error;
  std::vector<float> codes;
  for (int code = 0; code < 1024; ++code) codes.insert(codes.end(), 3, static_cast<float>((code - 64) / 876.0));
  if (std::string error = ask(codes, out); !error.empty()) return error;
  if (std::string error = LineError(*curve, codes, out, codes.size() / 3); !error.empty())
    return "the grey codes: " + error;
  std::vector<float> answer(ramp.size());
  for (size_t i = 0; i < ramp.size() / 3; ++i)
    for (size_t c = 0; c < 3; ++c) answer[3 * i + c] = greys[c * (ramp.size() / 3) + i];
  const std::vector<float> lattice = LatticeSignal(ShaperFromGreys(answer, kShaperSize), kLutSide);
  if (std::string error = askAlone(lattice, kLatticePictureWidth, kLatticePictureHeight, out); !error.empty())
    return "the table's lattice: " + error;
  if (std::string error = LineError(*curve, lattice, out, kLutSide); !error.empty())
    return "the table's lattice: " + error;
  return "";
}

std::string CheckModelFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot be read";
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string stem = file.stem().string();
  static const std::regex upscale("VIDEO-[A-Za-z]+_x([124])"), tone("itm-[a-z0-9]+");
  std::smatch match;
  if (stem == "flownet") return CheckInterpolation(bytes);
  if (std::regex_match(stem, match, upscale)) return CheckSuperResolution(bytes, std::stoi(match[1].str()));
  if (std::regex_match(stem, tone)) return CheckInverseToneMapping(bytes, stem);
  return "no check knows a model named " + stem;
}

}  // namespace model_check
