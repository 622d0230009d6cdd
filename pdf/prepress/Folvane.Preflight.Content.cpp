/*
 * Scans the operators of a page's content and judges what they use (line widths, colours, graphics
 * states, fonts, shadings, images, groups) against the target version in FOpt. CheckContent drives
 * this: it tracks matrix and line width, looks names up in the current resources, hands the
 * objects to the other checks and calls itself for form XObjects and tiling patterns. Findings go
 * out through AddIssue. FPageWork, FPageOut and FFormData are shared by all nesting levels of one
 * page and must be reset before its first call; FFontDone carries over from page to page.
 */
#include "pdf/prepress/Folvane.Preflight.h"

#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "platform/rtl/FvRtl.Format.h"

#include <cmath>

namespace {

const QString kContent = QStringLiteral("CONTENT");

// The part of the graphics state the checks need, saved and restored as a whole by q and Q. A line
// width of 1 is the PDF initial value.
struct TScanState {
  TpdfMatrix M;
  double LineWidth = 1;
};

// Takes six operands in a row starting at AFirst; the caller must make sure that AFirst + 5 is
// still in range.
TpdfMatrix OperandMatrix(const TpdfContentParser& AParser, int32_t AFirst)
{
  return TpdfMatrix::Create(AParser.Number(AFirst, 0), AParser.Number(AFirst + 1, 0), AParser.Number(AFirst + 2, 0),
                            AParser.Number(AFirst + 3, 0), AParser.Number(AFirst + 4, 0), AParser.Number(AFirst + 5, 0));
}

// Includes the operators that fill and stroke in one go, since their outline has a line width too.
bool IsStroke(std::string_view AOp)
{
  return AOp == "S" || AOp == "s" || AOp == "B" || AOp == "b" || AOp == "B*" || AOp == "b*";
}

}  // namespace

// Counts one operator and tells whether the scan may go on. With a limit of 3, calls one to three
// return true, the fourth sets FPageOut and reports, and later calls stop at the first test, so a
// page gets the warning once.
bool TPreflight::Work()
{
  if (FPageOut) return false;
  if (++FPageWork <= FPageWorkLimit) return true;
  FPageOut = true;
  AddIssue(psWarning, kContent,
           FvFormat(QStringLiteral("Inhalt nicht vollständig lesbar: Arbeitsgrenze der Seite erreicht (%d Operatoren)."),
                    {FPageWorkLimit}),
           false);
  return false;
}

// Decodes a form or pattern stream on first use and keeps the bytes for the rest of the page, so a
// form drawn many times is decoded once. CheckContent holds the returned reference while nested
// calls add entries, so the container must keep references valid across inserts and must not be
// cleared during a scan.
const QByteArray& TPreflight::FormData(TpdfStream* AStream)
{
  auto it = FFormData.find(AStream);
  if (it != FFormData.end()) return it->second;
  return FFormData.emplace(AStream, FDoc.StreamData(AStream)).first->second;
}

// AMatrix maps the content's own space to the page's space, in points. The depth limit ends forms
// that draw themselves, directly or in a ring. Each level has its own state and stack, so a form
// cannot change the matrix or line width of its caller.
void TPreflight::CheckContent(const QByteArray& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth)
{
  if (ADepth > kPdfPreflightMaxDepth || FPageOut) return;
  TScanState st{AMatrix, 1};
  std::vector<TScanState> stack;
  try {
    TpdfContentParser parser(AData);
    while (parser.Next()) {
      if (!Work()) return;
      const std::string_view op = parser.Operator();
      const int32_t n = parser.OperandCount();
      if (op == "q") {
        // Unbalanced saves in hostile content stay bounded by the page budget.
        stack.push_back(st);
      } else if (op == "Q") {
        // A Q without a matching q is ignored and the current state stays.
        if (!stack.empty()) {
          st = stack.back();
          stack.pop_back();
        }
      } else if (op == "cm") {
        // Counts from the end, so extra operands in front do no harm. The new matrix goes on the
        // left, as PDF defines cm: under a scale of 2, a shift by 10 moves the content by 20
        // points.
        if (n >= 6) st.M = OperandMatrix(parser, n - 6).Multiply(st.M);
      } else if (op == "w") {
        if (n >= 1) st.LineWidth = parser.Number(n - 1, 0);
      } else if (IsStroke(op)) {
        if (FOpt.MinLineWidth > 0) {
          // The root of the determinant is the mean scale of the matrix, also under rotation.
          // Example: a scale of 0.5 both ways gives a determinant of 0.25 and a factor of 0.5, so
          // a width of 0.4 prints as 0.2 pt and is reported for a minimum of 0.25. Width 0 means
          // the thinnest line the device can draw and is reported at any scale.
          const double scale = std::sqrt(std::abs(st.M.A * st.M.D - st.M.B * st.M.C));
          if (st.LineWidth == 0 || FOpt.MinLineWidth > st.LineWidth * scale)
            AddIssue(psWarning, QStringLiteral("LINE.HAIR"),
                     FvFormat(QStringLiteral("Haarlinie (dünner als %s pt)."), {PdfPrepressNumber(FOpt.MinLineWidth)}),
                     false);
        }
      } else if (op == "rg" || op == "RG") {
        // These operators select DeviceRGB by themselves, so there is no resource to look up.
        CheckColorFlags(pcfRgb, QStringLiteral("Text/Grafik"));
      } else if (op == "cs" || op == "CS") {
        // The space is judged where it is selected, whether or not something is then painted with
        // it.
        if (n >= 1) CheckColorSpace(parser.Operand(n - 1), AResources, QStringLiteral("Text/Grafik"));
      } else if (op == "gs") {
        if (n >= 1)
          CheckExtGState(PdfAs<TpdfDict>(
              FDoc.Resolve(PdfDictGet(FDoc, PdfDictDict(FDoc, AResources, u"ExtGState"), parser.Name(n - 1)))));
      } else if (op == "Tf") {
        // Tf takes the font name first and the size second, hence operand 0 and not the last one.
        if (n >= 1)
          CheckFont(PdfAs<TpdfDict>(PdfDictGet(FDoc, PdfDictDict(FDoc, AResources, u"Font"), parser.Name(0))));
      } else if (op == "sh") {
        if (n >= 1)
          CheckShading(PdfResolveDict(FDoc, PdfDictGet(FDoc, PdfDictDict(FDoc, AResources, u"Shading"), parser.Name(n - 1))),
                       AResources);
      } else if (op == "BI") {
        // An inline image arrives as a stream operand; its dictionary may use the short keys,
        // which CheckImage also reads.
        if (auto* image = PdfAs<TpdfStream>(parser.Operand(0))) CheckImage(image, st.M, AResources);
      } else if (op == "PS") {
        if (IsX())
          AddIssue(psError, QStringLiteral("PS"), QStringLiteral("PostScript-Operatoren sind in PDF/X nicht erlaubt."), true);
      } else if (op == "Do") {
        if (n < 1) continue;
        TpdfStream* x = PdfResolveStream(FDoc, PdfDictGet(FDoc, PdfDictDict(FDoc, AResources, u"XObject"), parser.Name(n - 1)));
        if (!x) continue;
        const QString subtype = PdfResolveName(FDoc, x->Dict()->Get(u"Subtype"), QString());
        if (subtype == u"Image") {
          CheckImage(x, st.M, AResources);
        } else if (subtype == u"PS") {
          if (IsX())
            AddIssue(psError, QStringLiteral("PS"), QStringLiteral("PostScript-XObjekte sind in PDF/X nicht erlaubt."), true);
        } else if (subtype == u"Form") {
          // Tested before the group and the data are touched, so a form nested too deeply is
          // passed over without being decoded.
          if (ADepth + 1 > kPdfPreflightMaxDepth) continue;
          CheckGroup(PdfDictDict(FDoc, x->Dict(), u"Group"));
          // The form matrix applies first, then the matrix in force at the Do. A form scale of 0.5
          // drawn under a scale of 4 gives 2, which the line width and resolution checks inside
          // the form then use.
          const TpdfMatrix fm = TpdfMatrix::FromArray(PdfDictArray(FDoc, x->Dict(), u"Matrix"));
          // A form without Resources of its own takes its names from the content that draws it.
          TpdfDict* res = x->Dict()->Has(u"Resources") ? PdfDictDict(FDoc, x->Dict(), u"Resources") : AResources;
          // Decoding in FormData can throw before the inner CheckContent has its own handler in
          // place. Catching here costs just this form; the outer handler would end the scan of the
          // calling content.
          try {
            CheckContent(FormData(x), res, fm.Multiply(st.M), ADepth + 1);
          } catch (const Exception& e) {
            AddIssue(psWarning, kContent, QStringLiteral("Inhalt nicht vollständig lesbar: ") + e.Message(), false);
          }
          if (FPageOut) return;
        }
      } else if (op == "scn" || op == "SCN") {
        // A name as last operand selects a pattern. Plain numbers are colour values in a space
        // that was already judged at cs or CS.
        if (n < 1 || !PdfAs<TpdfName>(parser.Operand(n - 1))) continue;
        TpdfObject* p = PdfDictGet(FDoc, PdfDictDict(FDoc, AResources, u"Pattern"), parser.Name(n - 1));
        // Tiling patterns are streams with content to scan; shading patterns are dictionaries with
        // a shading and perhaps a graphics state.
        if (auto* tiling = PdfAs<TpdfStream>(p)) {
          if (ADepth + 1 > kPdfPreflightMaxDepth) continue;
          try {
            CheckContent(FormData(tiling), PdfDictDict(FDoc, tiling->Dict(), u"Resources"), st.M, ADepth + 1);
          } catch (const Exception& e) {
            AddIssue(psWarning, kContent, QStringLiteral("Inhalt nicht vollständig lesbar: ") + e.Message(), false);
          }
          if (FPageOut) return;
        } else if (auto* shading = PdfAs<TpdfDict>(p)) {
          CheckShading(PdfDictDict(FDoc, shading, u"Shading"), AResources);
          CheckExtGState(PdfDictDict(FDoc, shading, u"ExtGState"));
        }
      }
    }
  } catch (const Exception& e) {
    // A parse error ends this level only. Findings made so far stay, and the caller goes on after
    // the form or pattern.
    AddIssue(psWarning, kContent, QStringLiteral("Inhalt nicht vollständig lesbar: ") + e.Message(), false);
  }
}

// The three tests are independent, so one colour space with several flags can raise several
// issues. ALabel becomes part of the text, which keeps the same fault in images and in text apart
// as two issues.
void TPreflight::CheckColorFlags(uint16_t AFlags, const QString& ALabel)
{
  if (AFlags & pcfRgb) {
    if (IsX())
      AddIssue(psError, QStringLiteral("COLOR.RGB"),
               ALabel + QStringLiteral(": geräteabhängiges RGB (DeviceRGB) ist in ") + Name() + QStringLiteral(" nicht erlaubt."),
               true);
    else
      AddIssue(psWarning, QStringLiteral("COLOR.RGB"), ALabel + QStringLiteral(": RGB-Farben (werden beim Druck umgerechnet)."),
               true);
  }
  // Example for Lab: an error in X-1a, no issue in the other X versions, an info outside PDF/X.
  if (AFlags & (pcfCalRgb | pcfLab | pcfIccOther)) {
    if (FOpt.Version == pxX1a)
      AddIssue(psError, QStringLiteral("COLOR.CAL"),
               ALabel + QStringLiteral(": RGB-/Lab-Farben sind in PDF/X-1a nicht erlaubt (nur CMYK, Grau, Sonderfarben)."), true);
    else if (!IsX())
      AddIssue(psInfo, QStringLiteral("COLOR.CAL"),
               ALabel + QStringLiteral(": kalibrierte RGB-/Lab-Farben (Umrechnung über die Ausgabebedingung)."), true);
  }
  if ((AFlags & (pcfIccCmyk | pcfIccGray)) && FOpt.Version == pxX1a)
    AddIssue(psError, QStringLiteral("COLOR.ICC"), ALabel + QStringLiteral(": ICC-basierte Farbräume sind in PDF/X-1a nicht erlaubt."),
             true);
}

void TPreflight::CheckColorSpace(TpdfObject* AObject, TpdfDict* AResources, const QString& ALabel)
{
  CheckColorFlags(PdfColorSpaceFlags(FDoc, AObject, AResources, 0), ALabel);
}

// Soft mask, opacity and blend mode feed one flag, so a state that uses all three raises one
// transparency issue. A null state, as from an unknown name, is ignored.
void TPreflight::CheckExtGState(TpdfDict* AState)
{
  if (!AState) return;
  bool transparent = false;
  if (TpdfObject* sm = PdfDictGet(FDoc, AState, u"SMask")) {
    auto* name = PdfAs<TpdfName>(sm);
    if (!name || name->Value() != u"None") transparent = true;
  }
  // CA is the opacity for strokes, ca for fills. A value that is not a number counts as 1, that is
  // opaque.
  for (const char* key : {"CA", "ca"})
    if (TpdfObject* v = PdfDictGet(FDoc, AState, QLatin1StringView(key))) {
      auto* num = PdfAs<TpdfNumber>(v);
      if ((num ? num->Value() : 1.0) < 1) transparent = true;
    }
  if (TpdfObject* bm = PdfDictGet(FDoc, AState, u"BM")) {
    // BM may be a list of modes in order of preference; the first entry decides, and an empty list
    // counts as no blend mode.
    if (auto* a = PdfAs<TpdfArray>(bm)) bm = a->Count() > 0 ? FDoc.Resolve(a->GetItem(0)) : nullptr;
    if (auto* name = PdfAs<TpdfName>(bm))
      if (name->Value() != u"Normal" && name->Value() != u"Compatible") transparent = true;
  }
  if (transparent) {
    if (IsX1a3())
      AddIssue(psError, QStringLiteral("TRANSP"),
               QStringLiteral("Transparenz (Deckkraft, Füllmethode oder weiche Maske) ist in ") + Name() +
                   QStringLiteral(" nicht erlaubt."),
               true);
    else
      AddIssue(psInfo, QStringLiteral("TRANSP"), QStringLiteral("Seite enthält Transparenz."), false);
  }
  // Default and Identity pass; a function or an array of functions does not. A state with both
  // keys set raises the same issue twice, which AddIssue turns into one with a count of 2.
  for (const char* key : {"TR", "TR2"}) {
    TpdfObject* v = PdfDictGet(FDoc, AState, QLatin1StringView(key));
    if (!v) continue;
    auto* name = PdfAs<TpdfName>(v);
    if (name && (name->Value() == u"Default" || name->Value() == u"Identity")) continue;
    if (IsX())
      AddIssue(psError, QStringLiteral("GS.TR"), QStringLiteral("Transferfunktionen sind in PDF/X nicht erlaubt."), true);
    else
      AddIssue(psWarning, QStringLiteral("GS.TR"), QStringLiteral("Transferfunktion im Grafikzustand."), true);
  }
  if (IsX() && AState->Has(u"HTP"))
    AddIssue(psError, QStringLiteral("GS.HTP"), QStringLiteral("Rasterweiten-Phase (HTP) ist in PDF/X nicht erlaubt."), true);
}

// Each font dictionary is judged at its first use. As FFontDone is not cleared between pages, a
// missing font used on two pages is reported for the earlier one.
void TPreflight::CheckFont(TpdfDict* AFont)
{
  if (!AFont || !FFontDone.insert(AFont).second) return;
  const QString subtype = PdfResolveName(FDoc, AFont->Get(u"Subtype"), QString());
  // The glyphs of a Type3 font are content streams inside the PDF, so there is no font file to
  // embed.
  if (subtype == u"Type3") return;
  const QString name = PdfStripSubsetPrefix(PdfResolveName(FDoc, AFont->Get(u"BaseFont"), QString()));
  TpdfDict* descriptor = nullptr;
  // A composite font has its descriptor on the descendant font, not on itself. If no descriptor is
  // found, the font counts as not embedded.
  if (subtype == u"Type0") {
    TpdfArray* kids = PdfDictArray(FDoc, AFont, u"DescendantFonts");
    if (kids && kids->Count() > 0) descriptor = PdfDictDict(FDoc, PdfResolveDict(FDoc, kids->GetItem(0)), u"FontDescriptor");
  } else {
    descriptor = PdfDictDict(FDoc, AFont, u"FontDescriptor");
  }
  // The presence of one of the three keys is enough; the font program itself is not read.
  if (descriptor && (descriptor->Has(u"FontFile") || descriptor->Has(u"FontFile2") || descriptor->Has(u"FontFile3")))
    return;
  AddIssue(FOpt.Version == pxNone ? psWarning : psError, QStringLiteral("FONT.EMBED"),
           FvFormat(QStringLiteral("Schrift „%s“ ist nicht eingebettet."), {name}), true);
}

void TPreflight::CheckGroup(TpdfDict* AGroup)
{
  if (!AGroup || PdfResolveName(FDoc, AGroup->Get(u"S"), QString()) != u"Transparency") return;
  if (IsX1a3())
    AddIssue(psError, QStringLiteral("TRANSP.GROUP"),
             QStringLiteral("Transparenzgruppen sind in ") + Name() + QStringLiteral(" nicht erlaubt."), true);
  // The group's colour space is judged in every version, also where the group itself is allowed.
  if (AGroup->Has(u"CS")) CheckColorSpace(AGroup->Get(u"CS"), nullptr, QStringLiteral("Transparenzgruppe"));
}

void TPreflight::CheckShading(TpdfDict* AShading, TpdfDict* AResources)
{
  if (!AShading) return;
  CheckColorSpace(AShading->Get(u"ColorSpace"), AResources, QStringLiteral("Verlauf"));
}

// Serves image XObjects and inline images alike, hence the lookups under long and short keys.
// Format rules come first and the resolution last, because the latter ends early for images
// without a usable size.
void TPreflight::CheckImage(TpdfStream* AImage, const TpdfMatrix& AMatrix, TpdfDict* AResources)
{
  if (!AImage) return;
  TpdfDict* d = AImage->Dict();
  // The short key is tried when the long one is missing or rounds to 0.
  auto dim = [&](QAnyStringView ALong, QAnyStringView AShort) {
    int64_t v = std::llround(PdfResolveNumber(FDoc, d->Get(ALong), 0));
    if (v == 0) v = std::llround(PdfResolveNumber(FDoc, d->Get(AShort), 0));
    return v;
  };
  const int64_t width = dim(u"Width", u"W");
  const int64_t height = dim(u"Height", u"H");
  TpdfObject* maskObj = FDoc.Resolve(d->Has(u"ImageMask") ? d->Get(u"ImageMask") : d->Get(u"IM"));
  const bool mask = PdfAs<TpdfBool>(maskObj) && PdfAs<TpdfBool>(maskObj)->Value();
  int64_t bits = std::llround(PdfResolveNumber(FDoc, d->Get(u"BitsPerComponent"), 8));
  if (d->Has(u"BPC")) bits = std::llround(PdfResolveNumber(FDoc, d->Get(u"BPC"), 8));
  QString filters;
  TpdfObject* f = FDoc.Resolve(d->Has(u"Filter") ? d->Get(u"Filter") : d->Get(u"F"));
  if (auto* name = PdfAs<TpdfName>(f)) {
    filters = name->Value();
  } else if (auto* a = PdfAs<TpdfArray>(f)) {
    // Joins the names into one text so that a single filter and a chain can be searched the same
    // way: Flate followed by JPX gives " FlateDecode JPXDecode".
    for (int32_t i = 0; i < a->Count(); ++i) filters += u' ' + PdfResolveName(FDoc, a->GetItem(i), QString());
  }
  if (IsX1a3() && filters.contains(u"JPXDecode"))
    AddIssue(psError, QStringLiteral("IMG.JPX"), QStringLiteral("JPEG-2000-Bilder sind in ") + Name() + QStringLiteral(" nicht erlaubt."),
             false);
  if (IsX1a3() && bits == 16)
    AddIssue(psError, QStringLiteral("IMG.16BIT"), QStringLiteral("16-Bit-Bilder sind in ") + Name() + QStringLiteral(" nicht erlaubt."),
             true);
  if (FOpt.Version != pxNone && (d->Has(u"OPI") || d->Has(u"Alternates")))
    AddIssue(psError, QStringLiteral("IMG.OPI"),
             QStringLiteral("OPI-Verweise und Bildalternativen sind in ") + Name() + QStringLiteral(" nicht erlaubt."), true);
  // A stencil mask has no colours of its own; it is painted in the current colour.
  if (!mask) CheckColorSpace(d->Has(u"ColorSpace") ? d->Get(u"ColorSpace") : d->Get(u"CS"), AResources, QStringLiteral("Bild"));
  if (IsX1a3() && PdfResolveStream(FDoc, d->Get(u"SMask")))
    AddIssue(psError, QStringLiteral("TRANSP.SMASK"),
             QStringLiteral("Bilder mit weicher Maske (Transparenz) sind in ") + Name() + QStringLiteral(" nicht erlaubt."), true);
  // An image fills the unit square, so the lengths of the two matrix rows are its printed width
  // and height in points, whatever the rotation.
  const double sx = std::hypot(AMatrix.A, AMatrix.B);
  const double sy = std::hypot(AMatrix.C, AMatrix.D);
  // Leaves out images no more than 1 pt wide or high, which also keeps the divisions below away
  // from zero.
  if (width <= 0 || height <= 0 || sx <= 1 || sy <= 1) return;
  // The weaker axis decides. Example: 600 x 300 pixels on 144 x 144 pt, which is 2 x 2 inches,
  // give 300 and 150 dpi, so 150 counts.
  const double dpi = std::min(double(width) / (sx / 72), double(height) / (sy / 72));
  const bool bitmap = mask || bits == 1;
  const double limit = bitmap ? FOpt.MinBitmapDpi : FOpt.MinImageDpi;
  if (limit <= 0 || dpi >= limit) return;
  // Rounded for the text alone; the comparison above uses the exact values. As the text is part of
  // the issue key, images on a page with the same rounded resolution and kind are counted
  // together.
  const int64_t shown = int64_t(std::nearbyint(dpi));
  const int64_t shownLimit = int64_t(std::nearbyint(limit));
  AddIssue(psWarning, QStringLiteral("IMG.DPI"),
           bitmap ? FvFormat(QStringLiteral("Strichbild mit nur %d dpi (empfohlen ab %d dpi)."), {shown, shownLimit})
                  : FvFormat(QStringLiteral("Bild mit nur %d dpi (empfohlen ab %d dpi)."), {shown, shownLimit}),
           false);
}
