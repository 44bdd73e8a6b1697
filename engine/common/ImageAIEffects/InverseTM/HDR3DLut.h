#pragma once
// The colour look-up table of the inverse tone-mapping filter, applied to the whole frame on the
// GPU, blending between the previous and the newest table.
//
// The table is built from the model's answers for colours of our own, not fitted to a picture: a
// fit to a picture's (input, output) pairs (SplatBlock, SolveLut) averages neighbouring colours
// into each cell, and misses a curve where it bends most, in the highlights. A colour of the frame
// (BT.2020 with PQ) is looked up by its luma Y' and its Cb and Cr: the expanding curves act on
// luminance, so along the luma axis a cell sees the curve's bend and along the chroma axes a
// smooth change. Luma goes through a 1-D shaper first, built from the model's answer for a grey
// ramp, which puts more cells where the grey curve rises fast (and keeps some everywhere):
//   axis 0  shaper(Y' / kLutLumaTop), axis 1  (Cb + kLutChromaReach) / (2 kLutChromaReach),
//   axis 2  likewise Cr.
// The model is asked for the cells' colours (LatticeSignal); the answers are the table.

#include <cstdint>
#include <string>
#include <vector>

#include "OpenGL/GLPainter/GLPainter.h"

namespace cv {
class Mat;
}

// Cell (r, g, b) of an N-lattice in every per-cell list: red fastest, blue slowest. In the
// filter's table the axes are the shaped luma, Cb and Cr (see above).
int32_t lutIndex(int32_t n, int32_t r, int32_t g, int32_t b);

// The table's reach: luma (PQ) up to kLutLumaTop, Cb and Cr within +-kLutChromaReach. What an
// SDR source holds, super-whites and colours outside its R'G'B' cube included, is inside (luma up
// to 0.63, Cb -0.12..0.18, Cr -0.05..0.11); beyond, the edge cells hold.
constexpr float kLutLumaTop = 0.75f;
constexpr float kLutChromaReach = 0.25f;
// Cells along each axis of the filter's table.
constexpr int32_t kLutSide = 65;
// Samples of the shaper, over luma 0 to kLutLumaTop.
constexpr int32_t kShaperSize = 1024;
// Plain luma's share in the shaper: where the grey curve is flat, cells stay for colours.
constexpr double kShaperPlainShare = 0.3;
// The axes' BT.2020 luma weights and the Cb and Cr divisors 2 (1 - Kb) and 2 (1 - Kr); the
// stage's GLSL has the same figures.
constexpr double kLutLumaR = 0.2627;
constexpr double kLutLumaG = 0.6780;
constexpr double kLutLumaB = 0.0593;
constexpr double kLutCbDivisor = 1.8814;
constexpr double kLutCrDivisor = 1.4746;
// The pictures the model is asked, their colours in raster order: the grey ramp as one row, the
// lattice as kLutSide rows of kLutSide^2 cells (a row is one step of Cr). A model that looks at a
// pixel's neighbours answers for these pictures only, so the checks ask these very pictures.
constexpr int32_t kShaperPictureWidth = 1024;
constexpr int32_t kShaperPictureHeight = 1;
constexpr int32_t kLatticePictureWidth = 4225;
constexpr int32_t kLatticePictureHeight = 65;
static_assert(kShaperPictureWidth * kShaperPictureHeight == kShaperSize);
static_assert(kLatticePictureWidth == kLutSide * kLutSide && kLatticePictureHeight == kLutSide);
// The model check asks a model the colours the table asks: tools/model_check through the three
// functions below; tools/make_itm_models.py's self-test asks its own graphs the same from these
// figures, read from this file, with numpy forms of the functions that a test keeps in step.

// The model's input for the shaper's grey ramp: size greys from black to luma kLutLumaTop, as the
// non-linear BT.709 signal the models take (3 floats a grey, SDR white 1 at 203 cd/m2).
std::vector<float> ShaperRampSignal(int32_t size);
// The shaper, size values rising from 0 to 1, from the model's answer for that ramp (3 PQ floats
// a grey): mostly the grey curve itself, made to rise, with a share of plain luma.
std::vector<float> ShaperFromGreys(const std::vector<float>& answer, int32_t size);
// The model's input for every cell of an n-lattice under that shaper, 3 floats a cell in
// lutIndex order: the cell's colour as the non-linear BT.709 signal, with the sign of its light
// (cells outside BT.709's gamut have light below 0 in a channel).
std::vector<float> LatticeSignal(const std::vector<float>& shaper, int32_t n);
// Fills a 1-D texture (R32F, linear, clamped) with the shaper; needs a current GL context.
void UploadShaper(const std::vector<float>& shaper, unsigned int texture);

struct SplatAccum {
  std::vector<float> sumR;
  std::vector<float> sumG;
  std::vector<float> sumB;
  std::vector<float> weight;
  int32_t lutSize = 65;

  void init(int32_t n);
  bool empty() const { return weight.empty(); }
};

struct LutFitParams {
  int32_t lutSize = 33;
  float splatWeight = 6.0f;
  float priorWeight = 0.05f;
  int32_t maxIterations = 60;
  float tolerance = 0.000001f;
  int32_t greyInterval = 3;
  float lockConfidence = 5.0f;
  float greyPull = 0.3f;
  float smoothness = 0.02f;
};

// Adds the pairs of tile (i, j) of an nbX x nbY grid cut from a W x H frame with the grid's
// overlaps xI, yI. Both images are CV_32FC3 of the tile's size; each tile keeps its half of
// every overlap. Throws std::runtime_error on bad input.
void SplatBlock(const cv::Mat& input, const cv::Mat& output, SplatAccum& accum, int32_t i, int32_t j, int32_t nbX,
                int32_t nbY, int32_t xI, int32_t yI, int32_t W, int32_t H, const LutFitParams& params);

// The fitted table: 3 x N^3 floats in [0, 1], cell i at 3i.
void SolveLut(const SplatAccum& accum, std::vector<float>& lut, const LutFitParams& params);

// Fills the 3-D texture (RGBA32F with alpha 1, linear, clamped) with the table; needs a current GL
// context.
void UploadLut3D(const std::vector<float>& lut, unsigned int texture, int32_t n);

// GLSL of the lookup on a colour already in the table's description (BT.2020 with PQ): its
// uniforms "TexLut0", "TexLut1", "TexShaper", "lut_progress", "lut3dsize", "shaper_size" and
// "strength", and vec4 NormalizedStage(vec4 src), which finds the colour's cell coordinate (its
// shaped luma, Cb and Cr), mixes the two tables there by "lut_progress" (or reads "TexLut1" alone
// when twoTables is false) and keeps the frame's alpha; with strength it lays the mapped colours
// over src at the opacity "strength" (the normal blend, in the table's colours) instead.
std::string HDR3DLutStageSource(bool twoTables, bool strength);
// The lookup as a step of the painter's normalisation, through the tables older and newer (both
// under the one shaper) at the transition's progress (one lookup when they are the same table or
// the progress is 1), laid over the frame at *strength when strength is given. The stage binds
// the tables and the shaper on its three units.
GLPainter::NormalizeStage HDR3DLutStage(unsigned int older, unsigned int newer, unsigned int shaper, int32_t n,
                                        float progress, const float* strength);

// The program "HDR3DLUT" of the painter: "TexSrc" through "TexShaper", "TexLut0" and "TexLut1"
// mixed by "lut_progress", alpha from the frame.
unsigned int HDR3DLutProgram(GLPainter& painter);
