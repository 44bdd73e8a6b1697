/*
 * Turns text subtitle streams into timed sections of UTF-8 text in one pass over the container.
 * ReadSubtitleStreams drives it: packets are noted for character-set detection and held, each
 * stream's set is settled, and the held packets are then decoded in file order. Settling has to
 * come before decoding, because it may replace the decoder with one that converts. The decoded
 * events go through the clean-up functions, which strip markup before the text is stored. Bitmap
 * streams and streams without a decoder pass through the same calls, but their packets are just
 * dropped.
 */
#include "Decoder/FFmpegDecoder/FFmpegTextStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"

namespace {

constexpr int kPlainTextLastSectionMs = 5000;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What the ECMAScript class \s matches in a narrow string.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// "{...}" removed, shortest first; a block never spans a line break. Linear: a "{" without its
// "}" before the next line break means no "{" up to that break closes either.
std::string RemoveOverrideBlocks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      out += text[i++];
      continue;
    }
    // A second "{" does not start a new block: in "{a{b}c" the search from the first brace stops
    // at the "}" after b, so "{a{b}" goes and "c" stays.
    const size_t stop = text.find_first_of("}\n\r", i + 1);
    if (stop != std::string::npos && text[stop] == '}') {
      i = stop + 1;
      continue;
    }
    // Copies the unclosed run in one go, up to but not including the line break; the next round
    // copies the break as an ordinary character.
    const size_t end = stop == std::string::npos ? text.size() : stop;
    out.append(text, i, end - i);
    i = end;
  }
  return out;
}

// "<...>" with at least one character inside removed; a tag may span lines.
std::string RemoveTags(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i + 1);
      // With no ">" left, no later "<" can close either, so the rest is copied whole instead of
      // searching again from each "<".
      if (close == std::string::npos) {
        out.append(text, i, std::string::npos);
        break;
      }
      // "<>" has nothing inside and stays: the "<" falls through to the plain copy below and the
      // ">" follows in the next round.
      if (close > i + 1) {
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// "\N" becomes a line break; then every backslash followed by letters goes.
std::string ReplaceCodes(const std::string& text) {
  // Two passes, because the second one swallows the whole run of letters after a backslash. In
  // "one\Ntwo" the break must already stand in place of "\N", or "two" would vanish with it.
  std::string breaks;
  breaks.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'N') {
      breaks += '\n';
      ++i;
    } else {
      breaks += text[i];
    }
  }
  std::string out;
  out.reserve(breaks.size());
  for (size_t i = 0; i < breaks.size();) {
    if (breaks[i] == '\\' && i + 1 < breaks.size() && IsAsciiLetter(breaks[i + 1])) {
      i += 2;
      while (i < breaks.size() && IsAsciiLetter(breaks[i])) ++i;
      continue;
    }
    out += breaks[i++];
  }
  return out;
}

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsValidUtf8(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Following bytes, payload bits of the lead byte, smallest code point of the length.
    size_t following = 0;
    uint32_t codepoint = 0;
    uint32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms and anything above 0xF4 passes U+10FFFF.
    // These, and a continuation byte in lead position, end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      following = 1;
      codepoint = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      following = 2;
      codepoint = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      following = 3;
      codepoint = lead & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    // The subtraction cannot wrap, since i < size here. A sequence cut off at the end of the data
    // counts as invalid.
    if (size - i - 1 < following) return false;
    for (size_t k = 1; k <= following; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, which is
      // above the least value 0x800 for three bytes.
      codepoint = (codepoint << 6) | (data[i + k] & 0x3F);
    }
    // Catches what the lead byte alone cannot show: E0 80 80 yields 0, below 0x800, and ED A0 80
    // yields the surrogate 0xD800.
    if (codepoint < least || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) return false;
    i += 1 + following;
  }
  return true;
}

// Packets of the text streams held by the read pass until the character sets are settled.
constexpr size_t kHeldTextBytes = 16u << 20;
// Counted for every held packet beside its bytes, so that many tiny packets are bounded too.
constexpr size_t kHeldPacketCost = 256;

// Compares without regard to case. An empty name, meaning no detection result, is not compatible.
// The cast to unsigned char is needed because std::tolower is undefined for negative values.
bool IsUtf8Compatible(const std::string& encoding) {
  std::string lower;
  for (char c : encoding) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "ascii" || lower == "utf-8" || lower == "utf8";
}

// Returns an opened context that the caller must free, or null after releasing whatever was
// allocated. A null characterSet asks for no conversion.
AVCodecContext* OpenSubtitleDecoder(const AVCodec* decoder, const AVCodecParameters* parameters,
                                    const char* characterSet) {
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  if (context == nullptr) {
    fprintf(stderr, "Could not allocate subtitle codec context\n");
    return nullptr;
  }
  if (avcodec_parameters_to_context(context, parameters) < 0) {
    fprintf(stderr, "Could not copy subtitle codec parameters\n");
    avcodec_free_context(&context);
    return nullptr;
  }
  // Must be set before avcodec_open2, which evaluates both fields. The name is duplicated because
  // the context owns and frees its string.
  if (characterSet != nullptr) {
    context->sub_charenc = av_strdup(characterSet);
    context->sub_charenc_mode = FF_SUB_CHARENC_MODE_AUTOMATIC;
  }
  if (avcodec_open2(context, decoder, nullptr) < 0) {
    fprintf(stderr, "Could not open subtitle codec\n");
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

}  // namespace

bool IsBitmapSubtitleCodec(int codecId) {
  return codecId == AV_CODEC_ID_DVD_SUBTITLE || codecId == AV_CODEC_ID_DVB_SUBTITLE || codecId == AV_CODEC_ID_XSUB ||
         codecId == AV_CODEC_ID_HDMV_PGS_SUBTITLE;
}

// Drops the leading comma-separated fields, then the markup. "0,0,Default,,0,0,0,,Hi,
// {\i1}you\Nthere" has eight commas before the text, so "Hi, {\i1}you\Nthere" remains and becomes
// "Hi, you", a line break and "there".
std::string CleanAssSubtitleText(std::string text) {
  if (text.empty()) return text;
  static constexpr char kDialogue[] = "Dialogue:";
  size_t fieldsToSkip = 8;
  if (text.rfind(kDialogue, 0) == 0) {
    text.erase(0, sizeof(kDialogue) - 1);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    // A line in script-file form has one field more before the text than an event as libavcodec
    // delivers it.
    fieldsToSkip = 9;
  }
  size_t commas = 0;
  for (char c : text) commas += c == ',' ? 1 : 0;
  // Too few fields for a full event line: what follows the last comma is kept, so "a,b" gives "b",
  // and text without a comma stays whole.
  if (commas < fieldsToSkip) {
    const size_t last = text.rfind(',');
    if (last != std::string::npos) text.erase(0, last + 1);
  } else {
    size_t at = 0;
    // The count above guarantees that find succeeds each time. Only the leading commas are
    // consumed, so commas within the dialogue survive.
    for (size_t seen = 0; seen < fieldsToSkip; ++seen) at = text.find(',', at) + 1;
    text.erase(0, at);
  }
  // Blocks go first: a "\N" inside braces would otherwise become a line break, and a block that
  // spans a break is not removed.
  return ReplaceCodes(RemoveOverrideBlocks(text));
}

// Trimming comes last, since removing tags and codes can expose blanks at the ends: "<i> Hi\N</i>"
// becomes " Hi" plus a line break, then "Hi".
std::string CleanPlainSubtitleText(std::string text) {
  if (text.empty()) return text;
  text = ReplaceCodes(RemoveTags(text));
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

FFmpegTextStream::FFmpegTextStream() = default;

// Covers a stream destroyed before FinishDecoding, which otherwise releases both.
// avcodec_free_context accepts a pointer to a null context.
FFmpegTextStream::~FFmpegTextStream() {
  avcodec_free_context(&decoderContext_);
  if (detector_ != nullptr) uchardet_delete(detector_);
}

// Copies the stream's description and opens a decoder only for decodable text. The duration set
// here is provisional: DecodePacket overwrites it as events arrive.
bool FFmpegTextStream::InitFromStream(AVFormatContext* container, AVStream* stream) {
  if (container == nullptr || stream == nullptr || container->url == nullptr) return false;
  index_ = stream->index;
  if (stream->duration != AV_NOPTS_VALUE && stream->time_base.den != 0) {
    // Ticks times the time base give seconds, then milliseconds: 90000 ticks at 1/90000 are 1000
    // ms.
    duration_ = TimeKey(static_cast<double>(stream->duration) * stream->time_base.num / stream->time_base.den * 1000.0);
  } else if (container->duration != AV_NOPTS_VALUE) {
    // The container's duration is in microseconds (AV_TIME_BASE), hence the division by 1000 to
    // reach milliseconds.
    duration_ = TimeKey(static_cast<double>(container->duration) / 1000.0);
  } else {
    duration_ = TimeKey(0.0);
  }
  timeBase_ = Rational(stream->time_base.num, stream->time_base.den);
  codecId_ = stream->codecpar->codec_id;
  bitmap_ = IsBitmapSubtitleCodec(codecId_);
  if (!bitmap_) {
    const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codecId_));
    if (decoder == nullptr) {
      // With no decoder for the codec id, the four-character tag is tried in lower case as a
      // decoder name.
      char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
      if (av_fourcc_make_string(tag, stream->codecpar->codec_tag) != nullptr) {
        for (char* c = tag; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        decoder = avcodec_find_decoder_by_name(tag);
      }
    }
    if (decoder != nullptr) {
      // The value 3, plain text, matters later: FinishDecoding gives the last section of such a
      // stream a fixed length. Other codecs leave format_ unchanged.
      switch (decoder->id) {
        case AV_CODEC_ID_SUBRIP:
          format_ = 1;
          break;
        case AV_CODEC_ID_ASS:
          format_ = 2;
          break;
        case AV_CODEC_ID_TEXT:
          format_ = 3;
          break;
        case AV_CODEC_ID_WEBVTT:
          format_ = 4;
          break;
        default:
          break;
      }
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Fount none decoder %d, keep stream for passthrough", codecId_);
      decodable_ = false;
    }
  }
  if (stream->metadata != nullptr) {
    // The flag makes this a prefix match, so a key that merely begins with "language" is found
    // too.
    const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (language != nullptr && language->value != nullptr) language_ = language->value;
  }
  if (bitmap_ || !decodable_) return true;
  return OpenDecoder(stream);
}

bool FFmpegTextStream::OpenDecoder(AVStream* stream) {
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) {
    fprintf(stderr, "Unsupported subtitle codec\n");
    return false;
  }
  // Frees an earlier context first, so a repeated call does not leak. No character set is given
  // yet, because it is known only after the text has been noted.
  avcodec_free_context(&decoderContext_);
  decoderContext_ = OpenSubtitleDecoder(decoder, stream->codecpar, nullptr);
  return decoderContext_ != nullptr;
}

// The character set takes effect when a decoder is opened, so a second context is built from the
// first one's parameters. It replaces the first only once it has opened; on failure the old
// decoder and the detected name both stay. decoderContext_ must not be null, which SettleEncoding
// checks.
void FFmpegTextStream::ConvertFromEncoding() {
  AVCodecParameters* parameters = avcodec_parameters_alloc();
  if (parameters == nullptr) return;
  if (avcodec_parameters_from_context(parameters, decoderContext_) >= 0) {
    AVCodecContext* converting = OpenSubtitleDecoder(decoderContext_->codec, parameters, encoding_.c_str());
    if (converting != nullptr) {
      avcodec_free_context(&decoderContext_);
      decoderContext_ = converting;
      // The sections now hold UTF-8, whatever the file held.
      encoding_ = "UTF-8";
    }
  }
  avcodec_parameters_free(&parameters);
}

void FFmpegTextStream::NoteText(const AVPacket* packet) {
  if (encodingSettled_ || bitmap_ || !decodable_ || packet == nullptr || packet->data == nullptr || packet->size <= 0)
    return;
  const uint8_t* text = packet->data;
  size_t size = static_cast<size_t>(packet->size);
  if (codecId_ == AV_CODEC_ID_MOV_TEXT) {
    // A 16-bit length, the text, then binary style boxes: only the text is text.
    if (size < 2) return;
    // The length is big-endian and is capped by the bytes present: 00 05 at the head of a 20-byte
    // packet gives min(18, 5) = 5 bytes of text.
    size = std::min<size_t>(size - 2, (static_cast<size_t>(text[0]) << 8) | text[1]);
    text += 2;
    if (size == 0) return;
  }
  if (detector_ == nullptr) detector_ = uchardet_new();
  if (detector_ != nullptr) uchardet_handle_data(detector_, reinterpret_cast<const char*>(text), size);
  textNoted_ = true;
  // Once false it stays false. Each packet is checked by itself, so a character split across two
  // packets counts as invalid.
  if (textIsUtf8_) textIsUtf8_ = IsValidUtf8(text, size);
}

void FFmpegTextStream::SettleEncoding() {
  if (encodingSettled_) return;
  // Set before the work, so the decision is made once; from here on NoteText ignores packets.
  encodingSettled_ = true;
  std::string detected;
  if (detector_ != nullptr) {
    // The detector gives its final answer only after the end of data is signalled. The name is
    // copied before the delete because the detector owns the string.
    uchardet_data_end(detector_);
    const char* charset = uchardet_get_charset(detector_);
    if (charset != nullptr) detected = charset;
    uchardet_delete(detector_);
    detector_ = nullptr;
  }
  if (!textNoted_) return;
  if (textIsUtf8_) {
    // A guess from statistics never overrides text that decodes as UTF-8 throughout.
    encoding_ = IsUtf8Compatible(detected) ? detected : "UTF-8";
    return;
  }
  // May be empty when the detector has no answer; then no conversion is set up.
  encoding_ = detected;
  // mov_text is UTF-8 by definition and its packets carry binary lengths.
  if (!encoding_.empty() && !IsUtf8Compatible(encoding_) && decoderContext_ != nullptr &&
      codecId_ != AV_CODEC_ID_MOV_TEXT) {
    ConvertFromEncoding();
  }
}

void FFmpegTextStream::DecodePacket(AVPacket* packet) {
  if (packet == nullptr) return;
  if (bitmap_ || !decodable_) {
    av_packet_unref(packet);
    return;
  }
  // Applies when packets arrive without a prior settling pass. It must precede the decode call,
  // since settling may replace decoderContext_.
  if (!encodingSettled_) {
    NoteText(packet);
    if (!textIsUtf8_) SettleEncoding();
  }
  if (decoderContext_ == nullptr) return;

  AVSubtitle subtitle{};
  int gotEvent = 0;
  const int result = avcodec_decode_subtitle2(decoderContext_, &subtitle, &gotEvent, packet);
  if (result > 0 && gotEvent != 0) {
    const int64_t timestamp = IsValidTimestamp(packet->pts) ? packet->pts : packet->dts;
    if (IsValidTimestamp(timestamp)) {
      std::string text;
      for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        std::string piece;
        if (rect->type == SUBTITLE_ASS) {
          piece = CleanAssSubtitleText(rect->ass != nullptr ? rect->ass : "");
        } else if (rect->type == SUBTITLE_TEXT) {
          piece = CleanPlainSubtitleText(rect->text != nullptr ? rect->text : "");
        } else {
          continue;
        }
        // The parts of one event share a section, one per line. Empty parts at the front add no
        // break: "", "A", "B" give "A" and "B" on two lines.
        if (!text.empty()) text += '\n';
        text += piece;
      }
      const TimeKey start = FrameToTime(timestamp);
      const TimeKey length = FrameToTime(packet->duration);
      auto toMs = [](const TimeKey& ms) {
        const double value = ms.Value();
        // Written as negated comparisons so that NaN also yields 0. Converting a double outside
        // the range of int is undefined, so 3e9 ms becomes 0 as well.
        if (!(value > std::numeric_limits<int>::min()) || !(value < std::numeric_limits<int>::max())) return 0;
        return static_cast<int>(value);
      };
      sections_.emplace_back(toMs(start), toMs(length), reinterpret_cast<const uint8_t*>(text.data()), text.size());
      // The stream's length becomes the end of this event: start 2000 ms plus length 1500 ms gives
      // 3500 ms.
      duration_ = start + length;
    }
    avsubtitle_free(&subtitle);
  }
  av_packet_unref(packet);
}

// The decoder is freed after settling, because settling may open a new one.
void FFmpegTextStream::FinishDecoding() {
  SettleEncoding();
  avcodec_free_context(&decoderContext_);
  if (format_ == 3 && !sections_.empty()) {
    // With a last event at 2000 ms and a packet duration of 0, the section gets 5000 ms and
    // duration_ goes from 2000 to 7000.
    sections_.back().duration = TimeKey(static_cast<double>(kPlainTextLastSectionMs));
    duration_ = duration_ + TimeKey(static_cast<double>(kPlainTextLastSectionMs));
  }
}

// Null entries in streams are tolerated. The discard settings of all container streams are changed
// during the pass and put back to the default afterwards.
void ReadSubtitleStreams(AVFormatContext* container, const std::vector<std::shared_ptr<FFmpegTextStream>>& streams) {
  if (container == nullptr || streams.empty()) return;
  auto isRead = [](const std::shared_ptr<FFmpegTextStream>& stream) {
    return stream && !stream->IsBitmap() && stream->IsDecodable();
  };
  bool anyRead = false;
  for (const auto& stream : streams) anyRead = anyRead || isRead(stream);
  if (anyRead) {
    av_seek_frame(container, -1, 0, AVSEEK_FLAG_BACKWARD);
    for (unsigned i = 0; i < container->nb_streams; ++i) {
      bool wanted = false;
      for (const auto& stream : streams) wanted = wanted || (isRead(stream) && stream->Index() == static_cast<int>(i));
      // Lets the demuxer skip packets of streams nobody here reads, which spares most of the work
      // in a file with video.
      if (!wanted) container->streams[i]->discard = AVDISCARD_ALL;
    }
    TrackedPacket packet(AllocTrackedAVPacket("SubtitleStreamInit"));
    // The raw pointers stay valid because streams keeps its shared pointers for the whole call.
    std::vector<std::pair<FFmpegTextStream*, TrackedPacket>> held;
    size_t heldCost = 0;
    bool holding = true;
    // Ends the holding phase: every stream is settled before the first packet is decoded, then the
    // packets are replayed in the order they were read. Later packets go straight to the decoder.
    auto decodeHeld = [&] {
      for (const auto& stream : streams) {
        if (isRead(stream)) stream->SettleEncoding();
      }
      for (auto& [stream, kept] : held) stream->DecodePacket(kept.get());
      held.clear();
      holding = false;
    };
    while (packet && av_read_frame(container, packet.get()) >= 0) {
      FFmpegTextStream* target = nullptr;
      bool read = false;
      for (const auto& stream : streams) {
        if (stream && stream->Index() == packet->stream_index) {
          target = stream.get();
          read = isRead(stream);
          break;
        }
      }
      if (target != nullptr && read && holding) {
        target->NoteText(packet.get());
        TrackedPacket kept(AllocTrackedAVPacket("SubtitleStreamInit"));
        if (kept) {
          // Moving leaves packet blank for the next read, so the size must be taken from kept and
          // the loop may continue without an unref.
          av_packet_move_ref(kept.get(), packet.get());
          // A 40-byte packet counts 296, so the 16 MiB limit is passed at about 56,680 such
          // packets.
          heldCost += static_cast<size_t>(kept->size) + kHeldPacketCost;
          held.emplace_back(target, std::move(kept));
          if (heldCost > kHeldTextBytes) decodeHeld();
          continue;
        }
        // No packet could be allocated to hold this one. The earlier ones are decoded first so
        // that sections keep file order; this one follows directly below.
        decodeHeld();
      }
      if (target != nullptr) target->DecodePacket(packet.get());
      av_packet_unref(packet.get());
    }
    // The usual end for tracks below the limit: nothing has been decoded until here.
    if (holding) decodeHeld();
    packet.reset();
    for (const auto& stream : streams) {
      if (stream) stream->FinishDecoding();
    }
    for (unsigned i = 0; i < container->nb_streams; ++i) container->streams[i]->discard = AVDISCARD_DEFAULT;
  }
  // Runs even when no stream was read, so the caller gets a rewound container either way.
  av_seek_frame(container, -1, 0, AVSEEK_FLAG_BACKWARD);
}
