// The shipped "flownet" model (resources/TempModels/flownet.onnx) against the tool a user would
// pick instead, in one run, on stretches of 41 frames of several clips:
//   - three synthetic clips made from the ffmpeg tool's test sources with real motion (a panned
//     fractal, two moving test cards and scrolling text, all in whole pixels per frame, so the
//     dropped frames lie truly between their neighbours): 1080p at 50 fps, and 960x540 at 50 fps
//     with the same motion and with four times the motion;
//   - real camera footage at its own rate, from Debian packages that scripts/bench-clips.sh
//     fetches into the deps cache (a stretch whose clip is not there is skipped): a box held and
//     moved by hand (30 fps, a still and a moving stretch), a cup moved by hand against a plain
//     wall (27 fps), a camera panning over a poster (25 fps), a hand-held camera (25 fps), a
//     camera moving slowly round a cube on a desk (25 fps), people walking (10 fps), towers at
//     night (25 fps, low light), a phone's clip of a dog (30 fps), bubbles under water (16.7
//     fps), a man talking to the camera (30 fps), a robot arm on a desk (24 fps) and a laser
//     cutter's head, sped up (30 fps); with ZENTIQ_BENCH_CAMERA_CLIP another file too (from frame
//     ZENTIQ_BENCH_CAMERA_START, else 0). ZENTIQ_BENCH_NO_SCENE_TEST=1 runs flownet with the
//     effect's scene test off. ZENTIQ_BENCH_TIME_SWEEP=1 adds, per stretch, a check of whether its
//     dropped frames lie halfway between their neighbours (TimeSweep, below).
// The model's constants were chosen on the stretches labelled "tuned on"; those labelled "held
// out" were left out of that choice, and only their figures show how it does on material it was
// not fitted to. Every other frame is dropped and brought back three ways:
//   - flownet: the frame-interpolation effect with the shipped model, host frames in and out
//     (upload, filter, inference, result, download), the model size as the catalogue's choice;
//   - minterpolate: the ffmpeg tool's minterpolate at the clip's rate, mi_mode=mci (the time of
//     the same ffmpeg run through a null filter is taken off);
//   - blend: the plain average of the two neighbours.
// Beside them, the model alone on the engine's back-end (fps only, 1080p), which shows what of the
// effect's time is the graph's.
// Counters: psnr_db (RGB, mean over the restored frames), ssim (the engine's SSIM on luma, mean),
// fps (restored frames per second). The process keeps to two cores (the first two it may use),
// which the ffmpeg runs inherit; ZENTIQ_BENCH_CORES sets another count. The 1080p frame rates on
// two cores, as the other benches take them:
//
//   taskset -c 0,1 env LD_PRELOAD=build/release/bench/libzentiq_affinity_shim.so build/release/bench/FrameInterpolationQualityBench

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchInterpolation.h"
#include "Decoder/CVFrame.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "common/ImageAI/TensorLayoutConversion.h"
#include "common/ImageAI/ai_interface/InferenceOnnx.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/ImageAIEffects/FrameSimilarity.h"
#include "fs/FileSystem.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 41;  // 19 restored frames

void KeepToCores() {
  static const bool done = [] {
    const char* wanted = std::getenv("ZENTIQ_BENCH_CORES");
    const int count = wanted ? std::max(1, std::atoi(wanted)) : 2;
    cpu_set_t allowed, kept;
    CPU_ZERO(&kept);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &kept), ++taken;
    return sched_setaffinity(0, sizeof(kept), &kept) == 0;
  }();
  (void)done;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// RGBA frames of one stretch of a clip.
struct Clip {
  std::string name;
  std::string label;  // what it shows, and whether the model was tuned on it
  int width = 0;
  int height = 0;
  double rate = 0;
  std::vector<cv::Mat> frames;
  std::string error;  // why there is no clip
};

std::vector<cv::Mat> ReadRaw(const std::string& path, int width, int height, int limit) {
  std::ifstream in(path, std::ios::binary);
  std::vector<cv::Mat> frames;
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  while (static_cast<int>(frames.size()) < limit) {
    cv::Mat frame(height, width, CV_8UC4);
    if (!in.read(reinterpret_cast<char*>(frame.data), static_cast<std::streamsize>(bytes))) break;
    frames.push_back(frame);
  }
  return frames;
}

// Some gigabyte of raw frames while the run lasts; removed when it ends.
struct WorkFolder {
  fs::path path = fs::temp_directory_path() / ("zentiq-fi-quality-" + std::to_string(::getpid()));
  WorkFolder() { fs::create_directories(path); }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& Work() {
  static const WorkFolder folder;
  return folder.path;
}

Clip DecodeClip(const std::string& name, const std::string& file, int start, int limit) {
  Clip clip;
  clip.name = name;
  char line[128] = {};
  FILE* probe = popen(("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate -of "
                       "csv=p=0 '" + file + "'").c_str(), "r");
  int num = 0, den = 1;
  if (probe && std::fgets(line, sizeof(line), probe)) std::sscanf(line, "%d,%d,%d/%d", &clip.width, &clip.height, &num, &den);
  if (probe) pclose(probe);
  if (clip.width <= 0 || clip.height <= 0 || num <= 0 || den <= 0) {
    clip.error = "cannot read " + file;
    return clip;
  }
  clip.rate = static_cast<double>(num) / den;
  const std::string raw = (Work() / (name + ".rgba")).string();
  const std::string from = start > 0 ? " -vf \"select=gte(n\\," + std::to_string(start) + ")\" -vsync 0" : "";
  if (Run("ffmpeg -nostdin -v error -y -i '" + file + "'" + from + " -frames:v " + std::to_string(limit) +
          " -f rawvideo -pix_fmt rgba '" + raw + "'") != 0) {
    clip.error = "cannot decode " + file;
    return clip;
  }
  clip.frames = ReadRaw(raw, clip.width, clip.height, limit);
  fs::remove(raw);
  if (static_cast<int>(clip.frames.size()) < 5) clip.error = file + " holds too few frames";
  return clip;
}

// The ffmpeg tool's test sources in motion, `speed` whole pixels per frame times the base motion,
// scaled to width x height at the end.
Clip MakeSynthetic(const std::string& name, int speed, int width, int height) {
  const fs::path fractal = Work() / "fractal.png";
  const fs::path file = Work() / (name + ".mkv");
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  auto per = [speed](int pixels) { return std::to_string(pixels * speed) + "*n"; };
  // The fractal is rendered at twice the size and averaged down, as a camera's optics would
  // band-limit it; every motion is whole pixels per frame (even, for the chroma planes).
  const bool made =
      (fs::exists(fractal) ||
       Run("ffmpeg -nostdin -v error -y -f lavfi -i \"mandelbrot=s=5200x3000:start_scale=1.2:end_scale=1.2:"
           "start_x=-0.745:start_y=0.11:maxiter=500\" -frames:v 1 -vf scale=2600:1500:flags=area '" +
           fractal.string() + "'") == 0) &&
      Run("ffmpeg -nostdin -v error -y -loop 1 -framerate 50 -t 1 -i '" + fractal.string() +
          "' -f lavfi -i testsrc2=s=480x270:r=50:d=1 -f lavfi -i smptehdbars=s=300x200:r=50:d=1 -filter_complex "
          "\"[0]format=yuv420p,crop=1920:1080:x='40+" + per(4) + "':y='20+" + per(2) + "'[bg];[bg][1]overlay=x='1300-" +
          per(6) + "':y='120+" + per(2) + "'[a];[a][2]overlay=x='100+" + per(10) + "':y='500-" + per(2) +
          "'[o];[o]drawtext=fontfile=" + std::string(font) +
          ":text='Zentiq motion 0123456789':fontsize=90:fontcolor=white:box=1:boxcolor=black@0.6:"
          "x='1900-" + per(12) + "':y=860,scale=" + std::to_string(width) + ":" + std::to_string(height) +
          ":flags=area,format=yuv420p\" -frames:v " + std::to_string(kFrames) +
          " -c:v libx264 -qp 0 -preset ultrafast '" + file.string() + "'") == 0;
  if (!made) {
    Clip failed;
    failed.error = "the ffmpeg tool could not make the synthetic clip";
    return failed;
  }
  Clip clip = DecodeClip(name, file.string(), 0, kFrames);
  fs::remove(file);
  return clip;
}

fs::path ClipFolder() {
  const char* deps = std::getenv("ZENTIQ_DEPS_CACHE");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const fs::path root = deps    ? fs::path(deps)
                        : cache ? fs::path(cache) / "zentiq-deps"
                                : fs::path(home ? home : "") / ".cache/zentiq-deps";
  return root / "bench-clips";
}

// One stretch the bench measures. Which are held out was settled before the model's constants
// were chosen; the synthetic fast pan was looked at once before that and counts as tuned on.
struct Stretch {
  const char* name;
  const char* file;  // in the clip folder; null for a synthetic clip
  int start;         // the first frame of a real clip
  int speed;         // the synthetic clip's motion, times that of the 1080p one
  int width, height;  // the synthetic clip's size
  const char* what;
  bool heldOut;
};

constexpr Stretch kStretches[] = {
    {"synthetic", nullptr, 0, 1, 1920, 1080, "1080p50, test sources in motion", false},
    {"synthetic-fast", nullptr, 0, 4, 960, 540, "960x540 50 fps, four times the motion", false},
    {"synthetic-540", nullptr, 0, 1, 960, 540, "960x540 50 fps, the 1080p clip's motion", true},
    {"box-still", "box.mp4", 0, 0, 0, 0, "30 fps, a box held by hand, small motion", false},
    {"poster-pan", "cube.mpeg", 0, 0, 0, 0, "25 fps, a camera panning over a poster", false},
    {"hand-held", "mire-2.mkv", 0, 0, 0, 0, "25 fps, a hand-held camera, a target before a street", false},
    {"box-moving", "box.mp4", 200, 0, 0, 0, "30 fps, a box moved by hand, large motion", true},
    {"cup", "cup.mp4", 0, 0, 0, 0, "27 fps, a cup moved by hand against a plain wall", true},
    {"desk", "mbt-cube.mkv", 0, 0, 0, 0, "25 fps, a camera moving slowly round a cube, a hand coming in", true},
    {"people", "vtest.avi", 0, 0, 0, 0, "10 fps, people walking", true},
    {"night-city", "cityCC0.mpg", 0, 0, 0, 0, "25 fps, office towers at night, the camera tilting", true},
    {"phone-dog", "phone-dog.mp4", 0, 0, 0, 0, "30 fps, a phone's clip of a dog on a floor, small motion", true},
    // Found after the model was settled.
    {"talking", "talking.mp4", 100, 0, 0, 0, "30 fps, a man talking to the camera, small motion", true},
    {"robot-arm", "robot-arm.mp4", 400, 0, 0, 0, "24 fps, a robot arm on a desk, captions coming and going", true},
    {"laser-fast", "laser-cutter.mp4", 0, 0, 0, 0, "30 fps, a laser cutter's head, sped up: very large motion", true},
    // Its pairs' coarse likeness was looked at to set the scene test's coarse threshold.
    {"underwater", "diver.mkv", 0, 0, 0, 0, "16.7 fps, under water, bubbles", false},
};

Clip LoadStretch(const Stretch& stretch) {
  Clip clip;
  if (!stretch.file) {
    clip = MakeSynthetic(stretch.name, stretch.speed, stretch.width, stretch.height);
  } else {
    const fs::path file = ClipFolder() / stretch.file;
    if (!fs::is_regular_file(file)) {
      clip.error = file.string() + " is missing: run scripts/bench-clips.sh";
      return clip;
    }
    clip = DecodeClip(stretch.name, file.string(), stretch.start, kFrames);
  }
  clip.label = std::string(stretch.name) + " (" + stretch.what + (stretch.heldOut ? "; held out)" : "; tuned on)");
  return clip;
}

// The stretch asked for last, decoded once for its three ways (which run one after another).
const Clip& StretchClip(const Stretch& stretch) {
  static std::string name;
  static Clip clip;
  if (name != stretch.name) {
    clip = Clip();
    clip = LoadStretch(stretch);
    name = stretch.name;
  }
  return clip;
}

// The file of ZENTIQ_BENCH_CAMERA_CLIP, from frame ZENTIQ_BENCH_CAMERA_START.
const Clip& OwnClip() {
  static const Clip clip = [] {
    const char* file = std::getenv("ZENTIQ_BENCH_CAMERA_CLIP");
    const char* start = std::getenv("ZENTIQ_BENCH_CAMERA_START");
    Clip c;
    if (!file || !fs::is_regular_file(file)) {
      c.error = "set ZENTIQ_BENCH_CAMERA_CLIP to measure a clip of your own";
      return c;
    }
    c = DecodeClip("own", file, start ? std::max(0, std::atoi(start)) : 0, kFrames);
    c.label = std::string("own clip ") + file;
    return c;
  }();
  return clip;
}

double Psnr(const cv::Mat& a, const cv::Mat& b) {
  double sum = 0;
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* p = a.ptr<uint8_t>(y);
    const uint8_t* q = b.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(p[x * 4 + c]) - q[x * 4 + c];
        sum += d * d;
      }
  }
  const double mse = sum / (3.0 * a.rows * a.cols);
  return mse <= 0 ? 99.0 : std::min(99.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

double Ssim(const cv::Mat& a, const cv::Mat& b) {
  auto grey = [](const cv::Mat& rgba) {
    auto mat = std::make_shared<cv::Mat>();
    cv::cvtColor(rgba, *mat, cv::COLOR_RGBA2GRAY);
    return CVFrame::Create(mat);
  };
  return GetSSIM(nullptr, grey(a), grey(b));
}

// Restored frames (one per dropped frame 1, 3, ...) scored against the dropped originals.
void Report(benchmark::State& state, const Clip& clip, const std::vector<cv::Mat>& restored, double seconds) {
  double psnr = 0, ssim = 0;
  size_t n = 0;
  for (size_t k = 0; k < restored.size() && 2 * k + 1 < clip.frames.size(); ++k, ++n) {
    psnr += Psnr(restored[k], clip.frames[2 * k + 1]);
    ssim += Ssim(restored[k], clip.frames[2 * k + 1]);
  }
  if (n == 0) {
    state.SkipWithError("nothing was restored");
    return;
  }
  state.counters["psnr_db"] = psnr / n;
  state.counters["ssim"] = ssim / n;
  state.counters["fps"] = seconds > 0 ? n / seconds : 0;
  state.counters["frames"] = static_cast<double>(n);
  state.counters["width"] = clip.width;
  state.SetLabel(clip.label);
}

// Kept pairs whose middle frame every way restores: minterpolate leaves out the last one.
size_t Pairs(const Clip& clip) { return (clip.frames.size() - 1) / 2 - 1; }

// The catalogue's input sizes, as the packer lists them.
std::vector<std::pair<int, int>> ListedSizes(std::string& error) {
  std::vector<std::pair<int, int>> sizes;
  const std::string path = BundlePath() + "/config/ip_onnx_config.json";
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("arguments") || !doc["arguments"].IsObject() ||
      !doc["arguments"].HasMember("resolution") || !doc["arguments"]["resolution"].IsArray()) {
    error = path + " lists no sizes: run scripts/pack-models.sh";
    return sizes;
  }
  for (const auto& value : doc["arguments"]["resolution"].GetArray()) {
    int w = 0, h = 0;
    if (value.IsString() && std::sscanf(value.GetString(), "%dx%d", &w, &h) == 2) sizes.emplace_back(w, h);
  }
  if (sizes.empty()) error = path + " lists no sizes";
  return sizes;
}

// The effect's model choice among the listed sizes, and the shipped file for every key.
class ShippedImageAI : public ImageAI {
 public:
  using ImageAI::GetModelKey;
  explicit ShippedImageAI(std::vector<std::pair<int, int>> sizes) : sizes_(std::move(sizes)) {}
  ImageAIPlatform GetModelPlatform(const std::string&, const std::vector<ImageAIPlatform>&) override {
    return ONNXRuntime;
  }
  int32_t GetPriorityDevice() override { return -1; }
  ImageAIMemory GetPriorityMemory() override { return {}; }
  ModelKey GetModelKey(std::shared_ptr<VideoAIEffect> chooser, const ModelParams& params, const PairF& size,
                       int32_t device, const ImageAIMemory& memory) override {
    int width = -1, height = -1;
    ImageAIPlatform platform = ONNXRuntime;
    if (chooser) chooser->CalculateTileSize(params, size, sizes_, &platform, device, &memory, false, &width, &height);
    return ModelKey(params.category, "flownet", width, height, 1, params, -1, memory, ONNXRuntime);
  }

 private:
  std::vector<std::pair<int, int>> sizes_;
};

// The clip, or the benchmark skipped with the reason there is none.
const Clip* Ready(benchmark::State& state, const Clip& clip) {
  KeepToCores();
  if (!clip.error.empty()) {
    state.SkipWithError(clip.error.c_str());
    return nullptr;
  }
  return &clip;
}

// The clip and the catalogue's input sizes, or the benchmark skipped with the reason there are none.
const Clip* ReadyWithSizes(benchmark::State& state, const Clip& source, std::vector<std::pair<int, int>>& sizes) {
  const Clip* clip = Ready(state, source);
  if (!clip) return nullptr;
  std::string error;
  sizes = ListedSizes(error);
  if (sizes.empty()) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  return clip;
}

// The picture halfway between two host frames, as a host RGBA picture; empty on failure. The kept
// frames before and after the pair (when there are) go with it, as an export of the kept frames
// has them.
cv::Mat Halfway(BenchInterpolationRig& rig, const cv::Mat& first, const cv::Mat& second,
                const cv::Mat* before = nullptr, const cv::Mat* after = nullptr) {
  const std::shared_ptr<VideoFrame> frame0 = rig.Upload(first);
  const std::shared_ptr<VideoFrame> frame1 = rig.Upload(second);
  return rig.Download(rig.Interpolate(frame0, frame1, before ? rig.Upload(*before) : nullptr,
                                      after ? rig.Upload(*after) : nullptr));
}

void Flownet(benchmark::State& state, const Clip& source) {
  std::vector<std::pair<int, int>> sizes;
  const Clip* clip = ReadyWithSizes(state, source, sizes);
  if (!clip) return;
  BenchInterpolationRig rig("FrameInterpolationQualityBench", std::make_unique<ShippedImageAI>(sizes), "flownet",
                            PairF(clip->width, clip->height),
                            /*skipTransitions=*/std::getenv("ZENTIQ_BENCH_NO_SCENE_TEST") == nullptr);
  if (rig.Error()) {
    state.SkipWithError(rig.Error());
    return;
  }
  // The first frame loads the model and links the GL programs: not timed, not scored twice.
  if (Halfway(rig, clip->frames[0], clip->frames[2]).empty()) {
    state.SkipWithError("the effect made no frame");
    return;
  }
  for (auto _ : state) {
    std::vector<cv::Mat> restored;
    const auto start = Clock::now();
    for (size_t k = 0; k < Pairs(*clip); ++k) {
      const cv::Mat* before = k > 0 ? &clip->frames[2 * k - 2] : nullptr;
      const cv::Mat* after = 2 * k + 4 < clip->frames.size() ? &clip->frames[2 * k + 4] : nullptr;
      cv::Mat frame = Halfway(rig, clip->frames[2 * k], clip->frames[2 * k + 2], before, after);
      if (frame.empty()) {
        state.SkipWithError("the effect made no frame");
        return;
      }
      restored.push_back(std::move(frame));
    }
    Report(state, *clip, restored, std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// The shipped model alone on the engine's ONNX Runtime back-end, at the input size the catalogue
// picks for the clip: frames on the model's canvas, top left, mirrored beyond them, and the result
// converted to 8 bits, as the effect's host path does.
class ModelAlone {
 public:
  // Empty, or why the model cannot run on the clip's frames.
  std::string Load(const Clip& clip, const std::vector<std::pair<int, int>>& sizes) {
    clip_ = &clip;
    ModelParams params;
    params.options["style"] = "flownet";
    const ImageAIPlatform platform = ONNXRuntime;
    auto effect = std::dynamic_pointer_cast<VideoFrameInterpolation>(
        std::make_shared<VideoFrameInterpolationResource>()->CreateEffect(nullptr));
    effect->CalculateTileSize(params, PairF(clip.width, clip.height), sizes, &platform, -1, nullptr, false, &width_,
                              &height_);
    if (width_ < clip.width || height_ < clip.height || width_ > 2 * clip.width || height_ > 2 * clip.height)
      return "the catalogue has no size that holds the clip and that mirroring it fills";
    OnnxModelFile file("flownet");
    const ModelFile::Bytes bytes = file.GetModelFile(0);
    if (!bytes.first || !backEnd_.LoadModel(bytes.first, bytes.second, -1, 0)) return "the model does not load";
    for (size_t i = 0; i < clip.frames.size(); i += 2) kept_.push_back(Planes(clip.frames[i]));
    output_.resize(Count());
    return "";
  }

  // The picture at t between kept frames k and k + 1, left in the output planes.
  bool Run(size_t k, float t) {
    const std::vector<int64_t> dims{1, 3, height_, width_};
    auto tensor = [](const char* name, std::vector<int64_t> shape, float* data, size_t n) {
      IImageAIInference::Data d;
      d.name = name;
      d.dims = std::move(shape);
      d.data = data;
      d.size = n * sizeof(float);
      return d;
    };
    std::vector<IImageAIInference::Data> inputs{tensor("BrevantoInputImg0", dims, kept_[k].data(), Count()),
                                                tensor("BrevantoInputImg1", dims, kept_[k + 1].data(), Count()),
                                                tensor("BrevantoInputTimestep", {1}, &t, 1)};
    std::vector<IImageAIInference::Data> outputs{tensor("BrevantoOutput", dims, output_.data(), Count())};
    return backEnd_.DoInference(inputs, outputs);
  }

  // The last run's picture at the clip's size.
  cv::Mat Picture() const {
    cv::Mat picture(clip_->height, clip_->width, CV_8UC4);
    chw2rgba_rows_region(clip_->width, clip_->height, output_.data(), width_, height_, picture.data,
                         static_cast<int64_t>(picture.step[0]), 255.0);
    return picture;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  size_t Count() const { return static_cast<size_t>(3) * width_ * height_; }
  std::vector<float> Planes(const cv::Mat& frame) const {
    std::vector<float> p(Count());
    hwc2chw_rows_mirror_padded(3, 4, clip_->width, clip_->height, frame.data, static_cast<int64_t>(frame.step[0]),
                               p.data(), width_, height_, 1.0 / 255);
    return p;
  }

  const Clip* clip_ = nullptr;
  int width_ = -1, height_ = -1;
  InferenceOnnx backEnd_;
  std::vector<std::vector<float>> kept_;
  std::vector<float> output_;
};

// The clip with the model loaded for it, or the benchmark skipped with the reason there is none.
const Clip* ReadyModel(benchmark::State& state, const Clip& source, ModelAlone& model) {
  std::vector<std::pair<int, int>> sizes;
  const Clip* clip = ReadyWithSizes(state, source, sizes);
  if (!clip) return nullptr;
  if (const std::string error = model.Load(*clip, sizes); !error.empty()) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  return clip;
}

// The model alone, for the frame rate the graph reaches without the effect's GL fitting and host
// transfers; not scored (the effect's figures are).
void FlownetModelOnly(benchmark::State& state, const Clip& source) {
  ModelAlone model;
  const Clip* clip = ReadyModel(state, source, model);
  if (!clip) return;
  if (!model.Run(0, 0.5f)) {
    state.SkipWithError("the model did not run");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    for (size_t k = 0; k < Pairs(*clip); ++k) {
      if (!model.Run(k, 0.5f)) {
        state.SkipWithError("the model did not run");
        return;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["fps"] = static_cast<double>(Pairs(*clip)) / seconds;
    state.counters["model_width"] = model.Width();
    state.counters["model_height"] = model.Height();
    state.SetLabel(clip->name + ", model alone");
  }
}

// Whether a stretch's dropped frames lie halfway between their neighbours, as the three ways
// assume: each is restored by the model alone and by the blend at every t from 0 to 1 in tenths,
// and scored at the t that suits it best. On frames taken at an even pace that t is near 0.5 and
// the best scores are the halfway ones; on a clip sped up by dropping frames it is not, and the
// best scores show each way as it would do if it knew when the frame was taken. Counters:
// psnr_half_db and psnr_best_db (the model), blend_half_db and blend_best_db, off_middle (frames
// whose best t for the blend lies outside 0.3..0.7).
void TimeSweep(benchmark::State& state, const Clip& source) {
  ModelAlone model;
  const Clip* clip = ReadyModel(state, source, model);
  if (!clip) return;
  for (auto _ : state) {
    double half = 0, best = 0, blendHalf = 0, blendBest = 0;
    int offMiddle = 0;
    for (size_t k = 0; k < Pairs(*clip); ++k) {
      const cv::Mat& dropped = clip->frames[2 * k + 1];
      double bestHere = 0, blendBestHere = 0;
      int blendTenth = 5;
      for (int tenth = 0; tenth <= 10; ++tenth) {
        const float t = tenth / 10.0f;
        if (!model.Run(k, t)) {
          state.SkipWithError("the model did not run");
          return;
        }
        const double score = Psnr(model.Picture(), dropped);
        cv::Mat blend;
        cv::addWeighted(clip->frames[2 * k], 1.0 - t, clip->frames[2 * k + 2], t, 0.0, blend);
        const double blendScore = Psnr(blend, dropped);
        if (tenth == 5) half += score, blendHalf += blendScore;
        bestHere = std::max(bestHere, score);
        if (blendScore > blendBestHere) blendBestHere = blendScore, blendTenth = tenth;
      }
      best += bestHere;
      blendBest += blendBestHere;
      if (blendTenth < 3 || blendTenth > 7) ++offMiddle;
    }
    const double n = static_cast<double>(Pairs(*clip));
    state.counters["psnr_half_db"] = half / n;
    state.counters["psnr_best_db"] = best / n;
    state.counters["blend_half_db"] = blendHalf / n;
    state.counters["blend_best_db"] = blendBest / n;
    state.counters["off_middle"] = offMiddle;
    state.counters["frames"] = n;
    state.SetLabel(clip->label);
  }
}

// The ffmpeg tool on the kept frames at half the rate, brought back to the rate through filter;
// its output frames and its wall time.
std::vector<cv::Mat> FfmpegRestore(const Clip& clip, const std::string& filter, double& seconds) {
  const fs::path kept = Work() / (clip.name + "-kept.rgba");
  {
    std::ofstream out(kept, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < clip.frames.size(); i += 2)
      out.write(reinterpret_cast<const char*>(clip.frames[i].data), static_cast<std::streamsize>(clip.frames[i].total() * 4));
  }
  const fs::path restored = Work() / (clip.name + "-restored.rgba");
  char rates[64];
  std::snprintf(rates, sizeof(rates), "%.6f", clip.rate / 2);
  const std::string size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
  const auto start = Clock::now();
  const int status = Run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba -s " + size + " -r " + rates + " -i '" +
                         kept.string() + "' -vf \"" + filter + "\" -f rawvideo -pix_fmt rgba '" + restored.string() + "'");
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) return {};
  return ReadRaw(restored.string(), clip.width, clip.height, static_cast<int>(clip.frames.size()) + 4);
}

void Minterpolate(benchmark::State& state, const Clip& source) {
  const Clip* clip = Ready(state, source);
  if (!clip) return;
  char filter[96];
  std::snprintf(filter, sizeof(filter), "minterpolate=fps=%.6f:mi_mode=mci", clip->rate);
  for (auto _ : state) {
    double seconds = 0, plainSeconds = 0;
    std::vector<cv::Mat> out = FfmpegRestore(*clip, filter, seconds);
    // The same ffmpeg run without the filter's work: reading and writing the frames.
    char plain[96];
    std::snprintf(plain, sizeof(plain), "fps=%.6f", clip->rate);
    FfmpegRestore(*clip, plain, plainSeconds);
    std::vector<cv::Mat> restored;
    for (size_t k = 0; k < Pairs(*clip) && 2 * k + 1 < out.size(); ++k) restored.push_back(out[2 * k + 1]);
    if (restored.size() != Pairs(*clip)) {
      state.SkipWithError("minterpolate made too few frames");
      return;
    }
    Report(state, *clip, restored, std::max(1e-6, seconds - plainSeconds));
  }
}

void Blend(benchmark::State& state, const Clip& source) {
  const Clip* clip = Ready(state, source);
  if (!clip) return;
  for (auto _ : state) {
    std::vector<cv::Mat> restored;
    const auto start = Clock::now();
    for (size_t k = 0; k < Pairs(*clip); ++k) {
      cv::Mat frame;
      cv::addWeighted(clip->frames[2 * k], 0.5, clip->frames[2 * k + 2], 0.5, 0.0, frame);
      restored.push_back(std::move(frame));
    }
    Report(state, *clip, restored, std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// Per stretch, the three ways one after another (so each is decoded once); the model alone
// after the 1080p clip's.
const bool kRegistered = [] {
  for (const Stretch& stretch : kStretches) {
    const std::string name = std::string("BM_") + stretch.name;
    const Stretch* which = &stretch;
    benchmark::RegisterBenchmark((name + "/flownet").c_str(), [which](benchmark::State& state) {
      Flownet(state, StretchClip(*which));
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    if (stretch.width == 1920)
      benchmark::RegisterBenchmark((name + "/flownet_model_only").c_str(), [which](benchmark::State& state) {
        FlownetModelOnly(state, StretchClip(*which));
      })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark((name + "/minterpolate").c_str(), [which](benchmark::State& state) {
      Minterpolate(state, StretchClip(*which));
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark((name + "/blend").c_str(), [which](benchmark::State& state) {
      Blend(state, StretchClip(*which));
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    if (std::getenv("ZENTIQ_BENCH_TIME_SWEEP"))
      benchmark::RegisterBenchmark((name + "/time_sweep").c_str(), [which](benchmark::State& state) {
        TimeSweep(state, StretchClip(*which));
      })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
  if (std::getenv("ZENTIQ_BENCH_CAMERA_CLIP")) {
    benchmark::RegisterBenchmark("BM_own/flownet", [](benchmark::State& state) { Flownet(state, OwnClip()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_own/minterpolate", [](benchmark::State& state) { Minterpolate(state, OwnClip()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_own/blend", [](benchmark::State& state) { Blend(state, OwnClip()); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
  return true;
}();

}  // namespace
