/*
 * Scores recognised invoice lines against the true lines and keeps running totals per field, so
 * several invoices can feed one table. Add pairs the lines and raises the counts, Table turns the
 * totals into fixed-width text, and MatchesBaseline compares that text with a stored file. Add
 * every invoice first: the other two show the totals reached so far and reset nothing.
 */
#include "einvoice/recognize/tests/ombEInvoice.LineHits.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Runs of spaces and line breaks count as one space, so a wrapped description still matches;
// letter case still matters.
QString Collapsed(const QString& AText) { return AText.simplified(); }

bool SameDecimal(const QString& ATruth, const QString& AValue) {
  // Both sides must yield a decimal: two identical texts that yield none compare as different.
  const TeiDecimal a = EiDecimalOf(ATruth), b = EiDecimalOf(AValue);
  return a.HasValue() && b.HasValue() && a == b;
}

}  // namespace

void TeiLineHits::Add(const TeiExtractedInvoice& AInvoice, const std::vector<TeiTruthLine>& ATruth) {
  const auto& lines = AInvoice.Lines();
  std::vector<bool> used(lines.size(), false);
  FTruthLines += int(ATruth.size());
  FLines += int(lines.size());
  for (size_t i = 0; i < ATruth.size(); ++i) {
    const TeiTruthLine& t = ATruth[i];
    int match = -1;
    // The first unused line with an equal description wins, so two true lines with the same text
    // take two different recognised lines.
    for (size_t j = 0; j < lines.size() && match < 0; ++j)
      if (!used[j] && Collapsed(lines[j]->Description()) == Collapsed(t.Description)) match = int(j);
    // The same index is taken only if it exists and is still free. Otherwise the line stays null
    // and each non-empty true value counts as missing.
    if (match < 0 && i < lines.size() && !used[i]) match = int(i);
    const TeiExtractedLine* line = match >= 0 ? lines[size_t(match)].get() : nullptr;
    if (match >= 0) used[size_t(match)] = true;
    const auto count = [&](TField AField, TeiLineKey AKey, const QString& ATruthValue, bool ADecimal) {
      TCounts& c = FCounts[AField];
      const bool set = line && line->Fields[AKey].IsSet() && !line->Fields[AKey].Value.isEmpty();
      // Raised before the truth is looked at, so Found can exceed Right + Wrong. Right + Wrong +
      // Missing is the number of true lines that have a value for the field.
      if (set) ++c.Found;
      if (ATruthValue.isEmpty()) return;
      if (!set) {
        ++c.Missing;
        return;
      }
      const QString& v = line->Fields[AKey].Value;
      const bool right = ADecimal ? SameDecimal(ATruthValue, v) : Collapsed(v) == Collapsed(ATruthValue);
      ++(right ? c.Right : c.Wrong);
    };
    count(lfDescription, lkDescription, t.Description, false);
    count(lfQuantity, lkQuantity, t.Quantity, true);
    count(lfUnit, lkUnit, t.Unit, false);
    count(lfPrice, lkUnitPrice, t.Price, true);
    count(lfAmount, lkNetAmount, t.Amount, true);
    count(lfVat, lkVatRate, t.Vat, true);
  }
  FExtra += int(std::count(used.begin(), used.end(), false));
}

QString TeiLineHits::Table() const {
  // Indexed by TField, so the order must follow the enum.
  static const char* const kNames[] = {"description", "quantity", "unit", "net price", "line amount", "VAT rate"};
  QString out = QStringLiteral("%1 true lines, %2 recognised, %3 extra\n").arg(FTruthLines).arg(FLines).arg(FExtra);
  out += QStringLiteral("%1 %2 %3 %4 %5\n")
             .arg(QStringLiteral("field"), -12)
             .arg(QStringLiteral("found"), 6)
             .arg(QStringLiteral("right"), 6)
             .arg(QStringLiteral("wrong"), 6)
             .arg(QStringLiteral("missing"), 8);
  for (int f = 0; f < lfCount; ++f) {
    const TCounts& c = FCounts[size_t(f)];
    out += QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QString::fromLatin1(kNames[f]), -12)
               .arg(c.Found, 6)
               .arg(c.Right, 6)
               .arg(c.Wrong, 6)
               .arg(c.Missing, 8);
  }
  return out;
}

bool TeiLineHits::MatchesBaseline(const QString& AFile) const {
  const QString table = Table();
  // An empty variable counts as unset. In update mode nothing is compared; the result only tells
  // whether the write succeeded.
  if (!qEnvironmentVariableIsEmpty("FV_UPDATE_BASELINES")) {
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    return FvTestWriteFile(AFile, table.toUtf8());
  }
  const QString baseline = QString::fromUtf8(FvTestReadFile(AFile));
  // The whole text is compared, so a changed column width or heading in Table needs new baselines
  // too.
  if (baseline == table) return true;
  ADD_FAILURE() << "hit table differs from " << AFile.toStdString() << " (FV_UPDATE_BASELINES=1 rewrites it)\nbaseline:\n"
                << baseline.toStdString() << "now:\n"
                << table.toStdString();
  return false;
}
