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
#include <vector>

class EncoderConfig;

// One member of a saved form: its key, the JSON kind the writer gives it, and whether a reader
// needs it (an optional member is read only when present with its kind).
enum class JsonKind { Bool, Int, Number, Rational, String, Object };
inline constexpr double kUnboundedMember = 1e300;
// The largest time (ms) and picture side a saved export setting may hold.
inline constexpr double kMaxStoredTimeMs = 1e10;  // some 115 days
inline constexpr double kMaxStoredPictureSide = 65536;
// A number (or a fraction's value) outside [min, max] is not the writer's either: the numbers
// go to the encoders and the muxer as they are.
struct MemberForm {
  const char* key;
  JsonKind kind;
  bool required;
  double min = -kUnboundedMember;
  double max = kUnboundedMember;
};
// Empty when object has every required member of forms with its kind (and, with optionalToo, every
// optional member that is present too); otherwise what is wrong with the first member that is
// not so, in plain words ("\"bitrate\" of \"video\" is not a whole number"). within names object
// in the words; null for the document itself.
std::string MemberFormFault(const rapidjson::Value& object, const std::vector<MemberForm>& forms, const char* within,
                            bool optionalToo);
// The members of the "video" and "audio" objects.
const std::vector<MemberForm>& VideoMemberForms();
const std::vector<MemberForm>& AudioMemberForms();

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
