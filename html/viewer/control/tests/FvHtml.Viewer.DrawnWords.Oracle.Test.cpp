// The words the viewer draws on the newsletter fixtures (the text probes of `fvhtml dump
// --width 600`, nested scenes of cells and containers included) against Chromium's innerText
// of the same file: each word drawn as often as Chromium shows it, none lost and none twice
// (a cell drawn from its runs and again from its HTML doubles its words).
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using TWordCounts = QMap<QString, int>;

// Split at every kind of space (no-break and the typographic ones too).
QStringList Words(const QString& AText)
{
  QStringList out;
  QString word;
  for (const QChar c : AText) {
    if (!c.isSpace()) {
      word += c;
    } else if (!word.isEmpty()) {
      out << word;
      word.clear();
    }
  }
  if (!word.isEmpty()) out << word;
  return out;
}

// A probe is one run piece: punctuation touching the piece before it on its line ("calendar"
// then "." after a link) belongs to that word, and list markers are the viewer's own text.
TWordCounts DrawnWords(const QJsonArray& AProbes)
{
  QStringList words;
  QJsonObject prev;
  for (const QJsonValue v : AProbes) {
    const QJsonObject p = v.toObject();
    const QString text = p.value(QLatin1String("text")).toString().trimmed();
    const QJsonObject r = p.value(QLatin1String("rect")).toObject();
    if (text == u"\u2022" || text == u"\u25e6" || text == u"\u25aa") continue;
    const bool touches = !prev.isEmpty() && !words.isEmpty() && !text.isEmpty() && !text[0].isLetterOrNumber() &&
                         std::abs(r.value(QLatin1String("top")).toDouble() - prev.value(QLatin1String("top")).toDouble()) < 1 &&
                         std::abs(r.value(QLatin1String("left")).toDouble() - prev.value(QLatin1String("right")).toDouble()) < 1;
    QStringList parts = Words(text);
    if (touches && !parts.isEmpty()) words.last() += parts.takeFirst();
    words << parts;
    prev = r;
  }
  TWordCounts out;
  for (const QString& w : words) ++out[w];
  return out;
}

// "word ×n" for each word counted more often in A than in B.
QString Excess(const TWordCounts& A, const TWordCounts& B)
{
  QStringList out;
  for (auto it = A.cbegin(); it != A.cend(); ++it)
    if (const int more = it.value() - B.value(it.key()); more > 0) out << QStringLiteral("%1 x%2").arg(it.key()).arg(more);
  return out.join(QStringLiteral(", "));
}

TEST(ViewerDrawnWordsOracle, NewsletterWordsDrawnOnceLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const QDir dir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/"));
  const QStringList files = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 2);
  int matching = 0;
  for (const QString& file : files) {
    const QString path = dir.filePath(file);
    const QString html = QString::fromUtf8(FvTestReadFile(path));
    const QStringList theirs = FvTestChromiumRun(html, QStringLiteral("fvOut.push(document.body.innerText);"), 600);
    if (theirs.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    const TFvToolResult r =
        FvTestRunTool(FvViewerOracleTool(), {QStringLiteral("dump"), QStringLiteral("--width"), QStringLiteral("600"), path});
    ASSERT_EQ(r.ExitCode, 0) << file.toStdString() << ": " << r.Stderr.left(400).toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(r.Stdout).object();
    const TWordCounts ours = DrawnWords(dump.value(QLatin1String("textProbes")).toArray());
    TWordCounts chromium;
    for (const QString& t : theirs)
      for (const QString& w : Words(t)) ++chromium[w];
    ASSERT_FALSE(chromium.isEmpty()) << file.toStdString();
    const QString twice = Excess(ours, chromium), lost = Excess(chromium, ours);
    EXPECT_TRUE(twice.isEmpty()) << file.toStdString() << " draws more often than Chromium shows: " << twice.toStdString();
    EXPECT_TRUE(lost.isEmpty()) << file.toStdString() << " does not draw: " << lost.toStdString();
    matching += twice.isEmpty() && lost.isEmpty();
  }
  std::printf("newsletters drawing Chromium's words once: %d of %d\n", matching, int(files.size()));
}

}  // namespace
