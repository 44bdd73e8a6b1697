/*
 * Packs, forges and damages model packages in temporary folders, then unpacks them and compares
 * the contents or the error text. Ordinary packages come from an LzmaTask run by an LzmaThread;
 * lists and streams the packer would not write are sealed by hand. Both follow one layout: four
 * magic bytes, the list length in eight bytes, two wrapped 16-byte blocks, then an encrypted xz
 * stream that starts with the JSON file list. A thread needs its wrap keys before Start, and its
 * error text is read after Join. The fixture tests share one package, which they copy before
 * altering.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ModelPackage/LzmaBuffer.h"
#include "ModelPackage/LzmaTask.h"
#include "ModelPackage/LzmaThread.h"
#include "ModelPackage/ResourcePackage.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers check the size or
// the contents.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so a shorter case written over a longer one at the same path leaves no old tail
// behind.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives repeatable wrap keys that differ in every byte position between the seeds used here: seed
// 1 has key bytes 1 to 16 and iv bytes 3 to 18, seed 9 has 9 to 24 and 27 to 42.
PackageWrapKeys FixedKeys(unsigned char seed) {
  PackageWrapKeys keys;
  for (int i = 0; i < 16; ++i) {
    keys.key[i] = static_cast<unsigned char>(seed + i);
    keys.iv[i] = static_cast<unsigned char>(seed * 3 + i);
  }
  return keys;
}

// The CRC-32 that xz uses for its headers, computed bit by bit from the low end. The subtraction
// gives a mask of all ones when the low bit is set and zero otherwise, so the polynomial is
// applied only in the first case.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Repeatable bytes that shift by one every 512 positions, so blocks put in the wrong place show
// up. With seed 1, byte 0 is 7, byte 1 is 138 and byte 512 is 8.
std::vector<uint8_t> Pattern(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xff);
  return bytes;
}

// Outcome of one in-memory run. An empty error means success, and tests check it before they look
// at data.
struct Unpacked {
  std::string error;
  std::shared_ptr<LzmaData> data;
};

Unpacked UnpackToMemory(const std::string& path, const PackageWrapKeys& keys) {
  auto task = std::make_shared<LzmaTask>(path, "", LzmaTask::DECOMPRESS);
  std::atomic<uint64_t> counter{0};
  int maxThreads = 8;
  Unpacked result;
  LzmaThread thread;
  thread.SetWrapKeys(keys);
  // The thread works on the counter, the limit and result.data, which are locals of this function,
  // so Join has to come before they are read or go out of scope.
  thread.StartToMemory(task, &counter, result.data, &maxThreads);
  thread.Join();
  result.error = thread.Error();
  return result;
}

// Unpacks the package at path under folder; the run's error text, and in bytesRead what its
// counter says.
std::string UnpackToFolder(const std::string& path, const PackageWrapKeys& keys, const std::string& folder,
                           uint64_t* bytesRead = nullptr) {
  auto task = std::make_shared<LzmaTask>(path, "", LzmaTask::DECOMPRESS);
  task->SetExtractFolder(folder);
  std::atomic<uint64_t> counter{0};
  int maxThreads = 2;
  LzmaThread thread;
  thread.SetWrapKeys(keys);
  thread.Start(task, &counter, &maxThreads);
  thread.Join();
  // Read after Join, when the count is final.
  if (bytesRead != nullptr) *bytesRead = counter.load();
  return thread.Error();
}

// Writes to path a package of the given xz stream whose first infoLength decompressed bytes are
// the file list, sealed as the packer seals with FixedKeys(1): forged lists and streams the
// packer would never write.
void WriteSealedPackage(const std::string& path, uint64_t infoLength, const std::vector<uint8_t>& stream) {
  // Each literal is sixteen characters long and is used as sixteen raw bytes. The fixture packs
  // with the same pair.
  const auto* key = reinterpret_cast<const unsigned char*>("0123456789abcdef");
  const auto* iv = reinterpret_cast<const unsigned char*>("fedcba9876543210");
  std::vector<uint8_t> bytes(kPackageHeaderBytes + stream.size());
  std::memcpy(bytes.data(), kPackageMagic, 4);
  // Lowest byte first: a list of 300 bytes is stored as 44, 1 and six zeros.
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<uint8_t>(infoLength >> (8 * i));
  WrapPackageBlock(FixedKeys(1), key, bytes.data() + 12);
  WrapPackageBlock(FixedKeys(1), iv, bytes.data() + 28);
  // The cipher keeps the length, so the buffer of header plus stream size is filled exactly.
  PackageCipher(key, iv, true).Update(stream.data(), stream.size(), bytes.data() + kPackageHeaderBytes);
  WriteBytes(path, bytes);
}

// Derives the list length from the list itself, so only the list's content is forged. Without a
// payload the stream ends right after the list, whatever sizes it claims.
void WriteSealedPackage(const std::string& path, const std::string& info, const std::string& payload = "") {
  const std::string plain = info + payload;
  WriteSealedPackage(path, info.size(), CompressM2M(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
}

// Three files (one empty) packed once per process with fixed data keys.
class PackageFixture : public ::testing::Test {
 protected:
  // Runs once before the first fixture test. The packing error is stored instead of asserted, and
  // each test starts by asserting that it is empty, so a failed packing is reported by the test
  // that depends on it.
  static void SetUpTestSuite() {
    folder_ = new TempFolder();
    std::string base = folder_->Path() + "/in";
    std::filesystem::create_directories(base + "/sub");
    std::filesystem::create_directories(base + "/x");
    contents_ = {Pattern(10000, 1), {}, Pattern(70000, 2)};
    const char* names[] = {"/a.bin", "/empty.bin", "/sub/c.onnx"};
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
      WriteBytes(base + names[i], contents_[i]);
      paths.push_back(base + names[i]);
    }
    auto task = std::make_shared<LzmaTask>(paths, folder_->Path(), "model");
    // Listed paths are relative to this folder, which is why the third file appears as sub/c.onnx.
    task->SetBaseFolder(base);
    // Fixed data keys let the header test compute the wrapped blocks it expects.
    task->SetDataKeyAndIv("0123456789abcdef", "fedcba9876543210");
    LzmaThread thread;
    thread.SetWrapKeys(FixedKeys(1));
    int maxThreads = 2;
    thread.Start(task, &maxThreads);
    thread.Join();
    packError_ = thread.Error();
    package_ = folder_->Path() + "/model.brp";
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // A pointer, so that the folder is created and deleted at suite setup and teardown and not with
  // the program's static objects.
  static TempFolder* folder_;
  // What was written to the three inputs, in list order; the unpacking tests compare against it by
  // index.
  static std::vector<std::vector<uint8_t>> contents_;
  static std::string packError_;
  static std::string package_;
};

TempFolder* PackageFixture::folder_ = nullptr;
std::vector<std::vector<uint8_t>> PackageFixture::contents_;
std::string PackageFixture::packError_;
std::string PackageFixture::package_;

}  // namespace

TEST(PackageCipher, MatchesTheCfb128VectorOfSp80038a) {
  const unsigned char key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  const unsigned char iv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const unsigned char plain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
  const unsigned char expected[16] = {0x3b, 0x3f, 0xd9, 0x2e, 0xb7, 0x2d, 0xad, 0x20, 0x33, 0x34, 0x49, 0xf8, 0xe8, 0x3c, 0xfb, 0x4a};
  unsigned char out[16];
  // One whole block is encrypted, then decrypted with a second object, because chaining has to
  // start again from the same iv.
  PackageCipher(key, iv, true).Update(plain, 16, out);
  EXPECT_EQ(0, std::memcmp(out, expected, 16));
  unsigned char back[16];
  PackageCipher(key, iv, false).Update(out, 16, back);
  EXPECT_EQ(0, std::memcmp(back, plain, 16));
}

TEST_F(PackageFixture, PackedHeaderIsExactAndPayloadIsAStandardXzStream) {
  ASSERT_EQ("", packError_);
  std::vector<uint8_t> bytes = ReadBytes(package_);
  // Also guards the subtraction further down, which would wrap around for a file shorter than the
  // header.
  ASSERT_GT(bytes.size(), kPackageHeaderBytes);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "BRVT", 4));
  // The list must match to the byte, including key order and the absence of blanks, because the
  // stored length is compared with the size of this text.
  std::string info = R"([{"path":"a.bin","size":10000},{"path":"empty.bin","size":0},{"path":"sub/c.onnx","size":70000}])";
  uint64_t n = 0;
  // Reads from the highest byte down, which undoes the lowest-first order of the header.
  for (int i = 7; i >= 0; --i) n = (n << 8) | bytes[4 + i];
  EXPECT_EQ(info.size(), n);
  unsigned char wrapped[16];
  WrapPackageBlock(FixedKeys(1), reinterpret_cast<const unsigned char*>("0123456789abcdef"), wrapped);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 12, wrapped, 16));
  WrapPackageBlock(FixedKeys(1), reinterpret_cast<const unsigned char*>("fedcba9876543210"), wrapped);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 28, wrapped, 16));

  std::vector<uint8_t> stream(bytes.size() - kPackageHeaderBytes);
  PackageCipher(reinterpret_cast<const unsigned char*>("0123456789abcdef"),
                reinterpret_cast<const unsigned char*>("fedcba9876543210"), false)
      .Update(bytes.data() + kPackageHeaderBytes, stream.size(), stream.data());
  std::string xzPath = folder_->Path() + "/payload.xz";
  WriteBytes(xzPath, stream);
  // Runs the xz command through the shell, so the tool must be installed. Exit status 0 means that
  // a decoder other than the project's own accepts the stream and its checks.
  EXPECT_EQ(0, std::system(("xz -t " + xzPath).c_str()));
  std::vector<uint8_t> plain = DecompressM2M(stream);
  ASSERT_GE(plain.size(), info.size());
  // The list is the start of the decompressed data, with no separator, so its length in the header
  // is the only way to tell where the file contents begin.
  EXPECT_EQ(info, std::string(plain.begin(), plain.begin() + static_cast<long>(info.size())));
}

TEST_F(PackageFixture, UnpacksIntoMemoryInListOrder) {
  ASSERT_EQ("", packError_);
  Unpacked result = UnpackToMemory(package_, FixedKeys(1));
  ASSERT_EQ("", result.error);
  ASSERT_TRUE(result.data);
  ASSERT_EQ(3, result.data->count);
  // In memory a file keeps only the last part of its path, so sub/c.onnx arrives as c.onnx.
  const char* names[] = {"a.bin", "empty.bin", "c.onnx"};
  for (int i = 0; i < 3; ++i) {
    const LzmaFileData& file = *result.data->files[i];
    EXPECT_EQ(names[i], file.name);
    ASSERT_EQ(contents_[i].size(), file.size);
    // An empty file keeps its place in the list but has a null data pointer, which memcmp must not
    // be given.
    if (file.size == 0) {
      EXPECT_EQ(nullptr, file.data);
    } else {
      EXPECT_EQ(0, std::memcmp(file.data.get(), contents_[i].data(), file.size)) << names[i];
    }
  }
}

TEST_F(PackageFixture, UnpacksIntoFilesUnderTheExtractFolder) {
  ASSERT_EQ("", packError_);
  // Neither this folder nor its sub folder is created by the test; the run has to make them.
  std::string out = folder_->Path() + "/out";
  uint64_t bytesRead = 0;
  ASSERT_EQ("", UnpackToFolder(package_, FixedKeys(1), out, &bytesRead));
  EXPECT_EQ(contents_[2], ReadBytes(out + "/sub/c.onnx"));
  EXPECT_EQ(contents_[0], ReadBytes(out + "/a.bin"));
  // The counter covers the whole package, header included, and not the unpacked size.
  EXPECT_EQ(static_cast<uint64_t>(std::filesystem::file_size(package_)), bytesRead);
}

TEST_F(PackageFixture, DamagedOrForeignPackagesAreRefused) {
  ASSERT_EQ("", packError_);
  const std::vector<uint8_t> good = ReadBytes(package_);
  // Changes only the eight length bytes and leaves magic, wrapped blocks and stream as packed.
  auto withLength = [&](uint64_t n) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    return bytes;
  };
  std::vector<uint8_t> badMagic = good;
  badMagic[2] = 'X';
  std::vector<uint8_t> flipped = good;
  // Flips a single bit halfway through the file. The cipher carries no check of its own, so it is
  // the xz decoder that has to notice.
  flipped[good.size() / 2] ^= 0x10;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PackageWrapKeys keys;
    std::vector<std::string> expected;  // any of these
  } cases[] = {
      {"empty", {}, FixedKeys(1), {"Length is 0"}},
      {"three bytes", {'B', 'R', 'V'}, FixedKeys(1), {"FourCC Error"}},
      {"bad magic", badMagic, FixedKeys(1), {"FourCC Error"}},
      {"ends after magic", {'B', 'R', 'V', 'T'}, FixedKeys(1), {"Files Info Error"}},
      {"N of 0", withLength(0), FixedKeys(1), {"Files Info Error"}},
      {"huge N", withLength(uint64_t{1} << 62), FixedKeys(1), {"Files Info Error"}},
      {"cut", std::vector<uint8_t>(good.begin(), good.end() - 200), FixedKeys(1),
       {"Decompression error: ", "decompression failure"}},
      {"flipped byte", flipped, FixedKeys(1), {"Decompression error: "}},
      {"wrong key", good, FixedKeys(9), {"Decompression error: "}},
  };
  // The header has nothing that ties it to the wrap keys in this run, so the wrong key shows up
  // only when the wrongly decrypted stream fails to decompress. The cut package has two permitted
  // messages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder_->Path() + "/bad.brp";
    WriteBytes(path, c.bytes);
    Unpacked result = UnpackToMemory(path, c.keys);
    // Fatal, because an empty text would make the search below report a confusing mismatch.
    ASSERT_FALSE(result.error.empty());
    bool matched = false;
    for (const std::string& text : c.expected) matched = matched || result.error.find(text) != std::string::npos;
    EXPECT_TRUE(matched) << result.error;
    // An error text must not carry the raw key bytes. The explicit length makes all sixteen count.
    EXPECT_EQ(std::string::npos, result.error.find(std::string(reinterpret_cast<const char*>(FixedKeys(1).key), 16)));
  }
}

// The quick check a catalogue makes: only the keys the package was made with open it.
TEST_F(PackageFixture, OnlyItsOwnKeysOpenAPackageAtAGlance) {
  ASSERT_EQ("", packError_);
  EXPECT_TRUE(PackageOpensWithKeys(package_, FixedKeys(1)));
  EXPECT_FALSE(PackageOpensWithKeys(package_, FixedKeys(9)));
  const std::vector<uint8_t> good = ReadBytes(package_);
  const std::string path = folder_->Path() + "/glance.brp";
  // An empty file, one cut two bytes after the wrapped blocks, which end at byte 44, and one that
  // is long enough but lacks the magic.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(good.begin(), good.begin() + 46),
                                            std::vector<uint8_t>(100, 0)}) {
    WriteBytes(path, bytes);
    EXPECT_FALSE(PackageOpensWithKeys(path, FixedKeys(1))) << bytes.size() << " bytes";
  }
  // A missing file answers false and does not throw.
  EXPECT_FALSE(PackageOpensWithKeys(folder_->Path() + "/missing.brp", FixedKeys(1)));
}

TEST(PackageEntries, PathsLeavingTheExtractFolderAreRefused) {
  TempFolder folder;
  std::string base = folder.Path() + "/x";
  std::filesystem::create_directories(base);
  // The file lies one level above the base folder, so its listed path has to climb out of it.
  WriteBytes(folder.Path() + "/evil.bin", Pattern(100, 3));
  auto task = std::make_shared<LzmaTask>(std::vector<std::string>{base + "/../evil.bin"}, folder.Path(), "evil", "");
  task->SetBaseFolder(base);
  LzmaThread packer;
  packer.SetWrapKeys(FixedKeys(1));
  int maxThreads = 1;
  packer.Start(task, &maxThreads);
  packer.Join();
  ASSERT_EQ("", packer.Error());

  // Extracting into out/in means that a climbing path would land in out/evil.bin, still within the
  // temporary folder, where the last check looks for it.
  const std::string error = UnpackToFolder(folder.Path() + "/evil.brp", FixedKeys(1), folder.Path() + "/out/in");
  EXPECT_NE(std::string::npos, error.find("entry path refused")) << error;
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/out/evil.bin"));
}

// A package listing an entry far larger than its stream: the list alone must cost no memory,
// the bytes are allocated as they arrive. Whether the listed size passes the free-memory check
// depends on the machine; either way the package is refused cheaply.
TEST(PackageEntries, AListedSizeTheStreamDoesNotHoldIsRefusedWithoutItsMemory) {
  TempFolder folder;
  const std::string path = folder.Path() + "/forged.brp";
  WriteSealedPackage(path, R"([{"path":"m","size":200000000}])");
  // Returns a bool so that the same refusal can be run once directly and once under the memory
  // measurement. The rfind with position 0 tests for a prefix, because the rest of that message
  // varies.
  auto refused = [&] {
    const std::string error = UnpackToMemory(path, FixedKeys(1)).error;
    return error == "decompression failure" || error.rfind("package lists more data than memory allows", 0) == 0;
  };
  // Run directly first, as the measurement yields only a number and could not show which message
  // came instead.
  EXPECT_TRUE(refused()) << UnpackToMemory(path, FixedKeys(1)).error;
  const long grown = PeakRssGrowthKiB(refused);
  EXPECT_GE(grown, 0) << "refused with another message, or the child died";
  // The listed size is about 195,000 KiB and the bound 65,536 KiB, so filling a buffer of the full
  // size would exceed it.
  EXPECT_LT(grown, 64 * 1024) << "KiB";
}

// xz turns a few kilobytes into gigabytes: a list is held to what a model package carries before
// a byte of it is unpacked, into memory or into files.
TEST(PackageEntries, ListsPastThePackageLimitsAreRefusedBeforeUnpacking) {
  TempFolder folder;
  // Builds a list of equal entries named e0, e1 and so on: two entries of size 5 give
  // [{"path":"e0","size":5},{"path":"e1","size":5}].
  auto entries = [](size_t count, uint64_t size) {
    std::string info = "[";
    for (size_t i = 0; i < count; ++i)
      info += (i ? "," : "") + ("{\"path\":\"e" + std::to_string(i) + "\",\"size\":" + std::to_string(size) + "}");
    return info + "]";
  };
  const std::string tooMuch = "package lists more data than a package may hold";
  // The two-entry cases aim at the sum. Half the limit plus one is allowed alone but too much
  // twice, and two sizes of 2^63 add up to 2^64, which is 0 in 64 bits, so a plain sum compared at
  // the end would pass. The entry count has its own limit, which empty files reach without any
  // data.
  struct Case {
    const char* name;
    std::string info;
    std::string expected;  // a part of the error; empty: unpacked
  } cases[] = {
      {"one entry past the limit", entries(1, kMaxPackageBytes + 1), tooMuch},
      {"one entry of 2 GB", entries(1, 2000000000), tooMuch},
      {"entries past the limit together", entries(2, kMaxPackageBytes / 2 + 1), tooMuch},
      {"sizes that wrap around", entries(2, UINT64_MAX / 2 + 1), tooMuch},
      {"one entry too many", entries(kMaxPackageEntries + 1, 0), "package lists 4097 files"},
      {"as many empty entries as allowed", entries(kMaxPackageEntries, 0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path() + "/listed.brp";
    // No payload is needed: the refused lists must fail before contents are wanted, and the
    // accepted one lists only empty files.
    WriteSealedPackage(path, c.info);
    const Unpacked result = UnpackToMemory(path, FixedKeys(1));
    if (c.expected.empty()) {
      EXPECT_EQ("", result.error);
      ASSERT_TRUE(result.data);
      EXPECT_EQ(static_cast<int32_t>(kMaxPackageEntries), result.data->count);
    } else {
      EXPECT_NE(std::string::npos, result.error.find(c.expected)) << result.error;
    }
    const std::string toFiles = UnpackToFolder(path, FixedKeys(1), folder.Path() + "/out");
    if (c.expected.empty()) {
      EXPECT_EQ("", toFiles);
    } else {
      EXPECT_NE(std::string::npos, toFiles.find(c.expected)) << toFiles;
      // The first entry must not exist even as an empty file, which shows that the refusal comes
      // before any output is created.
      EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/out/e0"));
    }
    // Clears the output so that a file from one case cannot be mistaken for the output of the
    // next.
    std::filesystem::remove_all(folder.Path() + "/out");
  }
}

// A block header may ask for a dictionary of up to 4 GiB, which the decoder would allocate for a
// stream of a hundred bytes; what the packer writes needs 9 MiB.
TEST(PackageEntries, AStreamAskingForAHugeDictionaryIsRefusedUnallocated) {
  TempFolder folder;
  const std::string info = R"([{"path":"m.onnx","size":4}])";
  const std::string plain = info + "onnx";
  std::vector<uint8_t> stream = CompressM2M(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  // The block header follows the 12-byte stream header: its size, flags (no sizes, one filter),
  // then LZMA2's id, property size and dictionary code, padding and a CRC-32.
  const size_t headerSize = (stream[12] + 1u) * 4u;
  // These three checks pin the layout, so that byte 16 is certain to be the dictionary code before
  // it is overwritten.
  ASSERT_EQ(0, stream[13]);
  ASSERT_EQ(0x21, stream[14]);
  ASSERT_EQ(1, stream[15]);
  struct Case {
    const char* name;
    uint8_t dictionaryCode;  // 2^(code/2 + 12) bytes, times 1.5 for odd codes; 40 is 4 GiB - 1
    // Code 28 is 2^(14+12) bytes, or 64 MiB, and code 36 is 2^(18+12), or 1 GiB, so the decoder's
    // limit must lie between them. The unchanged code goes through the same steps and shows that
    // resealing alone does not cause a refusal.
    bool refused;
  } cases[] = {{"as packed", stream[16], false}, {"64 MiB", 28, false}, {"1 GiB", 36, true}, {"4 GiB", 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> forged = stream;
    forged[16] = c.dictionaryCode;
    // Without a new checksum the decoder would reject the header as corrupt and never judge the
    // dictionary size. The sum covers the header up to its own four bytes, stored lowest byte
    // first.
    const uint32_t crc = Crc32(forged.data() + 12, headerSize - 4);
    for (int i = 0; i < 4; ++i) forged[12 + headerSize - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    const std::string path = folder.Path() + "/dictionary.brp";
    WriteSealedPackage(path, info.size(), forged);
    const Unpacked result = UnpackToMemory(path, FixedKeys(1));
    if (c.refused) {
      EXPECT_NE(std::string::npos, result.error.find("Decompression error: ")) << result.error;
      // The decoder's own status tells a refusal for memory from one for damaged data.
      EXPECT_NE(std::string::npos, result.error.find("Memory usage limit was reached")) << result.error;
    } else {
      EXPECT_EQ("", result.error);
      ASSERT_TRUE(result.data);
      ASSERT_EQ(1, result.data->count);
      // The contents are still right with a larger dictionary, since the code only states how much
      // history the decoder must keep.
      EXPECT_EQ(0, std::memcmp(result.data->files[0]->data.get(), "onnx", 4));
    }
  }
}

// The packer never writes what the reader would refuse. The file is sparse: it is refused by its
// size before a byte of it is read.
TEST(PackagePacking, AFilePastThePackageLimitIsNotPacked) {
  TempFolder folder;
  const std::string file = folder.Path() + "/huge.onnx";
  WriteBytes(file, {});
  // One byte past the limit is the smallest size that has to be refused.
  std::filesystem::resize_file(file, kMaxPackageBytes + 1);
  auto task = std::make_shared<LzmaTask>(file, folder.Path(), LzmaTask::COMPRESS);
  LzmaThread thread;
  thread.SetWrapKeys(FixedKeys(1));
  int maxThreads = 1;
  thread.Start(task, &maxThreads);
  thread.Join();
  EXPECT_NE(std::string::npos, thread.Error().find("more data than a package may hold")) << thread.Error();
}

TEST(PackagePacking, AFileChangedSinceListingFailsTheRun) {
  TempFolder folder;
  std::string file = folder.Path() + "/a.bin";
  WriteBytes(file, Pattern(5000, 4));
  // The constructor lists the file with its current size, 5000 bytes, so the rewrite has to happen
  // after it and before Start.
  auto task = std::make_shared<LzmaTask>(file, folder.Path(), LzmaTask::COMPRESS);
  // The task has a data key of 32 characters from the start, although none was set.
  EXPECT_EQ(32u, task->Key().size());
  WriteBytes(file, Pattern(3000, 4));
  LzmaThread thread;
  thread.SetWrapKeys(FixedKeys(1));
  int maxThreads = 1;
  thread.Start(task, &maxThreads);
  thread.Join();
  EXPECT_NE(std::string::npos, thread.Error().find("shorter than listed")) << thread.Error();
}

TEST(PackagePacking, AnUnwritableDestinationIsReported) {
  TempFolder folder;
  std::string file = folder.Path() + "/a.bin";
  WriteBytes(file, Pattern(100, 5));
  auto task = std::make_shared<LzmaTask>(file, folder.Path() + "/missing/folder", LzmaTask::COMPRESS);
  LzmaThread thread;
  thread.SetWrapKeys(FixedKeys(1));
  int maxThreads = 1;
  thread.Start(task, &maxThreads);
  thread.Join();
  // A destination that cannot be opened ends as error text on the thread, not as an exception in
  // the caller. The wording is left open.
  EXPECT_FALSE(thread.Error().empty());
}

TEST(PackageTask, MalformedListElementsAreCountedAndNonArraysThrow) {
  LzmaTask task("p.brp", "", LzmaTask::DECOMPRESS);
  EXPECT_TRUE(task.GetFileList().empty());
  // The second element has no size. It is skipped and counted, and its neighbours keep their
  // order, so "c" moves up to index 1.
  task.ParseFileList(R"([{"path":"a","size":1},{"path":"b"},{"path":"c","size":3}])");
  ASSERT_EQ(2u, task.GetFileList().size());
  EXPECT_EQ("c", task.GetFileList()[1].first);
  EXPECT_EQ(1u, task.MalformedEntries());
  EXPECT_THROW(task.ParseFileList(R"({"path":"a","size":1})"), SerializationException);
  // The throwing parse also drops the two entries read before, so no stale list remains.
  EXPECT_TRUE(task.GetFileList().empty());
}

TEST(PackageKeyFile, OnlyAPrivateRegularFileOfSixtyFourHexDigitsIsAccepted) {
  TempFolder folder;
  std::string path = folder.Path() + "/cfg/Zentiq/package.key";
  // Creates the missing parent folders as well. A second call for the same path throws, so an
  // existing key is not replaced.
  CreatePackageKeyFile(path);
  // Loading without an exception shows that a newly created file meets the loader's own demands on
  // mode and format.
  PackageWrapKeys keys = LoadPackageWrapKeys(path);
  EXPECT_THROW(CreatePackageKeyFile(path), LzmaException);

  // A key no path holds by chance (a temporary folder may well be named "aaaaaaaa..."): the refusals
  // below must not show it.
  const std::string text = "f0e1d2c3b4a5968778695a4b3c2d1e0f0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  // Each refused case breaks one rule. The group-readable file has valid text, the short one holds
  // 62 digits, and the last has the full 64 characters with one that is not a hex digit.
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    bool accepted;
  } cases[] = {
      {"hex with newline", text + "\n", 0600, true},
      {"group readable", text, 0640, false},
      {"short", text.substr(0, 62), 0600, false},
      {"not hex", text.substr(0, 63) + "g", 0600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = folder.Path() + "/k";
    // Starts every case from a new file, so the mode of the previous one is not inherited; chmod
    // then sets the exact mode, whatever the umask.
    std::filesystem::remove(file);
    std::ofstream(file) << c.content;
    ::chmod(file.c_str(), c.mode);
    if (c.accepted) {
      PackageWrapKeys loaded = LoadPackageWrapKeys(file);
      // The first 32 digits give the key and the last 32 the iv: the text starts with f0 e1, seen
      // in key[0] and key[1], and ends with f0, seen in iv[15].
      EXPECT_EQ(0xf0, loaded.key[0]);
      EXPECT_EQ(0xf0, loaded.iv[15]);
      EXPECT_EQ(0xe1, loaded.key[1]);
    } else {
      try {
        LoadPackageWrapKeys(file);
        ADD_FAILURE() << "accepted";
      } catch (const LzmaException& e) {
        // A refusal may name the path but must not quote the file, so the first sixteen characters
        // of the content are searched for.
        EXPECT_EQ(std::string::npos, std::string(e.Message()).find(c.content.substr(0, 16))) << e.Message();
      }
    }
  }
  // The link points to the valid file created above, so being a link is the only reason left to
  // refuse it.
  std::filesystem::create_symlink(path, folder.Path() + "/link");
  EXPECT_THROW(LoadPackageWrapKeys(folder.Path() + "/link"), LzmaException);
}

TEST(LzmaBuffer, RoundTripsAndRefusesCorruptData) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{20000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> data = Pattern(size, 6);
    std::vector<uint8_t> packed = CompressM2M(data);
    // Empty input packs to an empty vector, not to an empty xz stream, and unpacks to nothing
    // again; other sizes must give some output.
    EXPECT_EQ(size == 0, packed.empty());
    EXPECT_EQ(data, DecompressM2M(packed));
  }
  std::vector<uint8_t> packed = CompressM2M(Pattern(20000, 7));
  // Inverts a whole byte in the middle of the stream, well past the stream header, so the decoder
  // reports corrupt data and not an unknown format.
  packed[packed.size() / 2] ^= 0xff;
  try {
    DecompressM2M(packed);
    ADD_FAILURE() << "corrupt data accepted";
  } catch (const LzmaException& e) {
    // One blank between the caller's text and the decoder's status.
    EXPECT_NE(std::string::npos, e.Message().find("Decompression error: Data is corrupt")) << e.Message();
  }
}
