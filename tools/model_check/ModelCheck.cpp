#include "ModelCheck.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/ImageAI/ai_interface/InferenceOnnx.h"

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

IImageAIInference::Data Tensor(const char* name, std::vector<int64_t> dims, float* data, size_t count) {
  IImageAIInference::Data d;
  d.name = name;
  d.dims = std::move(dims);
  d.data = data;
  d.size = count * sizeof(float);
  return d;
}

// Runs the loaded model; output of any shape, copied out with its shape. "" or the failure.
std::string Run(InferenceOnnx& model, std::vector<IImageAIInference::Data> inputs, const char* outputName,
                std::vector<int64_t> wanted, Planes& output) {
  std::vector<IImageAIInference::Data> outputs{Tensor(outputName, {-1, -1, -1, -1}, nullptr, 0)};
  if (!model.DoInference(inputs, outputs)) return "the run failed: " + model.GetLastError();
  const IImageAIInference::Data& out = outputs[0];
  if (out.dims != wanted) return "gives " + Text(out.dims) + " for " + Text(inputs[0].dims) + ", not " + Text(wanted);
  const float* values = static_cast<const float*>(out.data);
  output.assign(values, values + out.size / sizeof(float));
  return "";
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

// Where SDR white lands and a handful of points of each style's curve: the signal and the display
// light (cd/m2, BT.2020) the style gives it. tools/make_itm_models.py writes these lines from its
// curves (its self-test fails when they differ).
struct StyleCurve {
  const char* style;
  double nits[9][3];
};
constexpr int kCurvePoints = 9;
constexpr float kCurveSignals[kCurvePoints][3] = {
    {1, 1, 1},
    {0.1, 0.1, 0.1},
    {0.5, 0.5, 0.5},
    {0.85, 0.85, 0.85},
    {0.95, 0.95, 0.95},
    {1.05, 1.05, 1.05},
    {0.9, 0.1, 0.2},
    {0.4, 0.62, 0.9},
    {1.104, 0.015, 0.015},
};
constexpr StyleCurve kStyleCurves[] = {
    {"itm-neutral",
     {{203, 203, 203},
      {0.808157556, 0.808157556, 0.808157556},
      {38.4613079, 38.4613079, 38.4613079},
      {137.436302, 137.436302, 137.436302},
      {179.486873, 179.486873, 179.486873},
      {228.218242, 228.218242, 228.218242},
      {99.3574634, 11.6843878, 6.47528894},
      {42.1759501, 62.6129903, 147.227074},
      {161.50187, 17.7941112, 4.22765939}}},
    {"itm-bright",
     {{1000, 1000, 1000},
      {0.808157556, 0.808157556, 0.808157556},
      {38.4613079, 38.4613079, 38.4613079},
      {147.615691, 147.615691, 147.615691},
      {420.033099, 420.033099, 420.033099},
      {1431.59884, 1431.59884, 1431.59884},
      {99.3574634, 11.6843878, 6.47528894},
      {42.1759501, 62.6129903, 147.227074},
      {161.50187, 17.7941112, 4.22765939}}},
    {"itm-graded",
     {{450.555213, 450.555213, 450.555213},
      {0.808157556, 0.808157556, 0.808157556},
      {38.4613079, 38.4613079, 38.4613079},
      {143.1655, 143.1655, 143.1655},
      {275.377252, 275.377252, 275.377252},
      {603.212101, 603.212101, 603.212101},
      {101.113123, 10.8825352, 5.52148164},
      {38.4698953, 60.7176431, 152.828476},
      {162.725417, 17.2650627, 3.5331605}}},
};
constexpr double kCurveRelative = 0.02, kCurveAbsolute = 0.01;

// Display light (cd/m2) of a PQ signal, with the signal's sign.
double PQToNits(double signal) {
  constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double t = std::pow(std::min(std::fabs(signal), 1.0), 1.0 / m2);
  return std::copysign(10000.0 * std::pow(std::max(t - c1, 0.0) / (c2 - c3 * t), 1.0 / m1), signal);
}

std::string Load(InferenceOnnx& model, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return "the model file is empty";
  if (!model.LoadModel(bytes.data(), bytes.size(), -1, 0)) return "does not load: " + model.GetLastError();
  return "";
}

}  // namespace

std::string CheckInterpolation(const std::vector<uint8_t>& bytes) {
  InferenceOnnx model;
  if (std::string error = Load(model, bytes); !error.empty()) return error;
  for (Size size : kFlowSizes) {
    const std::vector<int64_t> dims{1, 3, size.height, size.width};
    auto interpolate = [&](Planes image0, Planes image1, float t, Planes& out) {
      return Run(model,
                 {Tensor("BrevantoInputImg0", dims, image0.data(), image0.size()),
                  Tensor("BrevantoInputImg1", dims, image1.data(), image1.size()),
                  Tensor("BrevantoInputTimestep", {1}, &t, 1)},
                 "BrevantoOutput", dims, out);
    };
    Planes out;
    // A moving picture: the result is a picture, within the frames' range (a little over for the
    // half code value the graph adds so that the 8-bit conversion rounds).
    const Planes frame = Pattern(size);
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
  InferenceOnnx model;
  if (std::string error = Load(model, bytes); !error.empty()) return error;
  for (Size size : kUpscaleSizes) {
    const std::vector<int64_t> dims{1, 3, size.height, size.width};
    const std::vector<int64_t> wanted{1, 3, scale * size.height, scale * size.width};
    Planes image = Pattern(size), out;
    if (std::string error = Run(model, {Tensor("input", dims, image.data(), image.size())}, "output", wanted, out);
        !error.empty())
      return error + At(size);
    // The networks are not clamped; a picture well inside 0..1 stays near it.
    if (std::string error = Within(out, -0.1, 1.1); !error.empty()) return error + At(size);
    image = Flat(size, 0.5f);
    if (std::string error = Run(model, {Tensor("input", dims, image.data(), image.size())}, "output", wanted, out);
        !error.empty())
      return error + At(size);
    if (double d = LargestDifference(out, Planes(out.size(), 0.5f)); d > 0.05)
      return "a flat grey comes back off its level by " + std::to_string(d) + At(size);
  }
  return "";
}

std::string CheckInverseToneMapping(const std::vector<uint8_t>& bytes, const std::string& style) {
  const StyleCurve* curve = nullptr;
  for (const StyleCurve& known : kStyleCurves)
    if (style == known.style) curve = &known;
  if (curve == nullptr) return "no curve is known for the style " + style;
  InferenceOnnx model;
  if (std::string error = Load(model, bytes); !error.empty()) return error;
  for (Size size : kToneSizes) {
    const std::vector<int64_t> dims{1, 3, size.height, size.width};
    const size_t pixels = static_cast<size_t>(size.height) * size.width;
    auto map = [&](Planes image, Planes& out) {
      return Run(model, {Tensor("input", dims, image.data(), image.size())}, "output", dims, out);
    };
    // A grey ramp from black to white in raster order: black stays black, the rest rises
    // strictly, every value is a PQ signal.
    Planes ramp(3 * pixels), out;
    for (size_t c = 0; c < 3; ++c)
      for (size_t i = 0; i < pixels; ++i) ramp[c * pixels + i] = static_cast<float>(i) / (pixels - 1);
    if (std::string error = map(ramp, out); !error.empty()) return error + At(size);
    if (std::string error = Within(out, -1.0, 1.0); !error.empty()) return "a grey ramp: " + error + At(size);
    for (size_t c = 0; c < 3; ++c) {
      if (std::fabs(out[c * pixels]) > 1e-6) return "black does not stay black" + At(size);
      for (size_t i = 1; i < pixels; ++i)
        if (!(out[c * pixels + i] > out[c * pixels + i - 1]))
          return "the grey ramp falls or stands in channel " + std::to_string(c) + " at pixel " + std::to_string(i) +
                 At(size);
    }
    // Each channel rises with its own input, whatever the others hold.
    const Planes colours = Pattern(size);
    Planes base;
    if (std::string error = map(colours, base); !error.empty()) return error + At(size);
    for (size_t c = 0; c < 3; ++c) {
      Planes raised = colours;
      for (size_t i = 0; i < pixels; ++i) raised[c * pixels + i] += 0.05f;
      if (std::string error = map(raised, out); !error.empty()) return error + At(size);
      for (size_t i = 0; i < pixels; ++i)
        if (!(out[c * pixels + i] > base[c * pixels + i]))
          return "channel " + std::to_string(c) + " does not rise with its input at pixel " + std::to_string(i) +
                 At(size);
    }
  }
  // The style's curve: the check points in one row, each channel's light against the style's.
  Planes points(3 * kCurvePoints), out;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kCurvePoints; ++i) points[c * kCurvePoints + i] = kCurveSignals[i][c];
  const std::vector<int64_t> row{1, 3, 1, kCurvePoints};
  if (std::string error = Run(model, {Tensor("input", row, points.data(), points.size())}, "output", row, out);
      !error.empty())
    return error;
  for (int i = 0; i < kCurvePoints; ++i)
    for (int c = 0; c < 3; ++c) {
      const double got = PQToNits(out[c * kCurvePoints + i]), wanted = curve->nits[i][c];
      if (std::isfinite(got) && std::fabs(got - wanted) <= kCurveRelative * std::fabs(wanted) + kCurveAbsolute)
        continue;
      std::ostringstream text;
      if (i == 0)
        text << "SDR white";
      else
        text << "the signal " << kCurveSignals[i][0] << "," << kCurveSignals[i][1] << "," << kCurveSignals[i][2];
      text << " gives " << got << " cd/m2 in channel " << c << ", " << style << " wants " << wanted;
      return text.str();
    }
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
