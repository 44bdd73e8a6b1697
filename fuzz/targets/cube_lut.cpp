// The .cube LUT reader: the input as a file, and a table written from the input's bytes, which
// must load as written.
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzTarget.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTData.h"

namespace cube_lut {
// An edge-2 table whose 24 values are the input's first bytes taken as floats (the finite ones;
// others are 0), written so that they read back exactly. Refusing it, or reading other values
// than the written ones clamped to the default domain, is a finding: no crash shows it.
void CheckWrittenTableLoads(const uint8_t* data, size_t size) {
  float values[24] = {};
  for (size_t i = 0; i < 24 && (i + 1) * 4 <= size; ++i) {
    std::memcpy(&values[i], data + i * 4, 4);
    if (!std::isfinite(values[i])) values[i] = 0.0f;
  }
  // A library of this process turns on denormals-are-zero, which would print a subnormal as 0;
  // the table is written as a process without it writes, and read as the application reads.
  const unsigned floatMode = _mm_getcsr();
  _mm_setcsr(floatMode & ~(_MM_DENORMALS_ZERO_MASK | _MM_FLUSH_ZERO_MASK));
  std::string text = "LUT_3D_SIZE 2";
  for (int i = 0; i < 24; ++i) {
    char number[64];
    text += i % 3 ? ' ' : '\n';
    text.append(number, std::to_chars(number, number + sizeof number, values[i]).ptr);
  }
  text += '\n';
  _mm_setcsr(floatMode);
  const std::string path = fuzz::Scratch() + "/written.cube";
  fuzz::WriteFile(path, text);
  int32_t edge = 0;
  std::string error;
  const std::unique_ptr<float[]> table = ReadCubeFile(path, edge, error);
  bool same = table && edge == 2;
  for (int i = 0; same && i < 24; ++i) same = table[i] == std::clamp(values[i], 0.0f, 1.0f);
  if (!same) {
    std::fprintf(stderr, "cube_lut: a valid table did not load as written (%s):\n%s", error.c_str(), text.c_str());
    std::abort();
  }
}
}  // namespace cube_lut

ZENTIQ_FUZZ_TARGET(cube_lut) {
  cube_lut::CheckWrittenTableLoads(data, size);
  const std::string path = fuzz::Scratch() + "/input.cube";
  fuzz::WriteFile(path, data, size);
  int32_t edge = 0;
  std::string error;
  std::unique_ptr<float[]> table = ReadCubeFile(path, edge, error);
  // The table must hold edge^3 entries: touch the last one.
  if (table && edge > 0) {
    volatile float last = table[static_cast<size_t>(edge) * edge * edge * 3 - 1];
    (void)last;
  }
  return 0;
}

ZENTIQ_FUZZ_SEEDS(cube_lut) {
  // An identity table of edge 2 with the optional keywords, and an edge-3 table with a domain.
  std::string two = "TITLE \"identity\"\n# comment\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) two += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
  fuzz::WriteFile(folder + "/identity-2.cube", two);
  std::string three = "LUT_3D_SIZE 3\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n";
  for (int i = 0; i < 27; ++i) three += "0.5 " + std::to_string((i % 3) * 0.5) + " 1e-3\n";
  fuzz::WriteFile(folder + "/edge-3.cube", three);
}
