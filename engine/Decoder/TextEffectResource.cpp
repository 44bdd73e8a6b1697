/*
 * Defines the defaulted constructor and destructor outside the class body.
 */
#include "Decoder/TextEffectResource.h"

TextEffectResource::TextEffectResource() = default;
TextEffectResource::~TextEffectResource() = default;
