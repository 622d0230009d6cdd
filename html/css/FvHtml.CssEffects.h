#pragma once
// Visual effects: transforms reduced to one translation, scale, rotation and skew; the
// transform origin; blur, brightness and grayscale filters; inset() clip paths; angles.
// Pure functions; nothing raises; any thread.

#include <QStringView>

// Degrees from deg, grad, rad, turn or a bare number; not normalised.
float ParseCssAngle(QStringView AText, float AFallback);

struct THtmlTransformSummary {
  float TranslateX = 0, TranslateY = 0;
  float ScaleX = 1, ScaleY = 1;
  float Rotation = 0;
  float SkewX = 0, SkewY = 0;
};
// Translations and rotations add up, scales multiply; true when the result is not the identity.
bool TryParseTransform(QStringView AValue, THtmlTransformSummary& ASummary);
bool TryParseOriginComponent(QStringView AText, bool AHorizontal, float& AValue, bool& AIsPercent);
bool TryParseTransformOrigin(QStringView AValue, float& AX, float& AY, bool& AXIsPercent, bool& AYIsPercent);

struct THtmlClipInset {
  float Top = 0, Right = 0, Bottom = 0, Left = 0;
  bool TopIsPercent = false, RightIsPercent = false, BottomIsPercent = false, LeftIsPercent = false;
};
bool ParseClipInsetComponent(QStringView AText, float& AValue, bool& AIsPercent);
bool TryParseClipPathInset(QStringView AValue, THtmlClipInset& AInset);
// True when the blur, brightness and grayscale have some effect.
bool TryParseFilter(QStringView AValue, float& ABlur, float& ABrightness, float& AGrayscale);
