#include "Base/CrashSafeFile.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Base/BVException.h"
#include "support/HostileStores.h"
#include "support/PeakMemory.h"
#include "support/TempFolder.h"

namespace {

TEST(Crc32Test, MatchesTheStandardCheckValues) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(Crc32Test, ContinuingAPreviousValueEqualsOneRunOverTheWhole) {
  EXPECT_EQ(Crc32("456789", 6, Crc32("123", 3)), 0xCBF43926u);
  EXPECT_EQ(Crc32("123456789", 9, 0), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0, 0x1234u), 0x1234u);
}

class CrashSafeFileTest : public ::testing::Test {
 protected:
  std::string Name() const { return tmp_ / "store.json"; }
  std::string Slot(const char* slot) const { return Name() + ".d/" + slot; }

  void Save(const std::string& text) { store_.Save(Name(), text.data(), text.size()); }

  // The payload Load returns, or "<none>".
  std::string Load() {
    size_t length = 99;
    std::unique_ptr<uint8_t[]> data = store_.Load(Name(), &length);
    if (data == nullptr) {
      EXPECT_EQ(length, 0u);
      return "<none>";
    }
    return std::string(reinterpret_cast<const char*>(data.get()), length);
  }

  // The generation of a valid slot, 0 for an invalid one.
  uint64_t Generation(const char* slot) const {
    CrashSafeFile::SlotInfo info;
    return CrashSafeFile::ReadSlot(Slot(slot), info) ? info.generation : 0;
  }

  // Writes a slot file by hand (header + payload + extra bytes).
  void WriteSlot(const std::string& path, uint64_t generation, const std::string& payload,
                 const std::string& extra = std::string()) const {
    CrashSafeFile::SlotHeader header;
    CrashSafeFile::MakeHeader(header, generation, payload.size(), payload.data());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);  // the test host is little-endian
    out << payload << extra;
  }

  void FlipByte(const std::string& path, std::streamoff offset) const {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(offset);
    char c = 0;
    f.get(c);
    f.seekp(offset);
    f.put(static_cast<char>(c ^ 0x01));
  }

  TempFolder tmp_;
  CrashSafeFile store_;
};

TEST_F(CrashSafeFileTest, SavesAlternateBetweenTheSlotsWithRisingGenerations) {
  EXPECT_EQ(Load(), "<none>");
  Save("one");
  EXPECT_EQ(Generation("a"), 1u);
  EXPECT_FALSE(std::filesystem::exists(Slot("b")));
  Save("two");
  EXPECT_EQ(Generation("a"), 1u);
  EXPECT_EQ(Generation("b"), 2u);
  Save("three");
  EXPECT_EQ(Generation("a"), 3u);
  EXPECT_EQ(Generation("b"), 2u);
  EXPECT_EQ(Load(), "three");
  Save("four");
  EXPECT_EQ(Generation("a"), 3u);
  EXPECT_EQ(Generation("b"), 4u);
  EXPECT_EQ(Load(), "four");
  EXPECT_FALSE(std::filesystem::exists(Slot("tmp")));
  EXPECT_FALSE(std::filesystem::exists(Name()));  // the logical name itself is never created
}

TEST_F(CrashSafeFileTest, TheSlotHeaderIsLittleEndianOnDisk) {
  Save("payload");
  std::string bytes = TempFolder::Read(Slot("a"));
  ASSERT_EQ(bytes.size(), 64u + 7u);
  const unsigned char expected[] = {0x46, 0x46, 0x42, 0x44, 64, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
  uint32_t payloadCrc = Crc32("payload", 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[24 + i]), (payloadCrc >> (8 * i)) & 0xFF);
  EXPECT_EQ(bytes.substr(32, 32), std::string(32, '\0'));
  EXPECT_EQ(bytes.substr(64), "payload");
}

TEST_F(CrashSafeFileTest, ADamagedNewestSlotFallsBackToTheOlderOne) {
  Save("one");
  Save("two");  // b, generation 2
  FlipByte(Slot("b"), 64);
  EXPECT_EQ(Load(), "one");
  FlipByte(Slot("b"), 64);
  FlipByte(Slot("b"), 10);  // header damage: generation byte, caught by the header CRC
  EXPECT_EQ(Load(), "one");
}

// A save goes over a slot that is not valid, payload CRC included, and never over the only good
// copy: the other slot stays as it was, byte for byte.
TEST_F(CrashSafeFileTest, ASaveGoesOverTheSlotThatIsNotValid) {
  enum Damage { kWhole, kPayload, kHeader };
  struct SlotState {
    uint64_t generation;
    Damage damage;
  };
  struct Case {
    const char* name;
    SlotState a, b;
    const char* target;
    uint64_t generation;  // of the new slot
  } cases[] = {
      {"newer a damaged, b whole", {3, kPayload}, {2, kWhole}, "a", 3},
      {"newer b damaged, a whole", {2, kWhole}, {3, kPayload}, "b", 3},
      {"both damaged", {2, kPayload}, {3, kPayload}, "a", 1},
      {"a's header damaged", {5, kHeader}, {4, kWhole}, "a", 5},
      {"equal, a damaged", {7, kPayload}, {7, kWhole}, "a", 8},
      {"both whole, b newer", {2, kWhole}, {3, kWhole}, "a", 4},
      {"both whole, equal", {7, kWhole}, {7, kWhole}, "b", 8},
      // The next save after it would wrap to generation 0 and stay hidden behind it.
      {"a at the last generation", {UINT64_MAX, kWhole}, {2, kWhole}, "a", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashSafeFile::Remove(Name());
    for (const auto& [slot, state] : {std::pair{"a", c.a}, std::pair{"b", c.b}}) {
      WriteSlot(Slot(slot), state.generation, std::string("payload of ") + slot);
      if (state.damage == kPayload) FlipByte(Slot(slot), 64);
      if (state.damage == kHeader) FlipByte(Slot(slot), 10);
    }
    const char* other = std::string(c.target) == "a" ? "b" : "a";
    const std::string untouched = TempFolder::Read(Slot(other));
    Save("new");
    EXPECT_EQ(Generation(c.target), c.generation);
    EXPECT_EQ(TempFolder::Read(Slot(other)), untouched);
    EXPECT_EQ(Load(), "new");
  }
}

// Whatever generations a damaged or crafted store holds, every save reads back, and so do the
// saves after it: a newest slot one short of the last generation must not make the next one the
// last, which is damage.
TEST_F(CrashSafeFileTest, EverySaveReadsBackWhateverGenerationsTheSlotsHold) {
  struct Case {
    const char* name;
    uint64_t a, b;  // 0: no slot
  } cases[] = {
      {"a one short of the last", UINT64_MAX - 1, 2},
      {"b one short of the last", 2, UINT64_MAX - 1},
      {"the only slot one short of the last", UINT64_MAX - 1, 0},
      {"a at the last, b one short of it", UINT64_MAX, UINT64_MAX - 1},
      {"both one short of the last", UINT64_MAX - 1, UINT64_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashSafeFile::Remove(Name());
    if (c.a != 0) WriteSlot(Slot("a"), c.a, "old a");
    if (c.b != 0) WriteSlot(Slot("b"), c.b, "old b");
    for (const char* text : {"first", "second", "third"}) {
      Save(text);
      EXPECT_EQ(Load(), text);
    }
    EXPECT_LT(std::max(Generation("a"), Generation("b")), 10u) << "the numbering started again";
  }
}

TEST_F(CrashSafeFileTest, ALeftoverScratchFileIsIgnoredAndReplaced) {
  Save("one");
  WriteSlot(Slot("tmp"), 99, "crashed");  // even a complete, valid-looking scratch file
  EXPECT_EQ(Load(), "one");
  Save("two");
  EXPECT_EQ(Generation("b"), 2u);
  EXPECT_EQ(Load(), "two");
  EXPECT_FALSE(std::filesystem::exists(Slot("tmp")));
}

TEST_F(CrashSafeFileTest, SlotValidityDependsOnTheDeclaredPayloadOnly) {
  WriteSlot(Slot("a"), 5, "complete", "trailing junk");
  EXPECT_EQ(Load(), "complete");
  WriteSlot(Slot("b"), 6, "newer");
  std::filesystem::resize_file(Slot("b"), 64 + 3);  // ends inside the payload
  EXPECT_EQ(Generation("b"), 0u);
  EXPECT_EQ(Load(), "complete");
  std::filesystem::resize_file(Slot("b"), 10);  // shorter than a header
  EXPECT_EQ(Load(), "complete");
}

// A sparse file costs no disk, so a damaged or crafted store can claim hundreds of megabytes in
// a few kilobytes. Each slot's header and size are checked and its CRC streamed before its
// payload gets memory: a load holds one payload at most, and a save none.
TEST_F(CrashSafeFileTest, LargeSlotsAreCheckedWithoutHoldingTheirPayloads) {
  SKIP_PEAK_BOUND_UNDER_THREAD_SANITIZER();
  constexpr uint64_t kLarge = 64u << 20;
  constexpr long kLargeKiB = static_cast<long>(kLarge >> 10);
  uint32_t zerosCrc = 0;
  {
    const std::string zeros(1u << 20, '\0');
    for (uint64_t done = 0; done < kLarge; done += zeros.size()) zerosCrc = Crc32(zeros.data(), zeros.size(), zerosCrc);
  }
  // A slot of kLarge zero bytes left as a hole, under a header that declares them with their
  // CRC, or with a wrong one; fileBytes cuts the file short of what the header declares.
  auto sparseSlot = [&](const char* slot, uint64_t generation, bool rightCrc, uint64_t fileBytes) {
    CrashSafeFile::SlotHeader header;
    CrashSafeFile::MakeHeader(header, generation, 0, nullptr);
    header.payloadLength = kLarge;
    header.payloadCrc = rightCrc ? zerosCrc : zerosCrc ^ 1u;
    header.headerCrc = Crc32(&header, 28);  // the test host is little-endian
    std::filesystem::create_directories(Name() + ".d");
    {
      std::ofstream out(Slot(slot), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(&header), sizeof header);
    }
    std::filesystem::resize_file(Slot(slot), fileBytes);
  };
  struct Case {
    const char* name;
    bool aRight, bRight;  // a is generation 1, b generation 2
    uint64_t bFileBytes;
    uint64_t expected;    // the payload length Load returns; 0 for none
    long maxGrowthKiB;
  } cases[] = {
      {"both damaged", false, false, 64 + kLarge, 0, 8 * 1024},
      {"newest damaged, older whole", true, false, 64 + kLarge, kLarge, kLargeKiB + 8 * 1024},
      {"newest cut short of its header's size", true, true, 64 + 4096, kLarge, kLargeKiB + 8 * 1024},
      {"both whole", true, true, 64 + kLarge, kLarge, kLargeKiB + 8 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashSafeFile::Remove(Name());
    sparseSlot("a", 1, c.aRight, 64 + kLarge);
    sparseSlot("b", 2, c.bRight, c.bFileBytes);
    const long grown = PeakRssGrowthKiB([&] {
      size_t length = 99;
      std::unique_ptr<uint8_t[]> data = CrashSafeFile().Load(Name(), &length);
      return length == c.expected && (data != nullptr) == (c.expected != 0);
    });
    EXPECT_GE(grown, 0) << "the wrong payload, or none";
    EXPECT_LT(grown, PeakBoundKiB(c.maxGrowthKiB)) << "KiB";
  }
  // Both whole: the save streams the newer slot's CRC and writes generation 3 over a.
  const long grown = PeakRssGrowthKiB([&] {
    CrashSafeFile().Save(Name(), "small", 5);
    return true;
  });
  EXPECT_GE(grown, 0);
  EXPECT_LT(grown, PeakBoundKiB(8 * 1024)) << "KiB";
  EXPECT_EQ(Load(), "small");
}

// A slot no save writes is not valid, and neither a load nor a save spends memory or time on it:
// one declaring more than a save may write, whatever it holds, or a pipe in a slot's place. A save
// of more is refused: what a save writes always reads back.
TEST_F(CrashSafeFileTest, SlotsNoSaveWritesAreNotValidAndCostNothing) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a terabyte of hole", [&] { WriteHostileSlot(Name(), 2, 1ull << 40, 0, 64 + (1ull << 40)); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(Slot("a").c_str(), 0600), 0); }},
  };
  for (const auto& [name, makeSlotA] : cases) {
    SCOPED_TRACE(name);
    CrashSafeFile::Remove(Name());
    WriteSlot(Slot("b"), 1, "older");
    makeSlotA();
    const std::string older = TempFolder::Read(Slot("b"));
    std::string loaded;
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(5), tmp_.Path(), [&] {
      loaded = Load();
      Save("new");
    }));
    EXPECT_EQ(loaded, "older");
    EXPECT_EQ(Generation("a"), 2u);
    EXPECT_EQ(TempFolder::Read(Slot("b")), older);
  }

  // Untouched pages: the refusal must come before a byte is read.
  const size_t tooLarge = CrashSafeFile::kMaxPayloadBytes + 1;
  void* pages = ::mmap(nullptr, tooLarge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  EXPECT_THROW(store_.Save(Name(), pages, tooLarge), FileOperations::FileException);
  ::munmap(pages, tooLarge);
  EXPECT_EQ(Load(), "new");
}

TEST_F(CrashSafeFileTest, AnEmptyPayloadIsAValidEmptyResult) {
  WriteSlot(Slot("a"), 1, "");
  ASSERT_EQ(std::filesystem::file_size(Slot("a")), 64u);
  size_t length = 99;
  std::unique_ptr<uint8_t[]> data = store_.Load(Name(), &length);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(length, 0u);

  Save("");
  EXPECT_EQ(Generation("b"), 2u);
  data = store_.Load(Name(), nullptr);
  EXPECT_NE(data, nullptr);
}

TEST_F(CrashSafeFileTest, EqualGenerationsLoadSlotAAndSaveOverSlotB) {
  WriteSlot(Slot("a"), 7, "from a");
  WriteSlot(Slot("b"), 7, "from b");
  EXPECT_EQ(Load(), "from a");
  Save("new");
  EXPECT_EQ(Generation("a"), 7u);
  EXPECT_EQ(Generation("b"), 8u);
  EXPECT_EQ(Load(), "new");
}

TEST_F(CrashSafeFileTest, ExistsRemoveAndFolderFailures) {
  EXPECT_FALSE(CrashSafeFile::Exists(Name()));
  CrashSafeFile::Remove(Name());  // nothing there: no error
  std::filesystem::create_directories(Name() + ".d");
  EXPECT_TRUE(CrashSafeFile::Exists(Name()));  // a folder left by a failed first save
  EXPECT_EQ(Load(), "<none>");
  Save("x");
  CrashSafeFile::Remove(Name());
  EXPECT_FALSE(CrashSafeFile::Exists(Name()));

  std::string blocked = tmp_.Write("blocked.d", "a file where the folder should be");
  try {
    store_.Save(tmp_ / "blocked", "x", 1);
    FAIL() << "expected a folder failure";
  } catch (const FileOperations::FileException& e) {
    EXPECT_STREQ(e.what(), "mkdir failed");
    EXPECT_EQ(e.Function(), "EnsureDirExists");
    EXPECT_EQ(e.GetPath(), blocked);
  }
}

TEST_F(CrashSafeFileTest, AFailedRenameIsRetriedThenReportedForTheTarget) {
  std::string from = tmp_ / "missing";
  std::string to = tmp_ / "to";
  auto start = std::chrono::steady_clock::now();
  try {
    CrashSafeFile::RenameWithRetry(from, to);
    FAIL() << "expected a rename failure";
  } catch (const FileOperations::FileException& e) {
    EXPECT_STREQ(e.what(), "rename failed");
    EXPECT_EQ(e.Function(), "AtomicRename");
    EXPECT_EQ(e.GetPath(), to);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));  // two pauses
}

}  // namespace
