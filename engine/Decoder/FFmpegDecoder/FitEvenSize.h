#pragma once

// Fits width x height into maxWidth x maxHeight keeping the aspect ratio (a limit of 0 or less
// leaves its side free), then makes both sides even by adding one to an odd side, so the
// result may exceed a limit by one. False, with the size untouched, when the size is not
// positive, already equals the limits, or fits.
bool FitEvenSize(int maxWidth, int maxHeight, int& width, int& height);
