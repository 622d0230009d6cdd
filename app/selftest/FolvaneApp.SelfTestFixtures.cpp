/*
 * Builds test documents from fixed texts and numbers, and looks at widgets and rendered pixels.
 * The PDFs, the invoice XML and the PNG first exist as byte arrays; the functions that take a path
 * then write the finished bytes in one atomic step. The small hand-built PDFs are put together
 * from object bodies by PdfStream and BuildPdf, which have to agree on Latin-1 byte counts, and
 * LayerTestPdf places its square so that CenterIsRed can find it. The window probes walk QObject
 * children or the application's top-level widgets and return a value or a pointer that the widget
 * tree still owns.
 */
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/selftest/FolvaneApp.SelfTest.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/window/FolvaneApp.FormClass.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>

// --- Test PDF ------------------------------------------------------------------------------------

QByteArray FvSelfTestPdfBytes()
{
  // The order matters: each canvas is finished before the next page begins, the shared fonts after
  // the last page that draws with them, and the annotator before the document is saved.
  TpdfDocument pdf;
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System(QStringLiteral("Helvetica"));
  for (int i = 0; i < 3; ++i) {
    TpdfPage* page = pdf.InsertPage(i, TpdfRect::Create(0, 0, 595.28, 841.89));
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(font, 18);
    canvas.Text(72, 770, QStringLiteral("Folvane Selbsttest Seite %1").arg(i + 1));
    canvas.SetFont(font, 12);
    // The middle page (i == 1) carries the text "Lurchs 4711" and lacks the word "Suchwort", so a
    // search for that word hits pages 1 and 3, once each.
    canvas.Text(72, 740, i == 1 ? QStringLiteral("Lurchs 4711 – wird abgedeckt.")
                                : QStringLiteral("Hier steht das Suchwort für die Suche."));
    canvas.Text(72, 700, QStringLiteral("Zweite Zeile mit etwas Text zum Markieren."));
    canvas.SetStrokeColor(0.07, 0.39, 0.64);
    canvas.SetLineWidth(2);
    canvas.Rectangle(TpdfRect::Create(72, 400, 300, 600), false, true);
    canvas.Finish();
  }
  fonts.Finish();
  {
    // Page numbers count from 0 here: the link sits on index 0 and leads to index 2, the third
    // page. Its rectangle spans y 690 to 715 and so encloses the line written at baseline 700.
    TpdfAnnotator annotator(&pdf);
    TpdfDestination dest;
    dest.PageIndex = 2;
    annotator.AddLink(0, TpdfRect::Create(72, 690, 400, 715), dest);
    annotator.Finish();
  }
  return pdf.SaveToBytes();
}

void FvWriteSelfTestPdf(const QString& APath) { FvWriteFileAtomic(APath, FvSelfTestPdfBytes()); }

// Takes the way through a real file: the bytes are written under the name OutFile gives, read back
// and loaded together with that path, so the returned document belongs to an existing file. An
// unreadable file raises an exception.
std::unique_ptr<TfvDocument> TfvSelfTest::LoadTestPdf(const QString& AName)
{
  const QString path = OutFile(AName);
  FvWriteSelfTestPdf(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("%1 lässt sich nicht lesen.").arg(path));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(path, file.readAll(), QString());
  return doc;
}

// --- Test invoice ----------------------------------------------------------------------------------

namespace {

// Midnight of the given day; d starts at 0, so the result is defined even if the encoder leaves it
// untouched.
double Date(int AYear, int AMonth, int ADay)
{
  double d = 0;
  FvEncodeDateTime(AYear, AMonth, ADay, 0, 0, 0, d);
  return d;
}

// Invented party data with valid check digits: the VAT id (ISO 7064 mod 11,10), the IBAN
// (mod 97) and the routing id (mod 97-10 over its digits).
const QString kLeitwegId = QStringLiteral("04011000-12345-03");

}  // namespace

std::unique_ptr<TeiInvoice> FvSelfTestInvoice()
{
  // Amounts are not typed in but follow from the single line: 2 x 49.50 = 99.00 net, 19 % of that
  // is 18.81, together 117.81. Changing quantity, price or rate changes the totals that cases may
  // expect.
  auto inv = std::make_unique<TeiInvoice>();
  inv->Specification = EiSpecEN16931 + EiSpecCompliant + EiSpecXRechnung30;
  inv->BusinessProcess = EiProcessPeppolBilling;
  inv->Id = QStringLiteral("ST-2026-001");
  inv->IssueDate = Date(2026, 10, 9);
  inv->TypeCode = QStringLiteral("380");
  inv->CurrencyCode = QStringLiteral("EUR");
  // Thirty days after the issue date, in step with the payment terms text below: 9 October plus 22
  // days is 31 October, plus 8 is 8 November.
  inv->DueDate = Date(2026, 11, 8);
  inv->BuyerReference = kLeitwegId;
  inv->PaymentTermsText = QStringLiteral("Zahlbar innerhalb von 30 Tagen.");
  TeiParty& s = inv->Seller;
  s.Name = QStringLiteral("Muster Software GmbH");
  s.VatId = QStringLiteral("DE136874250");
  s.ElectronicAddress = TeiId::Create(QStringLiteral("rechnung@muster-software.example"), QStringLiteral("EM"));
  s.Address.Line1 = QStringLiteral("Musterstraße 12");
  s.Address.City = QStringLiteral("Köln");
  s.Address.PostCode = QStringLiteral("50667");
  s.Address.CountryCode = QStringLiteral("DE");
  s.Contact.Name = QStringLiteral("Erika Mustermann");
  s.Contact.Phone = QStringLiteral("+49 221 1234567");
  s.Contact.Email = QStringLiteral("erika.mustermann@muster-software.example");
  TeiParty& b = inv->Buyer;
  b.Name = QStringLiteral("Beispiel Behörde");
  // The buyer's electronic address repeats the value used as the buyer reference, so both places
  // change together through kLeitwegId.
  b.ElectronicAddress = TeiId::Create(kLeitwegId, QStringLiteral("0204"));
  b.Address.Line1 = QStringLiteral("Amtsweg 5");
  b.Address.City = QStringLiteral("Bonn");
  b.Address.PostCode = QStringLiteral("53111");
  b.Address.CountryCode = QStringLiteral("DE");
  inv->Payment.MeansCode = QStringLiteral("58");
  TeiCreditTransfer ct;
  ct.AccountId = QStringLiteral("DE56120300001029384756");
  inv->Payment.CreditTransfers.push_back(ct);
  TeiInvoiceLine* line = inv->AddLine();
  line->Quantity = TeiDecimal::FromInt(2);
  line->UnitCode = QStringLiteral("C62");
  // An integer with its number of decimals: 4950 with 2 places is 49.50, which avoids binary
  // rounding.
  line->NetPrice = TeiDecimal::Create(4950, 2);
  line->VatCategory = QStringLiteral("S");
  line->VatRate = TeiDecimal::FromInt(19);
  line->ItemName = QStringLiteral("Folvane Testlizenz");
  // Has to come after the line is complete and before the payable amount is taken over, because
  // TaxInclusiveAmount is read right after it.
  inv->Calculate();
  inv->PayableAmount = inv->TaxInclusiveAmount;
  return inv;
}

// The formats are registered before the writer is asked for one of them. The caller gets the same
// bytes that went into the file and need not read it back.
QByteArray FvWriteSelfTestInvoiceXml(const QString& APath)
{
  const std::unique_ptr<TeiInvoice> inv = FvSelfTestInvoice();
  FvRegisterInvoiceFormats();
  const QByteArray xml = EiWriteInvoiceBytes(*inv, epXRechnungUbl, nullptr);
  FvWriteFileAtomic(APath, xml);
  return xml;
}

void FvWriteSelfTestImage(const QString& APath)
{
  QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
  // Filling comes first because a new QImage holds undefined pixels.
  image.fill(QColor(0x12, 0x64, 0xA3));
  {
    // The inner block ends the painter before the image is encoded; an active painter would still
    // be bound to the image.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen no outline widens the circle: it covers x 20 to 60 and y 10 to 50 and leaves a
    // blue margin on each side. Its edge pixels are blends because of antialiasing.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(40, 30), 20, 20);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // PNG is lossless, so this value influences the compression and not the pixels.
  writer.setQuality(80);
  if (!writer.write(image)) throw Exception(QStringLiteral("PNG: ") + writer.errorString());
  FvWriteFileAtomic(APath, png);
}

// --- Hand-built PDFs -------------------------------------------------------------------------------

QByteArray BuildPdf(const QStringList& AObjects)
{
  QByteArray out = "%PDF-1.7\n";
  std::vector<qsizetype> offsets;
  for (qsizetype i = 0; i < AObjects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number. The header is 9
    // bytes long, which puts object 1 at offset 9.
    offsets.push_back(out.size());
    // Characters outside Latin-1 are lost in this conversion, so the bodies must stay within it.
    out += QByteArray::number(i + 1) + " 0 obj\n" + AObjects[i].toLatin1() + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  // One entry more than there are objects: number 0 is the head of the free list. Five bodies
  // therefore give "0 6" here and /Size 6 below.
  out += "xref\n0 " + QByteArray::number(AObjects.size() + 1) + "\n0000000000 65535 f\r\n";
  // An entry must be exactly 20 bytes long, since readers compute its place: 10 digits, a space, 5
  // digits, a space, the letter and CR LF. Offset 9 becomes "0000000009 00000 n".
  for (const qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n\r\n";
  out += "trailer\n<< /Size " + QByteArray::number(AObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

QString PdfStream(const QString& AEntries, const QString& AData)
{
  // The length is counted after the Latin-1 conversion, as BuildPdf will write the data; counting
  // UTF-8 bytes would be wrong for umlauts. "q Q" gives /Length 3, as the line break before
  // endstream does not belong to the data.
  return QStringLiteral("<< ") + AEntries + QStringLiteral(" /Length ") + QString::number(AData.toLatin1().size()) +
         QStringLiteral(" >>\nstream\n") + AData + QStringLiteral("\nendstream");
}

QByteArray LayerTestPdf()
{
  // The name L1 in the content stream leads through the page's /Properties to object 5, the group
  // that the catalog lists and switches on. The square runs from 20 to 180 on a page of 200 units,
  // so the centre at 100 lies inside it and turns red while the layer is shown.
  return BuildPdf({
      QStringLiteral("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /Order [5 0 R] /ON [5 0 R] >> >> >>"),
      QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
      QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Properties << /L1 5 0 R >> >> "
                     "/Contents 4 0 R >>"),
      PdfStream(QString(), QStringLiteral("/OC /L1 BDC 1 0 0 rg 20 20 160 160 re f EMC")),
      QStringLiteral("<< /Type /OCG /Name (Selbsttest-Ebene) >>"),
  });
}

QByteArray XfaTestPdf()
{
  // The nested names under xfa:data repeat the subform and field names (Formular, Daten, Kunde),
  // which is how the value "Beispiel AG" finds its field. The text must stay plain ASCII: it
  // declares UTF-8 but is written as Latin-1, and the two agree only there. The heading ends at
  // 0.8in, above the content area that starts at 1in.
  const QString xdp = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n"
      " <template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">\n"
      "  <subform name=\"Formular\" layout=\"tb\" locale=\"de_DE\">\n"
      "   <pageSet>\n"
      "    <pageArea name=\"Seite\" id=\"Seite1\">\n"
      "     <contentArea x=\"0.5in\" y=\"1in\" w=\"7in\" h=\"9in\"/>\n"
      "     <medium stock=\"a4\" short=\"210mm\" long=\"297mm\"/>\n"
      "     <draw name=\"Kopf\" x=\"0.5in\" y=\"0.4in\" w=\"7in\" h=\"0.4in\">\n"
      "      <value>\n"
      "       <text>Selbsttest-Formular</text>\n"
      "      </value>\n"
      "      <font typeface=\"Arial\" size=\"14pt\"/>\n"
      "     </draw>\n"
      "    </pageArea>\n"
      "   </pageSet>\n"
      "   <subform name=\"Daten\" layout=\"position\" w=\"7in\" h=\"1in\">\n"
      "    <field name=\"Kunde\" x=\"0in\" y=\"0in\" w=\"4.5in\" h=\"0.3in\">\n"
      "     <ui>\n"
      "      <textEdit/>\n"
      "     </ui>\n"
      "     <caption reserve=\"1in\">\n"
      "      <value>\n"
      "       <text>Kunde:</text>\n"
      "      </value>\n"
      "     </caption>\n"
      "    </field>\n"
      "   </subform>\n"
      "  </subform>\n"
      " </template>\n"
      " <xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n"
      "  <xfa:data>\n"
      "   <Formular>\n"
      "    <Daten>\n"
      "     <Kunde>Beispiel AG</Kunde>\n"
      "    </Daten>\n"
      "   </Formular>\n"
      "  </xfa:data>\n"
      " </xfa:datasets>\n"
      "</xdp:xdp>");
  // The page's own content, "q Q", draws nothing, so whatever text becomes visible stems from the
  // XFA form in object 6.
  return BuildPdf({
      QStringLiteral("<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R /NeedsRendering true >>"),
      QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
      QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>"),
      PdfStream(QString(), QStringLiteral("q Q")),
      QStringLiteral("<< /Fields [] /XFA 6 0 R >>"),
      PdfStream(QString(), xdp),
  });
}

bool CenterIsRed(TfvDocument& ADoc)
{
  if (!ADoc.Pdf()) return false;
  const std::unique_ptr<TpdfRenderer> renderer = ADoc.NewRenderer();
  TpdfRenderOptions options;
  options.Scale = 1;
  options.Annotations = false;
  const QImage image = PdfSkiaRenderPage(*renderer, 0, options);
  const QByteArray px = PdfSkiaImagePixels(image);
  // Four bytes per pixel, rows without padding. For a 200 x 200 picture this is (100 * 200 + 100)
  // * 4 = 80400; the cast makes the product a wide one.
  const qsizetype at = (qsizetype(image.height() / 2) * image.width() + image.width() / 2) * 4;
  if (image.isNull() || at + 3 >= px.size()) return false;
  const auto r = uint8_t(px[at]), g = uint8_t(px[at + 1]), b = uint8_t(px[at + 2]);
  // Limits instead of an exact 255, 0, 0, so that small colour differences from rendering do not
  // matter.
  return r > 200 && g < 60 && b < 60;
}

// --- Window probes -------------------------------------------------------------------------------

QString ControlText(const QWidget* AControl)
{
  // Null passes through every qobject_cast as null and ends in the empty string, as does a widget
  // of another kind. Check boxes and push buttons are covered by their common base
  // QAbstractButton.
  if (auto* l = qobject_cast<const QLabel*>(AControl)) return l->text();
  if (auto* m = qobject_cast<const QPlainTextEdit*>(AControl)) return m->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(AControl)) return t->toPlainText();
  if (auto* e = qobject_cast<const QLineEdit*>(AControl)) return e->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(AControl)) return b->text();
  return {};
}

bool ControlTreeHasText(const QWidget* AControl, const QString& AText)
{
  // An empty search text would equal the text of every plain container widget, hence the early no.
  // The match is exact, case counts, and hidden widgets are searched too.
  if (!AControl || AText.isEmpty()) return false;
  if (ControlText(AControl) == AText) return true;
  for (const QObject* child : AControl->children())
    if (auto* w = qobject_cast<const QWidget*>(child))
      if (ControlTreeHasText(w, AText)) return true;
  return false;
}

namespace {

// Searches depth first and tests the starting widget itself, so passing a T returns it. The result
// is the first hit in children() order whether visible or not; null means none was found or none
// was given.
template <typename T>
T* FindFirst(QWidget* AControl)
{
  if (!AControl) return nullptr;
  if (auto* hit = qobject_cast<T*>(AControl)) return hit;
  for (QObject* child : AControl->children())
    if (auto* w = qobject_cast<QWidget*>(child))
      if (T* hit = FindFirst<T>(w)) return hit;
  return nullptr;
}

}  // namespace

QCheckBox* FindCheckBox(QWidget* AControl) { return FindFirst<QCheckBox>(AControl); }
QListWidget* FindListBox(QWidget* AControl) { return FindFirst<QListWidget>(AControl); }

// Ignores case in the class name and skips hidden windows; with several windows of one class the
// first that Qt lists is returned.
QWidget* FindVisibleForm(const QString& AClassName)
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && FvFormClassName(w).compare(AClassName, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

// Counts whatever top-level widget is on screen, which includes open dialogs, menus and tooltips.
int VisibleFormCount()
{
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow()) ++n;
  return n;
}

bool HelpFormVisible()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && FvFormClassName(w) == u"TfvHelpForm") return true;
  return false;
}

int CountOccurrences(const QString& AText, const QString& APart)
{
  // An empty part would be found again at the same position without end. Hits do not overlap, as
  // the search resumes behind the last one: "aa" occurs once in "aaa".
  if (APart.isEmpty()) return 0;
  int n = 0;
  for (qsizetype at = AText.indexOf(APart); at >= 0; at = AText.indexOf(APart, at + APart.size())) ++n;
  return n;
}

bool HasString(const QStringList& AList, const QString& AText) { return AList.contains(AText, Qt::CaseInsensitive); }

// The order counts as well: {1, 2} and {2, 1} differ.
bool SameInts(const std::vector<int>& A, const std::vector<int>& B) { return A == B; }

int BackgroundLevel(TfvPageView& AView)
{
  if (AView.width() < 8 || AView.height() < 8) return -1;
  const QImage shot = AView.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // Checked a second time because the grabbed picture is measured in device pixels and may be
  // null.
  if (shot.isNull() || shot.width() < 8 || shot.height() < 8) return -1;
  auto sum = [&shot](int X, int Y) {
    const QRgb c = shot.pixel(X, Y);
    return qRed(c) + qGreen(c) + qBlue(c);
  };
  // Both points lie 3 pixels from the left edge, one at the top and one at half height. White at
  // both gives 765, one white and one black (765 + 0) / 2 = 382.
  return (sum(3, 3) + sum(3, shot.height() / 2)) / 2;
}

void CountPixels(TfvPageView& AView, const QRectF& ARect, int& ADark, int& AGreen)
{
  // Set before the early return, so the caller never reads old counts.
  ADark = 0;
  AGreen = 0;
  const QImage shot = AView.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (shot.isNull() || AView.width() <= 0) return;
  // On a scaled screen the picture is larger than the view: a view 400 wide with a picture 800
  // wide gives 2, and a left edge of 10 becomes 20. The counts then refer to device pixels and are
  // about four times as high.
  const double scale = std::max(1.0, double(shot.width()) / AView.width());
  // The rectangle is clamped to the picture, as pixel() needs valid coordinates; an area wholly
  // outside counts nothing.
  const int left = std::max(0, int(std::nearbyint(ARect.left() * scale)));
  const int top = std::max(0, int(std::nearbyint(ARect.top() * scale)));
  const int right = std::min(shot.width(), int(std::nearbyint(ARect.right() * scale)));
  const int bottom = std::min(shot.height(), int(std::nearbyint(ARect.bottom() * scale)));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const QRgb c = shot.pixel(x, y);
      if (qAlpha(c) < 200) continue;
      // Grey 79 is dark (237), grey 80 is not (240). The two tests are independent, so a deep
      // green such as 0, 200, 0 adds to both counts.
      if (qRed(c) + qGreen(c) + qBlue(c) < 240) ++ADark;
      if (qGreen(c) > 170 && qRed(c) < 80 && qBlue(c) < 150) ++AGreen;
    }
}
