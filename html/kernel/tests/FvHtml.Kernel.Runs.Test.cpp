// Shaping runs: plain ASCII text read from a table gives the runs, keys and summaries of the
// cluster-by-cluster reading, under the plain and a character-dependent font chooser.

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString PlainAsciiSet()
{
  QString S = QStringLiteral("\t\n");
  for (char16_t U = 0x20; U < 0x7F; ++U) S += QChar(U);
  return S;
}

// Picks families by character, so runs split where the plain chooser keeps one.
class TCharChooser final : public IHtmlShapingFontChooser {
public:
  QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView AText) const override
  {
    if (AText.isEmpty()) return AFamilyList;
    const QChar C = AText.front();
    if (C.isDigit()) return QStringLiteral("Mono %1");
    if (C.isPunct()) return QString();
    return AFamilyList;
  }
  QString ScriptFallbackFamily(QStringView AScript) const override
  {
    if (AScript.compare(u"latin", Qt::CaseInsensitive) == 0) return QStringLiteral("Latin Fallback");
    return AScript.compare(u"common", Qt::CaseInsensitive) == 0 ? QStringLiteral("Fallback") : QString();
  }
};

class TChooserGuard {
public:
  explicit TChooserGuard(const IHtmlShapingFontChooser* AChooser) : FInstalled(&HtmlShapingFontChooser())
  {
    SetHtmlShapingFontChooser(AChooser);
  }
  ~TChooserGuard() { SetHtmlShapingFontChooser(FInstalled); }

private:
  // The font registry installs the engine's chooser once; later tests must find it again.
  const IHtmlShapingFontChooser* FInstalled;
};

// The key as first written, one QString::arg per run.
QString ReferenceRunsKey(const std::vector<THtmlTextShapingRun>& ARuns, THtmlTextDirectionKind ABase)
{
  const int B = ABase == mtdAuto ? 1 : int(ABase);
  QString D = QStringLiteral("base=%1|count=%2").arg(B).arg(ARuns.size());
  for (const THtmlTextShapingRun& R : ARuns)
    D += QStringLiteral("|r=%1:%2:%3:%4:%5:%6")
             .arg(HtmlMd5Hex(R.Text), R.ScriptTag.trimmed().toLower(), R.FontFamily.trimmed().toLower())
             .arg(int(R.TextDirection))
             .arg(R.ClusterCount)
             .arg(R.NeedsComplexShaping ? 1 : 0);
  return HtmlMd5Hex(D);
}

std::vector<QString> RandomAsciiTexts()
{
  const QString Set = PlainAsciiSet();
  std::mt19937 Rng(132);
  std::vector<QString> Texts = {QString(), QStringLiteral(" "), QStringLiteral("12,50"), QStringLiteral("Invoice 7"),
                                QStringLiteral("a\tb\nc"), QStringLiteral("#1 *2"), QStringLiteral("...")};
  for (int K = 0; K < 600; ++K) {
    QString T;
    const int N = 1 + int(Rng() % 24);
    for (int I = 0; I < N; ++I) {
      // Mostly letters, digits and spaces, as words are, with all the rest mixed in.
      const uint32_t R = Rng() % 10;
      if (R < 5) T += QChar(u'a' + char16_t(Rng() % 26));
      else if (R < 7) T += QChar(u'0' + char16_t(Rng() % 10));
      else if (R < 8) T += u' ';
      else T += Set[qsizetype(Rng() % uint32_t(Set.size()))];
    }
    Texts.push_back(T);
  }
  return Texts;
}

void ExpectSameRuns(const std::vector<THtmlTextShapingRun>& A, const std::vector<THtmlTextShapingRun>& B,
                    const QString& AWhat)
{
  ASSERT_EQ(A.size(), B.size()) << AWhat.toStdString();
  for (size_t I = 0; I < A.size(); ++I) {
    EXPECT_EQ(A[I].Text, B[I].Text) << AWhat.toStdString() << " run " << I;
    EXPECT_EQ(A[I].ScriptTag, B[I].ScriptTag) << AWhat.toStdString() << " run " << I;
    EXPECT_EQ(A[I].FontFamily, B[I].FontFamily) << AWhat.toStdString() << " run " << I;
    EXPECT_EQ(A[I].TextDirection, B[I].TextDirection) << AWhat.toStdString() << " run " << I;
    EXPECT_EQ(A[I].ClusterCount, B[I].ClusterCount) << AWhat.toStdString() << " run " << I;
    EXPECT_EQ(A[I].NeedsComplexShaping, B[I].NeedsComplexShaping) << AWhat.toStdString() << " run " << I;
  }
}

}  // namespace

// The table reading holds only while no two of these characters join into one cluster.
TEST(ShapingRuns, PlainAsciiCharactersAreClustersOfTheirOwn)
{
  const QString Set = PlainAsciiSet();
  for (QChar A : Set)
    for (QChar B : Set) {
      const QString Pair = QString(A) + B;
      EXPECT_EQ(SplitGraphemeClusters(Pair).size(), 2) << int(A.unicode()) << " " << int(B.unicode());
      EXPECT_EQ(CountGraphemeClusters(Pair), 2);
      EXPECT_FALSE(HasJoinerOrSelector(Pair));
    }
  // A carriage return joins its line feed: such text stays with the cluster reading.
  EXPECT_EQ(SplitGraphemeClusters(QStringLiteral("a\r\nb")).size(), 3);
  ExpectSameRuns(BuildTextShapingRuns(QStringLiteral("a\r\nb"), QStringLiteral("Serif"), mtdAuto),
                 BuildTextShapingRunsByClusters(QStringLiteral("a\r\nb"), QStringLiteral("Serif"), mtdAuto), "crlf");
}

TEST(ShapingRuns, PlainAsciiGivesTheClusterRunsAndKeys)
{
  const TCharChooser CharChooser;
  const std::vector<QString> Texts = RandomAsciiTexts();
  const QString Families[] = {QString(), QStringLiteral("Serif"), QStringLiteral("DejaVu Sans, Noto Sans")};
  const THtmlTextDirectionKind Dirs[] = {mtdAuto, mtdLtr, mtdRtl};
  int Split = 0;
  for (const IHtmlShapingFontChooser* Chooser : {static_cast<const IHtmlShapingFontChooser*>(nullptr),
                                                 static_cast<const IHtmlShapingFontChooser*>(&CharChooser)}) {
    const TChooserGuard Guard(Chooser);
    for (const QString& T : Texts)
      for (const QString& F : Families)
        for (THtmlTextDirectionKind D : Dirs) {
          const QString What = QStringLiteral("'%1' family '%2' dir %3 chooser %4").arg(T, F).arg(int(D)).arg(Chooser != nullptr);
          const auto Fast = BuildTextShapingRuns(T, F, D);
          const auto Slow = BuildTextShapingRunsByClusters(T, F, D);
          ExpectSameRuns(Fast, Slow, What);
          EXPECT_EQ(ShapingRunsCacheKey(Fast, D), ReferenceRunsKey(Slow, D)) << What.toStdString();
          Split += Fast.size() > 1 ? 1 : 0;
        }
  }
  EXPECT_GT(Split, 100);  // the texts do mix scripts, families and directions
}

// A per-cent sign in a family is filled by the later arguments of the key's format, as before.
TEST(ShapingRuns, KeyKeepsThePlaceholderReading)
{
  for (const QString& Family : {QStringLiteral("A%1B"), QStringLiteral("x %4 %5"), QStringLiteral("100%"), QStringLiteral("Sans")}) {
    std::vector<THtmlTextShapingRun> Runs(2);
    Runs[0] = {QStringLiteral("ab"), QStringLiteral("Latin"), Family, mtdLtr, 2, false};
    Runs[1] = {QStringLiteral("12"), QStringLiteral("common"), QStringLiteral("Mono"), mtdRtl, 2, true};
    for (THtmlTextDirectionKind D : {mtdAuto, mtdRtl})
      EXPECT_EQ(ShapingRunsCacheKey(Runs, D), ReferenceRunsKey(Runs, D)) << Family.toStdString();
  }
}

TEST(ShapingRuns, PlainAsciiSummariesMatchTheCodePointReading)
{
  for (const QString& T : RandomAsciiTexts()) {
    QString Script = QStringLiteral("common");
    for (QChar C : T)
      if (!IsNeutralScript(ScriptOfCodePoint(C.unicode()))) {
        Script = ScriptOfCodePoint(C.unicode());
        break;
      }
    EXPECT_EQ(PrimaryScriptOfText(T), Script) << T.toStdString();
    bool Complex = HasJoinerOrSelector(T);
    for (int I = 1; I <= T.size();)
      if (NextGraphemeCluster(T, I).size() > 1) Complex = true;
    EXPECT_EQ(HasComplexClusters(T), Complex) << T.toStdString();
  }
}
