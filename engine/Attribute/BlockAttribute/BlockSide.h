#pragma once
// Which edge of a block an edit works on. Callers speak in play order; a reversed block turns
// the side into the other one before it touches its source-order model.

enum class BlockSide : int {
  Start = 0,  // the start edge, or the part before a cut
  End = 1,    // the end edge, or the part after a cut
};

inline BlockSide OtherSide(BlockSide side) { return side == BlockSide::Start ? BlockSide::End : BlockSide::Start; }
