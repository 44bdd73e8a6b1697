#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) for raw bytes carried in JSON.
// Reentrant; any thread.

#include <cstddef>
#include <string>
#include <vector>

std::string Base64Encode(const unsigned char* data, unsigned int length);

// Decoding is lenient: it stops silently at the first "=" or character outside the alphabet
// (a line break or blank included). A trailing group of 2 or 3 characters gives 1 or 2 bytes;
// a single leftover character gives none.
std::vector<unsigned char> Base64Decode(const std::string& text);
std::vector<unsigned char> Base64DecodeBytes(const char* text, size_t length);

// An ASCII letter or digit, "+" or "/" (independent of the process locale).
bool IsBase64Char(unsigned char c);
