#pragma once
// Text routines shared by the listener-body lowering: splitting at top-level commas, replacing a
// whole identifier outside quoted runs, the expression of a return statement, the entry lists
// that describe a local array or object, and the unsupported sentinel. Nothing is evaluated.
// Pure functions, any thread; nothing raises for script input.

#include "platform/regex/FvRegex.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

// What substitution returns when it cannot lower a reference; compared ignoring ASCII case.
inline constexpr QStringView kScriptUnsupportedSentinel = u"__qvl_unsupported_local_rest_reference__";
// First item of an object entry (then key, value, key, value ...).
inline constexpr QStringView kScriptObjectEntryTag = u"#qvl-object-rest#";
// First item of a pipeline entry (then the unlowered chain expression).
inline constexpr QStringView kScriptPipelineEntryTag = u"#qvl-static-pipeline#";
// The lowering's budgets: entries of a list, characters of a lowered text.
inline constexpr int kScriptLoweringMaxEntries = 256;
inline constexpr qsizetype kScriptLoweringMaxText = 65536;

// An entry list: an element list, an object entry or a pipeline entry.
using TScriptEntryList = QStringList;
bool IsScriptObjectEntry(const TScriptEntryList& AList);
bool IsScriptPipelineEntry(const TScriptEntryList& AList);
bool IsScriptUnsupportedSentinel(QStringView AText);
bool ContainsScriptUnsupportedSentinel(QStringView AText);

// Removes characters up to U+0020 at both ends.
QString TrimScriptText(QStringView AText);
// ASCII-only case-insensitive equality.
bool SameScriptTextIgnoringCase(QStringView A, QStringView B);
// The whole text is one identifier.
bool IsScriptIdentifierText(QStringView AText);

// Splits at commas outside quotes and brackets; items trimmed; the rest after the last comma is
// always appended (an empty text gives one empty item). False on unbalanced brackets or quotes.
bool SplitTopLevelCommaList(QStringView AText, QStringList& AItems);
// Every whole identifier AName outside quoted runs becomes AReplacement, member names after a
// dot included.
QString ReplaceScriptIdentifier(const QString& AText, const QString& AName, const QString& AReplacement);
// As ReplaceScriptIdentifier, but a name that stands as a member after "." (not a spread "...")
// or as an object-literal key ("{" or "," before it, ":" after it) is not a use of a binding and
// stays: binding a value to a name must not rewrite e.target.value or {value: v}.
QString ReplaceScriptBinding(const QString& AText, const QString& AName, const QString& AReplacement);
// "return EXPR;" or "return EXPR": the trimmed expression, which must not be empty.
bool TryParseReturnExpression(const QString& AText, QString& AExpression);
// The text of group AIndex of a match made by a non-raising TFvRegex::Match; empty when absent.
QString MatchGroupText(const TFvRegexMatch& AMatch, int AIndex);

// A small table with insertion order and exact (case-sensitive) keys.
template <typename T>
class TScriptOrderedTable {
public:
  const T* Find(const QString& AKey) const
  {
    for (const auto& e : FEntries)
      if (e.first == AKey) return &e.second;
    return nullptr;
  }
  T* Find(const QString& AKey)
  {
    for (auto& e : FEntries)
      if (e.first == AKey) return &e.second;
    return nullptr;
  }
  bool Contains(const QString& AKey) const { return Find(AKey) != nullptr; }
  void Set(const QString& AKey, const T& AValue)
  {
    if (T* v = Find(AKey)) *v = AValue;
    else FEntries.emplace_back(AKey, AValue);
  }
  void Remove(const QString& AKey)
  {
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
      if (it->first == AKey) {
        FEntries.erase(it);
        return;
      }
  }
  int Count() const { return int(FEntries.size()); }
  const std::vector<std::pair<QString, T>>& Entries() const { return FEntries; }

private:
  std::vector<std::pair<QString, T>> FEntries;
};
