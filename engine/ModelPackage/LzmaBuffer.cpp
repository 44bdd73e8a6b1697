#include "ModelPackage/LzmaBuffer.h"

#include <lzma.h>

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "ModelPackage/LzmaStream.h"
#include "ModelPackage/ResourcePackage.h"

namespace {

constexpr size_t kLzmaBufferPiece = 4096;

std::vector<uint8_t> Code(LzmaStream& coder, const uint8_t* data, size_t length, const char* errorText,
                          const char* function) {
  std::vector<uint8_t> result;
  uint8_t out[kLzmaBufferPiece];
  for (size_t at = 0; at < length;) {
    size_t n = std::min(kLzmaBufferPiece, length - at);
    lzma_action action = at + n == length ? LZMA_FINISH : LZMA_RUN;
    coder.stream.next_in = data + at;
    coder.stream.avail_in = n;
    lzma_ret ret;
    do {
      coder.stream.next_out = out;
      coder.stream.avail_out = kLzmaBufferPiece;
      ret = lzma_code(&coder.stream, action);
      if (ret != LZMA_OK && ret != LZMA_STREAM_END) throw LzmaException(errorText, LzmaStatusText(ret), function, __FILE__, __LINE__);
      result.insert(result.end(), out, out + (kLzmaBufferPiece - coder.stream.avail_out));
    } while (coder.stream.avail_out == 0 && ret != LZMA_STREAM_END);
    at += n;
    if (ret == LZMA_STREAM_END) break;
  }
  return result;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  FileOperations::File file;
    file.Open(path, "rb");
  int64_t size = file.Size();
  std::unique_ptr<char[]> bytes = file.ReadAll();
  if (!bytes || size <= 0) return {};
  return std::vector<uint8_t>(bytes.get(), bytes.get() + size);
}


}  // namespace

std::vector<uint8_t> CompressM2M(const uint8_t* data, size_t length) {
  if (length == 0) return {};
  LzmaStream coder;
  lzma_ret ret = lzma_easy_encoder(&coder.stream, 6, LZMA_CHECK_CRC64);
  if (ret != LZMA_OK) throw LzmaException("Failed to initialize the encoder:", LzmaStatusText(ret), "CompressM2M", __FILE__, __LINE__);
  return Code(coder, data, length, "Compression error: ", "CompressM2M");
}

std::vector<uint8_t> CompressM2M(const std::vector<uint8_t>& data) { return CompressM2M(data.data(), data.size()); }

std::vector<uint8_t> DecompressM2M(const uint8_t* data, size_t length) {
  if (length == 0) return {};
  LzmaStream coder;
  lzma_ret ret = lzma_stream_decoder(&coder.stream, UINT64_MAX, 0);
  if (ret != LZMA_OK) throw LzmaException("Failed to initialize the decoder: ", LzmaStatusText(ret), "DecompressM2M", __FILE__, __LINE__);
  return Code(coder, data, length, "Decompression error: ", "DecompressM2M");
}

std::vector<uint8_t> DecompressM2M(const std::vector<uint8_t>& data) { return DecompressM2M(data.data(), data.size()); }

std::vector<uint8_t> CompressFile(const std::string& path) { return CompressM2M(ReadWhole(path)); }
std::vector<uint8_t> DecompressFile(const std::string& path) { return DecompressM2M(ReadWhole(path)); }

void CompressToFile(const uint8_t* data, size_t length, const std::string& path) {
  FileOperations::File file;
    file.Open(path, "wb");  // a failed compression leaves it empty
  std::vector<uint8_t> bytes = CompressM2M(data, length);
  if (!bytes.empty()) file.Write(bytes.data(), 1, bytes.size());
  file.Close();
}
void CompressToFile(const std::vector<uint8_t>& data, const std::string& path) { CompressToFile(data.data(), data.size(), path); }

void DecompressToFile(const uint8_t* data, size_t length, const std::string& path) {
  FileOperations::File file;
    file.Open(path, "wb");
  std::vector<uint8_t> bytes = DecompressM2M(data, length);
  if (!bytes.empty()) file.Write(bytes.data(), 1, bytes.size());
  file.Close();
}
void DecompressToFile(const std::vector<uint8_t>& data, const std::string& path) {
  DecompressToFile(data.data(), data.size(), path);
}
