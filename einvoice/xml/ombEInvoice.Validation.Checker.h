#pragma once
// The checker of one validation run and the support operations the rule groups share. Internal
// to the validator: the rule groups are split over several files by topic.

#include "einvoice/xml/ombEInvoice.Validation.h"

#include <QStringList>

class TChecker {
public:
  void Run(const TeiInvoice& AInvoice, TeiRuleSets ASets, TeiValidationResult& AResult);

  // Rule groups, each in the file of its topic.
  void CheckCore();
  void CheckCalculation();
  void CheckDecimals();
  void CheckCodeLists();
  void CheckCategory(const QString& ACode);
  void CheckXRechnung();
  void CheckPeppol();
  void CheckNlCius();
  void CheckCiusRo();
  enum TProfile { pfMinimum, pfBasicWL };
  void CheckProfile(TProfile AProfile);
  // The reduced check of ZUGFeRD 1.0 and the national formats.
  void CheckMinimal();

  // Support shared by every group.
  void AddError(const QString& ARule, const QString& AText, const QString& ATerm, const QString& ALocation = QString());
  void AddWarning(const QString& ARule, const QString& AText, const QString& ATerm, const QString& ALocation = QString());
  void AddInfo(const QString& ARule, const QString& AText, const QString& ATerm, const QString& ALocation = QString());
  void Require(bool ACondition, const QString& ARule, const QString& AText, const QString& ATerm,
               const QString& ALocation = QString());
  // Require and a warning for a fault found, with the rule tables' Latin-1 ids and terms and
  // UTF-8 texts.
  void Req(bool ACondition, const char* ARule, const char* AText, const char* ATerm, const QString& ALocation = QString())
  {
    Require(ACondition, QString::fromLatin1(ARule), QString::fromUtf8(AText), QString::fromLatin1(ATerm), ALocation);
  }
  void Warn(bool AFault, const char* ARule, const char* AText, const char* ATerm, const QString& ALocation = QString())
  {
    if (AFault) AddWarning(QString::fromLatin1(ARule), QString::fromUtf8(AText), QString::fromLatin1(ATerm), ALocation);
  }
  // Error for a difference above 1, a tolerated warning up to 1, nothing when equal.
  void RequireClose(const TeiDecimal& A, const TeiDecimal& B, const QString& ARule, const QString& AText,
                    const QString& ATerm, const QString& ALocation = QString());
  static QString LineLocation(size_t AIndex);
  // Blanks and control characters removed from both ends.
  static QString TrimControls(QStringView AText);
  static QString VatLocation(size_t AIndex);
  bool SellerVatIdentified() const;
  // A VAT identifier the CEN rules count: CII names it with the scheme "VA"; one under another
  // scheme (as "VAT") is none to them.
  static bool HasVatId(const TeiParty& AParty);
  // Distinct non-empty category codes: lines, then document allowances/charges, then breakdown.
  QStringList UsedCategories() const;
  bool UsesCategory(const QString& ACode) const;
  // A payment-terms text as the German rules read it: every line starting with "#" (blanks
  // aside) is "#SKONTO#TAGE=n#PROZENT=n.nn#" with an optional "BASISBETRAG=-n.nn#" segment, and
  // a line break follows the last of them. XRechnung anchors the pattern at the line's start
  // (AAnchored); the German Peppol rule does not.
  static bool SkontoTextOk(const QString& AText, bool AAnchored);
  // First two characters a country code, "EL" or "XI", and more than two characters in all.
  static bool VatIdHasCountryPrefix(const QString& AVatId);

  const TeiInvoice& Inv() const { return *FInv; }
  TeiRuleSets Sets() const { return FSets; }

  // CII keeps sub-lines as lines beside their parent, and its rules sum them all; UBL nests them
  // and its rules sum the lines alone. Off by default (the model's lines).
  void SetSumSubLines(bool AOn) { FSumSubLines = AOn; }
  // The lines whose amounts the sums take: the lines, and with SetSumSubLines their sub-lines.
  std::vector<const TeiInvoiceLine*> SummedLines() const;

private:
  bool FSumSubLines = false;
  const TeiInvoice* FInv = nullptr;
  TeiValidationResult* FRes = nullptr;
  TeiRuleSets FSets;
};
