#pragma once
// The recognition test set and the hit tables measured over it.
//
// The set (built by tools/make-recognition-set.py into the build folder, once): the corpus
// hybrids, whose truth is their embedded XML, and the XRechnung test-suite invoices printed by
// LibreOffice in a few layouts, whose truth is their XML file. Test-only.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/model/ombEInvoice.Model.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TeiRecognitionCase {
  QString Name;
  QString Set;  // "corpus" or "printed"
  QString PdfPath;
  QString TruthPath;  // the XML file, or the PDF itself for the corpus
  std::unique_ptr<TeiDocumentLayout> Layout;
  std::unique_ptr<TeiInvoice> Truth;
};

// Builds the set when needed and loads every case whose PDF and truth can be read; AProblems
// gets one line per case left out. Empty when the builder fails (AProblems says why); callers
// end the test with FV_TEST_MISSING then. Loaded once per test program and shared.
const std::vector<TeiRecognitionCase>& EiRecognitionSet(QStringList& AProblems);

// Counts per field over a set: cases (the truth has a value), found, right, wrong, missing.
// A case whose truth is empty is not counted. Values compare after ANormalize (by default:
// blanks removed and case folded).
class TeiHitTable {
public:
  struct TRow {
    int Cases = 0;
    int Right = 0;
    int Wrong = 0;
    int Missing = 0;
    int NotPrinted = 0;  // a case whose page does not print the value and whose guess differs
    QStringList WrongSamples;    // the first few "case: expected | found"
    QStringList MissingSamples;  // the first few "case: expected"
  };

  explicit TeiHitTable(const QString& AName) : FName(AName) {}

  void Add(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound);
  void Add(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound,
           const std::function<bool(const QString&, const QString&)>& AEqual);

  // A case whose page does not print the value at all: a found value equal to the truth is
  // right, any other guess is counted as not printed, neither right nor wrong.
  void AddUnprinted(const QString& AField, const QString& ACase, const QString& AExpected, const QString& AFound,
                    const std::function<bool(const QString&, const QString&)>& AEqual);

  const QMap<QString, TRow>& Rows() const noexcept { return FRows; }
  // The table as printed: field, cases, right, wrong, missing (not printed), share right.
  QString Text() const;
  // Fails the running test for every field whose right count fell below, or whose wrong count
  // rose above, the committed baseline (tests/baselines/<name>.tsv of this folder). With
  // FV_UPDATE_BASELINES=1 it writes the baseline instead.
  void CheckBaseline() const;

  static QString Normalized(const QString& AText);
  // Names as the page prints them: the XML's name followed by a legal form the XML leaves out
  // ("Au bon moulin SARL" for "Au bon moulin") is the same party's name; a found name that lacks
  // the XML's legal form is not.
  static bool SameName(const QString& AExpected, const QString& AFound);
  // An account id of the XML that is an IBAN (shape and check digits). Only those are IBAN cases:
  // a proprietary account id or a placeholder that fails the check must not be reported as IBAN.
  static bool IsIban(const QString& AAccountId);
  // The rows of a committed baseline (cases, right, wrong); empty when there is none.
  static QMap<QString, TRow> BaselineRows(const QString& AName);

private:
  QString FName;
  QMap<QString, TRow> FRows;
};

// Adds the line items of AFound to ATable, judged against the lines of ATruth: each true line is
// paired with the recognised line whose description holds its name, else with the one at its own
// position that no true line holds by name; rows per field (description, quantity, unit,
// net-price, line-amount, vat-rate), one case per true line ("<case>#<n>"). A unit of pieces is
// right as any of C62, H87, XPP and EA; a true unit that is a word ("szt.") counts as its code.
// AUnitsPrinted false: the page has no unit column and names no unit, so a unit that differs
// from the truth is counted as not printed (AddUnprinted).
// ACauses: each miss is also sorted by its cause there, judged from APageText; a value of
// another column of the same true line counts as the columns misassigned.
class TeiMissCauses;
void EiAddLineHits(TeiHitTable& ATable, const QString& ACase, const TeiInvoice& ATruth, const TeiExtractedInvoice& AFound,
                   bool AUnitsPrinted = true, TeiMissCauses* ACauses = nullptr, const QString& APageText = {});

// The misses of a hit table sorted by their cause, judged from the page text: a truth that
// is not on the page at all, a missing value whose truth is there (label not found), day and
// month swapped, the sign dropped or added, another party's block, another total's line,
// another value of the page, or a value the page does not hold as found (cut or joined by a
// pattern). Printed beside the hit table.
class TeiMissCauses {
public:
  enum TKind { mkText, mkAmount, mkDate, mkIdentifier };

  // AFound empty: missing. Right values are not counted.
  void Add(const QString& AField, TKind AKind, bool AParty, const QString& AExpected, const QString& AFound,
           const QString& APageText);
  // A miss whose cause the caller judged.
  void AddCause(const QString& ACause, const QString& AField) { ++FCauses[ACause][AField]; }
  int Count() const;
  // One line per cause, most frequent first: cause, count, fields.
  QString Text() const;

  static QString CauseOf(TKind AKind, bool AParty, const QString& AExpected, const QString& AFound,
                         const QString& APageText);

private:
  QMap<QString, QMap<QString, int>> FCauses;  // cause -> field -> misses
};

