#pragma once
// How a decoded picture is to be drawn onto the canvas: its size, its clockwise rotation in
// degrees and whether its rows are flipped.

struct FrameOrientation {
  FrameOrientation(int width, int height, int rotation, bool vflip)
      : width(width), height(height), rotation(rotation), vflip(vflip) {}

  int width;
  int height;
  int rotation;
  bool vflip;
};
