#pragma once
// Test support: counts how the line items of a recognised invoice hit the true lines, field by
// field (found, right, wrong, missing), prints the counts as a table and compares that table
// with a baseline file (FV_UPDATE_BASELINES=1 rewrites it).

#include "einvoice/model/ombEInvoice.Extract.h"

#include <QString>
#include <array>
#include <vector>

// One true line: invariant decimals, the unit as its code.
struct TeiTruthLine {
  QString Description;
  QString Quantity;
  QString Unit;
  QString Price;
  QString Amount;
  QString Vat;
};

class TeiLineHits {
public:
  enum TField { lfDescription, lfQuantity, lfUnit, lfPrice, lfAmount, lfVat, lfCount };
  struct TCounts {
    int Found = 0;
    int Right = 0;
    int Wrong = 0;
    int Missing = 0;
  };

  // True lines are paired with recognised lines by description, else by position.
  void Add(const TeiExtractedInvoice& AInvoice, const std::vector<TeiTruthLine>& ATruth);
  const TCounts& Counts(TField AField) const { return FCounts[AField]; }
  QString Table() const;
  // Equal to the baseline file (rewritten instead when FV_UPDATE_BASELINES is set); a
  // difference is reported as a test failure message.
  bool MatchesBaseline(const QString& AFile) const;

private:
  std::array<TCounts, lfCount> FCounts{};
  int FTruthLines = 0;
  int FLines = 0;
  int FExtra = 0;
};
