#include "Exporter/MediaFileCreator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Encoder/EncoderConfig.h"
#include "Exporter/MultiSegmentContext.h"
#include "SegmentTestSupport.h"
#include "engine/Encoder/EncoderTestSupport.h"
#include "support/TempFolder.h"

namespace {
using Bytes = std::vector<uint8_t>;

const Bytes kSps = {0x67, 0x64, 0x00, 0x1f};
const Bytes kPps = {0x68, 0xeb, 0xe3};

Bytes Avcc(bool highProfileTail) {
  Bytes b = {1, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00, 0x04};
  b.insert(b.end(), kSps.begin(), kSps.end());
  b.insert(b.end(), {0x01, 0x00, 0x03});
  b.insert(b.end(), kPps.begin(), kPps.end());
  if (highProfileTail) b.insert(b.end(), {0xfd, 0xf8, 0xf8, 0x00});
  return b;
}

Bytes Hvcc(bool trailingGarbage) {
  Bytes b(22, 0);
  b[0] = 1;
  b.push_back(3);  // arrays: VPS, SPS, PPS
  for (uint8_t type : {32, 33, 34}) b.insert(b.end(), {type, 0x00, 0x01, 0x00, 0x02, uint8_t(type << 1), 0x01});
  b.push_back(trailingGarbage ? 0x07 : 0x00);
  return b;
}

Bytes StartCoded(std::initializer_list<Bytes> units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}
}  // namespace

TEST(MediaFileCreator, ExtradataConvertsToAnnexBAndRefusesBadRecords) {
  struct Case {
    const char* name;
    Bytes input;
    bool hevc;
    bool ok;
    Bytes expected;
  };
  Bytes truncated = Avcc(false);
  truncated.resize(truncated.size() - 2);
  Bytes overlong = Avcc(false);
  overlong[7] = 0x40;  // SPS length beyond the record
  Bytes noSps = {1, 0x64, 0x00, 0x1f, 0xff, 0xe0, 0x01, 0x00, 0x03, 0x68, 0xeb, 0xe3};
  const Case cases[] = {
      {"avcC", Avcc(false), false, true, StartCoded({kSps, kPps})},
      {"avcC high profile tail", Avcc(true), false, true, StartCoded({kSps, kPps})},
      {"avcC truncated PPS", truncated, false, false, {}},
      {"avcC SPS length past end", overlong, false, false, {}},
      {"avcC without SPS", noSps, false, false, {}},
      {"avcC wrong version", Bytes{2, 0, 0, 0, 0, 0xe1, 0}, false, false, {}},
      {"hvcC", Hvcc(false), true, true, StartCoded({{0x40, 0x01}, {0x42, 0x01}, {0x44, 0x01}})},
      {"hvcC non-zero tail", Hvcc(true), true, false, {}},
      {"hvcC short", Bytes(10, 1), true, false, {}},
  };
  for (const Case& c : cases) {
    Bytes out = {9};
    bool ok = c.hevc ? HvccToAnnexB(c.input.data(), c.input.size(), out)
                     : AvccToAnnexB(c.input.data(), c.input.size(), out);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  const Bytes three = {0, 0, 1, 0x67}, four = {0, 0, 0, 1}, avcc = Avcc(false);
  EXPECT_TRUE(IsAnnexBStart(three.data(), three.size()));
  EXPECT_TRUE(IsAnnexBStart(four.data(), four.size()));
  EXPECT_FALSE(IsAnnexBStart(four.data(), 3));
  EXPECT_FALSE(IsAnnexBStart(avcc.data(), avcc.size()));
}

// The sequence header of AV1 extradata, in either form a resume compares: the av1C record a
// file gives back and the bare OBUs the encoder gives; anything cut short or malformed is no
// sequence header.
TEST(MediaFileCreator, Av1SequenceHeaderIsFoundInTheRecordAndInTheBareOBUs) {
  using Bytes = std::vector<uint8_t>;
  const Bytes header = {0x00, 0x00, 0x00, 0x02, 0xaf, 0xff, 0x80, 0x5f, 0x00, 0x08};
  auto with = [&header](Bytes head, Bytes tail = {}) {
    head.insert(head.end(), header.begin(), header.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* name;
    Bytes input;
    bool ok;
  };
  const Case cases[] = {
      {"bare OBU", with({0x0a, 0x0a}), true},
      {"av1C record", with({0x81, 0x00, 0x0c, 0x00, 0x0a, 0x0a}), true},
      {"after a temporal delimiter, before metadata", with({0x12, 0x00, 0x0a, 0x0a}, {0x2a, 0x01, 0x04}), true},
      {"without a size field", with({0x08}), true},
      {"with an extension byte", with({0x0e, 0x00, 0x0a}), true},
      {"size past the end", with({0x0a, 0x0b}), false},
      {"size never ends", Bytes{0x0a, 0x80}, false},
      {"size of more than 8 bytes", Bytes{0x0a, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false},
      {"extension byte past the end", Bytes{0x0c}, false},
      {"forbidden bit in the record", with({0x81, 0x00, 0x0c, 0x00, 0x8a, 0x0a}), false},
      {"record shorter than its head", Bytes{0x81, 0x00}, false},
      {"no sequence header", Bytes{0x12, 0x00}, false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    Bytes payload = {9};
    EXPECT_EQ(Av1SequenceHeader(c.input.data(), c.input.size(), payload), c.ok) << c.name;
    EXPECT_EQ(payload, c.ok ? header : Bytes()) << c.name;
  }
}

TEST(MediaFileCreator, SegmentListingTakesCacheNamesOnly) {
  TempFolder temp;
  const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "out.mp4.segs";
  std::filesystem::create_directories(folder / "sub");
  for (const char* name : {"v10.seg", "v2.seg", "a1.seg", "v007.seg", "vx.seg", "v3.seg.tmp", ".v4.seg", "sub/v5.seg"}) {
    std::ofstream(folder / name) << "x";
  }
  std::filesystem::create_symlink(folder / "v2.seg", folder / "v6.seg");
  std::vector<std::pair<int, std::string>> found;
  CollectSegmentPaths(folder.string(), StreamKind::Video, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first, 2);
  EXPECT_EQ(found[1].first, 10);
  EXPECT_EQ(found[1].second, (folder / "v10.seg").string());
  CollectSegmentPaths(folder.string(), StreamKind::Audio, found);
  ASSERT_EQ(found.size(), 1u);
  CollectSegmentPaths((folder / "missing").string(), StreamKind::Audio, found);
  EXPECT_TRUE(found.empty());
}

TEST(MediaFileCreator, OutputNamesAndTheirFailures) {
  EXPECT_EQ(MediaFileCreator::StagedOutputPath("/a.b/clip.mp4"), "/a.b/clip.writing.mp4");
  EXPECT_EQ(MediaFileCreator::StagedOutputPath("/a.b/clip"), "/a.b/clip.writing");
  EXPECT_EQ(MediaFileCreator::StreamTemplatePath("/x/clip.mkv"), "/x/clip.mkv.segs/streams.mkv");
  EXPECT_EQ(MediaFileCreator::StreamTemplatePath("/x.y/clip"), "");

  TempFolder temp;
  const std::string target = (std::filesystem::path(temp.Path()) / "clip.mp4").string();
  std::string error;
  ASSERT_TRUE(MediaFileCreator::CheckOutputWritable(target, error)) << error;
  EXPECT_TRUE(std::filesystem::is_empty(target + ".segs"));  // the probe is gone again

  // An extension no muxer knows fails at once and leaves no file at the target.
  MediaFileCreator creator;
  creator.SetConfig(std::make_shared<EncoderConfig>());
  const std::string unknown = (std::filesystem::path(temp.Path()) / "clip.nosuchformat").string();
  try {
    creator.OpenAVFormatCtx(unknown, {});
    ADD_FAILURE() << "opened an unknown format";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not deduce output format from file name.");
  }
  EXPECT_EQ(creator.State(), 3);
  EXPECT_EQ(creator.OutputContext(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(unknown));

  // Without an opened output there is nothing to stage, and no staged file appears.
  creator.SetOutputPath(target);
  EXPECT_FALSE(creator.CreateStagedOutputAtMux());
  EXPECT_FALSE(std::filesystem::exists(MediaFileCreator::StagedOutputPath(target)));
}

TEST(MediaFileCreator, UnwritableOutputFailsTheWriteProbe) {
  TempFolder temp;
  std::string error;
  // A file where the segment folder's parent should be: no folder can be made, even as root.
  const std::string blocker = temp.Write("blocker", "x");
  EXPECT_FALSE(MediaFileCreator::CheckOutputWritable(blocker + "/clip.mp4", error));
  EXPECT_EQ(error, "cannot create output segment directory");

  // A folder without write rights. Root writes anywhere, so as root the check runs in a child
  // that drops to an unprivileged user first (the check is a plain function: safe after fork).
  using std::filesystem::perms;
  const std::filesystem::path segs = std::filesystem::path(temp.Path()) / "clip.mp4.segs";
  std::filesystem::create_directories(segs);
  std::filesystem::permissions(segs, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                         perms::others_read | perms::others_exec);
  const std::string target = (std::filesystem::path(temp.Path()) / "clip.mp4").string();
  if (geteuid() != 0) {
    EXPECT_FALSE(MediaFileCreator::CheckOutputWritable(target, error));
    EXPECT_EQ(error.rfind("output path not writable: ", 0), 0u) << error;
    return;
  }
  constexpr uid_t kNobody = 65534;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // From inside the folder: a parent of it (a TMPDIR of mode 700) may be closed to that user.
    if (chdir(temp.Path().c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
        setuid(kNobody) != 0)
      std::_Exit(126);
    std::string childError;
    const bool writable = MediaFileCreator::CheckOutputWritable("clip.mp4", childError);
    std::_Exit(!writable && childError.rfind("output path not writable: ", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "126: could not enter the folder or drop to an unprivileged user; 1: the check passed";
  EXPECT_TRUE(std::filesystem::is_empty(segs));
}

TEST(MediaFileCreator, ResumeFingerprintTextIsStable) {
  // Caches of earlier runs are matched by this text byte for byte.
  MediaFileCreator creator;
  EXPECT_EQ(creator.BuildFingerprint(), "");
  struct Case {
    const char* name;
    bool audio;
    Rational rate;
    const char* expected;
  };
  const Case cases[] = {
      {"with audio, NTSC rate", true, Rational(30000, 1001),
       "fmt=0;codec=0;dev=0;fps=29.97;slow=1;res=64x48;chroma=0;range=0-5000;audio=1;copy=0;sr=48000;ch=3;br=256000"},
      {"without audio", false, Rational(25, 1), "fmt=0;codec=0;dev=0;fps=25;slow=1;res=64x48;chroma=0;range=0-5000;audio=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = std::make_shared<EncoderConfig>();
    ASSERT_TRUE(config->InitFromSource(encodertest::MakeTarget(5000.0, c.audio ? 5000.0 : 0.0, 64, 48), {}, "", false));
    config->Framerate = c.rate;
    config->video.CropW = 64;
    config->video.CropH = 48;
    config->audio.bExportAudio = c.audio;
    creator.SetConfig(config);
    EXPECT_EQ(creator.BuildFingerprint(), c.expected);
  }
}

TEST(MediaFileCreator, GifStageTwoRemovesOnlyThisOutputsPureCacheFolder) {
  // The stored segsPath comes from a settings file: it is trusted only when it names the cache of
  // this output, and a folder holding anything else is set aside, never deleted.
  struct Case {
    const char* name;
    const char* folder;     // relative to the temporary folder
    const char* content;    // one file put in it
    bool removed;           // the folder is gone afterwards
    bool setAside;          // its content moved to clip.gif.segs.incompatible
  };
  const Case cases[] = {
      {"the cache of this output", "clip.gif.segs", "v0.seg", true, false},
      {"a folder elsewhere", "elsewhere", "v0.seg", false, false},
      {"the cache folder with a foreign file", "clip.gif.segs", "photo.jpg", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::string folder = temp / c.folder;
    const std::string file = temp.Write(std::string(c.folder) + "/" + c.content, "data");
    auto config = std::make_shared<EncoderConfig>();
    config->dir = temp.Path();
    config->name = "clip";
    config->format = MEDIA_FORMAT_GIF;
    EncodeState pending;
    pending.gifPending = true;
    pending.segsPath = folder;
    config->encodeState = pending;
    MediaFileCreator creator;
    creator.SetConfig(config);
    creator.ClearEncodeStateForGif();
    EXPECT_FALSE(config->HasEncodeState());
    EXPECT_FALSE(config->encodeState.gifPending);
    EXPECT_EQ(std::filesystem::exists(folder), !c.removed);
    if (!c.removed) {
      EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_EQ(std::filesystem::exists(temp / ("clip.gif.segs.incompatible/" + std::string(c.content))), c.setAside);
  }
}

namespace {
using SegmentPeek = encodertest::EncoderTest;
}  // namespace

// The output's first video packet is looked at for its start code and its time base. A pass whose
// range held no picture finishes its video segment without a packet, header and trailer only:
// nothing past the data part is read, so the trailer is never taken for a record.
TEST_F(SegmentPeek, TheFirstVideoPacketIsReadFromTheWrittenDataOnly) {
  struct Case {
    const char* name;
    bool withPictures;  // 40 ms frames in Annex-B to 400 ms, key frames at 0 and 200 ms
    bool annexB;
    int64_t keptVideoMs;  // where a resumed pass would go on: the last group's start
  };
  const Case cases[] = {
      {"no picture", false, false, 0},
      {"pictures", true, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    encodertest::CapturedLog().clear();
    TempFolder temp;
    const std::string target = temp / "clip.mp4";
    {
      MultiSegmentContext cache;
      ASSERT_TRUE(cache.Open(target, MultiSegmentContext::WRITE, segtest::ShortSegments()));
      ASSERT_TRUE(cache.BeginVideo());
      ASSERT_TRUE(cache.BeginAudio());
      segtest::PacketOwner packet;
      for (int64_t t = 0; c.withPictures && t < 400; t += 40) {
        segtest::FillPacket(packet.p, t, t, t % 200 == 0);
        std::memcpy(packet.p->data, "\0\0\0\1", 4);
        ASSERT_TRUE(cache.WriteVideo(packet.p));
      }
      for (int64_t t = 0; t < 400; t += 100) {
        segtest::FillPacket(packet.p, t, t, true, 8);
        packet.p->duration = 100;
        ASSERT_TRUE(cache.WriteAudio(packet.p));
      }
      ASSERT_TRUE(cache.EndVideo());
      ASSERT_TRUE(cache.EndAudio());
      ASSERT_TRUE(cache.WriteManifest());
    }
    EXPECT_EQ(MediaFileCreator::SegmentsAreAnnexB(SegmentFolderPath(target)), c.annexB);
    EXPECT_EQ(MediaFileCreator::CachedVideoEndMs(target), c.keptVideoMs);
    for (const auto& line : encodertest::CapturedLog()) EXPECT_LT(line.level, LOG_ERR) << line.text;
  }
}
