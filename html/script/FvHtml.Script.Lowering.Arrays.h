#pragma once
// Lowering of array and object uses into plain expressions: callbacks of some/every/find/
// findIndex, the searches includes/indexOf/lastIndexOf, folds, map/filter/slice chains with a
// trailing access or fold, Object.keys/Object.values forms and the direct uses of a known list
// (length, index, at, join, property access, hasOwnProperty). A list is known as the source
// texts of its elements (an element list) or of its properties (an object entry). Text to
// text: nothing is evaluated; any thread; nothing raises for script input.

#include "html/script/FvHtml.Script.Lowering.Text.h"

#include <QString>
#include <QStringList>

struct TScriptElementCallback {
  QString ElementName;
  QString IndexName;  // may be empty
  QString Body;
};

struct TScriptReducerCallback {
  QString AccumulatorName;
  QString ElementName;
  QString IndexName;  // may be empty
  QString Body;
};

struct TScriptHelperParameters {
  QStringList Names;
  QStringList Defaults;  // empty text: no default
  int RestIndex = -1;
};

// x => body, (x, i) => body, function (x[, i]) { return body; }
bool ParseElementCallback(const QString& AText, TScriptElementCallback& ACallback);
// (a, x[, i]) => body, function (a, x[, i]) { return body; }
bool ParseReducerCallback(const QString& AText, TScriptReducerCallback& ACallback);
// name, name = default, ...rest (last and not first)
bool ParseHelperParameterList(const QString& AText, TScriptHelperParameters& AParameters);
// A quoted string, a decimal number, true, false, null or undefined.
bool IsStaticLiteralText(const QString& AText);

// Rewrites every use of AName in AText (an expression or statements) by the lowerings above.
// False, with AOutput empty, when a use cannot be rewritten or AName is empty. AObjectVisible:
// the name Object still denotes the built-in object (Object.keys/values forms are lowered).
bool LowerArrayMethodExpressions(const QString& AText, const QString& AName, const TScriptEntryList& AEntries,
                                 bool AObjectVisible, QString& AOutput);
