/*
 * Sends known bytes into textures, reads them back through a framebuffer and compares them with
 * what went in. Tables of formats drive the upload, layout and refusal tests, and captured log
 * lines show that a refusal was reported. The later tests share one texture between threads, where
 * each thread first makes the context of its own device current and latches fix the order of the
 * fence and sampler calls. Textures come from NewTexture and are reset, not deleted, by the tests.
 */
#include "OpenGL/Texture2D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <numeric>
#include <thread>

#include "GLTestSupport.h"
#include "OpenGL/TexturePool.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLShader.h"
#include "support/UnwaitableFence.h"

namespace {

using Texture2DTest = GLTest;

// Byte i is (7 * i + 13 * seed) mod 256, so seed 1 starts 13, 20, 27. As 7 is odd, the values
// repeat only after 256 bytes: shifted rows or swapped channels change the comparison, and
// different seeds tell planes apart.
std::vector<uint8_t> Pattern(size_t bytes, int seed) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13) & 0xFF);
  return data;
}

// Host rows padded to the alignment, as an image library hands them over.
struct PackedCase {
  const char* name;
  int format;
  int bytesPerPixel;
  int width;
  int height;
  // The length of a host row in bytes is rounded up to a multiple of this; 1 means tightly packed
  // rows.
  int alignment;
};

// Five RGB pixels are 15 bytes and seven are 21, so alignments 4 and 8 really add padding there.
// Five RGBA pixels are 20 bytes, which an alignment of 4 leaves as they are.
const PackedCase kPackedCases[] = {
    {"8-bit RGB", PIXEL_FORMAT_RGB24, 3, 5, 3, 1},
    {"8-bit RGB with 4-byte rows", PIXEL_FORMAT_RGB24, 3, 5, 3, 4},
    {"8-bit RGB with 8-byte rows", PIXEL_FORMAT_RGB24, 3, 7, 2, 8},
    {"8-bit RGBA", PIXEL_FORMAT_RGBA, 4, 6, 4, 1},
    {"8-bit RGBA, odd width, 4-byte rows", PIXEL_FORMAT_RGBA, 4, 5, 3, 4},
    {"8-bit BGRA keeps its byte order", PIXEL_FORMAT_BGRA, 4, 3, 3, 1},
    {"half-float RGBA", PIXEL_FORMAT_RGBA_HALF, 8, 4, 2, 1},
    {"16-bit AYUV", PIXEL_FORMAT_AYUV64, 8, 3, 2, 1},
};

TEST_F(Texture2DTest, HostPixelsUploadedAndReadBackStayTheSameInGLRowOrder) {
  for (const PackedCase& c : kPackedCases) {
    SCOPED_TRACE(c.name);
    // Integer division rounds up to the alignment: (15 + 3) / 4 * 4 = 16 and (21 + 7) / 8 * 8 =
    // 24.
    const size_t rowBytes = (static_cast<size_t>(c.width * c.bytesPerPixel) + c.alignment - 1) / c.alignment * c.alignment;
    std::vector<uint8_t> host = Pattern(rowBytes * c.height, c.format);
    // With little-endian halves the odd bytes are the high ones, holding the sign and the five
    // exponent bits (0x7C). The mask 0x3B clears the sign and two of those bits, so no value can
    // be an infinity or a NaN, whose bits need not survive a trip through GL.
    if (c.format == PIXEL_FORMAT_RGBA_HALF) {
      // Finite half floats only (exponent bits never all set), so the read-back is exact.
      for (size_t i = 1; i < host.size(); i += 2) host[i] &= 0x3B;
    }
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->Create(host.data(), c.width, c.height, c.alignment, c.format));
    EXPECT_TRUE(texture->HasContent());

    // The filler differs from zero, so rows that the export leaves out do not pass for black
    // pixels.
    std::vector<uint8_t> back(host.size(), 0xCD);
    FrameBufferObject fbo;
    // Attached without a clear, which would wipe the upload. glReadPixels below reads from the
    // bound framebuffer, so this must come first.
    ASSERT_TRUE(fbo.Attach(texture, false));
    texture->ExportToHost(back.data(), 0, c.alignment);
    // GL keeps the first host row as its bottom row: a one-pixel read at (0, 0) is the first
    // host pixel. (Host images are top-down, so the frame classes flip on either side.)
    uint8_t first[8] = {};
    // Pack alignment is context state and may be left over from the export, so it is set anew. The
    // 8-byte buffer holds the largest pixel here, four 16-bit channels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // BGRA is read as GL_RGBA too: its bytes were uploaded without swapping, so they come back in
    // host order.
    glReadPixels(0, 0, 1, 1, c.bytesPerPixel == 3 ? GL_RGB : GL_RGBA,
                 c.format == PIXEL_FORMAT_RGBA_HALF ? GL_HALF_FLOAT
                 : c.format == PIXEL_FORMAT_AYUV64  ? GL_UNSIGNED_SHORT
                                                    : GL_UNSIGNED_BYTE,
                 first);
    fbo.Unbind(false);
    EXPECT_EQ(std::memcmp(first, host.data(), static_cast<size_t>(c.bytesPerPixel)), 0);
    for (int row = 0; row < c.height; ++row) {
      const size_t offset = static_cast<size_t>(row) * rowBytes;
      // Compares the pixels of a row and skips its padding, whose content is of no interest after
      // an export.
      EXPECT_EQ(std::memcmp(back.data() + offset, host.data() + offset, static_cast<size_t>(c.width * c.bytesPerPixel)), 0)
          << "row " << row;
    }
    texture->Reset();
  }
}

TEST_F(Texture2DTest, PaintingAnUploadedTextureIntoAnotherCopiesEveryPixel) {
  const int width = 7;
  const int height = 5;
  std::vector<uint8_t> host = Pattern(static_cast<size_t>(width * height * 4), 3);
  Texture2D* source = NewTexture();
  ASSERT_TRUE(source->Create(host.data(), width, height, 1, PIXEL_FORMAT_RGBA));
  Texture2D* target = NewTexture();
  // Allocated without pixels. The content check after the draw therefore shows that painting into
  // a texture counts as giving it a picture.
  ASSERT_TRUE(target->Create(width, height, PIXEL_FORMAT_RGBA));

  GLPainter* painter = device_->Painter();
  ASSERT_NE(painter, nullptr);
  ASSERT_TRUE(painter->FBO()->AttachAndClear(target));
  painter->DrawTexture(source, false);
  painter->FBO()->Unbind(true);
  EXPECT_TRUE(target->HasContent());
  // Equality is exact and includes alpha, so a flip, a resampling or a multiplication by alpha
  // during the draw would show.
  EXPECT_EQ(ReadPlane(target, 0, host.size()), host);
  source->Reset();
  target->Reset();
}

struct PlanarCase {
  const char* name;
  int format;
  int width;
  int height;
  int bytesPerSample;
  // Samples per pixel and the size of each plane; planes of width 0 are unused.
  int components[4];
  // Width in pixels of the plane, not in samples: the interleaved chroma of NV12 is 3 wide with 2
  // components for a frame 6 wide.
  int planeWidth[4];
  int planeHeight[4];
};

// Subsampled planes round up: a 5 x 3 frame in 4:2:0 has chroma planes of 3 x 2. An alpha plane
// keeps the full size even where chroma is halved.
const PlanarCase kPlanarCases[] = {
    {"NV12", PIXEL_FORMAT_NV12, 6, 4, 1, {1, 2, 0, 0}, {6, 3, 0, 0}, {4, 2, 0, 0}},
    {"YUV 4:2:0, odd size", PIXEL_FORMAT_YUV420P, 5, 3, 1, {1, 1, 1, 0}, {5, 3, 3, 0}, {3, 2, 2, 0}},
    {"YUV 4:2:2, 10 bit", PIXEL_FORMAT_YUV422P10, 6, 2, 2, {1, 1, 1, 0}, {6, 3, 3, 0}, {2, 2, 2, 0}},
    {"YUVA 4:4:4, 12 bit", PIXEL_FORMAT_YUVA444P12, 3, 3, 2, {1, 1, 1, 1}, {3, 3, 3, 3}, {3, 3, 3, 3}},
    {"P010", PIXEL_FORMAT_P010, 4, 4, 2, {1, 2, 0, 0}, {4, 2, 0, 0}, {4, 2, 0, 0}},
    {"YUVA 4:2:0, 8 bit", PIXEL_FORMAT_YUVA420P, 4, 4, 1, {1, 1, 1, 1}, {4, 2, 2, 4}, {4, 2, 2, 4}},
};

TEST_F(Texture2DTest, DecodedPlanesWithPaddedLinesUploadAndReadBackPlaneByPlane) {
  for (const PlanarCase& c : kPlanarCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> planes[4];
    const uint8_t* pointers[4] = {};
    int lineSizes[4] = {};
    for (int p = 0; p < 4; ++p) {
      // Unused planes keep a null pointer and a line size of 0, as the upload gets them from a
      // decoder.
      if (c.planeWidth[p] == 0) continue;
      // Lines padded by 16 bytes, as decoders do.
      lineSizes[p] = c.planeWidth[p] * c.components[p] * c.bytesPerSample + 16;
      // The seed differs from plane to plane, so two planes of equal size that were swapped would
      // not match.
      planes[p] = Pattern(static_cast<size_t>(lineSizes[p] * c.planeHeight[p]), p + 1);
      pointers[p] = planes[p].data();
    }
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->Upload(pointers, c.width, c.height, lineSizes, c.format));
    for (int p = 0; p < 4; ++p) {
      if (c.planeWidth[p] == 0) {
        // A row length of 0 is how the texture marks a plane that its format does not use.
        EXPECT_EQ(texture->RowLengths()[static_cast<size_t>(p)], 0) << "plane " << p;
        continue;
      }
      int w = 0;
      int h = 0;
      texture->PlaneSize(p, w, h);
      EXPECT_EQ(w, c.planeWidth[p]) << "plane " << p;
      EXPECT_EQ(h, c.planeHeight[p]) << "plane " << p;
      const size_t rowBytes = static_cast<size_t>(c.planeWidth[p] * c.components[p] * c.bytesPerSample);
      std::vector<uint8_t> back = ReadPlane(texture, p, rowBytes * static_cast<size_t>(c.planeHeight[p]));
      for (int row = 0; row < c.planeHeight[p]; ++row) {
        // The two sides have different strides: the read-back is packed, while the source steps by
        // its padded line size. For the chroma of NV12 that is 6 bytes against 3 * 2 + 16 = 22.
        EXPECT_EQ(std::memcmp(back.data() + rowBytes * row, planes[p].data() + static_cast<size_t>(lineSizes[p]) * row,
                              rowBytes),
                  0)
            << "plane " << p << " row " << row;
      }
    }
    texture->Reset();
  }
}

TEST_F(Texture2DTest, LineSizesBecomeRowLengthsInSamples) {
  // Sized for the larger of the two uploads, 10-bit 4:2:0 with two bytes per sample: 3840 bytes by
  // 1080 lines of luma and 1920 by 540 of chroma. NV12 then needs no more than that.
  std::vector<uint8_t> luma(3840 * 1080);
  std::vector<uint8_t> chroma(1920 * 540);
  {
    const uint8_t* planes[4] = {luma.data(), chroma.data(), chroma.data(), nullptr};
    const int lines[4] = {3840, 1920, 1920, 0};
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->Upload(planes, 1920, 1080, lines, PIXEL_FORMAT_YUV420P10));
    // Line sizes are bytes and row lengths are not: at two bytes per sample, 3840 becomes 1920 and
    // 1920 becomes 960.
    EXPECT_EQ(texture->RowLengths(), (std::array<int32_t, 4>{1920, 960, 960, 0}));
    texture->Reset();
  }
  {
    const uint8_t* planes[4] = {luma.data(), chroma.data(), nullptr, nullptr};
    const int lines[4] = {1920, 1920, 0, 0};
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->Upload(planes, 1920, 1080, lines, PIXEL_FORMAT_NV12));
    // Chroma pairs count as one unit here: 1920 bytes of interleaved 8-bit samples make a row
    // length of 960, not 1920.
    EXPECT_EQ(texture->RowLengths(), (std::array<int32_t, 4>{1920, 960, 0, 0}));
    texture->Reset();
  }
}

TEST_F(Texture2DTest, FramesTheTableCannotDescribeAreRefusedBeforeAnythingIsRead) {
  // A 4x2 RGBA frame whose buffer is exactly as large as its lines say.
  std::vector<uint8_t> small(16 * 2);
  std::vector<uint8_t> chroma(8);
  struct BadFrame {
    const char* name;
    int format;
    // Entries that a row of the table leaves out are null pointers and line sizes of 0.
    const uint8_t* planes[4];
    int lines[4];
  };
  // Each row breaks one rule. Four RGBA pixels need 16 bytes, so a line of 12 is too short; NV12
  // chroma for width 4 is two pairs, 4 bytes, so 2 is too short. The half-float line of 4 * 8 = 32
  // is long enough, so there it is the format that is refused.
  const BadFrame frames[] = {
      {"format outside the table", kImagePixelFormatCount, {small.data()}, {16}},
      {"negative format", -1, {small.data()}, {16}},
      {"hardware-wrapped format", PIXEL_FORMAT_HW_WRAPPED, {small.data()}, {16}},
      {"half-float planes", PIXEL_FORMAT_RGBA_HALF, {small.data()}, {32}},
      {"line shorter than the width", PIXEL_FORMAT_RGBA, {small.data()}, {12}},
      {"negative line size (bottom-up frame)", PIXEL_FORMAT_RGBA, {small.data()}, {-16}},
      {"missing chroma plane", PIXEL_FORMAT_YUV420P, {small.data(), chroma.data(), nullptr}, {4, 2, 2}},
      {"chroma line too short", PIXEL_FORMAT_NV12, {small.data(), chroma.data()}, {4, 2}},
  };
  for (const BadFrame& frame : frames) {
    SCOPED_TRACE(frame.name);
    // A fresh capture and a fresh texture for each frame, so an error logged for one row cannot
    // satisfy the check of the next.
    LogCapture log;
    Texture2D* texture = NewTexture();
    EXPECT_FALSE(texture->Upload(frame.planes, 4, 2, frame.lines, frame.format));
    EXPECT_FALSE(texture->HasContent());
    // A refused upload leaves the texture as it was when new: no size, and the RGBA format it
    // starts with.
    EXPECT_EQ(texture->Width(), 0);
    EXPECT_EQ(texture->PixelFormat(), PIXEL_FORMAT_RGBA);
    bool loggedError = false;
    // Any line at error level will do; the wording may differ from one refusal to another.
    for (const LogCapture::Line& line : log.Lines()) loggedError = loggedError || line.level == LOG_ERR;
    EXPECT_TRUE(loggedError);
    texture->Reset();
  }
}

TEST_F(Texture2DTest, CreateAllocatesEveryPlaneOfTheFormatAtItsSize) {
  LogCapture log;
  Texture2D* texture = NewTexture();
  // A width of 1 is refused while 2 x 2 is accepted. The failure leaves the size at 0, and the
  // same texture can still be created afterwards.
  EXPECT_FALSE(texture->Create(1, 1080, PIXEL_FORMAT_RGBA));
  EXPECT_TRUE(log.Contains("Error width or height for creating texture.", LOG_ERR));
  EXPECT_EQ(texture->Width(), 0);
  EXPECT_TRUE(texture->Create(2, 2, PIXEL_FORMAT_RGBA));

  struct SizeCase {
    int format;
    int width;
    int height;
    std::array<int32_t, 4> rows;
    int chromaWidth;
    int chromaHeight;
  };
  // 1921 x 1081 halves to 961 x 541, rounded up. 4:2:2 halves the width and keeps the height, and
  // the last row has chroma at full size.
  const SizeCase cases[] = {
      {PIXEL_FORMAT_NV12, 1920, 1080, {1920, 960, 0, 0}, 960, 540},
      {PIXEL_FORMAT_YUV420P, 1921, 1081, {1921, 961, 961, 0}, 961, 541},
      {PIXEL_FORMAT_YUVA422P, 1920, 1080, {1920, 960, 960, 1920}, 960, 1080},
      {PIXEL_FORMAT_P410, 64, 32, {64, 64, 0, 0}, 64, 32},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_TRUE(texture->Create(c.width, c.height, static_cast<ImagePixelFormat>(c.format)));
    EXPECT_EQ(texture->RowLengths(), c.rows);
    int w = 0;
    int h = 0;
    texture->PlaneSize(1, w, h);
    EXPECT_EQ(w, c.chromaWidth);
    EXPECT_EQ(h, c.chromaHeight);
    texture->PlaneSize(3, w, h);
    // Plane 3 has the size of the picture when the format carries alpha. For other formats the
    // call still answers, with the chroma size, so the row length and not this size tells whether
    // the plane exists.
    EXPECT_EQ(w, HasAlphaFormat(c.format) ? c.width : c.chromaWidth);
    // Each used plane is a complete GL texture of its size.
    for (int p = 0; p < 4; ++p) {
      if (c.rows[static_cast<size_t>(p)] == 0) continue;
      // Asks GL itself for the width, so the check does not rest on the texture's own bookkeeping
      // alone.
      glBindTexture(GL_TEXTURE_2D, texture->TextureId(p));
      GLint glWidth = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &glWidth);
      int pw = 0;
      int ph = 0;
      texture->PlaneSize(p, pw, ph);
      EXPECT_EQ(glWidth, pw) << "plane " << p;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The same texture went through all the sizes and ended at 64 x 32, yet the allocated size is
  // still that of the largest. Storage grows and is not given back by a smaller create.
  EXPECT_EQ(texture->AllocatedWidth(), 1921);
  EXPECT_EQ(texture->AllocatedHeight(), 1081);
  texture->Reset();
}

TEST_F(Texture2DTest, ResetKeepsNamesAndStorageButForgetsThePicture) {
  Texture2D* texture = NewTexture();
  const unsigned int name = texture->TextureId(0);
  // Index 4 gives 0 until there is a picture. After the create, 4 and 9 both give the name of
  // plane 0, while 5 still gives 0.
  EXPECT_EQ(texture->TextureId(4), 0u);
  const uint8_t pixels[16] = {};
  ASSERT_TRUE(texture->Create(pixels, 2, 2, 1, PIXEL_FORMAT_RGBA));
  EXPECT_EQ(texture->TextureId(4), name);
  EXPECT_EQ(texture->TextureId(9), name);
  EXPECT_EQ(texture->TextureId(5), 0u);
  texture->Reset();
  // The special index drops back to 0 with the picture, but plane 0 keeps its GL name and its
  // storage, so the next create of that size can reuse both.
  EXPECT_EQ(texture->TextureId(4), 0u);
  EXPECT_EQ(texture->TextureId(0), name);
  EXPECT_EQ(texture->Width(), 0);
  EXPECT_EQ(texture->AllocatedWidth(), 2);
  EXPECT_STREQ(texture->Tag(), "");
}

TEST_F(Texture2DTest, MisusedReadBacksAndSettingsAreLoggedAndIgnored) {
  LogCapture log;
  Texture2D* texture = NewTexture();
  // 4 x 2 pixels of 8 bytes each, the 64 bytes that the export below must report.
  std::vector<uint8_t> pixels(4 * 2 * 8, 0);
  ASSERT_TRUE(texture->Create(pixels.data(), 4, 2, 1, PIXEL_FORMAT_RGBA_HALF));
  FrameBufferObject fbo;
  ASSERT_TRUE(fbo.Attach(texture, false));

  void* buffer = nullptr;
  size_t size = 0;
  // This overload allocates the buffer itself; the caller owns it and releases it with std::free.
  texture->ExportToHost(&buffer, &size);
  EXPECT_EQ(size, 64u);
  std::free(buffer);

  uint8_t sentinel[64];
  std::memset(sentinel, 0xAB, sizeof sentinel);
  // An alignment of 3 and a plane index of 4 are both refused. The filler byte still being there
  // shows that nothing was written before the refusal.
  texture->ExportToHost(sentinel, 0, 3);
  texture->ExportToHost(sentinel, 4, 1);
  EXPECT_EQ(sentinel[0], 0xAB);
  fbo.Unbind(false);
  EXPECT_TRUE(log.Contains("Export: Align Error", LOG_ERR));
  EXPECT_TRUE(log.Contains("exportToHost error: error idtype.", LOG_ERR));

  // Here the pixels are refused for an alignment of 2, and below for a planar format that cannot
  // come as one packed block. The texture keeps its earlier half-float format after both.
  EXPECT_FALSE(texture->Create(pixels.data(), 4, 2, 2, PIXEL_FORMAT_RGBA));
  EXPECT_FALSE(texture->Create(pixels.data(), 4, 2, 1, PIXEL_FORMAT_NV12));
  EXPECT_TRUE(log.Contains("Create: Align Error", LOG_ERR));
  EXPECT_TRUE(log.Contains("Error pixel format for creating texture.", LOG_ERR));
  EXPECT_EQ(texture->PixelFormat(), PIXEL_FORMAT_RGBA_HALF);

  SetDefaultCanvasPixelFormat(3);
  EXPECT_TRUE(log.Contains("Unvalid default pixel format for default canvas.", LOG_ERR));
  EXPECT_EQ(Texture2D::GetDefaultCanvasPixelFormat(), PIXEL_FORMAT_RGBA);
  // The default canvas format is shared by all textures and outlives the test, so it must be put
  // back to RGBA at the end or later canvases would be HDR too.
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA_HALF);
  EXPECT_TRUE(Texture2D::IsDefaultCanvasHDR());
  ASSERT_TRUE(texture->CreateCanvas(4, 4, 0));
  EXPECT_TRUE(texture->IsHDR());
  // The third argument is checked as well: 0 was accepted above and 4 is refused.
  EXPECT_FALSE(texture->CreateCanvas(4, 4, 4));
  SetDefaultCanvasPixelFormat(PIXEL_FORMAT_RGBA);
  texture->Reset();
}

TEST_F(Texture2DTest, AFenceSetOnOneContextIsWaitedOnByAnother) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(8, 8, PIXEL_FORMAT_RGBA));
  // The producer fills the texture on its own device and thread, fences it and hands it over.
  GLDevice* producer = registry_->CreateDevice("producer", true);
  std::thread thread([&] {
    // Makes the producer's context current on this thread. It must exist before the first GL call
    // and live until the last one.
    GLEnvironment environment(producer);
    FrameBufferObject fbo;
    fbo.ClearTexture(texture, PlayerColorF(0.0f, 1.0f, 0.0f, 1.0f));
    // Set after the clear, in the same context, so that the fence signals once the clear is done.
    texture->SetFence();
  });
  // The join orders the calls on the host; the GPU may still be at work, which is what the fence
  // is for. The device is recycled after the join, when no thread uses it any more.
  thread.join();
  registry_->RecycleDevice(producer);

  EXPECT_TRUE(texture->HasFence());
  // A successful wait also drops the fence. With no fence left, TestFence reports true, as there
  // is nothing to wait for.
  EXPECT_TRUE(texture->FinishFence());
  EXPECT_FALSE(texture->HasFence());
  EXPECT_TRUE(texture->TestFence());
  std::vector<uint8_t> pixels = ReadPlane(texture, 0, 8 * 8 * 4);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 255);
  EXPECT_EQ(pixels[3], 255);
  // The picture is 8 * 8 * 4 = 256 bytes, so this is byte 253, the green channel of the last
  // pixel.
  EXPECT_EQ(pixels[pixels.size() - 3], 255);
  texture->Reset();
}

// Two threads sample one texture at once, each on a unit of its own context (a shown frame the
// player draws while an export draws it too): each unbinds the unit it bound.
TEST_F(Texture2DTest, EachThreadUnbindsTheUnitItBoundATextureSampledByTwoAtOnce) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(8, 8, PIXEL_FORMAT_RGBA));
  // Asks the context current on the calling thread what a unit holds, then makes unit 0 active
  // again. The start value of -1 cannot be taken for an empty unit, which reads 0.
  auto boundOn = [](int unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glActiveTexture(GL_TEXTURE0);
    return name;
  };
  // No program: the sampler's uniform is not found, but the texture is bound all the same.
  texture->BindToSampler(0, "TexSrc", 3, 0, GL_TEXTURE_2D);
  // Takes the error that a uniform call without a program can leave, so that it does not turn up
  // in a later check.
  glGetError();
  ASSERT_EQ(boundOn(3), static_cast<GLint>(texture->TextureId(0)));
  GLDevice* other = registry_->CreateDevice("other", true);
  // The latches force the overlap: this thread binds unit 3, the other binds unit 1, this one
  // unbinds, then the other. A texture that remembered just the latest unit would clear unit 1
  // here and leave unit 3 bound.
  std::latch bound(1), unbound(1);
  GLint otherLeft = -1;
  std::thread thread([&] {
    GLEnvironment environment(other);
    texture->BindToSampler(0, "TexSrc", 1, 0, GL_TEXTURE_2D);
    glGetError();
    bound.count_down();
    unbound.wait();
    texture->UnbindSampler(false);
    // Bindings belong to a context, so the unit is read on the thread that bound it. The result is
    // looked at after the join.
    otherLeft = boundOn(1);
  });
  bound.wait();
  texture->UnbindSampler(false);
  EXPECT_EQ(boundOn(3), 0) << "this context's unit still holds the texture";
  unbound.count_down();
  thread.join();
  EXPECT_EQ(otherLeft, 0) << "the other context's unit still holds the texture";
  registry_->RecycleDevice(other);
  texture->Reset();
}

// A source picture that stands for several output frames is handed on once for each: the
// sender waits on its fence and fences it again while the encoder still waits on the fence of
// the previous hand-over. No wait may find its fence deleted under it.
TEST_F(Texture2DTest, AFenceIsWaitedOnByTwoThreadsWhileOneOfThemFencesItAgain) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(8, 8, PIXEL_FORMAT_RGBA));
  LogCapture log;
  std::atomic<int> failedWaits{0};
  // Both threads wait here until the other has its context, so that their loops overlap instead of
  // running one after the other.
  std::latch ready(2);
  // Runs on both threads. The sender waits and fences again, the encoder just waits. Finding no
  // fence counts as a success, so the encoder may come too late for one without failing.
  auto handOver = [&](const char* name, bool fenceAgain) {
    GLDevice* device = registry_->CreateDevice(name, true);
    {
      // The inner block ends the use of the context before the device is recycled.
      GLEnvironment environment(device);
      ready.arrive_and_wait();
      for (int round = 0; round < 10000; ++round) {
        if (!texture->FinishFence()) ++failedWaits;
        if (fenceAgain) texture->SetFence();
      }
    }
    registry_->RecycleDevice(device);
  };
  std::thread sender(handOver, "sender", true);
  std::thread encoder(handOver, "encoder", false);
  sender.join();
  encoder.join();
  EXPECT_EQ(failedWaits.load(), 0);
  EXPECT_FALSE(log.Contains("waiting for the fence failed", LOG_ERR));
  // The sender's last act is to set a fence, which the encoder may or may not have taken. The wait
  // must succeed in either case.
  EXPECT_TRUE(texture->FinishFence());
  texture->Reset();
}

// Rounds of arithmetic per pixel drawn into the bound target: work that keeps the rasteriser
// busy long after the calls that queued it have returned.
class SlowDraw {
 public:
  SlowDraw() {
    // The vertex shader needs no buffer: ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and
    // (-1, 3), one triangle that covers the whole target.
    program_ = CompileProgram(
        "#version 330 core\n"
        "void main() {\n"
        "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
        "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n",
        "#version 330 core\n"
        "uniform int rounds;\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "  float v = gl_FragCoord.x * 0.001;\n"
        "  for (int i = 0; i < rounds; ++i) v = fract(v * 1.0001 + 0.37);\n"
        "  colour = vec4(v, 0.5, 0.25, 1.0);\n"
        "}\n",
        "slow draw");
    // A core profile refuses to draw without a bound vertex array, even when no attribute is read.
    glGenVertexArrays(1, &vao_);
  }
  ~SlowDraw() {
    // Vertex arrays are not shared between contexts, so the object must be destroyed while the
    // context that made it is current.
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
  }
  // False when the program did not compile or link; Draw must not be used then.
  bool Made() const { return program_ != 0; }
  // The cost per pixel grows with rounds times draws. Splitting the work into several draws keeps
  // a single one short, and the calls return while the work is still queued.
  void Draw(int rounds, int draws) {
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "rounds"), rounds);
    glBindVertexArray(vao_);
    // Blended, so that a draw over the whole target does not make the rasteriser drop the ones
    // before it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    for (int i = 0; i < draws; ++i) glDrawArrays(GL_TRIANGLES, 0, 3);
    // Blending, vertex array and program are put back, so the draw leaves no state behind in the
    // context.
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
  }

 private:
  unsigned int program_ = 0;
  unsigned int vao_ = 0;
};

// A reader waiting on a fence while the producer fences the texture anew: the old fence lives
// until the wait on it is over, and the wait ends as a success. The fenced work is made to
// outlast one step of the wait (a second), so a wait that went on with a deleted sync object
// would fail.
TEST_F(Texture2DTest, AWaitOnAFenceOutlastsTheFenceThatReplacesIt) {
  constexpr int kSide = 512;
  // Time for the reader to get into its wait before the fence is replaced.
  constexpr auto kReplacedAfter = std::chrono::milliseconds(200);
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(kSide, kSide, PIXEL_FORMAT_RGBA));
  LogCapture log;
  // The start values are the unfavourable ones: a run that did not get as far as filling them in
  // counts neither as a success nor as a test of the overlap.
  struct Outcome {
    bool signalledWhenReplaced = true;
    bool waitSucceeded = false;
    unsigned readerError = GL_NO_ERROR;
    long long waitedMs = 0;
  };
  auto replaceWhileWaiting = [&](int draws) {
    Outcome outcome;
    // Holds the reader back until the first fence is set; without it the reader could find no
    // fence and return at once.
    std::latch fenced(2);
    GLDevice* producer = registry_->CreateDevice("producer", true);
    GLDevice* reader = registry_->CreateDevice("reader", true);
    std::thread producing([&] {
      GLEnvironment environment(producer);
      {
        SlowDraw slow;
        FrameBufferObject fbo;
        const bool ready = slow.Made() && fbo.Attach(texture, false);
        EXPECT_TRUE(ready);
        if (ready) {
          glViewport(0, 0, kSide, kSide);
          slow.Draw(1024, draws);
          fbo.Unbind(true);
        }
      }
      // Done even when the draw could not be set up: the reader is waiting at the latch and would
      // hang if this thread did not arrive.
      texture->SetFence();
      fenced.arrive_and_wait();
      std::this_thread::sleep_for(kReplacedAfter);
      // Taken just before the replacement. If the work was already done by then, the old fence was
      // not in use and the run proves nothing.
      outcome.signalledWhenReplaced = texture->TestFence();
      texture->SetFence();
    });
    std::thread reading([&] {
      GLEnvironment environment(reader);
      fenced.arrive_and_wait();
      const auto start = std::chrono::steady_clock::now();
      outcome.waitSucceeded = texture->FinishFence();
      outcome.waitedMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      // GL errors are kept per context, so this must be read on the reader's own thread.
      outcome.readerError = glGetError();
    });
    // Both threads write into the outcome, so it is complete only after the two joins.
    producing.join();
    reading.join();
    registry_->RecycleDevice(reader);
    registry_->RecycleDevice(producer);
    return outcome;
  };
  // The work is sized by trial: more of it until the wait spans more than one of its steps.
  int draws = 32;
  bool outlasted = false;
  for (int attempt = 0; attempt < 5 && !outlasted; ++attempt) {
    const Outcome outcome = replaceWhileWaiting(draws);
    SCOPED_TRACE(std::to_string(draws) + " draws, waited " + std::to_string(outcome.waitedMs) + " ms");
    EXPECT_TRUE(outcome.waitSucceeded);
    EXPECT_EQ(outcome.readerError, unsigned(GL_NO_ERROR)) << "the reader's context holds an error (a sync object deleted twice?)";
    // The reader waited on the older fence; finishing that wait must not drop the one set in the
    // meantime.
    EXPECT_TRUE(texture->HasFence()) << "the newer fence is kept";
    // Clears the newer fence, so the next attempt starts without one.
    EXPECT_TRUE(texture->FinishFence());
    if (!outcome.waitSucceeded) break;
    // The run counts if the old fence was still pending when replaced and the wait went well past
    // one step of a second.
    outlasted = !outcome.signalledWhenReplaced && outcome.waitedMs >= 1300;
    // Scales the work towards a wait of 2000 ms: 32 draws that took 400 ms become 32 * 2000 / 400
    // = 160. Waits under 100 ms are taken as 100, which limits the growth to 20 times per attempt.
    draws = static_cast<int>(std::ceil(draws * 2000.0 / static_cast<double>(std::max<long long>(outcome.waitedMs, 100))));
  }
  // If the machine was too fast for all five attempts, the test fails rather than passing without
  // having tried the case.
  EXPECT_TRUE(outlasted || HasFailure()) << "the fenced work never outlasted a step of the wait: nothing was tested";
  EXPECT_FALSE(log.Contains("waiting for the fence failed", LOG_ERR));
  texture->Reset();
}

TEST_F(Texture2DTest, AFenceThatCannotBeWaitedOnStaysAndEveryWaitOnItFails) {
  Texture2D* texture = NewTexture();
  ASSERT_TRUE(texture->Create(8, 8, PIXEL_FORMAT_RGBA));
  LogCapture log;
  {
    // Puts a fence on the texture whose wait fails, for as long as this block lasts.
    UnwaitableFence fence(texture);
    ASSERT_TRUE(fence.Made());
    EXPECT_FALSE(texture->FinishFence());
    EXPECT_TRUE(texture->HasFence()) << "a failed wait let go of the fence: the next reader would not wait at all";
    // The second wait must fail like the first, which it can do only if the failed one left the
    // fence in place.
    EXPECT_FALSE(texture->FinishFence());
    EXPECT_TRUE(log.Contains("waiting for the fence failed", LOG_ERR));
  }
  // With the helper gone the texture can be waited on again, so a failed wait does no lasting harm
  // to it.
  EXPECT_TRUE(texture->FinishFence());
  texture->Reset();
}

}  // namespace
