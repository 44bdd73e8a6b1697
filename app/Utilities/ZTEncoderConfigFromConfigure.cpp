#include "Utilities/ZTEncoderConfigFromConfigure.h"

#include <optional>

#include "Base/CJsonConfigurations.h"
#include "Base/SerializationBase.h"
#include "Base/StoreNotice.h"
#include "EnhanceTask/CZentiqData.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "Utilities/ZTUtilities.h"
#include "fs/ApplicationFolders.h"

std::shared_ptr<IEncoderConfig> ZTEncoderConfigFromConfigure(CJsonConfigurations* store, bool hdr) {
  const std::string path = ZTApplicationDataFolder() + "/enConfig.json";
  auto config = CreateEncoderConfig(path);
  if (!config) return nullptr;
  // The saved configuration, once there is one, is the user's; the stored keys stand in for it
  // until then.
  if (SerializationBase::FileExists(path)) {
    // The reader would take a document of another shape as an empty configuration, and the next
    // save would replace the user's export settings unread: such a file goes aside too.
    std::optional<StoreNotice> unread = LoadOwnStore(*config, path, "Your export settings", &EncoderConfigFormError);
    if (!unread) {
      if (hdr) config->SetHDR(true);
      return config;
    }
    ZTLogPrint(3, __FILE__, __LINE__, "Load encoder config file failed. %s", unread->reason.c_str());
    if (std::shared_ptr<CZentiqData> data = CZentiqData::GetInstance()) data->AddStoreNotice(std::move(*unread));
    config = CreateEncoderConfig(path);
    if (!config) return nullptr;
  }
  if (store) {
    // Missing keys read as -1 and leave the defaults; the container first, as it decides which
    // codecs are offered.
    if (const int value = store->GetInt("EncodeVideoFormat", -1); value >= 0) config->SetFormat(static_cast<MEDIA_FORMAT>(value));
    if (const int value = store->GetInt("EncodeVideoCodec", -1); value >= 0) config->SetVideoCodec(static_cast<VIDEO_CODEC>(value));
    if (const int value = store->GetInt("EncodeVideoACodec", -1); value >= 0) config->SetAudioCodec(static_cast<AUDIO_CODEC>(value));
  }
  if (hdr) config->SetHDR(true);
  return config;
}
