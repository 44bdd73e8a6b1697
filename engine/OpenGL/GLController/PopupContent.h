#pragma once
// PopupContent: one entry of a right-click menu; the menu itself is the root entry.
// ShowingBlock: one block the host reports as shown on screen.
// GLCtrlItem: the record a control hands the host with an object of its own.
// Threads: plain value types, copied deeply.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class Block;

struct PopupContent {
  int32_t type = 2;  // every entry the controls build is of kind 2
  std::string text;  // a localization key for the host
  std::string text2;
  bool enabled = false;                // the host makes an entry without it inert
  std::vector<PopupContent> children;  // on the root: the entries, in display order
  bool isRoot = false;
};

struct ShowingBlock {
  std::shared_ptr<void> object;  // the host's own; nothing here reads it
  std::shared_ptr<Block> block;  // records are matched by this pointer
  ValueKey value1;
  ValueKey value2;
  ValueKey value3;
  ValueKey value4;
};

struct GLCtrlItem {
  std::string name;
  PairF first;
  PairF second;
};
