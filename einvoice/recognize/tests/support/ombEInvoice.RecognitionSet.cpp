/*
 * Measures how well invoice recognition does: it loads a set of PDFs with known truths, tallies
 * found values against true ones per field, and sorts the misses by cause. The case set is built
 * once per process and shared; each case carries a page layout and the invoice it should yield.
 * Line items are first paired with recognised rows, then each field goes through TeiHitTable::Add,
 * and a miss also goes to TeiMissCauses when the caller passes one. The causes are judged by
 * searching the page text for the printed forms of the true and the found value. A filled table is
 * then printed with Text or held against its stored baseline with CheckBaseline.
 */
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.CodeLists.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Shared by the reader and the writer of baselines, so a table's name alone decides which file it
// is checked against.
QString BaselinePath(const QString& AName) {
  return QStringLiteral(FV_SOURCE_DIR "/einvoice/recognize/tests/baselines/") + AName + QStringLiteral(".tsv");
}

}  // namespace

const std::vector<TeiRecognitionCase>& EiRecognitionSet(QStringList& AProblems) {
  static std::vector<TeiRecognitionCase> cases;
  static QStringList problems;
  static std::once_flag once;
  // The early returns below end the call normally, so a failed build counts as done: later calls
  // get the same empty set and the same problems without running the tool again.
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
      // A row that has not exactly four columns is skipped without a problem line.
      if (col.size() != 4) continue;
      TeiRecognitionCase c;
      c.Name = col[0];
      c.Set = col[1];
      c.PdfPath = col[2];
      c.TruthPath = col[3];
      // Caught per case, so a file that cannot be loaded costs that case and the loop goes on with
      // the next row.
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
      // Moved, as the case owns its layout and truth through unique pointers and cannot be copied.
      cases.push_back(std::move(c));
    }
  });
  // The stored list replaces whatever the caller passed in, so each caller sees all problems and
  // not just the first one to trigger the load.
  AProblems = problems;
  return cases;
}

namespace {

bool SameDecimal(const QString& AExpected, const QString& AFound) {
  // Both sides must have a value, so two unreadable texts do not count as equal.
  const TeiDecimal a = EiDecimalOf(AExpected), b = EiDecimalOf(AFound);
  return a.HasValue() && b.HasValue() && a == b;
}

// The printed description may carry more than the item name (an article number, a note).
bool HoldsName(const QString& AExpected, const QString& AFound) {
  const QString e = TeiHitTable::Normalized(AExpected);
  // An empty name must hold nowhere: every string contains the empty one, so a true line without a
  // name would otherwise claim the first free row.
  return !e.isEmpty() && TeiHitTable::Normalized(AFound).contains(e);
}

// One count of pieces is written C62, H87, XPP or EA, and a page prints them all as "Stk" or "pcs".
// A truth unit that is a word and no code ("szt.", "Ks", as national formats carry them over)
// counts as the code of that word.
bool SameUnit(const QString& AExpected, const QString& AFound) {
  static const QStringList kPieces = {QStringLiteral("C62"), QStringLiteral("H87"), QStringLiteral("XPP"), QStringLiteral("EA")};
  // A unit found in the code list stays as it is; only other texts are looked up as words. When
  // the lookup gives nothing, the text itself is compared.
  const QString word = EiInCodeList(clUnit, AExpected) ? QString() : EiUnitCode(AExpected);
  const QString expected = word.isEmpty() ? AExpected : word;
  // The raw truth is compared too, so a word the recogniser hands back unchanged is right. Truth
  // H87 against found C62 is right through the pieces list, while KGM against C62 is not.
  return expected == AFound || AExpected == AFound || (kPieces.contains(expected) && kPieces.contains(AFound));
}

}  // namespace

void EiAddLineHits(TeiHitTable& ATable, const QString& ACase, const TeiInvoice& ATruth, const TeiExtractedInvoice& AFound,
                   bool AUnitsPrinted, TeiMissCauses* ACauses, const QString& APageText) {
  const auto& truth = ATruth.Lines();
  const auto& lines = AFound.Lines();
  // A found row serves one true line at most. Two true lines with the same name therefore take the
  // first and the second row that hold it, in order.
  std::vector<bool> used(lines.size(), false);
  // By name first, for all true lines; then by position, so a true line without a name of its
  // own does not take the row another one names.
  std::vector<int> matches(truth.size(), -1);
  for (size_t i = 0; i < truth.size(); ++i)
    for (size_t j = 0; j < lines.size() && matches[i] < 0; ++j)
      if (!used[j] && HoldsName(truth[i]->ItemName, lines[j]->Description())) {
        matches[i] = int(j);
        used[j] = true;
      }
  for (size_t i = 0; i < truth.size(); ++i)
    if (matches[i] < 0 && i < lines.size() && !used[i]) {
      matches[i] = int(i);
      used[i] = true;
    }
  for (size_t i = 0; i < truth.size(); ++i) {
    const TeiInvoiceLine& t = *truth[i];
    const int match = matches[i];
    const TeiExtractedLine* line = match >= 0 ? lines[size_t(match)].get() : nullptr;
    const QString name = ACase + u'#' + QString::number(i + 1);
    // A line without a match yields empty strings, which the table counts as missing.
    const auto value = [&](TeiLineKey AKey) { return line ? line->Fields[AKey].Value : QString(); };
    // Pointers to the line's own members: the checks below tell the columns apart by address.
    // AExpected must therefore stay a reference to one of these members, as a copy would match
    // none of them.
    const TeiDecimal* const columns[] = {&t.Quantity, &t.NetPrice, &t.NetAmount, &t.VatRate};
    const auto addDecimal = [&](const char* AField, const TeiDecimal& AExpected, TeiLineKey AKey) {
      const QString expected = AExpected.HasValue() ? AExpected.ToString() : QString(), found = value(AKey);
      ATable.Add(QString::fromLatin1(AField), name, expected, found, SameDecimal);
      // Only real misses go on from here. A truth without a value is no case in the table either.
      if (!ACauses || expected.isEmpty() || SameDecimal(expected, found)) return;
      // With quantity 2, net price 50 and amount 100, a found quantity of 50 equals the net price
      // of the same line, so the columns were mixed up. This is tested before any search of the
      // page, where 50 would only look like another value.
      const bool otherColumn = std::any_of(std::begin(columns), std::end(columns), [&](const TeiDecimal* C) {
        return C != &AExpected && C->HasValue() && !SameDecimal(C->ToString(), expected) && SameDecimal(C->ToString(), found);
      });
      // Quantities and rates are printed as they are ("24,4", "19 %"), not with cents.
      const bool plain = &AExpected == &t.Quantity || &AExpected == &t.VatRate;
      const auto causeOf = [&](const QString& AValue, const QString& AFoundValue) {
        return TeiMissCauses::CauseOf(plain ? TeiMissCauses::mkText : TeiMissCauses::mkAmount, false, AValue, AFoundValue, APageText);
      };
      QString cause = otherColumn ? QStringLiteral("line-item columns misassigned") : causeOf(expected, found);
      // The text kind is searched as written, so a truth of "24.4" is missed on a page that prints
      // "24,4". The second try puts commas into both values, as the found one is searched for in
      // the same way.
      if (plain && cause == QStringLiteral("truth not on the page") && expected.contains(u'.'))
        cause = causeOf(QString(expected).replace(u'.', u','), QString(found).replace(u'.', u','));
      // The amount kind's last cause names the totals; on a line it is another value of the page.
      if (cause == QStringLiteral("totals taken from the wrong line")) cause = QStringLiteral("another value of the page chosen");
      ACauses->AddCause(cause, QString::fromLatin1(AField));
    };
    ATable.Add(QStringLiteral("description"), name, t.ItemName, value(lkDescription), HoldsName);
    // Repeats the table's own test for a counted miss, so a blank item name gets no cause.
    if (ACauses && !t.ItemName.trimmed().isEmpty() && !HoldsName(t.ItemName, value(lkDescription)))
      ACauses->Add(QStringLiteral("description"), TeiMissCauses::mkText, false, t.ItemName, value(lkDescription), APageText);
    addDecimal("quantity", t.Quantity, lkQuantity);
    if (AUnitsPrinted)
      ATable.Add(QStringLiteral("unit"), name, t.UnitCode, value(lkUnit), SameUnit);
    else
      ATable.AddUnprinted(QStringLiteral("unit"), name, t.UnitCode, value(lkUnit), SameUnit);
    addDecimal("net-price", t.NetPrice, lkUnitPrice);
    addDecimal("line-amount", t.NetAmount, lkNetAmount);
    addDecimal("vat-rate", t.VatRate, lkVatRate);
  }
}

QString TeiHitTable::Normalized(const QString& AText) {
  // Every blank, a line break of the XML's text too ("GTIN ...\nTrennblätter A4" is printed as one line).
  QString r;
  for (const QChar c : AText.toCaseFolded())
    if (!c.isSpace()) r += c;
  return r;
}

bool TeiHitTable::SameName(const QString& AExpected, const QString& AFound) {
  // Traced with "Au bon moulin" against "Au bon moulin SARL": the squeezed names differ but the
  // found one starts with the expected one. The loop below then stops at index 13, the blank
  // before SARL, and the rest splits into the single word SARL.
  const QString expected = Normalized(AExpected), found = Normalized(AFound);
  if (expected == found) return true;
  if (expected.isEmpty() || !found.startsWith(expected)) return false;
  // The rest of the found name, from the word after the XML's name on.
  qsizetype at = 0, matched = 0;
  for (; at < AFound.size() && matched < expected.size(); ++at) {
    if (AFound[at].isSpace()) continue;
    // Counts folded characters, because expected was measured after folding and without blanks.
    matched += QString(AFound[at]).toCaseFolded().size();
  }
  // The name must end at a word's end. In "Au bon moulins" the next character is a letter, so it
  // is another name.
  if (at < AFound.size() && AFound[at].isLetterOrNumber()) return false;
  const QStringList rest = AFound.mid(at).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
  // Each further word must be part of a legal form. "&" and "Co." are listed apart so that a rest
  // such as "GmbH & Co. KG", which is split at its blanks, passes word by word.
  return !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](const QString& W) {
    return EiHasLegalForm(W) || W == QStringLiteral("&") || W.compare(QStringLiteral("Co."), Qt::CaseInsensitive) == 0;
  });
}

bool TeiHitTable::IsIban(const QString& AAccountId) {
  const QString compact = QString(AAccountId).remove(u' ').toUpper();
  // Two letters, two digits and 11 to 30 further characters make 15 to 34 in all. The shape alone
  // is not enough; the check digits must hold as well.
  return QRegularExpression(QStringLiteral("^[A-Z]{2}\\d{2}[A-Z0-9]{11,30}$")).match(compact).hasMatch() &&
         EiIbanCheckOk(compact);
}

void TeiHitTable::Add(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound) {
  Add(AField, ACase, AExpected, AFound,
      [](const QString& A, const QString& B) { return Normalized(A) == Normalized(B); });
}

void TeiHitTable::Add(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound,
                      const std::function<bool(const QString&, const QString&)>& AEqual) {
  // Returns before the row is touched, so a field whose truth is blank in all cases never appears
  // in the table.
  if (AExpected.trimmed().isEmpty()) return;
  TRow& row = FRows[AField];
  ++row.Cases;
  // Tested before AEqual, which therefore never sees a blank found value. Each counted case lands
  // in exactly one of right, wrong, missing or not printed.
  if (AFound.trimmed().isEmpty()) {
    ++row.Missing;
    // Only the samples are capped; the counts go on.
    if (row.MissingSamples.size() < 3) row.MissingSamples << ACase + QStringLiteral(": ") + AExpected;
  } else if (AEqual(AExpected, AFound)) {
    ++row.Right;
  } else {
    ++row.Wrong;
    if (row.WrongSamples.size() < 5) row.WrongSamples << ACase + QStringLiteral(": ") + AExpected + QStringLiteral(" | ") + AFound;
  }
}

void TeiHitTable::AddUnprinted(const QString& AField, const QString& ACase, const QString& AExpected,
                               const QString& AFound, const std::function<bool(const QString&, const QString&)>& AEqual) {
  if (AExpected.trimmed().isEmpty()) return;
  // A right guess goes through Add and is counted there, so this branch must return before the
  // count below. A blank found value is counted as not printed here, not as missing.
  if (!AFound.trimmed().isEmpty() && AEqual(AExpected, AFound)) {
    Add(AField, ACase, AExpected, AFound, AEqual);
    return;
  }
  TRow& row = FRows[AField];
  ++row.Cases;
  ++row.NotPrinted;
}

QString TeiHitTable::Text() const {
  QString r;
  QTextStream s(&r);
  s << FName << '\n';
  s << QStringLiteral("%1 %2 %3 %4 %5 %6\n").arg(QStringLiteral("field"), -22).arg(QStringLiteral("cases"), 6)
           .arg(QStringLiteral("right"), 6).arg(QStringLiteral("wrong"), 6).arg(QStringLiteral("miss"), 6).arg(QStringLiteral("share"), 6);
  for (auto it = FRows.begin(); it != FRows.end(); ++it) {
    const TRow& row = it.value();
    // The share is taken over all cases, those not printed included: 10 cases with 6 right and 2
    // not printed show 60%.
    s << QStringLiteral("%1 %2 %3 %4 %5 %6%").arg(it.key(), -22).arg(row.Cases, 6).arg(row.Right, 6).arg(row.Wrong, 6)
             .arg(row.Missing, 6).arg(row.Cases ? 100.0 * row.Right / row.Cases : 0.0, 5, 'f', 0);
    if (row.NotPrinted) s << QStringLiteral("  (%1 not printed)").arg(row.NotPrinted);
    s << '\n';
    for (const QString& sample : row.WrongSamples) s << QStringLiteral("    wrong: ") << sample << '\n';
    for (const QString& sample : row.MissingSamples) s << QStringLiteral("    missing: ") << sample << '\n';
  }
  return r;
}

QMap<QString, TeiHitTable::TRow> TeiHitTable::BaselineRows(const QString& AName) {
  QMap<QString, TRow> rows;
  for (const QString& line : QString::fromUtf8(FvTestReadFile(BaselinePath(AName))).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList col = line.split(u'\t');
    // Comment lines and lines without exactly four columns are passed over. A field that appears
    // twice keeps its last numbers.
    if (line.startsWith(u'#') || col.size() != 4) continue;
    TRow& row = rows[col[0]];
    row.Cases = col[1].toInt();
    row.Right = col[2].toInt();
    row.Wrong = col[3].toInt();
  }
  return rows;
}

void TeiHitTable::CheckBaseline() const {
  const QString path = BaselinePath(FName);
  // An unset or non-numeric variable reads as 0, so the normal run compares and writes nothing.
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
    // A field the table no longer has gives a row of zeros, so it fails if its baseline had any
    // right hits. Missing is not stored: a hit that becomes missing shows as a fall in right, and
    // a missing value that becomes a wrong one shows as a rise in wrong.
    const TRow row = FRows.value(col[0]);
    EXPECT_GE(row.Right, col[2].toInt()) << FName.toStdString() << ": right hits of " << col[0].toStdString() << " fell";
    EXPECT_LE(row.Wrong, col[3].toInt()) << FName.toStdString() << ": wrong values of " << col[0].toStdString() << " rose";
  }
}

namespace {

QString Squeezed(const QString& AText) {
  QString r;
  for (const QChar c : AText.toCaseFolded())
    if (!c.isSpace()) r += c;
  return r;
}

// The forms an ISO date is printed in.
QStringList DateForms(const QString& AIso) {
  const QDate d = QDate::fromString(AIso, Qt::ISODate);
  // A text that is no valid ISO date is searched for as it stands.
  if (!d.isValid()) return {AIso};
  QStringList forms;
  // For 2024-03-05 this gives 05.03.2024, 5.3.2024 and 05.03.24 among others, and both 05/03/2024
  // and 03/05/2024, since the page's day and month order is not known.
  for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "dd/MM/yyyy", "MM/dd/yyyy", "M/d/yyyy", "yyyy-MM-dd",
                        "dd-MM-yyyy", "yyyyMMdd"})
    forms << d.toString(QString::fromLatin1(f));
  for (const QLocale& l : {QLocale(QLocale::German), QLocale(QLocale::English), QLocale(QLocale::French)}) {
    const QString month = l.monthName(d.month());
    forms << QStringLiteral("%1. %2 %3").arg(d.day()).arg(month).arg(d.year())
          << QStringLiteral("%1 %2 %3").arg(d.day()).arg(month).arg(d.year())
          << QStringLiteral("%1 %2, %3").arg(month).arg(d.day()).arg(d.year());
  }
  return forms;
}

// The forms an amount "1234.50" is printed in, without its sign.
QStringList AmountForms(const QString& AValue) {
  QString v = AValue.trimmed();
  // Without the sign, an amount is still found on a page that prints it with the other sign, which
  // CauseOf needs to tell a sign miss from an absent value.
  if (v.startsWith(u'-')) v.remove(0, 1);
  const qsizetype dot = v.indexOf(u'.');
  // The cents get at least two digits: "5" becomes 5 and 00, "5.5" becomes 5 and 50.
  QString whole = dot < 0 ? v : v.left(dot), cents = dot < 0 ? QStringLiteral("00") : v.mid(dot + 1);
  while (cents.size() < 2) cents += u'0';
  QStringList forms;
  // For "1234.50" this gives 1234,50 and 1.234,50 as well as 1,234.50. A separator that is also
  // the grouping sign is left out, so 1.234.50 is not tried.
  for (const QString& group : {QString(), QStringLiteral("."), QStringLiteral(","), QStringLiteral(" "), QStringLiteral("'")}) {
    QString g = whole;
    if (!group.isEmpty())
      for (qsizetype i = g.size() - 3; i > 0; i -= 3) g.insert(i, group);
    for (const QChar sep : {u',', u'.'})
      if (QString(sep) != group) forms << g + sep + cents;
  }
  return forms;
}

// AInOneLine: the value must stand within one line of the page, not run over a line end.
bool OnPage(TeiMissCauses::TKind AKind, const QString& AValue, const QString& APage, bool AInOneLine = false) {
  // A value joined from the end of one line and the start of the next is on the squeezed page but
  // in no single line. A value that holds a line break itself is searched for over the whole page.
  if (AInOneLine && !AValue.contains(u'\n')) {
    const QStringList lines = APage.split(u'\n');
    return std::any_of(lines.begin(), lines.end(), [&](const QString& L) { return OnPage(AKind, AValue, L); });
  }
  // Blanks and line ends are dropped on both sides, so a value wrapped over two lines still
  // matches.
  const QString page = Squeezed(APage);
  QStringList forms;
  switch (AKind) {
    case TeiMissCauses::mkDate: forms = DateForms(AValue); break;
    case TeiMissCauses::mkAmount: forms = AmountForms(AValue); break;
    default: forms = {AValue};
  }
  return std::any_of(forms.begin(), forms.end(), [&](const QString& f) {
    const QString s = Squeezed(f);
    // An empty form would be contained in any page.
    return !s.isEmpty() && page.contains(s);
  });
}

}  // namespace

// The order of the tests decides the answer, as the first that fits wins. The date and sign tests
// must come before the search for the found value, because a swapped date or an amount with the
// wrong sign can match what the page prints and would pass for another value of it.
QString TeiMissCauses::CauseOf(TKind AKind, bool AParty, const QString& AExpected, const QString& AFound,
                               const QString& APageText) {
  if (!OnPage(AKind, AExpected, APageText)) return QStringLiteral("truth not on the page");
  if (AFound.trimmed().isEmpty()) return QStringLiteral("label not found");
  if (AKind == mkDate) {
    const QDate e = QDate::fromString(AExpected, Qt::ISODate), f = QDate::fromString(AFound, Qt::ISODate);
    // Truth 2024-03-05 against found 2024-05-03 is a swap: same year, day and month exchanged.
    if (e.isValid() && f.isValid() && e.year() == f.year() && e.month() == f.day() && e.day() == f.month())
      return QStringLiteral("dates in the other order");
  }
  if (AKind == mkAmount) {
    TeiDecimal e, f;
    // Both are rounded to cents, so -19.00 against 19 counts as a sign miss whatever the number of
    // decimals.
    if (TeiDecimal::TryParse(AExpected, e) && TeiDecimal::TryParse(AFound, f) && e.Round(2) == (-f).Round(2))
      return QStringLiteral("sign of the amount");
  }
  // The found value must stand within one line, while the truth above may run over a line end: a
  // true value can be wrapped by the page, but a found one that spans lines was joined.
  if (!OnPage(AKind, AFound, APageText, true)) return QStringLiteral("a finder's pattern (value cut or joined)");
  if (AParty) return QStringLiteral("wrong block chosen");
  if (AKind == mkAmount) return QStringLiteral("totals taken from the wrong line");
  return QStringLiteral("another value of the page chosen");
}

void TeiMissCauses::Add(const QString& AField, TKind AKind, bool AParty, const QString& AExpected,
                        const QString& AFound, const QString& APageText) {
  // Takes misses only: the values are not compared for equality here, so the caller must do that
  // first. New causes and fields start at zero.
  ++FCauses[CauseOf(AKind, AParty, AExpected, AFound, APageText)][AField];
}

int TeiMissCauses::Count() const {
  int n = 0;
  for (const auto& fields : FCauses)
    for (const int c : fields) n += c;
  return n;
}

QString TeiMissCauses::Text() const {
  struct TRow {
    int Count = 0;
    QString Cause, Fields;
  };
  std::vector<TRow> rows;
  for (auto it = FCauses.begin(); it != FCauses.end(); ++it) {
    TRow row{0, it.key(), {}};
    QStringList fields;
    for (auto f = it->begin(); f != it->end(); ++f) {
      row.Count += f.value();
      fields << QStringLiteral("%1 %2").arg(f.key()).arg(f.value());
    }
    row.Fields = fields.join(QStringLiteral(", "));
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(),
            [](const TRow& A, const TRow& B) { return A.Count != B.Count ? A.Count > B.Count : A.Cause < B.Cause; });
  QString r = QStringLiteral("misses by cause\n");
  for (const TRow& row : rows) r += QStringLiteral("%1 %2  %3\n").arg(row.Cause, -42).arg(row.Count, 4).arg(row.Fields);
  return r;
}
