#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>
#include <mutex>

namespace {

QString BaselinePath(const QString& AName) {
  return QStringLiteral(FV_SOURCE_DIR "/einvoice/recognize/tests/baselines/") + AName + QStringLiteral(".tsv");
}

}  // namespace

const std::vector<TeiRecognitionCase>& EiRecognitionSet(QStringList& AProblems) {
  static std::vector<TeiRecognitionCase> cases;
  static QStringList problems;
  static std::once_flag once;
  std::call_once(once, [] {
    const QString out = QStringLiteral(FV_BINARY_DIR "/recognition-set");
    const TFvToolResult built = FvTestRunTool(QStringLiteral("python3"),
        {QStringLiteral(FV_SOURCE_DIR "/tools/make-recognition-set.py"), out}, {}, 600000);
    if (built.ExitCode != 0) {
      problems << QStringLiteral("make-recognition-set.py failed: ") + QString::fromUtf8(built.Stderr);
      return;
    }
    QFile manifest(out + QStringLiteral("/manifest.tsv"));
    if (!manifest.open(QIODevice::ReadOnly)) {
      problems << QStringLiteral("no manifest");
      return;
    }
    EiRegisterCiiFormats();
    EiRegisterUblFormat();
    const QStringList rows = QString::fromUtf8(manifest.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& row : rows) {
      const QStringList col = row.split(u'\t');
      if (col.size() != 4) continue;
      TeiRecognitionCase c;
      c.Name = col[0];
      c.Set = col[1];
      c.PdfPath = col[2];
      c.TruthPath = col[3];
      try {
        auto doc = TpdfDocument::LoadFromFile(c.PdfPath);
        c.Layout = EiLayoutOfDocument(doc.get());
        if (c.Set == QStringLiteral("corpus")) {
          TeiHybridInfo info;
          c.Truth = EiInvoiceFromPdf(*doc, info);
        } else {
          c.Truth = EiReadInvoiceBytes(FvTestReadFile(c.TruthPath));
        }
      } catch (const Exception& e) {
        problems << c.Name + QStringLiteral(": ") + e.Message();
        continue;
      }
      if (!c.Truth || !c.Layout) {
        problems << c.Name + QStringLiteral(": no truth or layout");
        continue;
      }
      cases.push_back(std::move(c));
    }
  });
  AProblems = problems;
  return cases;
}

QString TeiHitTable::Normalized(const QString& AText) {
  QString r = AText.toCaseFolded();
  r.remove(u' ');
  r.remove(u'\u00A0');
  return r;
}

void TeiHitTable::Add(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound) {
  Add(AField, ACase, AExpected, AFound,
      [](const QString& A, const QString& B) { return Normalized(A) == Normalized(B); });
}

void TeiHitTable::Add(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound,
                      const std::function<bool(const QString&, const QString&)>& AEqual) {
  if (AExpected.trimmed().isEmpty()) return;
  TRow& row = FRows[AField];
  ++row.Cases;
  if (AFound.trimmed().isEmpty()) {
    ++row.Missing;
  } else if (AEqual(AExpected, AFound)) {
    ++row.Right;
  } else {
    ++row.Wrong;
    if (row.WrongSamples.size() < 5) row.WrongSamples << ACase + QStringLiteral(": ") + AExpected + QStringLiteral(" | ") + AFound;
  }
}

QString TeiHitTable::Text() const {
  QString r;
  QTextStream s(&r);
  s << FName << '\n';
  s << QStringLiteral("%1 %2 %3 %4 %5 %6\n").arg(QStringLiteral("field"), -22).arg(QStringLiteral("cases"), 6)
           .arg(QStringLiteral("right"), 6).arg(QStringLiteral("wrong"), 6).arg(QStringLiteral("miss"), 6).arg(QStringLiteral("share"), 6);
  for (auto it = FRows.begin(); it != FRows.end(); ++it) {
    const TRow& row = it.value();
    s << QStringLiteral("%1 %2 %3 %4 %5 %6%\n").arg(it.key(), -22).arg(row.Cases, 6).arg(row.Right, 6).arg(row.Wrong, 6)
             .arg(row.Missing, 6).arg(row.Cases ? 100.0 * row.Right / row.Cases : 0.0, 5, 'f', 0);
    for (const QString& sample : row.WrongSamples) s << QStringLiteral("    wrong: ") << sample << '\n';
  }
  return r;
}

void TeiHitTable::CheckBaseline() const {
  const QString path = BaselinePath(FName);
  if (qEnvironmentVariableIntValue("FV_UPDATE_BASELINES") == 1) {
    QString text = QStringLiteral("# field\tcases\tright\twrong\n");
    for (auto it = FRows.begin(); it != FRows.end(); ++it)
      text += QStringLiteral("%1\t%2\t%3\t%4\n").arg(it.key()).arg(it->Cases).arg(it->Right).arg(it->Wrong);
    ASSERT_TRUE(FvTestWriteFile(path, text.toUtf8())) << path.toStdString();
    return;
  }
  const QByteArray data = FvTestReadFile(path);
  ASSERT_FALSE(data.isEmpty()) << "no baseline " << path.toStdString() << " (FV_UPDATE_BASELINES=1 writes it)";
  for (const QString& line : QString::fromUtf8(data).split(u'\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(u'#')) continue;
    const QStringList col = line.split(u'\t');
    if (col.size() != 4) continue;
    const TRow row = FRows.value(col[0]);
    EXPECT_GE(row.Right, col[2].toInt()) << FName.toStdString() << ": right hits of " << col[0].toStdString() << " fell";
    EXPECT_LE(row.Wrong, col[3].toInt()) << FName.toStdString() << ": wrong values of " << col[0].toStdString() << " rose";
  }
}
