/*
 * Holds the GLSL colour helpers as one text and joins it between an effect's header and body. The
 * helpers never read IsHDR themselves, so a body has to test it and choose between the converted
 * and the direct path. scRGBToBt2020 changes primaries in linear light and only then applies the
 * PQ curve, and Bt2020ToscRGB undoes the two steps in reverse order. Linear 1.0 becomes 0.008 of
 * full scale before the curve, and linear 125 becomes 1.0, where the fraction is 19.6875 /
 * 19.6875. The YUV decoders recover red and blue first and then solve the luma sum for green.
 */
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"

// SDRWhite is declared for the fragment bodies; the PQ scaling below uses 80 cd/m2 as the
// reference white (scRGB 1.0), so full PQ scale (10000 cd/m2) is linear 125.
const char* const kHDRPreludeSource = R"(float SDRWhite = 203.0;
uniform bool IsHDR;

const float PQ_M1 = 2610.0 / 4096.0 * 0.25;
const float PQ_M2 = 2523.0 / 4096.0 * 128.0;
const float PQ_C1 = 3424.0 / 4096.0;
const float PQ_C2 = 2413.0 / 4096.0 * 32.0;
const float PQ_C3 = 2392.0 / 4096.0 * 32.0;

const vec3 LUMA_BT709 = vec3(0.2126, 0.7152, 0.0722);
const vec3 LUMA_BT2020 = vec3(0.2627, 0.6780, 0.0593);

// Rows of the primaries matrices; the product is taken row by row.
const vec3 BT709_TO_BT2020_R = vec3(0.6274, 0.3292, 0.0433);
const vec3 BT709_TO_BT2020_G = vec3(0.0690, 0.9195, 0.0113);
const vec3 BT709_TO_BT2020_B = vec3(0.0163, 0.0880, 0.8955);
const vec3 BT2020_TO_BT709_R = vec3(1.6605, -0.5876, -0.0728);
const vec3 BT2020_TO_BT709_G = vec3(-0.1245, 1.1329, -0.0083);
const vec3 BT2020_TO_BT709_B = vec3(-0.0181, -0.1005, 1.1187);

vec3 ColorMapBt709ToBt2020(vec3 c) {
  return vec3(dot(BT709_TO_BT2020_R, c), dot(BT709_TO_BT2020_G, c), dot(BT709_TO_BT2020_B, c));
}

// Not clipped to the gamut: values below 0 or above 1 stay.
vec3 ColorMapBt2020ToBt709(vec3 c) {
  return vec3(dot(BT2020_TO_BT709_R, c), dot(BT2020_TO_BT709_G, c), dot(BT2020_TO_BT709_B, c));
}

// Linear light (1.0 = 80 cd/m2) to PQ code values.
vec3 delinearPQ(vec3 c) {
  c = max(c * (80.0 / 10000.0), 0.0);
  c = pow(c, vec3(PQ_M1));
  c = (PQ_C1 + PQ_C2 * c) / (1.0 + PQ_C3 * c);
  return pow(c, vec3(PQ_M2));
}

// PQ code values to linear light (1.0 = 80 cd/m2).
vec3 linearPQ(vec3 c) {
  c = pow(max(c, 0.0), vec3(1.0 / PQ_M2));
  c = max(c - PQ_C1, 0.0) / (PQ_C2 - PQ_C3 * c);
  c = pow(c, vec3(1.0 / PQ_M1));
  return c * (10000.0 / 80.0);
}

vec3 scRGBToBt2020(vec3 c) { return delinearPQ(ColorMapBt709ToBt2020(c)); }

vec3 Bt2020ToscRGB(vec3 c) { return ColorMapBt2020ToBt709(linearPQ(c)); }

// Full-range BT.709 (chroma centred at 0.502, as 128.0 / 255.0 rounds) and limited-range
// BT.2020 (black at 16 / 255); each pair is exactly inverse.
const float YUV709_KR = 0.2126;
const float YUV709_KB = 0.0722;
const float YUV2020_KR = 0.2627;
const float YUV2020_KB = 0.0593;

vec3 RGB2YUV709(vec3 c) {
  float y = dot(LUMA_BT709, c);
  return vec3(y, (c.b - y) / (2.0 * (1.0 - YUV709_KB)) + 0.502, (c.r - y) / (2.0 * (1.0 - YUV709_KR)) + 0.502);
}

vec3 YUV2RGB709(vec3 c) {
  float u = c.y - 0.502;
  float v = c.z - 0.502;
  float r = c.x + 2.0 * (1.0 - YUV709_KR) * v;
  float b = c.x + 2.0 * (1.0 - YUV709_KB) * u;
  float g = (c.x - YUV709_KR * r - YUV709_KB * b) / (1.0 - YUV709_KR - YUV709_KB);
  return vec3(r, g, b);
}

vec3 RGB2YUV2020(vec3 c) {
  float y = dot(LUMA_BT2020, c);
  float u = (c.b - y) / (2.0 * (1.0 - YUV2020_KB));
  float v = (c.r - y) / (2.0 * (1.0 - YUV2020_KR));
  return vec3(16.0 / 255.0 + y * 219.0 / 255.0, 128.0 / 255.0 + u * 224.0 / 255.0, 128.0 / 255.0 + v * 224.0 / 255.0);
}

vec3 YUV2RGB2020(vec3 c) {
  float y = (c.x - 16.0 / 255.0) * 255.0 / 219.0;
  float u = (c.y - 128.0 / 255.0) * 255.0 / 224.0;
  float v = (c.z - 128.0 / 255.0) * 255.0 / 224.0;
  float r = y + 2.0 * (1.0 - YUV2020_KR) * v;
  float b = y + 2.0 * (1.0 - YUV2020_KB) * u;
  float g = (y - YUV2020_KR * r - YUV2020_KB * b) / (1.0 - YUV2020_KR - YUV2020_KB);
  return vec3(r, g, b);
}
)";

// The order is fixed by GLSL: the #version line in header must precede other code, and the
// prelude's functions must be declared before body calls them. Neither header nor body may declare
// IsHDR, SDRWhite or another prelude name again, since the three texts form one shader. Nothing is
// inserted between the parts, so header has to end with a line break if its last line is a
// directive or a line comment. Both pointers must be non-null, terminated strings.
std::string ComposeHDRFragmentSource(const char* header, const char* body) {
  std::string source(header);
  source += kHDRPreludeSource;
  source += body;
  return source;
}
