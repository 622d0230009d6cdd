// The line-item table: its header, columns and rows.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/xml/ombEInvoice.CodeLists.h"
#include "platform/regex/FvRegex.h"

#include <algorithm>

QStringList* EiTableTrace = nullptr;

namespace {

// Headings of the sections that follow the items ("Zu- und Abschläge:", "Steueraufschlüsselung:"):
// their rows are no items.
bool IsSectionAfterItems(const TeiTextLine& ALine) {
  if (ALine.Segments.size() != 1 || !ALine.Text.trimmed().endsWith(u':')) return false;
  static const QStringList kHeadings = {
      QStringLiteral("zu und abschlaege"), QStringLiteral("steueraufschluesselung"),
      QStringLiteral("umsatzsteueraufschluesselung"), QStringLiteral("belegsummen"),
      QStringLiteral("allowances and charges"), QStringLiteral("vat breakdown"), QStringLiteral("tax breakdown")};
  return kHeadings.contains(EiNormalizeLabel(ALine.Text, false));
}

FV_REGEX(ReCurrencyCell, u"^(?i:eur|euro|\u20AC|usd|chf|gbp|\\$|\u00A3|in eur|\\(eur\\)|\\.)$")
FV_REGEX(ReLabelCurrency, u"\\s*(in )?(eur|usd|gbp|chf|\u20AC|\\$)\\s*$")
FV_REGEX(ReLabelPercentEnd, u"\\s*%\\s*$")
FV_REGEX(ReLabelPercentStart, u"^%\\s*")
FV_REGEX(ReLabelNetGross, u"\\s(netto|brutto|net|gross)$")
FV_REGEX(ReThreeDigitGroup, u"^(\\d{1,3})[.,](\\d{3})$")

// The price of AText read with three decimals ("158,125" as 158.125) where AParsed took its
// separator for a thousands group, and only quantity times that price gives the line amount.
bool ThreeDecimalsReading(const QString& AText, const TeiDecimal& AParsed, const TeiDecimal& AQuantity,
                          const TeiDecimal& AAmount, TeiDecimal& APrice) {
  TFvRegexMatch m;
  if (!AParsed.HasValue() || !AQuantity.HasValue() || !AAmount.HasValue() || !ReThreeDigitGroup().Match(AText.trimmed(), &m))
    return false;
  const TeiDecimal grouped = TeiDecimal::Parse(m.Captured(1) + m.Captured(2));
  if (AParsed != grouped) return false;
  const TeiDecimal decimals = TeiDecimal::Parse(m.Captured(1) + u'.' + m.Captured(2));
  if ((AQuantity * grouped).Round(2) == AAmount.Round(2) || (AQuantity * decimals).Round(2) != AAmount.Round(2)) return false;
  APrice = decimals;
  return true;
}

FV_REGEX(ReNoHeaderSign, u"[\u00D7=]")
FV_REGEX(ReKindDate, u"^\\d{1,2}[./]\\d{1,2}[./]\\d{2,4}")
FV_REGEX(ReKindPercent, u"^-?\\d{1,3}([.,]\\d{1,4})?[\\s\\x{00A0}]*%")
FV_REGEX(ReKindAmount, u"^[-\u2212]?(\u20AC|EUR|\\$|\u00A3)?\\s?(?:\\d{1,3}([.,\\s]\\d{3})+|\\d+)[.,]\\d{2}-?(\\b|\\s|$)")
FV_REGEX(ReKindQtyUnit, u"^\\d{1,5}([.,]\\d{1,3})?\\s*[\\p{L}]{1,6}\\.?$")
FV_REGEX(ReKindInteger, u"^\\d{1,4}$")
FV_REGEX(ReKindText, u"\\p{L}{3,}")
FV_REGEX(ReTotalCurrency, u"\\s(?:in\\s)?(?:eur|euro|usd|chf|gbp|\u20AC|\\$|\u00A3)(?=\\s)")
FV_REGEX(ReTotalTaxWord, u"(mwst|ust|umsatzsteuer|vat|tax)")
FV_REGEX(ReStartsWithDigit, u"^\\d")
FV_REGEX(ReBareNumber, u"^(\\d{1,2}|\\d{7,})$")
FV_REGEX(ReBracketAmount, u"\\(\\s*[-\u2212]?\\d[\\d.,]*\\s*(EUR|\u20AC|USD|CHF|GBP)?\\s*\\)\\s*$")
FV_REGEX(ReLeadingAmount, u"^[-\u2212]?(?:\u20AC|EUR\\s)?\\s?\\d{1,3}(?:[.,\\s]\\d{3})*(?:[.,]\\d{1,4})?(?=\\s|$)")
FV_REGEX(ReUnitPieces, u"\\b(lizenz|lizenzen|licen[cs]es?|seats?|stueck|stk|pieces?|pcs|anzahl stueck)\\b")
FV_REGEX(ReUnitHours, u"\\b(stunden|std|hours?|hrs?)\\b")
FV_REGEX(ReUnitDays, u"\\b(tage|days?|jours|dias|giorni|dagen|dni)\\b")
// What follows a quantity in its cell when that took the rate: a unit word, then the rate.
FV_REGEX(ReUnitAndRate, u"^(?:\\S+\\s+)?\\d{1,2}(?:[.,]\\d{1,2})?\\s*%")
// A unit the description names: in brackets, or after "pro", "per", "je".
FV_REGEX(ReDescriptionUnit, u"\\((\\p{L}{1,12})\\)|\\b(?:pro|per|je)\\s+(\\p{L}{1,12})\\b")
FV_REGEX(ReUnitMonths, u"\\b(monate|monat|months?)\\b")
// The parts of a number grouped by blanks: "1" | "273,00", "12" | "345" | "678.00".
FV_REGEX(ReGroupHead, u"^[-\u2212]?\\d{1,3}$")
FV_REGEX(ReGroupTail, u"^\\d{3}([.,]\\d{1,4})?$")


void Trace(const QString& ALine) {
  if (EiTableTrace) EiTableTrace->append(ALine);
}

QString Replaced(const TFvRegex& ARe, const QString& AText) {
  QString out;
  qsizetype from = 0;
  for (const TFvRegexMatch& m : ARe.MatchAll(AText)) {
    out += QStringView(AText).mid(from, m.Start - from);
    from = m.Start + m.Length;
  }
  out += QStringView(AText).mid(from);
  return out;
}

bool IsUpper(QChar C) { return C.isLetter() && C.isUpper(); }
bool IsLower(QChar C) { return C.isLetter() && C.isLower(); }

bool HasRoleOf(const std::vector<TRecognizer::THeaderCell>& ACells, TeiColumnRole ARole) {
  return std::any_of(ACells.begin(), ACells.end(), [&](const auto& c) { return c.Role == ARole; });
}

// Whether the roles make a header: more than two, an amount or price, and a description,
// quantity or position.
bool RolesMakeHeader(const std::vector<TRecognizer::THeaderCell>& ACells) {
  int count = 0;
  bool amount = false, anchor = false;
  for (const auto& c : ACells) {
    if (c.Role == crNone || c.Role == crIgnore) continue;
    ++count;
    amount = amount || c.Role == crAmount || c.Role == crUnitPrice;
    anchor = anchor || c.Role == crDescription || c.Role == crQuantity || c.Role == crPosition;
  }
  return count > 2 && amount && anchor;
}

// A header without a description column gives that role to its first free cell but the last.
void GiveDescription(std::vector<TRecognizer::THeaderCell>& ACells) {
  if (HasRoleOf(ACells, crDescription)) return;
  for (size_t i = 0; i + 1 < ACells.size(); ++i)
    if (ACells[i].Role == crNone) {
      ACells[i].Role = crDescription;
      return;
    }
}

const TeiTextLine& LineOfPage(const TeiPageLayout& APage, int AIndex) { return *APage.Lines()[size_t(AIndex)]; }

// A unit word, or a unit printed as its UN/ECE code in capitals ("1 NAR", "2 KWT"), as the
// readable invoice view prints units the word lists do not know.
QString UnitCodeOfWord(const QString& AWord) {
  const QString code = EiUnitCode(AWord);
  if (!code.isEmpty()) return code;
  const QString w = AWord.trimmed();
  return w.size() >= 2 && w.size() <= 3 && w == w.toUpper() && EiInCodeList(clUnit, w) ? w : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The step

void TRecognizer::RecognizeTable() {
  FTableFound = false;
  FHeaderLineBelow = false;
  TeiTextLine* header = nullptr;
  std::vector<THeaderCell> cells;
  for (TeiTextLine* line : FLayout->AllLines()) {
    std::vector<THeaderCell> c;
    if (IsHeaderLine(*line, c)) {
      header = line;
      cells = std::move(c);
      break;
    }
  }
  if (!header) {
    Trace(QStringLiteral("Tabelle: kein Kopf gefunden"));
    return;
  }
  // A header of two lines whose upper line passes alone ("Unsere  Menge  Meng.-  Preis/" over
  // "Pos Art.Nr.  Artikelbeschreibung  einheit  Einheit  Betrag  USt. %"): the lower line that
  // names more columns is the header, and takes the upper one in.
  if (const TeiPageLayout& page = PageOf(*header); size_t(header->Index) + 1 < page.Lines().size()) {
    TeiTextLine* next = page.Lines()[size_t(header->Index + 1)].get();
    std::vector<THeaderCell> c;
    const auto named = [](const std::vector<THeaderCell>& ACells) {
      return std::count_if(ACells.begin(), ACells.end(),
                           [](const THeaderCell& C) { return C.Role != crNone && C.Role != crIgnore; });
    };
    if (next->Page == header->Page && !EiHasDigit(next->Text) &&
        header->R.Bottom - next->R.Top < 1.5 * LineHeight(*header) && IsHeaderLine(*next, c) && named(c) > named(cells)) {
      header = next;
      cells = std::move(c);
    }
  }
  FHeaderLines.push_back(header);
  const bool stacked = MergeStackedLabels(*header, cells);
  if (stacked || MergeHeaderLineAbove(header, cells)) ClassifyColumnsByContent(*header, cells);
  AddStackedAmountCell(*header, cells);
  FHeaderLineBelow = DescriptionLabelBelow(*header, cells);
  if (FHeaderLineBelow) FHeaderLines.push_back(PageOf(*header).Lines()[size_t(header->Index + 1)].get());
  FHeaderLineBelow = FHeaderLineBelow || stacked;
  FTableHeader = header;
  FTableCells = cells;
  if (EiTableTrace) {
    Trace(QStringLiteral("Tabelle: Kopf Seite %1 Zeile %2").arg(header->Page + 1).arg(header->Index));
    for (size_t i = 0; i < cells.size(); ++i)
      Trace(QStringLiteral("  Zelle %1 x=%2..%3 %4 = %5")
                .arg(i)
                .arg(cells[i].R.Left, 0, 'f', 0)
                .arg(cells[i].R.Right, 0, 'f', 0)
                .arg(cells[i].Text)
                .arg(int(cells[i].Role)));
  }
  BuildTableColumns();
  std::vector<TRow> rows = ReadTableRows();
  RemoveGroupHeaderRows(rows);
  FTableFound = !rows.empty();
  for (const TRow& row : rows) AddRowAsLine(row);
}

// ---------------------------------------------------------------------------------------------
// Header cells and their roles

std::vector<TRecognizer::THeaderCell> TRecognizer::SplitGluedWord(const TeiTextWord& AWord, bool& ACut) {
  ACut = false;
  const QString& s = AWord.Text;
  const int n = int(s.size());
  if (n <= 7) return {{s, AWord.R, crNone}};
  // Positions count from 1 as in the rule; c(p) is the character at p.
  const auto c = [&](int p) { return s[p - 1]; };
  std::vector<int> cuts;
  int prev = 1;
  for (int p = 2; p <= n; ++p) {
    const QChar before = c(p - 1);
    const bool dotOk = before == u'.' && (p == 2 || !IsUpper(c(p - 2)));
    const bool first = IsUpper(c(p)) && (IsLower(before) || dotOk || before == u'%' || before == u')') &&
                       (p - prev > 2 || before == u'%');
    const bool second = p < n && IsUpper(c(p)) && IsUpper(before) && IsLower(c(p + 1)) && p - prev >= 3 && n - p > 2;
    if (first || second) {
      cuts.push_back(p);
      prev = p;
    }
  }
  if (cuts.empty()) return {{s, AWord.R, crNone}};
  ACut = true;
  const double w = AWord.R.Width() / n;
  std::vector<THeaderCell> parts;
  int a = 1;
  cuts.push_back(n + 1);
  for (const int b : cuts) {
    const QString text = s.mid(a - 1, b - a).trimmed();
    const TeiRect r{AWord.R.Left + (a - 1) * w, AWord.R.Bottom, AWord.R.Left + (b - 1) * w, AWord.R.Top};
    a = b;
    if (text.isEmpty()) continue;
    if (text == u"%" && !parts.empty()) {
      parts.back().Text += QStringLiteral(" %");
      parts.back().R = parts.back().R.Union(r);
    } else if (text.startsWith(u'%') && !parts.empty()) {
      parts.back().Text += QStringLiteral(" %");
      const QString rest = text.mid(1).trimmed();
      if (!rest.isEmpty()) parts.push_back({rest, r, crNone});
    } else {
      parts.push_back({text, r, crNone});
    }
  }
  return parts;
}

std::vector<TRecognizer::THeaderCell> TRecognizer::SplitHeaderCells(const TeiTextLine& ALine) {
  std::vector<THeaderCell> cells;
  for (const TeiSegment& seg : ALine.Segments) {
    std::vector<THeaderCell> words;
    bool anyCut = false;
    for (int w = seg.FirstWord; w <= seg.LastWord && w < int(ALine.Words.size()); ++w) {
      bool cut = false;
      for (THeaderCell& part : SplitGluedWord(ALine.Words[size_t(w)], cut)) {
        if (part.Text == u"%" && !words.empty()) {
          words.back().Text += QStringLiteral(" %");
          words.back().R = words.back().R.Union(part.R);
        } else {
          words.push_back(std::move(part));
        }
      }
      anyCut = anyCut || cut;
    }
    const bool wordHasRole =
        std::any_of(words.begin(), words.end(), [](const auto& w) { return PrimaryColumnRole(w.Text) != crNone; });
    if (PrimaryColumnRole(seg.Text) == crNone && words.size() > 1 && (anyCut || wordHasRole)) {
      const size_t first = cells.size();
      for (size_t i = 0; i < words.size(); ++i) {
        const TeiColumnRole role = PrimaryColumnRole(words[i].Text);
        if (role == crNone && i > 0 && !anyCut && cells.size() > first && cells.back().Role == crNone) {
          cells.back().Text += u' ' + words[i].Text;
          cells.back().R = cells.back().R.Union(words[i].R);
          cells.back().Role = PrimaryColumnRole(cells.back().Text);
        } else {
          cells.push_back({words[i].Text, words[i].R, role});
        }
      }
    } else {
      cells.push_back({seg.Text, seg.R, PrimaryColumnRole(seg.Text)});
    }
  }
  // A currency printed as a cell of its own belongs to the cell before it.
  for (size_t i = 1; i < cells.size();) {
    if (ReCurrencyCell().Contains(cells[i].Text.trimmed())) {
      cells[i - 1].R = cells[i - 1].R.Union(cells[i].R);
      cells.erase(cells.begin() + qsizetype(i));
    } else {
      ++i;
    }
  }
  return cells;
}

TRecognizer::TColumnRoles TRecognizer::ColumnRolesOfLabel(const QString& AText) {
  QString t = EiNormalizeLabel(AText, false);
  t = Replaced(ReLabelCurrency(), t);
  t = Replaced(ReLabelPercentEnd(), t);
  t = Replaced(ReLabelPercentStart(), t);
  TColumnRoles roles;
  if (t.isEmpty()) return roles;
  const auto lookup = [&](const QString& AKey) {
    for (const TeiColumnLabel& label : EiColumnLabels())
      if (label.Text == AKey) roles.set(label.Role);
  };
  lookup(t);
  if (roles.none() && ReLabelNetGross().Contains(t)) lookup(Replaced(ReLabelNetGross(), t));
  return roles;
}

TeiColumnRole TRecognizer::PrimaryColumnRole(const QString& AText) {
  const TColumnRoles roles = ColumnRolesOfLabel(AText);
  for (int r = crPosition; r < crIgnore; ++r)
    if (roles.test(size_t(r))) return TeiColumnRole(r);
  return crNone;
}

bool TRecognizer::AssignHeaderRoles(std::vector<THeaderCell>& ACells) {
  std::vector<TColumnRoles> roles;
  roles.reserve(ACells.size());
  TColumnRoles taken;
  for (THeaderCell& cell : ACells) {
    cell.Role = crNone;
    roles.push_back(ColumnRolesOfLabel(cell.Text));
  }
  const auto onlyAmount = [&](size_t I) { return roles[I].count() == 1 && roles[I].test(crAmount); };
  // Of two columns named only as amounts ("Amount ... Total") the line total is the right one.
  size_t amountCell = ACells.size();
  for (size_t i = 0; i < ACells.size(); ++i)
    if (onlyAmount(i)) amountCell = i;
  for (size_t i = 0; i < ACells.size(); ++i) {
    if (roles[i].count() != 1 || (onlyAmount(i) && i != amountCell)) continue;
    int r = 0;
    while (!roles[i].test(size_t(r))) ++r;
    if (taken.test(size_t(r))) continue;
    ACells[i].Role = TeiColumnRole(r);
    taken.set(size_t(r));
  }
  // The other one, printed before the description, counts the items: "Amount  Product ... Total".
  for (size_t i = 0; i < amountCell; ++i) {
    if (!onlyAmount(i) || taken.test(crQuantity)) continue;
    const bool descriptionAfter = std::any_of(ACells.begin() + qsizetype(i) + 1, ACells.end(),
                                              [](const THeaderCell& C) { return C.Role == crDescription; });
    if (!descriptionAfter) continue;
    ACells[i].Role = crQuantity;
    taken.set(crQuantity);
  }
  static constexpr TeiColumnRole kOrder[] = {crDescription, crAmount, crUnitPrice, crQuantity, crVat,
                                             crUnit,        crDiscount, crPosition, crArticle};
  for (size_t i = 0; i < ACells.size(); ++i) {
    if (ACells[i].Role != crNone || roles[i].none()) continue;
    for (const TeiColumnRole r : kOrder)
      if (roles[i].test(r) && !taken.test(r)) {
        ACells[i].Role = r;
        taken.set(r);
        break;
      }
  }
  int count = 0;
  bool amount = false, anchor = false;
  for (const THeaderCell& c : ACells) {
    if (c.Role == crNone) continue;
    ++count;
    amount = amount || c.Role == crAmount || c.Role == crUnitPrice;
    anchor = anchor || c.Role == crDescription || c.Role == crQuantity || c.Role == crPosition;
  }
  const bool header = count > 2 && amount && anchor;
  if (header) GiveDescription(ACells);
  return header;
}

bool TRecognizer::IsHeaderLine(const TeiTextLine& ALine, std::vector<THeaderCell>& ACells) {
  ACells.clear();
  if ((ALine.Segments.size() == 1 && ALine.Words.size() > 6) || ReNoHeaderSign().Contains(ALine.Text)) return false;
  ACells = SplitHeaderCells(ALine);
  bool accepted = AssignHeaderRoles(ACells);
  const bool digit = EiHasDigit(ALine.Text);
  if (accepted) {
    if (!ALine.Repeated && !digit) ClassifyColumnsByContent(ALine, ACells);
    return true;
  }
  if (digit || ACells.size() < 3 || ALine.Repeated) return false;
  // A sentence set as one run of words names one column at most ("Es bestehen Rabatt- und
  // Bonusvereinbarungen."); a header set that tight names several.
  const auto named = std::count_if(ACells.begin(), ACells.end(), [](const auto& c) { return ColumnRolesOfLabel(c.Text).any(); });
  if (named == 0 || (named < 2 && ALine.Segments.size() == 1)) return false;
  int totals = 0;
  for (const THeaderCell& c : ACells) {
    const QString t = EiNormalizeLabel(c.Text, false);
    for (const TeiTotalLabel& label : EiTotalLabels())
      if (label.Weight > 1 && label.Text == t &&
          (label.Kind == tkNet || label.Kind == tkTax || label.Kind == tkGross || label.Kind == tkPayable)) {
        ++totals;
        break;
      }
  }
  if (totals >= 2) return false;
  ClassifyColumnsByContent(ALine, ACells);
  accepted = RolesMakeHeader(ACells);
  if (accepted) GiveDescription(ACells);
  return accepted;
}

TRecognizer::TValueKind TRecognizer::ValueKindOf(const QString& AText) {
  const QString t = AText.trimmed();
  if (t.isEmpty()) return vkNone;
  if (ReKindDate().Contains(t)) return vkDate;
  if (ReKindPercent().Contains(t)) return vkPercent;
  if (ReKindAmount().Contains(t)) return vkAmount;
  if (ReKindQtyUnit().Contains(t)) return vkQtyUnit;
  if (ReKindInteger().Contains(t)) return vkInteger;
  if (ReKindText().Contains(t)) return vkText;
  return vkNone;
}

namespace {

const QString kColumnClassNames[] = {
    QString(), QStringLiteral("position"), QStringLiteral("beschreibung"), QStringLiteral("menge"),
    QStringLiteral("einheit"), QStringLiteral("einzelpreis"), QStringLiteral("rabatt"), QStringLiteral("steuersatz"),
    QStringLiteral("betrag"), QStringLiteral("artikel"), QStringLiteral("ignorieren")};

}  // namespace

QString TRecognizer::ColumnClassName(TeiColumnRole ARole) {
  return int(ARole) < kColumnRoleCount ? kColumnClassNames[ARole] : QString();
}

TeiColumnRole TRecognizer::ColumnRoleOfClass(const QString& AName) {
  for (int r = crPosition; r <= crIgnore; ++r)
    if (kColumnClassNames[r] == AName) return TeiColumnRole(r);
  return crNone;
}

std::vector<QStringList> TRecognizer::ColumnSamples(const TeiTextLine& AHeader,
                                                    const std::vector<THeaderCell>& ACells) const {
  std::vector<QStringList> samples(ACells.size());
  const TeiPageLayout& page = PageOf(AHeader);
  const double h = LineHeight(AHeader);
  const int last = std::min(int(page.Lines().size()) - 1, AHeader.Index + 10);
  int taken = 0;
  for (int i = AHeader.Index + 1; i <= last && taken < 6; ++i) {
    const TeiTextLine& line = LineOfPage(page, i);
    if (line.Repeated || !EiHasDigit(line.Text)) continue;
    ++taken;
    for (const TeiSegment& seg : line.Segments) {
      int best = -1;
      double bestScore = 0;
      for (size_t c = 0; c < ACells.size(); ++c) {
        double score = seg.R.OverlapX(ACells[c].R);
        if (score <= 0) score = std::abs(seg.R.Right - ACells[c].R.Right) < 2 * h ? 0.5 : 0;
        if (score > bestScore) {
          bestScore = score;
          best = int(c);
        }
      }
      if (best >= 0) samples[size_t(best)].append(seg.Text);
    }
  }
  return samples;
}

void TRecognizer::ClassifyColumnsByContent(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) {
  const std::vector<QStringList> samples = ColumnSamples(AHeader, ACells);
  if (std::all_of(samples.begin(), samples.end(), [](const QStringList& s) { return s.isEmpty(); })) return;
  if (FColumnLearner && FColumnLearner->Ready() && ACells.size() >= 2) {
    const double span = std::max(1.0, ACells.back().R.Right - ACells.front().R.Left);
    for (size_t i = 0; i < ACells.size(); ++i) {
      if (ACells[i].Role != crNone || samples[i].isEmpty()) continue;
      const TolPrediction p = FColumnLearner->Predict(EiColumnFeatures(
          ACells[i].Text, samples[i], (ACells[i].R.Left - ACells.front().R.Left) / span, i + 1 == ACells.size()));
      const TeiColumnRole r = ColumnRoleOfClass(p.Best);
      if (p.Confidence < 0.7 || r == crNone) continue;
      if (r != crIgnore && HasRoleOf(ACells, r)) continue;
      ACells[i].Role = r;
      Trace(QString::asprintf("  Modell: %s → %s (%.2f)", qPrintable(ACells[i].Text), qPrintable(p.Best), p.Confidence));
    }
  }
  // The value kinds decide for cells still without a role.
  std::vector<TValueKind> kinds(ACells.size(), vkNone);
  std::vector<size_t> amountCandidates;
  for (size_t i = 0; i < ACells.size(); ++i) {
    if (ACells[i].Role != crNone || samples[i].isEmpty()) continue;
    int counts[vkText + 1] = {};
    for (const QString& s : samples[i]) ++counts[ValueKindOf(s)];
    for (int k = vkPercent; k <= vkText; ++k)
      if (counts[k] * 10 >= samples[i].size() * 6) {
        kinds[i] = TValueKind(k);
        break;
      }
    switch (kinds[i]) {
      case vkPercent:
        if (!HasRoleOf(ACells, crVat)) ACells[i].Role = crVat;
        break;
      case vkAmount:
        amountCandidates.push_back(i);
        break;
      case vkInteger:
      case vkQtyUnit: {
        bool ordinals = i == 0 && kinds[i] == vkInteger;
        for (int k = 0; ordinals && k < samples[i].size(); ++k)
          ordinals = samples[i][k].trimmed() == QString::number(k + 1);
        if (ordinals && !HasRoleOf(ACells, crPosition)) ACells[i].Role = crPosition;
        else if (!HasRoleOf(ACells, crQuantity)) ACells[i].Role = crQuantity;
        break;
      }
      case vkText:
        if (!HasRoleOf(ACells, crDescription)) ACells[i].Role = crDescription;
        break;
      default:
        break;
    }
  }
  for (auto it = amountCandidates.rbegin(); it != amountCandidates.rend(); ++it) {
    const size_t i = *it;
    if (!HasRoleOf(ACells, crAmount)) ACells[i].Role = crAmount;
    else if (!HasRoleOf(ACells, crUnitPrice) && i + 1 != ACells.size()) ACells[i].Role = crUnitPrice;
    // Numbers with decimals before the description, price and total taken: quantities
    // ("#  Produkt ... Einzelpreis  Summe" over "400,00  Luftballon ...").
    else if (!HasRoleOf(ACells, crQuantity) &&
             std::any_of(ACells.begin() + qsizetype(i) + 1, ACells.end(), [](const THeaderCell& C) { return C.Role == crDescription; }))
      ACells[i].Role = crQuantity;
  }
  for (size_t i = 0; i < ACells.size(); ++i)
    if (ACells[i].Role == crNone && kinds[i] != vkNone && kinds[i] != vkText) ACells[i].Role = crIgnore;
}

bool TRecognizer::MergeHeaderLineAbove(TeiTextLine* AHeader, std::vector<THeaderCell>& ACells) {
  if (AHeader->Index <= 0) return false;
  const TeiPageLayout& page = PageOf(*AHeader);
  TeiTextLine* above = page.Lines()[size_t(AHeader->Index - 1)].get();
  const double h = LineHeight(*AHeader);
  const double gap = above->R.Bottom - AHeader->R.Top;
  if (above->Repeated || above->Words.empty() || above->Words.size() > 8 || EiHasDigit(above->Text) ||
      gap < -0.3 * h || gap > 2.2 * h || std::abs(above->FontSize - AHeader->FontSize) > 2)
    return false;
  std::vector<QStringList> added(ACells.size());
  std::vector<THeaderCell> alone;
  for (const TeiTextWord& word : above->Words) {
    int best = -1;
    double bestScore = 0;
    for (size_t c = 0; c < ACells.size(); ++c) {
      double score = word.R.OverlapX(ACells[c].R);
      if (score <= 0) score = std::abs(ACells[c].R.Left - word.R.Left) < 1.5 * h ? 0.1 : 0;
      if (score > bestScore) {
        bestScore = score;
        best = int(c);
      }
    }
    if (best >= 0) added[size_t(best)].append(word.Text);
    else if (PrimaryColumnRole(word.Text) != crNone) alone.push_back({word.Text, word.R, crNone});
  }
  std::vector<THeaderCell> merged = ACells;
  for (size_t c = 0; c < merged.size(); ++c)
    if (!added[c].isEmpty()) merged[c].Text = added[c].join(u' ') + u' ' + merged[c].Text;
  // A label of the upper line over no cell of the lower one is a column of its own ("Menge"
  // over the gap between "Artikelbeschreibung" and "einheit"); the lower line's roles stay.
  bool inserted = false;
  for (THeaderCell& cell : alone) {
    cell.Role = PrimaryColumnRole(cell.Text);
    if (HasRoleOf(merged, cell.Role)) continue;
    const auto at = std::find_if(merged.begin(), merged.end(), [&](const THeaderCell& C) { return C.R.Left > cell.R.Left; });
    merged.insert(at, std::move(cell));
    inserted = true;
  }
  if (inserted) {
    FHeaderLines.push_back(above);
    ACells = std::move(merged);
    return true;
  }
  const auto before = std::count_if(ACells.begin(), ACells.end(),
                                    [](const auto& c) { return c.Role != crNone && c.Role != crIgnore; });
  if (!AssignHeaderRoles(merged)) return false;
  const auto after = std::count_if(merged.begin(), merged.end(), [](const auto& c) { return c.Role != crNone; });
  FHeaderLines.push_back(above);
  if (after > before) {
    ACells = std::move(merged);
    return true;
  }
  for (size_t c = 0; c < ACells.size(); ++c) ACells[c].Text = merged[c].Text;
  return false;
}

// Labels of two lines set vertically centred beside one-line labels ("Unit"/"price" and
// "VAT"/"%" around "No.  Description  Quantity  Amount"): the line builder gives the upper and
// lower halves lines of their own, half a line above and below the header. Each upper word in a
// gap of the header, with the lower words under it, makes one more cell.
bool TRecognizer::MergeStackedLabels(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) {
  const TeiPageLayout& page = PageOf(AHeader);
  if (AHeader.Index <= 0 || size_t(AHeader.Index) + 1 >= page.Lines().size()) return false;
  TeiTextLine* above = page.Lines()[size_t(AHeader.Index - 1)].get();
  TeiTextLine* below = page.Lines()[size_t(AHeader.Index + 1)].get();
  const double h = LineHeight(AHeader);
  const auto centre = [](const TeiTextLine* L) { return (L->R.Top + L->R.Bottom) / 2; };
  const double header = (AHeader.R.Top + AHeader.R.Bottom) / 2;
  for (const TeiTextLine* line : {above, below}) {
    const double offset = std::abs(centre(line) - header);
    if (line->Repeated || line->Words.empty() || line->Words.size() > 8 || EiHasDigit(line->Text) ||
        std::abs(line->FontSize - AHeader.FontSize) > 2 || offset < 0.2 * h || offset > 0.8 * h)
      return false;
  }
  if (centre(above) <= header || centre(below) >= header) return false;
  const auto inGap = [&](const TeiTextWord& W) {
    return std::none_of(ACells.begin(), ACells.end(), [&](const THeaderCell& C) { return W.R.OverlapX(C.R) > 0; });
  };
  std::vector<THeaderCell> added;
  size_t belowUsed = 0;
  for (const TeiTextWord& top : above->Words) {
    if (!inGap(top)) return false;
    THeaderCell cell{top.Text, top.R, crNone};
    for (const TeiTextWord& bottom : below->Words)
      if (bottom.R.OverlapX(top.R) > 0) {
        cell.Text += u' ' + bottom.Text;
        cell.R = cell.R.Union(bottom.R);
        ++belowUsed;
      }
    if (cell.Text == top.Text || !ColumnRolesOfLabel(cell.Text).any()) return false;
    added.push_back(std::move(cell));
  }
  if (belowUsed != below->Words.size()) return false;
  std::vector<THeaderCell> merged = ACells;
  for (THeaderCell& cell : added) {
    const auto at = std::find_if(merged.begin(), merged.end(), [&](const THeaderCell& C) { return C.R.Left > cell.R.Left; });
    merged.insert(at, std::move(cell));
  }
  const auto named = [](const std::vector<THeaderCell>& C) {
    return std::count_if(C.begin(), C.end(), [](const THeaderCell& X) { return X.Role != crNone && X.Role != crIgnore; });
  };
  const auto before = named(ACells);
  if (!AssignHeaderRoles(merged) || named(merged) <= before) return false;
  Trace(QStringLiteral("  Kopf über drei Zeilen: ") + above->Text + QStringLiteral(" / ") + below->Text);
  ACells = std::move(merged);
  FHeaderLines.push_back(above);
  FHeaderLines.push_back(below);
  return true;
}

// A header without a line-total column whose last label is printed over several lines around
// its own ("Price w/o" / "Tax", "Positions-" "betrag" / "ohne USt."): the words right of its last
// cell make one more cell, kept when amounts stand below it.
void TRecognizer::AddStackedAmountCell(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) {
  if (ACells.empty() || HasRoleOf(ACells, crAmount)) return;
  const TeiPageLayout& page = PageOf(AHeader);
  const double h = LineHeight(AHeader);
  const double right = ACells.back().R.Right;
  THeaderCell cell{QString(), TeiRect(), crNone};
  std::vector<TeiTextLine*> used;
  const int first = std::max(0, AHeader.Index - 3), last = std::min(int(page.Lines().size()) - 1, AHeader.Index + 3);
  for (int i = first; i <= last; ++i) {
    TeiTextLine* line = page.Lines()[size_t(i)].get();
    if (i == AHeader.Index || line->Repeated || EiHasDigit(line->Text) ||
        std::abs(line->R.Bottom - AHeader.R.Bottom) > 3.5 * h)
      continue;
    bool any = false;
    for (const TeiTextWord& w : line->Words) {
      if (w.R.Left < right + 0.5 * h) continue;
      cell.R = cell.Text.isEmpty() ? w.R : cell.R.Union(w.R);
      cell.Text = cell.Text.isEmpty() ? w.Text : cell.Text + u' ' + w.Text;
      any = true;
    }
    if (any) used.push_back(line);
  }
  if (cell.Text.isEmpty()) return;
  std::vector<THeaderCell> widened = ACells;
  widened.push_back(cell);
  ClassifyColumnsByContent(AHeader, widened);
  if (widened.back().Role != crAmount) return;
  Trace(QStringLiteral("  Spalte über mehrere Zeilen: ") + cell.Text);
  ACells = std::move(widened);
  FHeaderLines.insert(FHeaderLines.end(), used.begin(), used.end());
}

// A header that names no description gives it to its first free cell; a second header line
// right under it may name it: "GTIN  Art-Nr-Lieferant  Menge ..." over "Art-Nr-Kunde
// Artikelbezeichnung". The description then is the column of that label, when the first line
// left it free.
bool TRecognizer::DescriptionLabelBelow(const TeiTextLine& AHeader, std::vector<THeaderCell>& ACells) const {
  const auto given =
      std::find_if(ACells.begin(), ACells.end(), [](const THeaderCell& C) { return C.Role == crDescription; });
  if (given == ACells.end() || ColumnRolesOfLabel(given->Text).test(crDescription)) return false;
  const TeiPageLayout& page = PageOf(AHeader);
  if (size_t(AHeader.Index) + 1 >= page.Lines().size()) return false;
  const TeiTextLine& below = LineOfPage(page, AHeader.Index + 1);
  const double h = LineHeight(AHeader);
  if (below.Repeated || below.Segments.empty() || below.Words.size() > 8 || EiHasDigit(below.Text) ||
      AHeader.R.Bottom - below.R.Top > 1.5 * h || std::abs(below.FontSize - AHeader.FontSize) > 2)
    return false;
  for (const TeiSegment& s : below.Segments) {
    if (PrimaryColumnRole(s.Text) != crDescription) continue;
    for (THeaderCell& cell : ACells) {
      if (cell.Role != crNone || !(cell.R.OverlapX(s.R) > 0 || std::abs(cell.R.Left - s.R.Left) < 1.5 * h)) continue;
      given->Role = crNone;
      cell.Role = crDescription;
      Trace(QStringLiteral("  Bezeichnung unter dem Kopf: ") + s.Text);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Columns and rows

void TRecognizer::BuildTableColumns() {
  const double pageWidth = PageOf(*FTableHeader).Width;
  std::vector<TColumn> columns;
  for (size_t i = 0; i < FTableCells.size(); ++i) {
    const THeaderCell& cell = FTableCells[i];
    if (cell.Role == crNone) continue;
    TColumn col;
    col.Role = cell.Role;
    col.HeaderText = cell.Text;
    col.XFrom = columns.empty() ? 0 : columns.back().XTo;
    col.XTo = pageWidth;
    for (size_t j = i + 1; j < FTableCells.size(); ++j)
      if (FTableCells[j].Role != crNone) {
        col.XTo = NumberColumnEnd(cell, FTableCells[j], (cell.R.Right + FTableCells[j].R.Left) / 2);
        break;
      }
    columns.push_back(col);
  }
  FHeaderColumns = columns;
  if (!FColumnsPreset || FHeaderColumns.size() >= FColumns.size()) {
    FColumns = FHeaderColumns;
    FColumnsPreset = false;
  }
  if (!FColumns.empty() && FColumns.front().Role == crDescription) FColumns.front().XFrom = 0;
}

double TRecognizer::NumberColumnEnd(const THeaderCell& ACell, const THeaderCell& ANext, double AMiddle) const {
  // Numbers set flush right under a label set flush left end past the midpoint between the
  // labels; the boundary then moves to the end of the widest such number, short of the next
  // label, so the numbers stay in their own column.
  const TeiPageLayout& page = PageOf(*FTableHeader);
  const double h = LineHeight(*FTableHeader);
  const int last = std::min(int(page.Lines().size()) - 1, FTableHeader->Index + 10);
  double end = AMiddle;
  int taken = 0;
  for (int i = FTableHeader->Index + 1; i <= last && taken < 6; ++i) {
    const TeiTextLine& line = LineOfPage(page, i);
    if (line.Repeated || !EiHasDigit(line.Text)) continue;
    ++taken;
    double ownEnd = -1;  // the end of a number of this column already seen on the line
    for (const TeiTextWord& w : line.Words) {
      const TValueKind kind = ValueKindOf(w.Text);
      if (!(kind == vkAmount || kind == vkInteger || kind == vkPercent) || w.R.Left < ACell.R.Left - h ||
          w.R.Left >= AMiddle)
        continue;
      // An amount apart from a number that stands under this label already is the next column's,
      // set flush left: "2   9,95" under "Qté   Prix unitaire".
      const bool second = kind == vkAmount && ownEnd >= 0 && w.R.Left - ownEnd > 0.4 * h;
      ownEnd = w.R.Right;
      // An amount or rate that starts right of the label's end is set flush left under the next label.
      if (!second && (kind == vkInteger || w.R.Left < ACell.R.Right + h) && w.R.Right > end && w.R.Right < ANext.R.Left)
        end = w.R.Right;
    }
  }
  return end > AMiddle ? end + 0.5 : AMiddle;
}

bool TRecognizer::IsRepeatedHeader(const TeiTextLine& ALine) const {
  if ((ALine.Segments.size() == 1 && ALine.Words.size() > 6) || EiHasDigit(ALine.Text)) return false;
  std::vector<THeaderCell> cells = SplitHeaderCells(ALine);
  if (!AssignHeaderRoles(cells)) return false;
  return std::count_if(cells.begin(), cells.end(), [](const auto& c) { return c.Role != crNone && c.Role != crIgnore; }) > 1;
}

bool TRecognizer::IsAllowanceChargeLabel(const QString& AText) {
  const QString t = Replaced(ReTotalCurrency(), u' ' + EiNormalizeLabel(AText, false) + u' ').trimmed();
  return std::any_of(EiTotalLabels().begin(), EiTotalLabels().end(), [&](const TeiTotalLabel& L) {
    return (L.Kind == tkAllowance || L.Kind == tkCharge) && L.Text == t;
  });
}

bool TRecognizer::IsTotalLine(const TeiTextLine& ALine) const {
  if (ALine.Segments.empty()) return false;
  const QString first = ALine.Segments.front().Text;
  const QString t = Replaced(ReTotalCurrency(), u' ' + EiNormalizeLabel(first, false) + u' ').trimmed();
  const bool digit = EiHasDigit(ALine.Text);
  for (const TeiTotalLabel& label : EiTotalLabels()) {
    const bool prefixKind = label.Kind == tkNet || label.Kind == tkTax || label.Kind == tkGross ||
                            label.Kind == tkPayable || label.Kind == tkSubtotal;
    const bool match = t == label.Text || (prefixKind && label.Weight > 2 && t.startsWith(label.Text + u' '));
    if (!match) continue;
    if ((label.Kind == tkAllowance || label.Kind == tkCharge) && !digit) continue;
    return true;
  }
  if (EiHasPercent(first) && ReTotalTaxWord().Contains(t) && !ReStartsWithDigit().Contains(t)) return true;
  // A total printed beside other column words, its only number at the end: "Taxe  Base
  // Montant  Total HT  530,75 €" where the tax table's heading shares the total's line.
  const size_t n = ALine.Segments.size();
  if (n < 3 || !EiLooksLikeAmount(ALine.Segments[n - 1].Text)) return false;
  for (size_t i = 0; i + 1 < n; ++i)
    if (EiHasDigit(ALine.Segments[i].Text)) return false;
  const QString before = Replaced(ReTotalCurrency(), u' ' + EiNormalizeLabel(ALine.Segments[n - 2].Text, false) + u' ').trimmed();
  return std::any_of(EiTotalLabels().begin(), EiTotalLabels().end(), [&](const TeiTotalLabel& L) {
    return L.Text == before && L.Weight > 2 &&
           (L.Kind == tkNet || L.Kind == tkTax || L.Kind == tkGross || L.Kind == tkPayable);
  });
}

int TRecognizer::ColumnAt(double X) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].XFrom <= X && X < FColumns[i].XTo) return int(i);
  return -1;
}

TeiColumnRole TRecognizer::HeaderRoleAt(double X) const {
  if (!FColumnsPreset) return crNone;
  for (const TColumn& c : FHeaderColumns)
    if (c.XFrom <= X && X < c.XTo) return c.Role;
  return crNone;
}

void TRecognizer::AppendCell(TRow& ARow, TeiColumnRole ARole, const QString& AText, const TeiRect& ARect) {
  QString& cell = ARow.Cells[ARole];
  TeiRect& r = ARow.CellRects[ARole];
  r = cell.isEmpty() && r.IsEmpty() ? ARect : r.Union(ARect);
  cell = cell.isEmpty() ? AText : cell + u' ' + AText;
}

bool TRecognizer::HasDescriptionColumn() const {
  return std::any_of(FColumns.begin(), FColumns.end(), [](const TColumn& C) { return C.Role == crDescription; });
}

bool TRecognizer::IsDescriptionText(const QString& AText) {
  if (EiHasDigit(AText)) return false;
  const qsizetype letters = std::count_if(AText.begin(), AText.end(), [](QChar C) { return C.isLetter(); });
  return letters >= 3 && std::any_of(AText.begin(), AText.end(), [](QChar C) { return C.isLower(); });
}

void TRecognizer::AddLineToRow(TeiTextLine* ALine, TRow& ARow) const {
  for (const TeiSegment& seg : ALine->Segments) {
    const int a = ColumnAt(seg.R.Left + 1);
    const int b = ColumnAt(seg.R.Right - 1);
    // A position number and a short description both under the position heading: "0010 Montage".
    const bool positionAndText = a >= 0 && a == b && FColumns[size_t(a)].Role == crPosition && seg.LastWord > seg.FirstWord &&
                                 seg.LastWord < int(ALine->Words.size()) && EiHasDigit(ALine->Words[size_t(seg.FirstWord)].Text) &&
                                 std::any_of(ALine->Words.begin() + seg.FirstWord + 1, ALine->Words.begin() + seg.LastWord + 1,
                                             [](const TeiTextWord& W) { return !EiHasDigit(W.Text); });
    // A short description set left under a centred heading starts, or stands wholly, under the
    // position heading: "0030  Lieferkosten", "1  Neumotor" and "auf Altteil" are text, never
    // positions, which are numbers.
    if (a >= 0 && b >= a && FColumns[size_t(a)].Role == crPosition &&
        (b == a || FColumns[size_t(b)].Role == crDescription) && HasDescriptionColumn() && IsDescriptionText(seg.Text)) {
      AppendCell(ARow, crDescription, seg.Text, seg.R);
      continue;
    }
    if (!positionAndText && (a < 0 || b < 0 || a == b || FColumns[size_t(a)].Role == crDescription)) {
      // A description set close to its quantity: "Kunstrasen grün 3m breit  3,00" with the
      // number wholly under the quantity heading.
      if (a >= 0 && b > a && FColumns[size_t(a)].Role == crDescription && FColumns[size_t(b)].Role == crQuantity &&
          seg.LastWord > seg.FirstWord && seg.LastWord < int(ALine->Words.size())) {
        const TeiTextWord& last = ALine->Words[size_t(seg.LastWord)];
        const TValueKind kind = ValueKindOf(last.Text);
        const auto heading = std::find_if(FTableCells.begin(), FTableCells.end(),
                                          [](const THeaderCell& C) { return C.Role == crQuantity; });
        // Only under the heading itself, on an item's line with its amounts, and not after "x":
        // a size ending a description ("Karton 3 x 20") stays in it.
        const bool amountBeside = std::any_of(ALine->Segments.begin(), ALine->Segments.end(), [&](const TeiSegment& S) {
          return &S != &seg && S.R.Left > seg.R.Right && EiLooksLikeAmount(S.Text);
        });
        const QString before = ALine->Words[size_t(seg.LastWord - 1)].Text;
        if ((kind == vkAmount || kind == vkInteger) && heading != FTableCells.end() && amountBeside &&
            before != u"x" && before != u"\u00D7" &&
            last.R.Left >= heading->R.Left - 0.5 * LineHeight(*ALine) && last.R.Right <= heading->R.Right + 2 * LineHeight(*ALine)) {
          const TeiTextWord& end = ALine->Words[size_t(seg.LastWord - 1)];
          QStringList words;
          for (int w = seg.FirstWord; w < seg.LastWord; ++w) words << ALine->Words[size_t(w)].Text;
          AppendCell(ARow, crDescription, words.join(u' '), TeiRect{seg.R.Left, seg.R.Bottom, end.R.Right, seg.R.Top});
          AppendCell(ARow, crQuantity, last.Text, last.R);
          continue;
        }
      }
      const int centre = ColumnAt(seg.R.CenterX());
      TeiColumnRole role = centre >= 0 ? FColumns[size_t(centre)].Role : HeaderRoleAt(seg.R.CenterX());
      const int left = ColumnAt(seg.R.Left);
      if (role == crNone && left >= 0) role = FColumns[size_t(left)].Role;
      if (role == crNone) role = crDescription;
      AppendCell(ARow, role, seg.Text, seg.R);
      continue;
    }
    const int from = seg.FirstWord, to = std::min(seg.LastWord, int(ALine->Words.size()) - 1);
    std::vector<TeiColumnRole> roles;
    for (int w = from; w <= to; ++w) {
      const TeiTextWord& word = ALine->Words[size_t(w)];
      const int c = ColumnAt(word.R.CenterX());
      TeiColumnRole role = c >= 0 ? FColumns[size_t(c)].Role : HeaderRoleAt(word.R.CenterX());
      roles.push_back(role == crNone ? crDescription : role);
    }
    KeepGroupedNumbers(*ALine, from, roles, ARow);
    KeepDescriptionRun(*ALine, from, roles);
    // The unit set with its quantity reaches under a column that is read for nothing: "10000,0000
    // KWh" under "Menge  VKE/Geb".
    for (int w = from + 1; w <= to; ++w)
      if (roles[size_t(w - from)] == crIgnore && roles[size_t(w - from - 1)] == crQuantity &&
          !EiUnitCode(ALine->Words[size_t(w)].Text).isEmpty())
        roles[size_t(w - from)] = crQuantity;
    for (int w = from; w <= to; ++w) {
      const TeiTextWord& word = ALine->Words[size_t(w)];
      AppendCell(ARow, roles[size_t(w - from)], word.Text, word.R);
    }
  }
  ARow.Lines.push_back(ALine);
}

// A number grouped by blanks ("1 273,00") is one value in the column of its middle, when its
// first part would be a second value of its own column; else the parts are two values ("19 100,00"
// of a rate and an amount set close).
void TRecognizer::KeepGroupedNumbers(const TeiTextLine& ALine, int AFirst, std::vector<TeiColumnRole>& ARoles,
                                     const TRow& ARow) const {
  const int n = int(ARoles.size());
  const double h = LineHeight(ALine);
  for (int i = 0; i + 1 < n;) {
    int j = i;
    while (j + 1 < n && ReGroupHead().Contains(ALine.Words[size_t(AFirst + i)].Text) &&
           ReGroupTail().Contains(ALine.Words[size_t(AFirst + j + 1)].Text) &&
           ALine.Words[size_t(AFirst + j + 1)].R.Left - ALine.Words[size_t(AFirst + j)].R.Right < 0.4 * h &&
           (j == i || (!ALine.Words[size_t(AFirst + j)].Text.contains(u',') && !ALine.Words[size_t(AFirst + j)].Text.contains(u'.'))))
      ++j;
    if (j > i) {
      const double centre = (ALine.Words[size_t(AFirst + i)].R.Left + ALine.Words[size_t(AFirst + j)].R.Right) / 2;
      const int c = ColumnAt(centre);
      const TeiColumnRole role = c >= 0 ? FColumns[size_t(c)].Role : HeaderRoleAt(centre);
      if (role != crNone && !ARow.Cells[ARoles[size_t(i)]].isEmpty())
        std::fill(ARoles.begin() + i, ARoles.begin() + j + 1, role);
    }
    i = j + 1;
  }
}

// Centred headings put the column edges at their midpoints, so a left-set description starts
// under the position heading and a long one ends under the quantity: "0010 Paketierung der
// Anwendung ... Geräte". Inside one segment the description is one run of words: the words
// between its first and last word, the words before it but a leading position number, and the
// words of letters after it that are no unit.
void TRecognizer::KeepDescriptionRun(const TeiTextLine& ALine, int AFirst, std::vector<TeiColumnRole>& ARoles) {
  const int n = int(ARoles.size());
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (ARoles[size_t(i)] == crDescription) {
      if (first < 0) first = i;
      last = i;
    }
  const auto text = [&](int I) -> const QString& { return ALine.Words[size_t(AFirst + I)].Text; };
  const auto letters = [&](int I) {
    const QString& t = text(I);
    return std::any_of(t.begin(), t.end(), [](QChar C) { return C.isLetter(); }) && !EiHasDigit(t);
  };
  // All under the position heading: the number and a short description ("0020 MX Master").
  if (first < 0 && n >= 2 && EiHasDigit(text(0)) &&
      std::all_of(ARoles.begin(), ARoles.end(), [](TeiColumnRole R) { return R == crPosition; })) {
    bool anyText = false;
    for (int i = 1; i < n; ++i) anyText = anyText || letters(i);
    if (anyText) std::fill(ARoles.begin() + 1, ARoles.end(), crDescription);
    return;
  }
  if (first < 0) return;
  for (int i = first + 1; i < last; ++i) ARoles[size_t(i)] = crDescription;
  for (int i = first - 1; i >= 0; --i) {
    const TeiColumnRole r = ARoles[size_t(i)];
    const bool leading = i == 0 && (EiHasDigit(text(i)) || (text(i).size() <= 2 && !letters(i)));
    if (leading || (r != crPosition && r != crArticle && !letters(i))) break;
    ARoles[size_t(i)] = crDescription;
  }
  for (int i = last + 1; i < n; ++i) {
    const TeiColumnRole r = ARoles[size_t(i)];
    // "laut N2": a word that starts with a letter; "3m" is a quantity with its unit.
    const bool word = letters(i) || (text(i).front().isLetter() && std::none_of(text(i).begin(), text(i).end(), [](QChar C) {
                                       return C == u'.' || C == u',';
                                     }));
    if (!word || (r == crUnit && !EiUnitCode(text(i)).isEmpty()) || ReCurrencyCell().Contains(text(i))) break;
    ARoles[size_t(i)] = crDescription;
  }
}

QString TRecognizer::LeadingAmount(const QString& AText) {
  const QString t = AText.trimmed();
  TFvRegexMatch m;
  if (ReLeadingAmount().Match(QStringView(t), &m) && m.Length < t.size()) return m.Captured(0);
  return AText;
}

TeiDecimal TRecognizer::SumOfRowAmounts(const std::vector<TRow>& ARows) const {
  TeiDecimal sum = TeiDecimal::Zero();
  for (const TRow& row : ARows) {
    TeiDecimal v;
    if (EiParseAmount(LeadingAmount(row.Cells[crAmount]), FStyle, v)) sum = sum + v;
  }
  return sum;
}

TeiDecimal TRecognizer::SumOfItemRows(const std::vector<TRow>& ARows) const {
  TeiDecimal sum = TeiDecimal::Zero(), amount;
  bool any = false;
  for (const TRow& row : ARows) {
    if (IsAmountOnlyRow(row, amount)) continue;
    TeiDecimal v;
    if (EiParseAmount(LeadingAmount(row.Cells[crAmount]), FStyle, v)) sum = sum + v;
    any = true;
  }
  return any ? sum : TeiDecimal();
}

bool TRecognizer::IsAmountOnlyRow(const TRow& ARow, TeiDecimal& AAmount) const {
  const QString& amount = ARow.Cells[crAmount];
  if (amount.isEmpty() || !EiParseAmount(LeadingAmount(amount), FStyle, AAmount)) return false;
  TeiDecimal other;
  if (EiParseAmount(LeadingAmount(ARow.Cells[crUnitPrice]), FStyle, other)) return false;
  const QString& qty = ARow.Cells[crQuantity];
  return qty.isEmpty() || !EiParseAmount(EiFirstWord(qty), FStyle, other);
}

// A row read from a line that holds words only under the position or article heading; single
// letters there are text set upright in the margin, no article number.
bool TRecognizer::OnlyPositionText(const TRow& ARow) {
  bool any = false;
  for (int r = crPosition; r < kColumnRoleCount; ++r) {
    const QString cell = ARow.Cells[r].trimmed();
    if (cell.isEmpty()) continue;
    if ((r != crPosition && r != crArticle) || cell.size() < 3) return false;
    any = true;
  }
  return any;
}

std::vector<TRecognizer::TRow> TRecognizer::ReadTableRows() {
  std::vector<TRow> rows;
  TeiTextLine* last = FTableHeader;
  bool done = false, openDescription = false;
  // Lines of text alone under a header, kept until the next row shows where they belong: a
  // row whose number line holds no description has its description set around it (cells set
  // centred upright), so the lines nearer to it than to the row before are its own.
  std::vector<TeiTextLine*> pending;
  TeiTextLine* lastNumberLine = nullptr;
  bool lastRowBare = false;  // the number line of the last row holds no description
  // A note set between two items ("Bestellt wurden 5 kg ...") is far below the row before; the
  // next item of the page before any total line (the next position number, a description,
  // quantity times unit price giving its amount) shows that the table goes on.
  const auto itemRowFollows = [&](const TeiPageLayout& APage, size_t AFrom) {
    // Margin letters set upright are no note.
    const QString note = APage.Lines()[AFrom]->Text;
    if (rows.empty() || note.size() < 4 || std::none_of(note.begin(), note.end(), [](QChar C) { return C.isLetter(); }))
      return false;
    bool numbered = false;
    const int position = EiFirstWord(rows.back().Cells[crPosition]).toInt(&numbered);
    if (!numbered) return false;
    const size_t end = std::min(APage.Lines().size(), AFrom + 60);
    for (size_t j = AFrom + 1; j < end; ++j) {
      const TeiTextLine* next = APage.Lines()[j].get();
      if (next->Repeated || next->Segments.empty()) continue;
      if (IsTotalLine(*next)) return false;
      TRow probe;
      AddLineToRow(const_cast<TeiTextLine*>(next), probe);
      TeiDecimal qty, price, amount;
      if (ReKindText().Contains(probe.Cells[crDescription]) && !probe.Cells[crQuantity].isEmpty() &&
          EiParseAmount(EiFirstWord(probe.Cells[crQuantity]), FStyle, qty) && !probe.Cells[crUnitPrice].isEmpty() &&
          EiParseAmount(LeadingAmount(probe.Cells[crUnitPrice]), FStyle, price) &&
          EiParseAmount(probe.Cells[crAmount], FStyle, amount) && !amount.IsZero() &&
          (qty * price).Round(2) == amount.Round(2)) {
        bool ok = false;
        return EiFirstWord(probe.Cells[crPosition]).toInt(&ok) == position + 1 && ok;
      }
    }
    return false;
  };
  bool lastWasRest = false;  // the last line read was the rest of a description on a headerless page
  const auto flushPending = [&] {
    for (TeiTextLine* p : pending)
      if (!rows.empty()) AddLineToRow(p, rows.back());
      else FRowLines.erase(std::remove(FRowLines.begin(), FRowLines.end(), p), FRowLines.end());
    pending.clear();
  };
  const auto pushRow = [&](TeiTextLine* ALine, TRow&& ARow) {
    std::vector<TeiTextLine*> own;
    const bool previousBare = lastRowBare;
    lastRowBare = ARow.Cells[crDescription].trimmed().isEmpty();
    if (!pending.empty() && lastRowBare) {
      const auto centre = [](const TeiTextLine* L) { return (L->R.Top + L->R.Bottom) / 2; };
      std::vector<TeiTextLine*> before;
      for (TeiTextLine* p : pending) {
        // Half way between, a line goes to the row without any description of its own.
        const double toNew = std::abs(centre(p) - centre(ALine));
        const double toLast = lastNumberLine ? std::abs(centre(p) - centre(lastNumberLine)) : 0;
        const bool near = p->Page == ALine->Page &&
                          (!lastNumberLine || lastNumberLine->Page != p->Page || toNew < toLast ||
                           (!previousBare && toNew <= toLast));
        (near ? own : before).push_back(p);
      }
      pending = std::move(before);
    }
    flushPending();
    if (!own.empty()) {
      TRow row;
      for (TeiTextLine* p : own) AddLineToRow(p, row);
      AddLineToRow(ALine, row);
      ARow = std::move(row);
    }
    rows.push_back(std::move(ARow));
    lastNumberLine = ALine;
  };
  const auto& pages = FLayout->Pages();
  for (size_t p = size_t(FTableHeader->Page); p < pages.size() && !done; ++p) {
    const TeiPageLayout& page = *pages[p];
    int start = 0;
    bool headerMode = false;
    if (int(p) == FTableHeader->Page) {
      start = FTableHeader->Index + (FHeaderLineBelow ? 2 : 1);
      headerMode = true;
    } else {
      for (size_t i = 0; i < page.Lines().size(); ++i) {
        TeiTextLine* line = page.Lines()[i].get();
        if (!line->Segments.empty() && IsRepeatedHeader(*line)) {
          FHeaderLines.push_back(line);
          start = int(i) + 1;
          headerMode = true;
          break;
        }
      }
    }
    for (size_t i = size_t(start); i < page.Lines().size() && !done; ++i) {
      TeiTextLine* line = page.Lines()[i].get();
      if (line->Repeated || line->Segments.empty()) continue;
      if (IsRepeatedHeader(*line)) {
        FHeaderLines.push_back(line);
        headerMode = true;
        continue;
      }
      if (!rows.empty() && IsSectionAfterItems(*line)) {
        Trace(QStringLiteral("  Ende: Abschnitt %1").arg(line->Index));
        done = true;
        break;
      }
      bool total = IsTotalLine(*line);
      // The rest of a centred description can start with a total's word ("Umsatzsteuer auf
      // Altteil"); a total without an amount right under such a row does not end the table.
      if (total && lastRowBare && !EiHasDigit(line->Text) && line->Page == last->Page &&
          last->R.Bottom - line->R.Top < 1.5 * LineHeight(*line))
        total = false;
      // Shipping or a discount billed as an item, with quantity and unit price ("Versandkosten
      // 1 Stk  17,94  7  17,94"), is a row; only their lines of a label and an amount are totals.
      if (total && !rows.empty() && IsAllowanceChargeLabel(line->Segments.front().Text)) {
        TRow probe;
        AddLineToRow(line, probe);
        TeiDecimal v;
        total = !(!probe.Cells[crQuantity].isEmpty() && EiParseAmount(EiFirstWord(probe.Cells[crQuantity]), FStyle, v) &&
                  !probe.Cells[crUnitPrice].isEmpty() && EiParseAmount(LeadingAmount(probe.Cells[crUnitPrice]), FStyle, v));
      }
      if (rows.empty() && total && !EiHasDigit(line->Text)) {
        FHeaderLines.push_back(line);
        continue;
      }
      if (total) {
        Trace(QStringLiteral("  Ende: Summenzeile %1").arg(line->Index));
        done = true;
        break;
      }
      TRow row;
      AddLineToRow(line, row);
      Trace(QStringLiteral("  Zeile %1: Betrag \"%2\" Preis \"%3\" Menge \"%4\" Text \"%5\"")
                .arg(line->Index)
                .arg(row.Cells[crAmount], row.Cells[crUnitPrice], row.Cells[crQuantity], row.Cells[crDescription].left(40)));
      TeiDecimal v;
      const QString amountCell = row.Cells[crAmount].trimmed();
      const bool hasAmount = EiParseAmount(row.Cells[crAmount], FStyle, v) && !ReBareNumber().Contains(amountCell);
      const bool hasPrice =
          !row.Cells[crUnitPrice].isEmpty() && EiParseAmount(LeadingAmount(row.Cells[crUnitPrice]), FStyle, v);
      const bool hasQty = !row.Cells[crQuantity].isEmpty() && EiParseAmount(EiFirstWord(row.Cells[crQuantity]), FStyle, v);
      const bool anyNumber = hasAmount || hasPrice || hasQty;
      const double h = LineHeight(*line);
      const double gap = last->R.Bottom - line->R.Top;
      const bool textOnly = !anyNumber && !row.Cells[crDescription].isEmpty() && line->Page == last->Page &&
                            gap < 2.2 * h && !ReBracketAmount().Contains(line->Text);
      const bool continues = !rows.empty() && textOnly;
      // Words where the numbers stand and an amount, no description ("Fracht  25,00" in the
      // totals block under the price column): the table has ended; the totals step reads the line.
      const bool wordsInNumbers = ReKindText().Contains(row.Cells[crUnitPrice]) ||
                                  ReKindText().Contains(row.Cells[crQuantity]) ||
                                  ReKindText().Contains(row.Cells[crVat]);
      if (!rows.empty() && hasAmount && !hasQty && !hasPrice && row.Cells[crDescription].trimmed().isEmpty() &&
          pending.empty() && line->Page == last->Page && line->Segments.size() >= 2 && wordsInNumbers) {
        Trace(QStringLiteral("  Ende: Betrag ohne Bezeichnung, Zeile %1").arg(line->Index));
        done = true;
        break;
      }
      // On a later page without a header, the rest of a description wrapped right under its row
      // ("2  Joghurt ..." over "ARNR2  Banane"): words only, starting where that description
      // starts, beside an article number under the position. A loose text line has no such number.
      if (!headerMode && continues && !openDescription && (last == lastNumberLine || lastWasRest) && gap < 1.5 * h) {
        const TeiRect& above = rows.back().CellRects[crDescription];
        const TeiRect& own = row.CellRects[crDescription];
        const bool article = !row.Cells[crPosition].trimmed().isEmpty() || !row.Cells[crArticle].trimmed().isEmpty();
        // Digits only beside words: a size or pack ("12 x 1,0l PET") is part of the description.
        const QString rest = row.Cells[crDescription];
        if (article && !above.IsEmpty() && std::abs(own.Left - above.Left) < h &&
            (!EiHasDigit(rest) || ReKindText().Contains(rest))) {
          flushPending();
          AppendCell(rows.back(), crDescription, row.Cells[crDescription].trimmed(), own);
          rows.back().Lines.push_back(line);
          last = line;
          lastWasRest = true;
          FRowLines.push_back(line);
          continue;
        }
      }
      lastWasRest = false;
      // On a later page without a header, lines without numbers are passed over, except the
      // description of a row right above that printed only its numbers ("2  5,50  50 Stk  275,00"
      // over "Joghurt").
      if (!headerMode && !anyNumber && !(continues && openDescription)) continue;
      // A carried-forward sum also counts as one when it leaves out the group-header rows
      // read so far: those still stand among the rows until reading ends.
      if (hasAmount && !hasQty && !hasPrice && !rows.empty() &&
          EiParseAmount(LeadingAmount(row.Cells[crAmount]), FStyle, v) &&
          (v.Round(2) == SumOfRowAmounts(rows).Round(2) || v.Round(2) == SumOfItemRows(rows).Round(2))) {
        Trace(QStringLiteral("  Zwischensumme übersprungen: Zeile %1").arg(line->Index));
        flushPending();
        FRowLines.push_back(line);
        continue;
      }
      // A discount printed under its item, a negative amount without description or quantity
      // ("abzgl.  16,7% Rabatt  -2,00"), lowers that item: the item's net price takes it in.
      if (hasAmount && !hasQty && !rows.empty() && rows.back().Reduction.isEmpty() &&
          row.Cells[crDescription].trimmed().isEmpty() && EiHasPercent(line->Text) && line->Page == last->Page &&
          gap < 3 * h && EiParseAmount(row.Cells[crAmount], FStyle, v) && v.Sign() < 0) {
        TeiDecimal q, a;
        const TRow& item = rows.back();
        if (!item.Cells[crQuantity].isEmpty() && EiParseAmount(EiFirstWord(item.Cells[crQuantity]), FStyle, q) &&
            q.Sign() > 0 && EiParseAmount(item.Cells[crAmount], FStyle, a) && a.Sign() > 0 && v.Abs() < a) {
          Trace(QStringLiteral("  Nachlass der Position: Zeile %1").arg(line->Index));
          flushPending();
          rows.back().Reduction = v.Abs().ToString();
          rows.back().Lines.push_back(line);
          last = line;
          FRowLines.push_back(line);
          continue;
        }
      }
      if (hasAmount || (hasPrice && hasQty)) {
        openDescription = !headerMode && row.Cells[crDescription].trimmed().isEmpty();
        pushRow(line, std::move(row));
        last = line;
        FRowLines.push_back(line);
      } else if (textOnly && headerMode && (!rows.empty() || pending.size() < 3)) {
        pending.push_back(line);
        last = line;
        FRowLines.push_back(line);
      } else if (continues) {
        flushPending();
        AddLineToRow(line, rows.back());
        last = line;
        FRowLines.push_back(line);
      } else if (anyNumber) {
        openDescription = !headerMode && row.Cells[crDescription].trimmed().isEmpty();
        pushRow(line, std::move(row));
        last = line;
        FRowLines.push_back(line);
      } else if (!rows.empty() && line->Page == last->Page && gap < 2.2 * h && OnlyPositionText(row)) {
        // Article numbers under a row's position ("ZS997", "(GTIN)") keep the table going.
        flushPending();
        last = line;
        FRowLines.push_back(line);
      } else if (!rows.empty() && gap > 3 * h && !itemRowFollows(page, i)) {
        Trace(QStringLiteral("  Ende: Abstand vor Zeile %1").arg(line->Index));
        done = true;
      }
    }
  }
  flushPending();
  return rows;
}

void TRecognizer::RemoveGroupHeaderRows(std::vector<TRow>& ARows) const {
  for (size_t i = 0; i < ARows.size();) {
    TeiDecimal a;
    if (!IsAmountOnlyRow(ARows[i], a)) {
      ++i;
      continue;
    }
    TeiDecimal sum = TeiDecimal::Zero();
    int counted = 0;
    for (size_t j = i + 1; j < ARows.size(); ++j) {
      TeiDecimal next;
      if (IsAmountOnlyRow(ARows[j], next)) break;
      TeiDecimal v;
      if (EiParseAmount(LeadingAmount(ARows[j].Cells[crAmount]), FStyle, v)) sum = sum + v;
      ++counted;
    }
    if (counted > 0 && sum.Round(2) == a.Round(2)) {
      Trace(QStringLiteral("  Gruppenkopf übersprungen: Zeile %1").arg(ARows[i].Lines.front()->Index));
      ARows.erase(ARows.begin() + qsizetype(i));
    } else {
      ++i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rows to extracted lines

// The unit code of the words after a quantity: all of them ("lump sum"), else the first one,
// printed also as a plural in brackets ("Unit(s)", "Liter(s)") and followed by a price or rate;
// none for a size.
QString TRecognizer::UnitOfWords(const QString& AText, QString& AWord) {
  AWord = AText.trimmed();
  QString code = UnitCodeOfWord(AWord);
  if (!code.isEmpty()) return code;
  const QStringList words = AWord.split(u' ', Qt::SkipEmptyParts);
  if (words.size() >= 2 && (words[1] == u"x" || words[1] == u"\u00D7")) return {};  // a size: "300 cm x 100 cm"
  AWord = EiFirstWord(AWord);
  QString stem = AWord;
  for (const char* plural : {"(s)", "(e)", "(n)", "(en)"})
    if (stem.endsWith(QLatin1StringView(plural), Qt::CaseInsensitive)) stem.chop(qsizetype(qstrlen(plural)));
  return UnitCodeOfWord(stem);
}

void TRecognizer::AddRowAsLine(const TRow& ARow) {
  TeiExtractedLine& line = *FInv->AddLine();
  const int page = ARow.Lines.front()->Page;
  TeiRect all;
  bool any = false;
  for (const TeiTextLine* l : ARow.Lines)
    if (l->Page == page) {
      all = any ? all.Union(l->R) : l->R;
      any = true;
    }
  line.Source = EiSource(page, all);
  const auto cellSource = [&](TeiColumnRole ARole) { return EiSource(page, ARow.CellRects[ARole]); };
  const auto set = [&](TeiLineKey AKey, const QString& AValue, TeiColumnRole ARole, const QString& ARule, int AConf) {
    line.Fields[AKey] = TeiField::Recognized(AValue, cellSource(ARole), ARow.Cells[ARole], ARule, AConf);
  };
  const auto cell = [&](TeiColumnRole ARole) { return ARow.Cells[ARole].trimmed(); };
  const auto unsourced = [&](TeiLineKey AKey, const QString& AValue, const QString& ARule, int AConf) {
    line.Fields[AKey] = TeiField::Recognized(AValue, EiNoSource(), QString(), ARule, AConf);
  };
  TeiDecimal v;

  if (!cell(crDescription).isEmpty()) set(lkDescription, cell(crDescription), crDescription, QStringLiteral("table"), 80);
  if (!cell(crArticle).isEmpty()) {
    if (line.Fields[lkDescription].IsSet())
      line.Fields[lkDescription].Value += QStringLiteral(" (") + cell(crArticle) + u')';
    else
      set(lkDescription, cell(crArticle), crArticle, QStringLiteral("table"), 60);
  }
  if (!cell(crPosition).isEmpty()) set(lkPosition, cell(crPosition), crPosition, QStringLiteral("table"), 80);
  if (!cell(crQuantity).isEmpty()) {
    QString q = cell(crQuantity);
    QString unitText;
    const qsizetype blank = q.indexOf(u' ');
    if (blank >= 0) {
      unitText = q.mid(blank + 1).trimmed();
      q = EiFirstWord(q);
    }
    if (EiParseAmount(q, FStyle, v)) set(lkQuantity, v.ToString(), crQuantity, QStringLiteral("table"), 80);
    else line.Uncertain = true;
    if (!unitText.isEmpty() && cell(crUnit).isEmpty()) {
      QString word;
      const QString code = UnitOfWords(unitText, word);
      if (!code.isEmpty())
        line.Fields[lkUnit] = TeiField::Recognized(code, cellSource(crQuantity), word, QStringLiteral("table-unit"), 70);
    }
  }
  if (!cell(crUnit).isEmpty()) {
    const QString code = UnitCodeOfWord(cell(crUnit));
    // A unit column that took the quantity beside it: "20 Stk.".
    const QStringList words = cell(crUnit).split(u' ', Qt::SkipEmptyParts);
    QString word, codeAfter;
    TeiDecimal qty;
    if (code.isEmpty() && words.size() >= 2) codeAfter = UnitOfWords(words.mid(1).join(u' '), word);
    if (!codeAfter.isEmpty() && cell(crQuantity).isEmpty() && EiParseAmount(words[0], FStyle, qty)) {
      set(lkQuantity, qty.ToString(), crUnit, QStringLiteral("table"), 70);
      set(lkUnit, codeAfter, crUnit, QStringLiteral("table-unit"), 70);
    } else if (!code.isEmpty()) {
      set(lkUnit, code, crUnit, QStringLiteral("table"), 80);
    } else {
      set(lkUnit, QString(), crUnit, QStringLiteral("table-unknown-unit"), 30);
      line.Note = QStringLiteral("Einheit \u201E") + cell(crUnit) + QStringLiteral("\u201C unbekannt");
      line.Uncertain = true;
    }
  }
  if (!cell(crUnitPrice).isEmpty() && EiParseAmount(LeadingAmount(ARow.Cells[crUnitPrice]), FStyle, v))
    set(lkUnitPrice, v.ToString(), crUnitPrice, QStringLiteral("table"), 80);
  if (!cell(crDiscount).isEmpty()) {
    TeiDecimal p;
    if (EiHasPercent(ARow.Cells[crDiscount]) && EiFindVatRate(ARow.Cells[crDiscount], p)) {
      const TeiDecimal q = line.Fields[lkQuantity].Decimal(), price = line.Fields[lkUnitPrice].Decimal();
      if (q.HasValue() && price.HasValue())
        set(lkDiscount, (q * price * p).Divide(100, 2).ToString(), crDiscount, QStringLiteral("table-percent"), 65);
      else
        line.Uncertain = true;
    } else if (EiParseAmount(ARow.Cells[crDiscount], FStyle, v)) {
      set(lkDiscount, v.Abs().ToString(), crDiscount, QStringLiteral("table"), 75);
    }
  }
  if (!cell(crVat).isEmpty() && (EiFindVatRate(ARow.Cells[crVat], v) || EiParseAmount(ARow.Cells[crVat], FStyle, v))) {
    set(lkVatRate, v.ToString(), crVat, QStringLiteral("table"), 80);
  } else if (!cell(crQuantity).isEmpty()) {
    // The rate beside the quantity that its cell took, its percent sign there or in the rate
    // column: "20 Stk 19 % VAT (S)", "20 Stk 19" | "% VAT (S)".
    const QString rest = (cell(crQuantity).section(u' ', 1) + u' ' + cell(crVat)).trimmed();
    if (ReUnitAndRate().Contains(rest) && EiFindVatRate(rest, v))
      line.Fields[lkVatRate] = TeiField::Recognized(v.ToString(), cellSource(crQuantity), rest, QStringLiteral("table"), 70);
  }
  if (!cell(crAmount).isEmpty()) {
    if (EiParseAmount(ARow.Cells[crAmount], FStyle, v)) set(lkNetAmount, v.ToString(), crAmount, QStringLiteral("table"), 80);
    else line.Uncertain = true;
  }
  // A unit price of three decimals ("158,125") reads as a thousands group; the line's own
  // arithmetic tells which it is.
  TeiDecimal price;
  if (line.Fields[lkUnitPrice].IsSet() &&
      ThreeDecimalsReading(LeadingAmount(ARow.Cells[crUnitPrice]), line.Fields[lkUnitPrice].Decimal(),
                           line.Fields[lkQuantity].Decimal(), line.Fields[lkNetAmount].Decimal(), price))
    set(lkUnitPrice, price.ToString(), crUnitPrice, QStringLiteral("table-three-decimals"), 75);
  if (!ARow.Reduction.isEmpty() && line.Fields[lkNetAmount].IsSet() && line.Fields[lkQuantity].IsSet()) {
    // The discount line's amount comes off the line total; the price is what one unit then costs.
    const TeiDecimal reduced = line.Fields[lkNetAmount].Decimal() - TeiDecimal::Parse(ARow.Reduction);
    line.Fields[lkNetAmount].Value = reduced.ToString();
    line.Fields[lkNetAmount].Rule = QStringLiteral("table-reduced");
    line.Fields[lkUnitPrice] = TeiField::Recognized(reduced.Divide(line.Fields[lkQuantity].Decimal(), 4).ToString(),
                                                    cellSource(crUnitPrice), ARow.Cells[crUnitPrice],
                                                    QStringLiteral("table-reduced"), 70);
  }
  const TeiField& net = line.Fields[lkNetAmount];
  if (!line.Fields[lkQuantity].IsSet()) {
    const TeiDecimal n = net.Decimal(), price = line.Fields[lkUnitPrice].Decimal();
    if (n.HasValue() && price.HasValue() && n == price) {
      unsourced(lkQuantity, QStringLiteral("1"), QStringLiteral("implied-qty"), 55);
    } else if (net.IsSet() && !net.Value.isEmpty() && !line.Fields[lkUnitPrice].IsSet()) {
      unsourced(lkQuantity, QStringLiteral("1"), QStringLiteral("implied-qty"), 50);
      line.Fields[lkUnitPrice] = TeiField::Recognized(net.Value, net.Source, net.SourceText, QStringLiteral("implied-price"), 50);
      line.Uncertain = true;
    }
  }
  if (!line.Fields[lkUnit].IsSet() && line.Fields[lkQuantity].Decimal().HasValue()) {
    const auto col = std::find_if(FColumns.begin(), FColumns.end(), [](const TColumn& c) { return c.Role == crQuantity; });
    if (col != FColumns.end()) {
      const QString h = EiNormalizeLabel(col->HeaderText, false);
      QString code;
      if (ReUnitPieces().Contains(h)) code = QStringLiteral("C62");
      else if (ReUnitHours().Contains(h)) code = QStringLiteral("HUR");
      else if (ReUnitDays().Contains(h)) code = QStringLiteral("DAY");
      else if (ReUnitMonths().Contains(h)) code = QStringLiteral("MON");
      if (!code.isEmpty())
        line.Fields[lkUnit] = TeiField::Recognized(code, EiNoSource(), col->HeaderText, QStringLiteral("header-unit"), 65);
    }
  }
  // A table that prints no unit, the quantity a bare number: the unit the description names
  // ("(Stunde)", "pro Liter"), else the pieces a bare quantity counts.
  const bool unitColumn =
      std::any_of(FColumns.begin(), FColumns.end(), [](const TColumn& c) { return c.Role == crUnit; });
  if (!line.Fields[lkUnit].IsSet() && !unitColumn && line.Fields[lkQuantity].Rule == u"table" &&
      line.Fields[lkQuantity].Decimal().HasValue() && !cell(crQuantity).contains(u' ')) {
    QString code, word;
    const QString description = line.Description();
    for (const TFvRegexMatch& m : ReDescriptionUnit().MatchAll(description)) {
      word = m.Group(description, 1).isEmpty() ? m.Group(description, 2) : m.Group(description, 1);
      code = UnitOfWords(word, word);
      if (code.isEmpty() && word.endsWith(u's')) code = EiUnitCode(word.chopped(1));
      if (!code.isEmpty()) break;
    }
    if (!code.isEmpty())
      line.Fields[lkUnit] = TeiField::Recognized(code, line.Fields[lkDescription].Source, word, QStringLiteral("description-unit"), 60);
    else
      unsourced(lkUnit, QStringLiteral("C62"), QStringLiteral("no-unit"), 50);
  }
  if (!line.Fields[lkQuantity].IsSet() && net.Decimal().HasValue() && net.Decimal().IsZero()) {
    unsourced(lkQuantity, QStringLiteral("1"), QStringLiteral("free-line"), 55);
    line.Fields[lkUnitPrice] = TeiField::Recognized(QStringLiteral("0"), net.Source, net.SourceText, QStringLiteral("free-line"), 55);
    if (!line.Fields[lkUnit].IsSet()) unsourced(lkUnit, QStringLiteral("C62"), QStringLiteral("free-line"), 50);
  }
  if (!line.Fields[lkDescription].IsSet()) line.Uncertain = true;
}
