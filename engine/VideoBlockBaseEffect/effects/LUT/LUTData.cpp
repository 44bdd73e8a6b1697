/*
 * Reads a colour look-up table from a file into an array of floats and stores it in a LUTData.
 * LoadLUTData clears the record, checks the file size, picks a reader by extension and writes the
 * result back only when a table came out. Inside the .cube parser faults travel as exceptions,
 * which ReadCubeFile turns into text; the PNG reader reports through its error string instead.
 * Either way LoadLUTData ends up with a table or a reason.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "OpenGL/GLTexture3D.h"
#include "VideoBlockBaseEffect/effects/LUT/OCIOConfig.h"

namespace {

// A table row is at least "0 0 0\n".
constexpr int64_t kMinCubeRowBytes = 6;

// Thrown by Fail from any depth of the parser and caught in ReadCubeFile. It does not derive from
// std::exception, so a handler for that type would miss it.
struct CubeFault {
  int line;
  std::string what;
};

// Reads significant lines of a .cube file and counts physical lines for messages.
class CubeReader {
 public:
  explicit CubeReader(const std::string& path) { file_.Open(path, "rb"); }

  int64_t Size() { return file_.Size(); }
  int64_t Tell() { return file_.Tell(); }
  // The position must be the start of a line, and line the number of lines before it, because the
  // next read adds one.
  void Seek(int64_t position, int line) {
    file_.Seek(0, position);
    line_ = line;
    atLineStart_ = true;
  }
  int Line() const { return line_; }

  // The next line that is not empty, a comment or a bare line break. False at end of file.
  bool Next(std::string& line) {
    while (file_.ReadLine(line)) {
      // A line that arrives in several pieces counts once: the count rises only when the piece
      // before ended in a newline.
      if (atLineStart_) ++line_;
      atLineStart_ = !line.empty() && line.back() == '\n';
      // Only a # in the first column marks a comment. A line holding just blanks is not skipped
      // but returned to the caller.
      if (line.empty() || line[0] == '#' || line == "\n") continue;
      if (line[0] == '\r' && line.back() == '\n') continue;
      return true;
    }
    return false;
  }

 private:
  FileOperations::File file_;
  int line_ = 0;
  bool atLineStart_ = true;
};

[[noreturn]] void Fail(int line, std::string what) { throw CubeFault{line, std::move(what)}; }

// count floats from text, separated by blanks; anything after them is ignored.
void ParseFloats(const char* text, float* out, int count, int line) {
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // strtof leaves end at the start when it finds no number, which covers both a short row and
    // plain text.
    if (end == text) Fail(line, "expected " + std::to_string(count) + " numbers");
    // Only an overflow is refused: an underflow (ERANGE too) reads as a tiny or zero value.
    if (!std::isfinite(value)) Fail(line, "a value is not a finite number");
    // The number must end at a blank or at the end of the text: "0.5x" is refused, "0.5 x" is read
    // as 0.5.
    if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) Fail(line, "malformed number");
    out[i] = value;
    text = end;
  }
}

unsigned long ParseSize(const char* text, int line) {
  while (*text == ' ' || *text == '\t') ++text;
  // strtoul would accept a sign and turn "-1" into a huge value, so the first character must be a
  // digit.
  if (!std::isdigit(static_cast<unsigned char>(*text))) Fail(line, "expected a table size");
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a fault.
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno == ERANGE) Fail(line, "table size out of range");
  return value;
}

// The first blank-separated token; tokenEnd is where it ends. Empty for a blank line.
std::string FirstToken(const std::string& line, size_t& tokenEnd) {
  const size_t begin = line.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) {
    tokenEnd = line.size();
    return std::string();
  }
  tokenEnd = line.find_first_of(" \t\r\n", begin);
  if (tokenEnd == std::string::npos) tokenEnd = line.size();
  return line.substr(begin, tokenEnd - begin);
}

// Works in two phases: keywords are read until a line starts with a number, then the reader goes
// back to that point and reads the rows. Any fault leaves through Fail.
std::unique_ptr<float[]> ReadCube(const std::string& path, int32_t& size) {
  CubeReader reader(path);
  const int64_t fileBytes = reader.Size();
  bool titleSeen = false, minSeen = false, maxSeen = false, sizeSeen = false;
  float domainMin[3] = {0.0f, 0.0f, 0.0f};
  float domainMax[3] = {1.0f, 1.0f, 1.0f};
  unsigned long size1D = 0, size3D = 0;

  std::string line;
  int64_t tableStart = 0;
  int tableLine = 0;
  for (;;) {
    // Noted before each read, since a line shows itself to be the first row only after it is
    // consumed. The position may lie ahead of comment lines, which Next skips again on the second
    // pass.
    tableStart = reader.Tell();
    tableLine = reader.Line();
    if (!reader.Next(line)) Fail(reader.Line(), "unexpected end of file before the table");
    const int at = reader.Line();
    size_t tokenEnd = 0;
    // The test below compares character codes: signs, the dot and the digits sort between "+" and
    // ":", so "-0.5" ends the header while "TITLE" does not.
    const std::string token = FirstToken(line, tokenEnd);
    const char* rest = line.c_str() + tokenEnd;
    // Numbers (and signs, dots) start the table.
    if (token > "+" && token < ":") break;
    // A keyword that was already seen fails its condition and falls through to the last branch,
    // which is why that message says "unknown or repeated".
    if (token == "TITLE" && !titleSeen) {
      titleSeen = true;
      while (*rest == ' ' || *rest == '\t') ++rest;
      if (*rest != '"') Fail(at, "TITLE must be quoted");
    } else if (token == "DOMAIN_MIN" && !minSeen) {
      minSeen = true;
      ParseFloats(rest, domainMin, 3, at);
    } else if (token == "DOMAIN_MAX" && !maxSeen) {
      maxSeen = true;
      ParseFloats(rest, domainMax, 3, at);
    } else if (token == "LUT_1D_SIZE" && !sizeSeen) {
      sizeSeen = true;
      size1D = ParseSize(rest, at);
      if (size1D < 2 || size1D > 65536) Fail(at, "LUT_1D_SIZE must lie in 2..65536");
    } else if (token == "LUT_3D_SIZE") {
      if (sizeSeen) Fail(at, "a second table size");
      sizeSeen = true;
      size3D = ParseSize(rest, at);
      // At edge 256 the table has 16,777,216 rows, or 192 MiB of floats.
      if (size3D < 2 || size3D > 256) Fail(at, "LUT_3D_SIZE must lie in 2..256");
    } else {
      Fail(at, token.empty() ? std::string("unexpected line") : "unknown or repeated keyword " + token);
    }
  }
  if (!sizeSeen) Fail(tableLine + 1, "no LUT_3D_SIZE before the table");
  for (int c = 0; c < 3; ++c) {
    // std::clamp, used on the rows below, has undefined behaviour when its upper bound is below
    // the lower one.
    if (!(domainMin[c] < domainMax[c])) Fail(tableLine + 1, "DOMAIN_MIN must be below DOMAIN_MAX");
  }
  reader.Seek(tableStart, tableLine);

  // The rows must fit in what is left of the file before anything is allocated.
  const uint64_t rows = size1D ? size1D : uint64_t{size3D} * size3D * size3D;
  // A claimed edge of 33 means 35,937 rows and at least 215,622 bytes, so a short file with a
  // large size line is turned away cheaply.
  if (static_cast<int64_t>(rows) * kMinCubeRowBytes > fileBytes - tableStart) {
    Fail(tableLine + 1, "the file is too short for " + std::to_string(rows) + " table rows");
  }
  // The rows of a 1-D table are still parsed before it is refused, so a malformed one is reported
  // with its own fault and line.
  if (size1D) {
    float row[3];
    for (uint64_t i = 0; i < rows; ++i) {
      if (!reader.Next(line)) Fail(reader.Line(), "unexpected end of file in the table");
      ParseFloats(line.c_str(), row, 3, reader.Line());
    }
    Fail(reader.Line(), "1-D LUTs are not supported");
  }
  // With nothrow an allocation failure becomes a CubeFault; ReadCubeFile has no handler for
  // std::bad_alloc.
  std::unique_ptr<float[]> table(new (std::nothrow) float[rows * 3]);
  if (!table) Fail(tableLine + 1, "out of memory for the table");
  for (uint64_t i = 0; i < rows; ++i) {
    if (!reader.Next(line)) Fail(reader.Line(), "unexpected end of file in the table");
    float* entry = &table[i * 3];
    ParseFloats(line.c_str(), entry, 3, reader.Line());
    for (int c = 0; c < 3; ++c) entry[c] = std::clamp(entry[c], domainMin[c], domainMax[c]);
  }
  // Set after the last row, so a failed read leaves the caller's size as it was.
  size = static_cast<int32_t>(size3D);
  return table;
}

// Width and height from a PNG's IHDR chunk, read before anything is decoded.
bool ReadPngSize(const std::string& path, uint32_t& width, uint32_t& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Covers the 8 signature bytes, the chunk length, the chunk type at 12, the width at 16 and the
  // height at 20.
  unsigned char header[24];
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const size_t read = std::fread(header, 1, sizeof(header), file);
  std::fclose(file);
  if (read != sizeof(header) || std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0) {
    return false;
  }
  // PNG stores integers with the high byte first: 00 00 02 00 is 512. The bytes are widened to
  // uint32_t before shifting because a promoted int could overflow at 24 bits.
  auto be32 = [](const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  };
  width = be32(header + 16);
  height = be32(header + 20);
  return true;
}

// The edge N of an image LUT of that size: a square whose side is N * sqrt(N) with sqrt(N)
// whole, so that its sqrt(N) x sqrt(N) tiles hold N x N pixels each; 0 for any other size.
int32_t ImageLUTEdge(uint32_t width, uint32_t height) {
  if (width != height) return 0;
  // q is sqrt(N) and runs from 2 to 16. A side of 512 is 8 * 8 * 8 and gives edge 64; 4096 gives
  // 256; 500 matches no q and gives 0.
  for (int32_t q = 2; q * q <= 256; ++q) {
    if (static_cast<uint32_t>(q * q * q) == width) return q * q;
  }
  return 0;
}

// The header's size is checked before the host is asked to decode, so an image of the wrong shape
// costs 24 bytes of reading.
std::unique_ptr<float[]> ReadImageLUT(const std::string& path, int32_t& size, std::string& error) {
  uint32_t width = 0, height = 0;
  if (!ReadPngSize(path, width, height)) {
    error = "not a PNG image";
    return nullptr;
  }
  const int32_t edge = ImageLUTEdge(width, height);
  if (edge == 0) {
    error = "an image LUT must be a square of N*sqrt(N) pixels (sqrt(N) whole, N up to 256), not " +
            std::to_string(width) + "x" + std::to_string(height);
    return nullptr;
  }
  StaticOpenImageRequest request;
  if (InvokeHostService("GetStaticOpenImage", &request) < 0 || !request.open) {
    error = "no image service to decode it";
    return nullptr;
  }
  int decodedWidth = -1, decodedHeight = -1;
  void* pixels = nullptr;
  // The sizes start at -1, so a service that leaves them unset fails the comparison below.
  request.open(path.c_str(), &decodedWidth, &decodedHeight, &pixels);
  if (!pixels) {
    error = "the image cannot be decoded";
    return nullptr;
  }
  std::unique_ptr<float[]> table;
  // The copy loop counts by the header's size, so a smaller decoded image would be read past its
  // end. From here on faults set error instead of returning, so that the pixels still reach the
  // release call.
  if (decodedWidth != static_cast<int>(width) || decodedHeight != static_cast<int>(height)) {
    error = "the decoded image does not have the size its header gives";
  } else {
    const size_t count = size_t{width} * height;
    table.reset(new (std::nothrow) float[count * 3]);
    if (!table) {
      error = "out of memory for the table";
    } else {
      const auto* bytes = static_cast<const unsigned char*>(pixels);
      for (size_t i = 0; i < count; ++i) {
        // The decoded image has four bytes a pixel and the fourth is skipped; 255 becomes 1.0 and
        // 51 becomes 0.2.
        for (int c = 0; c < 3; ++c) table[i * 3 + c] = bytes[i * 4 + c] / 255.0f;
      }
      size = edge;
    }
  }
  if (request.release) request.release(pixels);
  return table;
}

}  // namespace

LUTData::LUTData() = default;
LUTData::~LUTData() = default;

bool LUTData::IsUsable() const { return !identifier.empty() && !path.empty() && FileOperations::Exists(path); }

unsigned int LUTData::TextureName() const { return texture ? static_cast<unsigned int>(*texture) : 0u; }

// Parser faults carry a line and read like "a.cube:12: malformed number"; a BVException has none,
// so only the path goes in front. Other exceptions pass through.
std::unique_ptr<float[]> ReadCubeFile(const std::string& path, int32_t& size, std::string& error) {
  try {
    return ReadCube(path, size);
  } catch (const CubeFault& fault) {
    error = path + ":" + std::to_string(fault.line) + ": " + fault.what;
  } catch (const BVException& e) {
    error = path + ": " + e.what();
  }
  return nullptr;
}

bool LoadLUTData(const std::shared_ptr<LUTData>& data, std::string* error) {
  if (!data) return false;
  // Cleared first, so a failed reload does not leave the old table behind. loadFailed is not
  // tested here: a caller that wants to avoid a second read has to look at it. The texture member
  // is left alone.
  data->table.reset();
  data->size = 0;
  data->isImage = data->isOCIO = false;

  std::string reason;
  bool logged = false;
  const int64_t bytes = FileOperations::GetFileSize(data->path);
  // Lower-cased so that "PNG" and "png" choose the same reader.
  const std::string extension = ToLower(FileOperations::GetExtension(data->path));
  int32_t size = 0;
  std::unique_ptr<float[]> table;
  if (bytes < 0) {
    reason = data->path + ": cannot be read";
  } else if (bytes > kMaxLUTFileBytes) {
    reason = data->path + ": larger than 512 MiB";
  } else if (extension == "png") {
    table = ReadImageLUT(data->path, size, reason);
    if (!table) reason = data->path + ": " + reason;
  } else if (extension == "cube") {
    table = ReadCubeFile(data->path, size, reason);
  } else {
    table = OCIOConfig::Instance().UpdateOCIOGLState(data->identifier, data->path);
    // Set even when the table is null; size reaches the record only together with a table.
    size = OCIOConfig::kLUTEdge;
    // OCIOConfig has logged why.
    logged = true;
    if (!table) reason = data->path + ": OpenColorIO cannot read it";
  }
  if (!table) {
    data->loadFailed = true;
    if (!logged) LogPrint(LOG_WARN, __FILE__, __LINE__, "LUT refused: %s", reason.c_str());
    if (error) *error = reason;
    return false;
  }
  data->table = std::move(table);
  data->size = size;
  // A .cube table leaves both this flag and isOCIO false.
  data->isImage = extension == "png";
  data->isOCIO = extension != "png" && extension != "cube";
  data->loadFailed = false;
  return true;
}
