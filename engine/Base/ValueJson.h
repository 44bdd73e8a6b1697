#pragma once
// JSON forms of the base value types, so every document spells them the same way:
//   ValueKey  a number (always written with a fraction or exponent)
//   PairF     {"x": number, "y": number}
//   Rational  the exact value as a number when it holds one, else [numerator, denominator]
//   ColorRGBA {"r","g","b","a"}, each a number
//   LocalDateTime  {"y","m","d","h","min","s"} of integers
// Writers overwrite the target and return it; members use the document's allocator.
// Readers check the whole form before assigning anything and leave the target unchanged,
// silently, when the JSON does not match. A number counts as a double only when it was
// written with a fraction or an exponent (25.0, not 25).
// Threads: free functions; a document is used by one thread at a time.

#include <rapidjson/fwd.h>

#include <string>

#include "Base/ColorRGBA.h"
#include "Base/LogSink.h"
#include "Base/PairF.h"
#include "Base/Rational.h"
#include "Base/ValueKey.h"

rapidjson::Value& WriteValueKeyJson(rapidjson::Value& target, const ValueKey& value);
rapidjson::Value& WritePairFJson(rapidjson::Value& target, const PairF& value, rapidjson::Document& document);
rapidjson::Value& WriteRationalJson(rapidjson::Value& target, const Rational& value, rapidjson::Document& document);
rapidjson::Value& WriteColorRGBAJson(rapidjson::Value& target, const ColorRGBA& value, rapidjson::Document& document);
rapidjson::Value& WriteLocalDateTimeJson(rapidjson::Value& target, const LocalDateTime& value,
                                         rapidjson::Document& document);

void ReadValueKeyJson(const rapidjson::Value& source, ValueKey& value);
void ReadPairFJson(const rapidjson::Value& source, PairF& value);
// Takes both forms the writer produces: [numerator, denominator] of 32-bit integers (stored
// unchanged, no exact value) or a double (a Rational made from it, exact value held).
void ReadRationalJson(const rapidjson::Value& source, Rational& value);
void ReadColorRGBAJson(const rapidjson::Value& source, ColorRGBA& value);
void ReadLocalDateTimeJson(const rapidjson::Value& source, LocalDateTime& value);

// The compact text of a JSON value (no spaces); empty when it cannot be written (a NaN or an
// infinite number).
std::string CompactJsonText(const rapidjson::Value& value);
