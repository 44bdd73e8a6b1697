#pragma once
// The small options record of a decode request, passed by value.

struct DecodeOptions {
  int sizeMode = 0;         // carried; no effect on decoding
  bool newRequest = true;   // preempts the queued remainder of older requests
  bool reverse = false;     // frames newest first
  bool exactStart = false;  // frames before the start are held back, not delivered
  bool deinterlace = false;
  // Large pictures get a shorter frame cache and fewer codec threads: an export runs beside its
  // effects and encoder, where the preview keeps its full cache for scrubbing.
  bool memoryBudget = false;
};
