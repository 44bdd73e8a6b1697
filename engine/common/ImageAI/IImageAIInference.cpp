/*
 * Maps a tensor type code to bytes per element; Int32, UInt32 and Float32 reach the default.
 */
#include "common/ImageAI/IImageAIInference.h"

uint64_t IImageAIInference::ElementSize(int32_t dataType) {
  switch (dataType) {
    case Bool:
    case Int8:
    case UInt8:
      return 1;
    case Int16:
    case UInt16:
    case Float16:
      return 2;
    case Int64:
    case UInt64:
    case Float64:
      return 8;
    default:
      return 4;
  }
}
