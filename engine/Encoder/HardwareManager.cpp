#include "Encoder/HardwareManager.h"

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"

namespace HardWare {

namespace {

bool HasAll(const rapidjson::Value& element, std::initializer_list<const char*> keys) {
  if (!element.IsObject()) return false;
  for (const char* key : keys)
    if (!element.HasMember(key)) return false;
  return true;
}

// A member of another JSON type than the format's counts as missing, so the element is skipped.
bool ReadDevice(const rapidjson::Value& element, HardwareDevStruct& device) {
  if (!HasAll(element, {"DevName", "DevCmy", "DevType", "DevVer", "DevPhyType"})) return false;
  if (!element["DevName"].IsString() || !element["DevCmy"].IsString() || !element["DevType"].IsInt() ||
      !element["DevVer"].IsString() || !element["DevPhyType"].IsInt())
    return false;
  device.DevName = element["DevName"].GetString();
  device.DevCmy = element["DevCmy"].GetString();
  device.DevType = element["DevType"].GetInt();
  device.DevVer = element["DevVer"].GetString();
  device.DevPhyType = element["DevPhyType"].GetInt();
  return true;
}

bool ReadInfo(const rapidjson::Value& element, hardwareInfo& info) {
  if (!HasAll(element, {"codec", "res", "dec", "enc", "index"})) return false;
  if (!element["codec"].IsString() || !element["res"].IsString() || !element["dec"].IsBool() ||
      !element["enc"].IsBool() || !element["index"].IsInt())
    return false;
  info.codec = element["codec"].GetString();
  info.res = element["res"].GetString();
  info.dec = element["dec"].GetBool();
  info.enc = element["enc"].GetBool();
  info.index = element["index"].GetInt();
  return true;
}

void ReadDevices(const rapidjson::Value& value, const char* key, std::vector<HardwareDevStruct>& list) {
  auto found = value.FindMember(key);
  if (found == value.MemberEnd() || !found->value.IsArray()) return;
  for (const auto& element : found->value.GetArray()) {
    HardwareDevStruct device;
    if (ReadDevice(element, device)) list.push_back(device);
  }
}

rapidjson::Value String(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

rapidjson::Value WriteDevices(const std::vector<HardwareDevStruct>& list, rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value array(rapidjson::kArrayType);
  for (const auto& device : list) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("DevName", String(device.DevName, doc), allocator);
    object.AddMember("DevCmy", String(device.DevCmy, doc), allocator);
    object.AddMember("DevType", device.DevType, allocator);
    object.AddMember("DevVer", String(device.DevVer, doc), allocator);
    object.AddMember("DevPhyType", device.DevPhyType, allocator);
    array.PushBack(object, allocator);
  }
  return array;
}

}  // namespace

void HardwareManager::Load(const std::string& path) {
  std::lock_guard<std::mutex> lock(mMutex);
  mPath = path;
  if (!FileOperations::Exists(path)) {
    mDocument = std::make_unique<rapidjson::Document>(rapidjson::kObjectType);
    return;
  }
  try {
    SerializationBase::Load(path, FileOrigin::OwnStore);
  } catch (const BVException& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "loading %s failed : %s", path.c_str(), e.what());
    mDocument = std::make_unique<rapidjson::Document>(rapidjson::kObjectType);
  }
}

void HardwareManager::Save() {
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mDocument || mPath.empty()) return;
  try {
    SaveFile(mPath);
  } catch (const BVException& e) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "HardwareManager failed to %s : %s", mPath.c_str(), e.what());
  }
}

rapidjson::Value HardwareManager::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value root(rapidjson::kObjectType);
  root.AddMember("DevVecotr", WriteDevices(mDevices, doc), allocator);
  root.AddMember("OpenCL", WriteDevices(mOpenCLDevices, doc), allocator);
  root.AddMember("OpenGL", WriteDevices(mOpenGLDevices, doc), allocator);
  root.AddMember("Vulkan", WriteDevices(mVulkanDevices, doc), allocator);
  rapidjson::Value cards(rapidjson::kObjectType);
  for (const auto& card : std::vector<std::shared_ptr<DisCardHardware>>(mCards)) {
    rapidjson::Value infos(rapidjson::kArrayType);
    for (const auto& info : card->infos) {
      rapidjson::Value object(rapidjson::kObjectType);
      object.AddMember("codec", String(info.codec, doc), allocator);
      object.AddMember("res", String(info.res, doc), allocator);
      object.AddMember("dec", info.dec, allocator);
      object.AddMember("enc", info.enc, allocator);
      object.AddMember("index", info.index, allocator);
      infos.PushBack(object, allocator);
    }
    cards.AddMember(String(card->device.DevName, doc), infos, allocator);
  }
  root.AddMember("cardInfo", cards, allocator);
  return root;
}

void HardwareManager::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  ReadDevices(value, "DevVecotr", mDevices);
  ReadDevices(value, "OpenCL", mOpenCLDevices);
  ReadDevices(value, "OpenGL", mOpenGLDevices);
  ReadDevices(value, "Vulkan", mVulkanDevices);
  auto cards = value.FindMember("cardInfo");
  if (cards == value.MemberEnd() || !cards->value.IsObject()) return;
  for (const auto& member : cards->value.GetObject()) {
    auto card = std::make_shared<DisCardHardware>();
    std::string name(member.name.GetString(), member.name.GetStringLength());
    if (name == "DXVA") {
      card->device.DevName = "DXVA";
      card->device.DevType = 4;
    } else {
      for (const auto& device : mDevices) {
        if (device.DevName == name) {
          card->device = device;
          break;
        }
      }
    }
    if (member.value.IsArray()) {
      for (const auto& element : member.value.GetArray()) {
        hardwareInfo info;
        if (ReadInfo(element, info)) card->infos.push_back(info);
      }
    }
    mCards.push_back(card);
  }
}

std::vector<HardwareDevStruct>* HardwareManager::DeviceList(int kind) {
  switch (kind) {
    case kDevices: return &mDevices;
    case kOpenCL: return &mOpenCLDevices;
    case kVulkan: return &mVulkanDevices;
    case kOpenGL: return &mOpenGLDevices;
    default: return nullptr;
  }
}

std::vector<HardwareDevStruct> HardwareManager::GetDevices(int kind) const {
  auto* list = const_cast<HardwareManager*>(this)->DeviceList(kind);
  return list ? *list : std::vector<HardwareDevStruct>{};
}

void HardwareManager::SetDevices(const std::vector<HardwareDevStruct>& devices, int kind) {
  if (auto* list = DeviceList(kind)) *list = devices;
}

bool HardwareManager::UpdateDevices(const std::vector<HardwareDevStruct>& devices) {
  bool same = devices.size() == mDevices.size();
  for (const auto& known : mDevices) {
    if (!same) break;
    bool found = false;
    for (const auto& device : devices) found = found || (device.DevName == known.DevName && device.DevVer == known.DevVer);
    same = found;
  }
  if (!same) mDevices = devices;
  return same;
}

}  // namespace HardWare
