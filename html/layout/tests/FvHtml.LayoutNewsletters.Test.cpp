// The layout decisions of every newsletter fixture kept as golden JSON: the blocks of the page
// at 600 px and, depth first, the blocks of every container's and cell's nested HTML laid out
// again with the page's style elements, as the scene does. A changed decision shows as a
// changed golden file; the new text is written to the build folder for review and copying.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const char* const kNewsletters = FV_SOURCE_DIR "/html/css/tests/data/newsletters/";
const char* const kGolden = FV_SOURCE_DIR "/html/layout/tests/newsletter-blocks/";

void AppendLevel(const QString& AHtml, const QString& AStyles, const QString& APath, int ADepth, QString& AOut)
{
  const QList<THtmlLayoutBlock> blocks = BuildHtmlLayout(AHtml, 600, 0, ADepth == 0 ? QString() : AStyles);
  AOut += QStringLiteral("== ") + APath + u'\n' + HtmlLayoutBlocksJson(blocks) + u'\n';
  if (ADepth >= 6) return;
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    const THtmlLayoutBlock& b = blocks[i];
    const QString at = APath + QStringLiteral("/%1").arg(i);
    // The scene lays nested HTML out in its page's mode.
    const auto inMode = [](bool AStandards, const QString& AFragment) {
      return AStandards ? QStringLiteral("<!doctype html>") + AFragment : AFragment;
    };
    if (!b.NestedHtml.trimmed().isEmpty())
      AppendLevel(inMode(b.StandardsMode, b.NestedHtml), AStyles, at + QStringLiteral("/nested"), ADepth + 1, AOut);
    for (qsizetype j = 0; j < b.CellItems.size(); ++j) {
      const THtmlLayoutCell& c = b.CellItems[j];
      if (c.IsSpanContinuation) continue;
      const QString cellAt = at + QStringLiteral("/cell%1").arg(j);
      if (!c.NestedHtml.trimmed().isEmpty())
        AppendLevel(inMode(c.StandardsMode, c.NestedHtml), AStyles, cellAt + QStringLiteral("/nested"), ADepth + 1, AOut);
      if (!c.ContentHtml.trimmed().isEmpty())
        AppendLevel(inMode(c.StandardsMode, c.ContentHtml), AStyles, cellAt + QStringLiteral("/content"), ADepth + 1, AOut);
    }
  }
}

QString GoldenText(const QString& AHtml)
{
  static const QRegularExpression styleElement(QStringLiteral("<style\\b[^>]*>.*?</style>"),
                                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  QString styles;
  for (auto it = styleElement.globalMatch(AHtml); it.hasNext();) styles += it.next().captured(0);
  QString out;
  AppendLevel(AHtml, styles, QStringLiteral("page"), 0, out);
  return out;
}

TEST(LayoutNewsletters, BlocksEqualTheGoldenJson)
{
  const QStringList files = QDir(QString::fromUtf8(kNewsletters)).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 11);
  const QString review = QStringLiteral(FV_BINARY_DIR "/newsletter-blocks/");
  QDir().mkpath(review);
  for (const QString& file : files) {
    const QString name = file.chopped(5) + QStringLiteral(".json");
    const QString actual = GoldenText(QString::fromUtf8(FvTestReadFile(QString::fromUtf8(kNewsletters) + file)));
    const QString golden = QString::fromUtf8(FvTestReadFile(QString::fromUtf8(kGolden) + name));
    if (actual == golden) continue;
    FvTestWriteFile(review + name, actual.toUtf8());
    const QStringList a = actual.split(u'\n'), g = golden.split(u'\n');
    qsizetype line = 0;
    while (line < a.size() && line < g.size() && a[line] == g[line]) ++line;
    ADD_FAILURE() << file.toStdString() << ": differs from its golden JSON at line " << line + 1 << ": ours \""
                  << a.value(line).left(160).toStdString() << "\", golden \"" << g.value(line).left(160).toStdString()
                  << "\"; the new text is in " << (review + name).toStdString();
  }
}

}  // namespace
