#pragma once
// GLPainter: the drawing service of one GL device. Every device makes one painter for its
// context on first use (GLDevice::Painter). This part holds the painter's GL resources: its
// framebuffer object, the two fixed vertex arrays over the process-wide quad and line
// buffers, named vertex arrays and framebuffer objects, the pool of temporary framebuffer
// objects, and the registry of named programs whose shader objects all painters share
// through GlobalOpenGL. Drawing operations bind their program for the call, look uniforms up
// by name, bind input textures to units from 0 and draw into whatever framebuffer the caller
// bound.
//
// Threads: only the thread on which the device's context is current (the device's binding).
// Ownership: the painter owns its vertex arrays, framebuffer objects and the programs of its
// fixed slots; programs registered by name with SetSpecificProgram stay their maker's. Shader
// objects and the two shared vertex buffers live as long as the process.

#include <array>
#include <map>
#include <string>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class ColorParameter;
class FrameBufferObject;
class GlobalOpenGL;
class Texture2D;
struct CanvasInfo;
struct FrameOrientation;

class GLPainter {
 public:
  // Needs the device's context current.
  explicit GLPainter(GlobalOpenGL* registry);
  virtual ~GLPainter();
  GLPainter(const GLPainter&) = delete;
  GLPainter& operator=(const GLPainter&) = delete;

  FrameBufferObject* FBO() const { return fbo_; }

  // The named program, linked on first request from shaders shared by key (compiled once per
  // process). With any source or key null it is a pure lookup (0 when unknown, nothing
  // stored). A failed link is remembered as 0 for the name.
  unsigned int GetProgram(const std::string& name, const char* vertexKey, const char* vertexSource,
                          const char* fragmentKey, const char* fragmentSource);
  // Registers a program built elsewhere; the name must be new and the program not 0 (a
  // programming error otherwise, which stops the process).
  void SetSpecificProgram(const std::string& name, unsigned int program);

  // Copies the texture's plane 0 onto the whole bound target.
  void DrawTexture(Texture2D* texture, bool linear);
  // One of the eight scale programs by filter index (see GLShaderSources.h); 0 when it
  // cannot be built.
  unsigned int ScaleProgram(int filterIndex);

  // The quad's vertex array (positions at attribute 0, texture coordinates at 1).
  unsigned int VAO() const { return rectVAO_; }
  unsigned int LineVAO() const { return lineVAO_; }
  unsigned int NamedVAO(const std::string& name);
  FrameBufferObject* NamedFBO(const std::string& name);
  FrameBufferObject* NewTempFBO();
  // Marks one of the painter's temporary objects released (true); it is destroyed at the next
  // PurgeTempFBOs, never during the pass that released it.
  bool ReleaseTempFBO(FrameBufferObject* fbo);
  void PurgeTempFBOs();

  // Drawing operations of the colour conversion and transform passes; not built yet: they
  // throw BVException.
  void ConvertColor(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours, bool hdr);
  void MergeRGBA(Texture2D* colour, Texture2D* alpha);
  bool RenderCropper(Texture2D* texture, int x, int y, int width, int height, bool flag);
  bool RenderTransform(Texture2D* texture, bool flipX, bool flipY, int degrees);
  bool RenderTextureMatrix(Texture2D* texture, const PairF& anchor, const PairF& scale, const ValueKey& angle,
                           const CanvasInfo& canvas, const ValueKey& opacity, bool flag);

  // Vertex and fragment sources of the plain copy program.
  static const char* const kVertexTexSource;
  static const char* const kFragmentTexSource;

 private:
  GlobalOpenGL* registry_;
  FrameBufferObject* fbo_ = nullptr;  // owned
  unsigned int rectVAO_ = 0;
  unsigned int lineVAO_ = 0;
  std::map<std::string, unsigned int> namedVAOs_;
  std::map<std::string, FrameBufferObject*> namedFBOs_;  // owned
  std::map<FrameBufferObject*, bool> tempFBOs_;           // owned; true once released
  // The painter's own programs, filled on first use of their operation; the first sixteen
  // are owned, the last nine copy named programs.
  std::array<unsigned int, 25> programSlots_{};
  std::map<std::string, unsigned int> programs_;
};
