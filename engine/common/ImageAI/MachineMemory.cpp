/*
 * Derives the host memory total from sysconf page figures and caches it.
 */
#include "common/ImageAI/MachineMemory.h"

#include <unistd.h>

uint64_t PhysicalMemorySize() {
  static const uint64_t bytes = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which the unsigned casts would turn huge.
    if (pages <= 0 || pageSize <= 0) return uint64_t{0};
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }();
  return bytes;
}

ImageAIMemory MachineMemoryInfo() {
  ImageAIMemory memory;
  memory.hostTotal = PhysicalMemorySize();
  return memory;
}
