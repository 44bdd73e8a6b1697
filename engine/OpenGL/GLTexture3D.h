#pragma once
// GLTexture3D: owns the GL name of one 3-D texture (the HDR effect's colour look-up table).
// Holders share it, so the last one may let go on a thread without a GL context: the name is
// then handed to the GL registry, which deletes it on its next housekeeping pass.

#include <memory>

class GLTexture3D : public std::enable_shared_from_this<GLTexture3D> {
 public:
  // Needs a current GL context; binding and uploading are the caller's.
  GLTexture3D();
  ~GLTexture3D();
  GLTexture3D(const GLTexture3D&) = delete;
  GLTexture3D& operator=(const GLTexture3D&) = delete;

  operator unsigned int() const { return name_; }  // NOLINT: binds like a GL name

 private:
  unsigned int name_ = 0;
};
