#pragma once
// Runs script text in a fresh engine and describes the outcome as one line of text: the type
// name and text of the completion value ("number:3"), or "throw:" and the thrown error's name
// (with its message where ADetail is set) for a script error.

#include "pdf/script/Folvane.Script.Engine.h"

#include <QString>

inline QString FvScriptOutcome(TjsEngine& AEngine, const QString& ACode, bool ADetail = false)
{
  try {
    const TjsValue v = AEngine.Eval(ACode);
    return v.TypeName() + QLatin1Char(':') + v.ToStr();
  } catch (const EjsThrow& e) {
    if (ADetail) return QStringLiteral("throw:") + e.Message();
    const TjsValue& v = e.Value;
    if (v.IsObject() && v.O->Has(QStringLiteral("name")))
      return QStringLiteral("throw:") + v.O->Get(QStringLiteral("name")).ToStr();
    return QStringLiteral("throw:") + v.ToStr();
  }
}

inline QString FvScriptOutcome(const QString& ACode, bool ADetail = false)
{
  TjsEngine engine;
  return FvScriptOutcome(engine, ACode, ADetail);
}
