#pragma once
// Easing curves: turn a linear progress in 0..1 into an eased progress. The easing type is a
// SettingInterpolationType from 240 (linear: progress unchanged) to 270: ten families of an
// in, an out and an in-out form, type = 241 + 3·family + form.
// Every curve first clamps its progress to 0..1 (values within 1e-9 of an end, and NaN
// below, snap to that end); the in-out forms split at exactly 0.5.
// Threads: free functions without shared state.

#include "Base/ValueKey.h"

// The curve of the type applied to t; t unchanged and unclamped for 240 and for any type
// outside 241..270.
ValueKey EaseValue(const ValueKey& t, int type);
// Swaps the in and out forms of a family (for keyframes copied into reversed time); linear
// and the in-out forms stay.
int MirrorEaseType(int type);
// from when t is tolerantly at most 0, to when at least 1, else the eased blend.
ValueKey EaseBetween(const ValueKey& from, const ValueKey& to, const ValueKey& t, int type);
// 3t² - 2t³ of the clamped progress.
ValueKey SmoothStep(ValueKey t);
ValueKey SmoothStepBetween(const ValueKey& from, const ValueKey& to, const ValueKey& t);

ValueKey EaseInSine(ValueKey t);
ValueKey EaseOutSine(ValueKey t);
ValueKey EaseInOutSine(ValueKey t);
ValueKey EaseInQuad(ValueKey t);
ValueKey EaseOutQuad(ValueKey t);
ValueKey EaseInOutQuad(ValueKey t);
ValueKey EaseInCubic(ValueKey t);
ValueKey EaseOutCubic(ValueKey t);
ValueKey EaseInOutCubic(ValueKey t);
ValueKey EaseInQuart(ValueKey t);
ValueKey EaseOutQuart(ValueKey t);
ValueKey EaseInOutQuart(ValueKey t);
ValueKey EaseInQuint(ValueKey t);
ValueKey EaseOutQuint(ValueKey t);
ValueKey EaseInOutQuint(ValueKey t);
ValueKey EaseInExpo(ValueKey t);
ValueKey EaseOutExpo(ValueKey t);
ValueKey EaseInOutExpo(ValueKey t);
ValueKey EaseInCirc(ValueKey t);
ValueKey EaseOutCirc(ValueKey t);
ValueKey EaseInOutCirc(ValueKey t);
ValueKey EaseInBack(ValueKey t);
ValueKey EaseOutBack(ValueKey t);
ValueKey EaseInOutBack(ValueKey t);
ValueKey EaseInElastic(ValueKey t);
ValueKey EaseOutElastic(ValueKey t);
ValueKey EaseInOutElastic(ValueKey t);
ValueKey EaseInBounce(ValueKey t);
ValueKey EaseOutBounce(ValueKey t);
ValueKey EaseInOutBounce(ValueKey t);
