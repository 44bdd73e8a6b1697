// The .cube LUT reader.
#include "FuzzTarget.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTData.h"

ZENTIQ_FUZZ_TARGET(cube_lut) {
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
