/*
 * Computes the digest through OpenSSL's one-shot EVP call and throws BVException if that fails.
 * The two text variants build on it, so the same exception can leave them.
 */
#include "Base/MD5.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

#include "Base/BVException.h"

void MD5(const void* data, size_t length, unsigned char* output) {
  // Sized for the largest EVP digest; only the 16 checked bytes reach the caller.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // Only fails when the crypto library cannot offer MD5 at all (a FIPS-only configuration).
  if (EVP_Digest(data, length, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength != 16) {
    char reason[256] = "";
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw BVException(StringFormat("MD5 digest failed: %s", reason), __func__, __FILE__, __LINE__);
  }
  std::memcpy(output, digest, 16);
}

void MD5Hex(const void* data, size_t length, char* output) {
  if (output == nullptr) return;
  unsigned char digest[16];
  MD5(data, length, digest);
  static const char kDigits[] = "0123456789ABCDEF";
  // Also sets the terminating zero at index 32, since the loop writes only 0 to 31.
  std::memset(output, 0, 33);
  for (int i = 0; i < 16; ++i) {
    // High half first: byte 0x3F becomes "3F".
    output[2 * i] = kDigits[digest[i] >> 4];
    output[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
}

void MD5HexString(const char* text, char* output) {
  if (output == nullptr) return;
  MD5Hex(text, std::strlen(text), output);
}
