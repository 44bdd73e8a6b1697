// Animated PNG check and in-place repair, then the check of the repaired file.
#include "Exporter/ApngCheck.h"
#include "FuzzTarget.h"

ZENTIQ_FUZZ_TARGET(apng_repair) {
  fuzz::ClearScratch();
  const std::string path = fuzz::Scratch() + "/input.apng";
  fuzz::WriteFile(path, data, size);
  ApngSelfCheck(path);
  ApngRepair(path);
  ApngSelfCheck(path);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(apng_repair) {
  fuzz::Ffmpeg("-f lavfi -i testsrc2=s=16x12:r=5:d=0.6 -plays 0 -f apng '" + folder + "/three-frames.apng'");
  fuzz::Ffmpeg("-f lavfi -i testsrc2=s=8x8:r=5:d=0.2 -f apng '" + folder + "/one-frame.apng'");
}
