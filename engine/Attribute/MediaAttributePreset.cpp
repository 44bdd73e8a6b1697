#include "Attribute/MediaAttributePreset.h"

#include "Attribute/EffectPreset.h"

MediaAttributePreset::MediaAttributePreset() = default;

MediaAttributePreset::~MediaAttributePreset() = default;
