#pragma once
// The export settings as one value: what the export settings area shows and what a new task
// encodes with come from here, so the two can never disagree.
//
// Threads: main thread (the settings file is rewritten there by every rebuild of the lists).

#include <memory>

class CJsonConfigurations;
class IEncoderConfig;

// The saved encoder configuration file "enConfig.json" of the application data folder when there
// is one, else the stored choices ("EncodeVideoFormat", "EncodeVideoCodec", "EncodeVideoACodec")
// over the defaults; then made HDR-capable when hdr is set. The answer is bound to that file:
// SaveToFile rewrites it. Null only when no configuration can be made.
std::shared_ptr<IEncoderConfig> ZTEncoderConfigFromConfigure(CJsonConfigurations* store, bool hdr);
