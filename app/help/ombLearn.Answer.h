#pragma once
// The help chat's offline answer engine: BM25 over normalised, spelling-corrected and
// synonym-expanded word stems, adjusted by title, required-word, definition and short-title
// rules, plus the class probabilities of a small classifier trained on the sample questions and
// of an optional external learner. Also the text pipeline the whole chat shares. An engine is
// used by one thread at a time; a pattern that does not compile is refused where it is added.

#include "app/help/ombHelp.Types.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/learn/ombLearn.Types.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TFvRegex;

// GetKey outside the documents.
FV_DECLARE_EXCEPTION(EolAnswerRange, Exception);

struct TolAnswerHit {
  int Index = 0;
  QString Key;
  double Score = 0;
  bool Unsure = false;
  QString UnknownWords;
  double Coverage = 0;
};

// Accented letters to their base letter (91 of them); every other code unit stays.
QString FoldAccents(const QString& AText);
// Tags out, the common entities decoded, whitespace collapsed, trimmed.
QString StripHtml(const QString& AHtml);
// Optimal-string-alignment distance with a cut-off: limit + 1 for any distance above the limit.
int BoundedEditDistance(const QString& A, const QString& B, int ALimit);
// Every match of ARegex replaced, "$1" style group references allowed. A match that reaches a
// limit of the expression ends the replacing with what was done so far.
QString RegexReplace(const TFvRegex& ARegex, const QString& AText, const QString& AReplacement);

class TolAnswerEngine {
public:
  static const QString kDefaultDefinePattern;
  static const QString kDefaultStopwords;

  TolAnswerEngine();
  ~TolAnswerEngine();
  TolAnswerEngine(const TolAnswerEngine&) = delete;
  TolAnswerEngine& operator=(const TolAnswerEngine&) = delete;

  void Clear();

  // A pattern that does not compile is skipped and noted in Problems(); the other rules work on.
  void AddCompound(const QString& APattern, const QString& AReplacement);
  void AddStopwords(const QString& AWords);
  void ClearStopwords();
  void AddSynonyms(const QString& AGroup);
  void AddKnownWords(const QString& AWords);
  int AddDocument(const QString& AKey, const QString& AGroup, const QString& ATitle, const QString& AText,
                  TolAnswerKind AKind);
  void AddQuestions(const QString& AKey, const QString& AQuestions);
  void SetRequire(const QString& AKey, const QStringList& AWords);
  int IndexOfKey(const QString& AKey) const;
  // Raises EolAnswerRange outside 0 .. Count - 1.
  QString GetKey(int AIndex) const;
  int Count() const { return int(FDocs.size()); }
  int ExampleCount() const { return FExamples; }
  bool Built() const { return FBuilt; }
  int Vocabulary() const { return FVocab ? int(FVocab->size()) : 0; }
  const QString& DefinePattern() const { return FDefinePattern; }
  // A pattern that does not compile turns definition questions off and is noted in Problems().
  void SetDefinePattern(const QString& APattern);
  // Rules and patterns that were refused, one line each.
  const QStringList& Problems() const { return FProblems; }

  QString Normalize(const QString& AText) const;
  QStringList Terms(const QString& AText) const;
  static QString Stem(const QString& AWord);

  void Build();
  QStringList CorrectedTerms(const QString& AQuestion) const;
  std::map<QString, double> ExpandedTerms(const QString& AQuestion) const;
  TolFeatureList Features(const QString& AQuestion) const;
  std::vector<TolAnswerHit> Ask(const QString& AQuestion, int AMaxCount, IolLearner* ALearner = nullptr);

  // Words of the question beyond this many are not looked at: bounded work for any input.
  static constexpr int kMaxQuestionTerms = 64;

private:
  struct TDoc {
    QString Key;
    QString Group;
    QString Title;
    TolAnswerKind Kind = TolAnswerKind::akHowTo;
    QStringList Require;
    QHash<QString, int> Terms;
    QStringList TitleTerms;
    int Len = 0;
  };
  struct TCompound {
    std::shared_ptr<TFvRegex> Regex;
    QString Replacement;
  };

  void AddTerms(TDoc& ADoc, const QString& AText, int AWeight) const;
  QString CorrectTerm(const QString& AStem) const;
  QStringList CorrectedOf(const QStringList& ATerms) const;
  std::map<QString, double> ExpandedOf(const QStringList& ACorrected) const;
  TolFeatureList FeaturesOf(const QStringList& ACorrected) const;
  double Coverage(const TDoc& ADoc, const QStringList& ACorrected) const;

  std::vector<TDoc> FDocs;
  QHash<QString, int> FKeys;
  QSet<QString> FStop;
  QSet<QString> FKnown;
  std::vector<QStringList> FSynonyms;
  QHash<QString, std::vector<int>> FSynonymIndex;
  std::vector<TCompound> FCompounds;
  std::vector<std::pair<int, QString>> FQuestions;
  std::optional<QHash<QString, int>> FDf;
  std::optional<QHash<QString, int>> FVocab;
  QHash<int, QStringList> FVocabByLength;
  std::unique_ptr<TolClassifier> FBase;
  double FAvgLen = 1;
  int FExamples = 0;
  bool FBuilt = false;
  QString FDefinePattern;
  std::shared_ptr<TFvRegex> FDefineRegex;
  QStringList FProblems;
};
