#pragma once
// Binds one curve table of the colour editor's programs: the device's named 1-D texture on a
// texture unit, its "<sampler>Enabled" switch and its sampler uniform.
// Threads: the render thread holding the device's binding, with program in use.

#include <array>
#include <cstdint>

class Effect;
class GLDevice;

// With update the texture gets nearest filtering, clamp-to-edge wrapping and the 256 entries
// as one 8-bit red channel. Leaves unit active. Throws BVException "ColorCurveFilter Got Empty
// SpecificTexture" when the device has no such texture, "ColorCurveFilter Got Empty Curve"
// without a table; the program is not touched then.
void ColorCurveFilter(Effect* effect, bool update, GLDevice* device, unsigned int program,
                      const std::array<uint8_t, 256>* table, const char* samplerName, const char* textureName,
                      int unit, bool enabled);
