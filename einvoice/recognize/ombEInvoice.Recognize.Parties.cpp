// Address blocks, seller and buyer, party identifiers and bank data.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"

#include "einvoice/recognize/ombEInvoice.Features.h"
#include "einvoice/recognize/ombEInvoice.Recognize.Text.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

FV_REGEX(ReItemJoinedLine, u"\\s[·•|]\\s"_s)
FV_REGEX(ReCombinedChars, u"[·•●|]"_s)
FV_REGEX(ReDashedTwice, u"\\s-\\s.*\\s-\\s"_s)
FV_REGEX(ReSplittable, u",\\s|\\s-\\s|[·•●|]"_s)
FV_REGEX(ReCommaBlank, u",\\s+"_s)
FV_REGEX(ReItemSplit, u"\\s*[·•●|]\\s*|\\s+-\\s+|,\\s*"_s)
FV_REGEX(ReFooterSplit, u"\\s*[·•●|]\\s*|\\s+-\\s+|,\\s+|\\s{2,}"_s)
FV_REGEX(ReSalutationNormal, u"^(herrn|herr|frau|mr|mrs|ms|miss|attn|z hd|zhd|z h|c o|dhr|mevr)\\b"_s)
FV_REGEX(ReSalutation, u"(?i)^(Herrn|Herr|Frau|Mr\\.?|Mrs\\.?|Ms\\.?|Miss|Attn\\.?:?|z\\. ?Hd\\.?:?|c/o|Dhr\\.?|Mevr\\.?)\\s*"_s)
// A name's line that ends on a word joining it to the next ("... ZA DISTRIBUCIJU I"), and a
// line that starts with a legal form of single letters with dots ("D.O.O. ZA ...").
FV_REGEX(ReJoiningWordEnd, u"(?i)\\s(i|und|and|&|et|y|e|u\\.|of|for|für|de|der|des|di|za|na)$"_s)
FV_REGEX(ReDottedLettersStart, u"^(?:\\p{L}\\.){2,}\\p{L}?\\.?(?:\\s|$)"_s)
FV_REGEX(ReSentenceWord, u"\\b(ist|sind|wird|werden|wir|sie|bitte|erfolgen|gem(ä|ae|a)(ß|ss))\\b"_s)
FV_REGEX(ReBuyerBank, u"(ihr(em|es|e)? (konto|iban|bankverbindung)|von ihrem|mandat|glaeubiger|lastschrift von|"
                   u"abbuchung von|abgebucht von|eingezogen von|your (account|iban|bank account)|from your|"
                   u"direct debit from|debited from|creditor id)"_s)
FV_REGEX(ReBicWord, u"\\b(BIC|SWIFT)\\b"_s)
FV_REGEX(ReCustomerWord, u"(ihre|kunde|kunden|customer|your|buyer|client|(?<!ver)kaeufer)"_s)
// A VAT label naming the buyer: "USt-IdNr. Käufer", "Buyer VAT".
FV_REGEX(ReBuyerVatLine, u"\\b(kunde|kunden|customer|buyer|client|kaeufer)\\b.*\\b(ust|mwst|vat|tva|idnr|id)\\b|"
                         u"\\b(ust|mwst|vat|tva|idnr)\\b.*\\b(kunde|kunden|customer|buyer|client|kaeufer)\\b"_s)
FV_REGEX(ReTaxNumber, u"(?i)(Steuernummer|Steuer-Nr|St\\.?-Nr|StNr|Tax (number|no))\\.?:?\\s*(\\d[\\d/ ]{7,})"_s)
// A line that names an identifier rather than the party: "GLN 4333741000005 Lief-Nr: 549910",
// "Globale Nummer: 4000001123452 (GTIN)", "Nummer : GE2020211".
FV_REGEX(ReIdentifierLine, u"(?i)^(globale\\s+nummer|nummer|nr\\.?|no\\.?|gln|gtin|iln|duns|kunden-?\\s?nr\\.?|"
                           u"lief(eranten)?-?\\s?nr\\.?|kd\\.?-?\\s?nr\\.?|customer\\s+(no|number)|supplier\\s+(no|number))\\b"_s)
FV_REGEX(ReLongDigits, u"\\d{5,}"_s)
FV_REGEX(RePhone, u"(?i)\\b(Tel|Telefon|Phone|Fon)\\.?:?\\s*([+(]?\\d[\\d\\s/().\\-]{5,})"_s)

// The start of a place line, whatever the city's form: "12345 ...", "D-12345 ...".
FV_REGEX(RePostCodeStart, u"^(?:[A-Z]{1,3}-)?\\d{4,5}\\s+\\S"_s)
FV_REGEX(RePostThreeDigits, u"^(\\d{3})\\s+([\\p{L}][\\p{L} .\\-/()\\x{2019}']{1,60})$"_s)

QString Normal(const QString& AText) { return EiNormalizeLabel(AText, false); }

// A post code of three digits and the city ("101 Reykjavík"), below a street line only: alone
// the form is a quantity and its unit or a house number and its street.
bool ShortPostCodeCity(const QString& AText, bool AStreetAbove, QString& APostCode, QString& ACity) {
  TFvRegexMatch m;
  const QString t = AText.trimmed();
  if (!AStreetAbove || EiLooksLikeStreet(t) || !RePostThreeDigits().Match(t, &m)) return false;
  const QString city = m.Captured(2).trimmed();
  if (!EiUnitCode(EiFirstWord(city)).isEmpty() || !EiUnitCode(city).isEmpty()) return false;
  APostCode = m.Captured(1);
  ACity = city;
  return true;
}

// The parts of AText between the separators matched by ARe, in order.
QStringList SplitBy(const TFvRegex& ARe, const QString& AText) {
  QStringList parts;
  qsizetype at = 0;
  for (const TFvRegexMatch& m : ARe.MatchAll(AText)) {
    parts.append(AText.mid(at, m.Start - at));
    at = m.Start + m.Length;
  }
  parts.append(AText.mid(at));
  return parts;
}

const QStringList& BuyerWords() {
  thread_local const QStringList words = EiBuyerBlockWords();
  return words;
}
const QStringList& SellerWords() {
  thread_local const QStringList words = EiSellerBlockWords();
  return words;
}
const QStringList& DeliveryWords() {
  thread_local const QStringList words = EiDeliveryBlockWords();
  return words;
}

bool IsBuyerWord(const QString& ANormal) { return BuyerWords().contains(ANormal, Qt::CaseInsensitive); }
bool IsSellerWord(const QString& ANormal) { return SellerWords().contains(ANormal, Qt::CaseInsensitive); }

// The normal form of a block's introducing line; "Käufer/Leistungsempfänger:" names the buyer
// through either of its alternatives.
QString PartyLabel(const QString& ARaw) {
  const QString n = Normal(ARaw);
  if (IsBuyerWord(n) || IsSellerWord(n) || !ARaw.contains(u'/')) return n;
  for (const QString& part : ARaw.split(u'/')) {
    const QString p = Normal(part);
    if (IsBuyerWord(p) || IsSellerWord(p)) return p;
  }
  return n;
}

struct TItem {
  QString Text;
  qsizetype Index = 0;
  bool Joined = false;  // a street line split at a comma and put together again
};

// A part of a split line that only goes on the part before it: a house number set off by a
// comma ("Campo Real, 74") or a building, floor or suite ("Anystreet, Building 1").
FV_REGEX(ReStreetRest, u"(?i)^(\\d{1,4}[a-z]?|(building|bldg|floor|suite|unit|apt|haus|geb(ä|ae)ude|etage|stock|b(â|a)timent|"
                       u"(é|e)tage|edificio|piso|planta)\\.?\\s+\\S{1,6})$"_s)

// A house number makes a street of the words before it; a building goes on any street line
// but the party's name or its place.
bool JoinsStreet(const QString& AStreet, const QString& ARest) {
  QString postCode, city;
  if (EiParsePostCodeCity(AStreet, postCode, city) || EiHasLegalForm(AStreet)) return false;
  if (!ARest.front().isDigit()) return true;
  const QString joined = AStreet + u' ' + ARest;
  return EiLooksLikeStreet(joined) || EiLooksLikeStreetNumber(joined);
}

// The items of a line split at its separators, a street's rest kept with its street.
void SplitItems(const QString& AText, qsizetype AIndex, std::vector<TItem>& AItems) {
  qsizetype at = 0, first = AItems.size();
  std::vector<std::pair<qsizetype, qsizetype>> spans;  // start, end of each part in AText
  for (const TFvRegexMatch& m : ReItemSplit().MatchAll(AText)) {
    spans.emplace_back(at, m.Start);
    at = m.Start + m.Length;
  }
  spans.emplace_back(at, AText.size());
  qsizetype start = -1;
  for (const auto& [from, to] : spans) {
    const QString part = AText.mid(from, to - from).trimmed();
    if (part.isEmpty()) continue;
    if (qsizetype(AItems.size()) > first && ReStreetRest().Contains(part) && JoinsStreet(AItems.back().Text, part)) {
      AItems.back().Text = AText.mid(start, to - start).trimmed();
      AItems.back().Joined = true;
      continue;
    }
    start = from;
    AItems.push_back({part, AIndex});
  }
}

}  // namespace

bool EiIsCombinedLine(const QString& AText) {
  if (ReCombinedChars().Contains(AText) || ReDashedTwice().Contains(AText)) return true;
  return SplitBy(ReCommaBlank(), AText).size() > 2;
}

bool EiIsBuyerBankLine(const QString& AText) { return ReBuyerBank().Contains(Normal(AText)); }

// ---------------------------------------------------------------------------------------------
// Blocks

namespace {

// A street line, also when a comma parts the street from its building: "Anystreet, Building 1".
bool StreetLine(const QString& AText) {
  if (EiLooksLikeStreet(AText) || EiLooksLikeStreetNumber(AText)) return true;
  if (!AText.contains(u',')) return false;
  const QStringList parts = AText.split(u',', Qt::SkipEmptyParts);
  return parts.size() > 1 && std::any_of(parts.begin(), parts.end(), [](const QString& P) {
           return EiLooksLikeStreet(P.trimmed()) || EiLooksLikeStreetNumber(P.trimmed());
         });
}

}  // namespace

void TRecognizer::BuildBlocks() {
  FBlocks.clear();
  const double median = FLayout->MedianFontSize();
  for (const auto& pageHolder : FLayout->Pages()) {
    TeiPageLayout& page = *pageHolder;
    if (page.Index > 1) break;
    std::vector<TBlock> open;
    for (const auto& lineHolder : page.Lines()) {
      TeiTextLine* line = lineHolder.get();
      if (IsTableLine(line) || ReItemJoinedLine().Contains(line->Text) || line->FontSize < 0.45 * median) continue;
      const double h = LineHeight(*line);
      for (const TeiSegment& s : line->Segments) {
        bool taken = false;
        // A party's heading ends the block above it and opens its own: "Käufer:" right under
        // the seller's lines would otherwise join both parties into one block. So does a
        // delivery address's heading ("Lieferanschrift").
        const QString label = PartyLabel(s.Text);
        const bool heading = IsBuyerWord(label) || IsSellerWord(label) ||
                             DeliveryWords().contains(Normal(s.Text), Qt::CaseInsensitive);
        for (size_t i = 0; i < open.size(); ++i) {
          TBlock& block = open[i];
          const double d = block.R.Bottom - s.R.Top;
          if (d < -0.3 * h || d > 1.9 * h) continue;
          const double f1 = block.Lines.back()->FontSize, f2 = line->FontSize;
          if (std::min(f1, f2) < 0.6 * std::max(f1, f2)) continue;
          const TeiRect& last = block.Rects.back();
          if (!(std::abs(last.Left - s.R.Left) < 1.5 * h ||
                s.R.OverlapX(last) > 0.5 * std::min(s.R.Width(), last.Width())))
            continue;
          if (heading) {
            FBlocks.push_back(std::move(block));
            open.erase(open.begin() + qsizetype(i));
            break;
          }
          block.Lines.push_back(line);
          block.Texts.append(s.Text);
          block.Rects.push_back(s.R);
          block.R = block.R.Union(s.R);
          taken = true;
          break;
        }
        if (!taken) {
          TBlock block;
          block.Page = page.Index;
          block.Lines.push_back(line);
          block.Texts.append(s.Text);
          block.Rects.push_back(s.R);
          block.R = s.R;
          open.push_back(std::move(block));
        }
      }
      for (size_t i = open.size(); i-- > 0;) {
        if (open[i].R.Bottom - line->R.Top > 3 * h) {
          FBlocks.push_back(std::move(open[i]));
          open.erase(open.begin() + qsizetype(i));
        }
      }
    }
    for (TBlock& block : open) FBlocks.push_back(std::move(block));
  }

  // An address printed double-spaced leaves its place line apart from the street above it: the
  // block that opens with the place joins the one that ends with the street.
  for (size_t b = 0; b < FBlocks.size(); ++b) {
    TBlock& below = FBlocks[b];
    QString postCode, city;
    if (!EiParsePostCodeCity(below.Texts.front(), postCode, city)) continue;
    const double h = LineHeight(*below.Lines.front());
    for (size_t a = 0; a < FBlocks.size(); ++a) {
      TBlock& above = FBlocks[a];
      if (a == b || above.Page != below.Page) continue;
      const double d = above.R.Bottom - below.Rects.front().Top;
      const QString& last = above.Texts.back();
      if (d < 0 || d > 2.6 * h || std::abs(above.Rects.back().Left - below.Rects.front().Left) > 1.5 * h ||
          !(EiLooksLikeStreet(last) || EiLooksLikeStreetNumber(last)))
        continue;
      above.Lines.insert(above.Lines.end(), below.Lines.begin(), below.Lines.end());
      above.Texts.append(below.Texts);
      above.Rects.insert(above.Rects.end(), below.Rects.begin(), below.Rects.end());
      above.R = above.R.Union(below.R);
      FBlocks.erase(FBlocks.begin() + qsizetype(b));
      --b;
      break;
    }
  }

  for (TBlock& block : FBlocks) {
    QString postCode, city;
    bool streetAbove = false;
    block.HasPostCode = std::any_of(block.Texts.begin(), block.Texts.end(), [&](const QString& t) {
      const bool found = EiParsePostCodeCity(t, postCode, city) ||
                         (t.contains(u',') && EiFindPostCodeCity(t, postCode, city)) ||
                         ShortPostCodeCity(t, streetAbove, postCode, city);
      streetAbove = streetAbove || StreetLine(t);
      return found;
    });
    block.HasStreet = std::any_of(block.Texts.begin(), block.Texts.end(), [&](const QString& t) {
      return EiLooksLikeStreet(t) || (block.HasPostCode && EiLooksLikeStreetNumber(t));
    });
    if (DeliveryWords().contains(Normal(block.Texts.value(0)), Qt::CaseInsensitive) || UnderDeliveryHeading(block)) {
      block.Score = -10;
      continue;
    }
    int score = (block.HasPostCode ? 3 : 0) + (block.HasStreet ? 2 : 0);
    if (block.Texts.size() >= 2 && block.Texts.size() <= 8) ++score;
    for (const QString& t : block.Texts)
      if (!EiCountryCodeOfName(t).isEmpty()) ++score;
    block.Score = score;
  }
}

const TeiTextLine* TRecognizer::LineAbove(const TeiTextLine& ALine) const {
  const auto& lines = PageOf(ALine).Lines();
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].get() == &ALine) return lines[i - 1].get();
  return nullptr;
}

QString TRecognizer::BlockIntroWord(const TBlock& ABlock) const {
  const QString n = PartyLabel(ABlock.Texts.value(0));
  if (IsBuyerWord(n) || IsSellerWord(n)) return n;
  if (ABlock.Lines.empty()) return {};
  const TeiTextLine* above = LineAbove(*ABlock.Lines.front());
  if (!above) return {};
  const double h = LineHeight(*above);
  if (ABlock.R.Top - above->R.Bottom < 2.5 * h && std::abs(above->R.Left - ABlock.R.Left) < 3 * h) {
    const QString a = PartyLabel(above->Text);
    if (IsBuyerWord(a) || IsSellerWord(a)) return a;
  }
  return {};
}

bool TRecognizer::UnderDeliveryHeading(const TBlock& ABlock) const {
  if (ABlock.Lines.empty()) return false;
  const TeiTextLine* above = LineAbove(*ABlock.Lines.front());
  if (!above) return false;
  const double h = LineHeight(*ABlock.Lines.front());
  const double gap = above->R.Bottom - ABlock.R.Top;
  if (gap < -0.3 * h || gap > 3.5 * h) return false;
  return std::any_of(above->Segments.begin(), above->Segments.end(), [&](const TeiSegment& S) {
    return std::abs(S.R.Left - ABlock.Rects.front().Left) < 1.5 * h &&
           DeliveryWords().contains(Normal(S.Text), Qt::CaseInsensitive);
  });
}

// A return address in small print, its parts parted by dots or bars ("SellerCompany · "), right
// over the block's first line or as that line: the window's address under it is the buyer's, also
// without a post code, and its first part names the seller.
const TeiSegment* TRecognizer::ReturnAddressOver(const TBlock& ABlock, const TeiTextLine** ALine) const {
  if (ABlock.Lines.empty()) return nullptr;
  const TeiRect& top = ABlock.Rects.front();
  const double h = LineHeight(*ABlock.Lines.front());
  const auto sender = [&](const TeiSegment& S, const TeiRect& ANext) {
    return ReCombinedChars().Contains(S.Text) && !EiHasDigit(SplitBy(ReItemSplit(), S.Text).value(0)) &&
           S.R.Height() <= 0.85 * ANext.Height() && std::abs(S.R.Left - ANext.Left) < 1.5 * h;
  };
  const auto find = [&](const TeiTextLine* ALineOf, const TeiRect& ANext) -> const TeiSegment* {
    for (const TeiSegment& s : ALineOf->Segments)
      if (sender(s, ANext)) {
        if (ALine) *ALine = ALineOf;
        return &s;
      }
    return nullptr;
  };
  // A block of several lines holds its return address as its first line or has none.
  if (ABlock.Lines.size() >= 2 && ABlock.Rects.size() >= 2) return find(ABlock.Lines[0], ABlock.Rects[1]);
  const TeiTextLine* above = LineAbove(*ABlock.Lines.front());
  if (!above || above->R.Bottom - top.Top > 1.5 * h) return nullptr;
  return find(above, top);
}

bool TRecognizer::BlockHasOwnName(const TBlock& ABlock) const {
  return std::any_of(ABlock.Texts.begin(), ABlock.Texts.end(),
                     [](const QString& t) { return EiHasOwnPartyName(t) && !EiIsCombinedLine(t); });
}

TeiLearnBlock TRecognizer::LearnBlockOf(const TBlock& ABlock) {
  TeiLearnBlock b;
  b.Page = ABlock.Page;
  b.R = ABlock.R;
  b.Texts = ABlock.Texts;
  b.HasPostCode = ABlock.HasPostCode;
  b.HasStreet = ABlock.HasStreet;
  if (ABlock.Lines.empty()) return b;
  const TeiTextLine& first = *ABlock.Lines.front();
  b.FontSize = first.FontSize;
  b.Bold = first.Bold;
  b.Repeated = first.Repeated;
  for (const TeiTextLine* line : ABlock.Lines) b.MaxFontSize = std::max(b.MaxFontSize, line->FontSize);
  b.LabelText = BlockIntroWord(ABlock);
  const double h = LineHeight(first);
  const TeiPageLayout& page = PageOf(first);
  b.Boxed = page.RuleAbove(ABlock.R, 2 * h) && page.RuleBelow(ABlock.R, 2 * h);
  return b;
}

namespace {

// A block under its own party heading with a name, an address line and a place line that
// starts with a post code: the heading names the party even when the city does not parse.
bool HeadedAddress(const QStringList& ATexts) {
  const QString heading = PartyLabel(ATexts.value(0));
  if (!(IsBuyerWord(heading) || IsSellerWord(heading)) || ATexts.size() < 4) return false;
  return std::any_of(ATexts.begin() + 2, ATexts.end(), [](const QString& T) { return RePostCodeStart().Contains(T); });
}

// A block under its own party heading with a name and then a country line and no address:
// "Lieferant / SellerCompany / DK". The heading's line holds headings only ("Supplier  Customer"),
// not a name whose first word is one ("Lieferant  GmbH" as OCR parts it).
bool HeadedNameAndCountry(const QStringList& ATexts, const TeiTextLine* AHeadingLine) {
  const auto heading = [](const QString& T) {
    const QString label = PartyLabel(T);
    return IsBuyerWord(label) || IsSellerWord(label);
  };
  if (!AHeadingLine || !heading(ATexts.value(0)) || ATexts.size() < 3) return false;
  for (const TeiSegment& s : AHeadingLine->Segments)
    if (!heading(s.Text)) return false;
  return EiCountryCodeOfName(ATexts[1]).isEmpty() && !EiCountryCodeOfName(ATexts[2]).isEmpty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parties

void TRecognizer::ClassifyBlocksLearned(bool ABuyerFixed, bool ASellerFixed) {
  FLearnedSeller = FLearnedBuyer = 0;
  if (!FLearner || !FLearner->Ready()) return;
  int bestSeller = -1, bestBuyer = -1;
  double pBestSeller = 0, pBestBuyer = 0;
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    const TBlock& block = FBlocks[i];
    if (block.Page != 0 || block.Score < 0) continue;
    const TeiPageLayout& page = *FLayout->Pages()[0];
    const TolPrediction prediction =
        FLearner->Predict(EiBlockFeatures(LearnBlockOf(block), page.Width, page.Height, FLayout->MedianFontSize()));
    double pS = prediction.Probability(u"verkaeufer"_s);
    double pB = prediction.Probability(u"kaeufer"_s);
    if (IsBuyerWord(BlockIntroWord(block))) pS = 0;
    if (!block.HasPostCode && !block.HasStreet) pS = pB = 0;
    if (pS > pBestSeller) {
      pBestSeller = pS;
      bestSeller = int(i);
    }
    if (pB > pBestBuyer) {
      pBestBuyer = pB;
      bestBuyer = int(i);
    }
  }
  if (bestSeller >= 0 && bestSeller != FBuyerBlock &&
      ((FSellerBlock < 0 && pBestSeller >= 0.5) ||
       (FSellerBlock >= 0 && FSellerBlock != bestSeller && pBestSeller >= 0.9 && !ASellerFixed))) {
    FSellerBlock = bestSeller;
    FLearnedSeller = pBestSeller;
  }
  if (bestBuyer >= 0 && bestBuyer != FSellerBlock &&
      ((FBuyerBlock < 0 && pBestBuyer >= 0.5) ||
       (FBuyerBlock >= 0 && FBuyerBlock != bestBuyer && pBestBuyer >= 0.9 && !ABuyerFixed))) {
    FBuyerBlock = bestBuyer;
    FLearnedBuyer = pBestBuyer;
  }
}

// A name too long for its cell wraps: the line after the name's last line goes on with it when
// that one ends on a joining word, when it starts with a dotted legal form, or when it is one
// word in capitals under a name in capitals that left no room for it on its own line (up to
// the next text of that line or the page's right text edge).
bool TRecognizer::NameGoesOn(const TBlock& ABlock, qsizetype ALast, const QString& AName, const QString& ANext) const {
  if (EiHasDigit(ANext) || ReSalutation().Contains(ANext) || EiLooksLikeStreet(ANext)) return false;
  if (ReJoiningWordEnd().Contains(AName) || ReDottedLettersStart().Contains(ANext)) return true;
  const auto capitals = [](const QString& T) {
    return std::any_of(T.begin(), T.end(), [](QChar C) { return C.isLetter(); }) &&
           std::none_of(T.begin(), T.end(), [](QChar C) { return C.isLower(); });
  };
  if (EiWords(ANext).size() != 1 || ANext.size() < 3 || !capitals(ANext) || !capitals(AName)) return false;
  const size_t last = size_t(ALast);
  if (last + 1 >= ABlock.Lines.size() || last + 1 >= ABlock.Rects.size()) return false;
  const TeiTextLine& line = *ABlock.Lines[last];
  const TeiRect& name = ABlock.Rects[last];
  double edge = 0;
  for (const auto& other : PageOf(line).Lines()) edge = std::max(edge, other->R.Right);
  for (const TeiSegment& seg : line.Segments)
    if (seg.R.Left > name.Right + 1) edge = std::min(edge, seg.R.Left);
  const double space = 0.3 * LineHeight(line);
  return edge - name.Right < ABlock.Rects[last + 1].Width() + 2 * space;
}

namespace {

// A street the patterns do not know, having no house number ("Leverandørvej", "Teststraße"):
// a line of its own right above the place and below the name (and the contact person), that
// holds no digit, no legal form, no label and no country.
bool StreetWithoutNumber(const std::vector<TItem>& AItems, size_t AAt, qsizetype ANameEnd, qsizetype AContactAt) {
  const TItem& item = AItems[AAt];
  const QString& t = item.Text;
  if (item.Index <= ANameEnd || item.Index == AContactAt || t.size() < 2 || t.size() > 40) return false;
  if ((AAt > 0 && AItems[AAt - 1].Index == item.Index) || (AAt + 1 < AItems.size() && AItems[AAt + 1].Index == item.Index))
    return false;
  if (EiHasDigit(t) || t.contains(u':') || t.contains(u'@') || EiHasLegalForm(t) || !t.front().isLetter()) return false;
  const QString n = Normal(t);
  return !ReSalutationNormal().Contains(n) && !IsBuyerWord(n) && !IsSellerWord(n) && !ReSentenceWord().Contains(n) &&
         EiCountryCodeOfName(t).isEmpty() && !EiIsLabelText(t);
}

}  // namespace

void TRecognizer::ReadPartyBlock(const TBlock& ABlock, bool AIsSeller, int AConfidence, const QString& ARule) {
  const qsizetype count = ABlock.Texts.size();
  if (count == 0) return;
  qsizetype start = 0;
  const QString firstNormal = PartyLabel(ABlock.Texts.front());
  if (IsBuyerWord(firstNormal) || IsSellerWord(firstNormal)) start = 1;

  std::vector<TItem> items;
  QString postCode, city;
  for (qsizetype i = start; i < count; ++i) {
    const QString t = ABlock.Texts[i].trimmed();
    if (i != count - 1) {
      if (EiIsCombinedLine(t)) continue;
      // A return address in small print above the window; by its own height, for a line of the
      // page may hold other text beside it ("Theodor Est" and the seller's "fon ...").
      if (i == 0 && ABlock.Lines.size() > 1 && ABlock.Rects.front().Height() <= 0.85 * ABlock.Rects.back().Height())
        continue;
    }
    if (!EiParsePostCodeCity(t, postCode, city) && ReSplittable().Contains(t) && t.size() <= 90) {
      SplitItems(t, i, items);
    } else {
      items.push_back({t, i});
    }
  }

  QString name, street, contact, country;
  qsizetype nameAt = -1, nameEnd = -1, streetAt = -1, contactAt = -1, countryAt = -1, postAt = -1;
  QString postItem;
  bool cityKnown = false;
  for (size_t k = 0; k < items.size(); ++k) {
    const TItem& item = items[k];
    const QString n = Normal(item.Text);
    if (!cityKnown) {
      QString pc, c;
      // "1242 chemin de l'olive" reads as a post code and city too; the street it is when
      // a true post code line follows.
      const auto placeFollows = [&]() {
        for (size_t j = k + 1; j < items.size(); ++j)
          if (EiParsePostCodeCity(items[j].Text, pc, c) && !EiLooksLikeStreet(items[j].Text)) return true;
        return false;
      };
      const bool streetFirst = streetAt < 0 && EiLooksLikeStreet(item.Text) && placeFollows();
      if (!streetFirst && (EiParsePostCodeCity(item.Text, pc, c) || ShortPostCodeCity(item.Text, streetAt >= 0, pc, c))) {
        cityKnown = true;
        postCode = pc;
        city = c;
        postAt = item.Index;
        postItem = item.Text;
        if (city.isEmpty() && k > 0) city = items[k - 1].Text;
        else if (streetAt < 0 && k > 0 && nameAt >= 0 && StreetWithoutNumber(items, k - 1, nameEnd, contactAt)) {
          street = items[k - 1].Text;
          streetAt = items[k - 1].Index;
        }
        continue;
      }
    } else {
      if (country.isEmpty()) {
        const QString code = EiCountryCodeOfName(item.Text);
        if (!code.isEmpty()) {
          country = code;
          countryAt = item.Index;
          continue;
        }
      }
      break;
    }
    if (streetAt >= 0) continue;
    // "ODIN 59" over "POSTBUS 367" over the place: the upper of two street-number lines is the
    // name, also with a contact person between them.
    QString pc, c;
    size_t next = k + 1;
    if (next < items.size() && ReSalutationNormal().Contains(Normal(items[next].Text))) ++next;
    const bool nameAboveStreet = name.isEmpty() && !EiLooksLikeStreet(item.Text) && next + 1 < items.size() &&
                                 StreetLine(items[next].Text) && EiParsePostCodeCity(items[next + 1].Text, pc, c);
    if (!nameAboveStreet && (EiLooksLikeStreet(item.Text) || (ABlock.HasPostCode && EiLooksLikeStreetNumber(item.Text)) ||
                             (item.Joined && (ABlock.HasPostCode || StreetLine(item.Text))))) {
      street = item.Text;
      streetAt = item.Index;
      continue;
    }
    if (ReSalutationNormal().Contains(n)) {
      TFvRegexMatch m;
      QString rest = item.Text;
      if (ReSalutation().Match(rest, &m)) rest.remove(m.Start, m.Length);
      contact = rest.trimmed();
      contactAt = item.Index;
      continue;
    }
    QString candidate = item.Text;
    if (n.startsWith(u"firma "_s)) candidate = candidate.mid(5).trimmed();
    // A sentence ends on a word; a legal form ends on an abbreviation: "ABC AGD sp. z o. o.".
    const QStringList words = EiWords(candidate);
    const bool sentence = (words.size() > 5 && candidate.endsWith(u'.') && words.back().size() > 2) ||
                          ReSentenceWord().Contains(n);
    if (sentence) continue;
    if (ReIdentifierLine().Contains(candidate) || (ReLongDigits().Contains(candidate) && candidate.contains(u':'))) continue;
    if (IsBuyerWord(n) || IsSellerWord(n)) continue;
    if ((EiHasOwnPartyName(candidate) && !EiIsCombinedLine(candidate)) || name.isEmpty()) {
      name = candidate;
      nameAt = item.Index;
      nameEnd = item.Index;
    } else if (item.Index == nameEnd + 1 && NameGoesOn(ABlock, nameEnd, name, candidate)) {
      name += u' ' + candidate;
      nameEnd = item.Index;
    }
  }
  if (name.isEmpty() && !contact.isEmpty()) {
    name = contact;
    nameAt = contactAt;
    contact.clear();
  }
  // A name that is a party heading's word ("Klant") right over the street and the place: a
  // heading would stand over a name, and ends on a colon when printed with one.
  if (name.isEmpty() && start == 1 && streetAt == 1 && postAt > streetAt && !ABlock.Texts.front().contains(u':')) {
    name = ABlock.Texts.front().trimmed();
    nameAt = 0;
  }

  const TeiFieldKey kName = AIsSeller ? fkSellerName : fkBuyerName;
  const TeiFieldKey kStreet = AIsSeller ? fkSellerStreet : fkBuyerStreet;
  const TeiFieldKey kPost = AIsSeller ? fkSellerPostCode : fkBuyerPostCode;
  const TeiFieldKey kCity = AIsSeller ? fkSellerCity : fkBuyerCity;
  const TeiFieldKey kCountry = AIsSeller ? fkSellerCountry : fkBuyerCountry;
  const auto write = [&](TeiFieldKey AKey, const QString& AValue, qsizetype AIndex, int AConf) {
    SetField(AKey, AValue, ABlock.Lines[size_t(AIndex)], ABlock.Rects[size_t(AIndex)], ARule, AConf);
  };
  if (!name.isEmpty()) write(kName, name, nameAt, AConfidence);
  if (!street.isEmpty()) write(kStreet, street, streetAt, AConfidence);
  if (cityKnown) {
    write(kPost, postCode, postAt, AConfidence);
    write(kCity, city, postAt, AConfidence);
  }
  if (!country.isEmpty()) {
    write(kCountry, country, countryAt, AConfidence);
  } else if (postAt >= 0) {
    const QString code = EiCountryOfPostCodePrefix(postItem);
    if (!code.isEmpty()) write(kCountry, code, postAt, AConfidence);
  }
  if (AIsSeller && !contact.isEmpty() && IsUnset(fkSellerContact))
    write(fkSellerContact, contact, contactAt, AConfidence - 10);
}

namespace {

// A letterhead printed as one line at the top of the first page, its parts parted by dots,
// dashes or bars: "Au bon moulin SARL - 1242 chemin de l'olive - 84340 Malaucène - France".
// A return address in small print right above the buyer's heading is the seller's too when
// only its post code is plain.
const TeiTextLine* LetterheadLine(const TeiPageLayout& APage, double AMedianFontSize, QStringList& AParts) {
  const auto& lines = APage.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const TeiTextLine* line = lines[i].get();
    if (line->R.Top <= 0.75 * APage.Height || line->Segments.size() != 1) continue;
    const QString& text = line->Text;
    if (!ReCombinedChars().Contains(text) && !ReDashedTwice().Contains(text)) continue;
    QStringList parts;
    for (const QString& part : SplitBy(ReItemSplit(), text))
      if (!part.trimmed().isEmpty()) parts << part.trimmed();
    if (parts.size() < 2 || EiHasDigit(parts.front()) || parts.front().contains(u':')) continue;
    QString postCode, city;
    bool place = false, street = false;
    for (const QString& p : parts) {
      place = place || EiParsePostCodeCity(p, postCode, city);
      street = street || EiLooksLikeStreet(p);
    }
    const auto returnAddress = [&]() {
      if (line->FontSize >= AMedianFontSize || i + 1 >= lines.size()) return false;
      const TeiTextLine& next = *lines[i + 1];
      return !next.Segments.empty() && IsBuyerWord(PartyLabel(next.Segments.front().Text)) &&
             std::any_of(parts.begin() + 1, parts.end(), [](const QString& P) { return RePostCodeStart().Contains(P); });
    };
    // A return address of a name and its town only ("Keller Druck GmbH · 28195 Bremen") is one
    // by its place above the buyer's heading alone.
    if (parts.size() < 3 ? !returnAddress() : (!(place && street) && !returnAddress())) continue;
    AParts = parts;
    return line;
  }
  return nullptr;
}

}  // namespace

void TRecognizer::RecognizeParties() {
  BuildBlocks();
  const auto& pages = FLayout->Pages();
  if (pages.empty()) return;
  const double W = pages[0]->Width, H = pages[0]->Height;
  const int blockCount = int(FBlocks.size());

  // Introducing words fix a party whatever its position.
  FSellerBlock = FBuyerBlock = -1;
  FOwnIsBuyer = false;
  for (int i = 0; i < blockCount; ++i) {
    const TBlock& block = FBlocks[size_t(i)];
    const TeiTextLine* first = block.Lines.empty() ? nullptr : block.Lines.front();
    if (block.Score < 3 &&
        !(block.Score >= 0 && (HeadedAddress(block.Texts) || HeadedNameAndCountry(block.Texts, first))))
      continue;
    const auto test = [&](const QString& AText) {
      if (IsBuyerWord(AText) && FBuyerBlock < 0) {
        FBuyerBlock = i;
        return true;
      }
      if (IsSellerWord(AText) && FSellerBlock < 0) {
        FSellerBlock = i;
        return true;
      }
      return false;
    };
    if (test(PartyLabel(block.Texts.value(0)))) continue;
    const TeiTextLine* above = block.Lines.empty() ? nullptr : LineAbove(*block.Lines.front());
    if (!above) continue;
    const double h = LineHeight(*above);
    if (block.R.Top - above->R.Bottom < 2.5 * h && std::abs(above->R.Left - block.R.Left) < 3 * h)
      test(PartyLabel(above->Text));
  }
  bool buyerFixed = FBuyerBlock >= 0, sellerFixed = FSellerBlock >= 0;

  // A one-line letterhead at the top names the seller before any block does.
  QStringList letterParts;
  const TeiTextLine* letterhead = FSellerBlock < 0 ? LetterheadLine(*pages[0], FLayout->MedianFontSize(), letterParts) : nullptr;

  // The own company: in the address window it is the buyer, elsewhere it issued the invoice.
  if (FBuyerBlock < 0 || FSellerBlock < 0) {
    int own = -1, ownValue = 0;
    for (int i = 0; i < blockCount; ++i) {
      const TBlock& block = FBlocks[size_t(i)];
      if (block.Page != 0 || i == FSellerBlock || i == FBuyerBlock) continue;
      if (!(block.HasPostCode || block.HasStreet) || !BlockHasOwnName(block)) continue;
      if (block.Score + 1 > ownValue) {
        ownValue = block.Score + 1;
        own = i;
      }
    }
    if (own >= 0) {
      const TBlock& block = FBlocks[size_t(own)];
      const QString intro = BlockIntroWord(block);
      const bool windowed = block.R.Left < 0.45 * W && block.R.Top > 0.6 * H && block.R.Top < 0.9 * H;
      if ((windowed || (letterhead && !EiHasOwnPartyName(letterhead->Text))) && !IsSellerWord(intro)) {
        if (FBuyerBlock < 0) {
          FBuyerBlock = own;
          FOwnIsBuyer = true;
          buyerFixed = true;
        }
      } else if (FSellerBlock < 0 && !IsBuyerWord(intro)) {
        FSellerBlock = own;
        sellerFixed = true;
      }
    }
  }

  const auto anchoredIn = [&](TeiFieldKey AKey, const TBlock& ABlock) {
    const TeiFieldSource& s = FInv->Fields[AKey].Source;
    return FInv->Fields[AKey].IsSet() && s.HasValue() && s.Page == 0 && s.R.Intersects(ABlock.R);
  };

  // Buyer in the address window.
  if (FBuyerBlock < 0) {
    int best = -1, bestValue = 0;
    for (int i = 0; i < blockCount; ++i) {
      const TBlock& b = FBlocks[size_t(i)];
      const bool sent = !b.HasPostCode && ReturnAddressOver(b);
      if (b.Page != 0 || i == FSellerBlock || !(b.HasPostCode || sent) || b.Score < 0 || IsSellerWord(BlockIntroWord(b)))
        continue;
      if (!(b.R.Left < 0.45 * W && b.R.Right < 0.62 * W && b.R.Top > 0.6 * H && b.R.Top < 0.9 * H)) continue;
      const int value = b.Score + (b.HasStreet ? 1 : 0) + (sent ? 1 : 0);
      if (value > bestValue && !anchoredIn(fkSellerVatId, b) && !anchoredIn(fkIban, b)) {
        best = i;
        bestValue = value;
      }
    }
    FBuyerBlock = best;
  }

  const auto sellerCandidate = [&](int I) {
    const TBlock& b = FBlocks[size_t(I)];
    return (b.HasPostCode || b.HasStreet) && I != FBuyerBlock && !(FOwnIsBuyer && BlockHasOwnName(b)) && b.Score >= 0 &&
           !IsBuyerWord(BlockIntroWord(b));
  };

  // Seller nearest to its VAT id or IBAN.
  if (FSellerBlock < 0 && !letterhead) {
    const TeiField* anchor = nullptr;
    if (FInv->Fields[fkSellerVatId].IsSet() && FInv->Fields[fkSellerVatId].Source.HasValue())
      anchor = &FInv->Fields[fkSellerVatId];
    else if (FInv->Fields[fkIban].IsSet() && FInv->Fields[fkIban].Source.HasValue())
      anchor = &FInv->Fields[fkIban];
    if (anchor) {
      int best = -1;
      double bestDistance = 0;
      const TeiRect& a = anchor->Source.R;
      for (int i = 0; i < blockCount; ++i) {
        const TBlock& b = FBlocks[size_t(i)];
        if (b.Page != anchor->Source.Page || !sellerCandidate(i)) continue;
        const double distance =
            std::abs(b.R.CenterY() - a.CenterY()) + 0.3 * std::abs(b.R.CenterX() - a.CenterX());
        if (best < 0 || distance < bestDistance) {
          best = i;
          bestDistance = distance;
        }
      }
      if (best >= 0 && bestDistance < 0.35 * (H + W)) FSellerBlock = best;
    }
  }

  // Seller in the upper part of the first page, right of centre preferred.
  if (FSellerBlock < 0 && !letterhead) {
    int best = -1, bestValue = 0;
    for (int i = 0; i < blockCount; ++i) {
      const TBlock& b = FBlocks[size_t(i)];
      if (b.Page != 0 || !sellerCandidate(i) || b.R.Top <= 0.6 * H) continue;
      const int value = b.Score + (b.R.CenterX() > 0.5 * W ? 1 : 0);
      if (value > bestValue) {
        best = i;
        bestValue = value;
      }
    }
    FSellerBlock = best;
  }

  // Buyer fallback: left half of the first page, then any address block.
  if (FBuyerBlock < 0) {
    int best = -1, bestValue = 0;
    for (int i = 0; i < blockCount; ++i) {
      const TBlock& b = FBlocks[size_t(i)];
      if (b.Page != 0 || i == FSellerBlock || !b.HasPostCode || b.Score < 0) continue;
      if (!(b.R.Left < 0.5 * W && b.R.Top > 0.5 * H && b.R.Top < 0.95 * H)) continue;
      if (b.Score + 2 > bestValue) {
        best = i;
        bestValue = b.Score + 2;
      }
    }
    if (best < 0) {
      for (int i = 0; i < blockCount; ++i) {
        const TBlock& b = FBlocks[size_t(i)];
        if (i == FSellerBlock || !b.HasPostCode || b.Lines.empty() || b.Lines.front()->Repeated) continue;
        if (b.Score > bestValue) {
          best = i;
          bestValue = b.Score;
        }
      }
    }
    FBuyerBlock = best;
  }

  ClassifyBlocksLearned(buyerFixed, sellerFixed);

  if (FBuyerBlock >= 0) {
    const bool learned = FLearnedBuyer > 0;
    ReadPartyBlock(FBlocks[size_t(FBuyerBlock)], false,
                   learned ? int(FvRoundHalfEven(FLearnedBuyer * 100)) : (buyerFixed ? 85 : 70),
                   learned ? u"learned"_s : u"address-block"_s);
  }
  if (FSellerBlock >= 0) {
    const bool learned = FLearnedSeller > 0;
    ReadPartyBlock(FBlocks[size_t(FSellerBlock)], true,
                   learned ? int(FvRoundHalfEven(FLearnedSeller * 100)) : (sellerFixed ? 85 : 70),
                   learned ? u"learned"_s : u"address-block"_s);
  } else if (letterhead) {
    TBlock head;
    head.Page = letterhead->Page;
    head.R = letterhead->R;
    head.Texts = letterParts;
    head.Lines.assign(size_t(letterParts.size()), const_cast<TeiTextLine*>(letterhead));
    head.Rects.assign(size_t(letterParts.size()), letterhead->R);
    head.HasPostCode = head.HasStreet = true;
    ReadPartyBlock(head, true, 70, u"letterhead-line"_s);
  }

  // The same name on both sides: the seller's address was the buyer's, unless each side stands
  // under its own heading ("Supplier" and "Customer").
  const TeiField& sellerName = FInv->Fields[fkSellerName];
  const bool bothHeaded = FSellerBlock >= 0 && FBuyerBlock >= 0 && FSellerBlock != FBuyerBlock &&
                          IsSellerWord(BlockIntroWord(FBlocks[size_t(FSellerBlock)])) &&
                          IsBuyerWord(BlockIntroWord(FBlocks[size_t(FBuyerBlock)]));
  if (sellerName.IsSet() && sellerName.Value == FInv->Fields[fkBuyerName].Value && !IsLocked(fkSellerName) &&
      !bothHeaded) {
    for (TeiFieldKey key : {fkSellerName, fkSellerStreet, fkSellerPostCode, fkSellerCity, fkSellerCountry})
      if (!IsLocked(key)) FInv->Fields[key] = TeiField::Unset();
  }

  RecognizeSellerFallbacks();

  for (const auto& [country, vat] : {std::pair{fkSellerCountry, fkSellerVatId}, std::pair{fkBuyerCountry, fkBuyerVatId}}) {
    const TeiField& id = FInv->Fields[vat];
    // An id in a shape its country does not use (taken under its label as printed) says nothing
    // sure about the country.
    if (IsUnset(country) && id.IsSet() && id.Value.size() > 1 && !IsLocked(country) && !EiIsOddVatId(id.Value))
      FInv->SetRecognized(country, id.Value.left(2), id.Source, id.SourceText, u"vat-prefix"_s, 65);
    // Greek VAT ids carry EL, the country code is GR.
    if (FInv->Fields[country].IsSet() && FInv->Fields[country].Value == u"EL"_s)
      FInv->Fields[country].Value = u"GR"_s;
  }
  // An address printed without a country line is a domestic one: the buyer's post code, of the
  // seller's form, lies in the seller's country.
  const QString sellerPost = FInv->Get(fkSellerPostCode), buyerPost = FInv->Get(fkBuyerPostCode);
  const TeiField& sellerCountry = FInv->Fields[fkSellerCountry];
  const auto digits = [](const QString& A) {
    return !A.isEmpty() && std::all_of(A.begin(), A.end(), [](QChar C) { return C.isDigit(); });
  };
  if (IsUnset(fkBuyerCountry) && !IsLocked(fkBuyerCountry) && sellerCountry.IsSet() && digits(sellerPost) &&
      digits(buyerPost) && sellerPost.size() == buyerPost.size()) {
    const TeiField& post = FInv->Fields[fkBuyerPostCode];
    FInv->SetRecognized(fkBuyerCountry, sellerCountry.Value, post.Source, post.SourceText, u"seller-country"_s, 55);
  }
  // The same the other way: a letterhead without a country line, of the buyer's post code form.
  const TeiField& buyerCountry = FInv->Fields[fkBuyerCountry];
  if (IsUnset(fkSellerCountry) && !IsLocked(fkSellerCountry) && buyerCountry.IsSet() && digits(sellerPost) &&
      digits(buyerPost) && sellerPost.size() == buyerPost.size()) {
    const TeiField& post = FInv->Fields[fkSellerPostCode];
    FInv->SetRecognized(fkSellerCountry, buyerCountry.Value, post.Source, post.SourceText, u"buyer-country"_s, 55);
  }
}

void TRecognizer::RecognizeSellerFallbacks() {
  const TeiPageLayout& page = *FLayout->Pages()[0];
  const double H = page.Height;
  const double median = FLayout->MedianFontSize();

  if (IsUnset(fkSellerName)) {
    for (const auto& holder : page.Lines()) {
      TeiTextLine* line = holder.get();
      if (IsTableLine(line) || (FOwnIsBuyer && EiHasOwnPartyName(line->Text))) continue;
      if (!line->Repeated && !(line->R.Bottom < 0.12 * H || (line->R.Top > 0.78 * H && line->FontSize < median)))
        continue;
      QStringList parts;
      for (const QString& part : SplitBy(ReFooterSplit(), line->Text)) parts.append(part);
      if (parts.size() < 3) continue;
      TBlock footer;
      footer.Page = 0;
      footer.R = line->R;
      footer.Texts = parts;
      footer.Lines.assign(size_t(parts.size()), line);
      footer.Rects.assign(size_t(parts.size()), line->R);
      QString postCode, city;
      if (std::none_of(parts.begin(), parts.end(),
                       [&](const QString& p) { return EiParsePostCodeCity(p, postCode, city); }))
        continue;
      ReadPartyBlock(footer, true, 60, u"footer-line"_s);
      if (!IsUnset(fkSellerName)) break;
      const TeiTextLine* above = LineAbove(*line);
      if (above && !above->Segments.empty()) {
        const double h = LineHeight(*line);
        const QString text = above->Segments.front().Text;
        if (std::abs(above->FontSize - line->FontSize) < 1.5 && line->R.Top - above->R.Bottom > -0.5 * h &&
            above->R.Bottom - line->R.Top < 2.5 * h && !EiHasDigit(text) && !EiIsLabelText(text) &&
            !text.contains(u':') && text.size() >= 4)
          SetField(fkSellerName, text, above, above->Segments.front().R, u"footer-line"_s, 55);
      }
      if (!IsUnset(fkSellerName)) break;
    }
  }

  // The return address over the buyer's window names the seller first.
  const TeiTextLine* senderLine = nullptr;
  const TeiSegment* sender = FBuyerBlock >= 0 ? ReturnAddressOver(FBlocks[size_t(FBuyerBlock)], &senderLine) : nullptr;
  if (IsUnset(fkSellerName) && sender) {
    const QString name = SplitBy(ReItemSplit(), sender->Text).value(0).trimmed();
    if (name.size() >= 2 && !EiIsLabelText(name) && !(FOwnIsBuyer && EiHasOwnPartyName(name)))
      SetField(fkSellerName, name, senderLine, sender->R, u"return-address"_s, 55);
  }

  if (IsUnset(fkSellerName)) {
    const TeiTextLine* best = nullptr;
    for (const auto& holder : page.Lines()) {
      const TeiTextLine* line = holder.get();
      if (line->R.Top <= 0.75 * H || line->FontSize < 1.3 * median) continue;
      if (!EiDocumentTypeOfTitle(line->Text).isEmpty() || EiHasDigit(line->Text) || EiWords(line->Text).size() >= 7)
        continue;
      if (FOwnIsBuyer && EiHasOwnPartyName(line->Text)) continue;
      if (!best || line->FontSize > best->FontSize) best = line;
    }
    if (best) SetField(fkSellerName, best->Text, best, best->R, u"logo-text"_s, 45);
  }
}

// ---------------------------------------------------------------------------------------------
// Identifiers

void TRecognizer::RecognizeIdentifiers() {
  const std::vector<TeiTextLine*> lines = FLayout->AllLines();
  const TBlock* buyer = FBuyerBlock >= 0 ? &FBlocks[size_t(FBuyerBlock)] : nullptr;

  if (IsUnset(fkIban)) {
    for (const TeiTextLine* line : lines) {
      QString iban;
      if (EiFindIban(line->Text, iban) && !EiIsBuyerBankLine(line->Text)) {
        SetField(fkIban, iban, line, line->R, u"pattern"_s, 75);
        break;
      }
    }
  }

  const TeiField& ibanField = FInv->Fields[fkIban];
  if (IsUnset(fkBic) && ibanField.IsSet() && ibanField.Source.HasValue() &&
      size_t(ibanField.Source.Page) < FLayout->Pages().size()) {
    const TeiRect ibanRect = ibanField.Source.R;
    for (const auto& holder : FLayout->Pages()[size_t(ibanField.Source.Page)]->Lines()) {
      const TeiTextLine* line = holder.get();
      const double h = LineHeight(*line);
      if (!line->R.Intersects(ibanRect) && std::abs(line->R.Top - ibanRect.Bottom) >= 2.5 * h) continue;
      QString bic;
      if (ReBicWord().Contains(line->Text.toUpper()) && EiFindBic(line->Text, bic)) {
        SetField(fkBic, bic, line, line->R, u"pattern"_s, 70);
        break;
      }
    }
  }

  // A VAT id printed in the buyer's block, away from the seller's, is the buyer's, whatever
  // label it stands under ("VAT No." in both columns).
  const TBlock* sellerBlock = FSellerBlock >= 0 ? &FBlocks[size_t(FSellerBlock)] : nullptr;
  const auto onlyInBuyer = [&](const TeiFieldSource& ASource) {
    return buyer && ASource.HasValue() && ASource.Page == buyer->Page && ASource.R.Intersects(buyer->R) &&
           !(sellerBlock && sellerBlock->Page == ASource.Page && ASource.R.Intersects(sellerBlock->R));
  };
  const TeiField& sellerVat = FInv->Fields[fkSellerVatId];
  if (sellerVat.IsSet() && !IsLocked(fkSellerVatId) && onlyInBuyer(sellerVat.Source)) {
    if (IsUnset(fkBuyerVatId) && !IsLocked(fkBuyerVatId)) FInv->Fields[fkBuyerVatId] = sellerVat;
    FInv->Fields[fkSellerVatId] = TeiField::Unset();
  }

  QString seller = FInv->Get(fkSellerVatId);
  for (const TeiTextLine* line : lines) {
    QString id;
    if (!EiFindVatId(line->Text, id) && !EiFindLabelledVatId(line->Text, id)) continue;
    if (seller.isEmpty() && id == FInv->Get(fkBuyerVatId)) continue;
    const bool customerLine = ReCustomerWord().Contains(Normal(line->Text));
    // "USt-IdNr. Käufer DE..." names the buyer's id even before the seller's is known.
    if (seller.isEmpty() && !(customerLine && ReBuyerVatLine().Contains(Normal(line->Text)))) {
      seller = id;
      SetField(fkSellerVatId, id, line, line->R, u"pattern"_s, 70);
      continue;
    }
    if (id == seller || FInv->Fields[fkBuyerVatId].IsSet()) continue;
    const bool inBuyer = buyer && std::find(buyer->Lines.begin(), buyer->Lines.end(), line) != buyer->Lines.end();
    if (inBuyer || customerLine)
      SetField(fkBuyerVatId, id, line, line->R, u"pattern"_s, 65);
  }

  if (IsUnset(fkSellerEmail)) {
    for (const TeiTextLine* line : lines) {
      if (buyer && line->R.Intersects(buyer->R)) continue;
      QString mail;
      if (EiFindEmail(line->Text, mail)) {
        SetField(fkSellerEmail, mail, line, line->R, u"pattern"_s, 60);
        break;
      }
    }
  }

  if (IsUnset(fkSellerTaxNumber)) {
    for (const TeiTextLine* line : lines) {
      TFvRegexMatch m;
      if (!ReTaxNumber().Match(line->Text, &m)) continue;
      QString number;
      if (EiFindTaxNumber(m.Captured(3), number)) {
        SetField(fkSellerTaxNumber, number, line, line->R, u"pattern"_s, 70);
        break;
      }
    }
  }

  if (IsUnset(fkSellerPhone)) {
    for (const TeiTextLine* line : lines) {
      TFvRegexMatch m;
      if (RePhone().Match(line->Text, &m)) {
        SetField(fkSellerPhone, m.Captured(2).trimmed(), line, line->R, u"pattern"_s, 60);
        break;
      }
    }
  }
}
