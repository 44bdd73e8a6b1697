#pragma once
// MD5 digests (RFC 1321) and their upper-case hexadecimal text, used as stable identifiers
// (file identities, cache and font names). Reentrant; any thread.

#include <cstddef>

// Writes the 16-byte digest of exactly length bytes of data into output.
void MD5(const void* data, size_t length, unsigned char* output);
// Writes the digest of the text up to its terminating zero as 32 upper-case hexadecimal
// characters and a zero into output (33 bytes). Does nothing when output is null.
void MD5HexString(const char* text, char* output);
// As MD5HexString, over length bytes of data.
void MD5Hex(const void* data, size_t length, char* output);
