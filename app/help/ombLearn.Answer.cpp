/*
 * Ranks documents against a question by shared words, title matches and trained classifiers.
 * Documents and questions take the same path: Normalize cleans the text, and Terms drops stopwords
 * and stems the rest. Question terms are then corrected against the vocabulary and widened by
 * synonyms. Terms are counted when a document is added, so compounds and stopwords have to be set
 * before that. Build derives the frequencies, the vocabulary and the base classifier, and Ask
 * calls it itself after a change that cleared FBuilt.
 */
#include "app/help/ombLearn.Answer.h"

#include "platform/regex/FvRegex.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Each position here belongs to the same position in kPlain, so both strings must be changed
// together. The German umlauts and the sharp s are absent because Normalize spells them out as two
// letters.
const QString kAccents = QStringLiteral(
    "\u00E0\u00E1\u00E2\u00E3\u00E5\u0101\u0103\u0105\u00E7\u0107\u0109\u010B\u010D\u010F\u0111\u00E8\u00E9"
    "\u00EA\u00EB\u0113\u0115\u0117\u0119\u011B\u011D\u011F\u0121\u0123\u0125\u0127\u00EC\u00ED\u00EE\u00EF"
    "\u0129\u012B\u012D\u012F\u0131\u0135\u0137\u013A\u013C\u013E\u0140\u0142\u00F1\u0144\u0146\u0148\u0149"
    "\u00F2\u00F3\u00F4\u00F5\u00F8\u014D\u014F\u0151\u0155\u0157\u0159\u015B\u015D\u015F\u0161\u0219\u0163"
    "\u0165\u0167\u021B\u00F9\u00FA\u00FB\u0169\u016F\u016B\u016D\u0171\u0173\u0175\u00FD\u00FF\u0177\u017A"
    "\u017C\u017E\u00E6\u0153\u00F0\u00FE");
const QString kPlain = QStringLiteral("aaaaaaaacccccddeeeeeeeeegggghhiiiiiiiiijklllllnnnnnoooooooorrrsssssttttuuuuuuuuuwyyyzzzaodt");

// Stem takes the first suffix that fits, so longer endings stand before their own tails: with "n"
// ahead of "en", "drucken" would give "drucke" instead of "druck".
const char16_t* const kSuffixes[] = {u"ungen", u"ung", u"ern", u"en", u"er", u"es", u"em", u"e", u"n", u"s"};

// Works on single UTF-16 units: surrogates and combining marks are no word units, and Normalize
// turns them into blanks.
bool IsWordUnit(QChar c)
{
  switch (c.category()) {
  case QChar::Letter_Uppercase:
  case QChar::Letter_Lowercase:
  case QChar::Letter_Titlecase:
  case QChar::Letter_Modifier:
  case QChar::Letter_Other:
  case QChar::Number_DecimalDigit:
    return true;
  default:
    return false;
  }
}

bool HasDigit(const QString& AText)
{
  // ASCII digits, like the regular expression "\d" without Unicode properties.
  return std::any_of(AText.begin(), AText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsTrimmedUnit(QChar c) { return c.unicode() <= 0x20; }

QStringList SplitBlanks(const QString& AText) { return AText.split(u' ', Qt::SkipEmptyParts); }

}  // namespace

// The table holds lower-case letters only, so the text must be in lower case already. Each letter
// is replaced by exactly one, and the length stays the same.
QString FoldAccents(const QString& AText)
{
  QString s = AText;
  for (QChar& c : s) {
    if (c.unicode() < 0xC0) continue;
    const qsizetype i = kAccents.indexOf(c);
    if (i >= 0) c = kPlain[i];
  }
  return s;
}

QString StripHtml(const QString& AHtml)
{
  // Tags by a scan, not a pattern: the same result as "<[^>]*>" without any match limit.
  QString s;
  s.reserve(AHtml.size());
  for (qsizetype i = 0; i < AHtml.size(); ++i) {
    // The blank in place of a tag keeps words apart: "<li>A</li><li>B</li>" becomes "A B". A "<"
    // with no ">" after it stays as text.
    if (AHtml[i] == u'<') {
      const qsizetype end = AHtml.indexOf(u'>', i + 1);
      if (end >= 0) {
        s += u' ';
        i = end;
        continue;
      }
    }
    s += AHtml[i];
  }
  // Entities are decoded after the tag scan, so the "<" from "&lt;" is not taken for the start of
  // a tag.
  s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  QString out;
  out.reserve(s.size());
  // A run of white space is only remembered and written as one blank before the next character.
  bool space = false;
  for (QChar c : s) {
    if (c.isSpace()) {
      space = true;
      continue;
    }
    if (space) out += u' ';
    space = false;
    out += c;
  }
  if (space) out += u' ';
  qsizetype a = 0, b = out.size();
  while (a < b && IsTrimmedUnit(out[a])) ++a;
  while (b > a && IsTrimmedUnit(out[b - 1])) --b;
  return out.mid(a, b - a);
}

// Counts insertions, deletions, replacements and swaps of neighbouring letters. The result is
// exact up to ALimit; anything greater comes back as ALimit + 1.
int BoundedEditDistance(const QString& A, const QString& B, int ALimit)
{
  const int la = int(A.size()), lb = int(B.size());
  // The distance is at least the difference in length, so the table is not needed here.
  if (std::abs(la - lb) > ALimit) return ALimit + 1;
  // Three rows reused per thread: the correction calls this for many candidates in a row.
  thread_local std::vector<int> prev2, prev, cur;
  prev2.assign(size_t(lb) + 1, 0);
  prev.assign(size_t(lb) + 1, 0);
  cur.assign(size_t(lb) + 1, 0);
  std::iota(prev.begin(), prev.end(), 0);
  for (int i = 1; i <= la; ++i) {
    cur[0] = i;
    int rowMin = cur[0];
    for (int j = 1; j <= lb; ++j) {
      const int cost = A[i - 1] == B[j - 1] ? 0 : 1;
      int v = std::min({prev[size_t(j)] + 1, cur[size_t(j) - 1] + 1, prev[size_t(j) - 1] + cost});
      // Two swapped neighbours cost one step: "durcken" is 1 away from "drucken", where plain
      // replacements would make it 2.
      if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1]) v = std::min(v, prev2[size_t(j) - 2] + 1);
      cur[size_t(j)] = v;
      rowMin = std::min(rowMin, v);
    }
    // Later rows cannot fall below the limit again once a whole row lies above it.
    if (rowMin > ALimit) return ALimit + 1;
    // The two swaps rotate the rows: the current one becomes prev, prev becomes prev2, and the
    // oldest is overwritten next.
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  // The last row may still end above the limit: report every such distance alike.
  return std::min(prev[size_t(lb)], ALimit + 1);
}

// Replaces all matches and expands "$$", "$1" and "${1}" in the replacement. A "$" that fits none
// of these forms is copied as it is.
QString RegexReplace(const TFvRegex& ARegex, const QString& AText, const QString& AReplacement)
{
  const std::vector<TFvRegexMatch> matches = ARegex.MatchAll(AText);
  if (matches.empty()) return AText;
  QString out;
  qsizetype at = 0;
  for (const TFvRegexMatch& m : matches) {
    out += QStringView(AText).mid(at, m.Start - at);
    for (qsizetype i = 0; i < AReplacement.size(); ++i) {
      const QChar c = AReplacement[i];
      if (c == u'$' && i + 1 < AReplacement.size()) {
        const QChar d = AReplacement[i + 1];
        if (d == u'$') {
          out += u'$';
          ++i;
          continue;
        }
        qsizetype j = i + 1;
        const bool braced = d == u'{';
        if (braced) ++j;
        int group = 0, digits = 0;
        // At most two digits are read, so "$12" means group 12; group 1 followed by a "2" is
        // written "${1}2".
        while (j < AReplacement.size() && AReplacement[j].isDigit() && digits < 2) {
          group = group * 10 + AReplacement[j].digitValue();
          ++j;
          ++digits;
        }
        if (digits > 0 && (!braced || (j < AReplacement.size() && AReplacement[j] == u'}'))) {
          out += m.Captured(group);
          // Stops on the last character used, because the loop adds one more.
          i = braced ? j : j - 1;
          continue;
        }
      }
      out += c;
    }
    at = m.Start + m.Length;
  }
  out += QStringView(AText).mid(at);
  return out;
}

const QString TolAnswerEngine::kDefaultDefinePattern = QStringLiteral(
    " (was ist|was sind|was bedeutet|was bedeuten|was heisst|was versteht man|erklaer|erklaere|wofuer|wozu|warum|"
    "unterschied|what is|what are|what does|explain) ");
// These words are compared after Normalize but before Stem, so they must stand here in full and
// with umlauts spelled out, as in "fuer".
const QString TolAnswerEngine::kDefaultStopwords = QStringLiteral(
    "der die das den dem des ein eine einen einem einer und oder ich wie was wo wann warum kann man mit in im auf zu "
    "zum zur von vom fuer mein meine meinen ist sind wird werden bitte mir mich es sich auch noch nicht kein keine "
    "geht gehts machen mache moechte will soll muss aus an am bei nach ueber unter dass damit so dann hier the a an "
    "and or how what where do does can i to of in on for my is it with from");

TolAnswerEngine::TolAnswerEngine()
{
  SetDefinePattern(kDefaultDefinePattern);
  AddStopwords(kDefaultStopwords);
}

TolAnswerEngine::~TolAnswerEngine() = default;

// Removes documents and everything built from them. Stopwords, synonyms, known words, compounds
// and the define pattern stay for the next filling.
void TolAnswerEngine::Clear()
{
  FDocs.clear();
  FKeys.clear();
  FQuestions.clear();
  FDf.reset();
  FVocab.reset();
  FVocabByLength.clear();
  FBase.reset();
  FBuilt = false;
  FExamples = 0;
}

// The rules run in the order they were added, each on the result of the one before. They see
// lower-case text with accents folded and punctuation still present, so patterns must be written
// that way. A pattern that does not compile is only noted in FProblems.
void TolAnswerEngine::AddCompound(const QString& APattern, const QString& AReplacement)
{
  try {
    FCompounds.push_back({std::make_shared<TFvRegex>(APattern), AReplacement});
  } catch (const EFvRegexError& e) {
    FProblems << QStringLiteral("Fachbegriff \u201E%1\u201C: %2").arg(APattern, e.Message());
  }
}

void TolAnswerEngine::SetDefinePattern(const QString& APattern)
{
  FDefinePattern = APattern;
  // The old expression goes first: after an empty or faulty pattern no question counts as a
  // knowledge question.
  FDefineRegex.reset();
  if (APattern.isEmpty()) return;
  try {
    FDefineRegex = std::make_shared<TFvRegex>(APattern);
  } catch (const EFvRegexError& e) {
    FProblems << QStringLiteral("Wissensfragen \u201E%1\u201C: %2").arg(APattern, e.Message());
  }
}

// The words are stored as given, so they must already have the form that Normalize produces.
void TolAnswerEngine::AddStopwords(const QString& AWords)
{
  for (const QString& w : SplitBlanks(AWords)) FStop.insert(w);
}

// Terms of documents already added are not counted again, so this belongs before AddDocument.
void TolAnswerEngine::ClearStopwords()
{
  FStop.clear();
  FBuilt = false;
}

// Gives lower-case words separated by single blanks: "Größe (A4)" becomes "groesse a4 ". One blank
// can remain at either end, so callers trim or split the result.
QString TolAnswerEngine::Normalize(const QString& AText) const
{
  QString s = AText.toLower();
  // Most questions and pack words are plain ASCII: nothing to spell out or fold then.
  if (std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 0x80; })) {
    s.replace(QStringLiteral("\u00E4"), QStringLiteral("ae"));
    s.replace(QStringLiteral("\u00F6"), QStringLiteral("oe"));
    s.replace(QStringLiteral("\u00FC"), QStringLiteral("ue"));
    s.replace(QStringLiteral("\u00DF"), QStringLiteral("ss"));
    s = FoldAccents(s);
  }
  // Compounds come before punctuation is removed, so a pattern can still see characters such as
  // "+" or "-".
  for (const TCompound& c : FCompounds) s = RegexReplace(*c.Regex, s, c.Replacement);
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    const QChar v = IsWordUnit(c) ? c : QChar(u' ');
    if (v == u' ' && !out.isEmpty() && out.back() == u' ') continue;
    out += v;
  }
  return out;
}

// Removes one suffix at most and keeps at least four letters. In "daten" the ending "en" would
// leave three, so only "n" goes and the stem is "date".
QString TolAnswerEngine::Stem(const QString& AWord)
{
  if (AWord.size() <= 4) return AWord;
  for (const char16_t* suffix : kSuffixes) {
    const QStringView sv(suffix);
    if (AWord.endsWith(sv) && AWord.size() - sv.size() >= 4) return AWord.left(AWord.size() - sv.size());
  }
  return AWord;
}

// Keeps order and repetitions: AddTerms counts the repetitions, and FeaturesOf builds word pairs
// from the order.
QStringList TolAnswerEngine::Terms(const QString& AText) const
{
  QStringList out;
  for (const QString& w : SplitBlanks(Normalize(AText)))
    if (w.size() >= 2 && !FStop.contains(w)) out << Stem(w);
  return out;
}

void TolAnswerEngine::AddSynonyms(const QString& AGroup)
{
  QStringList group;
  for (const QString& w : SplitBlanks(Normalize(AGroup))) group << Stem(w);
  // A group needs two words to link anything.
  if (group.size() < 2) return;
  const int index = int(FSynonyms.size());
  FSynonyms.push_back(group);
  for (const QString& s : group) {
    std::vector<int>& list = FSynonymIndex[s];
    // Two words of a group can share a stem, as "druck" and "drucken" do; the check stops the
    // group from being listed twice under it.
    if (list.empty() || list.back() != index) list.push_back(index);
  }
}

// These words are neither corrected nor reported as unknown, but they match no document by
// themselves.
void TolAnswerEngine::AddKnownWords(const QString& AWords)
{
  for (const QString& w : SplitBlanks(Normalize(AWords)))
    if (w.size() >= 2) FKnown.insert(Stem(w));
}

void TolAnswerEngine::AddTerms(TDoc& ADoc, const QString& AText, int AWeight) const
{
  for (const QString& t : Terms(AText)) {
    ADoc.Terms[t] += AWeight;
    ADoc.Len += AWeight;
  }
}

// A title word counts three times, a group word twice and a text word once: one in the title and
// twice in the text has the count 5. If a key is added again, it leads to the newer document.
int TolAnswerEngine::AddDocument(const QString& AKey, const QString& AGroup, const QString& ATitle,
                                 const QString& AText, TolAnswerKind AKind)
{
  TDoc doc;
  doc.Key = AKey;
  doc.Group = AGroup;
  doc.Title = ATitle;
  doc.Kind = AKind;
  AddTerms(doc, ATitle, 3);
  AddTerms(doc, AGroup, 2);
  AddTerms(doc, AText, 1);
  // For knowledge entries the group is left out, so only their own title can earn the title
  // bonuses in Ask.
  doc.TitleTerms = AKind == TolAnswerKind::akKnowledge ? Terms(ATitle) : Terms(ATitle + u' ' + AGroup);
  FDocs.push_back(std::move(doc));
  const int index = int(FDocs.size()) - 1;
  FKeys.insert(AKey, index);
  FBuilt = false;
  return index;
}

// The document must have been added before, since an unknown key is ignored. Each part between
// semicolons raises the document's word counts and is also kept as a training example for Build.
void TolAnswerEngine::AddQuestions(const QString& AKey, const QString& AQuestions)
{
  const int index = IndexOfKey(AKey);
  if (index < 0) return;
  for (const QString& part : AQuestions.split(u';')) {
    const QString q = part.trimmed();
    if (q.isEmpty()) continue;
    FQuestions.emplace_back(index, q);
    AddTerms(FDocs[size_t(index)], q, 2);
  }
  FBuilt = false;
}

// The words are stemmed like question terms, because Ask compares them with those. They are read
// at the time of asking, so no new Build is needed.
void TolAnswerEngine::SetRequire(const QString& AKey, const QStringList& AWords)
{
  const int index = IndexOfKey(AKey);
  if (index < 0) return;
  QStringList req;
  for (const QString& w : AWords) req << Stem(Normalize(w).trimmed());
  FDocs[size_t(index)].Require = req;
}

int TolAnswerEngine::IndexOfKey(const QString& AKey) const { return FKeys.value(AKey, -1); }

QString TolAnswerEngine::GetKey(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count())
    throw EolAnswerRange(QStringLiteral("Index %1 au\u00DFerhalb von 0..%2").arg(AIndex).arg(Count() - 1));
  return FDocs[size_t(AIndex)].Key;
}

void TolAnswerEngine::Build()
{
  FDf.reset();
  FVocab.reset();
  FVocabByLength.clear();
  FBase.reset();
  QHash<QString, int> df;
  double total = 0;
  for (const TDoc& d : FDocs) {
    // Counts documents, not occurrences: each adds 1 per term, however often it holds it.
    for (auto it = d.Terms.cbegin(); it != d.Terms.cend(); ++it) df[it.key()] += 1;
    total += d.Len;
  }
  FAvgLen = FDocs.empty() ? 1 : total / double(FDocs.size());
  QHash<QString, int> vocab = df;
  // Synonyms join the vocabulary so that a misspelled one can be corrected, but not FDf, because
  // no document needs to contain them.
  for (const QStringList& g : FSynonyms)
    for (const QString& s : g)
      if (!vocab.contains(s)) vocab.insert(s, 1);
  // Grouping by length lets CorrectTerm skip words that are too short or too long to be within its
  // limit.
  for (auto it = vocab.cbegin(); it != vocab.cend(); ++it) FVocabByLength[int(it.key().size())] << it.key();
  FDf = std::move(df);
  FVocab = std::move(vocab);
  // The vocabulary must be in place before the training below: Features corrects terms against it.
  FBuilt = true;

  FBase = std::make_unique<TolClassifier>(32768, 0);
  FBase->SetName(QStringLiteral("antworten-basis"));
  std::vector<TolExample> examples;
  // The document key serves as the class name, and Ask uses it to find the document for a
  // prediction.
  for (const auto& [index, question] : FQuestions)
    examples.push_back(OlExample(std::make_shared<TolFeatureList>(Features(question)), FDocs[size_t(index)].Key, 1,
                                 QStringLiteral("frage")));
  for (const TDoc& d : FDocs) {
    const QString text = d.Title + u' ' + (d.Kind == TolAnswerKind::akHowTo ? d.Group : QString());
    examples.push_back(OlExample(std::make_shared<TolFeatureList>(Features(text)), d.Key, 0.6, QStringLiteral("titel")));
  }
  FExamples = int(examples.size());
  if (!examples.empty()) {
    FBase->SetLearningRate(0.2);
    FBase->Train(examples, 12, 7);
  }
}

// Returns the nearest vocabulary word, or the stem itself if none is near enough. Known words,
// stems under five letters and those with digits stay, since a small change there easily makes
// another word.
QString TolAnswerEngine::CorrectTerm(const QString& AStem) const
{
  if (!FVocab || FVocab->contains(AStem) || FKnown.contains(AStem) || AStem.size() < 5 || HasDigit(AStem)) return AStem;
  // Five to seven letters allow one error, longer stems two: "durck" becomes "druck" if the
  // vocabulary has it.
  const int limit = AStem.size() > 7 ? 2 : 1;
  QString best;
  int bestDistance = limit + 1, bestFreq = -1;
  for (int len = int(AStem.size()) - limit; len <= int(AStem.size()) + limit; ++len) {
    const auto it = FVocabByLength.constFind(len);
    if (it == FVocabByLength.cend()) continue;
    for (const QString& entry : *it) {
      const int d = BoundedEditDistance(AStem, entry, limit);
      if (d > limit) continue;
      const int freq = FVocab->value(entry);
      // At equal distance the word found in more documents wins.
      if (d < bestDistance || (d == bestDistance && freq > bestFreq)) {
        best = entry;
        bestDistance = d;
        bestFreq = freq;
      }
    }
  }
  return bestDistance <= limit ? best : AStem;
}

// The result has one entry per input term in the same order; Ask relies on that when it compares
// both lists by index. Repeated terms are corrected once.
QStringList TolAnswerEngine::CorrectedOf(const QStringList& ATerms) const
{
  QStringList out;
  QHash<QString, QString> done;
  for (const QString& t : ATerms) {
    auto it = done.constFind(t);
    if (it == done.cend()) it = done.insert(t, CorrectTerm(t));
    out << *it;
  }
  return out;
}

QStringList TolAnswerEngine::CorrectedTerms(const QString& AQuestion) const
{
  return CorrectedOf(Terms(AQuestion).mid(0, kMaxQuestionTerms));
}

std::map<QString, double> TolAnswerEngine::ExpandedOf(const QStringList& ACorrected) const
{
  std::map<QString, double> e;
  for (const QString& s : ACorrected) {
    // The assignment also raises a word that came in earlier as a synonym, so words of the
    // question end at 1 whatever their order. Synonyms get 0.6, and their own synonyms are not
    // followed.
    e[s] = 1;
    const auto it = FSynonymIndex.constFind(s);
    if (it == FSynonymIndex.cend()) continue;
    for (int g : *it)
      for (const QString& m : FSynonyms[size_t(g)])
        if (!e.count(m)) e[m] = 0.6;
  }
  return e;
}

std::map<QString, double> TolAnswerEngine::ExpandedTerms(const QString& AQuestion) const
{
  return ExpandedOf(CorrectedTerms(AQuestion));
}

// Training and prediction both use these names, so they must stay the same on both sides. "seit
// druck" gives "w:seit", "w:druck" and "ww:seit_druck", plus an "s:" entry per added synonym.
TolFeatureList TolAnswerEngine::FeaturesOf(const QStringList& ACorrected) const
{
  TolFeatureList f;
  for (qsizetype i = 0; i < ACorrected.size(); ++i) {
    f.push_back(OlFeature(QStringLiteral("w:") + ACorrected[i], 1));
    if (i > 0) f.push_back(OlFeature(QStringLiteral("ww:") + ACorrected[i - 1] + u'_' + ACorrected[i], 1));
  }
  for (const auto& [stem, weight] : ExpandedOf(ACorrected))
    if (weight < 1) f.push_back(OlFeature(QStringLiteral("s:") + stem, 0.5));
  return f;
}

TolFeatureList TolAnswerEngine::Features(const QString& AQuestion) const
{
  return FeaturesOf(CorrectedTerms(AQuestion));
}

// Gives the share of the question's weight that the document contains, counting each term once.
// Rare terms weigh more, and terms in no document weigh most. Among 10 documents, a found term
// that occurs in 5 weighs ln 3 and an unknown one ln 21, so the coverage is about 0.27.
double TolAnswerEngine::Coverage(const TDoc& ADoc, const QStringList& ACorrected) const
{
  const double n = double(FDocs.size());
  double all = 0, found = 0;
  QSet<QString> seen;
  for (const QString& s : ACorrected) {
    if (seen.contains(s)) continue;
    seen.insert(s);
    const auto it = FDf->constFind(s);
    const double w = it != FDf->cend() ? std::log(n / double(*it) + 1) : std::log(2 * n + 1);
    all += w;
    if (ADoc.Terms.contains(s)) found += w;
  }
  return all > 0 ? found / all : 0;
}

// Scores in stages: word match scaled to 1, title and kind adjustments, the base classifier, then
// the learner if one is given. A blank question or an empty index gives no hits.
std::vector<TolAnswerHit> TolAnswerEngine::Ask(const QString& AQuestion, int AMaxCount, IolLearner* ALearner)
{
  std::vector<TolAnswerHit> hits;
  if (AQuestion.trimmed().isEmpty()) return hits;
  if (!FBuilt) Build();
  if (FDocs.empty()) return hits;
  const int n = int(FDocs.size());
  const QStringList terms = Terms(AQuestion).mid(0, kMaxQuestionTerms);
  const QStringList corrected = CorrectedOf(terms);
  const std::map<QString, double> e = ExpandedOf(corrected);

  QString unknown;
  int known = 0;
  for (qsizetype i = 0; i < terms.size(); ++i) {
    const QString& t = terms[i];
    // The vocabulary is checked with the corrected term, but the message names the term before
    // correction. Unknown terms of two letters lower the known share without being listed.
    if (FVocab->contains(corrected[i]) || FKnown.contains(t)) {
      ++known;
    } else if (t.size() >= 3) {
      if (!unknown.isEmpty()) unknown += QStringLiteral(", ");
      unknown += u'\u201E' + t + u'\u201C';
    }
  }
  // Needs the whole normalized question, because Terms drops stopwords such as "was" and "ist".
  const bool define = FDefineRegex && FDefineRegex->Contains(u' ' + Normalize(AQuestion) + u' ');

  std::vector<double> score(size_t(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const TDoc& d = FDocs[size_t(i)];
    double s = 0;
    for (const auto& [stem, w] : e) {
      const auto tf = d.Terms.constFind(stem);
      if (tf == d.Terms.cend()) continue;
      const auto df = FDf->constFind(stem);
      if (df == FDf->cend()) continue;
      // This is the BM25 formula. The 1 inside the logarithm keeps the weight positive even for
      // terms in more than half of the documents; with 2 of 10 it is ln 4.4, about 1.48.
      const double idf = std::log((n - *df + 0.5) / (*df + 0.5) + 1);
      // Repetition helps less and less: in a document of average length a count of 1 gives 1, a
      // count of 3 about 1.57, and the value stays below 2.2. Longer documents get less for the
      // same count.
      const double tfn = *tf * 2.2 / (*tf + (d.Len * 0.75 / FAvgLen + 0.25) * 1.2);
      s += w * idf * tfn;
    }
    score[size_t(i)] = s;
  }
  // Scaling the best match to 1 gives the fixed bonuses below the same effect for every question.
  const double m = *std::max_element(score.begin(), score.end());
  if (m > 0)
    for (double& s : score) s /= m;
  // This is the weight of a term found in two documents. Such terms and rarer ones earn the full
  // 0.5; with 10 documents, a term in 5 earns about 0.31.
  const double titleNorm = std::log(n / 2.0 + 1);
  for (int i = 0; i < n; ++i) {
    double& s = score[size_t(i)];
    if (s <= 0) continue;
    const TDoc& d = FDocs[size_t(i)];
    QSet<QString> seen;
    for (const QString& t : d.TitleTerms) {
      if (seen.contains(t)) continue;
      seen.insert(t);
      const auto w = e.find(t);
      const auto df = FDf->constFind(t);
      if (w == e.end() || df == FDf->cend()) continue;
      s += w->second * 0.5 * std::min(1.0, std::log(n / double(*df) + 1) / titleNorm);
    }
    // A document with none of its required words in the question or its synonyms is pushed down,
    // not excluded.
    if (!d.Require.isEmpty() &&
        std::none_of(d.Require.begin(), d.Require.end(), [&](const QString& r) { return e.count(r) > 0; }))
      s *= 0.4;
    // A score of 0.5 becomes 1.1 for a knowledge question and 0.3 for any other.
    if (d.Kind == TolAnswerKind::akKnowledge) s = define ? s * 1.6 + 0.3 : s * 0.6;
    // A short title named completely earns an extra bonus. Synonyms carry 0.6 and do not count
    // here.
    if (!d.TitleTerms.isEmpty() && d.TitleTerms.size() <= 3 &&
        std::all_of(d.TitleTerms.begin(), d.TitleTerms.end(), [&](const QString& t) {
          const auto w = e.find(t);
          return w != e.end() && w->second >= 1;
        }))
      s += 0.4;
  }
  const TolFeatureList features = FeaturesOf(corrected);
  if (FBase && FBase->ClassCount() > 0 && m > 0) {
    for (const TolClassScore& c : FBase->Predict(features).Scores)
      if (c.Probability >= 0.1) {
        const int i = IndexOfKey(c.ClassName);
        if (i >= 0) score[size_t(i)] += c.Probability * 2;
      }
  }
  // Unlike the base classifier, the learner also counts when no word matched, so learned wording
  // can find a document by itself. Class names without a document are passed over.
  if (ALearner && ALearner->Ready()) {
    for (const TolClassScore& c : ALearner->Predict(features).Scores)
      if (c.Probability >= 0.2) {
        const int i = IndexOfKey(c.ClassName);
        if (i >= 0) score[size_t(i)] += c.Probability * 1.5;
      }
  }
  const double m2 = *std::max_element(score.begin(), score.end());
  // Scores are only scaled down, so a weak best match stays weak and can still fall under the
  // threshold below.
  if (m2 > 1)
    for (double& s : score) s /= m2;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps documents with equal scores in the order they were added.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[size_t(a)] > score[size_t(b)]; });
  const int places = std::min(AMaxCount, n);
  for (int p = 0; p < places; ++p) {
    const int i = order[size_t(p)];
    // The scores fall from here on, so no later one can pass either.
    if (score[size_t(i)] <= 0.05) break;
    TolAnswerHit h;
    h.Index = i;
    h.Key = FDocs[size_t(i)].Key;
    h.Score = score[size_t(i)];
    h.Coverage = Coverage(FDocs[size_t(i)], corrected);
    if (p == 0) {
      const double second = n > 1 ? score[size_t(order[1])] : 0;
      // The first hit is unsure if it leads by less than 0.06 or if under half of the terms are
      // known: 2 of 5 is too few, 2 of 4 is enough.
      h.Unsure = (n > 1 && h.Score - second < 0.06) || (!terms.isEmpty() && 2 * known < int(terms.size()));
      h.UnknownWords = unknown;
    }
    hits.push_back(std::move(h));
  }
  return hits;
}
