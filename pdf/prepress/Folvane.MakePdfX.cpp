/*
 * Turns a document in place into PDF/X, or PDF/E for pxE1. PdfMakePdfX reworks the content first
 * (forms, annotations, fonts, colours, transparency), then the document's entries (page boxes,
 * output intent, metadata, version). A preflight of that result decides whether a second metadata
 * save adds the conformance claim. The steps build on each other: colours are converted after
 * forms and comments have been flattened, and transparency is rasterized after that. The returned
 * log, in German, tells what was done or found; the changes stay even when the claim is withheld.
 */
#include "pdf/prepress/Folvane.MakePdfX.h"

#include "pdf/annot/Folvane.Comments.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/pdfa/Folvane.PdfA.Icc.h"
#include "pdf/prepress/Folvane.CmykConvert.h"
#include "pdf/prepress/Folvane.FlattenRegions.h"
#include "pdf/prepress/Folvane.Preflight.h"
#include "pdf/prepress/Folvane.Rasterize.h"
#include "pdf/text/Folvane.Icc.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {

// Points per millimetre, about 2.835; a bleed of 3 mm is 8.5 points.
constexpr double kMm = 72.0 / 25.4;

// Both arguments go in unescaped, so they must be well-formed XML already. The empty rdf:about
// means the document itself.
QString Description(const QString& ANamespaces, const QString& AProps)
{
  return QStringLiteral("<rdf:Description rdf:about=\"\" ") + ANamespaces + QLatin1Char('>') + AProps +
         QStringLiteral("</rdf:Description>");
}

// The text written as the version claim, which for the X-4 family is the base version's name and
// can differ from the PdfXVersionName used in log lines.
QString VersionText(TpdfXVersion AVersion)
{
  return PdfIsX4Family(AVersion) ? PdfXBaseVersionName(AVersion) : PdfXVersionName(AVersion);
}

double NowUtc() { return FvDateTimeFromQt(QDateTime::currentDateTimeUtc()); }

// The descriptions of the current packet that the metadata fields and this conversion do not
// write (an invoice's schema, extension schemas), so that saving keeps them.
QString ForeignDescriptions(TpdfDocument& ADoc)
{
  static const QStringList kOwn = {QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("http://ns.adobe.com/xap/1.0/"),
                                   QStringLiteral("http://ns.adobe.com/pdf/1.3/"), QStringLiteral("http://www.aiim.org/pdfa/ns/id/"),
                                   QStringLiteral("http://www.aiim.org/pdfua/ns/id/"), QLatin1String(kPdfXmpPdfxIdNs),
                                   QLatin1String(kPdfXmpPdfxNs), QLatin1String(kPdfXmpPdfvtIdNs), QLatin1String(kPdfXmpPdfeNs)};
  // Matches a self-closing description or one with content. The dot has to match line breaks, as
  // packets are usually spread over many lines.
  static const QRegularExpression re(QStringLiteral("<rdf:Description\\b[^>]*?(/>|>.*?</rdf:Description>)"),
                                     QRegularExpression::DotMatchesEverythingOption);
  QString kept;
  const QString xmp = TpdfMetadata::XmpOf(ADoc);
  for (auto it = re.globalMatch(xmp); it.hasNext();) {
    const QString d = it.next().captured(0);
    bool own = false;
    // The quotes on both sides compare the whole namespace, so a longer one that merely begins
    // like an own one stays foreign. Old PDF/X, PDF/A, PDF/UA and PDF/E claims count as own and
    // are not carried over.
    for (const QString& ns : kOwn) own = own || d.contains(QLatin1Char('"') + ns + QLatin1Char('"'));
    if (!own) kept += d;
  }
  return kept;
}

// Fills what the metadata needs before a save. It assigns XmpExtra, so callers append their own
// descriptions after this call, never before. A title already in the document wins over the one in
// the options.
void PrepareMetadata(TpdfMetadata& AMeta, TpdfDocument& ADoc, const TpdfMakeXOptions& AOptions)
{
  AMeta.Load(ADoc);
  AMeta.XmpExtra = ForeignDescriptions(ADoc);
  if (AMeta.Title.isEmpty()) AMeta.Title = AOptions.Title.isEmpty() ? QStringLiteral("Dokument") : AOptions.Title;
  if (AMeta.CreationDate == 0) AMeta.CreationDate = NowUtc();
}

// Gives pages the boxes PDF/X asks for: a TrimBox or an ArtBox but not both, and a BleedBox when a
// bleed is wanted and none exists.
void PageBoxes(TpdfDocument& ADoc, double ABleedMm)
{
  const int32_t count = ADoc.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    TpdfPage* page = ADoc.GetPage(i);
    TpdfDict* d = page->Dict();
    const bool hasTrim = page->InheritedValue(u"TrimBox") != nullptr;
    const bool hasArt = page->InheritedValue(u"ArtBox") != nullptr;
    // With both present the TrimBox is the one that stays.
    if (hasTrim && hasArt) d->Remove(u"ArtBox");
    const TpdfRect crop = page->CropBox();
    if (!hasTrim && !hasArt) d->Put(QStringLiteral("TrimBox"), crop.ToArray());
    if (ABleedMm > 0 && !page->InheritedValue(u"BleedBox")) {
      // A page that has just an ArtBox gets its bleed from the crop box. The result is cut at the
      // media box, so a trim as large as the media leaves no room and the bleed equals the media
      // box.
      const TpdfRect trim = TpdfRect::FromArray(PdfAs<TpdfArray>(page->InheritedValue(u"TrimBox")), crop);
      d->Put(QStringLiteral("BleedBox"), trim.Inflate(ABleedMm * kMm).Intersect(page->MediaBox()).ToArray());
    }
  }
  ADoc.InvalidatePages();
}

// Writes the PDF/X output intent with its embedded profile and rebuilds the intent array around
// it. AChannels must be the component count of AProfile, since it becomes N of the profile stream.
void OutputIntent(TpdfDocument& ADoc, const TpdfMakeXOptions& AOptions, const QByteArray& AProfile, int32_t AChannels)
{
  auto stream = std::make_unique<TpdfStream>();
  PdfSetStreamData(stream.get(), AProfile, true);
  stream->Dict()->PutInt(QStringLiteral("N"), AChannels);
  const int32_t profile = ADoc.AddObject(std::move(stream));
  auto intent = std::make_unique<TpdfDict>();
  intent->PutName(QStringLiteral("Type"), QStringLiteral("OutputIntent"));
  intent->PutName(QStringLiteral("S"), QStringLiteral("GTS_PDFX"));
  intent->PutText(QStringLiteral("OutputCondition"), AOptions.OutputCondition);
  // The identifier is never left empty; Custom is the value for a condition that is not from a
  // registry.
  intent->PutText(QStringLiteral("OutputConditionIdentifier"),
                  AOptions.OutputConditionIdentifier.isEmpty() ? QStringLiteral("Custom") : AOptions.OutputConditionIdentifier);
  if (!AOptions.RegistryName.isEmpty()) intent->PutText(QStringLiteral("RegistryName"), AOptions.RegistryName);
  intent->PutText(QStringLiteral("Info"), AOptions.OutputCondition);
  intent->PutRef(QStringLiteral("DestOutputProfile"), profile, 0);
  auto intents = std::make_unique<TpdfArray>();
  intents->Add(PdfAddRef(ADoc, std::move(intent)));
  TpdfDict* catalog = ADoc.Catalog();
  if (TpdfArray* old = PdfDictArray(ADoc, catalog, u"OutputIntents")) {
    for (int32_t i = 0; i < old->Count(); ++i) {
      TpdfDict* d = PdfResolveDict(ADoc, old->GetItem(i));
      // Earlier PDF/X intents are dropped, as the new one replaces them. Others, such as one for
      // PDF/A, stay but point to the new profile, because PDF/A wants intents with a profile to
      // share a single one.
      if (!d || PdfResolveName(ADoc, d->Get(u"S"), QString()) == u"GTS_PDFX") continue;
      // Must come before the Clone: for an intent stored directly in the array the copy would
      // otherwise carry the old profile.
      d->PutRef(QStringLiteral("DestOutputProfile"), profile, 0);
      intents->Add(old->GetItem(i)->Clone());
    }
  }
  // Comes last, since the loop above still reads the old array.
  catalog->Put(QStringLiteral("OutputIntents"), std::move(intents));
}

// The errors a preflight of the result still finds, the identification rules aside.
std::vector<TpdfPreflightIssue> RemainingErrors(TpdfDocument& ADoc, TpdfXVersion AVersion, const TpdfPlateRaster& ARaster)
{
  std::vector<TpdfPreflightIssue> errors;
  // The conversion writes its claim only after this check, so a missing version mark is expected
  // here and must not block it.
  for (const TpdfPreflightIssue& i : PdfPreflight(ADoc, TpdfPreflightOptions::Create(AVersion), ARaster))
    if (i.Severity == psError && i.Code != u"X.VERSION" && i.Code != u"VT.VERSION") errors.push_back(i);
  return errors;
}

}  // namespace

// Covers the document-level scripts in the name tree and a script run on opening. An OpenAction
// that is a destination or another kind of action stays.
void PdfRemoveJavaScript(TpdfDocument& ADocument, QStringList& ALog)
{
  TpdfDict* catalog = ADocument.Catalog();
  if (TpdfDict* names = PdfDictDict(ADocument, catalog, u"Names"); names && names->Has(u"JavaScript")) {
    names->Remove(u"JavaScript");
    ALog << QStringLiteral("JavaScript entfernt.");
  }
  TpdfDict* open = PdfDictDict(ADocument, catalog, u"OpenAction");
  if (open && PdfResolveName(ADocument, open->Get(u"S"), QString()) == u"JavaScript") {
    catalog->Remove(u"OpenAction");
    ALog << QStringLiteral("JavaScript-Startaktion entfernt.");
  }
}

// Goes through the object numbers, not the page tree, and so also reaches graphics states that no
// page uses.
void PdfRemoveTransferFunctions(TpdfDocument& ADocument)
{
  const int32_t last = ADocument.MaxObjectNumber();
  for (int32_t n = 1; n <= last; ++n) {
    TpdfObject* o = nullptr;
    try {
      o = ADocument.GetObject(n);
    } catch (const EpdfError&) {
      // An object that cannot be read is passed over, so one damaged entry does not end the run.
      continue;
    }
    auto* d = PdfAs<TpdfDict>(o);
    if (!d || !(d->Has(u"TR") || d->Has(u"TR2") || d->Has(u"HTP"))) continue;
    const QString type = PdfResolveName(ADocument, d->Get(u"Type"), QString());
    // TR has other meanings elsewhere: a soft mask dictionary of type Mask uses it for its own
    // function and must keep it. Type is optional in a graphics state, so a missing one is
    // accepted.
    if (!type.isEmpty() && type != u"ExtGState") continue;
    d->Remove(u"TR");
    d->Remove(u"TR2");
    d->Remove(u"HTP");
  }
}

// Builds the smallest document part tree PDF/VT allows here: a root node with one record that
// spans the pages. An existing tree is left alone, and a document without pages gets none.
void PdfAddDPartRoot(TpdfDocument& ADocument, QStringList& ALog)
{
  TpdfDict* catalog = ADocument.Catalog();
  const int32_t count = ADocument.PageCount();
  if (PdfDictDict(ADocument, catalog, u"DPartRoot") || count == 0) return;
  auto rootNode = std::make_unique<TpdfDict>();
  rootNode->PutName(QStringLiteral("Type"), QStringLiteral("DPart"));
  // Root and record refer to each other, so the root is added first, still without DParts, to get
  // its number. This pointer is kept to fill it in once the record has a number too.
  TpdfDict* root = rootNode.get();
  const int32_t rootNum = ADocument.AddObject(std::move(rootNode));
  auto recordNode = std::make_unique<TpdfDict>();
  recordNode->PutName(QStringLiteral("Type"), QStringLiteral("DPart"));
  recordNode->PutRef(QStringLiteral("Parent"), rootNum, 0);
  TpdfPage* first = ADocument.GetPage(0);
  recordNode->PutRef(QStringLiteral("Start"), first->Num(), 0);
  // End is written just for a range of several pages; a single page is described by Start alone.
  if (count > 1) recordNode->PutRef(QStringLiteral("End"), ADocument.GetPage(count - 1)->Num(), 0);
  const int32_t recordNum = ADocument.AddObject(std::move(recordNode));
  auto inner = std::make_unique<TpdfArray>();
  inner->Add(std::make_unique<TpdfRef>(recordNum, 0));
  auto parts = std::make_unique<TpdfArray>();
  // DParts is an array of arrays, hence the inner one around the single reference.
  parts->Add(std::move(inner));
  root->Put(QStringLiteral("DParts"), std::move(parts));
  auto dpartRoot = std::make_unique<TpdfDict>();
  dpartRoot->PutName(QStringLiteral("Type"), QStringLiteral("DPartRoot"));
  dpartRoot->PutRef(QStringLiteral("DPartRootNode"), rootNum, 0);
  // Levels count from 0 at the root, so level 1 is the record; the two names below stand for
  // levels 0 and 1 in that order.
  dpartRoot->PutInt(QStringLiteral("RecordLevel"), 1);
  auto nodeNames = std::make_unique<TpdfArray>();
  nodeNames->AddName(QStringLiteral("Document")).AddName(QStringLiteral("Record"));
  dpartRoot->Put(QStringLiteral("NodeNameList"), std::move(nodeNames));
  catalog->Put(QStringLiteral("DPartRoot"), PdfAddRef(ADocument, std::move(dpartRoot)));
  // The link back from page to part; pages and tree have to agree in both directions.
  for (int32_t i = 0; i < count; ++i) ADocument.GetPage(i)->Dict()->PutRef(QStringLiteral("DPart"), recordNum, 0);
  ALog << QStringLiteral("Dokumentteil-Struktur (ein Datensatz) angelegt.");
}

// The PDF/E path: no colour conversion, page boxes or output intent, and the claim is written in
// the one metadata save without a preflight before it.
void PdfPrepareE1(TpdfDocument& ADocument, const TpdfMakeXOptions& AOptions, QStringList& ALog)
{
  if (AOptions.EmbedFonts) ALog << PdfEmbedFonts(ADocument);
  PdfRemoveJavaScript(ADocument, ALog);
  TpdfMetadata meta;
  PrepareMetadata(meta, ADocument, AOptions);
  meta.XmpExtra += Description(QStringLiteral("xmlns:pdfe=\"") + QLatin1String(kPdfXmpPdfeNs) + QLatin1Char('"'),
                               QStringLiteral("<pdfe:ISO_PDFEVersion>PDF/E-1</pdfe:ISO_PDFEVersion>"));
  meta.Save(ADocument, true);
  // PdfParseVersion gives 16 for 1.6. A lower version is raised and a higher one lowered to it.
  if (PdfParseVersion(ADocument.Version()) != 16) ADocument.SetVersion(QStringLiteral("1.6"));
}

// Throws when no version is chosen or the output profile does not fit, in either case before
// content, boxes or metadata are changed. Without ARaster, transparent pages of X-1a and X-3 are
// merely logged.
QStringList PdfMakePdfX(TpdfDocument& ADocument, const TpdfMakeXOptions& AOptions, const TpdfPlateRaster& ARaster)
{
  const TpdfXVersion v = AOptions.Version;
  if (v == pxNone) throw EpdfError(QStringLiteral("Keine PDF/X-Version gewählt."));
  QStringList log;
  if (ADocument.IsEncrypted()) {
    ADocument.RemoveEncryption();
    log << QStringLiteral("Verschlüsselung entfernt.");
  }
  if (v == pxE1) {
    PdfPrepareE1(ADocument, AOptions, log);
    return log;
  }
  // The built-in CMYK profile steps in when the options bring none.
  const QByteArray profileData = AOptions.OutputProfile.isEmpty() ? PdfCmykIccProfile() : AOptions.OutputProfile;
  std::unique_ptr<TpdfIccProfile> profile;
  try {
    profile = TpdfIccProfile::Load(profileData);
  } catch (const std::exception&) {
    // A load that throws and one that returns null end in the same message below.
    profile.reset();
  }
  if (!profile) throw EpdfError(QStringLiteral("Das Ausgabeprofil ist nicht lesbar."));
  if (v == pxX1a && profile->ColorSpace() != u"CMYK" && profile->ColorSpace() != u"GRAY")
    throw EpdfError(QStringLiteral("PDF/X-1a verlangt ein CMYK- oder Graustufen-Ausgabeprofil."));
  const int32_t channels = profile->Channels();

  TpdfDict* catalog = ADocument.Catalog();
  // Forms are flattened before the other annotations and before fonts and colours, so that the
  // later steps work on what the fields show.
  if (catalog->Has(u"AcroForm")) {
    TpdfFormFiller filler(&ADocument);
    filler.Flatten();
    log << QStringLiteral("Formularfelder fixiert.");
  }
  if (PdfFlattenAnnotations(ADocument) > 0) log << QStringLiteral("Kommentare fixiert.");
  if (AOptions.EmbedFonts) log << PdfEmbedFonts(ADocument);
  // Gets the profile of the options, not the built-in one: when it is empty the converter falls
  // back to its complement formula, while the output intent still embeds profileData.
  if (AOptions.ConvertColors) log << PdfConvertCmyk(ADocument, AOptions.SpotsToProcess, AOptions.OutputProfile);

  // X-1a and X-3 forbid live transparency, while the later versions allow it and skip this block.
  if (v == pxX1a || v == pxX3) {
    // Rounded for the log text alone; the raster calls get the exact value.
    const int dpi = int(std::lround(AOptions.FlattenDpi));
    for (int32_t i = 0; i < ADocument.PageCount(); ++i) {
      if (!PdfPageHasTransparency(ADocument, i)) continue;
      if (AOptions.FlattenTransparency && ARaster) {
        int32_t patches = 0;
        // Patches are tried first, since they leave the rest of the page as vectors. When the
        // regions do not work out, the whole page becomes an image.
        if (PdfFlattenRegions(ADocument, i, AOptions.FlattenDpi, ARaster, patches)) {
          log << FvFormat(QStringLiteral("Seite %d: Transparenz in %d Bereichen gerastert (%d dpi), übriger Inhalt bleibt Vektor."),
                          {i + 1, patches, dpi});
        } else {
          PdfRasterizePage(ADocument, i, AOptions.FlattenDpi, ARaster);
          log << FvFormat(QStringLiteral("Seite %d mit Transparenz gerastert (%d dpi)."), {i + 1, dpi});
        }
      } else {
        log << FvFormat(QStringLiteral("Seite %d enthält Transparenz (nicht reduziert)."), {i + 1});
      }
    }
    catalog = ADocument.Catalog();
    // Layers came with PDF 1.5 and these two versions are written as 1.4. Without OCProperties no
    // layer can be switched off, so hidden ones show from now on.
    if (catalog->Has(u"OCProperties")) {
      catalog->Remove(u"OCProperties");
      log << QStringLiteral("Ebenen entfernt (alle Inhalte sichtbar).");
    }
  }
  PdfRemoveTransferFunctions(ADocument);
  PdfRemoveJavaScript(ADocument, log);
  PageBoxes(ADocument, AOptions.BleedMm);
  OutputIntent(ADocument, AOptions, profileData, channels);

  const QString versionText = VersionText(v);
  TpdfMetadata meta;
  PrepareMetadata(meta, ADocument, AOptions);
  // PDF/X wants the trapping state stated outright. It goes into the XMP here and into the info
  // dictionary below, with the same value in both.
  const QString trapping = Description(QStringLiteral("xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""),
                                       QStringLiteral("<pdf:Trapped>False</pdf:Trapped>"));
  meta.XmpExtra += trapping;
  meta.Save(ADocument, true);

  TpdfDict* info = PdfInfoDict(ADocument, true);
  info->PutName(QStringLiteral("Trapped"), QStringLiteral("False"));
  const QString stamp = DateTimeToPdfDate(NowUtc());
  if (!info->Has(u"CreationDate")) info->PutText(QStringLiteral("CreationDate"), stamp);
  if (!info->Has(u"ModDate")) info->PutText(QStringLiteral("ModDate"), stamp);
  // Claims from an earlier conversion go before the check, so a document that fails it does not
  // keep an old one.
  info->Remove(u"GTS_PDFXVersion");
  info->Remove(u"GTS_PDFXConformance");

  if (v == pxVT1) PdfAddDPartRoot(ADocument, log);
  // The 2003 editions of X-1a and X-3 build on PDF 1.4 and X-6 on PDF 2.0. The remaining versions
  // are brought to 1.6 from below or above.
  if (v == pxX1a || v == pxX3)
    ADocument.SetVersion(QStringLiteral("1.4"));
  else if (v == pxX6)
    ADocument.SetVersion(QStringLiteral("2.0"));
  else if (PdfParseVersion(ADocument.Version()) != 16)
    ADocument.SetVersion(QStringLiteral("1.6"));

  // The file claims the standard only when nothing but the claim is missing.
  const std::vector<TpdfPreflightIssue> errors = RemainingErrors(ADocument, v, ARaster);
  if (!errors.empty()) {
    for (const TpdfPreflightIssue& e : errors)
      log << (e.Page >= 0 ? FvFormat(QStringLiteral("Seite %d: %s"), {e.Page + 1, e.Text}) : e.Text);
    log << FvFormat(QStringLiteral("Keine %s-Kennzeichnung geschrieben: die Prüfung fand %d Fehler."),
                    {PdfXVersionName(v), int32_t(errors.size())});
    return log;
  }
  QString ns = QStringLiteral("xmlns:pdfxid=\"") + QLatin1String(kPdfXmpPdfxIdNs) + QStringLiteral("\" xmlns:pdfx=\"") +
               QLatin1String(kPdfXmpPdfxNs) + QLatin1Char('"');
  QString props = QStringLiteral("<pdfx:GTS_PDFXVersion>") + versionText + QStringLiteral("</pdfx:GTS_PDFXVersion>");
  // The X-4 family is identified through the pdfxid namespace; the pdfx entry is written for it as
  // well.
  if (PdfIsX4Family(v))
    props += QStringLiteral("<pdfxid:GTS_PDFXVersion>") + versionText + QStringLiteral("</pdfxid:GTS_PDFXVersion>");
  QString extra = Description(ns, props);
  // PDF/VT-1 sits on top of a PDF/X version, so its own mark comes in addition to the one above.
  if (v == pxVT1)
    extra += Description(QStringLiteral("xmlns:pdfvtid=\"") + QLatin1String(kPdfXmpPdfvtIdNs) + QLatin1Char('"'),
                         QStringLiteral("<pdfvtid:GTS_PDFVTVersion>PDF/VT-1</pdfvtid:GTS_PDFVTVersion>"));
  // Added to what the first save used, so the foreign descriptions and the trapping entry are
  // written again and not lost.
  meta.XmpExtra += extra;
  meta.Save(ADocument, false);
  info = PdfInfoDict(ADocument, true);
  // Before X-4 the claim belongs in the info dictionary too; X-4 and its relatives carry it in the
  // XMP alone.
  if (!PdfIsX4Family(v)) info->PutText(QStringLiteral("GTS_PDFXVersion"), versionText);
  if (v == pxX1a) info->PutText(QStringLiteral("GTS_PDFXConformance"), QStringLiteral("PDF/X-1a:2003"));
  return log;
}
