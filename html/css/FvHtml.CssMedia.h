#pragma once
// @media preludes decided once at parse time from the viewport width and the screen size: the
// viewer is a screen with a device pixel ratio of 1, a light colour scheme, no hover and a fine
// pointer. Pure functions; nothing raises; any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

class THtmlCssStylesheet;

// What a sheet is built for: its sheet and the metrics media queries compare with.
struct THtmlCssBuildContext {
  THtmlCssStylesheet* Sheet = nullptr;
  float ViewportWidth = 0;
  float DeviceWidth = 0;   // the screen width, or the viewport width when none is known
  float DeviceHeight = 0;  // the screen height, or 0
};

bool EvaluateMediaPrelude(const THtmlCssBuildContext& AContext, QStringView APrelude);
QStringList SplitMediaQueryList(QStringView AText, QChar ASeparator);
QStringList ExtractMediaFeatureGroups(QStringView AText);
bool EvaluateMediaFeature(const THtmlCssBuildContext& AContext, QStringView AFeature);
bool MediaMetricByName(const THtmlCssBuildContext& AContext, QStringView AName, float& AValue);
bool CompareMediaRange(float ALeft, float ARight, QStringView AOperator);
bool CompareMediaLength(float AMetric, QStringView AName, QStringView AValue);
bool ParseMediaResolution(QStringView AText, float& ADppx);
