// The Chromium side of the DOM oracles: a page's DOM after Chromium ran its scripts, and the
// parse5 tree lines both sides are compared by.
#pragma once

#include "platform/testing/FvTestUtil.h"

#include <QUrl>

#include <gtest/gtest.h>

// Writes Chromium's serialised DOM of the page file APagePath (loaded in a window AWidth wide,
// with AExtraArgs such as a virtual-time budget) to AOutPath. False with a failure added when
// Chromium fails or nothing could be written.
inline bool FvChromiumDumpDomTo(const QString& APagePath, const QString& AOutPath, int AWidth,
                                const QStringList& AExtraArgs = {})
{
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("chromium"),
      QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                  QStringLiteral("--hide-scrollbars"), QStringLiteral("--user-data-dir=") + AOutPath + QStringLiteral(".profile"),
                  QStringLiteral("--window-size=%1,900").arg(AWidth)} +
          AExtraArgs + QStringList{QStringLiteral("--dump-dom"), QUrl::fromLocalFile(APagePath).toString()});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  // The dump ends with a line break of its own, which would read as text of the body.
  const bool written = r.ExitCode == 0 && FvTestWriteFile(AOutPath, r.Stdout.trimmed());
  EXPECT_TRUE(written || r.ExitCode != 0) << "cannot write " << AOutPath.toStdString();
  return written;
}

// html5lib-style tree lines of each file as npm parse5 reads it, the doctype left out
// (Chromium's dump has none).
inline QList<QStringList> FvParse5Trees(const QString& ANpm, const QStringList& AFiles)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"),
                                        QStringList{QStringLiteral(FV_SOURCE_DIR "/html/dom/tests/data/parse5-tree.mjs"), ANpm} + AFiles);
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  QList<QStringList> out;
  for (const QString& tree : QString::fromUtf8(r.Stdout).split(QStringLiteral("#end\n"), Qt::SkipEmptyParts)) {
    QStringList lines = tree.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    lines.removeIf([](const QString& L) { return L.startsWith(QLatin1String("| <!DOCTYPE")); });
    out << lines;
  }
  return out;
}

// Chromium's tree (ATheirs) and ours agree line by line; the first difference fails.
inline void FvExpectSameTreeLines(const QStringList& ATheirs, const QStringList& AOurs)
{
  for (qsizetype i = 0; i < std::max(ATheirs.size(), AOurs.size()); ++i) {
    const QString theirs = ATheirs.value(i), ours = AOurs.value(i);
    ASSERT_EQ(ours.toStdString(), theirs.toStdString()) << "line " << i << " of the tree";
  }
}
