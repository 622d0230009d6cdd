/*
 * Runs the preflight: document rules once, then boxes, annotations and content page by page, each
 * page followed by an ink coverage check if a raster function and a limit are given. PdfPreflight
 * is the way in and uses a new TPreflight for each run. The checks return nothing; they report
 * through AddIssue, which merges repeats into FIssues. FPage tells it where a finding belongs: -1
 * for the document, otherwise the page index, so it must be set before a check runs.
 */
#include "pdf/prepress/Folvane.Preflight.h"

#include "pdf/core/Folvane.Progress.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/text/Folvane.Icc.h"
#include "platform/rtl/FvRtl.Format.h"

#include <cmath>

namespace {

// A missing entry and one that is not a string both give an empty text, which the callers treat as
// not present.
QString InfoText(TpdfDocument& ADoc, TpdfDict* AInfo, QAnyStringView AKey)
{
  if (auto* s = PdfAs<TpdfString>(PdfDictGet(ADoc, AInfo, AKey))) return s->AsText();
  return QString();
}

// Inner reaches outside outer by more than 0.01 on some edge.
bool Outside(const TpdfRect& AInner, const TpdfRect& AOuter)
{
  // Example with an outer left edge of 10: an inner edge at 9.995 still counts as inside, one at
  // 9.98 does not.
  return AInner.Left < AOuter.Left - 0.01 || AInner.Bottom < AOuter.Bottom - 0.01 || AInner.Right > AOuter.Right + 0.01 ||
         AInner.Top > AOuter.Top + 0.01;
}

// "0.#" with a full stop.
QString OneDecimal(double AValue)
{
  // Examples: 12.36 becomes 12.4, and 12.04 becomes 12.0 and then 12. QString::number ignores the
  // system locale, hence the full stop.
  QString s = QString::number(std::nearbyint(AValue * 10) / 10, 'f', 1);
  if (s.endsWith(u".0")) s.chop(2);
  return s;
}

}  // namespace

TPreflight::TPreflight(TpdfDocument& ADocument, const TpdfPreflightOptions& AOptions)
    : FDoc(ADocument), FOpt(AOptions)
{
}

TPreflight::~TPreflight() = default;

// Issues with the same code, page and text become one entry whose Count goes up. Severity and the
// fixable flag are not part of the key, so those of the first report stay. A number inside the
// text therefore splits issues that would otherwise be merged.
void TPreflight::AddIssue(TpdfPreflightSeverity ASeverity, const QString& ACode, const QString& AText, bool AFixable,
                          int32_t APage)
{
  // -2 stands for the page being checked at the moment; other values are taken as given, with -1
  // for the document.
  const int32_t page = APage == -2 ? FPage : APage;
  // The zero characters keep the parts apart. Without them, code A1 on page 2 and code A on page
  // 12 would both start with A12.
  const QString key = ACode + QChar(0) + QString::number(page) + QChar(0) + AText;
  auto it = FIssueIndex.find(key);
  if (it != FIssueIndex.end()) {
    ++FIssues[size_t(it.value())].Count;
    return;
  }
  // The size before the insertion is the position of the new entry. Positions are stored rather
  // than pointers, since the vector may move its entries as it grows.
  FIssueIndex.insert(key, int32_t(FIssues.size()));
  FIssues.push_back(TpdfPreflightIssue{ASeverity, ACode, page, 1, AText, AFixable});
}

// Meant for one call per object: FIssues and the index are not cleared here, so a second run would
// raise the counts of the first.
std::vector<TpdfPreflightIssue> TPreflight::Run(const TpdfPlateRaster& ARaster)
{
  FPage = -1;
  CheckDocument();
  const int32_t count = FDoc.PageCount();
  // The ink check renders plates for each page, so it runs only with a raster function and a limit
  // above 0.
  const bool inkCheck = ARaster && FOpt.MaxInk > 0;
  // The inks are the document's: collected once for all pages.
  std::vector<TpdfInk> inks;
  if (inkCheck) inks = PdfCollectInks(FDoc);
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    CheckPage(i);
    if (!inkCheck) continue;
    const TpdfInkCoverage c = PdfInkCoverageOf(inks, i, FOpt.InkDpi, FOpt.MaxInk, ARaster);
    // The half percent matches the rounding in the message. With a limit of 300, a maximum of
    // 300.4 passes, while 300.6 is reported as 301, so the text does not claim 300 to be above
    // 300.
    if (c.MaxTotal > FOpt.MaxInk + 0.5)
      AddIssue(psWarning, QStringLiteral("INK.TOTAL"),
               FvFormat(QStringLiteral("Gesamtfarbauftrag bis %d %% (Grenze %d %%, %s %% der Fläche darüber)."),
                        {int64_t(std::nearbyint(c.MaxTotal)), int64_t(std::nearbyint(FOpt.MaxInk)), OneDecimal(c.OverLimit)}),
               false, i);
  }
  return FIssues;
}

// Encryption and output intent are looked at for every target version. PDF/E-1 then follows its
// own rules and leaves before those for PDF/X.
void TPreflight::CheckDocument()
{
  FPage = -1;
  if (FDoc.IsEncrypted())
    AddIssue(IsX() ? psError : psWarning, QStringLiteral("DOC.ENCRYPT"), QStringLiteral("Dokument ist verschlüsselt."), true);
  CheckOutputIntents();
  if (FOpt.Version == pxE1) {
    CheckPdfE();
    return;
  }
  if (IsX()) CheckXDocument();
}

// Judges each output intent of type GTS_PDFX and passes over other types, such as those for PDF/A.
// A document that has only other types is reported like one with none.
void TPreflight::CheckOutputIntents()
{
  TpdfDict* catalog = FDoc.Catalog();
  bool found = false;
  if (TpdfArray* intents = PdfDictArray(FDoc, catalog, u"OutputIntents")) {
    for (int32_t i = 0; i < intents->Count(); ++i) {
      TpdfDict* oi = PdfResolveDict(FDoc, intents->GetItem(i));
      if (!oi || PdfResolveName(FDoc, oi->Get(u"S"), QString()) != u"GTS_PDFX") continue;
      found = true;
      const QString oiCode = QStringLiteral("OI.PROFILE");
      if (TpdfStream* profile = PdfResolveStream(FDoc, oi->Get(u"DestOutputProfile"))) {
        // The tests form a chain, so a profile gets at most one of these errors. Example: an RGB
        // monitor profile in X-1a is reported for its colour space, and its device class is not
        // mentioned.
        std::unique_ptr<TpdfIccProfile> icc = TpdfIccProfile::Load(FDoc.StreamData(profile));
        if (!icc)
          AddIssue(psError, oiCode, QStringLiteral("Das Profil der Ausgabebedingung ist nicht lesbar."), true);
        else if (FOpt.Version == pxX1a && icc->ColorSpace() != u"CMYK" && icc->ColorSpace() != u"GRAY")
          AddIssue(psError, oiCode, QStringLiteral("PDF/X-1a verlangt eine CMYK- oder Graustufen-Ausgabebedingung."), true);
        else if (IsX() && icc->DeviceClass() != u"prtr")
          AddIssue(psError, oiCode,
                   QStringLiteral("Das Profil der Ausgabebedingung ist kein Ausgabeprofil (Klasse prtr)."), true);
      } else if (PdfIsX4Family(FOpt.Version)) {
        // The X-4 family needs the profile itself; a registry name does not make up for it.
        AddIssue(psError, oiCode, Name() + QStringLiteral(" verlangt ein eingebettetes Ausgabeprofil."), true);
      } else if (IsX1a3()) {
        // X-1a and X-3 may name a registered printing condition in place of a profile; a
        // RegistryName that is not empty is enough here.
        auto* reg = PdfAs<TpdfString>(FDoc.Resolve(oi->Get(u"RegistryName")));
        if (!reg || reg->AsText().isEmpty())
          AddIssue(psError, oiCode, QStringLiteral("Ausgabebedingung ohne Profil und ohne registrierte Kennung."), true);
      }
      // Required with and without a profile, so it stands outside the chain above.
      auto* id = PdfAs<TpdfString>(FDoc.Resolve(oi->Get(u"OutputConditionIdentifier")));
      if (!id || id->AsText().isEmpty())
        AddIssue(IsX() ? psError : psWarning, QStringLiteral("OI.ID"),
                 QStringLiteral("Ausgabebedingung ohne Kennung (OutputConditionIdentifier)."), true);
    }
  }
  if (!found) {
    if (IsX())
      AddIssue(psError, QStringLiteral("OI.MISSING"), QStringLiteral("Keine PDF/X-Ausgabebedingung (OutputIntent)."), true);
    else
      AddIssue(psInfo, QStringLiteral("OI.MISSING"), QStringLiteral("Keine Ausgabebedingung (Druckprofil) angegeben."),
               true);
  }
}

// The place of the required entries depends on the version: X-1a and X-3 carry their
// identification in the info dictionary, the later ones in XMP, and X-6 also takes title, trapping
// and dates from XMP.
void TPreflight::CheckXDocument()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* info = PdfInfoDict(FDoc, false);
  const QString xmp = TpdfMetadata::XmpOf(FDoc);
  // Identification.
  if (IsX1a3()) {
    // Any text that is not empty passes; whether it names the version being checked is not
    // compared.
    if (InfoText(FDoc, info, u"GTS_PDFXVersion").isEmpty())
      AddIssue(psError, QStringLiteral("X.VERSION"), QStringLiteral("Kennzeichnung GTS_PDFXVersion fehlt im Dokumentinfo."),
               true);
  } else {
    const QString id = PdfXmpProperty(xmp, kPdfXmpPdfxIdNs, QStringLiteral("pdfxid"), QStringLiteral("GTS_PDFXVersion"));
    // Compares the beginning only, so longer forms of the name pass: with PDF/X-4 as base name,
    // PDF/X-4p is accepted.
    if (!id.startsWith(PdfXBaseVersionName(FOpt.Version)))
      AddIssue(psError, QStringLiteral("X.VERSION"),
               QStringLiteral("Kennzeichnung pdfxid:GTS_PDFXVersion (") + PdfXBaseVersionName(FOpt.Version) +
                   QStringLiteral(") fehlt in den XMP-Metadaten."),
               true);
  }
  // Metadata.
  if (FOpt.Version == pxX6) {
    // Trimmed first, so a title made of blanks counts as missing.
    if (TpdfMetadata::XmpValue(xmp, QStringLiteral("dc:title")).trimmed().isEmpty())
      AddIssue(psError, QStringLiteral("X.TITLE"), QStringLiteral("Dokumenttitel (dc:title) fehlt in den XMP-Metadaten."), true);
    const QString trapped = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdf:Trapped")).trimmed();
    // Unknown is a legal value in PDF, but it fails here just like a missing one.
    if (trapped != u"True" && trapped != u"False")
      AddIssue(psError, QStringLiteral("X.TRAPPED"), QStringLiteral("Überfüllungsangabe pdf:Trapped muss True oder False sein."),
               true);
    if (TpdfMetadata::XmpValue(xmp, QStringLiteral("xmp:CreateDate")).trimmed().isEmpty() ||
        TpdfMetadata::XmpValue(xmp, QStringLiteral("xmp:ModifyDate")).trimmed().isEmpty())
      AddIssue(psError, QStringLiteral("X.DATES"), QStringLiteral("Erstellungs- oder Änderungsdatum fehlt in den XMP-Metadaten."),
               true);
  } else {
    if (InfoText(FDoc, info, u"Title").isEmpty())
      AddIssue(psError, QStringLiteral("X.TITLE"), QStringLiteral("Dokumenttitel fehlt."), true);
    // In the info dictionary Trapped is a name object, not a string, so InfoText would not find
    // it.
    const QString trapped = PdfResolveName(FDoc, PdfDictGet(FDoc, info, u"Trapped"), QString());
    if (trapped != u"True" && trapped != u"False")
      AddIssue(psError, QStringLiteral("X.TRAPPED"), QStringLiteral("Überfüllungsschlüssel (Trapped) muss True oder False sein."),
               true);
    // Tests that the keys are there; the date values are not read. Without an info dictionary both
    // count as missing.
    if (!info || !info->Has(u"CreationDate") || !info->Has(u"ModDate"))
      AddIssue(psError, QStringLiteral("X.DATES"), QStringLiteral("Erstellungs- oder Änderungsdatum fehlt."), true);
  }
  // PDF/VT.
  if (FOpt.Version == pxVT1) {
    if (PdfXmpProperty(xmp, kPdfXmpPdfvtIdNs, QStringLiteral("pdfvtid"), QStringLiteral("GTS_PDFVTVersion")).isEmpty())
      AddIssue(psError, QStringLiteral("VT.VERSION"),
               QStringLiteral("Kennzeichnung pdfvtid:GTS_PDFVTVersion fehlt in den XMP-Metadaten."), true);
    if (PdfDictDict(FDoc, catalog, u"DPartRoot")) {
      const int32_t count = FDoc.PageCount();
      for (int32_t i = 0; i < count; ++i)
        if (!FDoc.GetPage(i)->Dict()->Has(u"DPart")) {
          // Reports the first page without a document part and stops. As the page number is in the
          // text, going on would add an entry of its own for each further page.
          AddIssue(psError, QStringLiteral("VT.DPART"),
                   FvFormat(QStringLiteral("Seite %d gehört zu keinem Dokumentteil (DPart)."), {i + 1}), true);
          break;
        }
    } else {
      AddIssue(psError, QStringLiteral("VT.DPART"), QStringLiteral("PDF/VT verlangt eine Dokumentteil-Struktur (DPartRoot)."),
               true);
    }
  }
  // PDF version.
  const int32_t version = PdfParseVersion(FDoc.Version());
  // The version is compared as a two-digit number, 1.4 as 14 and 2.0 as 20. Thus 1.7 is 17 and too
  // high for X-4 and VT-1, whose limit is 16, yet too low for X-6, which needs at least 20.
  if (IsX1a3() && version > 14)
    AddIssue(psError, QStringLiteral("X.PDFVERSION"),
             FvFormat(QStringLiteral("PDF-Version %s; %s erlaubt höchstens 1.4."), {FDoc.Version(), Name()}), true);
  else if ((FOpt.Version == pxX4 || FOpt.Version == pxVT1) && version > 16)
    AddIssue(psError, QStringLiteral("X.PDFVERSION"),
             FvFormat(QStringLiteral("PDF-Version %s; %s erlaubt höchstens 1.6."), {FDoc.Version(), Name()}), true);
  else if (FOpt.Version == pxX6 && version < 20)
    AddIssue(psError, QStringLiteral("X.PDFVERSION"),
             FvFormat(QStringLiteral("PDF-Version %s; PDF/X-6 verlangt PDF 2.0."), {FDoc.Version()}), true);
  // Layers, forms and scripts.
  if (IsX1a3() && catalog && catalog->Has(u"OCProperties"))
    AddIssue(psError, QStringLiteral("X.OC"),
             QStringLiteral("Ebenen (optionale Inhalte) sind in ") + Name() + QStringLiteral(" nicht erlaubt."), true);
  // An AcroForm without fields is not reported. The finding is a warning; form fields inside the
  // trim area are judged again, and more strictly, by CheckAnnotations.
  TpdfArray* fields = PdfDictArray(FDoc, PdfDictDict(FDoc, catalog, u"AcroForm"), u"Fields");
  if (fields && fields->Count() > 0)
    AddIssue(psWarning, QStringLiteral("X.FORMS"), QStringLiteral("Formularfelder werden im Druck fixiert."), true);
  TpdfDict* names = PdfDictDict(FDoc, catalog, u"Names");
  if (names && names->Has(u"JavaScript"))
    AddIssue(psError, QStringLiteral("X.JS"), QStringLiteral("JavaScript ist in PDF/X nicht erlaubt."), true);
}

// The rules of PDF/E-1, run in place of those in CheckXDocument. A missing title and embedded
// files are reported below the level of an error.
void TPreflight::CheckPdfE()
{
  TpdfDict* catalog = FDoc.Catalog();
  const QString xmp = TpdfMetadata::XmpOf(FDoc);
  if (xmp.isEmpty()) AddIssue(psError, QStringLiteral("E.XMP"), QStringLiteral("PDF/E verlangt XMP-Metadaten."), true);
  // Searches for E-1 within the value, so text before or after it does not matter.
  if (!PdfXmpProperty(xmp, kPdfXmpPdfeNs, QStringLiteral("pdfe"), QStringLiteral("ISO_PDFEVersion")).contains(u"E-1"))
    AddIssue(psError, QStringLiteral("E.VERSION"),
             QStringLiteral("Kennzeichnung pdfe:ISO_PDFEVersion (PDF/E-1) fehlt in den XMP-Metadaten."), true);
  if (PdfParseVersion(FDoc.Version()) > 16)
    AddIssue(psError, QStringLiteral("E.PDFVERSION"),
             FvFormat(QStringLiteral("PDF-Version %s; PDF/E-1 erlaubt höchstens 1.6."), {FDoc.Version()}), true);
  if (InfoText(FDoc, PdfInfoDict(FDoc, false), u"Title").isEmpty())
    AddIssue(psWarning, QStringLiteral("E.TITLE"), QStringLiteral("Dokumenttitel fehlt."), true);
  TpdfDict* names = PdfDictDict(FDoc, catalog, u"Names");
  if (names && names->Has(u"JavaScript"))
    AddIssue(psError, QStringLiteral("E.JS"), QStringLiteral("JavaScript ist in PDF/E-1 nicht erlaubt."), true);
  if (names && names->Has(u"EmbeddedFiles"))
    AddIssue(psInfo, QStringLiteral("E.FILES"), QStringLiteral("Dokument enthält eingebettete Dateien."), false);
}

// Sets the page for AddIssue and gives the content scan a fresh budget and an empty form cache.
// Without the reset, a page that ran out of budget would stop the content scan of the pages after
// it.
void TPreflight::CheckPage(int32_t APage)
{
  FPage = APage;
  FPageWork = 0;
  FPageOut = false;
  FFormData.clear();
  TpdfPage* page = FDoc.GetPage(APage);
  const TpdfRect media = page->MediaBox();
  const TpdfRect crop = page->CropBox();
  // The rectangles below fall back to the crop box, so they cannot show whether a box was really
  // given. These flags keep that apart.
  const bool hasTrim = page->InheritedValue(u"TrimBox") != nullptr;
  const bool hasArt = page->InheritedValue(u"ArtBox") != nullptr;
  const bool hasBleed = page->InheritedValue(u"BleedBox") != nullptr;
  const TpdfRect trim = TpdfRect::FromArray(PdfAs<TpdfArray>(page->InheritedValue(u"TrimBox")), crop);
  const TpdfRect bleed = TpdfRect::FromArray(PdfAs<TpdfArray>(page->InheritedValue(u"BleedBox")), crop);
  if (IsX()) {
    // PDF/X wants exactly one of TrimBox and ArtBox: neither gives BOX.TRIM, both give
    // BOX.TRIMART.
    if (!hasTrim && !hasArt)
      AddIssue(psError, QStringLiteral("BOX.TRIM"), QStringLiteral("Endformatrahmen (TrimBox) fehlt."), true);
    if (hasTrim && hasArt)
      AddIssue(psError, QStringLiteral("BOX.TRIMART"), QStringLiteral("TrimBox und ArtBox dürfen nicht beide vorhanden sein."),
               true);
  } else if (!hasTrim) {
    AddIssue(psInfo, QStringLiteral("BOX.TRIM"), QStringLiteral("Kein Endformatrahmen (TrimBox); es gilt der Seitenrahmen."),
             true);
  }
  if (hasTrim && Outside(trim, media))
    AddIssue(psError, QStringLiteral("BOX.MEDIA"), QStringLiteral("Endformat liegt außerhalb des Medienrahmens."), true);
  // Needs both boxes to be present; otherwise the trim box would be measured against the crop box
  // standing in for the bleed box.
  if (hasTrim && hasBleed && Outside(trim, bleed))
    AddIssue(psError, QStringLiteral("BOX.BLEED"), QStringLiteral("Endformat liegt außerhalb des Anschnittrahmens."), true);
  if (!IsX() && !hasBleed)
    AddIssue(psInfo, QStringLiteral("BOX.NOBLEED"), QStringLiteral("Kein Anschnitt (BleedBox) angegeben."), true);

  CheckGroup(PdfDictDict(FDoc, page->Dict(), u"Group"));
  // Without a TrimBox, annotations are judged against the visible page.
  CheckAnnotations(page, hasTrim ? trim : crop);

  QByteArray content;
  TpdfDict* resources = nullptr;
  // If the content cannot be read, just its scan is dropped. The box and annotation findings stay,
  // and Run still does the ink check for the page.
  try {
    content = page->ContentData();
    resources = page->Resources();
  } catch (const Exception& e) {
    AddIssue(psWarning, QStringLiteral("CONTENT"), QStringLiteral("Seiteninhalt nicht lesbar: ") + e.Message(), false);
    return;
  }
  // The scan starts in the page's own space, where one unit is 1/72 inch. The line width and
  // resolution checks rely on that.
  CheckContent(content, resources, TpdfMatrix::Identity(), 0);
  // Frees the decoded streams before the ink check and the next page.
  FFormData.clear();
}

// Reports annotations that reach into ATrim. The text is the same for each, so three comments on a
// page give one issue with a count of 3.
void TPreflight::CheckAnnotations(TpdfPage* APage, const TpdfRect& ATrim)
{
  TpdfArray* annots = PdfAs<TpdfArray>(FDoc.Resolve(APage->Dict()->Get(u"Annots")));
  if (!annots) return;
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfDict* a = PdfAs<TpdfDict>(FDoc.Resolve(annots->GetItem(i)));
    if (!a) continue;
    const QString subtype = PdfResolveName(FDoc, a->Get(u"Subtype"), QString());
    // Printer marks and trap networks belong to print production, and popups and links add nothing
    // to the printed page.
    if (subtype == u"PrinterMark" || subtype == u"TrapNet" || subtype == u"Popup" || subtype == u"Link") continue;
    const TpdfRect rect = TpdfRect::FromArray(PdfAs<TpdfArray>(FDoc.Resolve(a->Get(u"Rect"))), TpdfRect{});
    // Intersection of annotation and trim area. Edges that merely touch do not count: a note from
    // 100 to 200 beside a trim area ending at 100 gives a width of 0, and one further out a
    // negative width.
    const TpdfRect overlap{std::max(rect.Left, ATrim.Left), std::max(rect.Bottom, ATrim.Bottom),
                           std::min(rect.Right, ATrim.Right), std::min(rect.Top, ATrim.Top)};
    if (overlap.Width() <= 0 || overlap.Height() <= 0) continue;
    if (IsX())
      AddIssue(psError, QStringLiteral("ANNOT"),
               QStringLiteral("Kommentare oder Formularfelder im Endformat sind in PDF/X nicht erlaubt."), true);
    else
      AddIssue(psWarning, QStringLiteral("ANNOT"),
               QStringLiteral("Kommentare oder Formularfelder im Endformat (werden ggf. nicht gedruckt)."), true);
  }
}

// The checker lives for this one call, so neither issues nor the list of fonts already seen carry
// over to the next. An empty ARaster leaves out the ink check.
std::vector<TpdfPreflightIssue> PdfPreflight(TpdfDocument& ADocument, const TpdfPreflightOptions& AOptions,
                                             const TpdfPlateRaster& ARaster)
{
  TPreflight p(ADocument, AOptions);
  return p.Run(ARaster);
}
