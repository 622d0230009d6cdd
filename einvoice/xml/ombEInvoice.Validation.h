#pragma once
// Validation of an invoice of the common model against the business rules of EN 16931 and of
// the specifications built on it. The rules work on the model only, so an invoice gets the
// same findings whichever syntax it was read from; the rule sets follow its specification
// identifier (BT-24). The invoice is never changed.
//
// Ownership: EiValidate and EiValidateInvoice return a result the caller owns.
// Errors: rules never raise for missing or wrong content (every problem is a finding); an
// overflow in the decimal sums raises EeiDecimalError and no result is returned.
// Threads: each call has its own checker and result; validations may run on several threads
// at once.

#include "einvoice/model/ombEInvoice.Model.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

enum TeiSeverity : uint8_t { svError, svWarning, svInfo };

// "Fehler", "Warnung", "Hinweis".
QString EiSeverityText(TeiSeverity ASeverity);

struct TeiFinding {
  QString RuleId;   // "BR-02", "BR-CO-10", "BR-DE-15", "PEPPOL-EN16931-R120"
  TeiSeverity Severity = svError;
  QString Text;     // German, ready to show
  QString Term;     // "BT-1", "BG-25", may be empty
  QString Location; // "BG-25[3]", "BG-23[1]" or empty for the document level

  // "[BR-21] Fehler: Jede Position braucht eine Kennung. (BT-126) – BG-25[3]"
  QString ToString() const;
};

enum TeiRuleSet : uint8_t {
  rsEN16931,
  rsXRechnung,
  rsXRechnungExtension,
  rsPeppol,
  rsFacturXMinimum,
  rsFacturXBasicWL,
  rsFacturX,
  rsNLCius,
  rsCiusRO,
  rsZugferd1,
};

// A set of rule sets, bit n for ordinal n.
struct TeiRuleSets {
  uint16_t Bits = 0;

  constexpr TeiRuleSets() noexcept = default;
  constexpr TeiRuleSets(std::initializer_list<TeiRuleSet> ASets) noexcept
  {
    for (TeiRuleSet s : ASets) Include(s);
  }
  constexpr bool Has(TeiRuleSet ASet) const noexcept { return (Bits >> ASet) & 1u; }
  constexpr void Include(TeiRuleSet ASet) noexcept { Bits = uint16_t(Bits | (1u << ASet)); }
  constexpr bool operator==(const TeiRuleSets&) const noexcept = default;
};

class TeiValidationResult {
public:
  TeiValidationResult() = default;
  TeiValidationResult(const TeiValidationResult&) = delete;
  TeiValidationResult& operator=(const TeiValidationResult&) = delete;

  // In the order the rules produced them; never sorted or merged.
  const std::vector<TeiFinding>& Findings() const noexcept { return FFindings; }
  TeiRuleSets RuleSets() const noexcept { return FRuleSets; }
  void SetRuleSets(TeiRuleSets ASets) noexcept { FRuleSets = ASets; }

  void Add(const QString& ARuleId, TeiSeverity ASeverity, const QString& AText, const QString& ATerm,
           const QString& ALocation);
  int ErrorCount() const;
  int WarningCount() const;
  bool IsValid() const { return ErrorCount() == 0; }
  // True when a finding has exactly this rule id (case-sensitive).
  bool HasRule(const QString& ARuleId) const;
  // "Gültig – 0 Fehler, 2 Warnungen" (or "Ungültig – …") and every finding, CR LF after each line.
  QString Report() const;

private:
  std::vector<TeiFinding> FFindings;
  TeiRuleSets FRuleSets;
};

// Rule sets for a specification identifier; an empty or unknown one gives {rsEN16931}.
TeiRuleSets EiRuleSetsOf(const QString& ASpecification);
// Runs the rule groups of ASets over the invoice.
std::unique_ptr<TeiValidationResult> EiValidate(const TeiInvoice& AInvoice, TeiRuleSets ASets);
// EiValidate with the rule sets of the invoice's Specification: the entry point of all callers.
std::unique_ptr<TeiValidationResult> EiValidateInvoice(const TeiInvoice& AInvoice);

// IBAN check digits (ISO 13616, MOD 97-10) after removing blanks and upper-casing; 15 to 34
// characters, no country-specific length.
bool EiIbanValid(const QString& AText);
// One "@" with something before and after it, no blank, not ending in ".".
bool EiEmailLooksValid(const QString& AText);
// GS1 check digit over a run of digits (a GLN has 13).
bool EiGlnValid(const QString& AText);
// Norwegian organisation number: 9 digits, weights 3 2 7 6 5 4 3 2, MOD 11.
bool EiNorwegianOrgNumberValid(const QString& AText);
// Belgian enterprise number: 10 characters, 97 - (first eight mod 97) equals the last two.
bool EiBelgianEnterpriseNumberValid(const QString& AText);
