// Field value parsing against outside judges: python3-dateparser reads the same date texts of
// the seven languages, python3-stdnum generates and judges IBANs, BICs and VAT ids.
#include "einvoice/recognize/tests/ombEInvoice.RecognizeTestKit.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Debian's interpreter, the one its python3-dateparser and python3-stdnum packages serve.
const QString kPython = u"/usr/bin/python3"_s;

// The import runs in a process of its own, and exit code 0 means that it succeeded. Asking before
// the real script runs reports an absent package through FV_TEST_MISSING instead of failing the
// test on a Python traceback. AModule goes into the statement as it stands, so a dotted name such
// as "stdnum.iban" works too.
bool HasPythonModule(const char* AModule) {
  return FvTestRunTool(kPython, {u"-c"_s, u"import %1"_s.arg(QLatin1String(AModule))}).ExitCode == 0;
}

// The script travels as the argument of -c, which leaves stdin free for the rows it is to judge; a
// script without input gets an empty array.
TFvToolResult Python(const char* AScript, const QByteArray& AStdin) {
  return FvTestRunTool(kPython, {u"-c"_s, QString::fromUtf8(AScript)}, AStdin, 600000);
}

// ------------------------------------------------------------------------------ dates

struct TLanguage {
  // Handed to dateparser as the one language it may use for the row, so it has to be a code that
  // dateparser knows.
  const char* Code;
  // Split at single blanks and indexed 0 to 11, so there must be exactly twelve names in calendar
  // order; a doubled blank would shift all later months by one.
  const char* Months;   // blank-separated, as printed
  // The placeholders are filled by plain text replacement in the test, not by strftime: %m takes
  // the name from Months, never a number.
  const char* Formats;  // "|"-separated; %d day, %m month name, %y year
};

const TLanguage kLanguages[] = {
    {"de", "Januar Februar März April Mai Juni Juli August September Oktober November Dezember", "%d. %m %y|%d %m %y"},
    {"en", "January February March April May June July August September October November December",
     "%d %m %y|%m %d, %y"},
    {"fr", "janvier février mars avril mai juin juillet août septembre octobre novembre décembre", "%d %m %y"},
    {"es", "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre",
     "%d de %m de %y|%d %m %y"},
    {"it", "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre", "%d %m %y"},
    {"nl", "januari februari maart april mei juni juli augustus september oktober november december", "%d %m %y"},
    {"pl", "stycznia lutego marca kwietnia maja czerwca lipca sierpnia września października listopada grudnia",
     "%d %m %y"},
};

// Prints one line for each row it reads, "-" where dateparser finds no date, so that answers and
// rows can be paired by position. STRICT_PARSING refuses a text that lacks day, month or year
// instead of filling it from today, and switching off PREFER_LOCALE_DATE_ORDER lets the order of
// the row win over the language's own.
const char* kDateScript = R"(
import sys, dateparser
out = []
for row in sys.stdin.read().split('\n'):
    if not row:
        continue
    lang, order, text = row.split('\t')
    d = dateparser.parse(text, languages=[lang],
                         settings={'DATE_ORDER': order, 'STRICT_PARSING': True, 'PREFER_LOCALE_DATE_ORDER': False})
    out.append(d.strftime('%Y-%m-%d') if d else '-')
print('\n'.join(out))
)";

// All texts are collected first and judged by one Python process, then each is parsed by a
// recognizer of its own and compared with the answer at the same index.
TEST(ValueOracle, DatesOfSevenLanguagesAgreeWithDateparser) {
  if (!QFile::exists(kPython)) FV_TEST_MISSING("python3 missing");
  if (!HasPythonModule("dateparser")) FV_TEST_MISSING("python3-dateparser missing");
  struct TRow {
    // Order is used twice: as dateparser's DATE_ORDER and, when it is "MDY", as the recognizer's
    // month-first flag.
    QString Lang, Order, Text;
  };
  std::vector<TRow> rows;
  const int years[] = {1999, 2024, 2031};
  for (const TLanguage& lang : kLanguages) {
    const QStringList months = QString::fromUtf8(lang.Months).split(u' ');
    const QStringList formats = QString::fromUtf8(lang.Formats).split(u'|');
    for (int m = 0; m < 12; ++m) {
      // Days spread over the month, and the 31st, which several months do not have.
      for (const int day : {1 + (m * 7) % 28, 31}) {
        // Format and year rotate with month and day. German January with day 1 takes format 1 % 2
        // = 1 and year 1 % 3 = 1, giving "1 Januar 2024"; February with day 31 takes 32 % 2 = 0
        // and 32 % 3 = 2, giving "31. Februar 2031", which both sides have to refuse.
        const QString format = formats[(m + day) % formats.size()];
        QString text = format;
        text.replace(u"%d"_s, QString::number(day)).replace(u"%m"_s, months[m]);
        text.replace(u"%y"_s, QString::number(years[(m + day) % 3]));
        // DMY serves "January 1, 2024" as well, because a month in letters leaves no order to
        // decide.
        rows.push_back({QString::fromUtf8(lang.Code), u"DMY"_s, text});
      }
    }
  }
  // Numeric forms, day first and, for US pages, month first.
  // dateparser reads ISO dates year-day-month when told DMY, so they are sent as YMD.
  rows.push_back({u"de"_s, u"YMD"_s, u"2024-03-05"_s});
  // A day that does not exist: the expected answer is "-" from both sides, not a date rolled over
  // into March.
  rows.push_back({u"de"_s, u"YMD"_s, u"2024-02-30"_s});
  for (const char* text : {"05.03.2024", "5.3.2024", "31.04.2024", "29.02.2024", "29.02.2023", "05/03/2024",
                           "13/03/2024", "1/12/1999", "31/12/2030"}) {
    rows.push_back({u"de"_s, u"DMY"_s, QString::fromUtf8(text)});
    // A slashed text is sent a second time as a US date: "05/03/2024" is 5 March in the first row
    // and 3 May in the second.
    if (QString::fromUtf8(text).contains(u'/')) rows.push_back({u"en"_s, u"MDY"_s, QString::fromUtf8(text)});
  }

  QByteArray input;
  // The newline after the last row leaves an empty piece at the end, which the script skips. No
  // text may contain a tab or newline, or its row would fall apart.
  for (const TRow& r : rows) input += (r.Lang + u'\t' + r.Order + u'\t' + r.Text + u'\n').toUtf8();
  const TFvToolResult result = Python(kDateScript, input);
  ASSERT_EQ(result.ExitCode, 0) << result.Stderr.toStdString();
  const QStringList answers = QString::fromUtf8(result.Stdout).trimmed().split(u'\n');
  // Must stop the test, since the loop below reads answers by the index of the row.
  ASSERT_EQ(answers.size(), qsizetype(rows.size()));
  int parsed = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    TTestRecognizer r(nullptr);
    r.SetStyle(dsComma, rows[i].Order == u"MDY"_s);
    QString ours;
    // A refusal gets the script's own sign for no date, so one comparison covers both the verdict
    // and the value.
    if (!r.ParseFieldValue(fkIssueDate, rows[i].Text, ours)) ours = u"-"_s;
    EXPECT_EQ(ours, answers[qsizetype(i)]) << rows[i].Lang.toStdString() << " " << rows[i].Text.toStdString();
    if (ours != u"-"_s) ++parsed;
  }
  std::printf("%zu date texts, %d dates, all as dateparser reads them\n", rows.size(), parsed);
  // Agreement alone would also hold if both sides refused everything; more than half of the texts
  // have to be real dates.
  EXPECT_GT(parsed, int(rows.size()) / 2);
}

// ------------------------------------------------------------------------------ identifiers

// Rows "kind<TAB>text<TAB>valid<TAB>compact": random IBANs of the countries' structures with
// their check digits, the same with one character changed, in the printed forms; BICs; VAT ids.
const char* kIdScript = R"(
import random, stdnum.iban, stdnum.bic, stdnum.eu.vat
rnd = random.Random(92)
def iban_ok(n):
    try:
        stdnum.iban.validate(n, check_country=False)
        return True
    except Exception:
        return False
rows = []
structures = {'DE': '18n', 'AT': '16n', 'FR': '10n11c2n', 'GB': '4a14n', 'NL': '4a10n', 'IT': '1a10n12c',
              'PL': '24n', 'CH': '5n12c', 'SE': '20n', 'DK': '14n', 'FI': '14n', 'CZ': '20n', 'LU': '3n13c',
              'IE': '4a14n', 'PT': '21n'}
def part(kind, count):
    pool = {'n': '0123456789', 'a': 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'c': '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'}[kind]
    return ''.join(rnd.choice(pool) for _ in range(count))
import re
for cc, struct in structures.items():
    for _ in range(6):
        bban = ''.join(part(k, int(n)) for n, k in re.findall(r'(\d+)([nac])', struct))
        n = cc + stdnum.iban.calc_check_digits(cc + '00' + bban) + bban
        bad = list(n)
        i = rnd.randrange(4, len(n))
        bad[i] = rnd.choice([c for c in '0123456789' if c != bad[i]]) if bad[i].isdigit() else rnd.choice([c for c in 'ABCDEFGHJKLMNPQRSTUVWXYZ' if c != bad[i]])
        bad = ''.join(bad)
        for form in (n, ' '.join(n[k:k + 4] for k in range(0, len(n), 4)), 'IBAN: ' + n, bad,
                     ' '.join(bad[k:k + 4] for k in range(0, len(bad), 4))):
            rows.append(('iban', form, iban_ok(form.replace('IBAN: ', '')), stdnum.iban.compact(form.replace('IBAN: ', ''))))
letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
for cc in ('DE', 'FR', 'GB', 'NL', 'IT', 'AT', 'CH', 'ES', 'PL', 'SE'):
    for _ in range(4):
        bic = ''.join(rnd.choice(letters) for _ in range(4)) + cc + ''.join(rnd.choice(letters) for _ in range(2))
        if rnd.random() < 0.5:
            bic += ''.join(rnd.choice(letters + '0123456789') for _ in range(3))
        for form in (bic, 'BIC: ' + bic, bic[:7], bic[:3] + '1' + bic[4:]):
            plain = form.replace('BIC: ', '')
            rows.append(('bic', form, stdnum.bic.is_valid(plain), stdnum.bic.compact(plain)))
for vat in ('DE136695976', 'ATU13585627', 'FR40303265045', 'NL004495445B01', 'BE0403019261', 'IT00743110157',
            'PL8567346215', 'DK13585628', 'SE123456789701', 'FI20774740', 'CZ25123891', 'LU15027442',
            'ESA28015865', 'PT501964843', 'IE6433435F'):
    assert stdnum.eu.vat.is_valid(vat), vat
    bad = vat[:-1] + ('0' if vat[-1] != '0' else '1') if vat[-1].isdigit() else vat[:-2] + str((int(vat[-2]) + 1) % 10) + vat[-1]
    spaced = vat[:2] + ' ' + vat[2:5] + ' ' + vat[5:8] + ' ' + vat[8:] if vat[2:].isdigit() else vat[:3] + ' ' + vat[3:]
    for form in (vat, spaced, 'USt-IdNr. ' + vat, bad):
        plain = form.replace('USt-IdNr. ', '')
        rows.append(('vat', form, stdnum.eu.vat.is_valid(plain), stdnum.eu.vat.compact(plain)))
print('\n'.join('%s\t%s\t%d\t%s' % r for r in rows))
)";

// The script makes texts and verdicts itself from a fixed seed, so a failing row comes back on the
// next run. IBANs and BICs must agree with stdnum both ways, VAT ids only where stdnum accepts
// them.
TEST(ValueOracle, IbanBicAndVatIdsAgreeWithStdnum) {
  if (!QFile::exists(kPython)) FV_TEST_MISSING("python3 missing");
  if (!HasPythonModule("stdnum.iban")) FV_TEST_MISSING("python3-stdnum missing");
  const TFvToolResult result = Python(kIdScript, {});
  ASSERT_EQ(result.ExitCode, 0) << result.Stderr.toStdString();
  // Indexing creates a kind at its first row with both counters at zero; the checks at the end
  // rely on this too, as a kind without rows then fails them with 0.
  std::map<QString, std::array<int, 2>> counts;  // kind: rows, valid rows
  int refusedVat = 0;
  for (const QString& row : QString::fromUtf8(result.Stdout).trimmed().split(u'\n')) {
    const QStringList col = row.split(u'\t');
    ASSERT_EQ(col.size(), 4) << row.toStdString();
    const QString& kind = col[0];
    const QString& text = col[1];
    const bool valid = col[2] == u"1"_s;
    TTestRecognizer r(nullptr);
    QString ours;
    // The script writes three kinds only, so whatever is neither iban nor bic is a VAT id.
    const TeiFieldKey key = kind == u"iban"_s ? fkIban : kind == u"bic"_s ? fkBic : fkSellerVatId;
    const bool found = r.ParseFieldValue(key, text, ours);
    ++counts[kind][0];
    if (valid) ++counts[kind][1];
    if (kind == u"vat"_s) {
      // Finding a VAT id checks its shape only; the check digits are EiVatIdCheckOk's, which must
      // never refuse an id that stdnum accepts.
      if (valid) {
        EXPECT_TRUE(found) << text.toStdString();
        EXPECT_EQ(ours, col[3]) << text.toStdString();
        // Checked on the parsed value, not on the printed text, because blanks and the "USt-IdNr.
        // " prefix are gone from it.
        EXPECT_TRUE(EiVatIdCheckOk(ours)) << text.toStdString();
      } else if (found && !EiVatIdCheckOk(ours)) {
        // Counted for the printed summary alone: an invalid id that passes the check digits does
        // not fail the test.
        ++refusedVat;
      }
      continue;
    }
    // Holds in both directions: a changed character or a BIC cut to seven letters must not be
    // found if stdnum refuses it.
    EXPECT_EQ(found, valid) << kind.toStdString() << " " << text.toStdString();
    if (found && valid) {
      EXPECT_EQ(ours, col[3]) << text.toStdString();
    }
  }
  for (const auto& [kind, n] : counts)
    std::printf("%s: %d texts, %d valid by stdnum, all judged alike\n", qPrintable(kind), n[0], n[1]);
  std::printf("vat: %d of the invalid ids refused by their check digits\n", refusedVat);
  // The floors keep the test from passing on refusals alone. Fifteen countries with six IBANs,
  // each in three good forms, give 270 valid rows, well above 100.
  EXPECT_GT(counts[u"iban"_s][1], 100);
  EXPECT_GT(counts[u"bic"_s][1], 20);
  EXPECT_GT(counts[u"vat"_s][1], 30);
}

}  // namespace
