/*
 * Grades a video frame on the GPU from settings that vary over time. Render takes a snapshot of
 * the settings (Frame), turns it into a set of feature bits, and draws the frame either with a
 * shader program built for those bits or by a lookup in a 256^3 table that the same program filled
 * earlier. Blend colour and mask come after the grading. Baked tables belong to their editor but
 * are counted in one process-wide budget that can take them away, so the direct pass remains the
 * fallback while a table is absent or still being filled.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLTexture3D.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/CSplineCurve.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorCurveFilter.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorFixedCurves.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorShaderSources.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorWheel.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/SmoothBezierCurve.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

constexpr const char* kColorEditorLogSource = "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor";

// A program that does not build stays unbuilt (the painter keeps the failure): say so once, not
// every frame.
void ReportUnbuiltProgram(const std::string& name) {
  // Both statics are shared by all editors in the process, and the mutex lets several render
  // threads report at once. insert returns false in second for a name already present, which ends
  // the repeat reports.
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  if (!reported.insert(name).second) return;
  LogPrint(LOG_WARN, kColorEditorLogSource, __LINE__, "the program %s did not build; frames pass unchanged", name.c_str());
}

// The order is shared: a slot indexes kValues, valueIndex_ and Frame::values alike. LightsActive
// walks from kExposure to kBlacks, so a slot added between them counts as a light, and temperature
// and tint must stay in front.
enum ValueSlot { kTemperature, kTint, kExposure, kContrast, kSaturation, kHighlights, kShadows, kWhites, kBlacks };

struct ValueSpec {
  const char* id;
  double precision;
};

// One row per ValueSlot, in the same order. The constructor takes both the setting's id and its
// step from here, so a swapped row would attach a setting to the wrong control.
const ValueSpec kValues[9] = {{"temperature", 0.01}, {"tint", 0.01},    {"exposure", 1.0},
                              {"contrast", 1.0},     {"saturation", 1.0}, {"highlights", 1.0},
                              {"shadows", 1.0},      {"whites", 1.0},   {"blacks", 1.0}};

// The curve settings in their order: R, G, B, master (W), then the hue/saturation/luma curves.
const char* const kCurveIds[ColorEditor::kCurveCount] = {"RCurve",       "GCurve",       "BCurve",
                                                         "WCurve",       "Hue2SatCurve", "Hue2HueCurve",
                                                         "Hue2LumCurve", "Lum2SatCurve", "Sat2SatCurve"};

// Fixed-curve numbers (ColorEditorFixedCurves' order).
constexpr int kTempUp = 0, kTempDown = 3, kTintUp = 6, kTintDown = 9, kExposureUp = 12, kHighlightsUp = 14,
              kShadowsUp = 16, kWhitesUp = 18, kBlacksUp = 20, kWheelHighlights = 22;

// Texture units of the per-frame tables (unit 0 is the picture).
enum TableUnit { kTempUnit = 1, kTintUnit, kLightUnit, kMasterUnit, kChannelUnit, kHueUnit, kSatUnit, kWheelUnit };
// UnbindTables clears units 1 up to this one; a new table unit has to raise it, or its texture
// would stay bound after the pass.
constexpr int kLastUnit = kWheelUnit;

using Table = std::array<uint8_t, 256>;

// glUniform calls act on the program in use, so program must be current here and in the setters
// below. A location of -1 means the linker kept no such uniform, and the value is then left out.
void SetInt(unsigned int program, const char* name, int value) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform1i(location, value);
}

void SetFloat(unsigned int program, const char* name, float value) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform1f(location, value);
}

void SetVec3(unsigned int program, const char* name, float x, float y, float z) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glUniform3f(location, x, y, z);
}

// values holds four floats per array element, so 8 floats set two elements. An empty list sets
// nothing, as there is no element to send.
void SetVec4Array(unsigned int program, const char* name, const std::vector<float>& values) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0 && !values.empty()) glUniform4fv(location, static_cast<GLsizei>(values.size() / 4), values.data());
}

// Uploads a 256-entry table with components per entry (1 to 3, 8-bit or float) into the
// device's named texture on unit and points sampler at it.
template <typename T>
void BindTable(GLDevice* device, unsigned int program, const char* sampler, const char* textureName, int unit,
               int components, const std::vector<T>& entries) {
  // The element type alone selects the upload type and the row of kInternal, so it has to be one
  // of the two that the table covers.
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, float>);
  constexpr bool kFloat = std::is_same_v<T, float>;
  // Indexed by float or not, then by components - 1: a float table with one component gives
  // GL_R32F, an 8-bit one with three gives GL_RGB8.
  static const GLint kInternal[2][3] = {{GL_R8, GL_RG8, GL_RGB8}, {GL_R32F, GL_RG32F, GL_RGB32F}};
  static const GLenum kFormats[3] = {GL_RED, GL_RG, GL_RGB};
  const unsigned int texture = device->GetNamedTexture(textureName);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_1D, texture);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Reads 256 * components values, so entries must hold at least that many: 768 for three
  // components. The storage is specified anew on each call, which lets the same named texture take
  // new contents for each frame.
  glTexImage1D(GL_TEXTURE_1D, 0, kInternal[kFloat ? 1 : 0][components - 1], 256, 0, kFormats[components - 1],
               kFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, entries.data());
  SetInt(program, sampler, unit);
}

// Three tables as the r, g and b of one.
std::vector<uint8_t> Interleave(const Table& r, const Table& g, const Table& b) {
  std::vector<uint8_t> out(256 * 3);
  for (size_t i = 0; i < 256; ++i) {
    // Entry i lands at 3 * i onwards, so entry 10 fills bytes 30, 31 and 32.
    out[3 * i] = r[i];
    out[3 * i + 1] = g[i];
    out[3 * i + 2] = b[i];
  }
  return out;
}

// A curve's change as the hue/saturation/luma curves use it: 2 T(x) - 1, times scale; 0 when off.
float CurveChange(bool active, const Table& table, size_t i, double scale) {
  // Table values 0 and 255 give -1 and 1 before scaling. No byte gives exactly 0 (127 gives about
  // -0.004 and 128 about 0.004), so an inactive curve has to return 0 itself rather than rely on a
  // middle table.
  return active ? static_cast<float>((2.0 * table[i] / 255.0 - 1.0) * scale) : 0.0f;
}

// An HSL entry's band on one axis: low and high ends, reciprocal left and right fall-off widths
// (a huge reciprocal for none: nothing outside the band matches).
void AppendBand(std::vector<float>& out, int centre, int range, int left, int right) {
  // Halved in floating point, so an odd range keeps its half. Centre 120, range 40, left 10 and
  // right 0 append 100, 140, 0.1 and 1e30.
  out.push_back(static_cast<float>(centre) - static_cast<float>(range) / 2.0f);
  out.push_back(static_cast<float>(centre) + static_cast<float>(range) / 2.0f);
  out.push_back(left > 0 ? 1.0f / static_cast<float>(left) : 1e30f);
  out.push_back(right > 0 ? 1.0f / static_cast<float>(right) : 1e30f);
}

// The middle of a band with its fall-offs, and whether two points a carry apart can both match
// it with different ratios: wider than the carry, as wide with one end matching and the other
// not, or of a negative size.
double BandCentre(int centre, int range, int left, int right) {
  // The range cancels out, which leaves centre + (right - left) / 2: centre 120 with fall-offs 10
  // and 30 has its middle at 130.
  return ((centre - range / 2.0 - left) + (centre + range / 2.0 + right)) / 2.0;
}
bool BandIsWide(int range, int left, int right, int carry) {
  if (range < 0 || left < 0 || right < 0) return true;
  const double width = static_cast<double>(range) + left + right;
  // On the hue axis (carry 360), range 300 with fall-offs 40 and 30 makes 370 and is wide. Range
  // 340 with 20 and 0 makes exactly 360 with one soft end, so it is wide too, while range 360
  // without fall-offs is not.
  return width > carry || (width == carry && (left > 0) != (right > 0));
}

// Clears both targets on each unit, because unit 1 carries the 1-D temperature table in the colour
// pass and the 3-D baked table in the lookup. Callers rely on unit 0 being active afterwards when
// they unbind the picture.
void UnbindTables() {
  for (int unit = kLastUnit; unit >= 1; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

// The baked table's edge: every 8-bit code of a channel.
constexpr int kBakeEdge = 256;

// An editor's hold on its baked table, which the budget may take away.
struct TableSlot {
  // Returns its own reference, so a table obtained here outlives a Set(nullptr) from the budget
  // for as long as the caller holds it.
  std::shared_ptr<GLTexture3D> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return table;
  }
  void Set(std::shared_ptr<GLTexture3D> value) {
    std::lock_guard<std::mutex> lock(mutex);
    table = std::move(value);
  }
  std::mutex mutex;
  std::shared_ptr<GLTexture3D> table;
};

// The slots holding the process's baked tables (64 MiB each), least recently used first: giving a
// slot a table beyond the limit takes the oldest slot's away, and its editor bakes again when it
// needs it. A table goes with its editor.
class TableBudget {
 public:
  // One budget serves the whole process. It keeps weak references to the slots, so it does not
  // prolong the life of an editor's slot or table. Locks are taken budget first, then slot;
  // TableSlot's methods never call back into the budget, so the two cannot wait on each other.
  static TableBudget& Shared() {
    static TableBudget budget;
    return budget;
  }
  // With a limit of 2 and tables in slots A and B, a table for C empties A and leaves B, C. The
  // returned reference lets the caller fill the table even if another editor's Make empties the
  // slot meanwhile.
  std::shared_ptr<GLTexture3D> Make(const std::shared_ptr<TableSlot>& slot) {
    auto table = std::make_shared<GLTexture3D>();
    slot->Set(table);
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes an earlier entry of the same slot, so that a slot is listed at most once and counts
    // once against the limit.
    Forget(slot.get());
    slots_.push_back(slot);
    // The new slot sits at the back and Trim takes from the front, so with a limit of at least 1
    // it keeps its table.
    Trim();
    return table;
  }
  // Marks the slot as most recently used. A slot that has already been trimmed is not in the list,
  // and nothing happens then.
  void Touch(const std::shared_ptr<TableSlot>& slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto at = slots_.begin(); at != slots_.end(); ++at) {
      if (at->lock() == slot) {
        // splice moves the node inside the list without copying it; the loop is left at once
        // because the position has changed.
        slots_.splice(slots_.end(), slots_, at);
        return;
      }
    }
  }
  void SetLimit(int limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // 0 and negative limits become 1. This also keeps the conversion to size_t in Trim from
    // turning a negative limit into a huge one.
    limit_ = std::max(limit, 1);
    Trim();
  }

 private:
  // Drops the entries of gone slots and of slot.
  void Forget(const TableSlot* slot) {
    slots_.remove_if([slot](const std::weak_ptr<TableSlot>& entry) {
      // Holding the slot through the comparison keeps it from being destroyed in between. With
      // slot null the second test never matches, so only expired entries go, which is how Trim
      // uses it.
      const std::shared_ptr<TableSlot> held = entry.lock();
      return !held || held.get() == slot;
    });
  }
  void Trim() {
    // Expired entries go first, so that editors already destroyed do not cost a living one its
    // table.
    Forget(nullptr);
    while (slots_.size() > static_cast<size_t>(limit_)) {
      // The lock fails if the editor has gone since the clean-up; the entry is then just removed.
      if (std::shared_ptr<TableSlot> oldest = slots_.front().lock()) oldest->Set(nullptr);
      slots_.pop_front();
    }
  }
  std::mutex mutex_;
  std::list<std::weak_ptr<TableSlot>> slots_;
  int limit_ = ColorEditor::kDefaultTableLimit;
};

// Appends the bytes of trivially copyable values to a key.
class KeyWriter {
 public:
  // Clearing keeps the vector's capacity, so a key rebuilt for each frame in the same buffer
  // seldom allocates. The vector must outlive the writer, which holds a reference to it.
  explicit KeyWriter(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }
  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t at = out_.size();
    out_.resize(at + sizeof(T));
    std::memcpy(out_.data() + at, &value, sizeof(T));
  }

 private:
  std::vector<uint8_t>& out_;
};

// One full-frame pass of a colour editor program from source into a new temporary frame of the
// same size and format. setUp sets the program's own uniforms and tables (units 1 and up). Null
// when the program does not build.
template <typename SetUp>
std::shared_ptr<VideoFrame> DrawPass(GLDevice* device, const std::string& name, const std::string& label,
                                     const std::string& fragment, const std::shared_ptr<VideoFrame>& source,
                                     SetUp setUp) {
  GLPainter* painter = device->Painter();
  if (!painter) throw BVException("the device has no painter", "ColorEditor::Render", __FILE__, __LINE__);
  const unsigned int program =
      painter->GetProgram(name, kVertexTexName, GLPainter::kVertexTexSource, label.c_str(), fragment.c_str());
  // Checked before a target is taken or bound, so returning null leaves the GL state for the
  // caller as it was.
  if (program == 0) {
    ReportUnbuiltProgram(name);
    return nullptr;
  }
  Texture2D* input = source->Texture();
  std::shared_ptr<VideoFrame> target = device->GetTempFrame(input->SizeF(), input->PixelFormat());
  if (!target || !painter->FBO()->Bind(target)) {
    throw BVException("no target frame for " + name, "ColorEditor::Render", __FILE__, __LINE__);
  }
  // Must come before the SetInt calls and setUp, since uniforms go to the program in use.
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  input->BindTarget(0, GL_TEXTURE_2D);
  // Source and target have the same size, so nearest filtering lets a pixel be read without mixing
  // in its neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  SetInt(program, "TexSrc", 0);
  SetInt(program, "IsHDR", input->IsHDR() ? 1 : 0);
  // setUp can throw, for example from ColorCurveFilter when its texture is absent. The program and
  // the target are released before the exception goes on, so the next pass does not draw into this
  // frame.
  try {
    setUp(program);
  } catch (...) {
    glUseProgram(0);
    painter->FBO()->Unbind(false);
    throw;
  }
  glBindVertexArray(painter->VAO());
  // Four vertices as a fan make the two triangles of one quad.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  // Has to precede UnbindSampler: setUp may leave a table's unit active, and this makes unit 0
  // active again.
  UnbindTables();
  input->UnbindSampler(false);
  glUseProgram(0);
  painter->FBO()->Unbind(true);
  return target;
}

}  // namespace

// The settings as they stand at one moment of the timeline. Validity, program choice, table key
// and uniforms all derive from this one copy, so a setting changed during a render cannot make
// them disagree.
struct ColorEditor::Frame {
  bool enabled = false;
  bool sdrLight = false;  // an SDR picture on the half-float canvas (kColorEditorSDRLight)
  bool baseEnabled = false;
  float values[9] = {};
  // Set when the curve differs from its setting's default. The table is filled in either case, so
  // the flag and not the table's contents tells whether a curve takes part.
  bool curveActive[kCurveCount] = {};
  std::array<uint8_t, 256> curveTables[kCurveCount] = {};
  ColorWheel wheel;
  std::vector<HSLColor> hsl;  // the entries that change something, at most 16
  // While present, this entry replaces the whole hsl list in the features and in the uniforms.
  std::optional<HSLColor> test;
  BlendColor blend;
  float blendOpacity = 0.0f;

  // With the base switch off, stored temperature and tint values have no effect. The curves, wheel
  // and HSL entries do not depend on that switch.
  bool TemperatureActive() const { return baseEnabled && (values[kTemperature] != 0.0f || values[kTint] != 0.0f); }
  bool LightsActive() const {
    if (!baseEnabled) return false;
    // Includes contrast and saturation, which lie inside this slot range although they use no
    // light table.
    for (int i = kExposure; i <= kBlacks; ++i) {
      if (values[i] != 0.0f) return true;
    }
    return false;
  }
  bool RGBCurvesActive() const {
    return curveActive[0] || curveActive[1] || curveActive[2] || curveActive[3];
  }
  // Starts at 4 because the first four curves are R, G, B and master, which RGBCurvesActive
  // covers.
  bool HSYCurvesActive() const {
    for (int i = 4; i < kCurveCount; ++i) {
      if (curveActive[i]) return true;
    }
    return false;
  }
  bool WheelActive() const { return !(wheel == ColorWheel()); }
  bool HSLActive() const { return !hsl.empty() || test.has_value(); }
  bool AdvancedActive() const { return RGBCurvesActive() || HSYCurvesActive() || WheelActive() || HSLActive(); }
  // The program features these settings need (ColorEditorFeature bits).
  unsigned int Features(bool hdr) const {
    // sdrLight is tested first because it is set only for a texture that also reports HDR; the
    // other order would grade such a picture as HDR.
    unsigned int f = sdrLight ? kColorEditorSDRLight : hdr ? kColorEditorHDR : 0u;
    if (TemperatureActive()) {
      if (values[kTemperature] != 0.0f) f |= kColorEditorTemperature;
      if (values[kTint] != 0.0f) f |= kColorEditorTint;
    }
    if (LightsActive()) {
      // These five are merged into one table and share a bit. Contrast and saturation reach the
      // program as single uniforms and have bits of their own.
      for (int i : {kExposure, kHighlights, kShadows, kWhites, kBlacks}) {
        if (values[i] != 0.0f) f |= kColorEditorLightTables;
      }
      if (values[kContrast] != 0.0f) f |= kColorEditorContrast;
      if (values[kSaturation] != 0.0f) f |= kColorEditorSaturation;
    }
    if (curveActive[3]) f |= kColorEditorMasterCurve;
    if (curveActive[0] || curveActive[1] || curveActive[2]) f |= kColorEditorChannelCurves;
    if (curveActive[4] || curveActive[5] || curveActive[6]) f |= kColorEditorHueCurves;
    if (curveActive[7]) f |= kColorEditorLumSatCurve;
    if (curveActive[8]) f |= kColorEditorSatSatCurve;
    if (WheelActive()) f |= kColorEditorWheel;
    // The test entry wins over the list, so at most one of the two HSL bits is set.
    if (test) {
      f |= kColorEditorHSLTest;
    } else if (!hsl.empty()) {
      f |= kColorEditorHSL;
    }
    // Looks at the same entries that SetUpColorProgram will send. A single wide one switches the
    // whole program to the wide variant.
    for (const HSLColor& e : test ? std::vector<HSLColor>{*test} : hsl) {
      if (BandIsWide(e.hueRange, e.hueLeftGradientRange, e.hueRightGradientRange, 360) ||
          BandIsWide(e.satRange, e.satLeftGradientRange, e.satRightGradientRange, 100) ||
          BandIsWide(e.lumRange, e.lumLeftGradientRange, e.lumRightGradientRange, 100)) {
        f |= kColorEditorHSLWide;
      }
    }
    return f;
  }
  // An enabled blend counts as a change by itself, even with every colour control at rest; Render
  // then runs just the blend.
  bool Changes() const {
    return enabled && (TemperatureActive() || LightsActive() || AdvancedActive() || blend.enabled);
  }
  // Whether the colour pass costs more than a lookup in the table. On the software rasteriser a
  // lookup (a random read in 64 MiB) costs about as much as two groups of the pass; the HSL
  // entries alone cost several times more.
  bool WorthATable() const {
    if (HSLActive()) return true;
    // Each bool adds 1: temperature with an active master curve makes 2 and earns a table, while
    // lights alone make 1 and stay with the pass.
    const int groups = TemperatureActive() + LightsActive() + RGBCurvesActive() + HSYCurvesActive() + WheelActive();
    return groups >= 2;
  }
  // Whether the colour pass keeps alpha: then its result is a map of the colour alone.
  bool KeepsAlpha() const {
    if (test) return true;
    for (const HSLColor& e : hsl) {
      if (e.alphaOffset != 0) return false;
    }
    return true;
  }
  // Everything the colour pass with these features reads, with the fixed tables as they are now.
  void WriteKey(unsigned int features, std::vector<uint8_t>& out) const {
    KeyWriter key(out);
    key.Put(features);
    for (float v : values) key.Put(v);
    for (int i = 0; i < kCurveCount; ++i) {
      key.Put(curveActive[i]);
      key.Put(curveTables[i]);
    }
    for (const ColorWheelItem& item : wheel.wheels) key.Put(item);
    // The count goes in front of the entries so that lists of different lengths cannot run into
    // the fields after them and look alike.
    key.Put(hsl.size());
    for (const HSLColor& e : hsl) key.Put(e);
    key.Put(test.has_value());
    if (test) key.Put(*test);
    const ColorEditorFixedCurves& fixed = ColorEditorFixedCurves::Shared();
    // Fixed curves can be replaced at run time through SetFixedCurve; with their tables in the
    // key, such a change leads to a new bake.
    for (int i = 0; i < ColorEditorFixedCurves::kCount; ++i) key.Put(fixed.Table(i));
  }
};

// The state of one editor's table between renders. BakedTable reads and changes it under
// bakeMutex_, and replaces it as a whole when the device changes.
struct ColorEditor::Bake {
  GLDevice* device = nullptr;               // whose context drew the table
  // 256^3 RGBA8, red fastest; TableBudget may empty the slot.
  std::shared_ptr<TableSlot> slot = std::make_shared<TableSlot>();
  std::vector<uint8_t> key;                 // what the table holds (or is being baked for)
  // Runs from 0 to kBakeEdge. Below kBakeEdge the table is incomplete and must not be used for a
  // lookup.
  int layers = 0;                           // blue layers baked for key
  // Differs from key while the settings move: this one follows each call, key changes when a bake
  // has to start over.
  std::vector<uint8_t> previousKey;         // the previous render's inputs
  // Stays set until another device comes, so a failed attempt is not repeated and logged for each
  // frame.
  bool failed = false;                      // the device could not hold or draw a table
  // Receives the new key and then swaps with previousKey, which lets the two buffers be reused.
  std::vector<uint8_t> scratch;
};

ColorEditor::ColorEditor(const BlockEffectTimes& times, std::shared_ptr<ColorEditorResource> resource,
                         MediaAttribute* owner)
    : VideoEffect(std::move(resource), owner), times_(times) {
  ColorEditorFixedCurves::Shared().EnsureLoaded(ColorEditorFixedCurves::BundleFolder());

  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  const auto reference = frame.reference;
  const TimeKey duration = frame.duration;

  // On by default, whereas the base switch below starts off. The index returned by AddSetting is
  // how the getters find the setting later.
  auto enabled = std::make_shared<EffectSetting<bool>>(reference, duration, true, nullptr, nullptr, nullptr, this);
  enabledIndex_ = static_cast<uint8_t>(AddSetting(enabled));
  enabled->SetBaseInfo("color_enabled", "", "");
  enabled->SetEffectEnableSetting(true);

  auto baseEnabled = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  baseEnabledIndex_ = static_cast<uint8_t>(AddSetting(baseEnabled));
  baseEnabled->SetBaseInfo("color_base_enabled", "", "");

  for (int i = 0; i < 9; ++i) {
    // Starts at 0, which Frame treats as no change, and runs from -100 to 100 in the step given by
    // kValues.
    auto value = std::make_shared<LinearDynamicSetting<ValueKey>>(reference, duration, ValueKey(0.0), ValueKey(-100.0),
                                                                 ValueKey(100.0), ValueKey(kValues[i].precision), this);
    valueIndex_[i] = static_cast<uint8_t>(AddSetting(value));
    value->SetBaseInfo(kValues[i].id, "", "");
  }

  for (int i = 0; i < kCurveCount; ++i) {
    // The default curve matters beyond the first display: ReadFrame compares the current curve
    // with it to decide whether the curve is active.
    auto curve = std::make_shared<SimpleDynamicSetting<CSplineCurve>>(reference, duration, CSplineCurve(), this);
    curveIndex_[i] = static_cast<uint8_t>(AddSetting(curve));
    curve->SetBaseInfo(kCurveIds[i], "", "");
  }

  auto wheel = std::make_shared<SimpleDynamicSetting<ColorWheel>>(reference, duration, ColorWheel(), this);
  wheelIndex_ = static_cast<uint8_t>(AddSetting(wheel));
  wheel->SetBaseInfo("colorwheel", "", "");

  auto hsl = std::make_shared<SimpleDynamicSetting<HSLColors>>(reference, duration, HSLColors(), this);
  hslIndex_ = static_cast<uint8_t>(AddSetting(hsl));
  hsl->SetBaseInfo("hsl", "", "");

  auto blendColor = std::make_shared<SimpleDynamicSetting<BlendColor>>(reference, duration, BlendColor(), this);
  blendColorIndex_ = static_cast<uint8_t>(AddSetting(blendColor));
  blendColor->SetBaseInfo("BlendColor", "", "");
  blendColor->SetVisible(false);

  // Unlike the colour values this one is a fraction: 0 to 1 in steps of 0.01, starting at 0.5.
  auto blendColorOpacity = std::make_shared<LinearDynamicSetting<ValueKey>>(
      reference, duration, ValueKey(0.5), ValueKey(0.0), ValueKey(1.0), ValueKey(0.01), this);
  blendColorOpacityIndex_ = static_cast<uint8_t>(AddSetting(blendColorOpacity));
  blendColorOpacity->SetBaseInfo("BlendColorOpacity", "", "");
  blendColorOpacity->SetVisible(false);

  auto blendMode = std::make_shared<SimpleDynamicSetting<int>>(reference, duration, 0, this);
  blendModeIndex_ = static_cast<uint8_t>(AddSetting(blendMode));
  blendMode->SetBaseInfo("BlendMode", "", "");
  blendMode->SetVisible(false);

  auto blendOpacity = std::make_shared<LinearDynamicSetting<ValueKey>>(reference, duration, ValueKey(1.0), ValueKey(0.0),
                                                                      ValueKey(1.0), ValueKey(0.01), this);
  blendOpacityIndex_ = static_cast<uint8_t>(AddSetting(blendOpacity));
  blendOpacity->SetBaseInfo("BlendOpacity", "", "");
  blendOpacity->SetVisible(false);
}

// Defaulted at this point because Bake is complete here, which deleting the one that bake_ owns
// requires.
ColorEditor::~ColorEditor() = default;

std::shared_ptr<Effect> ColorEditor::Clone(MediaAttribute* parent) {
  return CloneBlockEffect<ColorEditor, ColorEditorResource>(*this, parent);
}

ColorEditor::Frame ColorEditor::ReadFrame(const UniversalInfo& info) {
  Frame frame;
  // FilterTime is asked for each setting separately, so each value is read at the time that
  // belongs to its own setting.
  const auto timeOf = [&info](const std::shared_ptr<EffectSettingBase>& setting) {
    return TimeKey(info.FilterTime(setting));
  };
  auto enabled = GetEnabledSetting();
  frame.enabled = enabled->GetValue(timeOf(enabled));
  auto baseEnabled = GetBaseEnabledSetting();
  frame.baseEnabled = baseEnabled->GetValue(timeOf(baseEnabled));
  for (int i = 0; i < 9; ++i) {
    auto setting = GetSetting<ValueKey>(valueIndex_[i]);
    frame.values[i] = static_cast<float>(setting->GetValue(timeOf(setting)).Value());
  }
  for (int i = 0; i < kCurveCount; ++i) {
    auto setting = GetCurveSetting(i);
    const CSplineCurve curve = setting->GetValue(timeOf(setting));
    // Compared with the setting's own default rather than with a fixed straight line, so the flag
    // follows whatever default the setting was given.
    frame.curveActive[i] = !(curve == setting->GetDefaultValue());
    frame.curveTables[i] = curve.Table();
  }
  auto wheel = GetColorWheelSetting();
  frame.wheel = wheel->GetValue(timeOf(wheel));
  auto hsl = GetHSLSetting();
  for (const HSLColor& color : hsl->GetValue(timeOf(hsl)).colors) {
    // Entries without an offset are skipped before the count is checked, so they do not use up
    // places: of 20 entries with 5 unchanged, the other 15 all get in.
    if (!color.HasOffset()) continue;
    if (frame.hsl.size() == static_cast<size_t>(kColorEditorMaxHSLColors)) break;
    frame.hsl.push_back(color);
  }
  {
    // The test entry is not a timeline setting and may be changed from another thread, so it is
    // copied under its mutex.
    std::lock_guard<std::mutex> lock(testMutex_);
    frame.test = hslTest_;
  }
  auto blend = GetBlendColorSetting();
  frame.blend = blend->GetValue(timeOf(blend));
  auto blendOpacity = GetBlendColorOpacitySetting();
  frame.blendOpacity = static_cast<float>(blendOpacity->GetValue(timeOf(blendOpacity)).Value());
  return frame;
}

bool ColorEditor::IsValid(std::shared_ptr<UniversalInfo> info) {
  // Without info there is no time at which to read the settings, so the effect counts as not
  // valid.
  if (!info) return false;
  return ReadFrame(*info).Changes();
}

bool ColorEditor::IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time) {
  // The base class is asked first, and the settings are read only if it reports the effect active
  // at this time.
  return VideoEffect::IsActive(info, time) && IsValid(info);
}

// Returns null without a device or a source frame, the source itself when nothing changes or a
// program does not build, and otherwise a new temporary frame. The order is colour, blend, mask.
std::shared_ptr<VideoFrame> ColorEditor::Render(std::shared_ptr<UniversalInfo> info,
                                                std::vector<std::shared_ptr<MediaFrame>> frames) {
  // Reset before the early returns, so the flag describes this render even when it draws nothing.
  lastRenderBaked_ = false;
  if (!info || !info->device) return nullptr;
  std::shared_ptr<VideoFrame> source = ResolveFrames(frames, nullptr);
  if (!source) return nullptr;
  Frame frame = ReadFrame(*info);
  if (!frame.Changes()) return source;
  Texture2D* texture = source->Texture();
  if (!texture || !texture->IsPackedRGBFormat()) {
    throw BVException("the colour editor needs a packed RGB texture frame", "ColorEditor::Render", __FILE__, __LINE__);
  }
  // An SDR source on the half-float canvas while the canvas is SDR: an SDR-to-HDR export lifted it
  // there to keep its light above white. It is graded as the preview shows it, on the SDR canvas,
  // not in PQ as an HDR picture would be.
  const std::shared_ptr<VideoStream> stream = info->videoStream ? info->videoStream : source->GetVideoStream();
  frame.sdrLight = texture->IsHDR() && !Texture2D::IsDefaultCanvasHDR() && stream && !stream->IsHDR();
  GLDevice* device = info->device;
  std::shared_ptr<VideoFrame> current = source;
  // RunColor sets this when its table lookup has applied the blend in the same draw. Blending
  // again below would lay the colour over the picture twice.
  bool blended = false;
  if (frame.TemperatureActive() || frame.LightsActive() || frame.AdvancedActive()) {
    current = RunColor(device, frame, current, blended);
  }
  // Table 0 asks for a blend without any lookup. The test of current keeps a failed colour pass
  // from being followed by a blend.
  if (current && frame.blend.enabled && !blended) current = DrawLookup(device, frame, current, 0, true);
  if (!current) return source;  // a program did not build

  if (GetMaskEffect()) {
    std::shared_ptr<VideoFrame> mask = RenderMaskFrame(info, texture->SizeF());
    if (mask && mask->Texture()) {
      std::shared_ptr<VideoFrame> masked = device->GetTempFrame(texture->SizeF(), texture->PixelFormat());
      GLPainter* painter = device->Painter();
      if (masked && painter->FBO()->Bind(masked)) {
        // Takes the ungraded picture, the graded one and the mask. If no mask frame or target can
        // be had, the graded picture is returned without masking.
        painter->BlendMask1(texture->TextureId(0), current->Texture()->TextureId(0), mask->Texture()->TextureId(0));
        painter->FBO()->Unbind(true);
        current = masked;
      }
    }
  }
  return current;
}

// Chooses between the table and the direct pass. The direct pass does not blend, so blended then
// stays false and Render adds the blend.
std::shared_ptr<VideoFrame> ColorEditor::RunColor(GLDevice* device, const Frame& frame,
                                                  std::shared_ptr<VideoFrame> source, bool& blended) {
  Texture2D* texture = source->Texture();
  const unsigned int features = frame.Features(texture->IsHDR());
  // The table holds the pass's result for every 8-bit colour: exact for 8-bit frames only.
  const int format = texture->PixelFormat();
  const RenderPath path = path_;
  // All conditions must hold for a table: the path asks for it, the frame is an 8-bit packed
  // format, it is not HDR, and alpha is kept. Even RenderPath::kBaked uses the direct pass when
  // one of the latter three fails.
  if ((path == RenderPath::kBaked || (path == RenderPath::kAuto && frame.WorthATable())) &&
      format >= PIXEL_FORMAT_RGB24 && format <= PIXEL_FORMAT_ABGR && !texture->IsHDR() && frame.KeepsAlpha()) {
    // Held through the draw: another editor may drop the table from the budget meanwhile.
    if (const std::shared_ptr<GLTexture3D> table = BakedTable(device, frame, features, *texture)) {
      lastRenderBaked_ = true;
      blended = frame.blend.enabled;
      return DrawLookup(device, frame, source, *table, blended);
    }
  }
  // Stays 0 for a test entry, because Features sets the test bit in place of kColorEditorHSL.
  const int hslCount = (features & kColorEditorHSL) ? static_cast<int>(frame.hsl.size()) : 0;
  char suffix[32];
  // The suffix spells out what the source is generated from, so each variant gets its own program:
  // features 0x12 with 3 entries give "_12_3". BakeLayers must build it the same way to get the
  // same program.
  std::snprintf(suffix, sizeof(suffix), "_%x_%d", features, hslCount);
  return DrawPass(device, kColorEditorProgram + std::string(suffix), kColorEditorLabel + std::string(suffix),
                  ColorEditorProgramSource(features, hslCount), source, [&](unsigned int program) {
                    SetUpColorProgram(device, program, features, frame);
                  });
}

// Returns the table once it holds all 256 layers for the current settings, and null before that.
// Each call may bake some more layers, which spreads the cost over several renders.
std::shared_ptr<GLTexture3D> ColorEditor::BakedTable(GLDevice* device, const Frame& frame, unsigned int features,
                                                     const Texture2D& source) {
  std::lock_guard<std::mutex> lock(bakeMutex_);
  // GL objects belong to a context, so a different device starts with fresh state, including a
  // cleared failed flag.
  if (!bake_ || bake_->device != device) {
    bake_ = std::make_unique<Bake>();
    bake_->device = device;
  }
  Bake& bake = *bake_;
  if (bake.failed) return nullptr;
  frame.WriteKey(features, bake.scratch);
  // Automatically, only settings that held still since the previous render are worth a table.
  const bool still = bake.scratch == bake.previousKey;
  std::swap(bake.previousKey, bake.scratch);
  const std::vector<uint8_t>& key = bake.previousKey;
  std::shared_ptr<GLTexture3D> table = bake.slot->Get();
  // Starts again at layer 0 when the inputs changed or when the budget took the table; in the
  // second case the key still matches, but the layers are gone.
  if (key != bake.key || !table) {
    bake.key = key;
    bake.layers = 0;
  }
  if (bake.layers < kBakeEdge) {
    const RenderPath path = path_;
    // While a slider is dragged the key differs on each render, so nothing is allocated or baked
    // until the same settings come a second time.
    if (path == RenderPath::kAuto && !still) return nullptr;
    if (!table) {
      table = TableBudget::Shared().Make(bake.slot);
      // Empties the queue of older errors, so that the one read after glTexImage3D belongs to this
      // allocation.
      while (glGetError() != GL_NO_ERROR) {
      }
      glBindTexture(GL_TEXTURE_3D, *table);
      // One level: the default mipmapped filter would leave the texture incomplete (reading black).
      glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kBakeEdge, kBakeEdge, kBakeEdge, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
      const GLenum error = glGetError();
      glBindTexture(GL_TEXTURE_3D, 0);
      if (error != GL_NO_ERROR) {
        // Out of memory, most likely: the pass still draws every frame.
        LogPrint(LOG_WARN, kColorEditorLogSource, __LINE__, "no room for a colour table (GL error 0x%x)", error);
        bake.failed = true;
        // Gives up the useless texture at once; this call's own reference ends with the return.
        bake.slot->Set(nullptr);
        return nullptr;
      }
    }
    // About as many lattice pixels as the frame has, so a bake costs a few frames' time.
    int count = kBakeEdge;
    if (path == RenderPath::kAuto) {
      const long long pixels = static_cast<long long>(source.Width()) * source.Height();
      // A 1920x1080 frame has 2073600 pixels, and divided by 65536 that gives 31 layers a render.
      // The ninth step adds the last 8 and returns the table in the same call. A 320x240 frame
      // would give 1, which is raised to 4, so its bake takes 64 renders.
      count = static_cast<int>(std::clamp<long long>(pixels / (kBakeEdge * kBakeEdge), 4, kBakeEdge));
    }
    // Keeps the last step inside the table: with 248 layers done, 31 becomes 8.
    count = std::min(count, kBakeEdge - bake.layers);
    if (!BakeLayers(device, frame, features, *table, bake.layers, count)) {
      LogPrint(LOG_WARN, kColorEditorLogSource, __LINE__, "the colour table cannot be drawn to");
      bake.failed = true;
      return nullptr;
    }
    bake.layers += count;
    if (bake.layers < kBakeEdge) return nullptr;
  }
  // Only a table that is about to be used counts as recently used here; a new one was already put
  // at the back by Make.
  TableBudget::Shared().Touch(bake.slot);
  return table;
}

// The limit is shared by all editors, and lowering it empties the least recently used slots at
// once.
void ColorEditor::SetTableLimit(int limit) { TableBudget::Shared().SetLimit(limit); }

// Draws with a table, a blend or both in one pass; table 0 stands for none. The result is null if
// the program does not build.
std::shared_ptr<VideoFrame> ColorEditor::DrawLookup(GLDevice* device, const Frame& frame,
                                                    const std::shared_ptr<VideoFrame>& source, unsigned int table,
                                                    bool blend) {
  const bool hdr = source->Texture()->IsHDR();
  // Modes outside 1 to 24 blend as normal (as the painter's): one program for them all.
  const int mode = !blend ? -1 : (frame.blend.mode < 1 || frame.blend.mode > 24 ? 0 : frame.blend.mode);
  const bool upper = frame.blend.upper;
  char suffix[48];
  // All values that shape the source go into the name. A table without a blend on an SDR frame,
  // with upper unset, gives "_1_-1_0_0".
  std::snprintf(suffix, sizeof(suffix), "_%d_%d_%d_%d%s", table != 0, mode, upper, hdr, frame.sdrLight ? "_sdrlight" : "");
  return DrawPass(device, kColorEditorLookupProgram + std::string(suffix),
                  kColorEditorLookupLabel + std::string(suffix),
                  ColorEditorLookupSource(table != 0, mode, upper, hdr, frame.sdrLight), source, [&](unsigned int program) {
                    if (table) {
                      // Unit 1 can be shared with the temperature table because the colour pass
                      // and the lookup are separate draws, and UnbindTables clears both targets
                      // between them.
                      glActiveTexture(GL_TEXTURE0 + kTempUnit);
                      glBindTexture(GL_TEXTURE_3D, table);
                      SetInt(program, "Table", kTempUnit);
                      glActiveTexture(GL_TEXTURE0);
                    }
                    if (blend) {
                      // The colour as an 8-bit frame holds it.
                      const GLint location = glGetUniformLocation(program, "BlendColour");
                      if (location >= 0) {
                        // Brings the byte components to the range 0 to 1: 255 becomes 1 and 51
                        // becomes 0.2.
                        glUniform4f(location, frame.blend.r / 255.0f, frame.blend.g / 255.0f, frame.blend.b / 255.0f,
                                    frame.blend.a / 255.0f);
                      }
                      SetFloat(program, "uOpacity", frame.blendOpacity);
                    }
                  });
}

// Fills the layers from first to first + count - 1 by running the colour program over a picture
// that contains each red and green pair once per layer. Returns false if the program does not
// build or the layer cannot be a render target; the caller then stops using tables on this device.
bool ColorEditor::BakeLayers(GLDevice* device, const Frame& frame, unsigned int features, unsigned int table,
                             int first, int count) {
  GLPainter* painter = device->Painter();
  if (!painter) throw BVException("the device has no painter", "ColorEditor::Render", __FILE__, __LINE__);
  // The very program a frame of the same settings runs, so the table holds its exact results.
  const int hslCount = (features & kColorEditorHSL) ? static_cast<int>(frame.hsl.size()) : 0;
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), "_%x_%d", features, hslCount);
  const std::string name = kColorEditorProgram + std::string(suffix);
  const unsigned int program = painter->GetProgram(name, kVertexTexName, GLPainter::kVertexTexSource,
                                                   (kColorEditorLabel + std::string(suffix)).c_str(),
                                                   ColorEditorProgramSource(features, hslCount).c_str());
  if (program == 0) {
    ReportUnbuiltProgram(name);
    return false;
  }
  GLint previousFramebuffer = 0;
  GLint viewport[4] = {};
  // The bake happens in the middle of a render, so the framebuffer and viewport found here are put
  // back by restore.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint framebuffer = 0;
  GLuint lattice = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenTextures(1, &lattice);
  // Each exit after the two objects are created goes through here, including the one by exception.
  // UnbindTables comes before the GL_TEXTURE_2D unbind because it makes unit 0 active, where the
  // lattice is bound.
  const auto restore = [&] {
    glBindVertexArray(0);
    UnbindTables();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &lattice);
  };
  // One layer of the identity lattice as an 8-bit picture: red and green the pixel's x and y,
  // blue the layer's code.
  std::vector<uint8_t> pixels(static_cast<size_t>(kBakeEdge) * kBakeEdge * 4);
  for (int y = 0; y < kBakeEdge; ++y) {
    for (int x = 0; x < kBakeEdge; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kBakeEdge + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[3] = 255;
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, lattice);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Reserves storage only; each layer's pixels follow through glTexSubImage2D. A row has 256 * 4 =
  // 1024 bytes, so those uploads read the same bytes if a table upload has meanwhile set the
  // alignment to 1.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBakeEdge, kBakeEdge, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, kBakeEdge, kBakeEdge);
  glUseProgram(program);
  SetInt(program, "TexSrc", 0);
  // RunColor admits only non-HDR frames to the table, so the lattice is drawn as one.
  SetInt(program, "IsHDR", 0);
  try {
    SetUpColorProgram(device, program, features, frame);
  } catch (...) {
    restore();
    throw;
  }
  glBindVertexArray(painter->VAO());
  for (int layer = first; layer < first + count; ++layer) {
    // Blue is the third byte of each four, so the loop starts at 2; red, green and alpha stay as
    // they are from layer to layer.
    for (size_t i = 2; i < pixels.size(); i += 4) pixels[i] = static_cast<uint8_t>(layer);
    // SetUpColorProgram may leave another unit active, and the upload has to reach the lattice on
    // unit 0.
    glActiveTexture(GL_TEXTURE0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBakeEdge, kBakeEdge, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, table, 0, layer);
    // One check is enough, as the layers share one format and size.
    if (layer == first && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      restore();
      return false;
    }
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
  restore();
  return true;
}

// Uploads the tables and uniforms for the features that are set. DrawPass and BakeLayers both use
// it, which keeps a baked table equal to the direct pass. The program must be in use, and the
// active texture unit is not restored.
void ColorEditor::SetUpColorProgram(GLDevice* device, unsigned int program, unsigned int features,
                                    const Frame& frame) {
  const ColorEditorFixedCurves& fixed = ColorEditorFixedCurves::Shared();
  // A table set per channel; its sign picks the set, its size the strength in percent.
  const auto bindChannelTables = [&](int up, int down, float strength, const char* sampler, const char* texture,
                                     const char* strengthName, int unit) {
    // The sets hold three consecutive tables, one each for red, green and blue. Strength 0 would
    // pick the down set, but callers come here only for a value other than 0.
    const int first = strength > 0.0f ? up : down;
    BindTable(device, program, sampler, texture, unit, 3,
              Interleave(fixed.Table(first), fixed.Table(first + 1), fixed.Table(first + 2)));
    SetFloat(program, strengthName, std::fabs(strength) / 100.0f);
  };
  // The temperature and tint values scale by 0.3; a negative value reads the Up tables.
  if (features & kColorEditorTemperature) {
    // Temperature 50 gives -15, which selects the Down tables at strength 0.15; temperature -50
    // gives 15 and the Up tables at the same strength.
    bindChannelTables(kTempUp, kTempDown, -0.3f * frame.values[kTemperature], "TempTable", "ColorEditorTempTex1D",
                      "TempStrength", kTempUnit);
  }
  if (features & kColorEditorTint) {
    bindChannelTables(kTintUp, kTintDown, -0.3f * frame.values[kTint], "TintTable", "ColorEditorTintTex1D",
                      "TintStrength", kTintUnit);
  }
  if (features & kColorEditorLightTables) {
    // Each light adds (T(x) - x) s: the five sum to C(x) - x S, C the tables' sum times their
    // strengths and S the strengths' sum.
    std::vector<double> sum(256, 0.0);
    double strengths = 0.0;
    const std::pair<int, int> lights[] = {{kHighlights, kHighlightsUp}, {kShadows, kShadowsUp},
                                          {kWhites, kWhitesUp},         {kBlacks, kBlacksUp},
                                          {kExposure, kExposureUp}};
    for (const auto& [slot, up] : lights) {
      const double value = frame.values[slot];
      if (value == 0.0) continue;
      // The table for negative values follows directly after the one for positive values.
      // Highlights 50 and shadows -20 thus sum 0.5 of table 14 and 0.2 of table 17, and S becomes
      // 0.7.
      const Table table = fixed.Table(value > 0.0 ? up : up + 1);
      const double strength = std::fabs(value) / 100.0;
      for (size_t i = 0; i < 256; ++i) sum[i] += strength * table[i] / 255.0;
      strengths += strength;
    }
    // Kept in floating point because the sum can pass 1: five lights at full strength reach up to
    // 5, which an 8-bit table would cut off.
    BindTable(device, program, "LightTable", "ColorEditorLightTex1D", kLightUnit, 1,
              std::vector<float>(sum.begin(), sum.end()));
    SetFloat(program, "LightStrength", static_cast<float>(strengths));
  }
  if (features & kColorEditorContrast) {
    const double c = frame.values[kContrast] * 0.01 * 0.5;
    // The slope is the tangent of an angle around 45 degrees. Contrast 0 gives about 1, 100 gives
    // tan 67 (about 2.36) and -100 gives tan 23 (about 0.42), so over the setting's range it stays
    // positive and finite.
    SetFloat(program, "ContrastSlope", static_cast<float>(std::tan((45.0 + 44.0 * c) / 180.0 * 3.1415926)));
  }
  if (features & kColorEditorSaturation) SetFloat(program, "SaturationGain", frame.values[kSaturation] / 100.0f);
  if (features & kColorEditorMasterCurve) {
    ColorCurveFilter(this, true, device, program, &frame.curveTables[3], "TexW", "WCurveTex1D", kMasterUnit,
                     true);
  }
  if (features & kColorEditorChannelCurves) {
    BindTable(device, program, "ChannelCurves", "ColorEditorChannelTex1D", kChannelUnit, 3,
              Interleave(frame.curveTables[0], frame.curveTables[1], frame.curveTables[2]));
    const GLint location = glGetUniformLocation(program, "ChannelCurveOn");
    // All three tables are uploaded together even if just one curve is active; these switches tell
    // the program which of them count.
    if (location >= 0) glUniform3i(location, frame.curveActive[0], frame.curveActive[1], frame.curveActive[2]);
  }
  if (features & kColorEditorHueCurves) {
    // Per entry: the saturation, hue and luma changes (the hue curve moves by half its change, backwards).
    std::vector<float> changes(256 * 3);
    for (size_t i = 0; i < 256; ++i) {
      changes[3 * i] = CurveChange(frame.curveActive[4], frame.curveTables[4], i, 1.0);
      // A table value of 255 is a full change of 1 and becomes -0.5 here, while 0 becomes 0.5.
      changes[3 * i + 1] = CurveChange(frame.curveActive[5], frame.curveTables[5], i, -0.5);
      changes[3 * i + 2] = CurveChange(frame.curveActive[6], frame.curveTables[6], i, 1.0);
    }
    BindTable(device, program, "HueCurves", "ColorEditorHueTex1D", kHueUnit, 3, changes);
  }
  // Either curve brings in the shared two-component table; the one that is off fills its component
  // with 0.
  if (features & (kColorEditorLumSatCurve | kColorEditorSatSatCurve)) {
    std::vector<float> changes(256 * 2);
    for (size_t i = 0; i < 256; ++i) {
      changes[2 * i] = CurveChange(frame.curveActive[7], frame.curveTables[7], i, 1.0);
      changes[2 * i + 1] = CurveChange(frame.curveActive[8], frame.curveTables[8], i, 1.0);
    }
    BindTable(device, program, "SatCurves", "ColorEditorSatTex1D", kSatUnit, 2, changes);
  }
  if (features & kColorEditorWheel) {
    BindTable(device, program, "WheelWeights", "ColorEditorWheelTex1D", kWheelUnit, 3,
              Interleave(fixed.Table(kWheelHighlights), fixed.Table(kWheelHighlights + 1),
                         fixed.Table(kWheelHighlights + 2)));
    // Wheels 0 to 3: shadows, halftone, highlights, shift; a wheel at its default adds nothing.
    const char* const names[4] = {"WheelShadows", "WheelHalftone", "WheelHighlights", "WheelShift"};
    for (size_t w = 0; w < 4; ++w) {
      const ColorWheelItem& item = frame.wheel.wheels[w];
      const bool on = !item.IsDefault();
      SetVec3(program, names[w], on ? item.R : 0.0f, on ? item.G : 0.0f, on ? item.B : 0.0f);
    }
  }
  if (features & (kColorEditorHSL | kColorEditorHSLTest)) {
    // Must pick the same entries as Features did, and their number must match the count that the
    // program was generated for.
    std::vector<HSLColor> entries = frame.test ? std::vector<HSLColor>{*frame.test} : frame.hsl;
    std::vector<float> hue, sat, lum, wrapBelow, wrapAbove, offsets;
    for (const HSLColor& e : entries) {
      const double centres[3] = {BandCentre(e.hue, e.hueRange, e.hueLeftGradientRange, e.hueRightGradientRange),
                                 BandCentre(e.sat, e.satRange, e.satLeftGradientRange, e.satRightGradientRange),
                                 BandCentre(e.lum, e.lumRange, e.lumLeftGradientRange, e.lumRightGradientRange)};
      const double carries[3] = {360.0, 100.0, 100.0};
      for (int axis = 0; axis < 3; ++axis) {
        // The two limits lie exactly one carry apart, centred on the band. Hue 10 with range 40
        // and no fall-offs gives -170 and 190.
        wrapBelow.push_back(static_cast<float>(centres[axis] - carries[axis] / 2.0));
        wrapAbove.push_back(static_cast<float>(centres[axis] + carries[axis] / 2.0));
      }
      AppendBand(hue, e.hue, e.hueRange, e.hueLeftGradientRange, e.hueRightGradientRange);
      AppendBand(sat, e.sat, e.satRange, e.satLeftGradientRange, e.satRightGradientRange);
      AppendBand(lum, e.lum, e.lumRange, e.lumLeftGradientRange, e.lumRightGradientRange);
      // The order hue, saturation, luma, alpha forms one vec4 per entry.
      for (int32_t offset : {e.hueOffset, e.satOffset, e.lumOffset, e.alphaOffset}) {
        offsets.push_back(static_cast<float>(offset));
      }
    }
    SetVec4Array(program, "HueBand", hue);
    SetVec4Array(program, "SatBand", sat);
    SetVec4Array(program, "LumBand", lum);
    SetVec4Array(program, "HslOffset", offsets);
    // These hold three floats per entry, one for each axis, so they go out as vec3 arrays rather
    // than through SetVec4Array.
    for (const auto& [name, values] : {std::pair{"HslWrapBelow", &wrapBelow}, std::pair{"HslWrapAbove", &wrapAbove}}) {
      const GLint location = glGetUniformLocation(program, name);
      if (location >= 0 && !values->empty()) {
        glUniform3fv(location, static_cast<GLsizei>(values->size() / 3), values->data());
      }
    }
  }
}

// An empty qualifier ends the test and brings the stored HSL entries back. The change shows from
// the next ReadFrame on, and the lock keeps that from copying a half-written entry.
void ColorEditor::SetHSLTestQualifier(const std::optional<HSLColor>& qualifier) {
  std::lock_guard<std::mutex> lock(testMutex_);
  hslTest_ = qualifier;
}

std::shared_ptr<EffectSetting<bool>> ColorEditor::GetColorBaseEnabled() { return GetSetting<bool>(baseEnabledIndex_); }
std::shared_ptr<EffectSetting<bool>> ColorEditor::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<bool>> ColorEditor::GetBaseEnabledSetting() { return GetColorBaseEnabled(); }
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetTemperatureSetting() {
  return GetSetting<ValueKey>(valueIndex_[kTemperature]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetTintSetting() { return GetSetting<ValueKey>(valueIndex_[kTint]); }
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetExposureSetting() {
  return GetSetting<ValueKey>(valueIndex_[kExposure]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetContrastSetting() {
  return GetSetting<ValueKey>(valueIndex_[kContrast]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetSaturationSetting() {
  return GetSetting<ValueKey>(valueIndex_[kSaturation]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetHighlightsSetting() {
  return GetSetting<ValueKey>(valueIndex_[kHighlights]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetShadowsSetting() {
  return GetSetting<ValueKey>(valueIndex_[kShadows]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetWhitesSetting() {
  return GetSetting<ValueKey>(valueIndex_[kWhites]);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetBlacksSetting() {
  return GetSetting<ValueKey>(valueIndex_[kBlacks]);
}
std::shared_ptr<EffectSetting<CSplineCurve>> ColorEditor::GetCurveSetting(int index) {
  // An index outside 0 to kCurveCount - 1 gives null, so callers with a computed index need to
  // check the result.
  if (index < 0 || index >= kCurveCount) return nullptr;
  return GetSetting<CSplineCurve>(curveIndex_[index]);
}
std::shared_ptr<EffectSetting<ColorWheel>> ColorEditor::GetColorWheelSetting() {
  return GetSetting<ColorWheel>(wheelIndex_);
}
std::shared_ptr<EffectSetting<HSLColors>> ColorEditor::GetHSLSetting() { return GetSetting<HSLColors>(hslIndex_); }
std::shared_ptr<EffectSetting<BlendColor>> ColorEditor::GetBlendColorSetting() {
  return GetSetting<BlendColor>(blendColorIndex_);
}
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetBlendColorOpacitySetting() {
  return GetSetting<ValueKey>(blendColorOpacityIndex_);
}
std::shared_ptr<EffectSetting<int>> ColorEditor::GetBlendModeSetting() { return GetSetting<int>(blendModeIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> ColorEditor::GetBlendOpacitySetting() {
  return GetSetting<ValueKey>(blendOpacityIndex_);
}

SmoothBezierCurve ColorEditor::GetFixedCurve(int index) { return ColorEditorFixedCurves::Shared().Get(index); }
// Fixed curves are shared by the process, so this reaches all editors. Their tables are part of
// the baked key, and a table made with the old curve is not used again for the new one.
void ColorEditor::SetFixedCurve(int index, const SmoothBezierCurve& curve) {
  ColorEditorFixedCurves::Shared().Set(index, curve);
}
