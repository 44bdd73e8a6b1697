#include "Exporter/IExporter.h"

std::string AVEncoderRet::StateString(State s) {
  switch (s) {
    case kRunning: return "Running";
    case kSuccess: return "Success";
    case kUserCanceled: return "User Canceled";
    case kModelLoadingFailed: return "Model Loading Failed";
    case kInferenceFailed: return "Inference Failed.";
    case kTransformFailed: return "Transform Failed.";
    case kEncodingFailed: return "Encoding Failed";
    case kWritingFailed: return "Writing Failed";
    case kPartialSuccess: return "Partial Success";
  }
  return "";
}
