/*
 * Builds small APNG files in memory, writes them to a temporary folder and compares what
 * ApngSelfCheck and ApngRepair make of them. The helpers stack up: integers go into chunks, and a
 * list of elements becomes a whole file. The repaired file a case expects comes from the same
 * builder, so it can be compared byte for byte. The repair works in place, so the order on one
 * path is check, repair, read back, check again.
 */
#include "Exporter/ApngCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Crc32.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// PNG stores integers most significant byte first: 0x01020304 is appended as 01 02 03 04.
void Be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes Chunk(const char* type, const Bytes& data) {
  // A chunk's CRC covers its type and data but not its length, so these two are joined first.
  // Empty data, as in IEND, gives the smallest chunk, 12 bytes.
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  Bytes out;
  Be32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), body.begin(), body.end());
  Be32(out, Crc32(body.data(), body.size()));
  return out;
}

Bytes Fctl(uint32_t sequence, uint16_t delayNum, uint16_t delayDen) {
  Bytes d;
  Be32(d, sequence);
  Be32(d, 4);  // width
  Be32(d, 4);  // height
  // The frame's x and y offsets; at 4x4 the frame covers the whole canvas of Apng's IHDR.
  Be32(d, 0);
  Be32(d, 0);
  d.push_back(static_cast<uint8_t>(delayNum >> 8));
  d.push_back(static_cast<uint8_t>(delayNum));
  d.push_back(static_cast<uint8_t>(delayDen >> 8));
  d.push_back(static_cast<uint8_t>(delayDen));
  // Dispose and blend operations. With them the data reaches the 26 bytes an fcTL must have.
  d.push_back(0);
  d.push_back(0);
  return Chunk("fcTL", d);
}

Bytes Fdat(uint32_t sequence, const Bytes& image) {
  Bytes d;
  // An fdAT is an IDAT payload behind a sequence number, so turning one into the other changes the
  // length by 4 bytes and needs a new CRC.
  Be32(d, sequence);
  d.insert(d.end(), image.begin(), image.end());
  return Chunk("fdAT", d);
}

struct Element {
  enum Kind { kActl, kFctl, kIdat, kFdat } kind;
  // Unused for kIdat, whose chunk carries no number; the cases put 0 there.
  uint32_t value;  // acTL frame count or sequence number
};

// Signature, IHDR, then the elements, then IEND. Frame delays are 1/10 s.
Bytes Apng(const std::vector<Element>& elements) {
  Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Be32(ihdr, 4);
  Be32(ihdr, 4);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  auto append = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  append(Chunk("IHDR", ihdr));
  // Each frame gets the same data, so a frame moved from IDAT to fdAT equals one built as fdAT
  // from the start.
  const Bytes image = {0x78, 0x9c, 0x01, 0x02};
  for (const Element& p : elements) {
    switch (p.kind) {
      case Element::kActl: {
        Bytes d;
        Be32(d, p.value);
        Be32(d, 0);
        append(Chunk("acTL", d));
        break;
      }
      case Element::kFctl: append(Fctl(p.value, 1, 10)); break;
      case Element::kIdat: append(Chunk("IDAT", image)); break;
      case Element::kFdat: append(Fdat(p.value, image)); break;
    }
  }
  append(Chunk("IEND", {}));
  return out;
}

std::string Write(const TempFolder& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder / name;
  // The stream is a temporary: it is flushed and closed when this statement ends, before the path
  // reaches the code under test.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

Bytes Read(const std::string& path) {
  const std::string text = TempFolder::Read(path);
  return Bytes(text.begin(), text.end());
}

// Every chunk's CRC is right (the repair recomputes those it touched).
bool CrcsHold(const Bytes& file) {
  // Starts behind the 8-byte signature. Fewer than 12 bytes left over end the walk without failing
  // it.
  for (size_t pos = 8; pos + 12 <= file.size();) {
    // The first byte is widened to unsigned before the shift, since 0x80 or more shifted by 24
    // does not fit an int.
    const uint32_t length = (uint32_t{file[pos]} << 24) | (file[pos + 1] << 16) | (file[pos + 2] << 8) | file[pos + 3];
    if (pos + 12 + length > file.size()) return false;
    const size_t at = pos + 8 + length;
    const uint32_t stored = (uint32_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    if (Crc32(file.data() + pos + 4, length + 4) != stored) return false;
    pos = at + 4;
  }
  return true;
}

using E = Element;

TEST(ApngCheck, RepairMendsFrameDataAndSequencesAndTheCheckJudgesTheResult) {
  const Bytes good = Apng({{E::kActl, 3}, {E::kFctl, 0}, {E::kIdat, 0}, {E::kFctl, 1}, {E::kFdat, 2},
                           {E::kFctl, 3}, {E::kFdat, 4}});
  Bytes truncated = good;
  // IEND takes 12 bytes and the last fdAT 20, so that fdAT keeps its length, type and sequence
  // number but loses its image and CRC.
  truncated.resize(truncated.size() - 20);  // IEND gone, the last fdAT runs past the end
  Bytes tooSmall = good;
  // Signature and IHDR take 33 bytes, so even the IHDR lacks its last byte.
  tooSmall.resize(32);
  struct Case {
    const char* name;
    Bytes input;
    bool changed;      // the repair rewrote the file
    bool checkBefore;  // the self-check's answer for the input
    bool checkAfter;   // and after the repair
    Bytes expected;    // the repaired file, when changed
  };
  // In the second case the IDAT behind the second fcTL becomes an fdAT numbered 2, which moves the
  // later 2 and 3 up to 3 and 4 and so yields the bytes of good.
  const Case cases[] = {
      {"well formed", good, false, true, true, {}},
      {"second frame in IDAT",
       Apng({{E::kActl, 3}, {E::kFctl, 0}, {E::kIdat, 0}, {E::kFctl, 1}, {E::kIdat, 0}, {E::kFctl, 2}, {E::kFdat, 3}}),
       true, false, true, good},
      {"sequence 0 1 3 4",
       Apng({{E::kActl, 2}, {E::kFctl, 0}, {E::kIdat, 0}, {E::kFctl, 1}, {E::kFdat, 3}, {E::kFctl, 4}, {E::kFdat, 5}}),
       true, false, false, {}},  // acTL says 2 frames: the repair never changes it
      {"acTL count differs", Apng({{E::kActl, 5}, {E::kFctl, 0}, {E::kIdat, 0}}), false, false, false, {}},
      {"truncated last chunk", truncated, false, false, false, {}},
      {"32 bytes", tooSmall, false, false, false, {}},
      {"not a PNG", Bytes(64, 'x'), false, false, false, {}},
  };
  TempFolder folder;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(folder, "f" + std::to_string(n++) + ".apng", c.input);
    EXPECT_EQ(ApngSelfCheck(path), c.checkBefore);
    ApngRepair(path);
    const Bytes after = Read(path);
    EXPECT_EQ(after != c.input, c.changed);
    // An empty expected skips the byte comparison; a changed file is then held only to its CRCs
    // and the second check.
    if (!c.expected.empty()) {
      EXPECT_EQ(after, c.expected);
    }
    if (c.changed) {
      EXPECT_TRUE(CrcsHold(after));
    }
    EXPECT_EQ(ApngSelfCheck(path), c.checkAfter);
    // Nothing may stay behind under this name, whether or not the file was rewritten.
    EXPECT_FALSE(std::filesystem::exists(path + ".apngfix"));
  }
}

// Both fdATs belong to the second frame, so two fcTLs agree with the acTL's 2 and the numbering is
// all that has to change.
TEST(ApngCheck, RenumberingCountsFromTheFirstSequenceNumber) {
  // 0, 1, 3, 4 become 0, 1, 2, 3 and the check then passes.
  TempFolder folder;
  const std::string path = Write(
      folder, "gap.apng",
      Apng({{E::kActl, 2}, {E::kFctl, 0}, {E::kIdat, 0}, {E::kFctl, 1}, {E::kFdat, 3}, {E::kFdat, 4}}));
  EXPECT_FALSE(ApngSelfCheck(path));
  ApngRepair(path);
  EXPECT_EQ(Read(path), Apng({{E::kActl, 2}, {E::kFctl, 0}, {E::kIdat, 0}, {E::kFctl, 1}, {E::kFdat, 2}, {E::kFdat, 3}}));
  EXPECT_TRUE(ApngSelfCheck(path));
}

}  // namespace
