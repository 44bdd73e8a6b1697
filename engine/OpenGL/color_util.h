#pragma once
// Colour-space mathematics of the GL colour conversion: YUV-to-RGB matrices, primaries
// tables, RGB/XYZ matrices with chromatic adaptation, gamut tests, and the codes the
// conversion shaders read (levels, matrix system, primaries, transfer) derived from a
// ColorParameter.
//
// 3 x 3 matrices are float[9] in row-major order unless said otherwise; what goes to GL is
// column-major. Pure functions: no state, no allocation, any thread.
//
// Codes: levels 1 full, 2 limited. Matrix system 1 BT.601, 2 BT.709, 3 BT.2020. Primaries
// codes index the table below (0 stands for 3, BT.709). Transfer codes: 0 and 5 gamma 2.2,
// 1 BT.709, 2 sRGB, 3 linear, 4 gamma 1.8, 6 gamma 2.8, 7 ProPhoto, 8 PQ, 9 HLG, 10-12
// further curves that only NominalPeak tells apart.

class ColorParameter;

// Chromaticities of one set of primaries and its white point (CIE 1931 xy).
struct RawPrimaries {
  float redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

struct Chromaticity {
  float x, y;
};

constexpr int kPrimariesCodeCount = 16;

// The table row of a primaries code 0-15 (0 gives 3's row). Another code is a programming
// error and stops the process.
const RawPrimaries* pl_raw_primaries_get(int code);

// Column-major 4 x 4 matrix taking (Y, Cb, Cr, 1) in 0..1 to (R, G, B, 1).
void YuvToRgbMatrix(float output[16], int matrixSystem, int levels);

// Linear RGB of the source primaries to linear RGB of the destination primaries, stored
// column-major for GL (the identity when both are the same table row). With a source
// parameter that is an image carrying mastering-display primaries, those replace the
// source row. Sets clipping (and then mapping) when the source gamut does not fit inside
// the destination's, and sets mapping whenever a conversion is needed; leaves mapping as it
// was for the identity. Luma coefficients are the Y rows of the two RGB-to-XYZ matrices.
void ColorMappingMatrix(ColorParameter* source, float output[9], float sourceLuma[3], float destinationLuma[3],
                        bool& mapping, bool& clipping, int sourceCode, int destinationCode);

bool GamutContains(const RawPrimaries& outer, const RawPrimaries& inner);
// Inside or on the border of the triangle of the record's red, green and blue points.
bool PointInTriangle(const RawPrimaries& triangle, const Chromaticity& point);
float SignedArea2D(const Chromaticity& p, const Chromaticity& a, const Chromaticity& b);

void RgbToXyzMatrix(float output[9], const RawPrimaries& primaries);
void XyzToRgbMatrix(float output[9], const RawPrimaries& primaries);
// matrix := matrix x (Bradford-like cone-space adaptation from source to destination white).
void ChromaticAdaptation(float matrix[9], const Chromaticity& sourceWhite, const Chromaticity& destinationWhite);
// a := a x b.
void Matrix3Multiply(float a[9], const float b[9]);
// In place; a singular matrix (|det| < 1e-10) becomes the identity.
void Matrix3Invert(float matrix[9]);
// output[j + n i] = input[i + n j].
void MatrixTranspose(int n, float* output, const float* input);

// Fills the codes, the signal peak and the average (relative to the reference white in
// nits) from the parameter; with no parameter nothing is written. The average keeps the
// caller's value unless the parameter carries maxfall.
void ColorSpaceInfoFromParameter(ColorParameter* parameter, int& levels, int& matrixSystem, int& transfer,
                                 int& primaries, float& signalPeak, float referenceWhite, float& signalAverage);

// Peak of a transfer curve relative to the reference white.
float NominalPeak(int transfer, float referenceWhite);

int MatrixSystemFromColorspace(int colorspace);
int PrimariesCodeFrom(int colorPrimaries, int matrixSystem, bool isImage);
int TransferCodeFrom(int transferCharacteristic, int matrixSystem, int primariesCode, bool isImage);
