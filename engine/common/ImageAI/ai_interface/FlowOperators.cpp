#include "common/ImageAI/ai_interface/FlowOperators.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Base/RaceDetectorHandOver.h"

namespace flow_operators {
namespace {

// ONNX Runtime's intra-op pool hands the tasks out and their ends back in code ThreadSanitizer
// does not see: the two hand-overs are told to it, so that what the inference thread wrote before
// a kernel is ordered before its tasks, and what the tasks wrote before what runs after the kernel.
inline void HandOver(void* at) { RaceDetectorHandOver(at); }
inline void TakeOver(void* at) { RaceDetectorTakeOver(at); }

// Rows of output one task of the intra-op pool computes: small enough that a core slowed by
// other work hands the rest of the frame to the one that is free, large enough that handing out
// tasks costs nothing measurable.
constexpr int64_t kRowsPerTask = 8;

// The two source nodes of an output position along one axis and their weights, as the runtime's
// linear Resize computes them (same float operations, so the same numbers).
struct Taps {
  std::vector<int64_t> first, second;
  std::vector<float> toFirst, toSecond;  // weight of the first node is toSecond, as in the runtime
};

Taps LinearTaps(int64_t outLength, int64_t inLength, bool alignCorners) {
  Taps taps;
  taps.first.resize(outLength);
  taps.second.resize(outLength);
  taps.toFirst.resize(outLength);
  taps.toSecond.resize(outLength);
  const float scale = static_cast<float>(outLength) / static_cast<float>(inLength);
  for (int64_t o = 0; o < outLength; ++o) {
    float at;
    if (alignCorners)
      at = outLength == 1 ? 0.0f
                          : static_cast<float>(o) * static_cast<float>(inLength - 1) / static_cast<float>(outLength - 1);
    else
      at = (static_cast<float>(o) + 0.5f) / scale - 0.5f;
    at = std::max(0.0f, std::min(at, static_cast<float>(inLength - 1)));
    const int64_t a = std::min(static_cast<int64_t>(at), inLength - 1);
    const int64_t b = std::min(a + 1, inLength - 1);
    float da = std::fabs(at - static_cast<float>(a)), db = std::fabs(at - static_cast<float>(b));
    if (a == b) da = db = 0.5f;
    taps.first[o] = a;
    taps.second[o] = b;
    taps.toFirst[o] = da;
    taps.toSecond[o] = db;
  }
  return taps;
}

// Keys' cubic convolution with a = -0.75, the runtime's GridSample coefficients for an offset x in
// [0, 1) from the second of four taps.
void CubicCoefficients(float x, float c[4]) {
  constexpr float a = -0.75f;
  x = std::fabs(x);
  c[0] = ((a * (x + 1) - 5 * a) * (x + 1) + 8 * a) * (x + 1) - 4 * a;
  c[1] = ((a + 2) * x - (a + 3)) * x * x + 1;
  c[2] = ((a + 2) * (1 - x) - (a + 3)) * (1 - x) * (1 - x) + 1;
  c[3] = ((a * (2 - x) - 5 * a) * (2 - x) + 8 * a) * (2 - x) - 4 * a;
}

// floor for the positions the kernels hold within a few pixels of the picture: std::floor is a
// library call on the baseline x86-64 instruction set, and the warps take two per sample.
inline int64_t Floor(float x) {
  const int64_t i = static_cast<int64_t>(x);
  return static_cast<float>(i) > x ? i - 1 : i;
}

std::string Shape(const std::vector<int64_t>& dims) {
  std::string out = "[";
  for (size_t i = 0; i < dims.size(); ++i) out += (i ? "," : "") + std::to_string(dims[i]);
  return out + "]";
}

bool Positive(const std::vector<int64_t>& dims) {
  return std::all_of(dims.begin(), dims.end(), [](int64_t d) { return d > 0; });
}

int64_t ElementCount(const std::vector<int64_t>& dims) {
  int64_t count = 1;
  for (int64_t d : dims) count *= d;
  return count;
}

struct Failure : std::exception {
  explicit Failure(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// Runs body(first, end) over [0, rows) in blocks of perTask rows on the session's intra-op threads.
template <typename Body>
void ForRows(const Ort::KernelContext& context, int64_t rows, Body& body, int64_t perTask = kRowsPerTask) {
  struct Job {
    Body* body;
    int64_t rows, perTask;
    std::thread::id caller;
  } job{&body, rows, perTask, std::this_thread::get_id()};
  const size_t tasks = static_cast<size_t>((rows + perTask - 1) / perTask);
  HandOver(&job);
  context.ParallelFor(
      [](void* data, size_t task) {
        TakeOver(data);
        Job& j = *static_cast<Job*>(data);
        // The runtime's own thread, not the caller's, which keeps its name.
        if (std::this_thread::get_id() != j.caller) RaceDetectorOursRanHere();
        const int64_t first = static_cast<int64_t>(task) * j.perTask;
        (*j.body)(first, std::min(first + j.perTask, j.rows));
        HandOver(data);
      },
      tasks, 0, &job);
  TakeOver(&job);
}

// Turns what the body throws into the status the runtime reports as the node's failure.
template <typename Body>
OrtStatusPtr Guarded(const char* op, Body&& body) {
  try {
    body();
    return nullptr;
  } catch (const Ort::Exception& e) {
    return Ort::Status((std::string(op) + ": " + e.what()).c_str(), e.GetOrtErrorCode()).release();
  } catch (const std::exception& e) {
    return Ort::Status((std::string(op) + ": " + e.what()).c_str(), ORT_INVALID_ARGUMENT).release();
  }
}

// A warp's two inputs, checked: pictures [N,C,H,W] and a grid of positions [N,h,w,2] for each.
struct WarpInput {
  std::vector<int64_t> imageDims, gridDims;
  const float* image;
  const float* grid;
};

WarpInput WarpInputs(Ort::KernelContext& context) {
  Ort::ConstValue imageValue = context.GetInput(0), gridValue = context.GetInput(1);
  WarpInput in{imageValue.GetTensorTypeAndShapeInfo().GetShape(), gridValue.GetTensorTypeAndShapeInfo().GetShape(),
               nullptr, nullptr};
  const std::vector<int64_t>& imageDims = in.imageDims;
  const std::vector<int64_t>& gridDims = in.gridDims;
  if (imageDims.size() != 4 || gridDims.size() != 4 || gridDims[3] != 2 || gridDims[0] != imageDims[0] ||
      !Positive(imageDims) || !Positive(gridDims))
    throw Failure("an image " + Shape(imageDims) + " and a grid " + Shape(gridDims) + " are not [N,C,H,W] and [N,h,w,2]");
  in.image = imageValue.GetTensorData<float>();
  in.grid = gridValue.GetTensorData<float>();
  return in;
}

struct UpsampledWarpKernel {
  OrtStatusPtr ComputeV2(OrtKernelContext* raw) {
    return Guarded("UpsampledWarp", [&] {
      Ort::KernelContext context(raw);
      const auto [imageDims, gridDims, image, grid] = WarpInputs(context);
      const int64_t batch = imageDims[0], channels = imageDims[1], height = imageDims[2], width = imageDims[3];
      const int64_t gridHeight = gridDims[1], gridWidth = gridDims[2];
      float* out = context.GetOutput(0, imageDims).GetTensorMutableData<float>();
      const Taps across = LinearTaps(width, gridWidth, true), down = LinearTaps(height, gridHeight, true);
      const float widthF = static_cast<float>(width), heightF = static_cast<float>(height);
      const int64_t plane = height * width;

      auto rows = [&](int64_t first, int64_t end) {
        for (int64_t row = first; row < end; ++row) {
          const int64_t n = row / height, oy = row % height;
          const float* g = grid + n * gridHeight * gridWidth * 2;
          const float* above = g + down.first[oy] * gridWidth * 2;
          const float* below = g + down.second[oy] * gridWidth * 2;
          const float dy1 = down.toFirst[oy], dy2 = down.toSecond[oy];
          const float* source = image + n * channels * plane;
          float* target = out + n * channels * plane + oy * width;
          for (int64_t ox = 0; ox < width; ++ox) {
            const int64_t a = across.first[ox] * 2, b = across.second[ox] * 2;
            const float dx1 = across.toFirst[ox], dx2 = across.toSecond[ox];
            const float gx = dx2 * dy2 * above[a] + dx1 * dy2 * above[b] + dx2 * dy1 * below[a] + dx1 * dy1 * below[b];
            const float gy = dx2 * dy2 * above[a + 1] + dx1 * dy2 * above[b + 1] + dx2 * dy1 * below[a + 1] +
                             dx1 * dy1 * below[b + 1];
            // Pixel centres at (2i + 1) / n - 1. The border is repeated tap by tap, as the runtime
            // does: three pixels past an edge every tap is the edge pixel, so positions are held
            // there, which also keeps a NaN or an infinity from making the indices undefined.
            float x = ((gx + 1) * widthF - 1) / 2.0f, y = ((gy + 1) * heightF - 1) / 2.0f;
            if (!(x > -3.0f)) x = -3.0f;
            if (!(x < widthF + 2)) x = widthF + 2;
            if (!(y > -3.0f)) y = -3.0f;
            if (!(y < heightF + 2)) y = heightF + 2;
            const int64_t x0 = Floor(x) - 1, y0 = Floor(y) - 1;
            float cx[4], cy[4];
            CubicCoefficients(x - static_cast<float>(x0) - 1, cx);
            CubicCoefficients(y - static_cast<float>(y0) - 1, cy);
            int64_t columns[4], offsets[4];
            for (int k = 0; k < 4; ++k) {
              columns[k] = std::clamp<int64_t>(x0 + k, 0, width - 1);
              offsets[k] = std::clamp<int64_t>(y0 + k, 0, height - 1) * width;
            }
            for (int64_t c = 0; c < channels; ++c) {
              const float* p = source + c * plane;
              float v[4];
              for (int k = 0; k < 4; ++k) {
                const float* r = p + offsets[k];
                v[k] = cx[0] * r[columns[0]] + cx[1] * r[columns[1]] + cx[2] * r[columns[2]] + cx[3] * r[columns[3]];
              }
              target[c * plane + ox] = cy[0] * v[0] + cy[1] * v[1] + cy[2] * v[2] + cy[3] * v[3];
            }
          }
        }
      };
      ForRows(context, batch * height, rows);
    });
  }
};

struct BilinearWarpKernel {
  OrtStatusPtr ComputeV2(OrtKernelContext* raw) {
    return Guarded("BilinearWarp", [&] {
      Ort::KernelContext context(raw);
      const auto [imageDims, gridDims, image, grid] = WarpInputs(context);
      const int64_t batch = imageDims[0], channels = imageDims[1], height = imageDims[2], width = imageDims[3];
      const int64_t outHeight = gridDims[1], outWidth = gridDims[2];
      const std::vector<int64_t> outDims{batch, channels, outHeight, outWidth};
      float* out = context.GetOutput(0, outDims).GetTensorMutableData<float>();
      const float widthF = static_cast<float>(width), heightF = static_cast<float>(height);
      const int64_t plane = height * width, outPlane = outHeight * outWidth;

      auto rows = [&](int64_t first, int64_t end) {
        for (int64_t row = first; row < end; ++row) {
          const int64_t n = row / outHeight, oy = row % outHeight;
          const float* g = grid + (n * outPlane + oy * outWidth) * 2;
          const float* source = image + n * channels * plane;
          float* target = out + n * channels * outPlane + oy * outWidth;
          for (int64_t ox = 0; ox < outWidth; ++ox) {
            float x = ((g[2 * ox] + 1) * widthF - 1) / 2.0f, y = ((g[2 * ox + 1] + 1) * heightF - 1) / 2.0f;
            // Past a pixel beyond an edge every tap is outside: zero. A NaN position is taken there
            // too, so that the indices stay defined.
            if (!(x > -2.0f)) x = -2.0f;
            if (!(x < widthF + 1)) x = widthF + 1;
            if (!(y > -2.0f)) y = -2.0f;
            if (!(y < heightF + 1)) y = heightF + 1;
            const int64_t x1 = Floor(x), y1 = Floor(y);
            const float fx = static_cast<float>(x1), fy = static_cast<float>(y1);
            const int64_t x2 = x1 + 1, y2 = y1 + 1;
            const float dx2 = static_cast<float>(x2) - x, dx1 = x - fx;
            const float dy2 = static_cast<float>(y2) - y, dy1 = y - fy;
            const bool left = x1 >= 0 && x1 < width, right = x2 >= 0 && x2 < width;
            const bool top = y1 >= 0 && y1 < height, bottom = y2 >= 0 && y2 < height;
            const float w11 = top && left ? dy2 * dx2 : 0.0f, w12 = top && right ? dy2 * dx1 : 0.0f;
            const float w21 = bottom && left ? dy1 * dx2 : 0.0f, w22 = bottom && right ? dy1 * dx1 : 0.0f;
            const int64_t i11 = (top ? y1 * width : 0) + (left ? x1 : 0), i12 = (top ? y1 * width : 0) + (right ? x2 : 0);
            const int64_t i21 = (bottom ? y2 * width : 0) + (left ? x1 : 0);
            const int64_t i22 = (bottom ? y2 * width : 0) + (right ? x2 : 0);
            for (int64_t c = 0; c < channels; ++c) {
              const float* p = source + c * plane;
              target[c * outPlane + ox] = w11 * p[i11] + w12 * p[i12] + w21 * p[i21] + w22 * p[i22];
            }
          }
        }
      };
      ForRows(context, batch * outHeight, rows);
    });
  }
};

struct BlockMatchKernel {
  explicit BlockMatchKernel(const OrtKernelInfo* info) {
    box = Ort::ConstKernelInfo(info).GetAttribute<int64_t>("box");
    // An odd window no wider than the search: what the graph's AveragePool takes.
    if (box < 1 || box > 31 || box % 2 == 0) throw Failure("BlockMatch: a box of " + std::to_string(box));
  }

  OrtStatusPtr ComputeV2(OrtKernelContext* raw) {
    return Guarded("BlockMatch", [&] {
      Ort::KernelContext context(raw);
      Ort::ConstValue referenceValue = context.GetInput(0), otherValue = context.GetInput(1),
                      penaltyValue = context.GetInput(2);
      const std::vector<int64_t> dims = referenceValue.GetTensorTypeAndShapeInfo().GetShape();
      const std::vector<int64_t> otherDims = otherValue.GetTensorTypeAndShapeInfo().GetShape();
      const std::vector<int64_t> penaltyDims = penaltyValue.GetTensorTypeAndShapeInfo().GetShape();
      if (dims.size() != 4 || otherDims != dims || !Positive(dims))
        throw Failure("pictures " + Shape(dims) + " and " + Shape(otherDims) + " are not two [N,C,H,W] alike");
      // The search reaches at most 64 pixels either way, so the work stays bounded.
      if (penaltyDims.size() != 2 || penaltyDims[0] != penaltyDims[1] || penaltyDims[0] % 2 == 0 ||
          penaltyDims[0] > 129)
        throw Failure("penalties " + Shape(penaltyDims) + " are not [2r+1,2r+1] with r at most 64");
      const int64_t batch = dims[0], channels = dims[1], height = dims[2], width = dims[3];
      const int64_t side = penaltyDims[0], radius = side / 2, half = box / 2;
      const float* reference = referenceValue.GetTensorData<float>();
      const float* other = otherValue.GetTensorData<float>();
      const float* penalties = penaltyValue.GetTensorData<float>();
      float* out = context.GetOutput(0, {batch, 2, height, width}).GetTensorMutableData<float>();
      const int64_t plane = height * width, blocks = (height + kRowsPerTask - 1) / kRowsPerTask;
      const float channelsF = static_cast<float>(channels);

      auto tasks = [&](int64_t first, int64_t end) {
        std::vector<float> mismatch, columns(static_cast<size_t>(width)), best, cost(static_cast<size_t>(width));
        std::vector<int32_t> choice;
        for (int64_t task = first; task < end; ++task) {
          const int64_t n = task / blocks, y0 = (task % blocks) * kRowsPerTask;
          const int64_t y1 = std::min(y0 + kRowsPerTask, height);
          const int64_t ya = std::max<int64_t>(0, y0 - half), yb = std::min(height, y1 + half);
          mismatch.assign(static_cast<size_t>((yb - ya) * width), 0.0f);
          best.assign(static_cast<size_t>((y1 - y0) * width), INFINITY);
          choice.assign(best.size(), 0);
          const float* ref = reference + n * channels * plane;
          const float* oth = other + n * channels * plane;
          for (int64_t i = 0; i < side; ++i) {
            const int64_t dy = i - radius;
            for (int64_t j = 0; j < side; ++j) {
              const int64_t dx = j - radius;
              const float penalty = penalties[i * side + j];
              // The channels' mean absolute difference, the other picture shifted by (dx, dy) with
              // its edges repeated.
              const int64_t inside0 = std::clamp<int64_t>(-dx, 0, width), inside1 = std::clamp<int64_t>(width - dx, inside0, width);
              for (int64_t y = ya; y < yb; ++y) {
                const int64_t sy = std::clamp<int64_t>(y + dy, 0, height - 1);
                float* m = mismatch.data() + (y - ya) * width;
                for (int64_t c = 0; c < channels; ++c) {
                  const float* r = ref + c * plane + y * width;
                  const float* o = oth + c * plane + sy * width;
                  for (int64_t x = 0; x < inside0; ++x) m[x] = (c ? m[x] : 0.0f) + std::fabs(o[0] - r[x]);
                  const float* shifted = o + dx;
                  if (c == 0)
                    for (int64_t x = inside0; x < inside1; ++x) m[x] = std::fabs(shifted[x] - r[x]);
                  else
                    for (int64_t x = inside0; x < inside1; ++x) m[x] += std::fabs(shifted[x] - r[x]);
                  for (int64_t x = inside1; x < width; ++x)
                    m[x] = (c ? m[x] : 0.0f) + std::fabs(o[width - 1] - r[x]);
                }
                for (int64_t x = 0; x < width; ++x) m[x] /= channelsF;
              }
              // The window's mean, over the pixels of it inside the picture.
              for (int64_t y = y0; y < y1; ++y) {
                const int64_t top = std::max<int64_t>(0, y - half), bottom = std::min(height - 1, y + half);
                std::fill(columns.begin(), columns.end(), 0.0f);
                for (int64_t yy = top; yy <= bottom; ++yy) {
                  const float* m = mismatch.data() + (yy - ya) * width;
                  for (int64_t x = 0; x < width; ++x) columns[x] += m[x];
                }
                const float rows = static_cast<float>(bottom - top + 1);
                float* b = best.data() + (y - y0) * width;
                int32_t* k = choice.data() + (y - y0) * width;
                // Whole windows away from the edges: a fixed sum the compiler spreads over vectors.
                const int64_t whole0 = std::min(half, width), whole1 = std::max(whole0, width - half);
                auto edge = [&](int64_t x) {
                  const int64_t left = std::max<int64_t>(0, x - half), right = std::min(width - 1, x + half);
                  float sum = 0.0f;
                  for (int64_t xx = left; xx <= right; ++xx) sum += columns[xx];
                  cost[x] = sum / (rows * static_cast<float>(right - left + 1)) + penalty;
                };
                for (int64_t x = 0; x < whole0; ++x) edge(x);
                const float area = rows * static_cast<float>(box);
                const float* cs = columns.data();
                for (int64_t x = whole0; x < whole1; ++x) {
                  float sum = 0.0f;
                  for (int64_t t = -half; t <= half; ++t) sum += cs[x + t];
                  cost[x] = sum / area + penalty;
                }
                for (int64_t x = whole1; x < width; ++x) edge(x);
                // The first displacement of the lowest cost, rows of displacements first.
                const int32_t index = static_cast<int32_t>(i * side + j);
                for (int64_t x = 0; x < width; ++x) {
                  const bool better = cost[x] < b[x];
                  b[x] = better ? cost[x] : b[x];
                  k[x] = better ? index : k[x];
                }
              }
            }
          }
          for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = 0; x < width; ++x) {
              const int32_t k = choice[(y - y0) * width + x];
              out[(n * 2 * height + y) * width + x] = static_cast<float>(k % side - radius);
              out[((n * 2 + 1) * height + y) * width + x] = static_cast<float>(k / side - radius);
            }
        }
      };
      // One task a block of rows of one picture: each has its own costs, so the search of one
      // displacement after another stays in the core's cache.
      ForRows(context, batch * blocks, tasks, 1);
    });
  }

  int64_t box = 0;
};

struct PooledDifferenceKernel {
  explicit PooledDifferenceKernel(const OrtKernelInfo* info) {
    size = Ort::ConstKernelInfo(info).GetAttribute<int64_t>("size");
    if (size < 1 || size > 64) throw Failure("PooledDifference: blocks of " + std::to_string(size));
  }

  OrtStatusPtr ComputeV2(OrtKernelContext* raw) {
    return Guarded("PooledDifference", [&] {
      Ort::KernelContext context(raw);
      Ort::ConstValue aValue = context.GetInput(0), bValue = context.GetInput(1);
      const std::vector<int64_t> dims = aValue.GetTensorTypeAndShapeInfo().GetShape();
      const std::vector<int64_t> otherDims = bValue.GetTensorTypeAndShapeInfo().GetShape();
      if (dims.size() != 4 || otherDims != dims || !Positive(dims))
        throw Failure("pictures " + Shape(dims) + " and " + Shape(otherDims) + " are not two [N,C,H,W] alike");
      const int64_t batch = dims[0], channels = dims[1], height = dims[2], width = dims[3];
      const int64_t outHeight = (height + size - 1) / size, outWidth = (width + size - 1) / size;
      const float* a = aValue.GetTensorData<float>();
      const float* b = bValue.GetTensorData<float>();
      float* out = context.GetOutput(0, {batch, 1, outHeight, outWidth}).GetTensorMutableData<float>();
      const int64_t plane = height * width;
      const float channelsF = static_cast<float>(channels);

      auto rows = [&](int64_t first, int64_t end) {
        std::vector<float> block(static_cast<size_t>(outWidth)), mean(static_cast<size_t>(outWidth));
        for (int64_t row = first; row < end; ++row) {
          const int64_t n = row / outHeight, oy = row % outHeight;
          const int64_t top = oy * size, bottom = std::min(height, top + size);
          std::fill(mean.begin(), mean.end(), 0.0f);
          for (int64_t c = 0; c < channels; ++c) {
            std::fill(block.begin(), block.end(), 0.0f);
            // Row by row, each block's pixels in the order the runtime's AveragePool adds them.
            for (int64_t y = top; y < bottom; ++y) {
              const float* pa = a + (n * channels + c) * plane + y * width;
              const float* pb = b + (n * channels + c) * plane + y * width;
              for (int64_t ox = 0; ox < outWidth; ++ox) {
                const int64_t left = ox * size, right = std::min(width, left + size);
                float sum = block[ox];
                for (int64_t x = left; x < right; ++x) sum += std::fabs(pa[x] - pb[x]);
                block[ox] = sum;
              }
            }
            for (int64_t ox = 0; ox < outWidth; ++ox) {
              const int64_t left = ox * size, right = std::min(width, left + size);
              mean[ox] += block[ox] / static_cast<float>((bottom - top) * (right - left));
            }
          }
          float* o = out + (n * outHeight + oy) * outWidth;
          for (int64_t ox = 0; ox < outWidth; ++ox) o[ox] = mean[ox] / channelsF;
        }
      };
      ForRows(context, batch * outHeight, rows);
    });
  }

  int64_t size = 0;
};

struct UpsampledBlendKernel {
  OrtStatusPtr ComputeV2(OrtKernelContext* raw) {
    return Guarded("UpsampledBlend", [&] {
      Ort::KernelContext context(raw);
      Ort::ConstValue values[6] = {context.GetInput(0), context.GetInput(1), context.GetInput(2),
                                   context.GetInput(3), context.GetInput(4), context.GetInput(5)};
      const std::vector<int64_t> dims = values[0].GetTensorTypeAndShapeInfo().GetShape();
      if (dims.size() != 4 || !Positive(dims)) throw Failure("a picture " + Shape(dims) + " is not [N,C,H,W]");
      for (int k = 1; k < 4; ++k) {
        const std::vector<int64_t> other = values[k].GetTensorTypeAndShapeInfo().GetShape();
        if (other != dims) throw Failure("pictures " + Shape(dims) + " and " + Shape(other) + " differ");
      }
      const std::vector<int64_t> weightDims = values[4].GetTensorTypeAndShapeInfo().GetShape();
      if (weightDims.size() != 4 || weightDims[0] != 4 || weightDims[1] != 1 || !Positive(weightDims))
        throw Failure("weights " + Shape(weightDims) + " are not [4,1,h,w]");
      if (values[5].GetTensorTypeAndShapeInfo().GetElementCount() != 1)
        throw Failure("the offset is not one number");
      const int64_t height = dims[2], width = dims[3], planes = dims[0] * dims[1];
      const int64_t weightHeight = weightDims[2], weightWidth = weightDims[3];
      const float* pictures[4];
      for (int k = 0; k < 4; ++k) pictures[k] = values[k].GetTensorData<float>();
      const float* weights = values[4].GetTensorData<float>();
      const float offset = values[5].GetTensorData<float>()[0];
      float* out = context.GetOutput(0, dims).GetTensorMutableData<float>();
      const Taps across = LinearTaps(width, weightWidth, false), down = LinearTaps(height, weightHeight, false);
      const int64_t weightPlane = weightHeight * weightWidth;

      auto rows = [&](int64_t first, int64_t end) {
        std::vector<float> share(static_cast<size_t>(4 * width));
        for (int64_t oy = first; oy < end; ++oy) {
          const float dy1 = down.toFirst[oy], dy2 = down.toSecond[oy];
          for (int k = 0; k < 4; ++k) {
            const float* above = weights + k * weightPlane + down.first[oy] * weightWidth;
            const float* below = weights + k * weightPlane + down.second[oy] * weightWidth;
            float* s = share.data() + k * width;
            for (int64_t ox = 0; ox < width; ++ox) {
              const int64_t a = across.first[ox], b = across.second[ox];
              const float dx1 = across.toFirst[ox], dx2 = across.toSecond[ox];
              s[ox] = dx2 * dy2 * above[a] + dx1 * dy2 * above[b] + dx2 * dy1 * below[a] + dx1 * dy1 * below[b];
            }
          }
          const float *s0 = share.data(), *s1 = s0 + width, *s2 = s1 + width, *s3 = s2 + width;
          for (int64_t p = 0; p < planes; ++p) {
            const int64_t at = (p * height + oy) * width;
            const float *a = pictures[0] + at, *b = pictures[1] + at, *c = pictures[2] + at, *d = pictures[3] + at;
            float* o = out + at;
            // The order of the graph's Mul and Add nodes, so the sums round alike.
            for (int64_t ox = 0; ox < width; ++ox) {
              float total = a[ox] * s0[ox] + b[ox] * s1[ox];
              total = total + c[ox] * s2[ox];
              total = total + d[ox] * s3[ox];
              o[ox] = total + offset;
            }
          }
        }
      };
      ForRows(context, height, rows);
    });
  }
};

// Values of a plane one task of PRelu computes: a few pages, so that two threads share a plane.
constexpr int64_t kPReluValuesPerTask = 16384;

// x where x > 0, else x * slope, as the runtime's PRelu computes it, picked by a mask of the bits:
// the compiler keeps a conditional "? :" of floats as a branch (the product may not be taken
// ahead of its test), but turns this into masks over whole vectors.
inline float PReluValue(float x, float slope) {
  const uint32_t keep = 0u - static_cast<uint32_t>(x > 0.0f);
  return std::bit_cast<float>((std::bit_cast<uint32_t>(x) & keep) | (std::bit_cast<uint32_t>(x * slope) & ~keep));
}

// In place on its own: for two pointers that may be one, the compiler checks at run time that
// they do not overlap and, where they are one, takes a loop it has not vectorised.
void PReluValues(const float* in, float* out, int64_t count, float slope) {
  if (in == out) {
    for (int64_t i = 0; i < count; ++i) out[i] = PReluValue(out[i], slope);
    return;
  }
  const float* __restrict from = in;
  float* __restrict to = out;
  for (int64_t i = 0; i < count; ++i) to[i] = PReluValue(from[i], slope);
}

// The same with a slope a value, for a slope that changes along the last axis.
void PReluValues(const float* in, float* out, int64_t count, const float* slopes) {
  if (in == out) {
    for (int64_t i = 0; i < count; ++i) out[i] = PReluValue(out[i], slopes[i]);
    return;
  }
  const float* __restrict from = in;
  float* __restrict to = out;
  for (int64_t i = 0; i < count; ++i) to[i] = PReluValue(from[i], slopes[i]);
}

// Each axis of the input's step through the slope's values, the slope broadcast as ONNX's PRelu
// broadcasts it: aligned at the last axis, each of its dimensions 1 (a step of 0) or the input's.
// One slope for all, one a channel and one a value are all forms of it.
std::vector<int64_t> SlopeSteps(const std::vector<int64_t>& dims, const std::vector<int64_t>& slopeDims) {
  std::vector<int64_t> steps(dims.size(), 0);
  bool fits = slopeDims.size() <= dims.size();
  int64_t step = 1;
  for (size_t k = slopeDims.size(); fits && k-- > 0;) {
    const size_t axis = dims.size() - slopeDims.size() + k;
    if (slopeDims[k] != 1 && slopeDims[k] == dims[axis])
      steps[axis] = step;
    else
      fits = slopeDims[k] == 1;
    step *= slopeDims[k];
  }
  if (!fits)
    throw Failure("a slope " + Shape(slopeDims) + " does not broadcast to an input " + Shape(dims) +
                  ": counted from the last axis, each of its dimensions must be 1 or the input's, and it may have "
                  "no more dimensions than the input");
  return steps;
}

// Where the index-th block of the first `axes` axes of dims starts in the slope.
int64_t SlopeOffset(const std::vector<int64_t>& dims, const std::vector<int64_t>& steps, size_t axes, int64_t index) {
  int64_t offset = 0;
  for (size_t k = axes; k-- > 0;) {
    offset += index % dims[k] * steps[k];
    index /= dims[k];
  }
  return offset;
}

struct PReluKernel {
  OrtStatusPtr ComputeV2(OrtKernelContext* raw) {
    return Guarded("PRelu", [&] {
      Ort::KernelContext context(raw);
      Ort::ConstValue x = context.GetInput(0), slope = context.GetInput(1);
      const std::vector<int64_t> dims = x.GetTensorTypeAndShapeInfo().GetShape();
      const std::vector<int64_t> slopeDims = slope.GetTensorTypeAndShapeInfo().GetShape();
      const std::vector<int64_t> steps = SlopeSteps(dims, slopeDims);
      const float* in = x.GetTensorData<float>();
      const float* slopes = slope.GetTensorData<float>();
      float* out = context.GetOutput(0, dims).GetTensorMutableData<float>();
      if (!Positive(dims)) return;  // no values
      // The trailing axes along which the slope stays: runs of values that share one (a plane
      // for a slope a channel, the whole input for one slope).
      size_t shared = dims.size();
      int64_t run = 1;
      while (shared > 0 && steps[shared - 1] == 0) run *= dims[--shared];
      if (shared == dims.size() && shared > 0) {
        // The slope changes along the last axis: rows, each with its row of slopes.
        const int64_t width = dims.back(), rows = ElementCount(dims) / width;
        auto tasks = [&](int64_t first, int64_t end) {
          for (int64_t row = first; row < end; ++row)
            PReluValues(in + row * width, out + row * width, width,
                        slopes + SlopeOffset(dims, steps, dims.size() - 1, row));
        };
        ForRows(context, rows, tasks, std::max<int64_t>(1, kPReluValuesPerTask / width));
        return;
      }
      const int64_t runs = ElementCount(dims) / run;
      const int64_t tasksPerRun = (run + kPReluValuesPerTask - 1) / kPReluValuesPerTask;
      auto tasks = [&](int64_t first, int64_t end) {
        for (int64_t task = first; task < end; ++task) {
          const int64_t r = task / tasksPerRun, begin = (task % tasksPerRun) * kPReluValuesPerTask;
          const int64_t at = r * run + begin;
          PReluValues(in + at, out + at, std::min(kPReluValuesPerTask, run - begin),
                      slopes[SlopeOffset(dims, steps, shared, r)]);
        }
      };
      ForRows(context, runs * tasksPerRun, tasks, 1);
    });
  }
};

template <typename Kernel>
Kernel* MakeKernel(const OrtKernelInfo* info) {
  if constexpr (std::is_constructible_v<Kernel, const OrtKernelInfo*>)
    return new Kernel(info);
  else
    return new Kernel();
}

template <typename Op, typename Kernel, size_t Inputs>
struct FloatOp : Ort::CustomOpBase<Op, Kernel, true> {
  OrtStatusPtr CreateKernelV2(const OrtApi&, const OrtKernelInfo* info, void** kernel) const {
    return Guarded(static_cast<const Op*>(this)->GetName(), [&] { *kernel = MakeKernel<Kernel>(info); });
  }
  const char* GetExecutionProviderType() const { return "CPUExecutionProvider"; }
  size_t GetInputTypeCount() const { return Inputs; }
  ONNXTensorElementDataType GetInputType(size_t) const { return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT; }
  size_t GetOutputTypeCount() const { return 1; }
  ONNXTensorElementDataType GetOutputType(size_t) const { return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT; }
};

struct UpsampledWarpOp : FloatOp<UpsampledWarpOp, UpsampledWarpKernel, 2> {
  const char* GetName() const { return "UpsampledWarp"; }
};

struct BilinearWarpOp : FloatOp<BilinearWarpOp, BilinearWarpKernel, 2> {
  const char* GetName() const { return "BilinearWarp"; }
};

struct BlockMatchOp : FloatOp<BlockMatchOp, BlockMatchKernel, 3> {
  const char* GetName() const { return "BlockMatch"; }
};

struct PooledDifferenceOp : FloatOp<PooledDifferenceOp, PooledDifferenceKernel, 2> {
  const char* GetName() const { return "PooledDifference"; }
};

struct UpsampledBlendOp : FloatOp<UpsampledBlendOp, UpsampledBlendKernel, 6> {
  const char* GetName() const { return "UpsampledBlend"; }
};

// Its output may take its input's memory: a frame-sized tensor less where the input ends there.
struct PReluOp : FloatOp<PReluOp, PReluKernel, 2> {
  PReluOp() {
    OrtCustomOp::GetMayInplace = [](int** inputs, int** outputs) -> size_t {
      *inputs = new int[1]{0};
      *outputs = new int[1]{0};
      return 1;
    };
    OrtCustomOp::ReleaseMayInplace = [](int* inputs, int* outputs) {
      delete[] inputs;
      delete[] outputs;
    };
  }
  const char* GetName() const { return "PRelu"; }
};

// The runtime keeps pointers to the operators and the domain for as long as sessions use them:
// made once, never destroyed (sessions may outlive any owner but the process).
OrtCustomOpDomain* Domain() {
  static OrtCustomOpDomain* const domain = [] {
    static UpsampledWarpOp warp;
    static UpsampledBlendOp blend;
    static BilinearWarpOp bilinear;
    static BlockMatchOp match;
    static PooledDifferenceOp difference;
    static PReluOp prelu;
    Ort::CustomOpDomain made(kDomain);
    made.Add(&difference);
    made.Add(&match);
    made.Add(&warp);
    made.Add(&bilinear);
    made.Add(&blend);
    made.Add(&prelu);
    return made.release();
  }();
  return domain;
}

}  // namespace

void AddTo(OrtSessionOptions* options) { Ort::ThrowOnError(Ort::GetApi().AddCustomOpDomain(options, Domain())); }

}  // namespace flow_operators
