#pragma once
// The memory figures the model manager hands ImageAI at start-up (SetPriorityPlatform): the
// machine's physical memory as the host total, every other figure 0. The tile-size choices of the
// AI effects read them; with no figures at all they assume an 8 GiB machine.
//
// Threads: any thread.

#include <cstdint>

#include "common/ImageAI/ModelKey.h"

// The machine's physical memory in bytes, read from the system once per process; 0 when the
// system does not tell.
uint64_t PhysicalMemorySize();

// {PhysicalMemorySize(), 0, 0, 0, 0, 0}.
ImageAIMemory MachineMemoryInfo();
