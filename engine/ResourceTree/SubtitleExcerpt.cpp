/*
 * Builds a short preview from the text streams of a resource. For each section, SubtitleExcerpt
 * trims a copy of the bytes, has SubtitleTextConverter turn them into text and, for ASS streams,
 * cuts out the event's text field and strips its markup with CleanAssEventText. A section that
 * yields no text is passed over and does not use up one of the stream's two places.
 */
#include "ResourceTree/SubtitleExcerpt.h"

#include <cstring>

#include "Decoder/Resource.h"
#include "Decoder/Stream.h"
#include "Decoder/TextStream.h"

std::function<bool(std::string, std::vector<uint8_t>, std::string&)> SubtitleTextConverter;

namespace {

constexpr int kAssFormat = 2;

// The text field of an ASS event line follows its eighth comma; none without eight.
std::string AssTextField(const std::string& line) {
  // "0,0,Default,,0,0,0,,Hello, you" gives "Hello, you": the search stops after the eighth comma,
  // so commas in the spoken text survive.
  size_t position = 0;
  for (int commas = 0; commas < 8; ++commas) {
    position = line.find(',', position);
    if (position == std::string::npos) return std::string();
    ++position;
  }
  return CleanAssEventText(line.c_str() + position);
}

}  // namespace

std::string SubtitleExcerpt(const std::shared_ptr<Resource>& resource) {
  std::string result;
  if (!resource) return result;
  for (const auto& stream : resource->GetStreams()) {
    auto text = std::dynamic_pointer_cast<TextStream>(stream);
    if (!text) continue;
    bool taken = false;
    for (size_t k = 0; k < text->Size(); ++k) {
      const TextStream::Section* section = text->Get(k);
      if (!section) continue;
      // A copy, so the trimming below leaves the stream's own section as it was.
      std::vector<uint8_t> content = section->content;
      while (!content.empty() && (content.back() == '\n' || content.back() == '\t' || content.back() == '\r'))
        content.pop_back();
      if (content.empty()) continue;
      std::string piece;
      if (text->Format() == kAssFormat) {
        std::string converted;
        SubtitleTextConverter(text->Encoding(), content, converted);
        piece = AssTextField(converted);
      } else {
        SubtitleTextConverter(text->Encoding(), content, piece);
      }
      if (piece.empty()) continue;
      result += piece;
      // taken is set by the stream's first piece, so the second one ends the stream: "Hi", "" and
      // "Bye" give "Hi\nBye".
      if (taken) break;
      result += "\n";
      taken = true;
    }
  }
  return result;
}

std::string CleanAssEventText(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p != '\0';) {
    const char c = *p;
    if (c == '{') {
      const char* close = std::strchr(p, '}');
      // "{\i1}Hi" becomes "Hi". A brace without a following backslash or without a closing partner
      // loses only itself, so "{note}" becomes "note}".
      p = (close && p[1] == '\\') ? close + 1 : p + 1;
      continue;
    }
    if (c == '\t') {
      out += ' ';
      ++p;
      continue;
    }
    if (c == '\\') {
      const char next = p[1];
      if (next == 'N' || next == 'n') {
        out += '\n';
      } else if (next == 'h' || next == 'r') {
        out += '\r';
      } else if (next == '{' || next == '}') {
        out += next;
      } else {
        // An unknown escape keeps its backslash and advances by one, so the next character is
        // handled normally. This also covers a backslash at the very end, where next is the
        // terminator and skipping two would run past it.
        out += '\\';
        ++p;
        continue;
      }
      p += 2;
      continue;
    }
    out += c;
    ++p;
  }
  return out;
}
