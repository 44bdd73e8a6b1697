#pragma once
// The "video" and "audio" objects of the export configuration's JSON, and the restore that runs
// when a configuration is initialised: settle the container, apply the last choices remembered in
// the configuration store ("EncodeVideo*" keys for a source with video, "EncodeAudio*" for audio
// only), then apply the configuration stored at the storage path. Every choice goes through the
// ordinary setters, so what the current container, codec or source refuses is left as it was.
//
// Threads: on the thread that initialises the configuration. The only shared state is the
// process-wide set of refused key=value texts behind ReportUnsupportedSetting, under its mutex.

#include <rapidjson/fwd.h>

#include <string>

class EncoderConfig;

rapidjson::Value SerializeVideo(EncoderConfig& config, rapidjson::Document& doc);
rapidjson::Value SerializeAudio(EncoderConfig& config, rapidjson::Document& doc);
// Store the members straight into the fields. A missing required member, or one of another
// type, makes the configuration empty (its three durations 0) and nothing of the object is read.
void UnserializeVideo(EncoderConfig& config, const rapidjson::Value& value);
void UnserializeAudio(EncoderConfig& config, const rapidjson::Value& value);

void RestoreStoredSettings(EncoderConfig& config);
void RestoreFormat(EncoderConfig& config);
void RestoreFromConfiguration(EncoderConfig& config);
void RestoreFromStoredConfig(EncoderConfig& config);
bool HasAnyDuration(EncoderConfig& config);
// Warns once per process for each refused key and value.
void ReportUnsupportedSetting(const std::string& key, int value, bool accepted);
