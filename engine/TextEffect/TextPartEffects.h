#pragma once
// Registers the text part effects (base information, colour, border, shadow and background
// layers) as the makers of the text item's child kinds. Called once at set-up, before the
// first text item makes its children.
void RegisterTextPartEffects();
