// The srcset candidate parser judged by npm parse-srcset: for each srcset text, our candidate
// list (URL and width, density and height descriptors) equals the one parse-srcset reads, and
// that list, put through the choosing rule (smallest width at least the target, else the
// widest; without a target the density nearest 1x, widths after densities), picks the URL
// ChooseSrcsetCandidate picks, at several targets. Where the parser reads a text otherwise the
// case names the reason and must still differ (a mended case drops its reason).
#include "html/layout/FvHtml.ImageCandidates.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct TCase {
  const char* Name;
  const char* Srcset;
  const char* Differs = nullptr;      // why our reading, and so our choice, differs, when it does
  const char* ListDiffers = nullptr;  // why only our candidate list differs, the choice not
};

const TCase kCases[] = {
    {"Widths", "a.png 300w, b.png 600w, c.png 1200w"},
    {"Densities", "a.png 1x, b.png 2x"},
    {"FractionalDensities", "a.png 1.5x, b.png 0.5x"},
    {"NoDescriptorIsOneX", "a.png, b.png 2x"},
    {"NoSpaceAfterComma", "a.png 100w,b.png 200w,c.png 400w"},
    {"ExtraSpaces", "   a.png    1x  ,   b.png   2x   "},
    {"LeadingAndTrailingCommas", ", a.png 1x, b.png 2x,"},
    {"WidthAndHeight", "a.png 100w 50h, b.png 800w 400h", nullptr,
     "ours reads the first descriptor only, not a height after the width (no choice reads a height)"},
    {"HeightAlone", "a.png 50h, b.png 2x"},
    {"MixedDensityAndWidth", "w.png 100w, d.png 1x"},
    {"DuplicateDensities", "a.png 2x, b.png 2x, c.png 1x"},
    {"AbsoluteUrls", "https://e.org/a.png?v=1 1x, https://e.org/b.png?v=2 2x"},
    {"Empty", ""},
    {"OnlyCommas", " , , "},
    {"CommaInUrl", "a,b.png 1x, c.png 2x"},
    {"DataUrl", "data:image/gif;base64,R0lGOD 1x, b.png 2x"},
    {"TabSeparated", "a.png\t2x, b.png\t1x"},
    {"TrailingCommasEndTheUrl", "a.png,,, b.png 2x"},
    {"FormFeedSeparated", "a.png\f300w,\fb.png\f600w"},
    {"UpperCaseDescriptor", "a.png 2X, b.png 1X", "ours reads X and W in either case; parse-srcset drops them as invalid"},
    {"TwoDensities", "a.png 1x 2x, b.png 3x", "ours reads the first descriptor only; parse-srcset drops a candidate with two"},
    {"HeightFirst", "a.png 50h 900w, b.png 100w", "ours reads the first descriptor only, here the height, and takes it as 1x"},
    {"NegativeDensity", "a.png -1x, b.png 3x", "ours takes an unreadable descriptor as 1x; parse-srcset drops the candidate"},
    {"ExponentWidth", "a.png 1e3w, b.png 500w", "ours reads the leading digits (1w); parse-srcset drops a width that is no integer"},
    {"QuotedUrl", "'q.png' 1x, r.png 2x", "ours drops the quotes lazy-loading markup puts round a URL; parse-srcset keeps them in the URL"},
};

const float kTargets[] = {0, 150, 500, 2000};

QString Number(const QJsonValue& AValue) { return AValue.isNull() ? QStringLiteral("-") : QString::number(AValue.toDouble()); }
QString Number(double AValue) { return AValue > 0 ? QString::number(AValue) : QStringLiteral("-"); }

// A candidate list as text, "url w d h" per candidate, "-" for a descriptor not given.
QString ListText(const QJsonArray& ACandidates)
{
  QStringList out;
  for (const QJsonValue v : ACandidates) {
    const QJsonObject c = v.toObject();
    out << QStringList{c.value(QStringLiteral("url")).toString(), Number(c.value(QStringLiteral("w"))),
                       Number(c.value(QStringLiteral("d"))), Number(c.value(QStringLiteral("h")))}
               .join(u' ');
  }
  return out.join(QStringLiteral(", "));
}

QString ListText(const QList<THtmlSrcsetCandidate>& ACandidates)
{
  QStringList out;
  for (const THtmlSrcsetCandidate& c : ACandidates)
    out << QStringList{c.Url, Number(c.Width), Number(c.Density), Number(c.Height)}.join(u' ');
  return out.join(QStringLiteral(", "));
}

// The choosing rule over an oracle candidate list, with the parser's clamps (density at least
// 0.1, width at least 1).
QString Choice(const QJsonArray& ACandidates, float ATarget)
{
  QString best;
  double bestScore = 1e30;
  for (const QJsonValue v : ACandidates) {
    const QJsonObject c = v.toObject();
    const double width = c.value(QStringLiteral("w")).isNull() ? 0 : std::max(1.0, c.value(QStringLiteral("w")).toDouble());
    const double density = c.value(QStringLiteral("d")).isNull() ? 1 : std::max(0.1, c.value(QStringLiteral("d")).toDouble());
    double score;
    if (width > 0) {
      if (ATarget > 0 && width >= ATarget) score = width - ATarget;
      else if (ATarget > 0) score = ATarget - width + 100000;
      else score = width + 10000;
    } else {
      score = std::fabs(density - 1);
    }
    if (score < bestScore) {
      bestScore = score;
      best = c.value(QStringLiteral("url")).toString();
    }
  }
  return best;
}

TEST(ImageCandidatesOracle, CandidateListsEqualParseSrcset)
{
  FV_REQUIRE_TOOL("node");
  const QString npm = FvTestNpmRoot();
  if (!QFile::exists(npm + QStringLiteral("/parse-srcset/package.json"))) FV_TEST_MISSING("npm parse-srcset missing");
  QJsonArray texts;
  for (const TCase& c : kCases) texts.append(QString::fromUtf8(c.Srcset));
  qputenv("NODE_PATH", npm.toLocal8Bit());
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral(FV_SOURCE_DIR "/html/layout/tests/oracles/parse-srcset.js")},
                                        QJsonDocument(texts).toJson(QJsonDocument::Compact));
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QJsonArray lists = QJsonDocument::fromJson(r.Stdout).array();
  ASSERT_EQ(lists.size(), qsizetype(std::size(kCases))) << r.Stdout.toStdString();
  int agreeing = 0, listsAgreeing = 0;
  for (qsizetype i = 0; i < lists.size(); ++i) {
    const TCase& c = kCases[i];
    const QString ourList = ListText(ReadSrcsetCandidates(QString::fromUtf8(c.Srcset))), theirList = ListText(lists[i].toArray());
    if (!c.Differs && !c.ListDiffers) {
      EXPECT_EQ(ourList.toStdString(), theirList.toStdString()) << c.Name;
    } else if (ourList == theirList) {
      ADD_FAILURE() << c.Name << "'s candidates now agree with parse-srcset: drop its reason";
    } else {
      std::printf("intended or known difference of the candidates, %s (%s):\n  ours         %s\n  parse-srcset %s\n", c.Name,
                  c.Differs ? c.Differs : c.ListDiffers, qPrintable(ourList), qPrintable(theirList));
    }
    if (ourList == theirList) ++listsAgreeing;
    QString differences;
    for (const float target : kTargets) {
      const QString ours = ChooseSrcsetCandidate(QString::fromUtf8(c.Srcset), target);
      const QString theirs = Choice(lists[i].toArray(), target);
      if (ours != theirs) differences += QStringLiteral(" @%1: ours \"%2\", parse-srcset \"%3\";").arg(target).arg(ours, theirs);
    }
    if (!c.Differs) {
      EXPECT_TRUE(differences.isEmpty()) << c.Name << ":" << differences.toStdString();
    } else if (differences.isEmpty()) {
      ADD_FAILURE() << c.Name << " now agrees with parse-srcset: drop its reason";
    } else {
      std::printf("intended or known difference, %s (%s):%s\n", c.Name, c.Differs, qPrintable(differences));
    }
    if (differences.isEmpty()) ++agreeing;
  }
  std::printf("srcset candidates against parse-srcset: %d of %lld lists equal, %d texts choose alike at every target\n", listsAgreeing,
              static_cast<long long>(lists.size()), agreeing);
}

}  // namespace
