// Picture LUTs: a PNG of N*sqrt(N) pixels square decoded through the application's picture
// service, as the LUT loader reads it.
#include <memory>

#include "AppSupport.h"
#include "FuzzTarget.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTData.h"

ZENTIQ_FUZZ_TARGET(image_lut) {
  fuzz::AppData();
  auto lut = std::make_shared<LUTData>();
  lut->identifier = "fuzz";
  lut->path = fuzz::Scratch() + "/input.png";
  fuzz::WriteFile(lut->path, data, size);
  std::string error;
  if (LoadLUTData(lut, &error) && lut->size > 0) {
    volatile float last = lut->table[static_cast<size_t>(lut->size) * lut->size * lut->size * 3 - 1];
    (void)last;
  }
  return 0;
}

ZENTIQ_FUZZ_SEEDS(image_lut) {
  // Identity tables of edge 4 (8x8 pixels) and 16 (64x64), made with the ffmpeg tool's haldclut
  // source (level 2 and 4), as colour tools export them.
  fuzz::Ffmpeg("-f lavfi -i haldclutsrc=level=2 -frames:v 1 '" + folder + "/hald-2.png'");
  fuzz::Ffmpeg("-f lavfi -i haldclutsrc=level=4 -frames:v 1 '" + folder + "/hald-4.png'");
}
