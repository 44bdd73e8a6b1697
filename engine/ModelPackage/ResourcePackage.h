#pragma once
// The resource package (".brp"): one file carrying several files as an xz stream enciphered with
// AES-128-CFB128. Layout, little-endian:
//   0  "BRVT"
//   4  u64 N, byte length of the file-information JSON at the start of the decompressed stream
//   12 wrapped data key (16), 28 wrapped data IV (16): single-block AES-128-CBC under the
//      deployment's wrap key and IV
//   44 payload, exactly the xz stream's length
// The wrap pair comes from the user's key file only; it never appears in logs or error texts.
//
// Threads: every function here is reentrant; a PackageCipher is used by one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr char kPackageMagic[4] = {'B', 'R', 'V', 'T'};
inline constexpr size_t kPackageHeaderBytes = 44;
// The file information is a short JSON list (a few dozen bytes an entry); anything near this is
// a forged header, refused before a buffer is allocated.
inline constexpr uint64_t kMaxFileInfoBytes = 1u << 20;
// A package carries model files (the largest we ship is 67 MB). A list past these limits is
// refused before anything is unpacked: unpacking into memory holds every entry at once, and xz
// turns a few kilobytes into gigabytes. The packer refuses what the reader would refuse.
inline constexpr size_t kMaxPackageEntries = 4096;
// The listed sizes together, and so any one entry.
inline constexpr uint64_t kMaxPackageBytes = 256u << 20;
// What the xz decoder may allocate. The packer's preset needs 9 MiB and the strongest standard
// one 65 MiB; a block header asking for a larger dictionary is refused, not allocated.
inline constexpr uint64_t kPackageDecoderMemoryBytes = 128u << 20;

// The xz library's text for one of its status codes; "" for a code it does not define.
const char* LzmaStatusText(int status);

// The deployment's wrap key and IV. Wiped when destroyed.
struct PackageWrapKeys {
  unsigned char key[16] = {};
  unsigned char iv[16] = {};

  PackageWrapKeys() = default;
  PackageWrapKeys(const PackageWrapKeys& other);
  PackageWrapKeys& operator=(const PackageWrapKeys& other);
  ~PackageWrapKeys();
};

// The key file: ZENTIQ_PACKAGE_KEY_FILE when set, else $XDG_CONFIG_HOME/Zentiq/package.key
// ($HOME/.config when XDG_CONFIG_HOME is unset).
std::string PackageKeyFilePath();
// Reads 64 hexadecimal digits (key, then IV; surrounding white space allowed) from path. Refuses,
// with a LzmaException naming the path but not the content, anything but a regular file (links
// not followed) owned by this user without group or other permissions.
PackageWrapKeys LoadPackageWrapKeys(const std::string& path);
// Whether the package at path was packed under keys: its first payload block, deciphered with the
// data key the keys unwrap, begins an xz stream. Reads the header and one block only; false, never
// an exception, for a file that cannot be read or is no package.
bool PackageOpensWithKeys(const std::string& path, const PackageWrapKeys& keys);
// Writes fresh random keys to path with mode 0600, creating missing folders; fails when the file
// exists.
void CreatePackageKeyFile(const std::string& path);

// v -> AES-128-CBC(key, iv) of one block, no padding; and back.
void WrapPackageBlock(const PackageWrapKeys& keys, const unsigned char in[16], unsigned char out[16]);
void UnwrapPackageBlock(const PackageWrapKeys& keys, const unsigned char in[16], unsigned char out[16]);
// 16 + 16 bytes from the system's cryptographic generator.
void GenerateKeyAndIv(unsigned char key[16], unsigned char iv[16]);

// AES-128-CFB128 in one direction; output has the input's length.
class PackageCipher {
 public:
  PackageCipher(const unsigned char key[16], const unsigned char iv[16], bool encrypt);
  ~PackageCipher();
  PackageCipher(const PackageCipher&) = delete;
  PackageCipher& operator=(const PackageCipher&) = delete;

  void Update(const unsigned char* in, size_t length, unsigned char* out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};
