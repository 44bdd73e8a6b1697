#include "Exporter/MultiSegmentContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Base/Crc32.h"
#include "Base/CrashSafeFile.h"
#include "SegmentTestSupport.h"
#include "support/TempFolder.h"

using namespace segtest;
namespace fs = std::filesystem;

namespace {

std::vector<int64_t> ReadAll(MultiSegmentContext& msc, bool video) {
  std::vector<int64_t> pts;
  while (TrackedPacket p{video ? msc.ReadVideo() : msc.ReadAudio()}) pts.push_back(p->pts);
  return pts;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SegmentManifestTest, HexTextsAreExactlyEightFigures) {
  EXPECT_EQ(FormatHex32(255), "000000FF");
  struct {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {{"000000FF", true, 255}, {"deadbeef", true, 0xDEADBEEF}, {"00FF", false, 0},
               {"0000000FF", false, 0}, {"0000000G", false, 0},          {"-0000001", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t v = 0;
    EXPECT_EQ(ParseHex32(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(SegmentManifestTest, EmptyCacheManifestIsHeaderAndSum) {
  TempFolder tmp;
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(tmp / "out.mp4", MultiSegmentContext::WRITE, {}));
  ASSERT_TRUE(msc.WriteManifest());
  CrashSafeFile store;
  size_t length = 0;
  auto data = store.Load(ManifestPath(msc.GetFolder()), &length);
  ASSERT_TRUE(data);
  const std::string text(reinterpret_cast<char*>(data.get()), length);
  EXPECT_EQ(text, "SEGMANIFEST 1\nSUM " + FormatHex32(Crc32("SEGMANIFEST 1\n", 14)) + "\n");
  EXPECT_TRUE(msc.ReadManifest());
  EXPECT_TRUE(msc.ManifestLines().empty());
  EXPECT_TRUE(msc.CrossCheckManifest());
}

TEST(SegmentManifestTest, DamagedManifestsReadAsAbsentAndBadLinesAreSkipped) {
  TempFolder tmp;
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(tmp / "out.mp4", MultiSegmentContext::WRITE, {}));
  const std::string body =
      "SEGMANIFEST 1\nV 0 v0.seg 1 0000ABCD 10 9 300\nV 1 v1.seg 0 00000000 -5 -6\nA 0 a0.seg 1 ffffffff 1 2 0\n";
  auto withSum = [&](const std::string& b) { return b + "SUM " + FormatHex32(Crc32(b.data(), b.size())) + "\n"; };
  std::string altered = withSum(body);
  altered[20] = 'X';
  struct {
    const char* name;
    std::string text;
    bool ok;
    size_t lines;
  } cases[] = {
      {"good, the seven-field line skipped", withSum(body), true, 2},
      {"altered before the sum", altered, false, 0},
      {"short sum", body + "SUM 1234\n", false, 0},
      {"sum not hexadecimal", body + "SUM 1234567Z\n", false, 0},
      {"no sum line", body, false, 0},
      {"wrong header", withSum("SEGMANIFEST1\n"), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrashSafeFile().Save(ManifestPath(msc.GetFolder()), c.text.data(), c.text.size());
    EXPECT_EQ(msc.ReadManifest(), c.ok);
    ASSERT_EQ(msc.ManifestLines().size(), c.lines);
  }
  CrashSafeFile().Save(ManifestPath(msc.GetFolder()), withSum(body).data(), withSum(body).size());
  ASSERT_TRUE(msc.ReadManifest());
  const auto& line = msc.ManifestLines()[0];
  EXPECT_EQ(line.kind, 'V');
  EXPECT_EQ(line.file, "v0.seg");
  EXPECT_TRUE(line.complete);
  EXPECT_EQ(line.crc, 0xABCDu);
  EXPECT_EQ(line.nextPts, 10);
  EXPECT_EQ(line.lastRecoveryOffset, 300u);
  EXPECT_EQ(msc.ManifestLines()[1].crc, 0xFFFFFFFFu);
}

TEST(SegmentCacheTest, WrittenStreamsRollCommitAndReadBackInOrder) {
  TempFolder tmp;
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(tmp / "out.mp4", MultiSegmentContext::WRITE, ShortSegments()));
  ASSERT_TRUE(WriteStreams(msc, 0, 2600));
  ASSERT_TRUE(msc.WriteVideo(nullptr));
  ASSERT_TRUE(msc.WriteAudio(nullptr));
  ASSERT_TRUE(msc.WriteVideo(nullptr)) << "ending twice is fine";
  PacketOwner p;
  FillPacket(p.p, 3000, 3000, true);
  EXPECT_FALSE(msc.WriteAudio(p.p)) << "no packet after the end";

  EXPECT_EQ(Listing(msc.GetFolder()), (std::vector<std::string>{"a0.seg", "a1.seg", "a2.seg", "manifest.dat.d",
                                                                 "v0.seg", "v1.seg", "v2.seg"}));
  ASSERT_EQ(msc.Video().segments.size(), 3u);
  EXPECT_TRUE(msc.Video().segments.back().validation.finished);
  // Video segments break at the key frames at 1000 and 2000 ms.
  EXPECT_EQ(msc.Video().segments[0].validation.nextPts, 1000);
  ASSERT_TRUE(msc.ReadManifest());
  EXPECT_EQ(msc.ManifestLines().size(), 6u);
  EXPECT_TRUE(msc.CrossCheckManifest());

  ASSERT_TRUE(msc.PrepareForRead(false, false));
  std::vector<int64_t> video, audio;
  for (int64_t t = 0; t < 2600; t += 40) video.push_back(t);
  for (int64_t t = 0; t < 2600; t += 100) audio.push_back(t);
  EXPECT_EQ(ReadAll(msc, true), video);
  EXPECT_EQ(ReadAll(msc, false), audio);
  EXPECT_EQ(msc.ReadVideo(), nullptr);
  EXPECT_EQ(msc.ProbeFirstGop(3).packets, 0u);
  EXPECT_EQ(msc.ProbeFirstGop(0).packets, 5u);
  EXPECT_GT(msc.TotalBytes(), 0u);

  msc.Cleanup();
  EXPECT_FALSE(fs::exists(tmp / "out.mp4.segs"));
}

TEST(SegmentCacheTest, TheCrossCheckComparesEachSegmentsFileCompletenessAndChecksum) {
  TempFolder tmp;
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(tmp / "out.mp4", MultiSegmentContext::WRITE, ShortSegments()));
  ASSERT_TRUE(WriteStreams(msc, 0, 2600));
  ASSERT_TRUE(msc.WriteVideo(nullptr));
  ASSERT_TRUE(msc.WriteAudio(nullptr));
  ASSERT_TRUE(msc.ReadManifest());
  const std::vector<MultiSegmentContext::ManifestLine> written = msc.ManifestLines();
  ASSERT_EQ(written.size(), 6u);
  // Rewrites the manifest (with a valid sum) from the written lines, the second one altered.
  auto saveWith = [&](const std::function<void(MultiSegmentContext::ManifestLine&)>& alter) {
    std::string body = "SEGMANIFEST 1\n";
    for (size_t i = 0; i < written.size(); ++i) {
      MultiSegmentContext::ManifestLine l = written[i];
      if (i == 1) alter(l);
      body += std::string(1, l.kind) + " " + std::to_string(l.segNo) + " " + l.file + " " + (l.complete ? "1" : "0") +
              " " + FormatHex32(l.crc) + " " + std::to_string(l.nextPts) + " " + std::to_string(l.nextDts) + " " +
              std::to_string(l.lastRecoveryOffset) + "\n";
    }
    body += "SUM " + FormatHex32(Crc32(body.data(), body.size())) + "\n";
    CrashSafeFile().Save(ManifestPath(msc.GetFolder()), body.data(), body.size());
  };
  struct {
    const char* name;
    std::function<void(MultiSegmentContext::ManifestLine&)> alter;
    bool matches;
  } cases[] = {
      {"unchanged", [](auto&) {}, true},
      {"resume times are not compared", [](auto& l) { l.nextPts += 7; l.lastRecoveryOffset += 3; }, true},
      {"checksum", [](auto& l) { l.crc ^= 0x10u; }, false},
      {"completeness", [](auto& l) { l.complete = !l.complete; }, false},
      {"file name", [](auto& l) { l.file = "x" + l.file; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    saveWith(c.alter);
    ASSERT_TRUE(msc.ReadManifest());
    ASSERT_EQ(msc.ManifestLines().size(), 6u);
    EXPECT_EQ(msc.CrossCheckManifest(), c.matches);
  }
}

TEST(SegmentCacheTest, PacketsTheReadersWouldRefuseFailTheWriteWithAClearMessage) {
  TempFolder tmp;
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(tmp / "out.mp4", MultiSegmentContext::WRITE, ShortSegments()));
  PacketOwner p;
  ASSERT_EQ(av_new_packet(p.p, static_cast<int>(SegmentFile::kMaxRecordLength)), 0);
  p.p->flags = AV_PKT_FLAG_KEY;
  p.p->time_base = AVRational{1, 1000};
  EXPECT_FALSE(msc.WriteVideo(p.p));
  EXPECT_NE(msc.LastError().find("exceeds the segment record limit"), std::string::npos) << msc.LastError();
}

// A killed export: segments 0 and 1 of each kind complete, the third ones cut mid-write.
class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MultiSegmentContext msc;
    ASSERT_TRUE(msc.Open(target_, MultiSegmentContext::WRITE, ShortSegments()));
    ASSERT_TRUE(WriteStreams(msc, 0, 2700));
    // Destroying without ending the streams leaves v2 and a2 without trailers; v2's pending
    // group (2600..2680) is lost, a2 holds audio up to 2600.
  }

 public:
  std::string Seg(const char* name) const { return SegmentFolderPath(target_) + "/" + name; }

 protected:
  TempFolder tmp_;
  std::string target_ = tmp_ / "out.mp4";
};

TEST_F(ResumeTest, AppendResumesAtTheLastRecoveryAndCutsAudioBackToIt) {
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(target_, MultiSegmentContext::APPEND, ShortSegments()));
  const auto rp = msc.GetResumePoint();
  EXPECT_TRUE(rp.valid);
  EXPECT_EQ(rp.vSeg, 3);
  EXPECT_EQ(rp.vNextPts, 2600);
  EXPECT_FALSE(rp.vFinished);
  EXPECT_EQ(msc.Video().nextSegNo, 2) << "writing continues inside v2";
  // The audio position stored with the video point is the last audio before key frame 2600.
  ASSERT_EQ(rp.trackPts.count(0), 1u);
  EXPECT_EQ(rp.trackPts.at(0), 2500);
  const auto& a2 = msc.Audio().segments.back().validation;
  EXPECT_EQ(a2.nextPts, 2400) << "audio at and after 2500 ms was cut away";
  // The audio positions continue from the resume point, so video written before new audio
  // still carries them.
  const auto tracks = msc.CollectAudioTrackPts();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].pts, 2500);

  // Resume as the export start does (boundaries one length past the resume point) and finish:
  // every packet comes back exactly once.
  msc.SetVideoSegmentEnd(2600 + 1000);
  msc.SetAudioSegmentEnd(2500 + 1000);
  PacketOwner p;
  FillPacket(p.p, 2500, 2500, true, 8, 0);
  ASSERT_TRUE(msc.WriteAudio(p.p));
  ASSERT_TRUE(WriteStreams(msc, 2600, 3000));
  ASSERT_TRUE(msc.EndVideo() && msc.EndAudio());
  ASSERT_TRUE(msc.PrepareForRead(false, false));
  const auto video = ReadAll(msc, true);
  ASSERT_EQ(video.size(), 75u);
  for (size_t i = 0; i < video.size(); ++i) EXPECT_EQ(video[i], static_cast<int64_t>(i) * 40);
  const auto audio = ReadAll(msc, false);
  ASSERT_EQ(audio.size(), 30u);
  EXPECT_EQ(audio[25], 2500);
}

// The kill also took the last audio records (written after the video's recovery point
// stamped its audio position, or torn): encoding resumes where the cached audio ends, so no
// audio goes missing between the cache and the resumed run.
TEST_F(ResumeTest, AudioTheCacheLostIsEncodedAgainNotSkipped) {
  const std::string a2 = Seg("a2.seg");
  auto bytes = ReadBytes(a2);
  const auto records = Records(bytes, bytes.size());
  ASSERT_GT(records.size(), 4u);
  bytes.resize(records[records.size() / 2].offset);
  WriteBytes(a2, bytes);

  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(target_, MultiSegmentContext::APPEND, ShortSegments()));
  const auto rp = msc.GetResumePoint();
  EXPECT_EQ(rp.vNextPts, 2600);
  ASSERT_EQ(rp.trackPts.count(0), 1u);
  const int64_t from = rp.trackPts.at(0);
  EXPECT_LT(from, 2400) << "the stamp of the video point (2500) is past the cached audio";
  EXPECT_EQ(from, msc.Audio().segments.back().validation.nextPts + 100) << "right after the last cached packet";

  msc.SetVideoSegmentEnd(2600 + 1000);
  msc.SetAudioSegmentEnd(from + 1000);
  PacketOwner p;
  for (int64_t t = from; t < 2600; t += 100) {
    FillPacket(p.p, t, t, true, 8, 0);
    p.p->duration = 100;
    ASSERT_TRUE(msc.WriteAudio(p.p));
  }
  ASSERT_TRUE(WriteStreams(msc, 2600, 3000));
  ASSERT_TRUE(msc.EndVideo() && msc.EndAudio());
  ASSERT_TRUE(msc.PrepareForRead(false, false));
  ReadAll(msc, true);
  const auto audio = ReadAll(msc, false);
  ASSERT_FALSE(audio.empty());
  EXPECT_EQ(audio.front(), 0);
  EXPECT_EQ(audio.back(), 2900);
  for (size_t i = 1; i < audio.size(); ++i) EXPECT_EQ(audio[i] - audio[i - 1], 100) << "after " << audio[i - 1];
}

TEST(SegmentCacheTest, AudioWithoutVideoPositionsResumesPastItsLastCachedPacket) {
  TempFolder tmp;
  const std::string target = tmp / "out.m4a";
  PacketOwner p;
  {
    MultiSegmentContext msc;
    ASSERT_TRUE(msc.Open(target, MultiSegmentContext::WRITE, ShortSegments()));
    for (int64_t t = 0; t < 700; t += 40) {
      FillPacket(p.p, t, t, true, 8, 0);
      ASSERT_TRUE(msc.WriteAudio(p.p));
    }
  }  // killed: a0 has no trailer, its last packet is at 680
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(target, MultiSegmentContext::APPEND, ShortSegments()));
  const auto rp = msc.GetResumePoint();
  ASSERT_EQ(rp.trackPts.count(0), 1u);
  EXPECT_EQ(rp.trackPts.at(0), 720) << "the packet at 680 is cached; encoding goes on after it";
  for (int64_t t = rp.trackPts.at(0); t < 1000; t += 40) {
    FillPacket(p.p, t, t, true, 8, 0);
    ASSERT_TRUE(msc.WriteAudio(p.p));
  }
  ASSERT_TRUE(msc.EndAudio());
  ASSERT_TRUE(msc.PrepareForRead(false, false));
  std::vector<int64_t> expected;
  for (int64_t t = 0; t < 1000; t += 40) expected.push_back(t);
  EXPECT_EQ(ReadAll(msc, false), expected);
}

TEST(SegmentCacheTest, AnAudioPacketEndingPastTheLastTimeIsDamageNotTheResumePoint) {
  TempFolder tmp;
  const std::string target = tmp / "out.m4a";
  PacketOwner p;
  {
    MultiSegmentContext msc;
    ASSERT_TRUE(msc.Open(target, MultiSegmentContext::WRITE, ShortSegments()));
    for (int64_t t = 0; t < 700; t += 40) {
      FillPacket(p.p, t, t, true, 8, 0);
      ASSERT_TRUE(msc.WriteAudio(p.p));
    }
  }  // killed: a0 has no trailer
  // The last packet (680, nothing after it) now claims a time 10 short of the largest, so its end
  // (time + 40) cannot be represented.
  const std::string segment = SegmentFolderPath(target) + "/a0.seg";
  std::vector<uint8_t> bytes = ReadBytes(segment);
  const auto records = Records(bytes, bytes.size());
  ASSERT_FALSE(records.empty());
  const Record last = records.back();
  ASSERT_EQ(LeI64(bytes, last.offset + 8), 680);
  ASSERT_EQ(last.End(), bytes.size());
  for (size_t field : {0u, 8u}) {
    const uint64_t near = static_cast<uint64_t>(INT64_MAX - 10);
    for (int i = 0; i < 8; ++i) bytes[last.offset + 8 + field + i] = static_cast<uint8_t>(near >> (8 * i));
  }
  WriteBytes(segment, bytes);

  const auto ends = MultiSegmentContext::AudioPacketEnds(segment, 0);
  ASSERT_EQ(ends.count(0), 1u);
  EXPECT_EQ(ends.at(0), std::make_pair(int64_t{680}, int64_t{680})) << "the walk stops before the damaged packet";

  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(target, MultiSegmentContext::APPEND, ShortSegments()));
  const auto rp = msc.GetResumePoint();
  ASSERT_EQ(rp.trackPts.count(0), 1u);
  EXPECT_EQ(rp.trackPts.at(0), 680) << "encoding is redone from the damaged packet";
  EXPECT_EQ(rp.trackDts.at(0), 680);
  for (int64_t t = rp.trackPts.at(0); t < 1000; t += 40) {
    FillPacket(p.p, t, t, true, 8, 0);
    ASSERT_TRUE(msc.WriteAudio(p.p));
  }
  ASSERT_TRUE(msc.EndAudio());
  ASSERT_TRUE(msc.PrepareForRead(false, false));
  std::vector<int64_t> expected;
  for (int64_t t = 0; t < 1000; t += 40) expected.push_back(t);
  EXPECT_EQ(ReadAll(msc, false), expected);
}

TEST(SegmentCacheTest, AudioWrittenAfterTheVideoFinishedIsResumedAfterNotRepeated) {
  TempFolder tmp;
  const std::string target = tmp / "out.mp4";
  PacketOwner p;
  auto audio = [&](MultiSegmentContext& msc, int64_t t) {
    FillPacket(p.p, t, t, true, 8, 0);
    p.p->duration = 100;
    return msc.WriteAudio(p.p);
  };
  {
    MultiSegmentContext msc;
    ASSERT_TRUE(msc.Open(target, MultiSegmentContext::WRITE, ShortSegments()));
    for (int64_t t = 0; t < 400; t += 40) {
      if (t % 100 == 0) { ASSERT_TRUE(audio(msc, t)); }
      FillPacket(p.p, t, t, t == 0);
      ASSERT_TRUE(msc.WriteVideo(p.p));
    }
    ASSERT_TRUE(msc.EndVideo());
    for (int64_t t = 400; t < 900; t += 100) ASSERT_TRUE(audio(msc, t));
  }  // killed while the audio went on alone
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(target, MultiSegmentContext::APPEND, ShortSegments()));
  const auto rp = msc.GetResumePoint();
  EXPECT_TRUE(rp.vFinished);
  ASSERT_EQ(rp.trackPts.count(0), 1u);
  EXPECT_EQ(rp.trackPts.at(0), 900);
}

TEST_F(ResumeTest, ScanKeepsTheValidPrefixAndIgnoresForeignNames) {
  struct Case {
    const char* name;
    std::function<void(ResumeTest&)> change;
    int32_t mode;
    size_t videoKept;
    std::vector<std::string> videoFilesLeft;
    size_t readableVideo;  // packets a partial-file read gets (read mode only)
  };
  const std::vector<Case> cases = {
      {"padded name ignored", [](ResumeTest& t) { fs::copy_file(t.Seg("v0.seg"), t.Seg("v007.seg")); },
       MultiSegmentContext::APPEND, 3, {"v0.seg", "v007.seg", "v1.seg", "v2.seg"}, 0},
      {"subfolder ignored",
       [](ResumeTest& t) {
         fs::create_directory(t.Seg("sub"));
         fs::copy_file(t.Seg("v1.seg"), t.Seg("sub/v5.seg"));
       },
       MultiSegmentContext::READ, 3, {"v0.seg", "v1.seg", "v2.seg"}, 65},
      {"corrupted complete segment dropped with what follows",
       [](ResumeTest& t) {
         auto b = ReadBytes(t.Seg("v1.seg"));
         b[100] ^= 0x40;
         WriteBytes(t.Seg("v1.seg"), b);
       },
       MultiSegmentContext::APPEND, 1, {"v0.seg"}, 0},
      {"non-last incomplete segment dropped with what follows",
       [](ResumeTest& t) {
         auto b = ReadBytes(t.Seg("v1.seg"));
         b.resize(b.size() - 1);
         WriteBytes(t.Seg("v1.seg"), b);
       },
       MultiSegmentContext::APPEND, 1, {"v0.seg"}, 0},
      {"read mode keeps every file",
       [](ResumeTest& t) {
         auto b = ReadBytes(t.Seg("v1.seg"));
         b.resize(b.size() - 1);
         WriteBytes(t.Seg("v1.seg"), b);
       },
       MultiSegmentContext::READ, 1, {"v0.seg", "v1.seg", "v2.seg"}, 25},
  };
  const std::string pristine = tmp_ / "pristine.segs";
  fs::copy(SegmentFolderPath(target_), pristine, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(SegmentFolderPath(target_));
    fs::copy(pristine, SegmentFolderPath(target_), fs::copy_options::recursive);
    c.change(*this);
    const auto before = ReadBytes(Seg("a2.seg"));
    MultiSegmentContext msc;
    ASSERT_TRUE(msc.Open(target_, c.mode, ShortSegments())) << msc.LastError();
    EXPECT_EQ(msc.Video().segments.size(), c.videoKept);
    std::vector<std::string> left;
    for (const auto& name : Listing(msc.GetFolder()))
      if (name[0] == 'v') left.push_back(name);
    EXPECT_EQ(left, c.videoFilesLeft);
    if (c.mode == MultiSegmentContext::READ) {
      EXPECT_EQ(ReadBytes(Seg("a2.seg")), before) << "read mode truncates nothing";
      EXPECT_TRUE(msc.PrepareForRead(true, true));
      EXPECT_EQ(ReadAll(msc, true).size(), c.readableVideo);
    }
  }
}

TEST(SegmentCacheTest, AudioCutPointIsTheFirstPacketAtOrPastTheTarget) {
  TempFolder tmp;
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(tmp / "out.mp4", MultiSegmentContext::WRITE, {}));
  PacketOwner p;
  for (int64_t pts : {0, 100, 200, 300}) {
    FillPacket(p.p, pts, pts, true, 8);
    ASSERT_TRUE(msc.WriteAudio(p.p));
  }
  ASSERT_TRUE(msc.EndAudio());
  const std::string path = msc.Audio().segments[0].path;
  const auto b = ReadBytes(path);
  const auto records = Records(b, b.size() - 272);
  uint64_t endOf100 = 0;
  for (const auto& r : records)
    if (r.length >= 56 && LeI64(b, r.offset + 8) == 100) endOf100 = r.End();
  EXPECT_EQ(MultiSegmentContext::FindAudioFrameBoundary(path, 200), endOf100);
  EXPECT_EQ(MultiSegmentContext::FindAudioFrameBoundary(path, 0), 88u);
  EXPECT_EQ(MultiSegmentContext::FindAudioFrameBoundary(tmp / "missing.seg", 0), 0u);
}

TEST(SegmentCacheTest, OpenModesOverEmptyAndMissingFolders) {
  TempFolder tmp;
  for (int32_t mode : {MultiSegmentContext::READ, MultiSegmentContext::APPEND, MultiSegmentContext::WRITE}) {
    SCOPED_TRACE(mode);
    const std::string target = tmp / ("m" + std::to_string(mode) + ".mp4");
    MultiSegmentContext msc;
    ASSERT_TRUE(msc.Open(target, mode, {}));
    EXPECT_TRUE(fs::is_directory(target + ".segs"));
    EXPECT_FALSE(msc.GetResumePoint().valid);
    EXPECT_EQ(msc.Video().nextSegNo, 0);
    EXPECT_EQ(msc.Video().nextBoundaryMs.load(), 60000);
    EXPECT_TRUE(msc.PrepareForRead(false, false));
    EXPECT_EQ(msc.ReadVideo(), nullptr);
    EXPECT_EQ(msc.ReadAudio(), nullptr);
  }
}

TEST(SegmentCacheTest, FoldersThatAreNotPurelyOurCacheAreSetAsideNeverDeleted) {
  TempFolder tmp;
  const std::string outside = tmp / "elsewhere";
  fs::create_directory(outside);
  WriteBytes(outside + "/precious.txt", {42});
  WriteBytes(outside + "/v0.seg", {1, 2, 3});
  const std::string target = tmp / "out/x.mp4";
  fs::create_directory(tmp / "out");
  const std::string folder = SegmentFolderPath(target);

  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void(MultiSegmentContext&)> act;
    std::string asideHolds;  // a file expected inside the set-aside folder
  };
  const std::vector<Case> cases = {
      {"WRITE over a folder holding a foreign file",
       [&] {
         fs::create_directory(folder);
         WriteBytes(folder + "/notes.txt", {7});
       },
       [&](MultiSegmentContext& m) { ASSERT_TRUE(m.Open(target, MultiSegmentContext::WRITE, {})); }, "notes.txt"},
      {"WRITE over a link to another folder", [&] { fs::create_directory_symlink(outside, folder); },
       [&](MultiSegmentContext& m) { ASSERT_TRUE(m.Open(target, MultiSegmentContext::WRITE, {})); }, "precious.txt"},
      {"APPEND over a link to another folder", [&] { fs::create_directory_symlink(outside, folder); },
       [&](MultiSegmentContext& m) { ASSERT_TRUE(m.Open(target, MultiSegmentContext::APPEND, {})); }, "precious.txt"},
      {"Cleanup of a folder that gained a foreign file",
       [&] {},
       [&](MultiSegmentContext& m) {
         ASSERT_TRUE(m.Open(target, MultiSegmentContext::WRITE, {}));
         WriteBytes(folder + "/notes.txt", {7});
         m.Cleanup();
       },
       "notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    {
      MultiSegmentContext msc;
      c.act(msc);
    }
    const std::string aside = folder + ".incompatible";
    EXPECT_TRUE(fs::exists(aside + "/" + c.asideHolds));
    EXPECT_EQ(ReadBytes(outside + "/precious.txt"), std::vector<uint8_t>{42});
    EXPECT_EQ(ReadBytes(outside + "/v0.seg"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::is_symlink(folder));
    std::error_code ec;
    fs::remove(aside, ec);  // a set-aside link goes; the folder it named stays
    fs::remove_all(aside);
    fs::remove_all(folder);
  }
  // Our own cache is removed outright, and the second name is taken when the first is in use.
  fs::create_directory(folder + ".incompatible");
  fs::create_directory(folder);
  WriteBytes(folder + "/x.txt", {1});
  MultiSegmentContext msc;
  ASSERT_TRUE(msc.Open(target, MultiSegmentContext::WRITE, {}));
  EXPECT_TRUE(fs::exists(folder + ".incompatible.2/x.txt"));
  msc.Cleanup();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(Listing(outside), (std::vector<std::string>{"precious.txt", "v0.seg"}));
}

}  // namespace
