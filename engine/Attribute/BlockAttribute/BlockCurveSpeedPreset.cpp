/*
 * Stores the uuid in the base's mUuid and adds no other state.
 */
#include "Attribute/BlockAttribute/BlockCurveSpeedPreset.h"

BlockCurveSpeedPreset::BlockCurveSpeedPreset(const std::string& uuid) { mUuid = uuid; }

BlockCurveSpeedPreset::~BlockCurveSpeedPreset() = default;
