// The showcase's sample documents: the four-page project report and the sample invoice as
// XRechnung XML and as its printout. Every content is invented.
#include "app/selftest/FolvaneApp.Showcase.h"

#include "app/document/FolvaneApp.Document.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.Files.h"

#include <array>
#include <cmath>

namespace {

// Draws the report through the PDF writer and builds the invoice model, then turns each into bytes
// or a file. Every report page takes the same path: a TReportPage is made for it, Frame draws the
// head, the page's own function the body, and Footer the foot, which also finishes the canvas. The
// fonts are finished after the last page, then the outline is added and the document saved. The
// invoice is built afresh for the XML and for the printout, so both show the same values without
// sharing an object. Coordinates are PDF points, with y growing upwards from the bottom edge.
struct TRgb {
  double R, G, B;
};
constexpr TRgb kPrimary{0.169, 0.341, 0.604};
constexpr TRgb kAccent{0.0, 0.655, 0.882};
constexpr TRgb kTitle{0.12, 0.14, 0.18};
constexpr TRgb kBody{0.22, 0.24, 0.28};
constexpr TRgb kLabel{0.35, 0.38, 0.43};
constexpr TRgb kRule{0.85, 0.87, 0.9};
constexpr TRgb kFooter{0.5, 0.53, 0.58};
constexpr TRgb kWhite{1, 1, 1};
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;

// One page's drawing with the report's two faces.
class TReportPage {
public:
  TReportPage(TpdfWriterFonts& AFonts, TpdfPage* APage, TpdfWriterFont* ARegular, TpdfWriterFont* ABold)
      : FCanvas(&AFonts, APage), FRegular(ARegular), FBold(ABold)
  {
  }
  void Fill(const TRgb& C) { FCanvas.SetFillColor(C.R, C.G, C.B); }
  void Box(double L, double B, double R, double T, const TRgb& C)
  {
    Fill(C);
    FCanvas.Rectangle(TpdfRect::Create(L, B, R, T), true, false);
  }
  // Sets font and fill colour on each call, so no text depends on what was drawn before it. Y is
  // the baseline: the subtitle at 715 reaches a little below that line.
  void Text(double X, double Y, bool ABold, double ASize, const TRgb& C, const QString& AText)
  {
    FCanvas.SetFont(ABold ? FBold : FRegular, ASize);
    Fill(C);
    FCanvas.Text(X, Y, AText);
  }
  // Uses the stroke colour, which is separate from the fill colour that Box and Text set.
  void Rule(double X1, double Y1, double X2, double Y2)
  {
    FCanvas.SetStrokeColor(kRule.R, kRule.G, kRule.B);
    FCanvas.SetLineWidth(0.6);
    FCanvas.Line(X1, Y1, X2, Y2);
  }
  void Paragraphs(double L, double B, double R, double T, const QString& AText)
  {
    FCanvas.SetFont(FRegular, 10.5);
    Fill(kBody);
    FCanvas.TextBox(TpdfRect::Create(L, B, R, T), AText, taLeft, 1.35);
  }
  // The boxes come before the texts because later drawing covers earlier drawing. The band fills
  // 790 up to the page's top edge at 841.89, with a 4-point accent strip under it. The title sits
  // at 740, so a page body has to stay below that.
  void Frame(int ANumber, const QString& ATitle)
  {
    Box(0, 790, kPageWidth, kPageHeight, kPrimary);
    Box(0, 786, kPageWidth, 790, kAccent);
    Text(56, 810, true, 11, kWhite, QStringLiteral("Musterbau Planungsgesellschaft"));
    Text(430, 810, false, 9, kWhite, QStringLiteral("Projektbericht · Seite %1").arg(ANumber));
    Text(56, 740, true, 22, kTitle, ATitle);
  }
  // Must be the last drawing call on a page, since it finishes the canvas.
  void Footer()
  {
    // The line runs from 56 to 539, which leaves about 56 points of margin on both sides of the
    // 595.28-point page. The page bodies keep to the same limits.
    Rule(56, 50, 539, 50);
    Text(56, 36, false, 8, kFooter,
         QStringLiteral("Beispieldokument mit erfundenen Inhalten · erstellt für die Folvane-Dokumentation"));
    FCanvas.Finish();
  }

private:
  TpdfCanvas FCanvas;
  // Both fonts are borrowed from the TpdfWriterFonts passed along with them, which has to outlive
  // the page object.
  TpdfWriterFont* FRegular;
  TpdfWriterFont* FBold;
};

// Shared by PageOverview, which draws it, and FvShowcaseSubtitleLine, which measures it, so a
// changed text moves both.
const QString kSubtitle = QStringLiteral("Quartalsbericht 3/2026 · Stand 30. September 2026");

void PageOverview(TReportPage& P)
{
  // Position, face and size are repeated in FvShowcaseSubtitleLine. Change them there too, or its
  // rectangle no longer covers the line.
  P.Text(56, 715, true, 12, kPrimary, kSubtitle);
  P.Paragraphs(56, 560, 539, 700,
               QStringLiteral("Der Rohbau ist abgeschlossen. Fassade und technische Gebäudeausrüstung liegen im "
                              "Zeitplan, der Innenausbau beginnt im November. Wärmepumpe und Photovoltaik sollen "
                              "nach der Planung 92 Prozent des Energiebedarfs decken.\n\n"
                              "Dieser Bericht fasst Termine, Kosten und offene Punkte zusammen. Bitte tragen Sie "
                              "Anmerkungen und Rückfragen direkt im Dokument ein."));
  static const std::array<std::pair<const char*, const char*>, 3> kTiles = {{
      {"68 %", "Baufortschritt gesamt"},
      {"4,2 Mio. €", "Kosten bis September"},
      {"92 %", "Energiedeckung (Plan)"},
  }};
  for (int i = 0; i < 3; ++i) {
    // The tiles start at 56, 221 and 386. Each is 150 wide with a gap of 15, so the last one ends
    // at 536, inside the right margin at 539.
    const double x = 56 + 165 * i;
    P.Box(x, 460, x + 150, 540, TRgb{0.94, 0.96, 0.99});
    // Painted over the tile's upper 4 points, so it has to follow the tile.
    P.Box(x, 536, x + 150, 540, kAccent);
    P.Text(x + 14, 495, true, 24, kPrimary, QString::fromUtf8(kTiles[size_t(i)].first));
    P.Text(x + 14, 474, false, 9, kLabel, QString::fromUtf8(kTiles[size_t(i)].second));
  }
  P.Text(56, 420, true, 12, kTitle, QStringLiteral("Baufortschritt je Monat in Prozent der Planung"));
  // The grid comes before the bars so that the bars cover it.
  for (const double y : {180.0, 230.0, 280.0, 330.0, 380.0}) P.Rule(56, y, 539, y);
  static const std::array<std::pair<const char*, int>, 6> kBars = {{
      {"Apr", 62}, {"Mai", 74}, {"Jun", 58}, {"Jul", 81}, {"Aug", 69}, {"Sep", 88},
  }};
  for (int i = 0; i < 6; ++i) {
    const double x = 80 + 76 * i;
    // One percent is 2.2 points high. September's 88 gives 193.6 points, so its bar ends at 373.6,
    // just under the top grid line at 380. A value of 100 would end at 400 and bring its number
    // close to the heading at 420.
    const double h = 2.2 * kBars[size_t(i)].second;
    // Index 5 is September, the last month, which the accent colour sets apart.
    P.Box(x, 180, x + 40, 180 + h, i == 5 ? kAccent : kPrimary);
    // Latin-1 is enough for these plain ASCII names. A month with an umlaut would need fromUtf8,
    // as the tile texts use.
    P.Text(x + 8, 164, false, 9, kLabel, QString::fromLatin1(kBars[size_t(i)].first));
    P.Text(x + 8, 186 + h, true, 9, kLabel, QString::number(kBars[size_t(i)].second));
  }
  P.Paragraphs(56, 70, 539, 140,
               QStringLiteral("Der Rückgang im Juni ergibt sich aus der Lieferverzögerung der Fassadenelemente. "
                              "Sie ist seit August vollständig aufgeholt."));
}

void PageMilestones(TReportPage& P)
{
  P.Box(56, 680, 539, 704, kPrimary);
  P.Text(64, 688, true, 10, kWhite, QStringLiteral("Meilenstein"));
  P.Text(300, 688, true, 10, kWhite, QStringLiteral("Geplant"));
  P.Text(390, 688, true, 10, kWhite, QStringLiteral("Status"));
  static const std::array<std::array<const char*, 3>, 8> kRows = {{
      {"Baugenehmigung", "02/2025", "erledigt"},
      {"Erdarbeiten und Gründung", "06/2025", "erledigt"},
      {"Rohbau", "07/2026", "erledigt"},
      {"Fassade", "10/2026", "läuft – im Plan"},
      {"Technische Gebäudeausrüstung", "12/2026", "läuft – im Plan"},
      {"Innenausbau", "03/2027", "beginnt 11/2026"},
      {"Außenanlagen", "04/2027", "geplant"},
      {"Übergabe an die Nutzer", "05/2027", "geplant"},
  }};
  // Rows go down in steps of 28 points from the header's lower edge at 680. Row 0 covers 652 to
  // 680 and row 7 covers 456 to 484, which leaves room above the paragraph box that starts at 410.
  // A ninth row would still fit, ending at 428.
  for (int r = 0; r < 8; ++r) {
    // Shades every second row, before its texts so that they stay visible.
    if (r % 2 == 1) P.Box(56, 652 - 28 * r, 539, 680 - 28 * r, TRgb{0.96, 0.97, 0.99});
    const double y = 662 - 28 * r;
    P.Text(64, y, false, 10, kBody, QString::fromUtf8(kRows[size_t(r)][0]));
    P.Text(300, y, false, 10, kBody, QString::fromUtf8(kRows[size_t(r)][1]));
    P.Text(390, y, false, 10, kBody, QString::fromUtf8(kRows[size_t(r)][2]));
  }
  P.Paragraphs(56, 300, 539, 410,
               QStringLiteral("Alle Meilensteine bis einschließlich der Fassade wurden eingehalten. Die Aufträge für "
                              "den Innenausbau sind vergeben. Ein Risiko bleibt die Lieferung der Aufzugsanlage; der "
                              "Hersteller hat einen Ersatztermin in Kalenderwoche 47 bestätigt."));
}

void PageCosts(TReportPage& P)
{
  P.Paragraphs(56, 600, 539, 710,
               QStringLiteral("Bis Ende September sind 4,2 Millionen Euro abgerechnet, das sind 61 Prozent des "
                              "Gesamtbudgets von 6,9 Millionen Euro. Höhere Stahlpreise im Rohbau werden durch "
                              "Einsparungen bei der Haustechnik ausgeglichen."));
  static const std::array<std::pair<const char*, double>, 4> kCosts = {{
      {"Rohbau", 1.0}, {"Fassade", 0.72}, {"Haustechnik", 0.48}, {"Innenausbau", 0.05},
  }};
  // The value is a share from 0 to 1 of the 369-point track between 170 and 539. Fassade with 0.72
  // gives 265.68 points, so its bar ends at 435.68. A share above 1 would run past the right
  // margin.
  for (int r = 0; r < 4; ++r) {
    P.Text(56, 560 - 40 * r, false, 10, kBody, QString::fromUtf8(kCosts[size_t(r)].first));
    // The pale track goes first and the bar over it, so the uncovered rest of the track shows what
    // is still open.
    P.Box(170, 552 - 40 * r, 539, 570 - 40 * r, TRgb{0.92, 0.94, 0.97});
    P.Box(170, 552 - 40 * r, 170 + 369 * kCosts[size_t(r)].second, 570 - 40 * r, kPrimary);
  }
}

void PageOpenPoints(TReportPage& P)
{
  P.Paragraphs(56, 420, 539, 710,
               QStringLiteral("1. Farbkonzept der Besprechungsräume bis 15. Oktober freigeben.\r\n"
                              "2. Bodenbeläge bemustern.\r\n"
                              "3. Schließanlage mit dem künftigen Mieter abstimmen.\r\n"
                              "4. Nachtrag Sonnenschutz Südfassade prüfen und beauftragen.\r\n"
                              "5. Termin für die Begehung mit der Feuerwehr festlegen."));
}

double Date(int AYear, int AMonth, int ADay)
{
  double d = 0;
  FvEncodeDateTime(AYear, AMonth, ADay, 0, 0, 0, d);
  return d;
}

// Invented identifiers with valid check digits: VAT id (ISO 7064 mod 11,10), IBAN (mod 97),
// routing id (mod 97-10 over its digits).
const QString kRoutingId = QStringLiteral("04011000-12345-03");

}  // namespace

QByteArray FvShowcaseReportBytes()
{
  TpdfDocument pdf;
  TpdfWriterFonts fonts;
  TpdfWriterFont* regular = fonts.System(QStringLiteral("Helvetica"));
  TpdfWriterFont* bold = fonts.System(QStringLiteral("Helvetica"), true);
  // Checked before the first page is made, because TReportPage uses both pointers without a test.
  if (!regular || !bold) throw Exception(QStringLiteral("Schrift „Helvetica“ nicht installiert"));
  struct TPageDef {
    const char* Title;
    void (*Body)(TReportPage&);
  };
  static const TPageDef kPages[] = {
      {"Neubau Bürohaus Am Mühlbach", PageOverview},
      {"Termine und Meilensteine", PageMilestones},
      {"Kosten und Budget", PageCosts},
      {"Offene Punkte", PageOpenPoints},
  };
  // The bound must match the number of entries in kPages. Page indexes count from 0, the printed
  // page number from 1.
  for (int n = 0; n < 4; ++n) {
    TpdfPage* page = pdf.InsertPage(n, TpdfRect::Create(0, 0, kPageWidth, kPageHeight));
    TReportPage p(fonts, page, regular, bold);
    p.Frame(n + 1, QString::fromUtf8(kPages[n].Title));
    kPages[n].Body(p);
    p.Footer();
  }
  // Comes after the loop, when every page has drawn its text with these fonts.
  fonts.Finish();
  // The root is only a container without a title or page; its children are the visible entries.
  TpdfOutlineItem root(QString(), -1);
  int32_t index = 0;
  // Kept apart from kPages because the first entry is worded differently from the first page's
  // title. The order must follow the pages, since index simply counts up from 0.
  for (const char* title : {"Überblick und Kennzahlen", "Termine und Meilensteine", "Kosten und Budget", "Offene Punkte"})
    root.Add(QString::fromUtf8(title), index++, std::nan(""));
  PdfWriteOutline(pdf, &root);
  return pdf.SaveToBytes();
}

TpdfRect FvShowcaseSubtitleLine()
{
  TpdfWriterFonts fonts;
  TpdfWriterFont* bold = fonts.System(QStringLiteral("Helvetica"), true);
  // Unlike the report, this does not raise when the font is missing but goes on with a fixed width
  // of 274, which gives a rectangle from 54 to 332.
  const double width = bold ? bold->TextWidth(kSubtitle, 12) : 274;
  return TpdfRect::Create(54, 711, 56 + width + 2, 727);
}

// The bytes are complete before the write begins, so an error while drawing leaves the file at
// APath untouched.
void FvShowcaseWriteReport(const QString& APath) { FvWriteFileAtomic(APath, FvShowcaseReportBytes()); }

std::unique_ptr<TeiInvoice> FvShowcaseInvoice()
{
  auto inv = std::make_unique<TeiInvoice>();
  // The three parts join into one identifier, so their order matters.
  inv->Specification = EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30;
  inv->BusinessProcess = EiProcessPeppolBilling;
  inv->Id = QStringLiteral("RE-2026-10418");
  inv->IssueDate = Date(2026, 10, 9);
  // Thirty days after the issue date, as the payment terms text below promises. Change the three
  // together.
  inv->DueDate = Date(2026, 11, 8);
  inv->ActualDeliveryDate = Date(2026, 10, 2);
  inv->TypeCode = QStringLiteral("380");
  inv->CurrencyCode = QStringLiteral("EUR");
  inv->BuyerReference = kRoutingId;
  inv->PaymentTermsText = QStringLiteral("Zahlbar innerhalb von 30 Tagen ohne Abzug.");
  TeiParty& s = inv->Seller;
  s.Name = QStringLiteral("Lindner Büroeinrichtung GmbH");
  s.VatId = QStringLiteral("DE136874250");
  s.ElectronicAddress = TeiId::Create(QStringLiteral("rechnung@lindner-buero.example"), QStringLiteral("EM"));
  s.Address.Line1 = QStringLiteral("Gewerbering 14");
  s.Address.City = QStringLiteral("Kassel");
  s.Address.PostCode = QStringLiteral("34123");
  s.Address.CountryCode = QStringLiteral("DE");
  s.Contact.Name = QStringLiteral("Jonas Berger");
  s.Contact.Phone = QStringLiteral("+49 561 9876500");
  s.Contact.Email = QStringLiteral("jonas.berger@lindner-buero.example");
  TeiParty& b = inv->Buyer;
  b.Name = QStringLiteral("Stadt Musterhausen, Amt für Gebäudewirtschaft");
  // The same routing id as in BuyerReference, here as the buyer's electronic address.
  b.ElectronicAddress = TeiId::Create(kRoutingId, QStringLiteral("0204"));
  b.Address.Line1 = QStringLiteral("Rathausplatz 1");
  b.Address.City = QStringLiteral("Musterhausen");
  b.Address.PostCode = QStringLiteral("12345");
  b.Address.CountryCode = QStringLiteral("DE");
  inv->Payment.MeansCode = QStringLiteral("58");
  TeiCreditTransfer ct;
  ct.AccountId = QStringLiteral("DE56120300001029384756");
  inv->Payment.CreditTransfers.push_back(ct);
  // Quantities and prices are kept as text so that TeiDecimal parses the written digits without a
  // detour through a binary floating-point number.
  struct TLineDef {
    const char* Name;
    const char* Quantity;
    const char* Unit;
    const char* Price;
  };
  static const TLineDef kLines[] = {
      {"Schreibtisch höhenverstellbar, 160 × 80 cm", "12", "C62", "489.00"},
      {"Bürodrehstuhl ergonomisch", "12", "C62", "329.00"},
      {"Rollcontainer mit drei Schubladen", "12", "C62", "149.00"},
      {"Montage und Einweisung", "6", "HUR", "68.00"},
  };
  for (const TLineDef& d : kLines) {
    TeiInvoiceLine* line = inv->AddLine();
    line->ItemName = QString::fromUtf8(d.Name);
    line->Quantity = TeiDecimal::Parse(QString::fromLatin1(d.Quantity));
    line->UnitCode = QString::fromLatin1(d.Unit);
    line->NetPrice = TeiDecimal::Parse(QString::fromLatin1(d.Price));
    line->VatCategory = QStringLiteral("S");
    line->VatRate = TeiDecimal::FromInt(19);
  }
  // Needs the finished lines. Their net amounts are 5868, 3948, 1788 and 408, together 12012.00;
  // 19 percent VAT adds 2282.28, which makes 14294.28.
  inv->Calculate();
  // Copied after Calculate, because the gross total is not known earlier. Nothing has been
  // prepaid, so the whole amount is due.
  inv->PayableAmount = inv->TaxInclusiveAmount;
  return inv;
}

void FvShowcaseWriteInvoiceXml(const QString& APath)
{
  const std::unique_ptr<TeiInvoice> inv = FvShowcaseInvoice();
  // Registered here so that the function works without any earlier setup by its caller.
  FvRegisterInvoiceFormats();
  FvWriteFileAtomic(APath, EiWriteInvoiceBytes(*inv, epXRechnungUbl, nullptr));
}

QByteArray FvShowcaseWriteInvoicePrintout(const QString& APath)
{
  const std::unique_ptr<TeiInvoice> inv = FvShowcaseInvoice();
  // The rendered document is a temporary that ends with this statement, so it is saved to bytes at
  // once. The file and the caller then get the same bytes.
  const QByteArray bytes = EiRenderInvoice(*inv)->SaveToBytes();
  FvWriteFileAtomic(APath, bytes);
  return bytes;
}
