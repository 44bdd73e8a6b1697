// zentiq_check_models: runs each model file on the engine's ONNX Runtime back-end and checks it
// does what its family promises (ModelCheck.h):
//
//   zentiq_check_models MODEL.onnx...
//
// Prints one line per file; exits 1 when one fails, 2 on a usage error.

#include <cstdio>
#include <string>

#include "ModelCheck.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODEL.onnx...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string error = model_check::CheckModelFile(argv[i]);
    if (error.empty()) {
      std::printf("check-models: %s passes\n", argv[i]);
    } else {
      std::fprintf(stderr, "check-models: %s: %s\n", argv[i], error.c_str());
      status = 1;
    }
  }
  return status;
}
