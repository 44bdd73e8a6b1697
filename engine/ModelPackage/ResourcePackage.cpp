/*
 * Finds, reads and creates the file holding the wrap key and IV, wraps or unwraps a package's own
 * data key and IV with that pair, and runs payload bytes through a streaming cipher.
 * LoadPackageWrapKeys gives the pair that UnwrapPackageBlock needs; the two unwrapped blocks then
 * set up a PackageCipher, whose Update must see the payload in order from its first byte.
 * PackageOpensWithKeys takes that path from the unwrapping on, over one block, as a quick test.
 * Failed loading, creating and cipher steps throw through Fail.
 */
#include "ModelPackage/ResourcePackage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Base/BVException.h"

namespace {

[[noreturn]] void Fail(const std::string& message, const char* function) {
  throw LzmaException(message, function, "lzmahelper", __LINE__);
}

struct EvpContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using EvpContext = std::unique_ptr<EVP_CIPHER_CTX, EvpContextDeleter>;

void CbcBlock(const PackageWrapKeys& keys, const unsigned char in[16], unsigned char out[16], bool encrypt) {
  EvpContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // Padding has to be off: with it, OpenSSL holds back the last block while deciphering, so length
  // would be 0 instead of 16 and the check would fail. Without it the whole block comes out of the
  // update and no final call is needed.
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keys.key, keys.iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 || EVP_CipherUpdate(context.get(), out, &length, in, 16) != 1 ||
      length != 16)
    Fail("package key wrapping failed", encrypt ? "WrapPackageBlock" : "UnwrapPackageBlock");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The table index is the status code, so the entries must keep liblzma's order: 0 gives the
// success text, 12 the last entry, and 13 or -1 the empty string.
const char* LzmaStatusText(int status) {
  static const char* const kTexts[] = {
      "Operation completed successfully",
      "End of stream was reached",
      "Input stream has no integrity check",
      "Cannot calculate the integrity check",
      "Integrity check type is now available",
      "Cannot allocate memory",
      "Memory usage limit was reached",
      "File format not recognized",
      "Invalid or unsupported options",
      "Data is corrupt",
      "No progress is possible",
      "Programming error",
      "Request to change the input file position",
  };
  if (status < 0 || status >= static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]))) return "";
  return kTexts[status];
}

PackageWrapKeys::PackageWrapKeys(const PackageWrapKeys& other) { *this = other; }

PackageWrapKeys& PackageWrapKeys::operator=(const PackageWrapKeys& other) {
  std::memcpy(key, other.key, sizeof(key));
  std::memcpy(iv, other.iv, sizeof(iv));
  return *this;
}

PackageWrapKeys::~PackageWrapKeys() {
  // OPENSSL_cleanse is used because a plain memset on memory about to die may be optimised away.
  OPENSSL_cleanse(key, sizeof(key));
  OPENSSL_cleanse(iv, sizeof(iv));
}

std::string PackageKeyFilePath() {
  const char* named = std::getenv("ZENTIQ_PACKAGE_KEY_FILE");
  if (named && *named) return named;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // A relative XDG_CONFIG_HOME is ignored like an unset one.
  if (config && *config == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "") + "/.config";
  }
  return folder + "/Zentiq/package.key";
}

PackageWrapKeys LoadPackageWrapKeys(const std::string& path) {
  const char* kFunction = "LoadPackageWrapKeys";
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test then
  // refuses it. Running fstat on the open descriptor means the file examined is the one read, even
  // if the path is replaced meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail(StringFormat("package key file cannot be opened (%s): %s", path.c_str(), SystemErrorText(errno).c_str()), kFunction);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    ::close(fd);
    Fail(StringFormat("package key file refused: it must be a regular file of this user without group or other "
                      "permissions (%s)", path.c_str()), kFunction);
  }
  char text[256];
  ssize_t length = ::read(fd, text, sizeof(text));
  ::close(fd);
  PackageWrapKeys keys;
  unsigned char* bytes[2] = {keys.key, keys.iv};
  size_t digits = 0;
  bool valid = length > 0;
  for (ssize_t i = 0; valid && i < length; ++i) {
    // White space may stand before the first digit or after the last; a gap inside, even between
    // key and IV at digit 32, is invalid.
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      if (digits != 0 && digits != 64) valid = false;
      continue;
    }
    int value = HexDigit(text[i]);
    if (value < 0 || digits >= 64) {
      valid = false;
      break;
    }
    // Digits 0 to 31 fill the key and 32 to 63 the IV, high nibble first. Digit 35 lands in
    // bytes[1] + 1 as the low nibble; the pair a, 7 gives 160, then 160 | 7 = 167.
    unsigned char* target = bytes[digits / 32] + (digits % 32) / 2;
    *target = static_cast<unsigned char>((digits % 2 == 0) ? value << 4 : (*target | value));
    ++digits;
  }
  OPENSSL_cleanse(text, sizeof(text));
  if (!valid || digits != 64) Fail(StringFormat("package key file does not hold 64 hexadecimal digits (%s)", path.c_str()), kFunction);
  return keys;
}

void CreatePackageKeyFile(const std::string& path) {
  const char* kFunction = "CreatePackageKeyFile";
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // O_EXCL makes an existing file an error: overwriting it would lose the keys that unwrap
  // packages already made under them.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail(StringFormat("package key file cannot be created (%s): %s", path.c_str(), SystemErrorText(errno).c_str()), kFunction);
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof(raw)) != 1) {
    ::close(fd);
    Fail("random generator failed", kFunction);
  }
  char text[65];
  // Each round writes two digits and a NUL that the next round overwrites; the last NUL, at
  // text[64], becomes the newline.
  for (int i = 0; i < 32; ++i) std::snprintf(text + 2 * i, 3, "%02x", raw[i]);
  text[64] = '\n';
  bool written = ::write(fd, text, sizeof(text)) == static_cast<ssize_t>(sizeof(text));
  OPENSSL_cleanse(raw, sizeof(raw));
  OPENSSL_cleanse(text, sizeof(text));
  if (::close(fd) != 0) written = false;
  if (!written) Fail(StringFormat("package key file cannot be written (%s)", path.c_str()), kFunction);
}

void WrapPackageBlock(const PackageWrapKeys& keys, const unsigned char in[16], unsigned char out[16]) {
  CbcBlock(keys, in, out, true);
}

void UnwrapPackageBlock(const PackageWrapKeys& keys, const unsigned char in[16], unsigned char out[16]) {
  CbcBlock(keys, in, out, false);
}

bool PackageOpensWithKeys(const std::string& path, const PackageWrapKeys& keys) {
  static constexpr unsigned char kXzMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  unsigned char bytes[kPackageHeaderBytes + 16];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  size_t filled = 0;
  while (filled < sizeof(bytes)) {
    const ssize_t n = ::read(fd, bytes + filled, sizeof(bytes) - filled);
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  // 50 bytes are enough, the header plus the six magic bytes, because CFB can decipher a partial
  // block.
  if (filled < kPackageHeaderBytes + sizeof(kXzMagic) || std::memcmp(bytes, kPackageMagic, 4) != 0) return false;
  try {
    unsigned char dataKey[16], dataIv[16], plain[16] = {};
    UnwrapPackageBlock(keys, bytes + 12, dataKey);
    UnwrapPackageBlock(keys, bytes + 28, dataIv);
    PackageCipher cipher(dataKey, dataIv, false);
    OPENSSL_cleanse(dataKey, sizeof(dataKey));
    OPENSSL_cleanse(dataIv, sizeof(dataIv));
    cipher.Update(bytes + kPackageHeaderBytes, filled - kPackageHeaderBytes, plain);
    // Wrong keys raise no error: they unwrap to a wrong data key, and the bytes deciphered with it
    // fail this comparison except by a chance of about 1 in 2^48.
    return std::memcmp(plain, kXzMagic, sizeof(kXzMagic)) == 0;
  } catch (const BVException&) {
    return false;
  }
}

void GenerateKeyAndIv(unsigned char key[16], unsigned char iv[16]) {
  if (RAND_bytes(key, 16) != 1 || RAND_bytes(iv, 16) != 1) Fail("random generator failed", "GenerateKeyAndIv");
}

struct PackageCipher::Context {
  EvpContext evp;
};

PackageCipher::PackageCipher(const unsigned char key[16], const unsigned char iv[16], bool encrypt)
    : context_(std::make_unique<Context>()) {
  context_->evp.reset(EVP_CIPHER_CTX_new());
  if (!context_->evp || EVP_CipherInit_ex(context_->evp.get(), EVP_aes_128_cfb128(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
    Fail("package cipher cannot be set up", "PackageCipher");
}

PackageCipher::~PackageCipher() = default;

// The context carries the CFB state from call to call, so a stream cut at arbitrary points comes
// out the same as in one call. EVP takes an int length, hence the pieces: 2,500,000,000 bytes go
// as 1,073,741,823 twice and then 352,516,354.
void PackageCipher::Update(const unsigned char* in, size_t length, unsigned char* out) {
  while (length > 0) {
    int piece = static_cast<int>(length > INT_MAX / 2 ? INT_MAX / 2 : length);
    int produced = 0;
    if (EVP_CipherUpdate(context_->evp.get(), out, &produced, in, piece) != 1 || produced != piece)
      Fail("package cipher failed", "PackageCipher");
    in += piece;
    out += piece;
    length -= static_cast<size_t>(piece);
  }
}
