#pragma once
// A subtitle stream described by FFmpeg. Text subtitles are decoded once, while the file is
// opened (ReadSubtitleStreams), into timed sections; bitmap subtitles and streams without a
// decoder stay without sections so that their packets can still be copied.
//
// Subtitle text is outside input: the clean-up below scans it in linear time (no recursive
// regular expressions), and text in another character set is converted to UTF-8 by FFmpeg
// once the set is known, since FFmpeg refuses events that are not UTF-8. The set is judged from
// the whole text of the stream, never from its first line: text that is valid UTF-8 throughout
// is UTF-8 (or ASCII), whatever a statistical guess says.
//
// Threads: built and read on the thread that opens the file, before the stream is shared.

#include <memory>
#include <string>
#include <vector>

#include "Decoder/TextStream.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

class FFmpegTextStream : public TextStream {
 public:
  FFmpegTextStream();
  ~FFmpegTextStream() override;

  bool IsAVStream() const override { return false; }

  // False for a missing container, stream or container URL, or a text stream whose decoder
  // cannot be opened (the stream is then dropped). A stream without any decoder is kept, not
  // decodable (logged).
  bool InitFromStream(AVFormatContext* container, AVStream* stream);
  bool OpenDecoder(AVStream* stream);
  // Adds a packet's bytes to the character-set detection, until the set is settled.
  void NoteText(const AVPacket* packet);
  // Decides the character set once, from all text noted so far: all valid UTF-8 is "UTF-8" (or
  // "ASCII", as the detector names pure ASCII); anything else is the detector's answer, and the
  // decoder is reopened to convert from it. Nothing noted leaves the encoding empty.
  void SettleEncoding();
  // Decodes one packet of this stream into at most one section and unreferences the packet.
  // An event is timed by the packet's presentation time stamp, else its decoding time stamp;
  // an event with neither is skipped. Before the set is settled, the packet is noted first, and
  // a packet that is not valid UTF-8 settles it (FFmpeg would drop the event otherwise).
  void DecodePacket(AVPacket* packet);
  // Settles the character set, frees the decoder; a plain-text stream's last section lasts 5 s.
  void FinishDecoding();

  int CodecId() const { return codecId_; }
  bool IsBitmap() const { return bitmap_; }
  bool IsDecodable() const { return decodable_; }

 private:
  // Reopens the decoder so that FFmpeg converts the packets from the detected character set.
  void ConvertFromEncoding();

  AVCodecContext* decoderContext_ = nullptr;  // owned; only during the read pass
  struct uchardet* detector_ = nullptr;       // owned; until the set is settled
  bool textNoted_ = false;
  bool textIsUtf8_ = true;
  bool encodingSettled_ = false;
  int codecId_ = 0;                           // AVCodecID, not saved
  bool bitmap_ = false;
  bool decodable_ = true;
};

// DVD, DVB, XSUB and PGS subtitles.
bool IsBitmapSubtitleCodec(int codecId);

// The dialogue text of one ASS event line without override blocks and codes, "\N" as a line
// break; leading and trailing blanks stay.
std::string CleanAssSubtitleText(std::string text);
// Plain subtitle text without HTML-like tags and codes, "\N" as a line break, trimmed.
std::string CleanPlainSubtitleText(std::string text);

// The one-time read pass over the whole container, for the decodable text streams among the
// given ones (no read when there is none); leaves the container at its start. The packets are
// held until every stream's character set is settled from all its text; a track of more than
// 16 MiB is judged by its first 16 MiB and the rest decoded as it is read.
void ReadSubtitleStreams(AVFormatContext* container, const std::vector<std::shared_ptr<FFmpegTextStream>>& streams);
