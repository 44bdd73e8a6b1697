/*
 * Turns a gzip tar archive into network bytes held in memory plus a parsed configuration.
 * LoadDenoiserModel walks the entries once: MatchMember classifies each by name, ReadMember copies
 * its data under a size cap, and the config text passes IsValidUtf8 before the ini parser feeds it
 * to OnIniValue, which fills `sections`. Afterwards the DenoiserConfig getters answer lookups:
 * Find is the base of Has and Get, and both number getters go through Get, so an absent key fails
 * with the same message whatever type is asked for.
 */
#include "DenoiserModel.h"

#include <archive.h>
#include <archive_entry.h>
#include <ini.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "DenoiserException.h"
#include "DenoiserLog.h"

// The pointer leads into `sections`, so it holds only while that section stays in the map.
const DenoiserConfig::Section* DenoiserConfig::Find(const std::string& section) const {
  auto it = sections.find(section);
  return it == sections.end() ? nullptr : &it->second;
}

bool DenoiserConfig::Has(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  return s != nullptr && s->count(key) != 0;
}

// The reference points into the map. A key that is present with an empty value is returned as it
// is; only the number getters reject it.
const std::string& DenoiserConfig::Get(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  if (s == nullptr) THROW_DENOISER("Missing section " + section);
  auto it = s->find(key);
  if (it == s->end()) THROW_DENOISER("Missing key " + key + " in section " + section);
  return it->second;
}

// The whole text must be decimal digits: "480" gives 480, while "480.0", " 480", "-1" and ""
// throw.
size_t DenoiserConfig::GetSize(const std::string& section, const std::string& key) const {
  const std::string& text = Get(section, key);
  size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for size_t sets `error`; trailing characters leave `end` short of the
  // text's end.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    THROW_DENOISER("invalid digit found in string: " + key + " = " + text);
  return value;
}

// from_chars ignores the locale, so the decimal point is a dot everywhere: "0.02" parses, "0,02"
// stops at the comma and throws.
float DenoiserConfig::GetFloat(const std::string& section, const std::string& key) const {
  const std::string& text = Get(section, key);
  float value = 0.0f;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    THROW_DENOISER("invalid float literal: " + key + " = " + text);
  return value;
}

// "df" wins when both sections hold the key. When neither does, the error names "deepfilternet".
size_t DenoiserConfig::GetSizeDfElseDeepFilterNet(const std::string& key) const {
  return GetSize(Has("df", key) ? "df" : "deepfilternet", key);
}

// Empty text is valid, and so is a NUL byte, which is why the config loader looks for '\0' itself.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07;
    } else {
      // A continuation byte without a lead byte, or a byte from 0xF8 up, cannot start a sequence.
      return false;
    }
    // Must come before the loop below, which reads up to text[i + length - 1].
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by sequence length and rejects overlong forms: C0 80 decodes to 0,
    // below the 0x80 that two bytes must reach. Surrogates and values such as F4 90 80 80
    // (0x110000) fail too.
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

namespace {

// As the unique_ptr's deleter it frees the reader on every way out of the loader, exceptions
// included.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

enum class Member { Encoder, ErbDecoder, DfDecoder, Config, Version, Other };

// The last non-empty component of the member path, compared whole.
Member MatchMember(std::string_view path, bool isRegularFile) {
  // A directory or link named like a network counts as Other, since it carries no bytes to load.
  if (!isRegularFile) return Member::Other;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  // "model/enc.onnx" yields "enc.onnx" and matches; "my_enc.onnx" does not.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  static const std::pair<std::string_view, Member> kNames[] = {
      {"enc.onnx", Member::Encoder},     {"erb_dec.onnx", Member::ErbDecoder}, {"df_dec.onnx", Member::DfDecoder},
      {"config.ini", Member::Config},    {"version.txt", Member::Version},
  };
  for (const auto& [expected, member] : kNames)
    if (name == expected) return member;
  return Member::Other;
}

// Appends the current member to `out`, refusing to let `out` pass `cap` bytes (checked against the
// header's size first, then while reading). Returns false on a read error.
bool ReadMember(archive* a, archive_entry* entry, size_t cap, std::string& out) {
  if (archive_entry_size_is_set(entry) &&
      static_cast<uint64_t>(archive_entry_size(entry)) + out.size() > static_cast<uint64_t>(cap))
    THROW_DENOISER("Could not open model tar entry.");
  char buffer[65536];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof(buffer));
    if (n < 0) return false;
    if (n == 0) return true;
    // Tested before the append, because the header may give no size for the check above to use.
    if (out.size() + static_cast<size_t>(n) > cap) THROW_DENOISER("Could not open model tar entry.");
    out.append(buffer, static_cast<size_t>(n));
  }
}

// inih calls this for each value; `user` is the config handed to ini_parse_string. Returning 1
// means success, whereas 0 would be reported as a parse error.
int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto* config = static_cast<DenoiserConfig*>(user);
  if (name == nullptr) {  // a section header alone
    // operator[] creates the empty section, so Find succeeds for a header without keys.
    config->sections[section];
    return 1;
  }
  // A repeated key overwrites the earlier value, so the last one wins.
  config->sections[section][name] = value != nullptr ? value : "";
  return 1;
}

}  // namespace

// Members may come in any order. A field whose member does not occur stays empty.
DenoiserModel LoadDenoiserModel(const std::string& path) {
  {
    // Opened only to give an unreadable path its own message, and closed again before libarchive
    // opens the file.
    std::unique_ptr<FILE, int (*)(FILE*)> probe(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!probe) THROW_DENOISER("Could not open model tar file.");
  }
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) THROW_DENOISER("Could not extract models from tar file.");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), path.c_str(), 65536) != ARCHIVE_OK)
    THROW_DENOISER("Could not extract models from tar file.");

  DenoiserModel model;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // ARCHIVE_WARN still delivers a usable entry, so only harder failures stop the load.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) THROW_DENOISER("Could not open model tar entry.");
    const char* entryPath = archive_entry_pathname(entry);
    // Copied because the entry is reused by the next header read; the path can also be null.
    const std::string memberPath = entryPath != nullptr ? entryPath : "";
    const Member member = MatchMember(memberPath, archive_entry_filetype(entry) == AE_IFREG);
    // Set for the three networks only. The other cases `continue` with the next header, so it is
    // never null after the switch.
    std::string* network = nullptr;
    switch (member) {
      case Member::Encoder: network = &model.encoder_bytes; break;
      case Member::ErbDecoder: network = &model.erb_decoder_bytes; break;
      case Member::DfDecoder: network = &model.df_decoder_bytes; break;
      case Member::Config: {
        std::string text;
        if (!ReadMember(reader.get(), entry, kMaxDenoiserTextBytes, text) || !IsValidUtf8(text))
          THROW_DENOISER("Could not load config from tar file.");
        DenoiserConfig config;
        // The parser takes a C string and would stop at the first NUL, silently dropping the rest,
        // hence the search for one.
        if (ini_parse_string(text.c_str(), &OnIniValue, &config) != 0 || text.find('\0') != std::string::npos)
          THROW_DENOISER("Could not load config from tar file.");
        // Parsed into a fresh object, so a second config.ini replaces the first instead of merging
        // with it.
        model.config = std::move(config);
        continue;
      }
      case Member::Version: {
        std::string text;
        if (!ReadMember(reader.get(), entry, kMaxDenoiserTextBytes, text) || !IsValidUtf8(text))
          THROW_DENOISER("Could not read version.txt");
        DENOISER_LOG(DenoiserLogLevel::Info, "Loading model with id: " + text);
        continue;
      }
      case Member::Other:
        // The data is left unread; the next header call skips over it.
        DENOISER_LOG(DenoiserLogLevel::Warn, "Found non-matching item in model tar file: " + memberPath);
        continue;
    }
    // A name that occurs twice appends to the same buffer; the cap holds for the whole buffer.
    std::string bytes = std::move(*network);
    if (!ReadMember(reader.get(), entry, kMaxDenoiserNetworkBytes, bytes)) {
      const char* error = archive_error_string(reader.get());
      THROW_DENOISER(std::string("Could not read model tar entry ") + memberPath + ": " + (error ? error : "read error"));
    }
    *network = std::move(bytes);
  }
  return model;
}
