#pragma once
// The colour look-up table the inverse tone-mapping filter fits to the model's answers: the
// (input, output) colour pairs of every tile are splatted into an N x N x N lattice, solved
// into a smooth complete table, uploaded as a 3-D texture and applied to the whole frame on the
// GPU, blending between the previous and the newest table.

#include <cstdint>
#include <string>
#include <vector>

#include "OpenGL/GLPainter/GLPainter.h"

namespace cv {
class Mat;
}

// Cell (r, g, b) of an N-lattice in every per-cell list: red fastest, blue slowest.
int32_t lutIndex(int32_t n, int32_t r, int32_t g, int32_t b);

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
// uniforms "TexLut0", "TexLut1", "lut_progress", "lut3dsize" and "strength", and
// vec4 NormalizedStage(vec4 src), which mixes the two tables by "lut_progress" (or reads
// "TexLut1" alone when twoTables is false) and keeps the frame's alpha; with strength it lays the
// mapped colours over src at the opacity "strength" (the normal blend, in the table's colours)
// instead.
std::string HDR3DLutStageSource(bool twoTables, bool strength);
// The lookup as a step of the painter's normalisation, through the tables older and newer at the
// transition's progress (one lookup when they are the same table or the progress is 1), laid
// over the frame at *strength when strength is given. The stage binds the tables on its two units.
GLPainter::NormalizeStage HDR3DLutStage(unsigned int older, unsigned int newer, int32_t n, float progress,
                                        const float* strength);

// The program "HDR3DLUT" of the painter: "TexSrc" through "TexLut0" and "TexLut1" mixed by
// "lut_progress", alpha from the frame.
unsigned int HDR3DLutProgram(GLPainter& painter);
