// deps: fv_einvoice_model
// Capture drafts: "--make DIR N" writes N drafts (each with header fields, 20 line items,
// VAT lines and a charge, sources on every recognised value); otherwise every file named is
// loaded into a capture and saved again, the texts written to standard output. Compared
// against jq -c . over the same files.
#include "einvoice/model/ombEInvoice.Extract.h"

#include <QFile>
#include <cstdio>
#include <cstring>

namespace {

// Writes drafts whose values come only from n and the loop indices. ADir has to exist, since
// opening a file creates no folder; a count of 0, or one atoi cannot read, writes nothing.
void Make(const char* ADir, int ACount)
{
  for (int n = 0; n < ACount; ++n) {
    TeiExtractedInvoice c;
    // Spreads the rectangles over ten columns, one step lower for each k: k = 12 gives x 0.10 to
    // 0.30 and y 0.24 to 0.255.
    const auto src = [&](int k) { return EiSource(0, TeiRect::Create(0.05 * (k % 10), 0.02 * k, 0.05 * (k % 10) + 0.2, 0.02 * k + 0.015)); };
    // Both %1 in the label text take n, so n = 3 and k = 7 give "Beschriftung 3: Wert 3-7". The
    // umlauts put multi-byte UTF-8 into every draft.
    for (int k = 0; k < kEiFieldKeyCount; ++k)
      c.SetRecognized(TeiFieldKey(k), QStringLiteral("Wert %1-%2 äöü").arg(n).arg(k), src(k),
                      QStringLiteral("Beschriftung %1: Wert %1-%2").arg(n).arg(k), QStringLiteral("label"), 50 + k);
    for (int l = 0; l < 20; ++l) {
      TeiExtractedLine* line = c.AddLine();
      // The value has a decimal point and its source text a comma: l = 3, k = 2 gives "32.50" read
      // from "32,50".
      for (int k = 0; k < kEiLineKeyCount; ++k)
        line->Fields[size_t(k)] = TeiField::Recognized(QString::number(l * 10 + k) + QStringLiteral(".50"), src(l),
                                                       QStringLiteral("%1,50").arg(l * 10 + k), QStringLiteral("column"), 80);
      line->Source = src(l);
      line->Note = l % 5 == 0 ? QStringLiteral("Spalten unsicher") : QString();
      line->Uncertain = l % 5 == 0;
    }
    TeiExtractedTax tax;
    tax.Rate = TeiField::Manual(QStringLiteral("19"));
    tax.Taxable = TeiField::Manual(QStringLiteral("1000.00"));
    tax.Tax = TeiField::Manual(QStringLiteral("190.00"));
    tax.Category = QStringLiteral("S");
    c.Taxes().push_back(tax);
    TeiExtractedAllowance charge;
    charge.IsCharge = true;
    charge.Amount = TeiField::Manual(QStringLiteral("4.90"));
    charge.Reason = QStringLiteral("Versand");
    c.Allowances().push_back(charge);
    // Pads n to four digits, so draft 7 becomes 0007.json.
    QFile f(QStringLiteral("%1/%2.json").arg(QString::fromLocal8Bit(ADir)).arg(n, 4, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write(c.SaveToString().toUtf8()) < 0) std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    Make(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: CaptureDrafts file.json... | --make DIR N\n");
    return 2;
  }
  long lines = 0;
  for (int i = 1; i < argc; ++i) {
    QFile f(QString::fromLocal8Bit(argv[i]));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    try {
      // A fresh capture per file, so no lines carry over from the previous draft.
      TeiExtractedInvoice c;
      c.LoadFromString(QString::fromUtf8(f.readAll()));
      lines += long(c.Lines().size());
      const QByteArray out = c.SaveToString().toUtf8();
      std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
      // Ends each draft with a newline, as jq -c does; the counts go to stderr to keep this stream
      // comparable.
      std::fputc('\n', stdout);
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "%d drafts, %ld lines\n", argc - 1, lines);
  return 0;
}
