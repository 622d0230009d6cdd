// Validation result, choice of rule sets, the checker's run and its support operations.

#include "einvoice/xml/ombEInvoice.Validation.h"

#include "einvoice/xml/ombEInvoice.CodeLists.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

#include <QSet>

#include <functional>

QString EiSeverityText(TeiSeverity ASeverity)
{
  switch (ASeverity) {
    case svError: return QStringLiteral("Fehler");  // fvtr
    case svWarning: return QStringLiteral("Warnung");  // fvtr
    case svInfo: return QStringLiteral("Hinweis");  // fvtr
  }
  // Reached only for a value outside the three enumerators; the finding then prints with an empty
  // severity.
  return QString();
}

QString TeiFinding::ToString() const
{
  // The three-string arg() fills all placeholders in one pass, so a "%1" inside Text stays literal
  // instead of being replaced by a later argument.
  QString s = QStringLiteral("[%1] %2: %3").arg(RuleId, EiSeverityText(Severity), Text);
  if (!Term.isEmpty()) s += QStringLiteral(" (") + Term + QLatin1Char(')');
  if (!Location.isEmpty()) s += QStringLiteral(" \u2013 ") + Location;
  return s;
}

void TeiValidationResult::Add(const QString& ARuleId, TeiSeverity ASeverity, const QString& AText,
                              const QString& ATerm, const QString& ALocation)
{
  FFindings.push_back(TeiFinding{ARuleId, ASeverity, AText, ATerm, ALocation});
}

int TeiValidationResult::ErrorCount() const
{
  int n = 0;
  // The comparison adds 0 or 1. The count is taken afresh on each call, so it cannot drift from
  // FFindings.
  for (const TeiFinding& f : FFindings) n += f.Severity == svError;
  return n;
}

int TeiValidationResult::WarningCount() const
{
  int n = 0;
  for (const TeiFinding& f : FFindings) n += f.Severity == svWarning;
  return n;
}

bool TeiValidationResult::HasRule(const QString& ARuleId) const
{
  for (const TeiFinding& f : FFindings)
    if (f.RuleId == ARuleId) return true;
  return false;
}

QString TeiValidationResult::Report() const
{
  // Only errors decide between the two words: a result with warnings alone is still "Gültig".
  // Hints appear in neither number but are listed below with the rest.
  QString s = (IsValid() ? QStringLiteral("Gültig") : QStringLiteral("Ungültig")) +
              QStringLiteral(" \u2013 %1 Fehler, %2 Warnungen\r\n").arg(ErrorCount()).arg(WarningCount());
  for (const TeiFinding& f : FFindings) s += f.ToString() + QStringLiteral("\r\n");
  return s;
}

// --- Rule sets from the specification identifier ------------------------------------------------

namespace {

// Lower-cased because EiRuleSetsOf lower-cases the identifier before it searches for these parts.
QString Spec(TeiProfile AProfile) { return EiProfileInfo(AProfile).Specification.toLower(); }

QString WithoutUrn(const QString& AId) { return AId.startsWith(u"urn:") ? AId.mid(4) : AId; }

// The identifier parts the tests look for, taken from the profile table once.
struct TSpecParts {
  // None of these may end up empty: contains() is true for an empty needle, so every identifier
  // would match that rule set.
  QString Minimum, BasicWL, Peppol, FacturX, NlCius, CiusRo;

  TSpecParts()
  {
    Minimum = WithoutUrn(Spec(epFacturXMinimum));
    BasicWL = WithoutUrn(Spec(epFacturXBasicWL));
    const QString peppol = Spec(epPeppol);
    // Keeps what follows the last "urn:". The table entry must contain that mark, since
    // lastIndexOf gives -1 otherwise and the cut would start at index 3.
    Peppol = peppol.mid(peppol.lastIndexOf(u"urn:") + 4);
    // Cuts behind "1p0", so "x:1p0:minimum" becomes "x:1p0", the part shared by the profiles of
    // the family. Minimum must already be set.
    FacturX = Minimum.left(Minimum.indexOf(u"1p0") + 3);
    const QString nl = Spec(epNLCius);
    const qsizetype nlFrom = nl.lastIndexOf(u"urn:fdc:") + 8;
    // The search for ":v1.0" starts at nlFrom, so an earlier match cannot give a negative length.
    // An entry ending in "urn:fdc:a:b:v1.0" yields "a:b".
    NlCius = nl.mid(nlFrom, nl.indexOf(u":v1.0", nlFrom) - nlFrom);
    const QString ro = Spec(epCiusRO);
    const qsizetype roFrom = ro.lastIndexOf(u"urn:") + 4;
    // Same cut between two marks: "urn:a.b:cius-ro:1.0" yields "a.b".
    CiusRo = ro.mid(roFrom, ro.indexOf(u":cius-ro", roFrom) - roFrom);
  }
};

const TSpecParts& SpecParts()
{
  // Built on the first call; C++ guarantees that this initialisation happens once even when
  // several threads validate at the same time. Afterwards the parts are only read.
  static const TSpecParts parts;
  return parts;
}

}  // namespace

TeiRuleSets EiRuleSetsOf(const QString& ASpecification)
{
  const QString s = ASpecification.toLower();
  const TSpecParts& p = SpecParts();
  // The literals in this function must be lower case, because they are compared with the
  // lower-cased identifier.
  if (s.contains(u"urn:ferd:crossindustrydocument:invoice:1p0"))
    return {rsZugferd1};
  // These names count only at the very start of the identifier. They share the reduced run that
  // TChecker::Run makes for rsZugferd1.
  for (const char16_t* prefix : {u"facturae:", u"ebinterface:", u"ksef:", u"isdoc:", u"finvoice:"})
    if (s.startsWith(QStringView(prefix))) return {rsZugferd1};
  // ZUGFeRD 2.0 named the same profiles in its own words; they are no full invoices either.
  if (s.contains(p.Minimum) || s.contains(EiSpecZugferd2Minimum)) return {rsFacturXMinimum};
  // Both reduced profiles must return before the rsFacturX test below: p.FacturX is a leading part
  // of p.Minimum, so a Minimum identifier would otherwise get the full EN 16931 rules.
  if (s.contains(p.BasicWL) || s.contains(EiSpecZugferd2BasicWL)) return {rsFacturXBasicWL};

  // From here on the tests add to each other, so one identifier can collect several sets on top of
  // the core rules.
  TeiRuleSets sets{rsEN16931};
  if (s.contains(u"kosit:xrechnung") || s.contains(u"kosit:standard:xrechnung")) {
    sets.Include(rsXRechnung);
    if (s.contains(u"extension:xrechnung")) sets.Include(rsXRechnungExtension);
  }
  if (s.contains(p.Peppol) || s.contains(u"peppol")) sets.Include(rsPeppol);
  if (s.contains(p.FacturX) || s.contains(u"zugferd")) sets.Include(rsFacturX);
  if (s.contains(p.NlCius)) sets.Include(rsNLCius);
  if (s.contains(p.CiusRo)) sets.Include(rsCiusRO);
  return sets;
}

std::unique_ptr<TeiValidationResult> EiValidate(const TeiInvoice& AInvoice, TeiRuleSets ASets)
{
  auto result = std::make_unique<TeiValidationResult>();
  result->SetRuleSets(ASets);
  TChecker checker;
  // If a sum overflows and raises, the unique_ptr frees the partly filled result.
  checker.Run(AInvoice, ASets, *result);
  return result;
}

std::unique_ptr<TeiValidationResult> EiValidateInvoice(const TeiInvoice& AInvoice)
{
  return EiValidate(AInvoice, EiRuleSetsOf(AInvoice.Specification));
}

// --- The checker ---------------------------------------------------------------------------------

void TChecker::Run(const TeiInvoice& AInvoice, TeiRuleSets ASets, TeiValidationResult& AResult)
{
  FInv = &AInvoice;
  FSets = ASets;
  // The Add functions write through this pointer, so it has to be set before the first check. The
  // checker owns neither the invoice nor the result.
  FRes = &AResult;
  // The three reduced sets are tested first and end the run, so anything combined with them in
  // ASets is not run, rsEN16931 included.
  if (ASets.Has(rsFacturXMinimum)) {
    CheckProfile(pfMinimum);
    return;
  }
  if (ASets.Has(rsFacturXBasicWL)) {
    CheckProfile(pfBasicWL);
    return;
  }
  if (ASets.Has(rsZugferd1)) {
    CheckMinimal();
    CheckCalculation();
    CheckDecimals();
    return;
  }
  if (ASets.Has(rsEN16931)) {
    CheckCore();
    CheckCalculation();
    CheckDecimals();
    CheckCodeLists();
    static const QSet<QString> kCategories{QStringLiteral("S"), QStringLiteral("Z"), QStringLiteral("E"),
                                           QStringLiteral("AE"), QStringLiteral("K"), QStringLiteral("G"),
                                           QStringLiteral("O"), QStringLiteral("L"), QStringLiteral("M"),
                                           QStringLiteral("B")};
    // Each distinct code is checked once, however many lines use it. A code outside the list has
    // no category rules and is passed over here.
    for (const QString& code : UsedCategories())
      if (kCategories.contains(code)) CheckCategory(code);
  }
  // These groups do not depend on rsEN16931: a caller passing {rsPeppol} alone gets the Peppol
  // checks without the core ones.
  if (ASets.Has(rsXRechnung)) CheckXRechnung();
  if (ASets.Has(rsPeppol)) CheckPeppol();
  if (ASets.Has(rsNLCius)) CheckNlCius();
  if (ASets.Has(rsCiusRO)) CheckCiusRo();
}

void TChecker::CheckMinimal()
{
  const TeiInvoice& inv = Inv();
  Require(!inv.Id.isEmpty(), QStringLiteral("BR-02"), QStringLiteral("Die Rechnungsnummer muss angegeben sein."),
          QStringLiteral("BT-1"));
  // A date of 0 stands for "not given". No check stops the following ones, so an invoice lacking
  // all five fields gets five errors.
  Require(inv.IssueDate != 0, QStringLiteral("BR-03"), QStringLiteral("Das Rechnungsdatum muss angegeben sein."),
          QStringLiteral("BT-2"));
  Require(!inv.CurrencyCode.isEmpty(), QStringLiteral("BR-05"),
          QStringLiteral("Die Rechnungswährung muss angegeben sein."), QStringLiteral("BT-5"));
  Require(!inv.Seller.Name.isEmpty(), QStringLiteral("BR-06"),
          QStringLiteral("Der Name des Verkäufers muss angegeben sein."), QStringLiteral("BT-27"));
  Require(!inv.Buyer.Name.isEmpty(), QStringLiteral("BR-07"),
          QStringLiteral("Der Name des Käufers muss angegeben sein."), QStringLiteral("BT-44"));
}

void TChecker::AddError(const QString& ARule, const QString& AText, const QString& ATerm, const QString& ALocation)
{
  FRes->Add(ARule, svError, AText, ATerm, ALocation);
}

void TChecker::AddWarning(const QString& ARule, const QString& AText, const QString& ATerm, const QString& ALocation)
{
  FRes->Add(ARule, svWarning, AText, ATerm, ALocation);
}

void TChecker::AddInfo(const QString& ARule, const QString& AText, const QString& ATerm, const QString& ALocation)
{
  FRes->Add(ARule, svInfo, AText, ATerm, ALocation);
}

void TChecker::Require(bool ACondition, const QString& ARule, const QString& AText, const QString& ATerm,
                       const QString& ALocation)
{
  if (!ACondition) AddError(ARule, AText, ATerm, ALocation);
}

void TChecker::RequireClose(const TeiDecimal& A, const TeiDecimal& B, const QString& ARule, const QString& AText,
                            const QString& ATerm, const QString& ALocation)
{
  // Abs() makes the order of A and B irrelevant. 119.00 against 118.60 differs by 0.40 and gives a
  // warning; a difference of 1.01 gives an error.
  const TeiDecimal d = (A - B).Abs();
  if (d.IsZero()) return;
  // The official rule sets accept a difference of exactly 1 (they test |d| <= 1), so only a
  // larger one is an error.
  if (d > TeiDecimal(1))
    AddError(ARule, AText, ATerm, ALocation);
  else
    AddWarning(ARule, AText + QStringLiteral(" (Abweichung unter 1,00, toleriert)"), ATerm, ALocation);
}

QString TChecker::TrimControls(QStringView AText)
{
  // a and b enclose the part to keep. Everything up to U+0020 is cut at both ends, but a no-break
  // space (U+00A0) stays; text made only of blanks ends with a == b and gives an empty string.
  qsizetype a = 0, b = AText.size();
  while (a < b && AText[a] <= u' ') ++a;
  while (b > a && AText[b - 1] <= u' ') --b;
  return AText.mid(a, b - a).toString();
}

// Indexes count from 0, locations from 1: index 2 is shown as "BG-25[3]".
QString TChecker::LineLocation(size_t AIndex) { return QStringLiteral("BG-25[%1]").arg(AIndex + 1); }

QString TChecker::VatLocation(size_t AIndex) { return QStringLiteral("BG-23[%1]").arg(AIndex + 1); }

bool TChecker::SellerVatIdentified() const
{
  const TeiInvoice& inv = Inv();
  // For the seller a tax registration id is enough; the tax representative counts only with a VAT
  // id.
  return HasVatId(inv.Seller) || !inv.Seller.TaxRegistrationId.isEmpty() || HasVatId(inv.TaxRepresentative);
}

bool TChecker::HasVatId(const TeiParty& AParty)
{
  // A missing scheme is taken as VAT; any scheme other than exactly "VA" makes the id something
  // else.
  return !AParty.VatId.isEmpty() && (AParty.VatIdScheme.isEmpty() || AParty.VatIdScheme == u"VA");
}

QStringList TChecker::UsedCategories() const
{
  // Codes keep the order of first appearance, lines before allowances and charges before the
  // breakdown, which also fixes the order of the category findings in Run.
  QStringList out;
  auto add = [&](const QString& ACode) {
    if (!ACode.isEmpty() && !out.contains(ACode)) out << ACode;
  };
  for (const auto& line : Inv().Lines()) add(line->VatCategory);
  for (const auto& ac : Inv().AllowanceCharges) add(ac->VatCategory);
  for (const auto& vat : Inv().VatBreakdown) add(vat->Category);
  return out;
}

std::vector<const TeiInvoiceLine*> TChecker::SummedLines() const
{
  // The pointers are borrowed from the invoice and are valid only while it lives unchanged.
  std::vector<const TeiInvoiceLine*> out;
  // A std::function, because the lambda has to call itself by name.
  const std::function<void(const TeiInvoiceLine&, int)> add = [&](const TeiInvoiceLine& ALine, int ADepth) {
    out.push_back(&ALine);
    // Top-level lines have depth 0. A line at depth 64 is still listed but its sub-lines are not,
    // which bounds the recursion. Each parent comes directly before its own sub-lines.
    if (FSumSubLines && ADepth < 64)
      for (const auto& s : ALine.SubLines) add(*s, ADepth + 1);
  };
  for (const auto& l : Inv().Lines()) add(*l, 0);
  return out;
}

bool TChecker::UsesCategory(const QString& ACode) const { return UsedCategories().contains(ACode); }

bool TChecker::VatIdHasCountryPrefix(const QString& AVatId)
{
  // A bare prefix such as "DE" is no VAT id; at least one character must follow it.
  if (AVatId.size() <= 2) return false;
  const QString p = AVatId.left(2);
  // "EL" (Greece) and "XI" (Northern Ireland) are VAT prefixes but not ISO 3166 country codes,
  // hence the separate tests.
  return EiInCodeList(clCountry, p) || p == u"EL" || p == u"XI";
}
