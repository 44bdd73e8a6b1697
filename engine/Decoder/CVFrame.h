#pragma once
// CVFrame: a picture on the host as an OpenCV matrix (RGB or RGBA, top row first). The AI
// effects build their model inputs from it and return their results in it; it uploads itself
// into a texture and is filled by downloading one. A producer that makes a picture only to have
// it uploaded may hold its rows bottom-up instead (SetMatBottomUp), as GL keeps a texture's: the
// upload then takes them as they are rather than flipping a copy.
//
// Invariant: a CVFrame never holds a texture and a matrix at once. An empty matrix counts as
// none and is released by the first accessor that sees it.
//
// Matrix types a texture can take: CV_8UC3 (format 0), CV_8UC4 (format 2), CV_16FC4 (format
// 6), and CV_32FC4, CV_32FC3, CV_16FC3, which are converted to half-float RGBA (alpha 1.0).
// Other types come from files or models and are refused with a FrameException.
//
// Threads: as VideoFrame.

#include <memory>
#include <vector>

#include "Decoder/VideoFrame.h"

class CVFrame : public VideoFrame {
 public:
  explicit CVFrame(std::shared_ptr<cv::Mat> mat = nullptr);
  ~CVFrame() override;

  // A new frame holding the matrix; a null pointer gives a frame without a picture. An empty
  // matrix is refused with a FrameException.
  static std::shared_ptr<CVFrame> Create(std::shared_ptr<cv::Mat> mat);

  int Width() const override;
  int Height() const override;
  // True while no matrix is held.
  bool IsTexture() const override;
  // Null without a device or a matrix. asNewFrame: a new texture frame; else this frame takes
  // the uploaded texture and drops its matrix.
  std::shared_ptr<VideoFrame> ToTextureFrame(GLDevice* device, bool asNewFrame) override;
  // Null without a device or a texture. asNewFrame: a new CVFrame; else this frame gives its
  // texture back and takes the downloaded matrix.
  std::shared_ptr<VideoFrame> ToHostFrame(GLDevice* device, bool asNewFrame) override;
  // Drops the matrix.
  void Reset() override;

  bool HasMat();
  std::shared_ptr<cv::Mat> GetMat();
  // Stops the process while a texture is held (a programming error); an empty matrix is
  // stored as none.
  void SetMat(std::shared_ptr<cv::Mat> mat);
  // As SetMat, for a matrix whose first row is the picture's last.
  void SetMatBottomUp(std::shared_ptr<cv::Mat> mat);
  // Whether the held matrix's rows run bottom-up; false without a matrix.
  bool IsBottomUp() const { return mat_ && bottomUp_; }
  // The matrix in the order it is held; the frame is left without one.
  std::shared_ptr<cv::Mat> TakeMat();
  // Exchanges the matrices with their row orders.
  void SwapMats(std::shared_ptr<CVFrame> other);
  // A matrix is held and its components have more than 8 bits.
  bool IsDeepColour() const;

  // Host to GPU: a pooled temporary frame of the device with the matrix uploaded and this
  // frame's properties. Null without a device, a CVFrame or a matrix.
  static std::shared_ptr<VideoFrame> Upload(GLDevice* device, std::shared_ptr<VideoFrame> frame);
  // GPU to host: a new CVFrame with the texture read back (rows flipped to top-down). Null
  // without a device, a texture, the device's painter or its framebuffer. Times and other
  // properties are not copied.
  static std::shared_ptr<CVFrame> Download(GLDevice* device, std::shared_ptr<VideoFrame> frame);
  // (Re)creates the texture from the matrix, flipped (unless its rows already run bottom-up)
  // and converted to the texture format; the caller's matrix is not changed. Nothing for a null
  // matrix or texture.
  static void UploadToTexture(std::shared_ptr<cv::Mat> mat, Texture2D* texture, bool bottomUp = false);
  // Whether a matrix of this OpenCV type can be uploaded.
  static bool IsUploadableType(int type);

  // Any frame as a host frame: a CVFrame with a matrix as it is, a RenderTarget rendered
  // first (waiting for its inference when wait is true), a texture downloaded. Null when
  // there is no picture.
  static std::shared_ptr<CVFrame> FromMediaFrame(GLDevice* device, std::shared_ptr<MediaFrame> frame, bool wait);
  // Null for an empty list; otherwise converts every frame into out (when given) and returns
  // the first frame converted once more.
  static std::shared_ptr<CVFrame> FromMediaFrames(GLDevice* device,
                                                  const std::vector<std::shared_ptr<MediaFrame>>& frames, bool wait,
                                                  std::vector<std::shared_ptr<CVFrame>>* out);

 private:
  void ReleaseEmptyMat();

  std::shared_ptr<cv::Mat> mat_;
  bool bottomUp_ = false;
};
