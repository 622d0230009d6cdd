// The break opportunities of the word segmentation against npm linebreak (UAX #14).
//
// Our opportunities are the starts of the words NextLayoutWord returns, except white-space
// words, which never start a line. Intended differences, listed per row:
// - "cjk": every CJK cluster is a word of its own, so a line may also break before closing
//   punctuation and small kana (。、，ッ ー) and after opening punctuation, where UAX #14 keeps
//   them with their neighbour.
// - "direction": a change of writing direction between two letters ends a word ("abcאבג").
// - "soft hyphen": U+00AD is never a break opportunity; only the visible hyphens are.
// - "dash": dashes other than "-" and U+2010 (– —) and a hyphen not between letters ("3-")
//   break nothing.
// - "url": solidus, question mark and the other punctuation inside URLs and paths break
//   nothing; a URL breaks only at a hyphen between letters.
#include "html/kernel/FvHtml.Kernel.Breaks.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <set>

namespace {

struct TOracleCase {
  const char* Name;
  const char16_t* Text;
  std::set<int> Extra;    // positions only we break at, by an intended difference
  std::set<int> Missing;  // positions only UAX #14 breaks at, by an intended difference
  const char* Why;
};

const TOracleCase kCases[] = {
    // Latin
    {"Sentence", u"The quick brown fox jumps over the lazy dog.", {}, {}, ""},
    {"Punctuation", u"Hello, world! (Really?) Yes: it's \"fine\".", {}, {}, ""},
    {"TabsAndSpaces", u"Tabs\tand  double  spaces", {}, {}, ""},
    {"NoBreakSpaces", u"Preis 10\u00A0€ und 5\u202F% Rabatt", {}, {}, ""},
    {"EnglishHyphens", u"A well-known state-of-the-art e-mail.", {}, {}, ""},
    {"Numbers", u"Seite 12, Zeile 3.5 und x-1", {}, {}, ""},
    {"Dashes", u"Seiten 3–5 und Wort—Wort", {}, {9, 19, 20}, "dash: after – and around —"},
    // German compounds with hyphens
    {"Compound", u"Mehrwertsteuer-Identifikationsnummer", {}, {}, ""},
    {"EMailAdresse", u"Die E-Mail-Adresse lautet", {}, {}, ""},
    {"SuspendedHyphen", u"Ein- und Ausgang", {}, {}, ""},
    {"DigitCompound", u"3-Zimmer-Wohnung", {}, {2}, "dash: no letter before the hyphen"},
    {"NameCompound", u"Max-Planck-Institut für Kohlenforschung", {}, {}, ""},
    {"DoubleHyphenSwitch", u"folvane --pdfa in.pdf und ab--cd", {}, {}, ""},
    {"UnicodeHyphen", u"Straßen\u2010bahn", {}, {}, ""},
    {"SoftHyphen", u"Silben\u00ADtrennung", {}, {7}, "soft hyphen"},
    // CJK
    {"Japanese", u"日本語のテキストです", {}, {}, ""},
    {"JapanesePunctuation", u"東京、大阪。", {2, 5}, {}, "cjk: before 、 and 。"},
    {"Chinese", u"中文文本，带标点。", {4, 8}, {}, "cjk: before ， and 。"},
    {"Korean", u"한국어 텍스트", {}, {}, ""},
    {"Katakana", u"カタカナ", {}, {}, ""},
    {"SmallKana", u"ロッカー", {1, 3}, {}, "cjk: before ッ and ー"},
    {"CjkBrackets", u"「東京」へ", {1, 3}, {}, "cjk: after 「 and before 」"},
    // Mixed scripts
    {"LatinCjk", u"Folvane 日本 test", {}, {}, ""},
    {"LatinCjkNoSpace", u"abc日本語def", {}, {}, ""},
    {"Hebrew", u"Hello שלום world", {}, {}, ""},
    {"HebrewNoSpace", u"abcאבג", {3}, {}, "direction"},
    {"Arabic", u"مرحبا بالعالم 123", {}, {}, ""},
    {"GreekCyrillic", u"Ελληνικά και Русский", {}, {}, ""},
    // URLs
    {"Url", u"https://example.com/path/to-file?x=1&y=2", {}, {8, 20, 25, 33}, "url: after // / / ?"},
    {"UrlInSentence", u"Siehe www.folvane.example/hilfe für mehr.", {}, {26}, "url: after /"},
    {"Mailto", u"mailto:info@example.com", {}, {}, ""},
};

std::set<int> OurBreaks(const QString& AText)
{
  std::set<int> Out;
  THtmlParagraphFragment F;
  QString Rest = AText;
  while (!Rest.isEmpty()) {
    const int Start = int(AText.size() - Rest.size());
    const QString Word = NextLayoutWord(Rest, F);
    if (Start > 0 && !IsWhitespaceOnlyText(Word)) Out.insert(Start);
  }
  return Out;
}

std::string Positions(const std::set<int>& ASet)
{
  std::string S = "{";
  for (int P : ASet) {
    if (S.size() > 1) S += ',';
    S += std::to_string(P);
  }
  S += '}';
  return S;
}

TEST(KernelBreaksOracle, LinebreakUax14)
{
  FV_REQUIRE_TOOL("node");
  const QString Npm = FvTestNpmRoot();
  if (Npm.isEmpty() || !QFile::exists(Npm + QStringLiteral("/linebreak/package.json")))
    FV_TEST_MISSING("needs npm linebreak");
  QJsonArray Texts;
  for (const TOracleCase& C : kCases) Texts.append(QString::fromUtf16(C.Text));
  const QByteArray Input = QJsonDocument(Texts).toJson(QJsonDocument::Compact);
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/kernel/tests/data/linebreak-oracle.js"), Npm}, Input);
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.constData();
  const QList<QByteArray> Lines = R.Stdout.trimmed().split('\n');
  ASSERT_EQ(Lines.size(), qsizetype(std::size(kCases)));
  for (size_t I = 0; I < std::size(kCases); ++I) {
    const TOracleCase& C = kCases[I];
    std::set<int> Theirs;
    for (const QJsonValue& V : QJsonDocument::fromJson(Lines[qsizetype(I)]).array()) Theirs.insert(V.toInt());
    const std::set<int> Ours = OurBreaks(QString::fromUtf16(C.Text));
    std::set<int> Expected;
    for (int P : Theirs)
      if (!C.Missing.count(P)) Expected.insert(P);
    for (int P : C.Extra) Expected.insert(P);
    EXPECT_EQ(Positions(Ours), Positions(Expected)) << C.Name << ": UAX #14 " << Positions(Theirs) << " (" << C.Why << ")";
    for (int P : C.Extra) EXPECT_FALSE(Theirs.count(P)) << C.Name << ": listed extra " << P << " is no difference";
    for (int P : C.Missing) EXPECT_TRUE(Theirs.count(P)) << C.Name << ": listed missing " << P << " is no difference";
  }
}

}  // namespace
