/*
 * Builds 3D colour tables and draws with them. One route fits a table to image pairs:
 * SplatAccum::init, then SplatBlock for the tiles, then SolveLut, with the lattice axes being the
 * input's three channels. The other samples a model: the answer to ShaperRampSignal goes to
 * ShaperFromGreys, and LatticeSignal uses that shaper to list the signals whose answers belong in
 * a table with axes luma, Cb and Cr. The uploads put shaper and table into textures, and the
 * shader of HDR3DLutStage computes the same luma and chroma coordinates to look them up. Both
 * routes store cells in lutIndex order.
 */
#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"

#include <epoxy/gl.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "OpenGL/GLPainter/GLPainter.h"

namespace {

// The processors this process may run on: each splat thread zeroes and merges a private table of
// four N^3 lists (4.4 MB at N = 65), so threads beyond them cost that and win nothing.
int32_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity call can fail, for instance when the kernel's mask is larger than cpu_set_t. The
  // fallback may itself report 0 for unknown, hence the floor of 1.
  int count = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, count);
}

// One thread's weighted colour sums and total weights for each cell. Every worker fills its own,
// so splatting takes no lock.
struct Sums {
  std::vector<float> r, g, b, w;
  explicit Sums(size_t cells) : r(cells, 0.0f), g(cells, 0.0f), b(cells, 0.0f), w(cells, 0.0f) {}
};

// The argument order matters: std::max(0.0f, v) returns its first argument when the comparison
// fails, so a NaN becomes 0 and cannot spread through the sums.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Runs trilinear interpolation backwards: each pixel's output colour is shared among the eight
// lattice cells around its input colour. Dividing the sums by the weights later gives each cell's
// average.
void SplatRows(const cv::Mat& input, const cv::Mat& output, int32_t n, int32_t firstRow, int32_t endRow,
               float splatWeight, Sums& sums) {
  const float scale = static_cast<float>(n - 1);
  for (int32_t y = firstRow; y < endRow; ++y) {
    const cv::Vec3f* in = input.ptr<cv::Vec3f>(y);
    const cv::Vec3f* out = output.ptr<cv::Vec3f>(y);
    for (int32_t x = 0; x < input.cols; ++x) {
      float src[3], dst[3];
      for (int c = 0; c < 3; ++c) {
        src[c] = Clamp01(in[x][c]);
        dst[c] = Clamp01(out[x][c]);
      }
      // Pixels low in channel 0 count more: the factor falls from 5 at value 0 to 1 at value 1.
      const float w0 = (1.0f - src[0]) * 4.0f + 1.0f;
      int32_t k0[3], k1[3];
      float f[3];
      for (int c = 0; c < 3; ++c) {
        // With n = 65, a value of 0.3 gives p = 19.2, so cells 19 and 20 with fraction 0.2. A
        // value of 1 gives p = 64, where k1 is held at 64 to stay inside the table and the
        // fraction is 0.
        const float p = src[c] * scale;
        k0[c] = static_cast<int32_t>(p);
        k1[c] = std::min(k0[c] + 1, n - 1);
        f[c] = p - static_cast<float>(k0[c]);
        k0[c] = std::max(0, k0[c]);
      }
      for (int corner = 0; corner < 8; ++corner) {
        const bool hr = corner & 1, hg = corner & 2, hb = corner & 4;
        // The eight products sum to 1, so a pixel adds splatWeight * w0 in total wherever it falls
        // between the cells.
        const float tri = (hr ? f[0] : 1.0f - f[0]) * (hg ? f[1] : 1.0f - f[1]) * (hb ? f[2] : 1.0f - f[2]);
        const float w = tri * splatWeight * w0;
        const int32_t cell = lutIndex(n, hr ? k1[0] : k0[0], hg ? k1[1] : k0[1], hb ? k1[2] : k0[2]);
        sums.r[cell] += w * dst[0];
        sums.g[cell] += w * dst[1];
        sums.b[cell] += w * dst[2];
        sums.w[cell] += w;
      }
    }
  }
}

constexpr double kSdrWhite = 203.0;  // cd/m2, as the painter places SDR white in PQ
constexpr double kSdrGamma = 2.4;    // BT.1886, as the models decode the signal

// Light in cd/m2 of a PQ signal, with the signal's sign.
double PqToNits(double signal) {
  constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  // The cap at 1 limits the result to 10000 cd/m2 and keeps the divisor below positive: at t = 1
  // both 1 - c1 and c2 - c3 are 0.1640625, a quotient of 1. A signal of 0 gives t = 0, which the
  // max turns into 0 light.
  const double t = std::pow(std::min(std::fabs(signal), 1.0), 1.0 / m2);
  return std::copysign(10000.0 * std::pow(std::max(t - c1, 0.0) / (c2 - c3 * t), 1.0 / m1), signal);
}

// The non-linear BT.709 signal the models take for linear light relative to SDR white, with
// its sign.
double SignalOf(double light) { return std::copysign(std::pow(std::fabs(light), 1.0 / kSdrGamma), light); }

using Matrix3 = std::array<std::array<double, 3>, 3>;

// Linear BT.2020 to linear BT.709 (D65), from the primaries: the inverse of the BT.2087 matrix
// the models apply, so that a cell's colour comes back as itself from the neutral model.
Matrix3 Bt2020ToBt709() {
  // Builds the RGB-to-XYZ matrix from xy chromaticities: three primaries, then the white point.
  // Each column starts as one primary at luminance 1.
  auto toXyz = [](const double xy[4][2]) {
    Matrix3 m{};
    for (int c = 0; c < 3; ++c) {
      const double x = xy[c][0], y = xy[c][1];
      m[0][c] = x / y, m[1][c] = 1.0, m[2][c] = (1 - x - y) / y;
    }
    const double wx = xy[3][0], wy = xy[3][1];
    const double white[3] = {wx / wy, 1.0, (1 - wx - wy) / wy};
    // Scale each primary so that their sum is the white point (Cramer's rule).
    auto det = [](const Matrix3& a) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    Matrix3 scaled = m;
    for (int c = 0; c < 3; ++c) {
      Matrix3 replaced = m;
      for (int r = 0; r < 3; ++r) replaced[r][c] = white[r];
      const double s = det(replaced) / d;
      for (int r = 0; r < 3; ++r) scaled[r][c] = m[r][c] * s;
    }
    return scaled;
  };
  auto invert = [](const Matrix3& a) {
    Matrix3 inv{};
    const double d = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Taking the indices cyclically gives each cofactor its sign, so no separate alternating
        // sign is needed. Rows come from c and columns from r, which does the transposition of the
        // adjugate.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / d;
      }
    return inv;
  };
  auto multiply = [](const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
  };
  const double bt709[4][2] = {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}};
  const double bt2020[4][2] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}};
  // Read from the right: BT.2020 to XYZ, then XYZ to BT.709. Both sets share one white point, so
  // equal channels stay equal and a grey keeps its value.
  return multiply(invert(toXyz(bt709)), toXyz(bt2020));
}

// Overlaps of tile k with its neighbours towards the end and towards the start of one axis.
void Overlaps(int32_t k, int32_t count, int32_t size, int32_t overlap, int32_t total, int32_t& toEnd,
              int32_t& toStart) {
  // The last tile is aligned with the end of the axis, so its overlap may exceed the regular one.
  // With total 900, size 400, overlap 100 and three tiles, the origins are 0, 300 and 500: tiles 0
  // and 1 share 100, tiles 1 and 2 share 200.
  const int32_t origin = k == count - 1 ? total - size : k * (size - overlap);
  if (k == count - 1) {
    toEnd = 0;
  } else if (k == count - 2) {
    toEnd = (origin + size) - (total - size);
  } else {
    toEnd = overlap;
  }
  if (k == 0) {
    toStart = 0;
  } else if (k == count - 1) {
    toStart = ((count - 2) * (size - overlap) + size) - origin;
  } else {
    toStart = overlap;
  }
  // Tiles that do not meet would give a negative overlap, which must not widen the crop.
  toEnd = std::max(0, toEnd);
  toStart = std::max(0, toStart);
}

}  // namespace

// The first axis runs fastest, the order glTexImage3D reads, so a table can be uploaded as it
// stands. For n = 65, cell (1, 2, 3) is 1 + 65 * (2 + 65 * 3) = 12806.
int32_t lutIndex(int32_t n, int32_t r, int32_t g, int32_t b) { return r + n * (g + n * b); }

// Clears earlier sums too, so another call starts a new fit.
void SplatAccum::init(int32_t n) {
  lutSize = n;
  const size_t cells = static_cast<size_t>(n) * n * n;
  sumR.assign(cells, 0.0f);
  sumG.assign(cells, 0.0f);
  sumB.assign(cells, 0.0f);
  weight.assign(cells, 0.0f);
}

// Adds tile (i, j) of an nbX by nbY grid over a W x H image to the sums; xI and yI are the regular
// overlaps. Bad input throws before accum changes. The merge at the end writes to accum without a
// lock, so calls on the same accum must follow one another.
void SplatBlock(const cv::Mat& input, const cv::Mat& output, SplatAccum& accum, int32_t i, int32_t j, int32_t nbX,
                int32_t nbY, int32_t xI, int32_t yI, int32_t W, int32_t H, const LutFitParams& params) {
  if (input.empty() || output.empty()) throw std::runtime_error("SplatBlock: empty input.");
  if (input.size() != output.size()) throw std::runtime_error("SplatBlock: size mismatch.");
  if (input.type() != CV_32FC3 || output.type() != CV_32FC3) throw std::runtime_error("SplatBlock: expected CV_32FC3.");
  if (accum.empty()) throw std::runtime_error("SplatBlock: accum not initialized.");

  const int32_t tw = input.cols, th = input.rows;
  int32_t right = 0, left = 0, bottom = 0, top = 0;
  Overlaps(i, nbX, tw, xI, W, right, left);
  Overlaps(j, nbY, th, yI, H, bottom, top);
  // Each of two neighbours gives up half of their overlap: for 200 shared columns both drop 100
  // and meet without counting a pixel twice. An odd overlap leaves one column in both.
  const int32_t cropLeft = left / 2, cropRight = right / 2, cropTop = top / 2, cropBottom = bottom / 2;
  const int32_t innerWidth = tw - cropLeft - cropRight, innerHeight = th - cropTop - cropBottom;
  if (innerWidth <= 0 || innerHeight <= 0) return;
  const cv::Rect inner(cropLeft, cropTop, innerWidth, innerHeight);
  const cv::Mat in = input(inner).clone(), out = output(inner).clone();

  const int32_t n = accum.lutSize;
  const size_t cells = static_cast<size_t>(n) * n * n;
  const int32_t threads = std::max<int32_t>(1, std::min<int32_t>(innerHeight, UsableProcessors()));
  // Rounding up covers all rows but can leave late threads idle: 10 rows on 8 threads make 2 rows
  // each, so threads 5 to 7 start at or past row 10 and the first < end test skips them.
  const int32_t rowsPerThread = (innerHeight + threads - 1) / threads;
  std::vector<Sums> partial(static_cast<size_t>(threads), Sums(cells));
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < threads; ++t) {
    const int32_t first = t * rowsPerThread, end = std::min(innerHeight, (t + 1) * rowsPerThread);
    // The loop's own values are captured by copy because they change or end with each pass. The
    // rest is captured by reference and outlives the workers, which are joined below.
    workers.emplace_back([&, t, first, end] {
      if (first < end) SplatRows(in, out, n, first, end, params.splatWeight, partial[static_cast<size_t>(t)]);
    });
  }
  // All workers must have finished before their partial sums are read.
  for (std::thread& worker : workers) worker.join();
  for (const Sums& sums : partial) {
    for (size_t cell = 0; cell < cells; ++cell) {
      accum.sumR[cell] += sums.r[cell];
      accum.sumG[cell] += sums.g[cell];
      accum.sumB[cell] += sums.b[cell];
      accum.weight[cell] += sums.w[cell];
    }
  }
}

// Starts from the average of each sampled cell and the identity colour elsewhere, then relaxes the
// lattice so that gaps and noisy cells follow their surroundings. The lattice needs at least two
// steps an axis, since the step divides by n - 1.
void SolveLut(const SplatAccum& accum, std::vector<float>& lut, const LutFitParams& params) {
  const int32_t n = accum.lutSize;
  const size_t cells = static_cast<size_t>(n) * n * n;
  const float step = 1.0f / static_cast<float>(n - 1);
  std::vector<float> colour(cells * 3), confidence(cells);
  for (int32_t z = 0; z < n; ++z) {
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        const size_t cell = static_cast<size_t>(lutIndex(n, x, y, z));
        const float w = accum.empty() ? 0.0f : accum.weight[cell];
        if (w > 0.0f) {
          colour[cell * 3] = accum.sumR[cell] / w;
          colour[cell * 3 + 1] = accum.sumG[cell] / w;
          colour[cell * 3 + 2] = accum.sumB[cell] / w;
          // The more sample weight a cell has, the less its neighbours can move it; an empty cell
          // has only the prior.
          confidence[cell] = w + params.priorWeight;
        } else {
          colour[cell * 3] = x * step;
          colour[cell * 3 + 1] = y * step;
          colour[cell * 3 + 2] = z * step;
          confidence[cell] = params.priorWeight;
        }
      }
    }
  }

  const float lambda = params.smoothness;
  double previousMean = 1e9;
  for (int32_t k = 0; k < params.maxIterations; ++k) {
    double change = 0.0;
    // Cells are updated in a checkerboard. The six neighbours of a cell all have the other parity,
    // so a half pass reads no value it has itself changed, and the visiting order within it does
    // not affect the colours.
    for (int parity = 0; parity < 2; ++parity) {
      for (int32_t z = 0; z < n; ++z) {
        for (int32_t y = 0; y < n; ++y) {
          for (int32_t x = 0; x < n; ++x) {
            if ((x + y + z) % 2 != parity) continue;
            const size_t cell = static_cast<size_t>(lutIndex(n, x, y, z));
            const float c = confidence[cell];
            // Well-sampled cells skip the smoothing but still pull on their neighbours. The grey
            // pull below does not make this exception.
            if (c >= params.lockConfidence) continue;
            float sum[3] = {0, 0, 0};
            int count = 0;
            const int32_t neighbours[6][3] = {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z},
                                              {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
            for (const auto& nb : neighbours) {
              // Cells at the border have fewer neighbours, down to three at a corner; count enters
              // the divisor so that the result stays a weighted mean.
              if (nb[0] < 0 || nb[0] >= n || nb[1] < 0 || nb[1] >= n || nb[2] < 0 || nb[2] >= n) continue;
              const size_t other = static_cast<size_t>(lutIndex(n, nb[0], nb[1], nb[2]));
              for (int ch = 0; ch < 3; ++ch) sum[ch] += colour[other * 3 + ch];
              ++count;
            }
            const float id[3] = {x * step, y * step, z * step};
            double moved = 0.0;
            for (int ch = 0; ch < 3; ++ch) {
              // With confidence 2, q = 0.4, six neighbours summing to 3.0, lambda 1 and identity
              // 0.5, the new value is (0.8 + 3.0 + 0.5) / 9 = 0.478. Since q is the current value
              // and not the first average, confidence slows a cell's drift rather than tying it to
              // its samples.
              const float q = colour[cell * 3 + ch];
              // The smoothness pulls towards the identity (a plain "- lambda (q - id)" in the
              // numerator would pull every unlocked cell towards black instead).
              const float next = (c * q + sum[ch] + lambda * id[ch]) / (c + static_cast<float>(count) + lambda);
              moved += static_cast<double>(next - q) * (next - q);
              colour[cell * 3 + ch] = next;
            }
            change += std::sqrt(moved);
          }
        }
      }
    }
    // Draws the diagonal, where the three inputs are equal, towards neutral, starting with pass 0.
    // A pull of 0.5 turns (0.5, 0.6, 0.7) into (0.55, 0.6, 0.65). These moves are not counted in
    // change.
    if (params.greyInterval > 0 && k % params.greyInterval == 0) {
      for (int32_t d = 0; d < n; ++d) {
        const size_t cell = static_cast<size_t>(lutIndex(n, d, d, d));
        const float m = (colour[cell * 3] + colour[cell * 3 + 1] + colour[cell * 3 + 2]) / 3.0f;
        for (int ch = 0; ch < 3; ++ch)
          colour[cell * 3 + ch] = colour[cell * 3 + ch] * (1.0f - params.greyPull) + m * params.greyPull;
      }
    }
    const double mean = change / static_cast<double>(cells);
    // The test compares the mean movement of two successive passes, so it stops when progress
    // levels off, even if cells still move. Pass 0 has nothing to compare with.
    if (k > 0 && std::fabs(previousMean - mean) < params.tolerance) break;
    previousMean = mean;
  }

  lut.resize(cells * 3);
  for (size_t v = 0; v < cells * 3; ++v) lut[v] = Clamp01(colour[v]);
}

// Greys at equal PQ steps from 0 to kLutLumaTop, three floats each, in the signal the models take.
// No gamut matrix is needed because equal channels pass through it unchanged.
std::vector<float> ShaperRampSignal(int32_t size) {
  std::vector<float> signal(static_cast<size_t>(3 * size));
  for (int32_t i = 0; i < size; ++i) {
    const double luma = kLutLumaTop * i / std::max(1, size - 1);
    // Light of 203 cd/m2 becomes 1.0, and brighter greys go above it: 812 cd/m2 is 4 times white,
    // a signal of about 1.78.
    const float grey = static_cast<float>(SignalOf(PqToNits(luma) / kSdrWhite));
    for (int c = 0; c < 3; ++c) signal[static_cast<size_t>(3 * i + c)] = grey;
  }
  return signal;
}

// Turns the model's answers to the grey ramp into a curve from 0 to 1 that is steep where the
// answer changes quickly, so more lattice steps land there. Entries missing from a short answer
// count as 0.
std::vector<float> ShaperFromGreys(const std::vector<float>& answer, int32_t size) {
  std::vector<double> grey(static_cast<size_t>(size), 0.0);
  double highest = -1e30;
  for (int32_t i = 0; i < size; ++i) {
    const size_t at = static_cast<size_t>(3 * i);
    const double v = at + 2 < answer.size() ? (answer[at] + answer[at + 1] + answer[at + 2]) / 3.0 : 0.0;
    // A curve that falls or answers NaN somewhere still gives a rising shaper.
    highest = std::isfinite(v) ? std::max(highest, v) : highest;
    grey[static_cast<size_t>(i)] = highest;
  }
  const double low = grey.front(), span = grey.back() - grey.front();
  std::vector<float> shaper(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    const double plain = static_cast<double>(i) / std::max(1, size - 1);
    // An answer with almost no range cannot be normalised, so the plain ramp replaces it.
    const double curve = span > 1e-9 ? (grey[static_cast<size_t>(i)] - low) / span : plain;
    // A plain share above 0 keeps the shaper rising where the curve is flat, so LatticeSignal can
    // invert it. With a share of 0.2, a curve value of 0.5 at position 0.25 gives 0.8 * 0.5 + 0.2
    // * 0.25 = 0.45.
    shaper[static_cast<size_t>(i)] = static_cast<float>((1.0 - kShaperPlainShare) * curve + kShaperPlainShare * plain);
  }
  return shaper;
}

// Inverts the shader's lookup: for each cell it finds the colour that would land exactly there, as
// the signal to give the model. It needs a shaper with at least two entries and n of at least 2.
std::vector<float> LatticeSignal(const std::vector<float>& shaper, int32_t n) {
  const Matrix3 toBt709 = Bt2020ToBt709();
  const int32_t size = static_cast<int32_t>(shaper.size());
  // The luma of each step of axis 0: where the piecewise-linear shaper (as the texture's linear
  // filter reads it) reaches the step.
  std::vector<double> luma(static_cast<size_t>(n));
  // Not reset for each step: both u and the shaper rise, so one walk serves the whole axis. It
  // stops at size - 2 to keep segment + 1 valid.
  int32_t segment = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / (n - 1);
    while (segment < size - 2 && shaper[static_cast<size_t>(segment + 1)] < u) ++segment;
    const double s0 = shaper[static_cast<size_t>(segment)], s1 = shaper[static_cast<size_t>(segment + 1)];
    // For a shaper of 0, 0.5, 0.75, 0.9, 1 and u = 0.6, the segment is 1 and t = 0.1 / 0.25 = 0.4,
    // so the luma is 1.4 / 4 = 0.35 of the top. A flat segment takes its start instead of dividing
    // by zero.
    const double t = s1 > s0 ? std::clamp((u - s0) / (s1 - s0), 0.0, 1.0) : 0.0;
    luma[static_cast<size_t>(i)] = kLutLumaTop * (segment + t) / (size - 1);
  }
  std::vector<float> signal(static_cast<size_t>(3) * n * n * n);
  for (int32_t k = 0; k < n; ++k) {
    // Runs from -kLutChromaReach to +kLutChromaReach. With an odd n the middle step is exactly 0
    // (k = 32 for n = 65), so neutral colours lie on the lattice and need no interpolation across
    // chroma.
    const double cr = kLutChromaReach * (2.0 * k / (n - 1) - 1.0);
    for (int32_t j = 0; j < n; ++j) {
      const double cb = kLutChromaReach * (2.0 * j / (n - 1) - 1.0);
      for (int32_t i = 0; i < n; ++i) {
        const double y = luma[static_cast<size_t>(i)];
        // Undoes the shader's luma and colour differences; the shader has its weights and divisors
        // as literals, so a change must be made in both places. Extreme cells leave the 0 to 1
        // range, which PqToNits handles by keeping the sign and capping the size.
        const double r = y + kLutCrDivisor * cr, b = y + kLutCbDivisor * cb;
        const double g = (y - kLutLumaR * r - kLutLumaB * b) / kLutLumaG;
        const double light[3] = {PqToNits(r) / kSdrWhite, PqToNits(g) / kSdrWhite, PqToNits(b) / kSdrWhite};
        const size_t cell = static_cast<size_t>(lutIndex(n, i, j, k));
        for (int c = 0; c < 3; ++c) {
          // Colours outside BT.709 give negative channels here; SignalOf carries the sign on to
          // the model.
          const double bt709 = toBt709[c][0] * light[0] + toBt709[c][1] * light[1] + toBt709[c][2] * light[2];
          signal[3 * cell + c] = static_cast<float>(SignalOf(bt709));
        }
      }
    }
  }
  return signal;
}

// Needs a current GL context. The stage tells the shader that the size is kShaperSize, so a shaper
// drawn that way must have that many entries.
void UploadShaper(const std::vector<float>& shaper, unsigned int texture) {
  glBindTexture(GL_TEXTURE_1D, texture);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  // Only level 0 is uploaded; the default minification filter expects mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, static_cast<GLsizei>(shaper.size()), 0, GL_RED, GL_FLOAT, shaper.data());
  glBindTexture(GL_TEXTURE_1D, 0);
}

// Expects 3 * n^3 floats in lutIndex order. Linear filtering blends the eight cells around a
// coordinate, and clamping keeps the edge cells from mixing with the opposite side.
void UploadLut3D(const std::vector<float>& lut, unsigned int texture, int32_t n) {
  glBindTexture(GL_TEXTURE_3D, texture);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Stored with a fourth channel (1): the software rasteriser filters four-float texels faster
  // than three-float ones (a fifth to two fifths on a 1080p frame), and the colours are the same.
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, n, n, n, 0, GL_RGB, GL_FLOAT, lut.data());
  glBindTexture(GL_TEXTURE_3D, 0);
}

// Returns the GLSL function NormalizedStage with its uniforms, for pasting into a fragment shader.
// Its scale and half-texel offset map 0 and 1 to the centres of the first and last texels: for 65
// steps, 0.5 / 65 and 64.5 / 65.
std::string HDR3DLutStageSource(bool twoTables, bool strength) {
  std::string source =
      "uniform sampler3D TexLut0;\n"
      "uniform sampler3D TexLut1;\n"
      "uniform sampler1D TexShaper;\n"
      "uniform float lut_progress;\n"
      "uniform float lut3dsize;\n"
      "uniform float shaper_size;\n"
      "uniform float strength;\n"
      "vec4 NormalizedStage(vec4 src) {\n"
      "  float luma = dot(src.rgb, vec3(0.2627, 0.6780, 0.0593));\n"
      "  float along = clamp(luma / " + std::to_string(kLutLumaTop) + ", 0.0, 1.0);\n"
      "  vec3 cell = vec3(texture(TexShaper, along * (shaper_size - 1.0) / shaper_size + 0.5 / shaper_size).r,\n"
      "                   (src.b - luma) / 1.8814, (src.r - luma) / 1.4746);\n"
      "  cell.yz = clamp(cell.yz / " + std::to_string(2.0f * kLutChromaReach) + " + 0.5, 0.0, 1.0);\n"
      "  vec3 coord = cell * (lut3dsize - 1.0) / lut3dsize + 0.5 / lut3dsize;\n";
  // With one table (the transition done, or both units holding the same table) the second
  // lookup and the mix would give the same colour at twice the cost.
  source += twoTables ? "  vec3 mapped = mix(texture(TexLut0, coord).rgb, texture(TexLut1, coord).rgb, lut_progress);\n"
                      : "  vec3 mapped = texture(TexLut1, coord).rgb;\n";
  // Without a strength the frame's alpha passes through. With one, an opaque pixel at strength
  // 0.25 gets a2 = 0.25 and alpha 1, so 0.75 of the frame plus 0.25 of the mapped colour.
  if (!strength) return source + "  return vec4(mapped, src.a);\n}\n";
  // The normal blend of the mapped frame (the frame's alpha times the strength) over the frame.
  return source +
         "  float a1 = src.a;\n"
         "  float a2 = src.a * strength;\n"
         "  if (a1 == 0.0 && a2 == 0.0) return vec4(0.0);\n"
         "  if (a1 == 0.0) return vec4(mapped, a2);\n"
         "  if (a2 == 0.0) return src;\n"
         "  float alpha = a1 + a2 - a1 * a2;\n"
         "  return vec4((src.rgb * a1 * (1.0 - a2) + mapped * a2) / alpha, alpha);\n"
         "}\n";
}

GLPainter::NormalizeStage HDR3DLutStage(unsigned int older, unsigned int newer, unsigned int shaper, int32_t n,
                                        float progress, const float* strength) {
  const bool twoTables = older != newer && progress < 1.0f;
  GLPainter::NormalizeStage stage;
  // Each of the four shader variants gets its own name, from hdr3dlut1 to hdr3dlut2s, so the name
  // identifies the source.
  stage.name = std::string("hdr3dlut") + (twoTables ? "2" : "1") + (strength ? "s" : "");
  stage.source = HDR3DLutStageSource(twoTables, strength != nullptr);
  // Read now, because bind runs later and should not depend on the caller's pointer still being
  // valid.
  const float blend = strength ? *strength : 1.0f;
  // The program must be in use, as glUniform acts on the current one. Three units from unit
  // onwards are taken. Uniforms a variant does not use have location -1, which GL ignores, so one
  // bind serves all variants.
  stage.bind = [=](unsigned int program, int unit) {
    glUniform1f(glGetUniformLocation(program, "lut3dsize"), static_cast<float>(n));
    glUniform1f(glGetUniformLocation(program, "shaper_size"), static_cast<float>(kShaperSize));
    glUniform1i(glGetUniformLocation(program, "TexShaper"), unit + 2);
    glUniform1f(glGetUniformLocation(program, "lut_progress"), progress);
    glUniform1f(glGetUniformLocation(program, "strength"), blend);
    glUniform1i(glGetUniformLocation(program, "TexLut0"), unit);
    glUniform1i(glGetUniformLocation(program, "TexLut1"), unit + 1);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_3D, older);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit + 1));
    glBindTexture(GL_TEXTURE_3D, newer);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit + 2));
    glBindTexture(GL_TEXTURE_1D, shaper);
    glActiveTexture(GL_TEXTURE0);
  };
  // Takes the same unit as bind, and likewise leaves unit 0 active.
  stage.release = [](int unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit + 2));
    glBindTexture(GL_TEXTURE_1D, 0);
    for (int used : {unit + 1, unit}) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(used));
      glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
  };
  return stage;
}

// A standalone program around the two-table stage without strength. It sets no uniforms or
// textures; the caller has to do so before drawing.
unsigned int HDR3DLutProgram(GLPainter& painter) {
  static const std::string fragment = "#version 330 core\n"
                                      "in vec2 texuv;\n"
                                      "uniform sampler2D TexSrc;\n"
                                      "out vec4 out_color;\n" +
                                      HDR3DLutStageSource(true, false) +
                                      "void main() { out_color = NormalizedStage(texture(TexSrc, texuv)); }\n";
  return painter.GetProgram("HDR3DLUT", "vsrc_tex", GLPainter::kVertexTexSource, "fsrc_hdr_3dlut", fragment.c_str());
}
