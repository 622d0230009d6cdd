// The readable rendering of an invoice as an A4 PDF. Coordinates are PDF points from the
// bottom-left corner; a y value is a text baseline unless a rule or rectangle is meant.

#include "einvoice/pdf/ombEInvoice.Visual.h"

#include "einvoice/model/ombEInvoice.Model.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QHash>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A4 in points, 210 by 297 mm at 72 points an inch. The other positions in this namespace are
// absolute points on this page, so another paper size means revising them as well.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kLeft = 56.7;
constexpr double kRight = 538.6;
constexpr double kTop = 785.89;
constexpr double kBottom = 70;  // EnsureRoom keeps baselines above this
// The width between the margins, 538.6 - 56.7 = 481.9. It is written out as a number, so a change
// to kLeft or kRight has to be carried over here.
constexpr double kWide = 481.9;
// Room of a continuation page below its heading and table header: a block taller than this
// can never fit on one page and is flowed over pages instead.
constexpr double kPageRoom = kTop - 20 - 16 - kBottom;
// Lowest baseline a flowed text line may take; the footer rule lies at 52.
constexpr double kLowestBaseline = 60;
// Sub-lines deeper than this are drawn at this indentation, so the description keeps room.
constexpr int kMaxIndentLevels = 8;

// One-line texts: line breaks, tabs and other control characters become blanks, so they never
// draw as missing-glyph boxes.
QString OneLine(const QString& AText)
{
  // Works on a copy and replaces one character by one blank, so the length stays the same and the
  // text measured is the text drawn.
  QString s = AText;
  for (QChar& c : s)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = QLatin1Char(' ');
  return s;
}

// Block texts keep their line feeds; CR LF and lone CR become line feeds.
QString Block(const QString& AText)
{
  QString s = AText;
  // The pairs go first. If the loop met CR LF, it would turn the CR into a second line feed and
  // put a blank line between two lines.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : s) {
    if (c == QLatin1Char('\r')) c = QLatin1Char('\n');
    else if (c != QLatin1Char('\n') && (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)))
      c = QLatin1Char(' ');
  }
  return s;
}

QString PostCodeCity(const TeiAddress& A)
{
  // Trimming drops the joining blank when one part is missing. With both missing the result is
  // empty.
  return (A.PostCode + QLatin1Char(' ') + A.City).trimmed();
}

// Draws one invoice from top to bottom with FY as a cursor that the drawing steps lower as they
// use up space. NewPage and FinishPage open and close the canvas, and all drawing has to happen
// between them. EnsureRoom, and DrawTextBox with long text, may replace the canvas and move FY to
// a new page, so a y value, font or colour taken before such a call may no longer hold afterwards.
class TRenderer {
public:
  // Keeps references to both arguments and copies neither, so they must outlive Run.
  TRenderer(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions) : FInv(AInvoice), FOptions(AOptions) {}
  std::unique_ptr<TpdfDocument> Run();

private:
  void NewPage();
  void FinishPage();
  void DrawFooter();
  void DrawTableHeader();
  void DrawInfoRow(const QString& ALabel, const QString& AValue);
  void DrawLine(const TeiInvoiceLine& ALine, double AIndent);
  void DrawPositionId(double X, double Y, const QString& AId);
  void DrawLines();
  void EnsureRoom(double AHeight);
  // The font belongs to the current canvas, and TextWidth and WrapText measure with it. Set it
  // before measuring, and again after anything that may have started a page.
  void SetFont(bool ABold, double ASize) { FCanvas->SetFont(ABold ? FBold : FRegular, ASize); }
  void Grey(double AValue) { FCanvas->SetFillColor(AValue, AValue, AValue); }
  void DrawText(double X, double Y, const QString& AText, bool ABold, double ASize);
  void DrawTextRight(double X, double Y, const QString& AText, bool ABold, double ASize);
  double DrawTextBox(double X, double AWidth, const QString& AText, double ASize, bool ABold);
  QString Amount(const TeiDecimal& AValue) const;
  QString Rate(const TeiDecimal& ARate, const QString& ACategory) const;
  void DrawHeader(const QString& ATitle);
  void DrawAllowanceCharges();
  void DrawTotals();
  void DrawClosingBlocks();

  const TeiInvoice& FInv;
  const TeiVisualOptions& FOptions;
  std::unique_ptr<TpdfDocument> FDoc;
  std::unique_ptr<TpdfWriterFonts> FFonts;
  // FRegular and FBold point into FFonts and are not owned here. They may be the same font when
  // just a regular font file is given.
  TpdfWriterFont* FRegular = nullptr;
  TpdfWriterFont* FBold = nullptr;
  // Null before the first page and after FinishPage. Declared after FDoc and FFonts, so it is
  // destroyed before the fonts and the page it was built on, also when an exception ends the run.
  std::unique_ptr<TpdfCanvas> FCanvas;
  // Next free height on the current page, counted from the bottom edge. Rows take it as a
  // baseline, DrawTextBox as the top edge of its box, which is why callers raise it a little
  // before drawing a box beside a row.
  double FY = 0;
  int FPageNo = 0;
};

void TRenderer::DrawText(double X, double Y, const QString& AText, bool ABold, double ASize)
{
  if (AText.isEmpty()) return;
  SetFont(ABold, ASize);
  FCanvas->Text(X, Y, OneLine(AText));
}

void TRenderer::DrawTextRight(double X, double Y, const QString& AText, bool ABold, double ASize)
{
  if (AText.isEmpty()) return;
  SetFont(ABold, ASize);
  const QString text = OneLine(AText);
  // X is the right edge: the text starts its own width to the left. The cleaned text is what gets
  // measured, since a replaced character may have another width.
  FCanvas->Text(X - FCanvas->TextWidth(text), Y, text);
}

// Wraps the text to the width below FY. What fits on the page is drawn as one text box; a
// text that would run into the footer continues on new pages. The result is the height taken
// on the page FY now belongs to.
double TRenderer::DrawTextBox(double X, double AWidth, const QString& AText, double ASize, bool ABold)
{
  // Comes before WrapText because wrapping measures with the canvas font. It also takes effect for
  // an empty text, which draws nothing and takes no height.
  SetFont(ABold, ASize);
  if (AText.isEmpty()) return 0;
  const QString text = Block(AText);
  TpdfWriterFont* font = ABold ? FBold : FRegular;
  const double step = ASize * 1.2;
  const double ascent = font->Ascent(ASize);
  const QStringList lines = FCanvas->WrapText(text, AWidth);
  // FY minus the ascent is the first baseline, and each further line lies 1.2 font sizes lower.
  // Three lines at 8.5 points therefore end 2 * 10.2 = 20.4 below the first, and that last
  // baseline must not fall under 60.
  if (FY - ascent - step * double(std::max<qsizetype>(lines.size() - 1, 0)) >= kLowestBaseline)
    return FCanvas->TextBox(TpdfRect{X, FY - 2000, X + AWidth, FY}, text, taLeft, 1.2) + 0.35 * ASize;
  double y = FY - ascent;
  int drawn = 0;
  for (const QString& line : lines) {
    // Tested before drawing, so a box that starts too low moves to the next page with its first
    // line. NewPage sets FY below the repeated table header, and the font is set again because the
    // new canvas last used the header's font.
    if (y < kLowestBaseline) {
      NewPage();
      SetFont(ABold, ASize);
      y = FY - ascent;
      // Counts lines of the current page alone. Callers subtract the result from FY, which by now
      // belongs to the new page, so lines left on earlier pages must not be included.
      drawn = 0;
    }
    // A blank line draws nothing but still takes its step, so paragraph gaps survive the wrapping.
    if (!line.isEmpty()) FCanvas->Text(X, y, line);
    y -= step;
    ++drawn;
  }
  return step * drawn + 0.35 * ASize;
}

// Starts a new page unless AHeight fits between FY and kBottom. With FY at 80 a 14 point row would
// end at 66, below 70, so the page turns; with FY at 100 it ends at 86 and stays. Read FY after
// this call, not before.
void TRenderer::EnsureRoom(double AHeight)
{
  // A block taller than a page starts where at least a line fits and flows on.
  if (AHeight > kPageRoom) AHeight = 14;
  if (FY - AHeight < kBottom) NewPage();
}

// Closes the current page, if there is one, and appends the next. Page one leaves FY at kTop for
// DrawHeader; later pages get a heading and the table header, which bring FY to 785.89 - 20 - 16 =
// 749.89. It draws with DrawText and never with EnsureRoom or DrawTextBox, which would call back
// into it.
void TRenderer::NewPage()
{
  // Must run before FPageNo is raised, because the footer of the old page prints that number.
  FinishPage();
  TpdfPage* page = FDoc->InsertPage(FDoc->PageCount(), TpdfRect{0, 0, kPageWidth, kPageHeight});
  FCanvas = std::make_unique<TpdfCanvas>(FFonts.get(), page);
  ++FPageNo;
  FY = kTop;
  if (FPageNo > 1) {
    DrawText(kLeft, FY, EiDocumentTypeName(FInv.TypeCode) + QLatin1Char(' ') + FInv.Id + QStringLiteral(" (Fortsetzung)"),
             true, 9);
    FY -= 20;
    DrawTableHeader();
  }
}

void TRenderer::FinishPage()
{
  // With no open canvas there is nothing to close, which lets NewPage call this for the first page
  // too.
  if (!FCanvas) return;
  DrawFooter();
  FCanvas->Finish();
  FCanvas.reset();
}

// Uses fixed heights under the text area and leaves FY alone. It shows the running page number
// without a total, since later pages do not exist yet when a page is closed. Optional seller
// details bring their own separator, so a missing one leaves no stray dot.
void TRenderer::DrawFooter()
{
  FCanvas->SetStrokeColor(0.6, 0.6, 0.6);
  FCanvas->SetLineWidth(0.5);
  FCanvas->Line(kLeft, 52, kRight, 52);
  Grey(0.35);
  const TeiParty& s = FInv.Seller;
  QString text = s.Name;
  if (!s.VatId.isEmpty()) text += QStringLiteral(" · USt-IdNr. ") + s.VatId;
  if (!s.TaxRegistrationId.isEmpty()) text += QStringLiteral(" · Steuernr. ") + s.TaxRegistrationId;
  if (!s.LegalRegistration.Value.isEmpty()) text += QStringLiteral(" · ") + s.LegalRegistration.Value;
  DrawText(kLeft, 42, text, false, 7);
  DrawText(kLeft, 33, s.LegalInfo, false, 7);
  DrawTextRight(kRight, 42, QStringLiteral("Seite ") + QString::number(FPageNo), false, 7);
  Grey(0);
}

void TRenderer::DrawTableHeader()
{
  // The grey band is painted before the texts, as later painting covers earlier. The fill colour
  // also colours text, so it goes back to black before the titles.
  Grey(0.92);
  FCanvas->Rectangle(TpdfRect{kLeft, FY - 4, kRight, FY + 11}, true, false);
  Grey(0);
  // These x values are the column grid: two left edges, then four right edges. DrawLine and
  // DrawAllowanceCharges repeat the numbers, so a column has to be moved in all of them together.
  DrawText(58.7, FY, QStringLiteral("Pos."), true, 8);
  DrawText(88.7, FY, QStringLiteral("Bezeichnung"), true, 8);
  DrawTextRight(356.7, FY, QStringLiteral("Menge"), true, 8);
  DrawTextRight(428.7, FY, QStringLiteral("Einzelpreis"), true, 8);
  DrawTextRight(466.7, FY, QStringLiteral("USt"), true, 8);
  DrawTextRight(536.6, FY, QStringLiteral("Betrag"), true, 8);
  FY -= 16;
}

void TRenderer::DrawInfoRow(const QString& ALabel, const QString& AValue)
{
  // An empty value takes no space. Callers rely on this and pass optional fields without testing
  // them first.
  if (AValue.isEmpty()) return;
  EnsureRoom(11.5);  // many VAT or third-party rows continue on the next page
  DrawText(356.7, FY, ALabel, false, 8.5);
  DrawTextRight(kRight, FY, AValue, false, 8.5);
  FY -= 11.5;
}

// An absent total gives no text, so its row is left out rather than shown as a bare currency.
QString TRenderer::Amount(const TeiDecimal& AValue) const
{
  // Code that puts a minus sign before this result has to test HasValue itself, because a lone "-"
  // would no longer count as empty in DrawInfoRow.
  if (!AValue.HasValue()) return {};
  return EiVisualAmount(AValue, 2) + QLatin1Char(' ') + FInv.CurrencyCode;
}

QString TRenderer::Rate(const TeiDecimal& ARate, const QString& ACategory) const
{
  // Without a rate the category code takes its place, so the column still tells how the line is
  // taxed.
  return ARate.HasValue() ? EiVisualAmount(ARate, 0) + QStringLiteral(" %") : ACategory;
}

// The position column is 30 points wide: a longer id is drawn smaller, and cut with "…" when
// even that does not fit, so it never runs into the description.
void TRenderer::DrawPositionId(double X, double Y, const QString& AId)
{
  constexpr double kRoom = 28;
  QString id = OneLine(AId).trimmed();
  if (id.isEmpty()) return;
  SetFont(false, 8.5);
  const double width = FCanvas->TextWidth(id);
  // An id 35 points wide at size 8.5 is drawn at 8.5 * 28 / 35 = 6.8. One of 56 points would need
  // 4.25, so it stops at size 5, is still about 33 wide there and gets cut below.
  const double size = width <= kRoom ? 8.5 : std::max(5.0, 8.5 * kRoom / width);
  SetFont(false, size);
  // The width is measured again at the new size, and the ellipsis counts while cutting. At least
  // one character of the id is kept.
  if (FCanvas->TextWidth(id) > kRoom) {
    while (id.size() > 1 && FCanvas->TextWidth(id + QStringLiteral("…")) > kRoom) id.chop(1);
    id += QStringLiteral("…");
  }
  FCanvas->Text(X, Y, id);
}

// Draws one table row: it collects the description, measures it, makes room, draws the single-line
// columns and then the description. AIndent shifts just the position id and the description; the
// number columns stay aligned for sub-lines.
void TRenderer::DrawLine(const TeiInvoiceLine& ALine, double AIndent)
{
  QString descr = ALine.ItemName;
  auto add = [&](const QString& APart) { descr += QLatin1Char('\n') + APart; };
  if (!ALine.ItemDescription.isEmpty()) add(ALine.ItemDescription);
  if (!ALine.Note.isEmpty()) add(ALine.Note);
  // One known end is enough to show the period; EiVisualDate leaves the unknown end blank.
  if (ALine.PeriodStart != 0 || ALine.PeriodEnd != 0)
    add(QStringLiteral("Zeitraum ") + EiVisualDate(ALine.PeriodStart) + QStringLiteral(" – ") + EiVisualDate(ALine.PeriodEnd));
  for (const auto& ac : ALine.AllowanceCharges)
    add((ac->IsCharge ? QStringLiteral("Zuschlag ") : QStringLiteral("Abschlag ")) + ac->Reason + QStringLiteral(": ") +
        EiVisualAmount(ac->Amount, 2));

  QString qty = EiVisualAmount(ALine.Quantity, 0);
  const QString unit = EiUnitName(ALine.UnitCode);
  qty += QLatin1Char(' ') + unit;
  // The description ends a gap before the quantity's text, which a long unit name widens.
  SetFont(false, 8.5);
  const double qtyLeft = 356.7 - FCanvas->TextWidth(qty.trimmed());
  // With no indent and a quantity 30 points wide, its text starts at 326.7, which leaves 326.7 - 8
  // - 88.7 = 230 for the description. The cap of 255 applies to short quantities, and the floor of
  // 80 keeps a column for the text when indent and unit take most of the room.
  const double width = std::max(80.0, std::min(255 - AIndent, qtyLeft - 8 - (AIndent + 88.7)));
  // 10.2 is the 8.5 point font times the 1.2 line step of DrawTextBox, so both must change
  // together. Three lines give 34.6, including 4 points of gap.
  const double h = double(FCanvas->WrapText(Block(descr), width).size()) * 10.2 + 4;
  EnsureRoom(h);
  // Taken after EnsureRoom, which may have moved FY to a new page.
  const double y = FY;
  DrawPositionId(AIndent + 58.7, y, ALine.Id);

  QString price = EiVisualAmount(ALine.NetPrice, 2);
  // A price for one unit needs no base. Another base is appended, as in "12,50 / 100".
  if (ALine.PriceBaseQuantity.HasValue() && ALine.PriceBaseQuantity != TeiDecimal::FromInt(1))
    price += QStringLiteral(" / ") + EiVisualAmount(ALine.PriceBaseQuantity, 0);
  DrawTextRight(356.7, y, qty.trimmed(), false, 8.5);
  DrawTextRight(428.7, y, price, false, 8.5);
  DrawTextRight(466.7, y, Rate(ALine.VatRate, ALine.VatCategory), false, 8.5);
  DrawTextRight(536.6, y, EiVisualAmount(ALine.NetAmount, 2), false, 8.5);

  // The columns are drawn first, so a description that flows onto later pages leaves them on
  // the row's own page.
  FY = y + 8.5;
  const int pageBefore = FPageNo;
  const double taken = DrawTextBox(AIndent + 88.7, width, descr, 8.5, false);
  // On the same page the row ends at the height reserved above. After a page change y and h belong
  // to the old page, so FY drops by what was drawn on the last page: two lines take 2 * 10.2 + 4 =
  // 24.4, once the 0.35 font size that DrawTextBox adds is taken off again.
  if (FPageNo == pageBefore) FY = y - h;
  else FY -= taken - 0.35 * 8.5 + 4;
  FCanvas->SetStrokeColor(0.85, 0.85, 0.85);
  FCanvas->SetLineWidth(0.4);
  FCanvas->Line(kLeft, FY + 6, kRight, FY + 6);
}

// Lines and their sub-lines in document order, without recursion.
void TRenderer::DrawLines()
{
  std::vector<std::pair<const TeiInvoiceLine*, int>> stack;
  // Pushed in reverse because the last entry is popped first. For A with sub-lines A1 and A2,
  // followed by B, the order drawn is A, A1, A2, B.
  for (auto it = FInv.Lines().rbegin(); it != FInv.Lines().rend(); ++it) stack.emplace_back(it->get(), 0);
  while (!stack.empty()) {
    // Copied out of the stack, not referenced: pop_back removes the entry and the later pushes may
    // move the storage.
    const auto [line, depth] = stack.back();
    stack.pop_back();
    DrawLine(*line, 10.0 * std::min(depth, kMaxIndentLevels));
    for (auto it = line->SubLines.rbegin(); it != line->SubLines.rend(); ++it) stack.emplace_back(it->get(), depth + 1);
  }
}

// Draws the first page's head in two columns that both start at the same height: sender line and
// recipient on the left, seller, title and reference rows on the right. FY follows the right
// column, so what it holds at the end is the bottom of the reference rows.
void TRenderer::DrawHeader(const QString& ATitle)
{
  const TeiParty& seller = FInv.Seller;
  const TeiParty& buyer = FInv.Buyer;

  Grey(0.35);
  QString sender = seller.Name;
  if (!seller.Address.Line1.isEmpty()) sender += QStringLiteral(" · ") + seller.Address.Line1;
  sender += QStringLiteral(" · ") + PostCodeCity(seller.Address);
  DrawText(kLeft, FY - 70, sender, false, 7);
  Grey(0);

  const double top = FY;
  FY -= 86;
  QStringList recipient{buyer.Name};
  if (!buyer.Contact.Name.isEmpty()) recipient << buyer.Contact.Name;
  if (!buyer.Address.Line1.isEmpty()) recipient << buyer.Address.Line1;
  if (!buyer.Address.Line2.isEmpty()) recipient << buyer.Address.Line2;
  recipient << PostCodeCity(buyer.Address);
  // The country is added just for a buyer whose country code differs from the seller's.
  if (!buyer.Address.CountryCode.isEmpty() && buyer.Address.CountryCode != seller.Address.CountryCode)
    recipient << buyer.Address.CountryCode;
  FY += 10;
  DrawTextBox(kLeft, 240, recipient.join(QLatin1Char('\n')), 10, false);
  // Back to the top for the right column. The recipient box is 240 wide and ends at 296.7, left of
  // the 356.7 where that column begins.
  FY = top;

  DrawText(356.7, FY, seller.Name, true, 11);
  FY -= 13;
  QStringList block{seller.Address.Line1};
  if (!seller.Address.Line2.isEmpty()) block << seller.Address.Line2;
  block << PostCodeCity(seller.Address);
  if (!seller.Contact.Phone.isEmpty()) block << QStringLiteral("Tel. ") + seller.Contact.Phone;
  if (!seller.Contact.Email.isEmpty()) block << seller.Contact.Email;
  FY += 8;
  const double h = DrawTextBox(356.7, 238, block.join(QLatin1Char('\n')), 8.5, false);
  FY -= h + 14;

  DrawText(356.7, FY, ATitle, true, 14);
  FY -= 18;

  DrawInfoRow(QStringLiteral("Nummer"), FInv.Id);
  // An absent or invalid date gives an empty text, so DrawInfoRow leaves the row out.
  DrawInfoRow(QStringLiteral("Datum"), EiVisualDate(FInv.IssueDate));
  DrawInfoRow(QStringLiteral("Fällig"), EiVisualDate(FInv.DueDate));
  DrawInfoRow(QStringLiteral("Lieferdatum"), EiVisualDate(FInv.ActualDeliveryDate));
  // Tested here because the dash between the dates would make the value non-empty even without any
  // date.
  if (FInv.PeriodStart != 0 || FInv.PeriodEnd != 0)
    DrawInfoRow(QStringLiteral("Zeitraum"), EiVisualDate(FInv.PeriodStart) + QStringLiteral(" – ") + EiVisualDate(FInv.PeriodEnd));
  DrawInfoRow(QStringLiteral("Käuferreferenz"), FInv.BuyerReference);
  DrawInfoRow(QStringLiteral("Bestellung"), FInv.PurchaseOrderReference);
  DrawInfoRow(QStringLiteral("Auftrag"), FInv.SalesOrderReference);
  DrawInfoRow(QStringLiteral("Vertrag"), FInv.ContractReference);
  DrawInfoRow(QStringLiteral("Projekt"), FInv.ProjectReference);
  DrawInfoRow(QStringLiteral("Lieferschein"), FInv.DespatchAdviceReference);
  DrawInfoRow(QStringLiteral("Kundennr."), buyer.FirstIdentifier().Value);
  DrawInfoRow(QStringLiteral("USt-IdNr. Käufer"), buyer.VatId);
  for (const TeiPrecedingInvoice& p : FInv.PrecedingInvoices) {
    QString text = p.Id;
    if (p.IssueDate != 0) text += QStringLiteral(" vom ") + EiVisualDate(p.IssueDate);
    DrawInfoRow(QStringLiteral("Bezug"), text);
  }
}

// Draws the document-level allowances and charges in the columns of the line table. The amounts go
// first at the row's height, so they stay beside the start of a label that wraps or runs onto
// another page.
void TRenderer::DrawAllowanceCharges()
{
  for (const auto& ac : FInv.AllowanceCharges) {
    EnsureRoom(14);
    QString label = ac->IsCharge ? QStringLiteral("Zuschlag") : QStringLiteral("Abschlag");
    if (!ac->Reason.isEmpty()) label += QStringLiteral(": ") + ac->Reason;
    if (ac->Percentage.HasValue())
      label += QStringLiteral(" (") + EiVisualAmount(ac->Percentage, 0) + QStringLiteral(" % von ") +
               EiVisualAmount(ac->BaseAmount, 2) + QLatin1Char(')');
    // A long reason wraps inside the description column instead of running under the amounts.
    const double top = FY;
    DrawTextRight(466.7, top, Rate(ac->VatRate, ac->VatCategory), false, 8.5);
    // The sign comes from the kind of entry: allowances get a minus, charges none.
    DrawTextRight(536.6, top, (ac->IsCharge ? QString() : QStringLiteral("-")) + EiVisualAmount(ac->Amount, 2), false, 8.5);
    SetFont(false, 8.5);
    // Measured with OneLine, as it is drawn, so a line feed in the reason cannot add lines. 340
    // points from 88.7 end at 428.7, before the rate column.
    const qsizetype lines = FCanvas->WrapText(OneLine(label), 340).size();
    if (lines <= 1) {
      DrawText(88.7, top, label, false, 8.5);
      FY -= 12;
    } else {
      FY = top + 8.5;
      const int pageBefore = FPageNo;
      const double taken = DrawTextBox(88.7, 340, OneLine(label), 8.5, false);
      // Three lines on one page lower FY by 12 + 2 * 10.2 = 32.4. After a page change the height
      // drawn on the new page counts instead, as in DrawLine.
      FY = FPageNo == pageBefore ? top - 12 - double(lines - 1) * 10.2 : FY - (taken - 0.35 * 8.5) - 2;
    }
  }
}

void TRenderer::DrawTotals()
{
  // Keeps the start of the totals together. Many VAT or third-party rows can still exceed 120
  // points, so the rows and the two emphasised sums check for room again.
  EnsureRoom(120);
  FY -= 6;
  FCanvas->SetStrokeColor(0, 0, 0);
  FCanvas->SetLineWidth(0.6);
  FCanvas->Line(356.7, FY + 9, kRight, FY + 9);
  DrawInfoRow(QStringLiteral("Summe Positionen"), Amount(FInv.LineTotal));
  // The test is needed because the minus sign would turn an absent total into a visible row.
  if (FInv.AllowanceTotal.HasValue()) DrawInfoRow(QStringLiteral("Abschläge"), QStringLiteral("-") + Amount(FInv.AllowanceTotal));
  if (FInv.ChargeTotal.HasValue()) DrawInfoRow(QStringLiteral("Zuschläge"), Amount(FInv.ChargeTotal));
  DrawInfoRow(QStringLiteral("Nettobetrag"), Amount(FInv.TaxExclusiveAmount));
  for (const auto& v : FInv.VatBreakdown)
    DrawInfoRow(QStringLiteral("USt %1 % (%2) auf %3")
                    .arg(EiVisualAmount(v->Rate, 0), v->Category, EiVisualAmount(v->TaxableAmount, 2)),
                Amount(v->TaxAmount));
  // Comes before the rule is drawn, so rule and sum land on the same page. The stroke settings
  // follow it because a page change brings a new canvas.
  EnsureRoom(14);
  FCanvas->SetStrokeColor(0, 0, 0);
  FCanvas->SetLineWidth(0.6);
  FCanvas->Line(356.7, FY + 9, kRight, FY + 9);
  DrawText(356.7, FY, QStringLiteral("Gesamtbetrag"), true, 9.5);
  DrawTextRight(kRight, FY, Amount(FInv.TaxInclusiveAmount), true, 9.5);
  FY -= 13;
  if (FInv.PrepaidAmount.HasValue()) DrawInfoRow(QStringLiteral("Bereits gezahlt"), QStringLiteral("-") + Amount(FInv.PrepaidAmount));
  if (FInv.RoundingAmount.HasValue()) DrawInfoRow(QStringLiteral("Rundung"), Amount(FInv.RoundingAmount));
  for (const TeiThirdPartyPayment& t : FInv.ThirdPartyPayments)
    DrawInfoRow(QStringLiteral("Drittzahlung ") + t.TypeId, Amount(t.Amount));
  EnsureRoom(22);
  DrawText(356.7, FY, QStringLiteral("Zahlbetrag"), true, 10.5);
  DrawTextRight(kRight, FY, Amount(FInv.PayableAmount), true, 10.5);
  FY -= 22;
}

// Draws the free-text parts after the totals: exemption reasons, payment, notes and delivery
// address, each skipped when it has no content. EnsureRoom keeps a title with the start of its
// text, and DrawTextBox carries longer text over to further pages.
void TRenderer::DrawClosingBlocks()
{
  for (const auto& v : FInv.VatBreakdown) {
    // VAT entries with neither a reason nor a code have nothing to explain.
    if (v->ExemptionReason.isEmpty() && v->ExemptionCode.isEmpty()) continue;
    EnsureRoom(14);
    const QString text = QStringLiteral("Kategorie ") + v->Category + QStringLiteral(": ") +
                         (v->ExemptionReason.trimmed() + QLatin1Char(' ') + v->ExemptionCode);
    const double h = DrawTextBox(kLeft, kWide, text, 8, false);
    FY -= h + 8;
  }

  const TeiPayment& pay = FInv.Payment;
  if (!pay.IsEmpty() || !FInv.PaymentTermsText.isEmpty()) {
    EnsureRoom(60);
    DrawText(kLeft, FY, QStringLiteral("Zahlung"), true, 9);
    FY -= 12;
    // The written payment means goes before its code. With neither, the block starts empty and its
    // first added part leaves a leading line feed, which trimmed() removes at the end.
    QString block = !pay.MeansText.isEmpty() ? pay.MeansText
                    : !pay.MeansCode.isEmpty() ? QStringLiteral("Zahlungsart ") + pay.MeansCode
                                               : QString();
    auto add = [&](const QString& APart) { block += QLatin1Char('\n') + APart; };
    for (const TeiCreditTransfer& ct : pay.CreditTransfers) {
      QString t = QStringLiteral("IBAN ") + ct.AccountId;
      if (!ct.ServiceProviderId.isEmpty()) t += QStringLiteral(" · BIC ") + ct.ServiceProviderId;
      if (!ct.AccountName.isEmpty()) t += QStringLiteral(" · ") + ct.AccountName;
      add(t);
    }
    if (!pay.RemittanceInfo.isEmpty()) add(QStringLiteral("Verwendungszweck: ") + pay.RemittanceInfo);
    if (!pay.MandateId.isEmpty()) {
      QString t = QStringLiteral("Lastschrift, Mandat ") + pay.MandateId;
      if (!pay.CreditorId.isEmpty()) t += QStringLiteral(", Gläubiger-ID ") + pay.CreditorId;
      if (!pay.DebitedAccount.isEmpty()) t += QStringLiteral(", Konto ") + pay.DebitedAccount;
      add(t);
    }
    if (!pay.CardPan.isEmpty()) add(QStringLiteral("Karte …") + pay.CardPan);
    if (!FInv.PaymentTermsText.isEmpty()) add(FInv.PaymentTermsText);
    for (const TeiPaymentTerm& term : FInv.PaymentTerms) add(term.Description);
    if (!FInv.Payee.IsEmpty()) add(QStringLiteral("Zahlungsempfänger: ") + FInv.Payee.Name);
    const double h = DrawTextBox(kLeft, kWide, block.trimmed(), 8.5, false);
    FY -= h + 8;
  }

  if (!FInv.Notes.empty()) {
    EnsureRoom(30);
    DrawText(kLeft, FY, QStringLiteral("Bemerkungen"), true, 9);
    FY -= 12;
    for (const TeiNote& note : FInv.Notes) {
      // The title before, or a page heading, leaves a bold font behind, and the wrap below has to
      // measure in the font the note is drawn with.
      SetFont(false, 8.5);
      // Moves a note that fits on one page there as a whole. One taller than a page starts here
      // and flows on.
      EnsureRoom(double(FCanvas->WrapText(Block(note.Text), kWide).size()) * 10.2 + 4);
      const double h = DrawTextBox(kLeft, kWide, note.Text, 8.5, false);
      FY -= h + 4;
    }
    FY -= 6;
  }

  if (!FInv.DeliverToAddress.IsEmpty() || !FInv.DeliverToName.isEmpty()) {
    EnsureRoom(40);
    DrawText(kLeft, FY, QStringLiteral("Lieferanschrift"), true, 9);
    FY -= 12;
    const QString text = FInv.DeliverToName.trimmed() + QLatin1Char('\n') + FInv.DeliverToAddress.Line1 +
                         QLatin1Char('\n') + PostCodeCity(FInv.DeliverToAddress);
    const double h = DrawTextBox(kLeft, kWide, text, 8.5, false);
    FY -= h + 4;
  }
}

// Builds the document in a fixed order: fonts, first page, header, table, totals, closing blocks,
// then font completion and metadata. FPageNo is not reset, so one TRenderer serves one run.
std::unique_ptr<TpdfDocument> TRenderer::Run()
{
  FDoc = std::make_unique<TpdfDocument>();
  FFonts = std::make_unique<TpdfWriterFonts>();
  FRegular = FOptions.FontFile.isEmpty() ? FFonts->System(QStringLiteral("Helvetica"))
                                         : FFonts->FromFile(FOptions.FontFile, 0);
  // A regular font file without a bold one is used for both, so bold texts keep that typeface
  // instead of mixing in Helvetica.
  FBold = !FOptions.BoldFontFile.isEmpty() ? FFonts->FromFile(FOptions.BoldFontFile, 0)
          : !FOptions.FontFile.isEmpty()   ? FRegular
                                           : FFonts->System(QStringLiteral("Helvetica"), true, false);

  NewPage();
  const QString title = FOptions.Title.isEmpty() ? EiDocumentTypeName(FInv.TypeCode) : FOptions.Title;
  DrawHeader(title);

  // The table starts no higher than 531.89, which keeps it clear of the recipient block when there
  // are few reference rows. With many rows it follows them: FY at 500 gives 490.
  FY = std::min(FY, 541.89) - 10;
  DrawTableHeader();
  DrawLines();
  FY -= 4;
  DrawAllowanceCharges();
  DrawTotals();
  DrawClosingBlocks();
  FinishPage();
  // Comes after the last canvas is closed, when all text that uses the fonts has been drawn.
  FFonts->Finish();

  TpdfMetadata meta;
  meta.Title = title + QLatin1Char(' ') + FInv.Id;
  meta.Author = FInv.Seller.Name;
  meta.Subject = QStringLiteral("E-Rechnung ") + FInv.Id;
  meta.Creator = QStringLiteral("ombEInvoice");
  meta.Producer = QStringLiteral("Folvane");
  meta.Save(*FDoc, true);
  // FDoc is a member, not a local variable, so the move has to be written out to hand ownership to
  // the caller.
  return std::move(FDoc);
}

}  // namespace

std::unique_ptr<TpdfDocument> EiRenderInvoice(const TeiInvoice& AInvoice)
{
  return EiRenderInvoiceWith(AInvoice, TeiVisualOptions::Default());
}

std::unique_ptr<TpdfDocument> EiRenderInvoiceWith(const TeiInvoice& AInvoice, const TeiVisualOptions& AOptions)
{
  // The renderer refers to both arguments and ends with this call, so it never outlives them.
  TRenderer renderer(AInvoice, AOptions);
  return renderer.Run();
}

QString EiUnitName(const QString& ACode)
{
  static const QHash<QString, QString> kNames = {
      {QStringLiteral("C62"), QStringLiteral("Stk")}, {QStringLiteral("H87"), QStringLiteral("Stk")},
      {QStringLiteral("XPP"), QStringLiteral("Stk")}, {QStringLiteral("EA"), QStringLiteral("Stk")},
      {QStringLiteral("HUR"), QStringLiteral("Std")}, {QStringLiteral("LTR"), QStringLiteral("l")},
      {QStringLiteral("DAY"), QStringLiteral("Tag")}, {QStringLiteral("MON"), QStringLiteral("Monat")},
      {QStringLiteral("ANN"), QStringLiteral("Jahr")}, {QStringLiteral("KGM"), QStringLiteral("kg")},
      {QStringLiteral("GRM"), QStringLiteral("g")},    {QStringLiteral("SET"), QStringLiteral("Set")},
      {QStringLiteral("TNE"), QStringLiteral("t")},    {QStringLiteral("MTR"), QStringLiteral("m")},
      {QStringLiteral("KMT"), QStringLiteral("km")},   {QStringLiteral("MTK"), QStringLiteral("m²")},
      {QStringLiteral("MTQ"), QStringLiteral("m³")},   {QStringLiteral("MIN"), QStringLiteral("Min")},
  };
  // An unknown code is shown as it stands, so the quantity keeps a unit. The lookup is exact,
  // including upper and lower case.
  return kNames.value(ACode, ACode);
}

QString EiDocumentTypeName(const QString& ACode)
{
  static const QHash<QString, QString> kNames = {
      {QStringLiteral("380"), QStringLiteral("Rechnung")},
      {QStringLiteral("381"), QStringLiteral("Gutschrift")},
      {QStringLiteral("384"), QStringLiteral("Korrigierte Rechnung")},
      {QStringLiteral("386"), QStringLiteral("Vorauszahlungsrechnung")},
      {QStringLiteral("389"), QStringLiteral("Gutschrift (Selbstfakturierung)")},
      {QStringLiteral("326"), QStringLiteral("Teilrechnung")},
      {QStringLiteral("875"), QStringLiteral("Teilschlussrechnung")},
      {QStringLiteral("876"), QStringLiteral("Teilrechnung (Bau)")},
      {QStringLiteral("877"), QStringLiteral("Schlussrechnung")},
      {QStringLiteral("751"), QStringLiteral("Buchungsbeleg")},
  };
  const auto it = kNames.constFind(ACode);
  // An unknown code stays visible in brackets behind the general word, as in "Rechnung (999)".
  return it != kNames.constEnd() ? *it : QStringLiteral("Rechnung (") + ACode + QLatin1Char(')');
}

// Turns a plain number into German notation, with dots between thousands and a decimal comma. Text
// that does not parse as a number comes back unchanged instead of being lost.
QString EiVisualNumber(const QString& AText, int AMinDecimals)
{
  TeiDecimal value;
  if (!TeiDecimal::TryParse(AText, value)) return AText;
  QString plain = value.ToString(AMinDecimals);
  const bool negative = plain.startsWith(QLatin1Char('-'));
  // The sign must not count as a digit: "-123456" has seven characters and would be grouped as
  // "-.123.456". It is put back at the end.
  if (negative) plain.remove(0, 1);
  const qsizetype dot = plain.indexOf(QLatin1Char('.'));
  const QString digits = dot < 0 ? plain : plain.left(dot);
  QString grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A dot goes in where the digits left are a multiple of three. In 1234567 that is before index
    // 1 and index 4, giving 1.234.567. The test i > 0 stops 123 from starting with a dot.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char('.');
    grouped += digits[i];
  }
  if (dot >= 0) grouped += QLatin1Char(',') + plain.mid(dot + 1);
  return negative ? QLatin1Char('-') + grouped : grouped;
}

QString EiVisualAmount(const TeiDecimal& AValue, int AMinDecimals)
{
  // Absent and zero differ: an absent value gives no text, while zero is formatted like other
  // numbers.
  if (!AValue.HasValue()) return {};
  return EiVisualNumber(AValue.ToString(), AMinDecimals);
}

QString EiVisualDate(double ADate)
{
  // Zero stands for no date. It and invalid dates give an empty text, which DrawInfoRow takes as a
  // reason to drop the row.
  if (ADate == 0) return {};
  const QDate d = FvDateOf(ADate);
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}
