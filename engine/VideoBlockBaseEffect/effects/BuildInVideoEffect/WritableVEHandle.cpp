/*
 * Compiles and draws a shader body held in a text setting, and stores that body with its pictures
 * in a folder. RebuildProgram compares the text with sourceCache_ and compiles only on a
 * difference; EnsureProgram supplies the default body when no program came out of it. Render runs
 * both in that order, but calls RebuildProgram only when dirty_ is set, so a changed text reaches
 * the screen through GetShaderSource or through something that sets the flag. Settings are found
 * by position: the first four may be pictures, and the last is the text.
 */
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/WritableVEHandle.h"

#include <epoxy/gl.h>

#include <filesystem>
#include <rapidjson/document.h>
#include <system_error>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/SettingResource.h"
#include "fs/BoundedJson.h"

namespace {

constexpr const char* kWritableVEHandleLogSource = "VideoBlockBaseEffect/effects/BuildInVideoEffect/WritableVEHandle";

// No separator, no "." or "..": the name stays inside the folder it is joined to.
bool IsPlainName(const std::string& name) {
  // Both slash kinds are refused on every platform. "glow.png" passes, while "../glow.png", "a\b"
  // and an empty name don't.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsRegularFile(const std::string& path) {
  // With the error_code overload, a path that is missing or can't be examined gives false instead
  // of an exception.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// An empty string can mean an empty file or a failed read, so callers must look at ok to tell them
// apart.
std::string ReadWholeFile(const std::string& path, bool& ok) {
  ok = false;
  try {
    FileOperations::File file;
    file.Open(path, "rb");
    const int64_t size = file.Size();
    std::unique_ptr<char[]> data = file.ReadAll();
    ok = true;
    // The length comes from the file size, so zero bytes inside the file don't cut the text short.
    return data ? std::string(data.get(), static_cast<size_t>(size)) : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

// Through the setting's undoable command when the effect sits in a block (which keeps the undo
// history); a free-standing effect has none, so the value is set directly.
template <typename T>
void SetUndoable(Effect& effect, EffectSetting<T>& setting, const T& value) {
  // Both branches write at time zero, the same time at which ShaderText and the folder methods
  // read.
  if (effect.GetBlockAttribute()) {
    setting.SetValueCmd(kTimeZero, value);
  } else {
    setting.SetValue(kTimeZero, value);
  }
}

}  // namespace

WritableVEHandle::WritableVEHandle(std::shared_ptr<ShaderVideoEffectResource> resource, MediaAttribute* owner,
                                   bool createSettings)
    : VideoEffectHandle(resource, owner, createSettings), sourceCache_(GetDefaultShaderBody()) {
  // Input 0 is the effect's own frame, so the samplers from the options move up by one, matching
  // Render, which binds the other frames from unit 1. A clone gets the entry here too, but
  // TakeSettingClones then replaces the whole list, so it isn't doubled.
  samplerTypes_.insert(samplerTypes_.begin(), kSampler2D);
  if (!createSettings) return;  // a clone takes its settings from the effect it copies
  // The last setting made from the options gives way to the text setting added below, which must
  // stay last because ShaderText and LoadFromFolder take list.back().
  if (!settings.empty()) settings.pop_back();
  auto shader = std::make_shared<EffectSetting<std::string>>(
      REFERENCE_SOURCE_BLOCK_TIME, TimeKey(static_cast<double>(GetEffectDurationSetting())),
      std::string(GetDefaultShaderBody()), nullptr, nullptr, nullptr, this);
  AddSetting(shader);
  shader->SetBaseInfo("custom_shader", "Shader", "");
}

WritableVEHandle::~WritableVEHandle() = default;

std::shared_ptr<Effect> WritableVEHandle::Clone(MediaAttribute* owner) {
  auto clone = std::make_shared<WritableVEHandle>(ShaderResource(), owner, false);
  clone->SetVisible(IsVisible());
  clone->SetTitle(GetTitle());
  clone->TakeSettingClones(*this);
  // Export renders clones: they must draw this text, not the default body.
  clone->dirty_ = true;
  return clone;
}

bool WritableVEHandle::Copy(std::shared_ptr<Effect> source) {
  const bool result = VideoEffectHandle::Copy(source);
  // A source of another class still goes through the base copy; only the cached text and the flag
  // are left as they were.
  if (auto other = std::dynamic_pointer_cast<WritableVEHandle>(source)) {
    sourceCache_ = other->sourceCache_;
    dirty_ = other->dirty_;
  }
  return result;
}

bool WritableVEHandle::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  const bool result = VideoEffectHandle::ValueCopy(source, sourceDuration);
  if (auto other = std::dynamic_pointer_cast<WritableVEHandle>(source)) {
    sourceCache_ = other->sourceCache_;
    dirty_ = other->dirty_;
  }
  return result;
}

// Gives an empty string both for an empty body and when the last setting holds no text.
std::string WritableVEHandle::ShaderText() {
  std::vector<std::shared_ptr<EffectSettingBase>> list = GetSettings();
  if (list.empty()) return std::string();
  auto text = std::dynamic_pointer_cast<EffectSetting<std::string>>(list.back());
  return text ? text->GetValue(kTimeZero) : std::string();
}

void WritableVEHandle::RebuildProgram(std::string* log) {
  const std::string text = ShaderText();
  if (text == sourceCache_) return;
  // Deleting and compiling need the GL context to be current, so this may only run on the render
  // thread.
  if (program_ != 0) glDeleteProgram(program_);
  program_ = 0;
  // A new text allows the default body one more attempt, in case this one gives no program.
  defaultTried_ = false;
  // Stored before the size check and the compile, so a refused or failing body counts as seen and
  // isn't compiled again on the next call with the same text.
  sourceCache_ = text;
  if (text.empty()) return;
  if (text.size() > kMaxShaderBodyBytes) {
    LogPrint(LOG_ERR, kWritableVEHandleLogSource, __LINE__, "shader body too large (%zu bytes, at most %zu)", text.size(),
             kMaxShaderBodyBytes);
    if (log) *log += "shader body too large";
    return;
  }
  const std::string fragment = BuildShaderFragmentSource(text.data(), text.size(), samplerTypes_);
  std::string messages;
  program_ = CompileShaderProgram(GetShaderVertexSource(), fragment.c_str(), &messages);
  if (program_ == 0) LogPrint(LOG_WARN, kWritableVEHandleLogSource, __LINE__, "custom shader does not compile: %s", messages.c_str());
  // Messages are passed on after a successful compile as well, so a non-empty log alone doesn't
  // mean failure.
  if (log) *log += messages;
}

void WritableVEHandle::EnsureProgram() {
  // The flag limits the default body to one attempt per text. Without it, a default that fails to
  // compile would be compiled again on every frame.
  if (program_ != 0 || defaultTried_) return;
  defaultTried_ = true;
  const char* body = GetDefaultShaderBody();
  const std::string fragment = BuildShaderFragmentSource(body, std::char_traits<char>::length(body), samplerTypes_);
  program_ = CompileShaderProgram(GetShaderVertexSource(), fragment.c_str(), nullptr);
}

std::string WritableVEHandle::GetShaderSource(GLDevice*, bool& hasSource) {
  std::string log;
  // The log stays empty when the text equals the cached one, since RebuildProgram then returns
  // before compiling.
  RebuildProgram(&log);
  hasSource = program_ != 0;
  return log;
}

std::shared_ptr<VideoFrame> WritableVEHandle::Render(std::shared_ptr<UniversalInfo> info,
                                                     std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  if (device == nullptr) return nullptr;
  GLPainter* painter = device->Painter();
  // Also the fallback result: the later failures return this frame, so the effect drops out of the
  // picture instead of blanking it.
  std::shared_ptr<VideoFrame> source = PassThroughFrame(device, frames, false, nullptr);
  std::vector<std::weak_ptr<MediaFrame>> weak(frames.begin(), frames.end());
  const bool hdr = ShaderInputsHaveHDR(weak);
  if (dirty_) {
    // Emptying the cache makes any non-empty text differ from it, which forces a compile even if
    // the text was copied along with its cache.
    sourceCache_.clear();
    RebuildProgram(nullptr);
    dirty_ = false;
  }
  EnsureProgram();
  if (program_ == 0 || painter == nullptr || painter->FBO() == nullptr) return source;
  std::shared_ptr<VideoFrame> target = NewTarget(device, info->CanvasSize(), PIXEL_FORMAT_RGBA);
  if (!target) return source;

  ShaderInputs inputs;
  FillShaderInputs(inputs, *info);
  // Must come before the uniforms and the draw: glUniform writes to the program in use, and
  // DrawShaderQuad draws with whichever one is current.
  glUseProgram(program_);
  SetShaderInputUniforms(program_, inputs);
  SetSettingUniforms(program_, GetSettings(), TimeKey(info->times[3]));
  SetIsHDRUniform(program_, hdr);
  // Unit 0 is skipped when there is no source, but the remaining frames still start at unit 1, so
  // the inputs keep their numbers.
  if (source) BindShaderTexture(program_, source->Texture(), 0);
  BindShaderTextures(program_, frames, 1);
  if (!DrawShaderQuad(*painter, *painter->FBO(), *target)) return source;
  return target;
}

void WritableVEHandle::SaveToFolder(const std::string& folder, const std::string& name) {
  // The name becomes both a folder and a file name, so it is checked before anything touches the
  // disk.
  if (!IsPlainName(name)) {
    throw BVException("a shader effect folder needs a plain name", "SaveShaderFolder", __FILE__, __LINE__);
  }
  const std::string dir = folder + "/" + name;
  std::error_code error;
  // The error isn't examined here; a folder that couldn't be made shows up when the shader file is
  // opened in it.
  std::filesystem::create_directories(dir, error);
  rapidjson::Document doc(rapidjson::kObjectType);
  auto& allocator = doc.GetAllocator();
  std::vector<std::shared_ptr<EffectSettingBase>> list = GetSettings();
  for (size_t i = 0; i < 4 && i < list.size(); ++i) {
    auto picture = std::dynamic_pointer_cast<EffectSetting<SettingResource>>(list[i]);
    if (!picture) continue;
    const std::string path = picture->GetValue(kTimeZero).path;
    // Only files are copied: a folder or device named here is no picture.
    if (path.empty() || !IsRegularFile(path)) continue;
    const std::string fileName = FileOperations::GetFileName(path);
    FileOperations::Copy(path, dir + "/" + fileName);
    // The number is the setting's position, not a count of saved files. If only the first and
    // third settings hold pictures, the keys are "file1" and "file3", so loading puts each back in
    // its place.
    const std::string key = "file" + std::to_string(i + 1);
    // Passing the allocator makes rapidjson copy both strings, which is needed because key and
    // fileName end with this loop pass.
    doc.AddMember(rapidjson::Value(key.c_str(), allocator), rapidjson::Value(fileName.c_str(), allocator), allocator);
  }
  const std::string text = ShaderText();
  const std::string shaderName = name + ".glsl";
  FileOperations::File shaderFile;
  shaderFile.Open(dir + "/" + shaderName, "wb");
  // An empty body still leaves an empty .glsl file, so the "shader" entry always has a file behind
  // it.
  if (!text.empty()) shaderFile.Write(text.data(), 1, text.size());
  shaderFile.Close();
  doc.AddMember("shader", rapidjson::Value(shaderName.c_str(), allocator), allocator);
  // Written last, so a copy or shader write that throws leaves no new configure.json naming files
  // that aren't there.
  const std::string json = CompactJsonText(doc);
  FileOperations::File configure;
  configure.Open(dir + "/configure.json", "wb");
  configure.Write(json.data(), 1, json.size());
  configure.Close();
}

void WritableVEHandle::LoadFromFolder(const std::string& folder) {
  bool ok = false;
  const std::string json = ReadWholeFile(folder + "/configure.json", ok);
  if (!ok) return;
  rapidjson::Document doc;
  // Up to this point nothing has changed: a missing or malformed configure.json leaves the
  // settings and dirty_ alone.
  if (!json::ParseBounded(doc, json).empty() || !doc.IsObject()) return;
  std::vector<std::shared_ptr<EffectSettingBase>> list = GetSettings();
  for (size_t i = 0; i < 4 && i < list.size(); ++i) {
    const std::string key = "file" + std::to_string(i + 1);
    auto member = doc.FindMember(key.c_str());
    // Each entry stands on its own, so a missing or unusable one keeps that picture's current
    // value and the rest still load.
    if (member == doc.MemberEnd() || !member->value.IsString()) continue;
    const std::string fileName = member->value.GetString();
    if (!IsPlainName(fileName)) continue;
    const std::string path = folder + "/" + fileName;
    auto picture = std::dynamic_pointer_cast<EffectSetting<SettingResource>>(list[i]);
    if (!picture || !FileOperations::Exists(path)) continue;
    // Starts from the current value so that only the path changes and the resource's other fields
    // survive.
    SettingResource value = picture->GetValue(kTimeZero);
    value.path = path;
    SetUndoable(*this, *picture, value);
  }
  auto shader = doc.FindMember("shader");
  if (shader != doc.MemberEnd() && shader->value.IsString() && IsPlainName(shader->value.GetString()) && !list.empty()) {
    const std::string path = folder + "/" + shader->value.GetString();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    auto text = std::dynamic_pointer_cast<EffectSetting<std::string>>(list.back());
    // The size is tested before reading, so an oversized body is never pulled into memory. A file
    // of exactly kMaxShaderBodyBytes is accepted, as in RebuildProgram.
    if (!error && size <= kMaxShaderBodyBytes && text) {
      bool read = false;
      const std::string body = ReadWholeFile(path, read);
      if (read) SetUndoable(*this, *text, body);
    } else if (!error && size > kMaxShaderBodyBytes) {
      LogPrint(LOG_ERR, kWritableVEHandleLogSource, __LINE__, "shader body too large: %s", path.c_str());
    }
  }
  // Compiling has to wait for the render thread, so the load only sets the flag and the next
  // Render does the work.
  dirty_ = true;
}
