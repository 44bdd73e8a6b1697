#pragma once
// What a block cut hands to each setting, in the setting's own time reference.

#include "Base/TimeKey.h"

struct CutInfo {
  TimeKey sourceStart{0.0};  // the range before the cut (the block duration passes 0)
  TimeKey sourceEnd{0.0};
  TimeKey targetStart{0.0};  // the part of the old range that remains
  TimeKey targetEnd{0.0};
  bool shiftOnly = false;  // keys move by targetStart instead of being cut
};
