#pragma once
// GLContentViewProtocol: what an on-screen device needs of the desktop view that shows it. The
// device draws off screen; at each present it copies its picture into a buffer the view hands
// out, and the view shows it on its own thread.
// Threads: BeginFlush and EndFlush on the thread presenting the device (inside or outside its
// binding); stopCallback from the device's destructor, on whichever thread destroys it. None of
// them may wait for the view's (main) thread.

class GLContentViewProtocol {
 public:
  virtual ~GLContentViewProtocol() = default;

  // A buffer of width x height 32-bit pixels, bytes in the order B, G, R, A, rows top first,
  // bytesPerLine apart (a multiple of 4); null skips this present.
  virtual unsigned char* BeginFlush(int width, int height, int* bytesPerLine) = 0;
  // The buffer of the last BeginFlush is filled (filled false: abandoned): hand it to the view.
  virtual void EndFlush(bool filled) = 0;
  // The device is going: the view routes nothing to it any more.
  virtual void stopCallback() = 0;
};
