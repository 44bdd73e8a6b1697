/*
 * Checks the byte layout of segment files and how they recover from an interrupted or damaged
 * write. The tests write synthetic packets through SegmentFile, read the raw bytes back, walk or
 * alter them with the segtest helpers, then open the result again to validate, read or append. A
 * file closed without Finish has no trailer and goes through Validate, which looks for the last
 * point to resume from; a finished one ends in a 272-byte trailer and goes through ValidateFast
 * and CheckDataCrc. Expected offsets rest on an 88-byte header followed by records that each start
 * with an 8-byte length.
 */
#include "Exporter/SegmentFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Base/Crc32.h"
#include "SegmentTestSupport.h"
#include "support/TempFolder.h"

using namespace segtest;

namespace {

constexpr uint32_t kRec = SegmentFile::kRecoveryMagic;
constexpr uint32_t kChk = SegmentFile::kCheckpointMagic;

// Video segment left by a killed writer: groups (0, 40) and (80, 120) committed, each followed by
// a recovery record, and the key frame 160 still pending when the writer died.
void WriteInterruptedVideo(const std::string& path) {
  SegmentFile file;
  // The end lies far beyond the last pts of 160, so no key frame here fills the segment.
  file.SetSegmentEndMs(60000);
  ASSERT_TRUE(file.Open(path, StreamKind::Video, 1, 0));
  PacketOwner p;
  // One audio track, so a validation that keeps a recovery record reports exactly one track, and
  // one that keeps none reports zero.
  const std::vector<SegmentAudioTrackPts> tracks = {{1, 900, 890}};
  for (auto [pts, key] : std::vector<std::pair<int64_t, bool>>{{0, true}, {40, false}, {80, true}, {120, false}, {160, true}}) {
    FillPacket(p.p, pts, pts - 40, key);
    ASSERT_EQ(file.WritePacket(p.p, tracks), SegmentFile::kTaken);
  }
  // Close without Finish writes no trailer. The file then holds six records: two packets and a
  // recovery record, twice.
  file.Close();
}

TEST(SegmentFileTest, NamesHaveNoLeadingZeros) {
  EXPECT_EQ(SegmentFileName(StreamKind::Video, 0), "v0.seg");
  EXPECT_EQ(SegmentFileName(StreamKind::Video, 10), "v10.seg");
  EXPECT_EQ(SegmentFileName(StreamKind::Audio, 12), "a12.seg");
  EXPECT_EQ(SegmentFilePath(SegmentFolderPath("/o/x.mp4"), StreamKind::Audio, 3), "/o/x.mp4.segs/a3.seg");
  EXPECT_EQ(ManifestPath("/o/x.mp4.segs"), "/o/x.mp4.segs/manifest.dat");
}

TEST(SegmentFileTest, NewSegmentHeaderIsByteExactAndTheFirstTimedPacketRewritesIt) {
  TempFolder tmp;
  const std::string path = tmp / "v7.seg";
  SegmentFile file;
  file.SetStreamIndex(3);
  file.SetStreamParams(48000, 2, 0, 9);
  file.SetSegmentEndMs(INT64_MAX);
  ASSERT_TRUE(file.Open(path, StreamKind::Audio, 1, 7));
  // Flushes all open stdio output streams, because the segment is still open for writing while
  // ReadBytes opens the same path on its own.
  std::fflush(nullptr);
  std::vector<uint8_t> b = ReadBytes(path);
  ASSERT_EQ(b.size(), 88u);
  // Little-endian words: the magic, version 1, segment index 7, then 1, then stream index 3. Bytes
  // 20 to 39 are not compared here; the first pts and dts land at 24 and 32 once a timed packet
  // arrives.
  const std::vector<uint8_t> expectStart = {0x31, 0x47, 0x45, 0x53, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 20), expectStart);
  EXPECT_EQ(LeU32(b, 40), 48000u);
  EXPECT_EQ(LeU32(b, 44), 2u);
  EXPECT_EQ(LeU32(b, 48), 1024u);  // a frame size of 0 is stored as 1024
  EXPECT_EQ(LeU32(b, 52), 9u);
  for (size_t i = 56; i < 88; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
  // The running CRC covers the header too, so rewriting the header has to restart it.
  EXPECT_EQ(file.Crc(), Crc32(b.data(), 88));

  PacketOwner p;
  FillPacket(p.p, 1234, 1200, true);
  // Only the pts is removed; the dts of 1200 stays. The packet is stored as a record all the same.
  p.p->pts = AV_NOPTS_VALUE;
  // A packet without pts does not finalize the header, but after a record the header stays.
  SegmentFile untimed;
  untimed.SetSegmentEndMs(INT64_MAX);
  ASSERT_TRUE(untimed.Open(tmp / "a1.seg", StreamKind::Audio, 1, 1));
  ASSERT_EQ(untimed.WritePacket(p.p, {}), SegmentFile::kTaken);

  // Filled again because the pts was cleared above. This is the first record of the file, so its
  // times go into the header.
  FillPacket(p.p, 1234, 1200, true);
  ASSERT_EQ(file.WritePacket(p.p, {}), SegmentFile::kTaken);
  ASSERT_TRUE(file.Finish(true));
  b = ReadBytes(path);
  EXPECT_EQ(LeI64(b, 24), 1234);
  EXPECT_EQ(LeI64(b, 32), 1200);
  // The chain restarted from the rewritten header, so the whole data part checks out.
  SegmentValidation v = file.ValidateFast();
  EXPECT_TRUE(v.complete && v.finished);
  EXPECT_TRUE(file.CheckDataCrc(v));
  EXPECT_EQ(v.firstPts, 1234);

  // The untimed file's chain is still intact: a timed packet after a record leaves the header alone.
  FillPacket(p.p, 500, 500, true);
  ASSERT_EQ(untimed.WritePacket(p.p, {}), SegmentFile::kTaken);
  // No Finish, so the file is checked below with Validate instead of ValidateFast.
  untimed.Close();
  SegmentFile check;
  ASSERT_TRUE(check.OpenRead(tmp / "a1.seg", StreamKind::Audio, 1));
  v = check.Validate();
  EXPECT_EQ(v.nextPts, 500);
  // Both records are kept up to the last byte. A header rewritten after the first record would no
  // longer match the CRC chain that already covers it.
  EXPECT_EQ(v.resumeOffset, ReadBytes(tmp / "a1.seg").size());
}

TEST(SegmentFileTest, FinishedVideoSegmentReadsBackEveryPacketWithItsSideData) {
  TempFolder tmp;
  const std::string path = tmp / "v0.seg";
  SegmentFile file;
  file.SetSegmentEndMs(INT64_MAX);
  ASSERT_TRUE(file.Open(path, StreamKind::Video, 1, 0));
  PacketOwner p;
  std::vector<int64_t> written;
  for (int i = 0; i < 7; ++i) {
    // Keys fall on i = 0, 3 and 6, which is pts 0, 120 and 240. Sizes grow from 10 to 16 bytes, so
    // a record read at a wrong offset or length shows up.
    FillPacket(p.p, i * 40, i * 40 - 80, i % 3 == 0, 10 + i);
    if (i == 1) {
      uint8_t* sd = av_packet_new_side_data(p.p, AV_PKT_DATA_NEW_EXTRADATA, 5);
      std::memcpy(sd, "abcde", 5);
    }
    ASSERT_EQ(file.WritePacket(p.p, {}), SegmentFile::kTaken);
    written.push_back(i * 40);
  }
  // Finish also writes out the group still pending, here the single packet at 240.
  ASSERT_TRUE(file.Finish(true));
  const std::vector<uint8_t> b = ReadBytes(path);
  SegmentValidation v = file.ValidateFast();
  ASSERT_TRUE(v.complete);
  EXPECT_EQ(LeU64(b, b.size() - 272 + 8), b.size());  // totalLength
  EXPECT_EQ(v.dataEnd, b.size() - 272);
  // The trailer's CRC sits 8 bytes before the end of the file and covers the 264 trailer bytes in
  // front of it.
  EXPECT_EQ(LeU32(b, b.size() - 8), Crc32(b.data() + b.size() - 272, 264));
  EXPECT_EQ(v.nextPts, 240);  // first pts of the last group, flushed without a recovery record after it
  const auto records = Records(b, v.dataEnd);
  EXPECT_NE(records.back().magic, kRec);
  EXPECT_TRUE(file.CheckDataCrc(v));

  SegmentFile reader;
  ASSERT_TRUE(reader.OpenRead(path, StreamKind::Video, 0));
  // The data end is the read limit, which keeps Read from taking the trailer for another record.
  ASSERT_TRUE(reader.PrepareRead(reader.ValidateFast().dataEnd));
  for (size_t i = 0; i < written.size(); ++i) {
    // Read steps over the recovery records between the groups, so the seven packets arrive back to
    // back.
    TrackedPacket got(reader.Read());
    ASSERT_TRUE(got) << i;
    EXPECT_EQ(got->pts, written[i]);
    EXPECT_EQ(got->dts, written[i] - 80);
    EXPECT_EQ(got->size, static_cast<int>(10 + i));
    // FillPacket starts the payload with pts * 7 cut to one byte: pts 40 gives 280, stored as 24.
    EXPECT_EQ(got->data[0], static_cast<uint8_t>(written[i] * 7));
    EXPECT_EQ(got->time_base.den, 1000);
    EXPECT_EQ(got->flags & AV_PKT_FLAG_KEY, i % 3 == 0 ? AV_PKT_FLAG_KEY : 0);
    size_t sdSize = 0;
    const uint8_t* sd = av_packet_get_side_data(got.get(), AV_PKT_DATA_NEW_EXTRADATA, &sdSize);
    if (i == 1) {
      ASSERT_TRUE(sd);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(sd), sdSize), "abcde");
    } else {
      EXPECT_FALSE(sd);
    }
  }
  // Asked twice because the end has to be stable: a further call after the first null returns null
  // again.
  EXPECT_EQ(reader.Read(), nullptr);
  EXPECT_EQ(reader.Read(), nullptr);
}

TEST(SegmentFileTest, RollingKeyFrameClosesTheGroupAndIsNotKept) {
  TempFolder tmp;
  SegmentFile file;
  file.SetSegmentEndMs(100);
  ASSERT_TRUE(file.Open(tmp / "v0.seg", StreamKind::Video, 1, 0));
  PacketOwner p;
  // 200 is already past the end of 100. Refusing it would leave the segment without a packet, so
  // the end counts only from the next key frame that opens a group.
  FillPacket(p.p, 200, 200, true);
  EXPECT_EQ(file.WritePacket(p.p, {}), SegmentFile::kTaken) << "first key frame of a segment is always taken";
  FillPacket(p.p, 240, 240, false);
  EXPECT_EQ(file.WritePacket(p.p, {}), SegmentFile::kTaken);
  // The key frame at 280 commits the group (200, 240) with a recovery record, but is itself
  // refused with kFull. That leaves three records: two packets and the recovery record.
  FillPacket(p.p, 280, 280, true);
  EXPECT_EQ(file.WritePacket(p.p, {{0, 5, 6}}), SegmentFile::kFull);
  ASSERT_TRUE(file.Finish(false));
  const auto b = ReadBytes(tmp / "v0.seg");
  const auto records = Records(b, b.size() - 272);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].magic, kRec);
  // The first 8 skips the length prefix, the second skips the payload bytes in front of nextPts.
  EXPECT_EQ(LeI64(b, records[2].offset + 8 + 8), 280);  // nextPts of the recovery record
  EXPECT_EQ(LeI64(b, b.size() - 272 + 32), 280);        // trailer lastPts: the cut
}

// A key frame that opens no group (one the encoder chose between its restart points) stays in
// the group it falls in: no recovery record, no roll; the next one that opens a group commits all.
TEST(SegmentFileTest, AKeyFrameThatOpensNoGroupStaysInTheGroup) {
  TempFolder tmp;
  SegmentFile file;
  file.SetSegmentEndMs(100);
  ASSERT_TRUE(file.Open(tmp / "v0.seg", StreamKind::Video, 1, 0));
  PacketOwner p;
  // The frame at 200 is a key frame past the end of 100, yet it is taken since it opens no group.
  // Only 280 opens one, so the four packets before it are committed together by one recovery
  // record.
  const struct {
    int64_t pts;
    bool key, opensGroup;
    int32_t result;
  } packets[] = {{0, true, true, SegmentFile::kTaken},
                 {40, false, false, SegmentFile::kTaken},
                 {200, true, false, SegmentFile::kTaken},
                 {240, false, false, SegmentFile::kTaken},
                 {280, true, true, SegmentFile::kFull}};
  for (const auto& packet : packets) {
    SCOPED_TRACE(packet.pts);
    FillPacket(p.p, packet.pts, packet.pts, packet.key);
    EXPECT_EQ(file.WritePacket(p.p, {}, packet.opensGroup), packet.result);
  }
  ASSERT_TRUE(file.Finish(false));
  const auto b = ReadBytes(tmp / "v0.seg");
  const auto records = Records(b, b.size() - 272);
  ASSERT_EQ(records.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(records[i].magic, kRec) << "record " << i;
  EXPECT_EQ(records[4].magic, kRec);
  EXPECT_EQ(LeI64(b, records[4].offset + 8 + 8), 280);
}

// One way to alter the interrupted video file, with the number of recovery records each of the two
// validations should still accept.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&, const std::vector<Record>&)> damage;
  bool valid;
  int keptRecoveries;       // recovery records the full validation keeps (-1: header only)
  int keptByBoundary;       // the same for the boundary walk
};

// Validate checks the CRC chain as well as the structure, while ValidateTailBoundary follows the
// record boundaries and does not notice a changed payload byte. The two therefore differ in just
// one case, the flipped byte.
TEST(SegmentFileTest, FullAndBoundaryValidationKeepTheIntactPrefixOfAVideoSegment) {
  TempFolder tmp;
  const std::string path = tmp / "v0.seg";
  WriteInterruptedVideo(path);
  const std::vector<uint8_t> original = ReadBytes(path);
  const auto records = Records(original, original.size());
  ASSERT_EQ(records.size(), 6u);
  ASSERT_EQ(records[2].magic, kRec);
  ASSERT_EQ(records[5].magic, kRec);
  const uint64_t rec1End = records[2].End(), rec2End = records[5].End();

  // The flipped byte is payload byte 4 of packet 120, behind its 56 fixed bytes; lengths stay
  // intact, so the boundary walk still reaches the second recovery record. Setting byte 2 of a
  // length turns 72 into 0x7F0048, about 8 MB, which runs past the end of the file and leaves both
  // validations with the header alone. At 87 bytes the header is one byte short, so the file is
  // invalid.
  const std::vector<DamageCase> cases = {
      {"intact", [](auto&, auto&) {}, true, 2, 2},
      {"cut inside the second group", [&](auto& b, auto&) { b.resize(rec1End + 20); }, true, 1, 1},
      {"cut inside the second recovery record", [&](auto& b, auto& r) { b.resize(r[5].offset + 100); }, true, 1, 1},
      {"flipped byte before the second REC1", [](auto& b, auto& r) { b[r[4].offset + 8 + 60] ^= 0x01; }, true, 1, 2},
      {"flipped length of the first packet", [](auto& b, auto& r) { b[r[0].offset + 2] = 0x7F; }, true, 0, 0},
      {"header only", [](auto& b, auto&) { b.resize(88); }, true, 0, 0},
      {"87 bytes", [](auto& b, auto&) { b.resize(87); }, false, 0, 0},
      {"wrong magic", [](auto& b, auto&) { b[0] = 0x30; }, false, 0, 0},
      {"wrong version", [](auto& b, auto&) { b[4] = 2; }, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so damage does not add up, while the record offsets
    // still come from the original.
    std::vector<uint8_t> bytes = original;
    c.damage(bytes, records);
    WriteBytes(path, bytes);
    SegmentFile file;
    ASSERT_TRUE(file.OpenRead(path, StreamKind::Video, 0));
    const SegmentValidation full = file.Validate();
    const SegmentValidation boundary = file.ValidateTailBoundary();
    EXPECT_EQ(full.valid, c.valid);
    // The writer was interrupted, so there is no trailer and no case can count as complete.
    EXPECT_FALSE(full.complete);
    if (!c.valid) continue;
    // The kept count indexes both arrays: 0 resumes behind the header at pts 0, 1 behind the first
    // recovery record at 80, 2 behind the second at 160, the key frame that never reached the
    // file.
    auto expectKept = [&](const SegmentValidation& v, int kept) {
      const uint64_t offsets[] = {88, rec1End, rec2End};
      const int64_t next[] = {0, 80, 160};
      EXPECT_EQ(v.resumeOffset, offsets[kept]);
      EXPECT_EQ(v.dataEnd, v.resumeOffset);
      EXPECT_EQ(v.nextPts, next[kept]);
      EXPECT_EQ(v.tracks.size(), kept == 0 ? 0u : 1u);
    };
    expectKept(full, c.keptRecoveries);
    expectKept(boundary, c.keptByBoundary);
    // The resume CRC is the chain of the kept prefix.
    EXPECT_EQ(full.crcAtResume, Crc32(bytes.data(), full.resumeOffset));
  }
}

TEST(SegmentFileTest, AudioSegmentKeepsWholePacketsAndDropsTheCheckpointAfterATornOne) {
  TempFolder tmp;
  const std::string path = tmp / "a0.seg";
  {
    SegmentFile file;
    file.SetSegmentEndMs(10000);
    file.SetCheckpointIntervalMs(2000);
    ASSERT_TRUE(file.Open(path, StreamKind::Audio, 1, 0));
    PacketOwner p;
    for (int i = 0; i < 9; ++i) {
      // The stream index alternates between 0 and 1, which is why validation reports two tracks
      // below.
      FillPacket(p.p, i * 1000, i * 1000, true, 8, i % 2);
      ASSERT_EQ(file.WritePacket(p.p, {}), SegmentFile::kTaken);
    }
    const uint64_t before = file.DataLength();
    // Audio is full as soon as a packet's time reaches the end, and the refused packet leaves the
    // data length as it was.
    FillPacket(p.p, 10000, 10000, true);
    EXPECT_EQ(file.WritePacket(p.p, {}), SegmentFile::kFull) << "ms equal to the end is full";
    EXPECT_EQ(file.DataLength(), before);
    file.Close();
  }
  const auto original = ReadBytes(path);
  const auto records = Records(original, original.size());
  // Checkpoints follow the packets at 0, 2000, 4000, 6000 and 8000 ms.
  std::vector<size_t> checkpoints;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].magic == kChk) checkpoints.push_back(i);
  // Nine packets and five checkpoints make 14 records. Record 12 is the packet at 8000 and record
  // 13 the checkpoint behind it.
  ASSERT_EQ(checkpoints, (std::vector<size_t>{1, 4, 7, 10, 13}));

  // Audio resumes right behind the last whole packet, and nextPts is the time of that packet. Even
  // the intact file drops its closing checkpoint: the resume offset is the end of record 12, not
  // of record 13. With the last packet torn, it falls back to record 11, the packet at 7000.
  struct Case {
    const char* name;
    uint64_t cut;
    uint64_t resume;
    int64_t nextPts;
  } cases[] = {
      {"intact", original.size(), records[12].End(), 8000},
      {"torn last packet", records[12].offset + 30, records[11].End(), 7000},
      {"torn checkpoint after a packet", records[13].offset + 20, records[12].End(), 8000},
      {"header only", 88, 88, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, std::vector<uint8_t>(original.begin(), original.begin() + static_cast<long>(c.cut)));
    SegmentFile file;
    ASSERT_TRUE(file.OpenRead(path, StreamKind::Audio, 0));
    const SegmentValidation v = file.Validate();
    EXPECT_EQ(v.resumeOffset, c.resume);
    EXPECT_EQ(v.nextPts, c.nextPts);
    // The CRC at the resume point has to equal one computed over the kept bytes, header included,
    // or an append could not carry on the chain.
    EXPECT_EQ(v.crcAtResume, Crc32(original.data(), c.resume));
    if (c.resume > 88) {
      EXPECT_EQ(v.tracks.size(), 2u);
    }
  }
}

TEST(SegmentFileTest, CompleteFileNeedsAnExactTrailerAndItsDataCrcCatchesCorruption) {
  TempFolder tmp;
  const std::string path = tmp / "v0.seg";
  {
    SegmentFile file;
    file.SetSegmentEndMs(INT64_MAX);
    ASSERT_TRUE(file.Open(path, StreamKind::Video, 1, 0));
    PacketOwner p;
    for (int i = 0; i < 4; ++i) {
      FillPacket(p.p, i * 40, i * 40, i % 2 == 0);
      file.WritePacket(p.p, {});
    }
    ASSERT_TRUE(file.Finish(true));
  }
  const auto original = ReadBytes(path);
  // Start of the trailer. Offset 8 from here is totalLength, 264 to 267 is its CRC, and 3 bytes
  // before it is still payload of the last packet.
  const size_t trailer = original.size() - 272;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool complete;
    bool dataCrcOk;
  } cases[] = {
      {"intact", [](auto&) {}, true, true},
      {"one byte appended", [](auto& b) { b.push_back(0); }, false, false},
      {"totalLength one too large", [&](auto& b) { b[trailer + 8] += 1; }, false, false},
      {"trailer CRC damaged", [&](auto& b) { b[trailer + 265] ^= 0xFF; }, false, false},
      {"flipped data byte", [&](auto& b) { b[trailer - 3] ^= 0x10; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = original;
    c.damage(bytes);
    WriteBytes(path, bytes);
    SegmentFile file;
    ASSERT_TRUE(file.OpenRead(path, StreamKind::Video, 0));
    const SegmentValidation v = file.ValidateFast();
    // Valid speaks for the header alone, so it holds even where the trailer is rejected. The
    // flipped data byte is the reverse: the trailer matches and only the CRC over the data finds
    // the change.
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.complete, c.complete);
    EXPECT_EQ(file.CheckDataCrc(v), c.dataCrcOk);
  }
}

TEST(SegmentFileTest, AppendCutsBackToTheResumeOffsetAndContinuesTheChain) {
  TempFolder tmp;
  const std::string path = tmp / "v0.seg";
  WriteInterruptedVideo(path);
  auto bytes = ReadBytes(path);
  const auto records = Records(bytes, bytes.size());
  // Validation can now keep just the first recovery record, so the packets at 80 and 120 are cut
  // off and have to be written again.
  bytes.resize(records[5].offset + 50);  // torn second recovery record
  WriteBytes(path, bytes);

  SegmentFile probe;
  ASSERT_TRUE(probe.OpenRead(path, StreamKind::Video, 0));
  SegmentValidation v = probe.Validate();
  probe.Close();
  SegmentValidation beyond = v;
  // One byte past the end of the file: a validation that does not fit the file must be refused,
  // and the object must stay closed.
  beyond.resumeOffset = bytes.size() + 1;
  SegmentFile file;
  EXPECT_FALSE(file.OpenAppend(path, StreamKind::Video, 0, beyond));
  EXPECT_FALSE(file.IsOpen());

  ASSERT_TRUE(file.OpenAppend(path, StreamKind::Video, 0, v));
  // The torn tail is removed at open time, before any new packet is written.
  EXPECT_EQ(std::filesystem::file_size(path), records[2].End());
  file.SetSegmentEndMs(INT64_MAX);
  PacketOwner p;
  for (int64_t pts : {80, 120, 160, 200}) {
    // Keys fall on 80 and 160. The one at 160 commits (80, 120) with a recovery record; (160, 200)
    // is written by Finish.
    FillPacket(p.p, pts, pts, pts % 80 == 0);
    ASSERT_EQ(file.WritePacket(p.p, {}), SegmentFile::kTaken);
  }
  ASSERT_TRUE(file.Finish(true));
  file.Close();

  SegmentFile check;
  ASSERT_TRUE(check.OpenRead(path, StreamKind::Video, 0));
  const SegmentValidation done = check.ValidateFast();
  ASSERT_TRUE(done.complete);
  EXPECT_TRUE(check.CheckDataCrc(done)) << "the appended records continue the running CRC";
  // The recovery record written after the resume validates too.
  auto finished = ReadBytes(path);
  // Cutting the trailer off makes the file look interrupted again. The last group has no recovery
  // record behind it, so Validate goes back to the one whose nextPts is 160.
  finished.resize(done.dataEnd);
  WriteBytes(path, finished);
  SegmentFile again;
  ASSERT_TRUE(again.OpenRead(path, StreamKind::Video, 0));
  EXPECT_EQ(again.Validate().nextPts, 160);

  // A complete or invalid validation is refused.
  EXPECT_FALSE(file.OpenAppend(path, StreamKind::Video, 0, done));
  EXPECT_FALSE(file.OpenAppend(path, StreamKind::Video, 0, SegmentValidation{}));
}

TEST(SegmentFileTest, RecordsTheReadersCannotTakeBackAreRefused) {
  TempFolder tmp;
  SegmentFile file;
  file.SetSegmentEndMs(INT64_MAX);
  ASSERT_TRUE(file.Open(tmp / "a0.seg", StreamKind::Audio, 1, 0));
  PacketOwner p;
  FillPacket(p.p, 0, 0, true);
  // FFmpeg's own calls stop short of 33 entries, so the table is built by hand.
  p.p->side_data = static_cast<AVPacketSideData*>(av_calloc(33, sizeof(AVPacketSideData)));
  for (int i = 0; i < 33; ++i) {
    p.p->side_data[i].data = static_cast<uint8_t*>(av_malloc(1));
    p.p->side_data[i].size = 1;
    p.p->side_data[i].type = static_cast<AVPacketSideDataType>(i);
  }
  p.p->side_data_elems = 33;
  EXPECT_NE(SegmentFile::CheckStorable(p.p).find("33 side-data entries"), std::string::npos);
  EXPECT_EQ(file.WritePacket(p.p, {}), SegmentFile::kFailed);
  av_packet_unref(p.p);
  // The payload alone already has the maximum record length, so the fixed fields in front of it
  // push the record over the limit.
  ASSERT_EQ(av_new_packet(p.p, static_cast<int>(SegmentFile::kMaxRecordLength)), 0);
  p.p->time_base = AVRational{1, 1000};
  EXPECT_FALSE(SegmentFile::CheckStorable(p.p).empty());
  EXPECT_EQ(file.WritePacket(p.p, {}), SegmentFile::kFailed);
  EXPECT_EQ(file.DataLength(), 88u) << "nothing was written";
}

TEST(SegmentFileTest, ParsePacketNeedsAnExactRecordWithAtMost32SideDataEntries) {
  // Builds a packet payload by hand: 56 fixed bytes with the data size at 16, the side-data count
  // at 28 and 1000 at 52, then 13 bytes per entry (8 for the size, 4 for the type, 1 of data),
  // then the packet data. The extra bytes go at the end, where an exact parse must object.
  auto record = [](int32_t sideCount, int32_t size, size_t extra) {
    std::vector<uint8_t> r(56 + static_cast<size_t>(sideCount) * 13 + static_cast<size_t>(size) + extra, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(16, static_cast<uint32_t>(size));
    put32(28, static_cast<uint32_t>(sideCount));
    put32(52, 1000);
    for (int32_t i = 0; i < sideCount; ++i) {
      r[56 + i * 13] = 1;                   // one byte of side data
      // Types run from 1 to 8 and then repeat, so the case with 32 entries also shows that
      // duplicate types are accepted.
      put32(56 + i * 13 + 8, static_cast<uint32_t>(i % 8 + 1));
    }
    return r;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"plain", record(0, 10, 0), true},
      {"32 side-data entries", record(32, 4, 0), true},
      {"33 side-data entries", record(33, 4, 0), false},
      {"trailing bytes", record(0, 10, 1), false},
      {"size beyond the record", [&] { auto r = record(0, 10, 0); r[16] = 11; return r; }(), false},
      {"shorter than the fixed part", std::vector<uint8_t>(55, 0), false},
  };
  PacketOwner p;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SegmentFile::ParsePacket(c.bytes.data(), c.bytes.size(), p.p), c.ok);
  }
}

TEST(SegmentFileTest, FirstGroupScanFindsTheLargestDecodeShift) {
  TempFolder tmp;
  const std::string path = tmp / "v0.seg";
  SegmentFile file;
  file.SetSegmentEndMs(INT64_MAX);
  ASSERT_TRUE(file.Open(path, StreamKind::Video, 1, 0));
  PacketOwner p;
  // The shift is dts minus pts. The first group gives 2, 1, 0 and -5, so its largest is 2; the key
  // frame at 40 has 60 but belongs to the next group.
  const std::vector<std::tuple<int64_t, int64_t, bool>> packets = {
      {0, 2, true}, {10, 11, false}, {20, 20, false}, {30, 25, false}, {40, 100, true}, {50, 50, false}};
  for (auto [pts, dts, key] : packets) {
    FillPacket(p.p, pts, dts, key);
    file.WritePacket(p.p, {});
  }
  file.Close();
  SegmentFile reader;
  ASSERT_TRUE(reader.OpenRead(path, StreamKind::Video, 0));
  const SegmentGopScan scan = reader.ScanFirstGopDtsShift(0);
  EXPECT_EQ(scan.maxShift, 2) << "the second group's shift of 60 lies past the first recovery record";
  EXPECT_EQ(scan.packets, 4u);
  // Each record counts with its 8-byte prefix, 56 fixed bytes and the default payload of 16: 80
  // bytes, or 320 for the group.
  EXPECT_EQ(scan.bytes, 4u * (8 + 56 + 16));
}

TEST(SegmentFileTest, StampsTooFarApartToSubtractGiveTheFirstGroupNoShift) {
  TempFolder tmp;
  const std::string path = tmp / "v0.seg";
  {
    SegmentFile file;
    file.SetSegmentEndMs(INT64_MAX);
    ASSERT_TRUE(file.Open(path, StreamKind::Video, 1, 0));
    PacketOwner p;
    // The key frame at 20 is there to commit the group (0, 10), so that both packets reach the
    // file.
    for (auto [pts, dts, key] : std::vector<std::tuple<int64_t, int64_t, bool>>{{0, 2, true}, {10, 11, false}, {20, 20, true}}) {
      FillPacket(p.p, pts, dts, key);
      file.WritePacket(p.p, {});
    }
    file.Close();
  }
  // The second packet's pts becomes the smallest time but one: dts - pts does not fit 64 bits.
  std::vector<uint8_t> bytes = ReadBytes(path);
  const auto records = Records(bytes, bytes.size());
  ASSERT_GE(records.size(), 2u);
  ASSERT_EQ(LeI64(bytes, records[1].offset + 8), 10);
  // INT64_MIN itself is FFmpeg's AV_NOPTS_VALUE, so one above it is the smallest real time. The
  // shift would be 11 + INT64_MAX, which overflows.
  const uint64_t smallest = static_cast<uint64_t>(INT64_MIN + 1);
  for (int i = 0; i < 8; ++i) bytes[records[1].offset + 8 + i] = static_cast<uint8_t>(smallest >> (8 * i));
  WriteBytes(path, bytes);

  SegmentFile reader;
  ASSERT_TRUE(reader.OpenRead(path, StreamKind::Video, 0));
  const SegmentGopScan scan = reader.ScanFirstGopDtsShift(0);
  // The whole scan is given up, including the first packet, whose shift of 2 was fine.
  EXPECT_EQ(scan.packets, 0u);
  EXPECT_EQ(scan.maxShift, 0);
}

TEST(SegmentFileTest, LinksAreNeverOpenedOrFollowed) {
  TempFolder tmp;
  const std::string outside = tmp / "outside.bin";
  WriteBytes(outside, {1, 2, 3});
  const std::string link = tmp / "v0.seg";
  std::filesystem::create_symlink(outside, link);
  SegmentFile file;
  EXPECT_FALSE(file.Open(link, StreamKind::Video, 1, 0));
  EXPECT_FALSE(file.OpenRead(link, StreamKind::Video, 0));
  // Built by hand to be acceptable apart from the link: valid, not complete, and an offset inside
  // the 3-byte target. An append that followed the link would cut the target to one byte, which
  // the last check would notice.
  SegmentValidation v;
  v.valid = true;
  v.resumeOffset = 1;
  EXPECT_FALSE(file.OpenAppend(link, StreamKind::Video, 0, v));
  EXPECT_EQ(ReadBytes(outside), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
