/*
 * Picks encoder tuning values, namely a preset name, quantizers and a qmin to qmax range, from
 * constant tables. The encoder's name chooses the table, the configured quality chooses one of its
 * six rows, and the configured codec chooses the entry within the row. Row 0 is the "best"
 * setting, and rows 1 to 5 go from fastest to highest quality, so the order of rows in each table
 * carries meaning.
 */
#include "Encoder/EncoderSpeedPreset.h"

#include <algorithm>
#include <array>

#include "Encoder/EncoderConfig.h"

namespace {

using FamilyTable = std::array<EncoderSpeedPresetRow, 6>;

// Rows whose entries carry one value for all four quality fields.
struct Entry {
  VIDEO_CODEC codec;
  const char* preset;
  int value;
};

// Rows whose entries carry I, P and B quantizers.
struct QpEntry {
  VIDEO_CODEC codec;
  const char* preset;
  int i, p, b;
};

// Preset and quality are stored under the same codec key, since the lookup needs both. A codec
// left out of the entries has no tuning in that row, and a codec listed twice would keep its last
// entry.
EncoderSpeedPresetRow Row(int qmin, int qmax, std::initializer_list<Entry> entries) {
  EncoderSpeedPresetRow row;
  row.qmin = qmin;
  row.qmax = qmax;
  for (const Entry& entry : entries) {
    row.presets[entry.codec] = entry.preset;
    row.qualities[entry.codec] = TierQuality(entry.value);
  }
  return row;
}

EncoderSpeedPresetRow QpRow(int qmin, int qmax, std::initializer_list<QpEntry> entries) {
  EncoderSpeedPresetRow row;
  row.qmin = qmin;
  row.qmax = qmax;
  for (const QpEntry& entry : entries) {
    row.presets[entry.codec] = entry.preset;
    row.qualities[entry.codec] = TierQuality(entry.i, entry.p, entry.b);
  }
  return row;
}

constexpr VIDEO_CODEC H264 = VIDEO_CODEC_H264;
constexpr VIDEO_CODEC H265 = VIDEO_CODEC_H265;
constexpr VIDEO_CODEC AV1 = VIDEO_CODEC_AV1;
constexpr VIDEO_CODEC VP9 = VIDEO_CODEC_VP9;

// libx264/libx265 preset names, SVT-AV1 preset numbers and libvpx deadlines.
const FamilyTable& SoftwareTable() {
  // Quantizers fall as the level rises: H.264 goes 30, 26, 22, 18, 14 over levels 1 to 5, then 12
  // for "best" in row 0.
  static const FamilyTable table{
      Row(1, 20, {{H264, "slower", 12}, {H265, "slow", 16}, {AV1, "4", 16}, {VP9, "best", 18}}),
      Row(20, 51, {{H264, "veryfast", 30}, {H265, "faster", 36}, {AV1, "8", 46}, {VP9, "good", 42}}),
      Row(16, 44, {{H264, "fast", 26}, {H265, "medium", 30}, {AV1, "8", 40}, {VP9, "good", 38}}),
      Row(10, 38, {{H264, "medium", 22}, {H265, "medium", 25}, {AV1, "6", 33}, {VP9, "good", 32}}),
      Row(4, 28, {{H264, "slow", 18}, {H265, "medium", 21}, {AV1, "6", 26}, {VP9, "good", 26}}),
      Row(1, 20, {{H264, "slower", 14}, {H265, "slow", 18}, {AV1, "4", 17}, {VP9, "best", 20}}),
  };
  return table;
}

const FamilyTable& NvencTable() {
  static const FamilyTable table{
      Row(1, 22, {{H264, "p7", 15}, {H265, "p7", 19}, {AV1, "p7", 22}}),
      Row(20, 51, {{H264, "p1", 34}, {H265, "p1", 37}, {AV1, "p1", 39}}),
      Row(16, 44, {{H264, "p2", 30}, {H265, "p2", 33}, {AV1, "p2", 35}}),
      Row(10, 38, {{H264, "p4", 25}, {H265, "p4", 29}, {AV1, "p4", 31}}),
      Row(4, 28, {{H264, "p6", 23}, {H265, "p6", 27}, {AV1, "p6", 26}}),
      Row(1, 23, {{H264, "p7", 18}, {H265, "p7", 22}, {AV1, "p7", 23}}),
  };
  return table;
}

// AV1 quantizers here are on the 0..255 scale.
const FamilyTable& AmfQsvTable() {
  static const FamilyTable table{
      QpRow(1, 21, {{H264, "veryslow", 14, 16, 18}, {H265, "slower", 17, 19, 21}, {AV1, "slower", 56, 64, 72}}),
      QpRow(20, 51,
            {{H264, "veryfast", 32, 34, 36}, {H265, "veryfast", 36, 38, 40}, {AV1, "veryfast", 176, 184, 192}}),
      QpRow(16, 44, {{H264, "fast", 28, 30, 32}, {H265, "fast", 32, 34, 36}, {AV1, "fast", 152, 160, 168}}),
      QpRow(10, 38, {{H264, "medium", 24, 26, 28}, {H265, "medium", 28, 30, 32}, {AV1, "medium", 124, 132, 140}}),
      QpRow(4, 29, {{H264, "slow", 19, 21, 23}, {H265, "slow", 22, 24, 26}, {AV1, "slow", 96, 104, 112}}),
      QpRow(1, 24, {{H264, "slower", 15, 17, 19}, {H265, "slower", 18, 20, 22}, {AV1, "slower", 60, 68, 76}}),
  };
  return table;
}

// AV1 on QSV has its own table because its quantizers stay within 51, unlike the AV1 entries
// above. It holds no other codec, so it must be chosen only for AV1.
const FamilyTable& QsvAV1Table() {
  static const FamilyTable table{
      Row(1, 15, {{AV1, "slower", 15}}),  Row(20, 51, {{AV1, "veryfast", 39}}), Row(16, 44, {{AV1, "faster", 34}}),
      Row(10, 38, {{AV1, "medium", 28}}), Row(4, 28, {{AV1, "slow", 21}}),      Row(1, 18, {{AV1, "slower", 16}}),
  };
  return table;
}

}  // namespace

// The encoder name should belong to the configured codec, as the two are looked up separately. For
// "hevc_nvenc" at quality 3 the result is preset "p4", quality 29 and the range 10 to 38.
EncoderSpeedPreset SpeedPresetTable(EncoderConfig& config, const std::string& encoderName) {
  const VIDEO_CODEC codec = config.GetVideoCodec();
  const FamilyTable* table = &SoftwareTable();
  // Matches on part of the name, so one test covers every codec of a family. A name with none of
  // the three stays on the software table.
  if (encoderName.find("nvenc") != std::string::npos)
    table = &NvencTable();
  else if (encoderName.find("amf") != std::string::npos)
    table = &AmfQsvTable();
  else if (encoderName.find("qsv") != std::string::npos)
    table = codec == VIDEO_CODEC_AV1 ? &QsvAV1Table() : &AmfQsvTable();

  // The stored level, not the 5 that GetQuality reports while "best" is on: best has its own row.
  const int index = config.video.best ? 0 : std::clamp(config.video.quality, 0, 5);
  const EncoderSpeedPresetRow& row = (*table)[static_cast<size_t>(index)];
  auto preset = row.presets.find(codec);
  auto quality = row.qualities.find(codec);
  EncoderSpeedPreset result;
  // ProRes, GIF, WebP and PNG have no entries in these tables, and VP9 has them only in the
  // software one. Such a codec gets a default-constructed result, without even the row's range.
  if (preset == row.presets.end() || quality == row.qualities.end()) return result;
  result.quality = quality->second;
  result.preset = preset->second;
  result.qmin = row.qmin;
  result.qmax = row.qmax;
  return result;
}
