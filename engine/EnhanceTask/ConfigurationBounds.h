#pragma once
// The bounds of the numbers in the configuration store (config.json) that go to a library as
// they are: the decoder's thread count, picture sizes, tile sizes, durations. The program writes
// them within these bounds (most only as their defaults); a file holding one outside them is no
// file of ours and is kept aside at start-up as any unreadable store.

#include <rapidjson/fwd.h>

#include <string>

// Empty when every bounded key of root, where present as a number, is within its bounds;
// otherwise StoreFormFault's words on the first that is not. Other kinds are left to the getters,
// which answer their defaults for them.
std::string ConfigurationFormError(const rapidjson::Value& root);
