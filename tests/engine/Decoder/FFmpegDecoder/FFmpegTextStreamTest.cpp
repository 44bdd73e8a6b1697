/*
 * Checks subtitle text cleaning and the text stream that turns subtitle packets into timed UTF-8
 * sections. The cleaning functions are compared with fixed results and, on short inputs, with
 * regex versions defined here. The stream is driven in two ways: ReadSubtitles opens a real file
 * and reads its subtitle streams, while SubtitleContext and Decode feed hand-made packets to a
 * stream without a file behind it. Either way a stream goes through InitFromStream before it gets
 * packets, and the timing tests call FinishDecoding before they look at sections and durations.
 */
#include "Decoder/FFmpegDecoder/FFmpegTextStream.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SettledPackets.h"
#include "engine/Decoder/FFmpegDecoder/DecoderTestUtil.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

std::string SectionText(TextStream& stream, size_t index) {
  const TextStream::Section* section = stream.Get(index);
  return section ? std::string(section->content.begin(), section->content.end()) : std::string("<none>");
}

// The regular expressions the scanners stand for, run here on short texts only.
std::string ReferenceAssClean(std::string text) {
  if (text.empty()) return text;
  // Eight commas precede the text in "1,0,Default,,0,0,0,,Hi". A "Dialogue:" line has separate
  // start and end times there, which makes nine.
  size_t skip = 8;
  if (text.find("Dialogue:") == 0) {
    text = text.substr(9);
    if (!text.empty() && text[0] == ' ') text = text.substr(1);
    skip = 9;
  }
  size_t commas = std::count(text.begin(), text.end(), ',');
  // With too few fields the text after the last comma is kept: "a,b,c" gives "c", and a text
  // without commas stays whole.
  if (commas < skip) {
    size_t last = text.rfind(',');
    if (last != std::string::npos) text = text.substr(last + 1);
  } else {
    size_t at = 0;
    // The count above guarantees that find succeeds in each round. A miss would give npos + 1,
    // which wraps to 0 and would start again from the front.
    for (size_t i = 0; i < skip; ++i) at = text.find(',', at) + 1;
    text = text.substr(at);
  }
  // The lazy match ends at the first closing brace, so "{\i1}Hi{\i0}" keeps "Hi". The dot does not
  // match a newline, so "{a\n}b{c}" loses only "{c}".
  text = std::regex_replace(text, std::regex("\\{.*?\\}"), "");
  // This has to run before the next replacement, which would take "\NWorld" for one long code and
  // delete the word with it.
  text = std::regex_replace(text, std::regex("\\\\N"), "\n");
  return std::regex_replace(text, std::regex("\\\\[a-zA-Z]+"), "");
}

std::string ReferencePlainClean(std::string text) {
  if (text.empty()) return text;
  // At least one character is needed between the brackets, so "<>" stays. Unlike the dot above,
  // [^>] also matches newlines and "<", so a tag may span lines and "<<b>" goes as one tag.
  text = std::regex_replace(text, std::regex("<[^>]+>"), "");
  text = std::regex_replace(text, std::regex("\\\\N"), "\n");
  text = std::regex_replace(text, std::regex("\\\\[a-zA-Z]+"), "");
  // Trimming comes last so that it also removes line breaks made from "\N": "\h\Nx\" first becomes
  // a newline and "x\", then just "x\". The ASS version does not trim, and "  padded  " keeps its
  // spaces.
  return std::regex_replace(text, std::regex("^\\s+|\\s+$"), "");
}

TEST(SubtitleTextTest, CleanUpMatchesTheExpectedTexts) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case ass[] = {
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello\\NWorld", "Hello\nWorld"},
      {"1,0,Default,,0,0,0,,{\\i1}Hi{\\i0}, there", "Hi, there"},
      {"a,b,c", "c"},
      {"no comma at all", "no comma at all"},
      {"Dialogue:Text", "Text"},
      {"1,0,Default,,0,0,0,,keep {unclosed and \\h hard space", "keep {unclosed and  hard space"},
      {"1,0,Default,,0,0,0,,{a\n}b{c}", "{a\n}b"},
      {"1,0,Default,,0,0,0,,  padded  ", "  padded  "},
      {"", ""},
  };
  for (const Case& c : ass) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CleanAssSubtitleText(c.input), c.expected);
    EXPECT_EQ(CleanAssSubtitleText(c.input), ReferenceAssClean(c.input));
  }
  const Case plain[] = {
      {"  <i>Hello</i>\\N<b>you</b>  ", "Hello\nyou"},
      {"<font color=\"red\">a<<b>c", "ac"},
      {"a <> b", "a <> b"},
      {"open < only", "open < only"},
      {"tag over\nlines <i\n>x", "tag over\nlines x"},
      {"\\h\\Nx\\", "x\\"},
      {" \t\n ", ""},
      {"", ""},
  };
  for (const Case& c : plain) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CleanPlainSubtitleText(c.input), c.expected);
    EXPECT_EQ(CleanPlainSubtitleText(c.input), ReferencePlainClean(c.input));
  }
}

// A recursive regular expression overflows the stack on lines like these.
TEST(SubtitleTextTest, LongHostileLinesAreCleanedInOnePass) {
  // None of the two million braces is ever closed, so all of them must stay. Searching to the end
  // of the line anew from each brace would take about two trillion steps.
  const std::string blocks = "1,0,Default,,0,0,0,," + std::string(2000000, '{') + "x";
  EXPECT_EQ(CleanAssSubtitleText(blocks), std::string(2000000, '{') + "x");
  const std::string tag = "<" + std::string(2000000, 'a') + ">tail";
  EXPECT_EQ(CleanPlainSubtitleText(tag), "tail");
  // A backslash takes all the letters after it, so the million letters here are a single code and
  // vanish together.
  const std::string codes = std::string(1000000, 'x') + "\\" + std::string(1000000, 'b');
  EXPECT_EQ(CleanPlainSubtitleText(codes), std::string(1000000, 'x'));
}

// Members are destroyed in reverse order, so the streams are released before the context they were
// initialised from.
struct Subtitles {
  ffmpegtest::InputContext context;
  std::vector<std::shared_ptr<FFmpegTextStream>> streams;
};

// A file that cannot be opened gives a null context and no streams. Callers should check these
// before using streams[0].
Subtitles ReadSubtitles(const std::string& path) {
  Subtitles result;
  result.context.reset(FFmpegFileHandle::OpenFile(path));
  if (!result.context) return result;
  AVFormatContext* context = result.context.get();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    auto stream = std::make_shared<FFmpegTextStream>();
    // Streams that refuse to initialise are left out, so an index into the result need not match
    // the index in the container.
    if (stream->InitFromStream(context, context->streams[i])) result.streams.push_back(stream);
  }
  ReadSubtitleStreams(context, result.streams);
  return result;
}

TEST(FFmpegTextStreamTest, SubtitleFilesBecomeTimedUtf8Sections) {
  struct Case {
    const char* fixture;
    int format;
    std::vector<int> startsMs;
    std::vector<int> durationsMs;
    std::vector<std::string> texts;
    const char* encoding;
  };
  const std::vector<std::string> english = {"First line", "Second line\nwith a break", "Third"};
  const Case cases[] = {
      {"subtitle.srt", 1, {500, 1200, 2000}, {500, 600, 500}, english, "ASCII"},
      {"subtitle.ass", 2, {500, 1200, 2000}, {500, 600, 500}, english, "ASCII"},
      {"srt.mkv", 1, {500, 1200, 2000}, {500, 600, 500}, english, "ASCII"},
      {"movtext.mp4", 0, {500, 1200, 2000}, {500, 600, 500}, english, nullptr},
      {"subtitle-cp1251.srt", 1, {500, 1600}, {1000, 800},
       {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
        "\xD0\x94\xD0\xBE \xD1\x81\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x8F"},
       "UTF-8"},
  };
  // The count is taken before the first file and compared after the last, when each round's
  // streams and context are already gone. A packet kept by reading or by the streams would make
  // the two differ.
  const int64_t packets = SettledPacketCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Subtitles subtitles = ReadSubtitles(MediaFixture(c.fixture));
    ASSERT_NE(subtitles.context, nullptr);
    ASSERT_EQ(subtitles.streams.size(), 1u);
    FFmpegTextStream& stream = *subtitles.streams[0];
    EXPECT_FALSE(stream.IsBitmap());
    EXPECT_TRUE(stream.IsDecodable());
    EXPECT_EQ(stream.Format(), c.format);
    if (c.encoding != nullptr) {
      EXPECT_EQ(stream.Encoding(), c.encoding);
    }
    // This must be an ASSERT: the loop below dereferences Get(i), which is null for a missing
    // section.
    ASSERT_EQ(stream.Size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(SectionText(stream, i), c.texts[i]);
      EXPECT_EQ(stream.Get(i)->start.Value(), c.startsMs[i]);
      EXPECT_EQ(stream.Get(i)->duration.Value(), c.durationsMs[i]);
    }
    // The stream lasts until the end of its last section, for example 2000 + 500 = 2500 ms for
    // "subtitle.srt".
    EXPECT_NEAR(stream.Duration().Value(), c.startsMs.back() + c.durationsMs.back(), 1e-6);

    rapidjson::Document doc;
    rapidjson::Value saved = stream.Serialize(doc);
    FFmpegTextStream restored;
    restored.Unserialize(saved);
    ASSERT_EQ(restored.Size(), stream.Size());
    EXPECT_EQ(SectionText(restored, 0), c.texts[0]);
    EXPECT_EQ(restored.Format(), c.format);
    // Sections and format survive the round trip, but the codec id does not: a restored stream has
    // 0, FFmpeg's value for no codec.
    EXPECT_EQ(restored.CodecId(), 0);
  }
  EXPECT_EQ(SettledPacketCount(), packets);
}

// A first line of plain ASCII says nothing about the lines after it.
TEST(FFmpegTextStreamTest, TheCharacterSetIsJudgedFromTheWholeText) {
  // The literals are split because a hex escape takes in every hex digit that follows. Without the
  // split, the "be" of "bergang" would become part of "\x9C".
  const std::string crossing = "\xC3\x9C" "bergang \xE2\x80\x94 \xE5\xA4\x9C";  // "Übergang — 夜"
  struct Case {
    const char* name;
    std::vector<std::string> written;  // the cue texts as the file holds them
    std::vector<std::string> read;     // as UTF-8 sections
  };
  const Case cases[] = {
      {"utf-8 after an ascii line", {"City at night", crossing, "Night " + crossing},
       {"City at night", crossing, "Night " + crossing}},
      {"latin-1 after an ascii line",
       {"City at night", "\xDC" "ber die Br\xFC" "cke und die Stra\xDF" "e",
        "Gr\xFC\xDF" "e aus K\xF6ln, sch\xF6ne Gr\xFC\xDF" "e"},
       {"City at night", "\xC3\x9C" "ber die Br\xC3\xBC" "cke und die Stra\xC3\x9F" "e",
        "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e"}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string srt;
    for (size_t i = 0; i < c.written.size(); ++i) {
      // The first cue runs from 00:00:01,000 to 00:00:01,500, the second starts at 00:00:02,000.
      // The fixed "0" before the number limits a case to nine cues.
      srt += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i + 1) + ",000 --> 00:00:0" + std::to_string(i + 1) +
             ",500\n" + c.written[i] + "\n\n";
    }
    const std::string path = folder / (std::string(c.name) + ".srt");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Binary mode keeps the bytes and line ends as written.
    std::ofstream(path, std::ios::binary) << srt;
    Subtitles subtitles = ReadSubtitles(path);
    ASSERT_EQ(subtitles.streams.size(), 1u);
    FFmpegTextStream& stream = *subtitles.streams[0];
    // The reported encoding is that of the sections and not of the file, so the Latin-1 case
    // expects UTF-8 too.
    EXPECT_EQ(stream.Encoding(), "UTF-8");
    ASSERT_EQ(stream.Size(), c.read.size());
    for (size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(SectionText(stream, i), c.read[i]) << i;
  }
}

// These contexts come from avformat_alloc_context and have no opened input to close, so freeing
// them is enough. That also frees their streams and url.
struct FFmpegTextStreamFreeContext {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using FFmpegTextStreamBareContext = std::unique_ptr<AVFormatContext, FFmpegTextStreamFreeContext>;

FFmpegTextStreamBareContext SubtitleContext(AVCodecID codec) {
  FFmpegTextStreamBareContext context(avformat_alloc_context());
  // InitFromStream refuses a context without a url, as the last test shows. The string must come
  // from FFmpeg's allocator because the context frees it.
  context->url = av_strdup("memory.srt");
  AVStream* stream = avformat_new_stream(context.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  stream->codecpar->codec_id = codec;
  // One tick is a millisecond, so packet times and section times can be compared directly.
  stream->time_base = AVRational{1, 1000};
  return context;
}

// Sends one packet without the terminating zero of the text. A failed ASSERT here leaves only this
// helper, and the calling test goes on.
void Decode(FFmpegTextStream& stream, const char* text, int64_t pts, int64_t dts, int64_t duration) {
  TrackedPacket packet(AllocTrackedAVPacket("FFmpegTextStreamTest"));
  ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(strlen(text))), 0);
  memcpy(packet->data, text, strlen(text));
  packet->pts = pts;
  packet->dts = dts;
  packet->duration = duration;
  stream.DecodePacket(packet.get());
  EXPECT_EQ(packet->size, 0);  // unreferenced
}

// The first packet has both times and must start at 1000, not 900. The last has neither and adds
// no section, so the duration is 2000 + 400.
TEST(FFmpegTextStreamTest, EventsAreTimedByPtsElseDtsElseSkipped) {
  FFmpegTextStreamBareContext context = SubtitleContext(AV_CODEC_ID_SUBRIP);
  FFmpegTextStream stream;
  ASSERT_TRUE(stream.InitFromStream(context.get(), context->streams[0]));
  Decode(stream, "with pts", 1000, 900, 500);
  Decode(stream, "dts only", AV_NOPTS_VALUE, 2000, 400);
  Decode(stream, "no time", AV_NOPTS_VALUE, AV_NOPTS_VALUE, 400);
  stream.FinishDecoding();
  ASSERT_EQ(stream.Size(), 2u);
  EXPECT_EQ(SectionText(stream, 0), "with pts");
  EXPECT_EQ(stream.Get(0)->start.Value(), 1000);
  EXPECT_EQ(SectionText(stream, 1), "dts only");
  EXPECT_EQ(stream.Get(1)->start.Value(), 2000);
  EXPECT_EQ(stream.Duration().Value(), 2400);
}

// The first section keeps its packet's 300 ms, while the last gets 5000 in place of its own 300.
TEST(FFmpegTextStreamTest, PlainTextLastSectionLastsFiveSeconds) {
  FFmpegTextStreamBareContext context = SubtitleContext(AV_CODEC_ID_TEXT);
  FFmpegTextStream stream;
  ASSERT_TRUE(stream.InitFromStream(context.get(), context->streams[0]));
  EXPECT_EQ(stream.Format(), 3);
  Decode(stream, "one", 0, 0, 300);
  Decode(stream, "two", 1000, 1000, 300);
  stream.FinishDecoding();
  ASSERT_EQ(stream.Size(), 2u);
  EXPECT_EQ(stream.Get(0)->duration.Value(), 300);
  EXPECT_EQ(stream.Get(1)->duration.Value(), 5000);
  EXPECT_EQ(stream.Duration().Value(), 1000 + 300 + 5000);
}

// InitFromStream succeeds even without a decoder, and language and flags can still be read.
// Packets add no sections, but Decode checks that they are unreferenced all the same.
TEST(FFmpegTextStreamTest, BitmapAndUndecodableStreamsStayWithoutSections) {
  struct Case {
    const char* name;
    AVCodecID codec;
    bool bitmap;
    bool decodable;
  };
  const Case cases[] = {
      {"dvd", AV_CODEC_ID_DVD_SUBTITLE, true, true},
      {"dvb", AV_CODEC_ID_DVB_SUBTITLE, true, true},
      {"xsub", AV_CODEC_ID_XSUB, true, true},
      {"pgs", AV_CODEC_ID_HDMV_PGS_SUBTITLE, true, true},
      {"no decoder", AV_CODEC_ID_NONE, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ffmpegtest::LogCapture log;
    FFmpegTextStreamBareContext context = SubtitleContext(c.codec);
    av_dict_set(&context->streams[0]->metadata, "language-track", "deu", 0);
    auto stream = std::make_shared<FFmpegTextStream>();
    ASSERT_TRUE(stream->InitFromStream(context.get(), context->streams[0]));
    EXPECT_EQ(stream->IsBitmap(), c.bitmap);
    EXPECT_EQ(stream->IsDecodable(), c.decodable);
    EXPECT_EQ(stream->Language(), "deu");
    // The message must appear exactly when there is no decoder. The search text has to match the
    // logged spelling.
    EXPECT_EQ(log.Find("Fount none decoder").empty(), c.decodable);
    Decode(*stream, "ignored", 0, 0, 100);
    EXPECT_EQ(stream->Size(), 0u);
  }
  FFmpegTextStreamBareContext noUrl = SubtitleContext(AV_CODEC_ID_SUBRIP);
  // av_freep also sets the pointer to null, so the context does not free the url a second time.
  av_freep(&noUrl->url);
  FFmpegTextStream dropped;
  EXPECT_FALSE(dropped.InitFromStream(noUrl.get(), noUrl->streams[0]));
}

}  // namespace
