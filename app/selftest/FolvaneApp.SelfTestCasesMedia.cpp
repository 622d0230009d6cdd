// The cases of the main run on documents without a tab: text recognition (the page raster,
// Tesseract and the OCR of an image page), converted documents, layers, the output-preview
// state and its picture, dynamic XFA, and the media formats, which never start a player.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.DocOcr.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.Media.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/forms/Folvane.Xfa.h"
#include "pdf/navigate/Folvane.Layers.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/tools/Folvane.Media.h"
#include "pdf/write/Folvane.Images.h"

#include <QFile>
#include <QRectF>

#include <memory>

namespace {

// A file that can't be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString& APath)
{
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was accepted. Truncate keeps the tail of a longer
// file from an earlier run out of the new one.
bool WriteAll(const QString& APath, const QByteArray& AData)
{
  QFile f(APath);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AData) == AData.size();
}

// The page index counts from 0. The document hands out a plain pointer that is not freed here, and
// a null one reads as empty text.
QString PageTextOf(TfvDocument& ADoc, int32_t APage)
{
  TpdfPageText* text = ADoc.PageText(APage);
  return text ? text->Text() : QString();
}

// Loads a file's bytes into the document as an opened PDF.
void LoadFile(TfvDocument& ADoc, const QString& APath) { ADoc.LoadPdf(APath, ReadAll(APath), QString()); }

}  // namespace

// The raster made first feeds both branches: with a recogniser the text must be found, without one
// the calls must refuse or give nothing. So the case checks something on every machine.
void FvCaseOcr(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  QByteArray raster;
  int32_t w = 0, h = 0;
  {
    std::unique_ptr<TfvDocument> source = T.LoadTestPdf(QStringLiteral("ocr-vorlage.pdf"));
    // FvOcrRaster returns a function for this PDF, which is called at once with page 0 and 150 dpi
    // and fills w and h. The source document is freed at the end of the block, so nothing after it
    // may call that function.
    raster = FvOcrRaster(*source->Pdf())(0, 150, w, h);
  }
  // An A4 page is 595.28 x 841.89 points; times 150 / 72 that is about 1240 x 1754 pixels, with 2
  // pixels left for rounding. Four bytes a pixel make 8,699,840 bytes at exactly that size. The
  // cast widens the product before it is multiplied.
  T.Check(std::abs(w - 1240) <= 2 && std::abs(h - 1754) <= 2 && raster.size() == qsizetype(w) * h * 4,
          QStringLiteral("Seite als RGBA-Raster, 150 dpi (%1 x %2)").arg(w).arg(h));
  // char may be signed, in which case 255 would read as -1; hence the casts to uchar.
  T.Check(raster.size() >= 3 && uchar(raster[0]) == 255 && uchar(raster[1]) == 255 && uchar(raster[2]) == 255,
          QStringLiteral("Seitenrand weiß"));
  const QString png = T.OutFile(QStringLiteral("ocr-seite.png"));
  WriteAll(png, PdfEncodePng(w, h, raster, 150));
  auto di = std::make_unique<TfvDocument>();
  // The raster goes out as a PNG and comes back as a page that is just a picture, so text found on
  // it later must come from recognition.
  di->LoadConverted(QStringLiteral("ocr-seite.png"), FvImagesToPdf(QStringList{png}));
  T.Check(PageTextOf(*di, 0).trimmed().isEmpty(), QStringLiteral("Bildseite ohne Text"));
  // Linux: the platform's recogniser is Tesseract.
  T.Check(FvOcrEngineName().contains(QStringLiteral("Tesseract")), QStringLiteral("Erkennung: ") + FvOcrEngineName());
  const bool available = FvOcrAvailable();
  const QStringList languages = FvOcrLanguages();
  T.Log() << QStringLiteral("  Texterkennung verfügbar: ") + (available ? QStringLiteral("True") : QStringLiteral("False")) +
                 QStringLiteral(", Sprachen: ") + languages.join(u',');
  if (available) {
    T.Check(!languages.isEmpty(), QStringLiteral("Erkennungssprachen vorhanden"));
    // value(0) gives an empty string on an empty list instead of failing. The loop then prefers
    // German, and the last match wins: from eng, deu, osd it starts with eng and ends with deu.
    QString lang = languages.value(0);
    for (const QString& tag : languages)
      if (tag.startsWith(QLatin1String("de"))) lang = tag;
    QString text;
    // Each word gets a space in front, which is why the label below has none after its colon.
    // Words is a member of the temporary result, which the loop keeps alive until it ends.
    for (const TpdfOcrWord& word : FvOcrEngine()(raster, w, h, lang).Words) text += u' ' + word.Text;
    T.Check(text.contains(QStringLiteral("Selbsttest"), Qt::CaseInsensitive),
            QStringLiteral("Erkennung liest den Seitentext:") + text.left(120));
    // The result is the number of pages recognised, here the one image page. The raster passed to
    // the engine above left the document alone; this call is the one that adds the text layer.
    const int32_t done = FvOcrDocument(*di, lang, true, true);
    T.Check(done == 1, QStringLiteral("eine Seite erkannt (%1)").arg(done));
    const QString layer = PageTextOf(*di, 0);
    T.Check(layer.contains(QStringLiteral("Selbsttest"), Qt::CaseInsensitive),
            QStringLiteral("Textebene über dem Bild: ") + layer.left(120));
    T.Check(di->CanUndo(), QStringLiteral("Texterkennung ist rückgängig machbar"));
    // The recognised page for outside readers.
    WriteAll(T.OutFile(QStringLiteral("ocr-erkannt.pdf")), di->SaveToBytes());
    // The page carries text by now, so with the last argument false it is passed over and the
    // count is 0.
    T.Check(FvOcrDocument(*di, lang, true, false) == 0, QStringLiteral("Seiten mit Text werden übersprungen"));
  } else {
    T.Check(languages.isEmpty(), QStringLiteral("ohne Erkennung keine Sprachen"));
    // Turns true only for an exception whose message says that recognition is not available. Any
    // other Exception is caught too but leaves it false, so the check fails instead of the run
    // breaking off.
    bool refused = false;
    try {
      FvOcrDocument(*di, QStringLiteral("de"), true, true);
    } catch (const Exception& e) {
      refused = e.Message().contains(QStringLiteral("nicht verfügbar"));
    }
    T.Check(refused, QStringLiteral("Texterkennung meldet „nicht verfügbar“"));
    // Starts as true because an exception counts as no result as well; only words that are really
    // returned turn it false.
    bool none = true;
    try {
      none = FvOcrEngine()(raster, w, h, QStringLiteral("de")).Words.empty();
    } catch (const Exception&) {
    }
    T.Check(none, QStringLiteral("Erkennung ohne Ergebnis"));
  }
}

// One document object serves all parts, and each part loads its own PDF over the previous one. The
// preview view further down points at this object too and must be gone before the document is.
void FvCaseDocumentModel2(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  auto d = std::make_unique<TfvDocument>();
  T.Progress(QStringLiteral("    · Umwandeln"));
  d->LoadConverted(QStringLiteral("notiz.txt"),
                   FvConvertToPdf(QStringLiteral("notiz.txt"), QStringLiteral("Umgewandelter Text aus dem Endtest").toUtf8()));
  // A converted document takes the source's name with .pdf in place of the old extension, has no
  // file name yet and counts as modified, so it still has to be saved somewhere.
  T.Check(d->Title() == u"notiz.pdf" && d->FileName().isEmpty() && d->Modified() && d->Kind() == dkPdf,
          QStringLiteral("umgewandelt, ungespeichert: ") + d->Title());
  T.Check(PageTextOf(*d, 0).contains(QStringLiteral("Umgewandelter Text")), QStringLiteral("Inhalt übernommen"));
  // The document is modified and yet has no undo step, since conversion is the starting point and
  // not an edit.
  T.Check(!d->HasInvoice() && !d->CanUndo(), QStringLiteral("ohne Rechnung, nichts rückgängig zu machen"));
  const QString invoicePdf = T.OutFile(QStringLiteral("umwandeln-rechnung.pdf"));
  FvWriteSelfTestPdf(invoicePdf);
  LoadFile(*d, invoicePdf);
  {
    std::unique_ptr<TeiInvoice> invoice = FvSelfTestInvoice();
    EiAttachInvoice(*d->Pdf(), *invoice, hfFacturX, nullptr);
  }
  // The bytes are produced before the call starts, so the old PDF is read out in full before the
  // document replaces it. The invoice was attached to the PDF directly, so HasInvoice below shows
  // that loading finds it.
  d->LoadConverted(QStringLiteral("scan.png"), d->Pdf()->SaveToBytes());
  T.Check(d->HasInvoice() && d->Title() == u"scan.pdf", QStringLiteral("eingebettete Rechnung wird beim Umwandeln gelesen"));

  T.Progress(QStringLiteral("    · Ebenen"));
  const QString layers = T.OutFile(QStringLiteral("ebenen.pdf"));
  WriteAll(layers, LayerTestPdf());
  LoadFile(*d, layers);
  const std::vector<TpdfLayer> list = PdfReadLayers(*d->Pdf());
  T.Check(list.size() == 1 && list[0].Name == u"Selbsttest-Ebene", QStringLiteral("eine Ebene gelesen"));
  // Keeps list[0] in range when the check above has failed.
  if (list.size() == 1) {
    T.Progress(QStringLiteral("    · Ebenen: gezeichnet"));
    const int32_t n = list[0].Num;
    T.Check(d->LayerVisible(n) && CenterIsRed(*d), QStringLiteral("Ebene sichtbar und gezeichnet"));
    // The version stands for the need to repaint: hiding the layer must raise it, while the
    // modified flag and the undo list stay untouched because visibility is not stored in the file.
    const int32_t v = d->Version();
    d->SetLayerVisible(n, false);
    T.Check(!d->LayerVisible(n) && d->Version() > v, QStringLiteral("Ebene ausgeblendet (Ansicht wird neu gezeichnet)"));
    T.Check(!CenterIsRed(*d), QStringLiteral("ausgeblendete Ebene wird nicht gezeichnet"));
    T.Check(!d->Modified() && !d->CanUndo(), QStringLiteral("nur Anzeige: Datei unverändert"));
    d->SetLayerVisible(n, true);
    T.Check(d->LayerVisible(n) && CenterIsRed(*d), QStringLiteral("wieder eingeblendet"));
  }

  T.Progress(QStringLiteral("    · Vorschau-Zustand"));
  const QString preview = T.OutFile(QStringLiteral("vorschau.pdf"));
  FvWriteSelfTestPdf(preview);
  LoadFile(*d, preview);
  const QString black = QStringLiteral("Black");
  const QString cyan = QStringLiteral("Cyan");
  T.Check(!d->Preview() && d->Overprint() && d->InkLimit() == 0 && d->InkVisible(black) && d->InkVisible(cyan),
          QStringLiteral("Vorgaben: Vorschau aus, Überdrucken an, alle Farben"));
  // With the preview off, the ink, overprint and limit changes that follow are stored, but the
  // version must still equal this value at the end.
  int32_t v = d->Version();
  d->SetInkVisible(black, false);
  T.Check(!d->InkVisible(black) && d->InkVisible(cyan), QStringLiteral("Schwarz ausgeblendet"));
  d->SetOverprint(false);
  d->SetInkLimit(280);
  T.Check(!d->Overprint() && d->InkLimit() == 280, QStringLiteral("Überdrucken aus, Grenze 280 %"));
  T.Check(d->Version() == v, QStringLiteral("ohne Vorschau kein Neuzeichnen"));
  d->SetPreview(true);
  T.Check(d->Preview() && d->Version() > v, QStringLiteral("Vorschau an"));
  // Taken again because switching the preview on raised the version; setting the same state once
  // more must not.
  v = d->Version();
  d->SetPreview(true);
  T.Check(d->Version() == v, QStringLiteral("unveränderte Vorschau: kein Neuzeichnen"));
  // From here the preview is on, so each changed setting must raise the version. The version is
  // read again before each setter, so every check covers just one of them.
  d->SetInkVisible(black, true);
  T.Check(d->InkVisible(black) && d->Version() > v, QStringLiteral("Farbe in der Vorschau: neu gezeichnet"));
  v = d->Version();
  d->SetOverprint(true);
  T.Check(d->Overprint() && d->Version() > v, QStringLiteral("Überdrucken in der Vorschau: neu gezeichnet"));
  v = d->Version();
  d->SetInkLimit(0);
  T.Check(d->InkLimit() == 0 && d->Version() > v, QStringLiteral("Grenze in der Vorschau: neu gezeichnet"));
  d->SetPreview(false);
  T.Check(!d->Preview() && !d->Modified(), QStringLiteral("Vorschau aus, Datei unverändert"));

  T.Progress(QStringLiteral("    · Vorschau-Ansicht"));
  {
    // Puts the document's preview settings back and then destroys the view, on an exception as
    // well. The view is also a child of the main form, and deleting it here takes it off that
    // form. The document was declared earlier and so outlives this guard.
    struct TViewGuard {
      TfvDocument& Doc;
      std::unique_ptr<TfvPageView> View;
      ~TViewGuard()
      {
        Doc.SetInkLimit(0);
        Doc.SetPreview(false);
        View.reset();
      }
    } g{*d, std::make_unique<TfvPageView>()};
    TfvPageView& view = *g.View;
    view.setParent(T.Form());
    view.setGeometry(40, 160, 420, 320);
    view.show();
    view.raise();
    T.Wait(50);
    view.SetDocument(d.get());
    view.RenderVisibleNow();
    T.Wait(50);
    // The visible part of the page, without a strip at the right and bottom of the view and
    // without the page's own edge. With a view of 420 x 320 it reaches at most from (3, 3) to
    // (397, 297).
    const QRectF area =
        view.PageRect(0).intersected(QRectF(0, 0, view.width() - 20, view.height() - 20)).adjusted(3, 3, -3, -3);
    // Counts dark and green pixels in the area and renders anew first if asked. The first call
    // skips that, as the view has just been rendered.
    auto probe = [&](int& ADark, int& AGreen, bool ARender) {
      if (ARender) {
        view.RenderVisibleNow();
        T.Wait(50);
      }
      CountPixels(view, area, ADark, AGreen);
    };
    int dn = 0, gn = 0, dp = 0, dc = 0, gl = 0, unused = 0;
    probe(dn, gn, false);
    // The state part above ended with the preview off, all inks visible, overprint on and no
    // limit, so this picture shows the preview with its defaults.
    d->SetPreview(true);
    probe(dp, unused, true);
    // Cyan alone stays visible. The text must lose its dark pixels if it is drawn with the hidden
    // inks.
    for (const char* ink : {"Magenta", "Yellow", "Black"}) d->SetInkVisible(QString::fromLatin1(ink), false);
    probe(dc, unused, true);
    for (const char* ink : {"Magenta", "Yellow", "Black"}) d->SetInkVisible(QString::fromLatin1(ink), true);
    // The inks are visible again before the limit is set, so the green marks measure the full ink
    // coverage.
    d->SetInkLimit(50);
    probe(unused, gl, true);
    T.Log() << QStringLiteral("  Ausgabevorschau: dunkle Punkte normal %1, Vorschau %2, nur Cyan %3; grün ohne/mit Grenze %4/%5")
                   .arg(dn)
                   .arg(dp)
                   .arg(dc)
                   .arg(gn)
                   .arg(gl);
    T.Check(dp > 50, QStringLiteral("Vorschau mit allen Farben zeigt den Text (%1)").arg(dp));
    // Fewer than a quarter of the dark pixels may remain: with 200 in the full preview, 49 pass
    // and 50 fail.
    T.Check(4 * dc < dp, QStringLiteral("nur Cyan: kein dunkler Text mehr (%1/%2)").arg(dc).arg(dp));
    // The count from the normal view is the baseline, so green that belongs to the page itself is
    // not taken for a mark.
    T.Check(gn + 20 < gl, QStringLiteral("Farbauftrag über 50 % grün markiert (%1)").arg(gl));
  }

  T.Progress(QStringLiteral("    · XFA"));
  const QString xfa = T.OutFile(QStringLiteral("xfa-dynamisch.pdf"));
  WriteAll(xfa, XfaTestPdf());
  LoadFile(*d, xfa);
  T.Check(d->XfaKind() == TpdfXfaKind::xkDynamic, QStringLiteral("dynamisches XFA erkannt"));
  // Returns the number of pages laid out. The form stops being XFA in the process, so the kind
  // drops to none.
  const int32_t n = d->RenderDynamicXfa();
  T.Check(n >= 1 && d->XfaKind() == TpdfXfaKind::xkNone, QStringLiteral("XFA in %1 Seite(n) umgesetzt").arg(n));
  T.Check(d->Modified() && d->CanUndo(), QStringLiteral("als Änderung, rückgängig machbar"));
  bool customer = false;
  // The full name may carry the names of parent fields, so it is searched for the part, while the
  // value has to match exactly.
  for (const TpdfField& field : PdfReadFields(*d->Pdf()))
    customer = customer || (field.FullName.contains(QStringLiteral("Kunde")) && field.Value == u"Beispiel AG");
  T.Check(customer, QStringLiteral("Feld „Kunde“ mit den XFA-Daten"));
  const QString heading = d->Pdf()->PageCount() >= 1 ? PageTextOf(*d, 0) : QString();
  T.Check(heading.contains(QStringLiteral("Selbsttest-Formular")),
          QStringLiteral("Kopfzeile der Seitenvorlage: ") + heading.left(80));
  // The laid-out form for outside readers.
  WriteAll(T.OutFile(QStringLiteral("xfa-umgesetzt.pdf")), d->SaveToBytes());
  // The laid-out form is saved before this line, because one undo step brings back the dynamic
  // XFA.
  d->Undo();
  T.Check(d->XfaKind() == TpdfXfaKind::xkDynamic, QStringLiteral("Rückgängig: wieder dynamisches XFA"));
  const QString plain = T.OutFile(QStringLiteral("ohne-xfa.pdf"));
  FvWriteSelfTestPdf(plain);
  LoadFile(*d, plain);
  // A PDF without XFA is no error: the call returns 0.
  T.Check(d->RenderDynamicXfa() == 0, QStringLiteral("ohne XFA: nichts umgesetzt"));
}

void FvCaseMedia(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  // No player may start: a recording opener stands in for the desktop while the case runs.
  QStringList opened;
  // The opener keeps a reference to the list, so it must be replaced before the list goes away.
  FvSetMediaOpener([&opened](const QString& AFile) { opened << AFile; });
  struct TOpenerGuard {
    // Declared after the list, the guard is destroyed before it, on an exception too. No opener
    // with a dangling reference is left behind.
    ~TOpenerGuard() { FvSetMediaOpener({}); }
  } guard;
  // The MIME type decides, without regard to case, and the name counts only when the type is
  // empty. So film.mp4 without a type gives .mp4, and programm.exe with video/mp4 gives .mp4 as
  // well. An empty extension means not playable. The labels hold umlauts and are read as UTF-8.
  const struct {
    const char* Mime;
    const char* Name;
    const char* Ext;
    const char* Label;
  } rows[] = {
      {"video/mp4", "", ".mp4", "MP4-Video"},
      {"AUDIO/MPEG", "", ".mp3", "MP3 (Groß-/Kleinschreibung egal)"},
      {"application/x-msdownload", "", "", "Programmdatei wird nicht abgespielt"},
      {"", "film.mp4", ".mp4", "ohne MIME-Typ: aus der Dateiendung abgeleitet"},
      {"", "programm.exe", "", "unbekannte Endung: nicht abspielbar"},
      {"video/mp4", "programm.exe", ".mp4", "Endung nur aus dem MIME-Typ, nie aus dem Namen im PDF"},
  };
  for (const auto& row : rows) {
    TpdfMediaItem m;
    m.MimeType = QString::fromLatin1(row.Mime);
    m.FileName = QString::fromLatin1(row.Name);
    T.Check(FvMediaExtension(m) == QLatin1String(row.Ext), QString::fromUtf8(row.Label));
  }
  T.Progress(QStringLiteral("    · Media: einfügen"));
  TpdfDocument pdf;
  // The new document needs a page before media can be placed on it; this one is A4 in points.
  pdf.InsertPage(0, TpdfRect{0, 0, 595.28, 841.89});
  PdfInsertMedia(pdf, 0, TpdfRect{100, 400, 300, 520}, QStringLiteral("clip.mp4"),
                 QByteArray("....ftypisom erfundene Videodaten fuer den Selbsttest"));
  T.Progress(QStringLiteral("    · Media: auflisten"));
  const std::vector<TpdfMediaItem> items = PdfMediaItems(pdf);
  T.Check(items.size() == 1 && items[0].Embedded && FvMediaExtension(items[0]) == u".mp4",
          QStringLiteral("eingebettetes Video: .mp4"));
  T.Progress(QStringLiteral("    · Media: Wiedergabe ablehnen"));
  if (items.size() == 1) {
    // True only when playing raises the area's Exception; anything else thrown passes through.
    auto refuses = [&pdf](const TpdfMediaItem& AItem) {
      try {
        FvPlayMedia(pdf, AItem);
      } catch (const Exception&) {
        return true;
      }
      return false;
    };
    // Each copy differs from the embedded video in one property, so a refusal can be traced to
    // that property: here the embedding, below the MIME type.
    TpdfMediaItem external = items[0];
    external.Embedded = false;
    T.Check(refuses(external), QStringLiteral("externes Medium wird nicht abgespielt"));
    TpdfMediaItem unknown = items[0];
    unknown.MimeType = QStringLiteral("application/x-msdownload");
    T.Check(refuses(unknown), QStringLiteral("unbekanntes Format wird nicht abgespielt"));
  }
  // Linux: the desktop's opener was never asked.
  T.Check(opened.isEmpty(), QStringLiteral("kein Abspielprogramm gestartet: ") + opened.join(QStringLiteral(", ")));
}
