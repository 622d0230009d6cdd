/*
 * Holds one working palette and distributes it to the ribbon and the registered clients. The
 * colour and thickness setters ignore an unchanged value, then write the palette, save it in the
 * slot of the current style and push. The face colour is pushed too but lies outside the palette
 * and its slots. Receivers are handed the styler itself and read the values from it.
 */
#include "controls/ribbon/ombRibbon.Styler.h"

#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <algorithm>
#include <cmath>

TOmbRibbonStyler::TOmbRibbonStyler(QObject* AParent) : QObject(AParent)
{
  ApplyPreset(zrsStyle2026White);
}

TOmbRibbonStyler::~TOmbRibbonStyler()
{
  // The ribbon forgets its style manager through its QPointer; clear the link eagerly so it
  // does not forward setters into a styler being destroyed.
  if (FRibbon && FRibbon->FStyleManager == this) FRibbon->FStyleManager = nullptr;
}

void TOmbRibbonStyler::ApplyPreset(TOmbRibbonStyle AStyle)
{
  // The tests run left to right, so FStoredValid is indexed only by a named style inside the
  // array.
  const bool stored = AStyle != zrsCustom && AStyle < FStored.size() && FStoredValid[AStyle];
  FValues = stored ? FStored[AStyle] : OmbRibbonStylePreset(AStyle);
  FFaceColor = 0;
}

void TOmbRibbonStyler::StoreCurrent()
{
  if (FStyle == zrsCustom || FStyle >= FStored.size()) return;
  FStored[FStyle] = FValues;
  FStoredValid[FStyle] = true;
}

void TOmbRibbonStyler::PushTo(QObject* AObject, TOmbRibbonStyler* AStyler)
{
  if (auto* client = dynamic_cast<IOmbRibbonStyleClient*>(AObject)) client->ApplyStyleManagerValues(AStyler);
}

void TOmbRibbonStyler::PushToAll()
{
  if (FRibbon) PushTo(FRibbon, this);
  // Counting down lets the erase at i shift only entries already visited.
  for (size_t i = FClients.size(); i-- > 0;) {
    QObject* c = FClients[i];
    if (!c) {
      FClients.erase(FClients.begin() + i);
      continue;
    }
    // A ribbon that is also registered as a client has had its push above.
    if (c == static_cast<QObject*>(FRibbon.data())) continue;
    PushTo(c, this);
  }
}

void TOmbRibbonStyler::SetValue(TAlphaColor TOmbRibbonStylePalette::*AField, TAlphaColor AValue)
{
  if (FValues.*AField == AValue) return;
  FValues.*AField = AValue;
  StoreCurrent();
  PushToAll();
}

void TOmbRibbonStyler::SetStatusBarTopBorderThickness(float AValue)
{
  if (std::fabs(AValue - FValues.StatusBarTopBorderThickness) < 0.01f) return;
  FValues.StatusBarTopBorderThickness = std::max(0.0f, AValue);
  StoreCurrent();
  PushToAll();
}

void TOmbRibbonStyler::SetFaceColor(TAlphaColor AValue)
{
  if (FFaceColor == AValue) return;
  FFaceColor = AValue;
  PushToAll();
}

void TOmbRibbonStyler::SetStyle(TOmbRibbonStyle AValue)
{
  if (FStyle == AValue) return;
  // Must run while FStyle still names the old style, or its edits would land in the new style's
  // slot. Change TextColor under White, go to Gray and back, and the change returns. A switch to
  // zrsCustom keeps the palette at hand.
  StoreCurrent();
  FStyle = AValue;
  if (AValue != zrsCustom) ApplyPreset(AValue);
  PushToAll();
}

void TOmbRibbonStyler::SetRibbon(TOmbRibbon* AValue)
{
  if (FRibbon == AValue) return;
  FRibbon = AValue;
  if (AValue) PushTo(AValue, this);
}

void TOmbRibbonStyler::RegisterClient(QObject* AClient)
{
  if (!AClient) return;
  for (const auto& c : FClients)
    if (c == AClient) return;
  FClients.emplace_back(AClient);
  PushTo(AClient, this);
}

void TOmbRibbonStyler::UnregisterClient(QObject* AClient)
{
  if (!AClient) return;
  const auto it = std::find_if(FClients.begin(), FClients.end(), [&](const auto& c) { return c == AClient; });
  if (it != FClients.end()) FClients.erase(it);
}
