// deps: fv_einvoice_model fv_platform_regex
// The capture's finders over page text: in every line the amount-like pieces parsed under the
// voted decimal style, the date-like pieces parsed as dates and the first VAT rate. Prints
// how many it found. Compared against grep -P -o with the same patterns over the same text.
#include "einvoice/model/ombEInvoice.Parse.h"
#include "platform/regex/FvRegex.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: ParseFinders text-file...\n");
    return 2;
  }
  const TFvRegex amount(QStringLiteral("\\(?[-+]?\\d{1,3}(?:[.,' ]\\d{3})*(?:[.,]\\d{1,4})?\\)?-?"));
  const TFvRegex date(QStringLiteral("\\d{4}-\\d{2}-\\d{2}|\\d{1,2}[./-]\\d{1,2}[./-]\\d{2,4}|\\d{1,2}\\.?\\s+\\p{L}{3,12}\\.?\\s+\\d{4}"));
  long amounts = 0, dates = 0, rates = 0;
  for (int i = 1; i < argc; ++i) {
    QFile f(QString::fromLocal8Bit(argv[i]));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    const TeiDecimalStyle style = EiGuessDecimalStyle(lines);
    for (const QString& line : lines) {
      for (const TFvRegexMatch& m : amount.MatchAll(line)) {
        TeiDecimal v;
        amounts += EiParseAmount(m.Captured(), style, v) ? 1 : 0;
      }
      for (const TFvRegexMatch& m : date.MatchAll(line)) {
        QString iso;
        dates += EiParseDate(m.Captured(), false, iso) ? 1 : 0;
      }
      TeiDecimal rate;
      rates += EiFindVatRate(line, rate) ? 1 : 0;
    }
  }
  std::printf("%ld amounts, %ld dates, %ld rates\n", amounts, dates, rates);
  return 0;
}
