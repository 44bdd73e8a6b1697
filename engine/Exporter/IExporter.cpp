/*
 * Words a run's result state and an early source end as plain English, from the arguments alone.
 */
#include "Exporter/IExporter.h"

#include <cstdio>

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
  // Reached by numbers outside the enum, which AVEncoderRet's int constructor casts in unchecked.
  return "";
}

std::string SourceEndedEarlyText(double sourceEndMs) {
  char text[96];
  // Milliseconds become seconds with three decimals, so 12345.0 reads "12.345 s"; snprintf would
  // cut text beyond 95 characters.
  std::snprintf(text, sizeof(text), "The source file ends early, at %.3f s: the result ends there.", sourceEndMs / 1000.0);
  return text;
}
