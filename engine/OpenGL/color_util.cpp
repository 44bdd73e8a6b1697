/*
 * Turns a picture's colour description into the numbers a GL conversion needs.
 * ColorSpaceInfoFromParameter derives the codes in sequence, matrix system, then primaries, then
 * transfer, because each fallback relies on the code before it. YuvToRgbMatrix and
 * ColorMappingMatrix then build matrices from such codes; the second looks up two primaries rows,
 * compares their gamuts and chains source RGB to XYZ, white adaptation and XYZ to destination RGB.
 * The 3 x 3 helpers work row-major, and the results for GL are reordered at the last step.
 */
#include "OpenGL/color_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Base/LogSink.h"
#include "Decoder/ColorParameter.h"

namespace {

constexpr const char* kColorUtilTag = "OpenGL/color_util";

// Rows for codes 1 to 15; code 0 has no row of its own (see TableCode).
const RawPrimaries kPrimaries[kPrimariesCodeCount - 1] = {
    {0.63f, 0.34f, 0.31f, 0.595f, 0.155f, 0.07f, 0.31271f, 0.32902f},      // BT.601 525
    {0.64f, 0.33f, 0.29f, 0.6f, 0.15f, 0.06f, 0.31271f, 0.32902f},         // BT.601 625
    {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.31271f, 0.32902f},          // BT.709
    {0.67f, 0.33f, 0.21f, 0.71f, 0.14f, 0.08f, 0.31006f, 0.31616f},        // BT.470 M
    {0.63f, 0.34f, 0.295f, 0.605f, 0.155f, 0.077f, 0.31271f, 0.32902f},    // EBU 3213
    {0.708f, 0.292f, 0.17f, 0.797f, 0.131f, 0.046f, 0.31271f, 0.32902f},   // BT.2020
    {0.625f, 0.34f, 0.28f, 0.595f, 0.115f, 0.07f, 0.31271f, 0.32902f},     // Apple RGB
    {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.31271f, 0.32902f},        // Adobe RGB
    {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.34577f, 0.3585f},  // ProPhoto
    {0.7347f, 0.2653f, 0.2738f, 0.7174f, 0.1666f, 0.0089f, 1.0f / 3.0f, 1.0f / 3.0f},  // CIE 1931
    {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.314f, 0.351f},           // DCI-P3
    {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.31271f, 0.32902f},       // Display P3
    {0.73f, 0.28f, 0.165f, 0.84f, 0.1f, -0.03f, 0.31271f, 0.32902f},       // V-Gamut
    {0.73f, 0.28f, 0.14f, 0.855f, 0.1f, -0.05f, 0.31271f, 0.32902f},       // S-Gamut
    {0.681f, 0.319f, 0.243f, 0.692f, 0.145f, 0.049f, 0.31006f, 0.31616f},  // film, illuminant C
};

// Cone response matrix of the chromatic adaptation.
const float kCone[9] = {0.8562f, 0.3372f, -0.1934f, -0.836f, 1.8327f, 0.0033f, 0.0357f, -0.0469f, 1.0112f};

void SetIdentity(float m[9]) {
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

Chromaticity White(const RawPrimaries& p) { return {p.whiteX, p.whiteY}; }

float ToFloat(Rational& value) { return static_cast<float>(value.ToValueKey().Value()); }

// Code 0 means BT.709: the same row as code 3, so mapping 0 onto 3 is no conversion at all.
int TableCode(int code) {
  // Checked before any lookup, because the caller subtracts 1 and indexes the table directly.
  if (code < 0 || code >= kPrimariesCodeCount) {
    LogPrint(LOG_FATAL, kColorUtilTag, __LINE__, "pl_raw_primaries_get: primaries code %d out of range.", code);
    std::abort();
  }
  return code == 0 ? 3 : code;
}

}  // namespace

// Codes start at 1 and rows at 0: code 6 reads row 5, BT.2020, while code 0 becomes 3 and reads
// row 2, BT.709.
const RawPrimaries* pl_raw_primaries_get(int code) { return &kPrimaries[TableCode(code) - 1]; }

// Multiplies two steps into one matrix: l expands the range and centres the chroma, then k turns
// Y, Cb and Cr into R, G and B. A matrix system other than 1 or 3 is treated as BT.709, and levels
// other than 1 as limited.
void YuvToRgbMatrix(float output[16], int matrixSystem, int levels) {
  static const double k601[3][3] = {{1, 0, 1.402}, {1, -0.3441363, -0.7141364}, {1, 1.772, 0}};
  static const double k2020[3][3] = {{1, 0, 1.4746}, {1, -0.1645531, -0.5713531}, {1, 1.8814, 0}};
  static const double k709[3][3] = {{1, 0, 1.5748}, {1, -0.1873243, -0.4681243}, {1, 1.8556, 0}};
  const double(*k)[3] = matrixSystem == 1 ? k601 : matrixSystem == 3 ? k2020 : k709;

  double l[3][4] = {};
  if (levels == 1) {
    // The chroma midpoint as a fraction of the largest code: 512/1023 for BT.2020, which is taken
    // as 10-bit, and 128/255 for the others.
    const double o = matrixSystem == 3 ? 0.50048876 : 0.50196081;
    const double full[3][4] = {{1, 0, 0, 0}, {0, 1, 0, -o}, {0, 0, 1, -o}};
    std::copy(&full[0][0], &full[0][0] + 12, &l[0][0]);
  } else if (matrixSystem == 3) {
    const double limited[3][4] = {
        {1.1678082, 0, 0, -0.073059358}, {0, 1.141741, 0, -0.57142854}, {0, 0, 1.141741, -0.57142854}};
    std::copy(&limited[0][0], &limited[0][0] + 12, &l[0][0]);
  } else {
    // The 8-bit limited range: luma is scaled by 255/219 and chroma by 255/224. White at 235/255
    // gives 0.92157 x 1.16438 - 0.07306 = 1, and black at 16/255 gives 0.
    const double limited[3][4] = {
        {1.1643835, 0, 0, -0.073059358}, {0, 1.1383928, 0, -0.57142854}, {0, 0, 1.1383928, -0.57142854}};
    std::copy(&limited[0][0], &limited[0][0] + 12, &l[0][0]);
  }

  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int i = 0; i < 3; ++i) sum += k[r][i] * l[i][c];
      // Column c, row r of a column-major 4 x 4 matrix, so the offsets of column 3 land in
      // output[12] to output[14].
      output[4 * c + r] = static_cast<float>(sum);
    }
  }
  output[3] = output[7] = output[11] = 0.0f;
  output[15] = 1.0f;
}

// Cross product of the edges from b, which is twice the triangle's area and positive when p, a, b
// run counter-clockwise. The points (0,0), (1,0), (0,1) give 1.
float SignedArea2D(const Chromaticity& p, const Chromaticity& a, const Chromaticity& b) {
  return (p.x - b.x) * (a.y - b.y) - (a.x - b.x) * (p.y - b.y);
}

// The point is outside only when the three edge tests disagree in sign, so the winding of the
// primaries does not matter. Values within 1e-6 of zero count as neither sign, which keeps a
// gamut's own corners inside it.
bool PointInTriangle(const RawPrimaries& t, const Chromaticity& p) {
  const Chromaticity r{t.redX, t.redY}, g{t.greenX, t.greenY}, b{t.blueX, t.blueY};
  const float d1 = SignedArea2D(p, r, g);
  const float d2 = SignedArea2D(p, g, b);
  const float d3 = SignedArea2D(p, b, r);
  const bool negative = d1 < -1e-6f || d2 < -1e-6f || d3 < -1e-6f;
  const bool positive = d1 > 1e-6f || d2 > 1e-6f || d3 > 1e-6f;
  return !(negative && positive);
}

// A triangle is convex, so once its three corners lie inside the outer one, the whole inner gamut
// does.
bool GamutContains(const RawPrimaries& outer, const RawPrimaries& inner) {
  return PointInTriangle(outer, {inner.redX, inner.redY}) && PointInTriangle(outer, {inner.greenX, inner.greenY}) &&
         PointInTriangle(outer, {inner.blueX, inner.blueY});
}

// The product is collected in a temporary because every element of a is still needed while its row
// is computed; b may therefore be the same array as a.
void Matrix3Multiply(float a[9], const float b[9]) {
  float result[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    }
  }
  std::copy(result, result + 9, a);
}

// Divides the adjugate by the determinant. All nine inputs are copied first, since the results
// overwrite them.
void Matrix3Invert(float m[9]) {
  const float a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const float co0 = e * i - f * h, co1 = f * g - d * i, co2 = d * h - e * g;
  const float det = a * co0 + b * co1 + c * co2;
  if (std::fabs(det) < 1e-10f) {
    SetIdentity(m);
    return;
  }
  const float inv = 1.0f / det;
  m[0] = co0 * inv;
  m[1] = (c * h - b * i) * inv;
  m[2] = (b * f - c * e) * inv;
  m[3] = co1 * inv;
  m[4] = (a * i - c * g) * inv;
  m[5] = (c * d - a * f) * inv;
  m[6] = co2 * inv;
  m[7] = (b * g - a * h) * inv;
  m[8] = (a * e - b * d) * inv;
}

// The arrays must not overlap, as output is written while input is still being read. For n = 3,
// input[1] goes to output[3], which turns row-major into column-major.
void MatrixTranspose(int n, float* output, const float* input) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) output[j + n * i] = input[i + n * j];
  }
}

// Finds how strongly each primary must be scaled so that R = G = B = 1 gives the white point at Y
// = 1. Each y coordinate is a divisor and must not be zero.
void RgbToXyzMatrix(float output[9], const RawPrimaries& p) {
  const float xs[4] = {p.redX, p.greenX, p.blueX, p.whiteX};
  const float ys[4] = {p.redY, p.greenY, p.blueY, p.whiteY};
  float X[4], Z[4];
  for (int i = 0; i < 4; ++i) {
    X[i] = xs[i] / ys[i];
    Z[i] = (1.0f - xs[i] - ys[i]) / ys[i];
  }
  float inverse[9] = {X[0], X[1], X[2], 1.0f, 1.0f, 1.0f, Z[0], Z[1], Z[2]};
  Matrix3Invert(inverse);
  float s[3];
  // Solves for the scales by applying the inverse to the white's XYZ; its Y is 1, so the middle
  // term needs no factor.
  for (int r = 0; r < 3; ++r) s[r] = inverse[3 * r] * X[3] + inverse[3 * r + 1] + inverse[3 * r + 2] * Z[3];
  for (int c = 0; c < 3; ++c) {
    output[c] = s[c] * X[c];
    // Each primary has Y = 1 before scaling, so the Y row is the scales themselves.
    // ColorMappingMatrix reads its luma coefficients from here.
    output[3 + c] = s[c];
    output[6 + c] = s[c] * Z[c];
  }
}

void XyzToRgbMatrix(float output[9], const RawPrimaries& primaries) {
  RgbToXyzMatrix(output, primaries);
  Matrix3Invert(output);
}

void ChromaticAdaptation(float matrix[9], const Chromaticity& s, const Chromaticity& d) {
  // Nearly equal white points leave the matrix untouched, which avoids rounding errors from a
  // needless round trip through cone space.
  if (std::fabs(s.x - d.x) < 1e-6f && std::fabs(s.y - d.y) < 1e-6f) return;
  float diag[9] = {};
  for (int i = 0; i < 3; ++i) {
    // The white's xy becomes XYZ with Y = 1, and one row of the cone matrix gives its response.
    // The ratio of the two whites is the gain for that cone channel.
    const float source = kCone[3 * i] * (s.x / s.y) + kCone[3 * i + 1] + kCone[3 * i + 2] * (1.0f - s.x - s.y) / s.y;
    const float destination =
        kCone[3 * i] * (d.x / d.y) + kCone[3 * i + 1] + kCone[3 * i + 2] * (1.0f - d.x - d.y) / d.y;
    diag[4 * i] = destination / source;
  }
  // Builds matrix x inverse cone x gains x cone. Applied to a column vector this runs from the
  // right: into cone space, scale, and back to XYZ.
  Matrix3Multiply(diag, kCone);
  float coneInverse[9];
  std::copy(kCone, kCone + 9, coneInverse);
  Matrix3Invert(coneInverse);
  Matrix3Multiply(matrix, coneInverse);
  Matrix3Multiply(matrix, diag);
}

void ColorMappingMatrix(ColorParameter* source, float output[9], float sourceLuma[3], float destinationLuma[3],
                        bool& mapping, bool& clipping, int sourceCode, int destinationCode) {
  // Looked up even when mastering primaries replace the row below, so sourceCode must be within 0
  // to 15 in either case.
  const RawPrimaries* sourceRow = pl_raw_primaries_get(sourceCode);
  RawPrimaries mastering{};
  const bool useMastering = source && source->IsImage() && source->HasValidDisplayPrimaries();
  if (useMastering) {
    mastering = {ToFloat(source->PrimaryRedX()),   ToFloat(source->PrimaryRedY()),
                 ToFloat(source->PrimaryGreenX()), ToFloat(source->PrimaryGreenY()),
                 ToFloat(source->PrimaryBlueX()),  ToFloat(source->PrimaryBlueY()),
                 ToFloat(source->WhitePointX()),   ToFloat(source->WhitePointY())};
    sourceRow = &mastering;
  }
  const RawPrimaries* destinationRow = pl_raw_primaries_get(destinationCode);

  clipping = !GamutContains(*destinationRow, *sourceRow);
  if (clipping) mapping = true;

  float m[9];
  RgbToXyzMatrix(m, *sourceRow);
  // Elements 3 to 5 are the Y row. Both luma triples are filled before the identity return, so
  // callers get them in either case.
  std::copy(m + 3, m + 6, sourceLuma);
  RgbToXyzMatrix(m, *destinationRow);
  std::copy(m + 3, m + 6, destinationLuma);

  // Compared through TableCode so that 0 and 3 count as the same row. Mastering primaries rule
  // this shortcut out, because the source row is then no longer the one sourceCode names.
  if (!useMastering && TableCode(sourceCode) == TableCode(destinationCode)) {
    SetIdentity(output);
    return;
  }
  // m grows from the left: XYZ to destination RGB, then the adaptation, then source RGB to XYZ,
  // which acts on a colour first.
  XyzToRgbMatrix(m, *destinationRow);
  ChromaticAdaptation(m, White(*sourceRow), White(*destinationRow));
  float toXyz[9];
  RgbToXyzMatrix(toXyz, *sourceRow);
  Matrix3Multiply(m, toXyz);
  MatrixTranspose(3, output, m);
  mapping = true;
}

// Values outside both ranges, unknown ones included, fall back to BT.709.
int MatrixSystemFromColorspace(int colorspace) {
  if (colorspace >= 4 && colorspace <= 8) return 1;
  if (colorspace >= 9 && colorspace <= 14) return 3;
  return 2;
}

// The incoming values follow the ITU-T H.273 numbering, while the results are codes of the table
// above. A value without a case is guessed from the matrix system: 2 with matrix system 3 gives 6,
// BT.2020. isImage decides only when the matrix system is not 1, 2 or 3.
int PrimariesCodeFrom(int colorPrimaries, int matrixSystem, bool isImage) {
  switch (colorPrimaries) {
    case 1: return 3;
    case 4: return 4;
    case 5: return 2;
    case 6:
    case 7: return 1;
    case 8: return 15;
    case 9: return 6;
    case 10: return 10;
    case 11: return 11;
    case 12: return 12;
    case 22: return 5;
    default: break;
  }
  switch (matrixSystem) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 6;
    default: return isImage ? 3 : 2;
  }
}

int TransferCodeFrom(int transferCharacteristic, int matrixSystem, int primariesCode, bool isImage) {
  switch (transferCharacteristic) {
    case 1:
    case 5:
    case 7:
    case 12:
    case 14:
    case 15: return 1;
    case 4:
    case 6:
    case 9:
    case 10: return 5;
    case 8:
    case 17: return 3;
    case 11:
    case 13: return 2;
    case 16: return 8;
    case 18: return 9;
    default: break;
  }
  // Without a recognised characteristic, images are taken as sRGB unless their primaries are
  // BT.2020, and video as BT.709 or gamma 2.2 depending on its matrix system.
  if (isImage) return primariesCode == 6 ? 5 : 2;
  return matrixSystem == 2 ? 1 : 5;
}

// With a reference white of 100 nits, PQ and HLG give 10; curves without a case peak at the
// reference white itself, 1.
float NominalPeak(int transfer, float referenceWhite) {
  switch (transfer) {
    case 8:
    case 9: return 1000.0f / referenceWhite;
    case 10: return 2000.0f / referenceWhite;
    case 11: return 600.0f / referenceWhite;
    case 12: return 800.0f / referenceWhite;
    default: return 1.0f;
  }
}

void ColorSpaceInfoFromParameter(ColorParameter* parameter, int& levels, int& matrixSystem, int& transfer,
                                 int& primaries, float& signalPeak, float referenceWhite, float& signalAverage) {
  if (!parameter) return;
  levels = parameter->ColorRange() == 2 ? 1 : 2;
  matrixSystem = MatrixSystemFromColorspace(parameter->ColorSpace());
  primaries = PrimariesCodeFrom(parameter->ColorPrimaries(), matrixSystem, parameter->IsImage());
  transfer = TransferCodeFrom(parameter->TransferCharacteristic(), matrixSystem, primaries, parameter->IsImage());

  float peak = -1.0f;
  // MaxCLL takes precedence over the mastering luminance, which is read only when MaxCLL is zero.
  // At a reference white of 100, MaxCLL 1000 gives a peak of 10.
  if (parameter->MaxCLL() != 0) peak = static_cast<float>(parameter->MaxCLL()) / referenceWhite;
  if (peak < 0.0f && parameter->HasMaxLuminance()) peak = ToFloat(parameter->MaxLuminance()) / referenceWhite;
  if (parameter->MaxFALL() != 0) signalAverage = static_cast<float>(parameter->MaxFALL()) / referenceWhite;

  // Written as a negated range test so that NaN is rejected as well. A MaxCLL of 50 at reference
  // white 100 gives 0.5, which is dropped in favour of the curve's nominal peak.
  if (!(peak > 1.0f && peak <= 100.0f)) peak = -1.0f;
  // Also applies to the value the caller passed in: anything outside 0 to 1 ends up as 0.25.
  if (!(signalAverage >= 0.0f && signalAverage <= 1.0f)) signalAverage = -1.0f;
  signalPeak = peak < 0.0f ? NominalPeak(transfer, referenceWhite) : peak;
  if (signalAverage < 0.0f) signalAverage = 0.25f;
}
