// Learning samples of a confirmed capture.

#include "einvoice/recognize/ombEInvoice.LearnSamples.h"

#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "platform/regex/FvRegex.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A recognizer that runs only the steps the samples need and lends their results.
class TSampleRecognizer : public TRecognizer {
public:
  explicit TSampleRecognizer(const TeiDocumentLayout& ALayout) : TRecognizer(&ALayout, nullptr, nullptr, nullptr) {
    FInv = std::make_unique<TeiExtractedInvoice>();
  }
  void RunTableStep() {
    DetectLanguage();
    RecognizeTable();
  }
  void RunBlocks() { BuildBlocks(); }
  const std::vector<TBlock>& Blocks() const { return FBlocks; }
  const TeiTextLine* TableHeader() const { return FTableHeader; }
  const std::vector<THeaderCell>& TableCells() const { return FTableCells; }
  bool InTable(const TeiTextLine* ALine) const { return IsTableLine(ALine); }
  static double Height(const TeiTextLine& ALine) { return LineHeight(ALine); }
};

// Stand-in of the learner features' segment record until the labels topic provides it: the
// segment's place, text, look and the labels left of it and above it.
QString PlainLabel(const QString& AText) {
  const QString n = EiNormalizeLabel(AText, false);
  if (n.isEmpty() || EiHasDigit(n) || EiWords(n).size() > 4) return {};
  return n;
}

TeiLearnSegment SegmentRecord(const TeiDocumentLayout& ALayout, const TeiTextLine& ALine, int ASegment,
                              bool AInTable) {
  const TeiSegment& seg = ALine.Segments[size_t(ASegment)];
  TeiLearnSegment s;
  s.Page = ALine.Page;
  s.R = seg.R;
  s.Text = seg.Text;
  s.FontSize = ALine.FontSize;
  s.Bold = ALine.Bold;
  s.Repeated = ALine.Repeated;
  s.InTable = AInTable;
  s.SegmentIndex = ASegment;
  s.SegmentCount = int(ALine.Segments.size());
  if (ASegment > 0) s.LeftLabel = PlainLabel(ALine.Segments[size_t(ASegment) - 1].Text);
  const auto& lines = ALayout.Pages()[size_t(ALine.Page)]->Lines();
  if (ALine.Index > 0 && size_t(ALine.Index) < lines.size() + 1) {
    const TeiTextLine& above = *lines[size_t(ALine.Index) - 1];
    for (const TeiSegment& a : above.Segments)
      if (a.R.OverlapX(seg.R) > 0) {
        s.AboveLabel = PlainLabel(a.Text);
        break;
      }
  }
  return s;
}

QString Bucket(const QString& AName, double AValue, const std::vector<double>& AThresholds) {
  return OlBucketKey(AName, AValue, AThresholds);
}

double DigitShare(const QString& AText) {
  int all = 0, digits = 0;
  for (const QChar c : AText) {
    if (c.isSpace()) continue;
    ++all;
    if (c.isDigit()) ++digits;
  }
  return all ? double(digits) / all : 0;
}

QString ValueKind(const QString& AText) {
  thread_local const TFvRegex amount(u"^\\s*-?\\d{1,3}([.,]\\d{3})*[.,]\\d{2}\\s*(€|EUR|CHF|GBP|USD)?\\s*$"_s);
  thread_local const TFvRegex percent(u"^\\s*\\d{1,2}([.,]\\d+)?\\s*%\\s*$"_s);
  thread_local const TFvRegex number(u"^\\s*\\d+\\s*$"_s);
  thread_local const TFvRegex ident(u"^\\s*[A-Za-z]{0,6}[-/ ]?\\d[\\w/.-]*\\s*$"_s);
  const QString t = AText.trimmed();
  QString scratch;
  if (EiFindIban(t, scratch)) return u"iban"_s;
  if (EiFindVatId(t, scratch)) return u"ustid"_s;
  if (EiParseDate(t, false, scratch)) return u"datum"_s;
  if (amount.Contains(t)) return u"betrag"_s;
  if (percent.Contains(t)) return u"prozent"_s;
  if (number.Contains(t)) return u"zahl"_s;
  if (ident.Contains(t)) return u"kennung"_s;
  return EiHasDigit(t) ? u"gemischt"_s : u"text"_s;
}

// Stand-in of the learner features' column-role class names.
QString ColumnClass(TeiColumnRole ARole) {
  static const std::array<const char16_t*, TRecognizer::kColumnRoleCount> names = {
      u"", u"position", u"beschreibung", u"menge", u"einheit", u"einzelpreis", u"rabatt", u"steuersatz", u"betrag",
      u"artikel", u"ignorieren"};
  return QString::fromUtf16(names[ARole]);
}

TeiColumnRole RoleOfLineKey(TeiLineKey AKey) {
  switch (AKey) {
    case lkPosition: return crPosition;
    case lkDescription: return crDescription;
    case lkQuantity: return crQuantity;
    case lkUnit: return crUnit;
    case lkUnitPrice: return crUnitPrice;
    case lkDiscount: return crDiscount;
    case lkVatRate: return crVat;
    case lkNetAmount: return crAmount;
    case lkBaseQuantity:
    case lkCharge: break;
  }
  return crNone;
}

// Stand-in of the table topic's value texts under each header cell: up to 6 lines with a digit
// among the 10 lines after the header, each segment given to the cell it overlaps most.
std::vector<QStringList> ValueTextsUnderCells(const TeiDocumentLayout& ALayout, const TeiTextLine& AHeader,
                                              const std::vector<TRecognizer::THeaderCell>& ACells) {
  std::vector<QStringList> out(ACells.size());
  const auto& lines = ALayout.Pages()[size_t(AHeader.Page)]->Lines();
  const double h = TSampleRecognizer::Height(AHeader);
  int taken = 0;
  for (size_t i = size_t(AHeader.Index) + 1; i < lines.size() && i <= size_t(AHeader.Index) + 10 && taken < 6; ++i) {
    const TeiTextLine& line = *lines[i];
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
      if (best >= 0) out[size_t(best)] << seg.Text;
    }
  }
  return out;
}

// A party region: the union of the sources of the first listed key's page.
struct TRegion {
  int Page = -1;
  TeiRect R;
};

TRegion RegionOf(const TeiExtractedInvoice& AInv, std::initializer_list<TeiFieldKey> AKeys) {
  TRegion r;
  for (const TeiFieldKey key : AKeys) {
    const TeiField& f = AInv.Fields[key];
    if (!f.IsSet() || !f.Source.HasValue()) continue;
    if (r.Page < 0) {
      r.Page = f.Source.Page;
      r.R = f.Source.R;
    } else if (f.Source.Page == r.Page) {
      r.R = r.R.Union(f.Source.R);
    }
  }
  return r;
}

bool HalfCovers(const TeiRect& ABlock, const TeiRect& ARegion) {
  if (ARegion.Width() <= 0 || ARegion.Height() <= 0) return false;
  return ABlock.OverlapX(ARegion) * ABlock.OverlapY(ARegion) >= 0.5 * ARegion.Width() * ARegion.Height();
}

double Area(const TeiRect& R) { return std::max(0.0, R.Width()) * std::max(0.0, R.Height()); }

bool Usable(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction) {
  return ALayout && AExtraction && !ALayout->Pages().empty() && ALayout->HasText();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Feature stand-ins: the learner features topic brings the full extractors; these are the one
// place to point at them.

TolFeatureList EiSampleBlockFeatures(const TeiLearnBlock& ABlock, double AWidth, double AHeight, double AMedian) {
  if (AWidth <= 0 || AHeight <= 0) {
    AWidth = 595;
    AHeight = 842;
  }
  if (AMedian <= 0) AMedian = 9;
  TolFeatureList f;
  const auto add = [&](const QString& AKey) { f.push_back(OlFeature(AKey, 1)); };
  const QString y = Bucket(u"y"_s, 1 - ABlock.R.Top / AHeight, {0.12, 0.2, 0.28, 0.36, 0.5, 0.7});
  const QString x = Bucket(u"x"_s, ABlock.R.Left / AWidth, {0.2, 0.45, 0.6});
  add(y);
  add(x);
  add(y + u'&' + x);
  add(ABlock.Page == 0 ? u"seite:erste"_s : u"seite:weitere"_s);
  add(ABlock.R.CenterX() > AWidth / 2 ? u"lage:rechts"_s : u"lage:links"_s);
  add(Bucket(u"zeilen"_s, ABlock.Texts.size(), {2, 3, 4, 5, 7}));
  add(Bucket(u"schrift"_s, ABlock.FontSize / AMedian, {0.8, 0.95, 1.1, 1.4}));
  if (ABlock.Bold) add(u"erste:fett"_s);
  if (ABlock.Repeated) add(u"wiederholt"_s);
  if (ABlock.Boxed) add(u"kasten"_s);
  if (ABlock.HasPostCode) add(u"hat:plz"_s);
  if (ABlock.HasStreet) add(u"hat:strasse"_s);
  QString scratch;
  for (const QString& t : ABlock.Texts) {
    if (EiFindVatId(t, scratch)) add(u"hat:ustid"_s);
    if (EiFindIban(t, scratch)) add(u"hat:iban"_s);
    if (EiFindEmail(t, scratch)) add(u"hat:email"_s);
  }
  add(ABlock.LabelText.isEmpty() ? u"label:keine"_s : u"label:"_s + EiNormalizeLabel(ABlock.LabelText, false));
  return f;
}

TolFeatureList EiSampleSegmentFeatures(const TeiLearnSegment& ASegment, double AWidth, double AHeight,
                                       double AMedian) {
  if (AWidth <= 0 || AHeight <= 0) {
    AWidth = 595;
    AHeight = 842;
  }
  if (AMedian <= 0) AMedian = 9;
  TolFeatureList f;
  const auto add = [&](const QString& AKey) { f.push_back(OlFeature(AKey, 1)); };
  const QString kind = u"wert:"_s + ValueKind(ASegment.Text);
  add(kind);
  add(Bucket(u"laenge"_s, ASegment.Text.trimmed().size(), {4, 7, 10, 14, 20}));
  add(Bucket(u"ziffern"_s, DigitShare(ASegment.Text), {0.3, 0.6, 0.9}));
  const QString y = Bucket(u"y"_s, 1 - ASegment.R.Top / AHeight, {0.15, 0.3, 0.5, 0.7, 0.85});
  const QString x = Bucket(u"x"_s, ASegment.R.Left / AWidth, {0.25, 0.5, 0.75});
  add(y);
  add(x);
  add(y + u'&' + x);
  add(ASegment.Page == 0 ? u"seite:erste"_s : u"seite:weitere"_s);
  add(Bucket(u"schrift"_s, ASegment.FontSize / AMedian, {0.8, 0.95, 1.1, 1.4}));
  if (ASegment.Bold) add(u"fett"_s);
  if (ASegment.Repeated) add(u"wiederholt"_s);
  if (ASegment.InTable) add(u"tabelle"_s);
  add(u"pos:"_s + QString::number(std::min(ASegment.SegmentIndex, 3)));
  if (ASegment.SegmentIndex == ASegment.SegmentCount - 1) add(u"pos:letzte"_s);
  if (!ASegment.LeftLabel.isEmpty()) {
    add(u"links:"_s + ASegment.LeftLabel);
    add(u"links:"_s + ASegment.LeftLabel + u'&' + kind);
    for (const QString& w : EiWords(ASegment.LeftLabel)) add(u"linkswort:"_s + w);
  } else {
    add(u"links:keine"_s);
  }
  if (!ASegment.AboveLabel.isEmpty()) {
    add(u"oben:"_s + ASegment.AboveLabel);
    add(u"oben:"_s + ASegment.AboveLabel + u'&' + kind);
  }
  return f;
}

TolFeatureList EiSampleColumnFeatures(const QString& AHeader, const QStringList& ACells, double AX, bool ALast) {
  TolFeatureList f;
  const auto add = [&](const QString& AKey) { f.push_back(OlFeature(AKey, 1)); };
  const QString header = EiNormalizeLabel(AHeader, false);
  if (header.isEmpty()) add(u"kopf:keiner"_s);
  for (const QString& w : EiWords(header)) add(u"kopfwort:"_s + w);
  for (const QString& c : ACells) add(u"zelle:"_s + ValueKind(c));
  add(Bucket(u"x"_s, AX, {0.1, 0.3, 0.5, 0.7, 0.9}));
  if (ALast) add(u"letzte"_s);
  return f;
}

const std::vector<TeiFieldKey>& EiLearnedFieldKeys() {
  static const std::vector<TeiFieldKey> keys = {
      fkNumber, fkIssueDate, fkBuyerReference, fkOrderReference, fkCustomerNumber,
      fkDeliveryDate, fkDueDate, fkIban, fkSellerVatId, fkSellerTaxNumber,
      fkNetTotal, fkTaxTotal, fkGrossTotal, fkPrepaid, fkPayable};
  return keys;
}

QString EiLearnedFieldClass(TeiFieldKey AKey) {
  const auto& keys = EiLearnedFieldKeys();
  return std::find(keys.begin(), keys.end(), AKey) != keys.end() ? EiFieldKeyName(AKey) : u"sonst"_s;
}

// ---------------------------------------------------------------------------------------------
// Samples

std::vector<TeiLearnSample> EiPartySamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction) {
  std::vector<TeiLearnSample> out;
  if (!Usable(ALayout, AExtraction)) return out;
  const TRegion seller = RegionOf(*AExtraction, {fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity});
  const TRegion buyer = RegionOf(*AExtraction, {fkBuyerName, fkBuyerStreet, fkBuyerPostCode, fkBuyerCity});
  if (seller.Page < 0 && buyer.Page < 0) return out;
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  rec.RunBlocks();
  const TeiPageLayout& first = *ALayout->Pages().front();
  for (const TRecognizer::TBlock& block : rec.Blocks()) {
    if (block.Page != 0) continue;
    TeiLearnSample s;
    s.Features = EiSampleBlockFeatures(rec.LearnBlockOf(block), first.Width, first.Height, ALayout->MedianFontSize());
    if (seller.Page == block.Page && HalfCovers(block.R, seller.R))
      s.ClassName = u"verkaeufer"_s;
    else if (buyer.Page == block.Page && HalfCovers(block.R, buyer.R))
      s.ClassName = u"kaeufer"_s;
    else
      s.ClassName = u"sonst"_s;
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

std::vector<std::pair<const TeiTextLine*, int>> FieldSegments(const TeiDocumentLayout& ALayout,
                                                              const TSampleRecognizer& ARec) {
  std::vector<std::pair<const TeiTextLine*, int>> out;
  for (const auto& page : ALayout.Pages()) {
    if (page->Index > 1) break;
    for (const auto& line : page->Lines()) {
      if (ARec.InTable(line.get())) continue;
      for (size_t i = 0; i < line->Segments.size(); ++i)
        if (EiHasDigit(line->Segments[i].Text)) out.push_back({line.get(), int(i)});
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<const TeiTextLine*, int>> EiFieldSampleSegments(const TeiDocumentLayout* ALayout) {
  if (!ALayout || ALayout->Pages().empty() || !ALayout->HasText()) return {};
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  return FieldSegments(*ALayout, rec);
}

std::vector<TeiLearnSample> EiFieldSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction) {
  std::vector<TeiLearnSample> out;
  if (!Usable(ALayout, AExtraction)) return out;
  const auto& keys = EiLearnedFieldKeys();
  const bool placed = std::any_of(keys.begin(), keys.end(), [&](TeiFieldKey k) {
    const TeiField& f = AExtraction->Fields[k];
    return f.IsSet() && f.Source.HasValue();
  });
  if (!placed) return out;
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  for (const auto& [line, index] : FieldSegments(*ALayout, rec)) {
    const TeiRect g = line->Segments[size_t(index)].R;
    TeiLearnSample s;
    s.ClassName = u"sonst"_s;
    for (const TeiFieldKey key : keys) {
      const TeiField& f = AExtraction->Fields[key];
      if (!f.IsSet() || f.Source.Page != line->Page) continue;
      const double overlap = std::max(0.0, g.OverlapX(f.Source.R)) * std::max(0.0, g.OverlapY(f.Source.R));
      if (overlap > 0 && overlap >= 0.5 * std::min(Area(g), Area(f.Source.R))) {
        s.ClassName = EiLearnedFieldClass(key);
        break;
      }
    }
    const TeiPageLayout& page = *ALayout->Pages()[size_t(line->Page)];
    s.Features = EiSampleSegmentFeatures(SegmentRecord(*ALayout, *line, index, false), page.Width, page.Height,
                                         ALayout->MedianFontSize());
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<TeiLearnSample> EiColumnSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction,
                                            bool AAugment) {
  std::vector<TeiLearnSample> out;
  if (!Usable(ALayout, AExtraction) || AExtraction->Lines().empty()) return out;
  TSampleRecognizer rec(*ALayout);
  rec.RunTableStep();
  const TeiTextLine* header = rec.TableHeader();
  const auto& cells = rec.TableCells();
  if (!header || cells.size() < 2) return out;
  const std::vector<QStringList> texts = ValueTextsUnderCells(*ALayout, *header, cells);
  const double span = std::max(1.0, cells.back().R.Right - cells.front().R.Left);
  for (size_t c = 0; c < cells.size(); ++c) {
    const double from = c == 0 ? 0 : (cells[c - 1].R.Right + cells[c].R.Left) / 2;
    const double to = c + 1 == cells.size() ? 1e300 : (cells[c].R.Right + cells[c + 1].R.Left) / 2;
    std::array<int, TRecognizer::kColumnRoleCount> votes{};
    for (const auto& line : AExtraction->Lines())
      for (int k = 0; k < kEiLineKeyCount; ++k) {
        const TeiField& f = line->Fields[size_t(k)];
        const TeiColumnRole role = RoleOfLineKey(TeiLineKey(k));
        if (!f.IsSet() || f.Source.Page != header->Page || role == crNone) continue;
        const double x = f.Source.R.CenterX();
        if (x >= from && x < to) ++votes[role];
      }
    int role = 0;
    for (int r = 1; r < TRecognizer::kColumnRoleCount; ++r)
      if (votes[size_t(r)] > votes[size_t(role)]) role = r;
    if (votes[size_t(role)] == 0) {
      if (std::none_of(texts[c].begin(), texts[c].end(), [](const QString& t) { return EiHasDigit(t); })) continue;
      role = crIgnore;
    }
    const double x = (cells[c].R.Left - cells.front().R.Left) / span;
    const bool last = c + 1 == cells.size();
    const QString cls = ColumnClass(TeiColumnRole(role));
    out.push_back({EiSampleColumnFeatures(cells[c].Text, texts[c], x, last), cls});
    if (!AAugment) continue;
    out.push_back({EiSampleColumnFeatures(QString(), texts[c], x, last), cls});
    if (texts[c].size() >= 3) out.push_back({EiSampleColumnFeatures(cells[c].Text, texts[c].mid(0, 2), x, last), cls});
  }
  return out;
}
