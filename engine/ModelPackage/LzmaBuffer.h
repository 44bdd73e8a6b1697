#pragma once
// Whole-buffer xz compression (single-threaded, preset 6, CRC-64), with no package header and no
// cipher. Failures throw LzmaException; the file forms also FileOperations' exceptions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> CompressM2M(const uint8_t* data, size_t length);
std::vector<uint8_t> CompressM2M(const std::vector<uint8_t>& data);
// A stream cut short yields what could be decoded.
std::vector<uint8_t> DecompressM2M(const uint8_t* data, size_t length);
std::vector<uint8_t> DecompressM2M(const std::vector<uint8_t>& data);

std::vector<uint8_t> CompressFile(const std::string& path);
std::vector<uint8_t> DecompressFile(const std::string& path);
void CompressToFile(const uint8_t* data, size_t length, const std::string& path);
void CompressToFile(const std::vector<uint8_t>& data, const std::string& path);
void DecompressToFile(const uint8_t* data, size_t length, const std::string& path);
void DecompressToFile(const std::vector<uint8_t>& data, const std::string& path);
