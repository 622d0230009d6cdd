#pragma once
// Built-in objects and collections of the page-script evaluator: the texts of arrays, objects,
// Sets, Maps and iterators (split, parsed into values, written back), construction of errors,
// Sets and Maps, member reads and method calls, index access and identity. Every collection
// operation expands at most 256 entries and builds at most 65536 characters; beyond that, and
// wherever a form does not apply, the result is false and nothing is truncated. Elements are
// evaluated afresh at each read against the environment given (borrowed, may be null).

#include "html/dom/FvHtml.DomEvents.h"
#include "html/script/FvHtml.Script.Values.h"

#include <QString>
#include <QStringList>

#include <vector>

using TSimpleEventValues = std::vector<TSimpleEventValue>;
using TSimpleEventPresence = std::vector<bool>;

inline constexpr int kScriptMaxCollectionEntries = 256;
inline constexpr qsizetype kScriptMaxCollectionText = 65536;

// The top-level comma items of a list text, trimmed; an empty middle item stays, a trailing
// comma adds none. False on an open string or unbalanced brackets.
bool ScriptListItems(QStringView AText, QStringList& AItems);
// 1-based position of the first ":" outside strings and brackets; 0 when none.
qsizetype FindTopLevelColon(QStringView AText);
bool ParseScriptArrayText(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEventResult,
                          TSimpleEventEnvironment* AVariables, TSimpleEventValues& AValues, TSimpleEventPresence& APresent);
bool ParseScriptObjectText(const QString& AText, const QString& AEventName, const THtmlViewerDomEventResult& AEventResult,
                           TSimpleEventEnvironment* AVariables, QStringList& ANames, TSimpleEventValues& AValues);
// "[a,b,,c]" with literals of the values; a hole (APresent false) is written as nothing.
QString ScriptElementsToText(const TSimpleEventValues& AValues, const TSimpleEventPresence* APresent = nullptr);
bool ScriptValueElements(const TSimpleEventValue& AValue, const QString& AEventName,
                         const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                         TSimpleEventValues& AValues, TSimpleEventPresence& APresent);
bool ScriptMapEntries(const TSimpleEventValue& AMap, const QString& AEventName, const THtmlViewerDomEventResult& AEventResult,
                      TSimpleEventEnvironment* AVariables, TSimpleEventValues& AKeys, TSimpleEventValues& AValues);
QString ScriptEntriesText(const TSimpleEventValues& AKeys, const TSimpleEventValues& AValues);
void ScriptEntryPairs(const TSimpleEventValues& AKeys, const TSimpleEventValues& AValues, TSimpleEventValues& APairs);
TSimpleEventValue NewScriptIterator(const TSimpleEventValues& AItems, const QString& ATypeName);

bool ConstructScriptBuiltin(const QString& AClassName, const QString& AEventName, const TSimpleEventValues& AArguments,
                            const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                            TSimpleEventValue& AValue);
// AMember empty: a direct call of the receiver. AChangedReceiver starts as a copy of AReceiver;
// AReceiverChanged says the caller must store it back where the receiver came from.
bool CallScriptBuiltinMember(const TSimpleEventValue& AReceiver, const QString& AMember, const QString& AEventName,
                             bool AIsCall, const TSimpleEventValues& AArguments,
                             const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                             TSimpleEventValue& AResult, TSimpleEventValue& AChangedReceiver, bool& AReceiverChanged);
bool ScriptIndexAccess(const TSimpleEventValue& AReceiver, const TSimpleEventValue& AKey, const QString& AEventName,
                       const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables,
                       TSimpleEventValue& AValue);
// Identity of Sets, Maps and switch: same kind; NaN never; composites by reference id.
bool SameScriptValue(const TSimpleEventValue& A, const TSimpleEventValue& B);
// The error class names, compared ignoring ASCII case.
bool IsScriptErrorClassName(QStringView AName);
