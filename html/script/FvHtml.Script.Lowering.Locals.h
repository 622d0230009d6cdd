#pragma once
// Folding of helper bodies into one expression: the local binding tables (what each local of a
// helper body stands for, as script text), the substitution that removes locals from a text,
// the lowering of one declaration or assignment into table entries, and the helper-body walk
// over declarations, assignments, if/else and the final return. Text to text; the tables belong
// to the caller for one lowering. Any thread; nothing raises for script input.

#include "html/script/FvHtml.Script.Lowering.Text.h"

#include <QString>

struct TScriptLocalTables {
  TScriptOrderedTable<QString> Scalars;          // name -> expression text (free of earlier locals)
  TScriptOrderedTable<TScriptEntryList> Arrays;  // name -> element list, object entry or pipeline entry
  TScriptOrderedTable<bool> Mutable;             // every declared name; true for let and var
};

// The text with every local replaced (array uses lowered, scalars pasted in parentheses), or
// the unsupported sentinel when a use cannot be lowered.
QString SubstituteLocalBindings(const QString& AText, const TScriptLocalTables& ATables);
// One const/let/var statement into the tables; on false the tables are as before. AReserved
// (compared ignoring ASCII case) may not be declared; var only with AAllowVar.
bool LowerLocalDeclaration(const QString& AStatement, const QString& AReserved, bool AAllowVar,
                           TScriptLocalTables& ATables, int& ACount);
// One assignment (=, +=, -=, *=, /=, %=, ++, --) to a mutable scalar local: its new value.
bool LowerLocalAssignment(const QString& AStatement, const TScriptLocalTables& ATables, QString& AName,
                          QString& AValue);
// The helper body folded into one expression; AReserved is the call's event argument.
bool LowerHelperBodyToExpression(const QString& ABody, const QString& AReserved, QString& AExpression);
