// The converter's steps for annotations and the interactive form: allowed types, flags,
// actions, one normal appearance each, missing appearances drawn, and form appearances rebuilt.
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"
#include "pdf/write/Folvane.Writer.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t kMaxFormNodes = 100000;
// Bounds the climb through Parent links, which could otherwise run in a circle.
constexpr int32_t kMaxParentWalk = 50;
// Bit values of the annotation's F entry: position n in the PDF specification has the value
// 2^(n-1), so NoView at position 6 is 32 and ToggleNoView at position 9 is 256.
constexpr int64_t kFlagInvisible = 1;
constexpr int64_t kFlagHidden = 2;
constexpr int64_t kFlagPrint = 4;
constexpr int64_t kFlagNoView = 32;
constexpr int64_t kFlagToggleNoView = 256;

// The lists begin and end with a comma, so that each name, the first and the last included, stands
// between two commas. Keep that form when adding a type.
const QString kAllowedPart1 = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Highlight,Underline,Squiggly,StrikeOut,Stamp,Ink,Popup,Widget,PrinterMark,"
    "TrapNet,");
const QString kAllowedPart23 = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,"
    "Popup,FileAttachment,Widget,PrinterMark,TrapNet,Watermark,Redact,");
const QString kAllowedPart4E = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,"
    "Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,3D,RichMedia,");
const QString kAllowedPart4 = QStringLiteral(
    ",Text,Link,FreeText,Line,Square,Circle,Polygon,PolyLine,Highlight,Underline,Squiggly,StrikeOut,Stamp,Caret,Ink,"
    "Popup,Widget,PrinterMark,TrapNet,Watermark,Redact,Projection,");

// Gives nullptr when the target is no dictionary, so callers test one pointer instead of existence
// and type separately.
TpdfDict* ResolveDict(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfDict>() : nullptr;
}

TpdfArray* ResolveArray(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfArray>() : nullptr;
}

double ResolvedNumber(TpdfDocument& ADoc, TpdfObject* AObject, double ADefault)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  const TpdfNumber* n = o != nullptr ? o->As<TpdfNumber>() : nullptr;
  return n != nullptr ? n->Value() : ADefault;
}

// A missing or unusable Rect array falls back to the zero rectangle, which the callers then treat
// like an annotation without area.
TpdfRect RectOf(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  return TpdfRect::FromArray(ResolveArray(ADoc, AAnnot->Get(u"Rect")), TpdfRect{0, 0, 0, 0});
}

}  // namespace

// Created on first use and shared by the form filler and the annotation canvases. As long as
// neither has asked for fonts the pointer stays empty, and ConvertAnnotations has nothing to
// finish.
TpdfWriterFonts* TConverter::WriterFonts()
{
  if (!FWriterFonts) FWriterFonts = std::make_unique<TpdfWriterFonts>();
  return FWriterFonts.get();
}

// Works in two passes: first it strips actions from the field tree, then it reads the fields and
// rebuilds appearances. It has to run before ConvertAnnotations, which finishes the fonts used
// here and draws something for widgets that still have no appearance.
void TConverter::ConvertForm()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* form = catalog != nullptr ? ResolveDict(FDoc, catalog->Get(u"AcroForm")) : nullptr;
  if (form == nullptr) return;
  TpdfObject* need = FDoc.Resolve(form->Get(u"NeedAppearances"));
  // Read before the entry is removed, because the rebuild decision further down depends on it.
  const bool needAppearances = need != nullptr && need->As<TpdfBool>() != nullptr && need->As<TpdfBool>()->Value();
  form->Remove(u"NeedAppearances");
  if (form->Has(u"XFA")) {
    form->Remove(u"XFA");
    Note(QStringLiteral("XFA-Formulardaten entfernt; es gilt das AcroForm."));
  }
  std::vector<TpdfDict*> stack;
  std::unordered_set<const TpdfDict*> seen;
  if (TpdfArray* fields = ResolveArray(FDoc, form->Get(u"Fields")))
    for (int32_t i = 0; i < fields->Count(); ++i)
      if (TpdfDict* d = ResolveDict(FDoc, fields->GetItem(i))) stack.push_back(d);
  int32_t visited = 0;
  while (!stack.empty() && visited < kMaxFormNodes) {
    // An explicit stack instead of recursion, so deeply nested Kids cannot exhaust the call stack.
    TpdfDict* node = stack.back();
    stack.pop_back();
    // Kids that lead back are treated once.
    if (!seen.insert(node).second) continue;
    ++visited;
    if (node->Has(u"AA")) {
      node->Remove(u"AA");
      Note(QStringLiteral("Zusatzaktionen (/AA) entfernt."));
    }
    if (node->Has(u"A")) {
      // A widget loses its action without being asked; for other nodes FilterAction decides, and a
      // false result removes the action.
      if (node->NameValue(u"Subtype") == u"Widget" || !FilterAction(node->Get(u"A"), 0)) node->Remove(u"A");
    }
    if (TpdfArray* kids = ResolveArray(FDoc, node->Get(u"Kids")))
      for (int32_t i = 0; i < kids->Count(); ++i)
        if (TpdfDict* d = ResolveDict(FDoc, kids->GetItem(i))) stack.push_back(d);
  }

  const std::vector<TpdfField> fields = PdfReadFields(FDoc);
  TpdfFormFiller filler(&FDoc, WriterFonts());
  for (const TpdfField& f : fields) {
    bool rebuild = false;
    for (const TpdfWidget& w : f.Widgets) {
      TpdfDict* ap = w.Dict != nullptr ? ResolveDict(FDoc, w.Dict->Get(u"AP")) : nullptr;
      // One widget without a normal appearance is enough to rebuild the field, since the filler is
      // addressed by field name and not by widget.
      if (ap == nullptr || !ap->Has(u"N")) rebuild = true;
    }
    if (!rebuild && needAppearances)
      rebuild = f.FieldType == ftText || f.FieldType == ftCombo || f.FieldType == ftList;
    if (!rebuild) continue;
    // The try block covers a single field, so a failure is noted and the remaining fields are
    // still processed.
    try {
      switch (f.FieldType) {
      case ftText: filler.SetText(f.FullName, f.Value); break;
      case ftCheckBox: filler.SetChecked(f.FullName, f.Checked()); break;
      case ftRadio: filler.SetRadio(f.FullName, f.Value); break;
      case ftCombo:
      case ftList: filler.SetChoice(f.FullName, f.Value); break;
      // Other field types are not drawn here; their widgets without an appearance are left to
      // ConvertAnnotations.
      default: break;
      }
    } catch (const Exception& e) {
      Note(QStringLiteral("Erscheinungsbild für Feld \"") + f.FullName + QStringLiteral("\" nicht erzeugbar: ") +
           e.Message());
    }
  }
}

// Each annotation passes through the same order: type check, flags, colours, actions, reduction of
// AP to one N entry, and finally drawing when no AP is left. The drawing test relies on the
// reduction having removed unusable AP entries first.
void TConverter::ConvertAnnotations()
{
  const QString& allowed = FPart == 1   ? kAllowedPart1
                           : FPart < 4  ? kAllowedPart23
                           : FLevel == u'E' ? kAllowedPart4E
                                            : kAllowedPart4;
  int32_t drawn = 0;
  for (int32_t p = 0; p < FDoc.PageCount(); ++p) {
    TpdfArray* annots = FDoc.GetPage(p)->Annotations(false);
    if (annots == nullptr) continue;
    // Runs backwards because Delete(i) moves the later elements down; the indexes still to be
    // visited stay valid.
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* a = ResolveDict(FDoc, annots->GetItem(i));
      if (a == nullptr) {
        annots->Delete(i);
        continue;
      }
      const QString subtype = a->NameValue(u"Subtype");
      if (!PdfInCommaList(allowed, subtype)) {
        // The file has to be taken over before the deletion, as the annotation dictionary leads to
        // it. Parts 2 and 3 list FileAttachment as allowed and never get here with it; in part 1
        // the annotation is dropped without taking over its file.
        if (FPart == 4 && subtype == u"FileAttachment") AttachFromAnnotation(a);
        annots->Delete(i);
        Note(QStringLiteral("Anmerkungen der Art ") + subtype +
             QStringLiteral(" entfernt (in dieser PDF/A-Variante nicht erlaubt)."));
        continue;
      }
      const int64_t flags = std::llround(ResolvedNumber(FDoc, a->Get(u"F"), 0));
      // Popups are exempt from the deletion; for them the hiding bits are just cleared below.
      if (subtype != u"Popup" && (flags & (kFlagHidden | kFlagNoView)) != 0) {
        annots->Delete(i);
        Note(QStringLiteral("Versteckte Anmerkungen entfernt."));
        continue;
      }
      // Bits not named here survive: F 320 (ToggleNoView 256 and 64) becomes 68, that is 64 plus
      // Print 4.
      a->PutInt(QStringLiteral("F"),
                (flags | kFlagPrint) & ~(kFlagInvisible | kFlagHidden | kFlagNoView | kFlagToggleNoView));
      if (FPart == 1) {
        a->Remove(u"CA");
        // The trailing space belongs to the value: ICC colour space signatures have four
        // characters. PDF/A-1 permits C and IC only with an RGB output profile.
        if (FOutputCS != u"RGB ") {
          a->Remove(u"C");
          a->Remove(u"IC");
        }
      }
      if (a->Has(u"AA")) {
        a->Remove(u"AA");
        Note(QStringLiteral("Zusatzaktionen (/AA) entfernt."));
      }
      if (a->Has(u"A")) {
        if (subtype == u"Widget") {
          a->Remove(u"A");
          Note(QStringLiteral("Aktionen an Formularfeldern entfernt."));
        } else if (!FilterAction(a->Get(u"A"), 0)) {
          a->Remove(u"A");
        }
      }
      // FT is inheritable, so a widget that is one of several kids often has it only on an
      // ancestor. The climb ends at the first node that names a type.
      QString ft = a->NameValue(u"FT");
      TpdfDict* up = a;
      for (int32_t k = 0; ft.isEmpty() && k < kMaxParentWalk; ++k) {
        up = ResolveDict(FDoc, up->Get(u"Parent"));
        if (up == nullptr) break;
        ft = up->NameValue(u"FT");
      }
      if (TpdfDict* ap = ResolveDict(FDoc, a->Get(u"AP"))) {
        // Only N may stay in the appearance dictionary, so entries such as R and D go. The loop
        // runs backwards because removal shifts the indexes.
        for (int32_t k = ap->Count() - 1; k >= 0; --k)
          if (ap->GetKey(k) != u"N") ap->Remove(ap->GetKey(k));
        TpdfObject* n = FDoc.Resolve(ap->Get(u"N"));
        if (n == nullptr || n->IsNull()) {
          // With AP gone, the annotation counts as having no appearance and may get one drawn
          // below.
          a->Remove(u"AP");
        } else if (subtype == u"Widget" && ft == u"Btn" && n->As<TpdfStream>() != nullptr) {
          // AS is set before the state dictionary is built, so that the state name and AS agree.
          // With AS /Yes and N 12 0 R the result is N << /Yes 12 0 R >>; without AS both become
          // On.
          if (!a->Has(u"AS")) a->PutName(QStringLiteral("AS"), QStringLiteral("On"));
          auto states = std::make_unique<TpdfDict>();
          states->Put(a->NameValue(u"AS", QStringLiteral("On")), ap->Extract(u"N"));
          ap->Put(QStringLiteral("N"), std::move(states));
        } else if (TpdfDict* states = n->As<TpdfDict>(); states != nullptr && !(subtype == u"Widget" && ft == u"Btn")) {
          int32_t chosen = -1;
          const int32_t as = states->IndexOf(a->NameValue(u"AS"));
          if (as >= 0 && FDoc.Resolve(states->GetValueAt(as)) != nullptr &&
              FDoc.Resolve(states->GetValueAt(as))->As<TpdfStream>() != nullptr)
            chosen = as;
          for (int32_t k = 0; chosen < 0 && k < states->Count(); ++k) {
            TpdfObject* v = FDoc.Resolve(states->GetValueAt(k));
            if (v != nullptr && v->As<TpdfStream>() != nullptr) chosen = k;
          }
          if (chosen < 0) a->Remove(u"AP");
          else ap->Put(QStringLiteral("N"), states->GetValueAt(chosen)->Clone());
        }
      }
      if (ResolveDict(FDoc, a->Get(u"AP")) != nullptr) continue;
      const TpdfRect r = RectOf(FDoc, a);
      const bool zero = r.Width() == 0 && r.Height() == 0;
      // Part 1 gets drawn appearances for widgets only. The later parts need one for each type
      // except Popup and Link, unless the rectangle is a single point, that is, both sides are 0.
      const bool wanted = FPart == 1 ? subtype == u"Widget" : subtype != u"Popup" && subtype != u"Link" && !zero;
      if (!wanted) continue;
      if (BuildAppearance(a)) {
        ++drawn;
        // A button's normal appearance must be a dictionary of states, also when drawn here.
        if (subtype == u"Widget" && ft == u"Btn") {
          if (!a->Has(u"AS")) a->PutName(QStringLiteral("AS"), QStringLiteral("On"));
          TpdfDict* ap = ResolveDict(FDoc, a->Get(u"AP"));
          auto states = std::make_unique<TpdfDict>();
          states->Put(a->NameValue(u"AS", QStringLiteral("On")), ap->Extract(u"N"));
          ap->Put(QStringLiteral("N"), std::move(states));
        }
      } else if (r.Width() == 0 || r.Height() == 0) {
        // A rectangle with one side of 0 cannot be drawn, yet is no point. Collapsing it, for
        // example [10 20 10 50] to [10 20 10 20], makes it one, for which no appearance is
        // required.
        a->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({r.Left, r.Bottom, r.Left, r.Bottom}));
      }
    }
  }
  // Noted once for the document, however many annotations were drawn.
  if (drawn > 0) Note(QStringLiteral("Fehlende Erscheinungsbilder von Anmerkungen erzeugt."));
  // Fonts of the appearances drawn here and by the form step are written now, so that the font
  // step that follows finds and embeds them like any other font.
  if (FWriterFonts) FWriterFonts->Finish();
}

// Draws on a canvas covering the annotation's Rect and stores the finished form as AP with a
// single N reference. False means a rectangle without area or a failed drawing; AP is set only
// after FinishForm has succeeded, so a failure leaves the annotation's entries as they were. Types
// without a branch, Widget among them, get a form with no shapes or text in it.
bool TConverter::BuildAppearance(TpdfDict* AAnnot)
{
  const TpdfRect r = RectOf(FDoc, AAnnot);
  if (r.Width() <= 0 || r.Height() <= 0) return false;
  const QString subtype = AAnnot->NameValue(u"Subtype");
  double cr = 0, cg = 0, cb = 0, ir = 0, ig = 0, ib = 0;
  const bool hasC = PdfColorToRgb(ResolveArray(FDoc, AAnnot->Get(u"C")), cr, cg, cb);
  const bool hasIC = PdfColorToRgb(ResolveArray(FDoc, AAnnot->Get(u"IC")), ir, ig, ib);
  double w = 1;
  TpdfDict* bs = ResolveDict(FDoc, AAnnot->Get(u"BS"));
  TpdfArray* border = ResolveArray(FDoc, AAnnot->Get(u"Border"));
  // The W entry of BS takes precedence over the third element of Border; [0 0 3] gives 3, and with
  // neither the width is 1.
  if (bs != nullptr && bs->Has(u"W")) w = ResolvedNumber(FDoc, bs->Get(u"W"), 1);
  else if (border != nullptr && border->Count() > 2) w = ResolvedNumber(FDoc, border->GetItem(2), 1);
  try {
    TpdfCanvas canvas(WriterFonts(), &FDoc, r);
    canvas.SetLineWidth(w);
    if (hasC) {
      canvas.SetStrokeColor(cr, cg, cb);
      canvas.SetFillColor(cr, cg, cb);
    }
    // A stroke is centred on its path, so the path moves inward by half the line width to keep the
    // outer edge inside the rectangle.
    const TpdfRect inner = r.Inflate(-w / 2);
    QString text;
    if (subtype == u"Square" || subtype == u"Circle") {
      // Replaces the fill colour set from C. Without IC the shape is not filled at all, and
      // without C it has no outline.
      if (hasIC) canvas.SetFillColor(ir, ig, ib);
      const bool stroke = hasC && w > 0;
      if (stroke || hasIC) {
        if (subtype == u"Square") canvas.Rectangle(inner, hasIC, stroke);
        else canvas.Ellipse(inner, hasIC, stroke);
      }
    } else if (subtype == u"Line") {
      TpdfArray* l = ResolveArray(FDoc, AAnnot->Get(u"L"));
      if (l != nullptr && l->Count() >= 4 && w > 0)
        canvas.Line(l->NumberAt(0, 0), l->NumberAt(1, 0), l->NumberAt(2, 0), l->NumberAt(3, 0));
    } else if (subtype == u"Ink" || subtype == u"PolyLine" || subtype == u"Polygon") {
      std::vector<TpdfArray*> paths;
      if (subtype == u"Ink") {
        if (TpdfArray* ink = ResolveArray(FDoc, AAnnot->Get(u"InkList")))
          for (int32_t k = 0; k < ink->Count(); ++k)
            if (TpdfArray* path = ResolveArray(FDoc, ink->GetItem(k))) paths.push_back(path);
      } else if (TpdfArray* v = ResolveArray(FDoc, AAnnot->Get(u"Vertices"))) {
        paths.push_back(v);
      }
      for (TpdfArray* path : paths) {
        // An odd trailing number is ignored: 7 numbers give 3 points and 2 segments.
        const int32_t points = path->Count() / 2;
        for (int32_t k = 0; k + 1 < points; ++k)
          canvas.Line(path->NumberAt(2 * k, 0), path->NumberAt(2 * k + 1, 0), path->NumberAt(2 * k + 2, 0),
                      path->NumberAt(2 * k + 3, 0));
        // Closes the outline from the last point to the first, which takes at least 3 points (6
        // numbers); two points would only retrace their one segment.
        if (subtype == u"Polygon" && path->Count() > 5)
          canvas.Line(path->NumberAt(2 * points - 2, 0), path->NumberAt(2 * points - 1, 0), path->NumberAt(0, 0),
                      path->NumberAt(1, 0));
      }
    } else if (subtype == u"Text") {
      if (!hasC) canvas.SetFillColor(1, 0.9, 0.3);
      canvas.SetStrokeColor(0, 0, 0);
      canvas.SetLineWidth(0.5);
      canvas.Rectangle(r.Inflate(-0.5), true, true);
    } else if (subtype == u"FreeText") {
      text = AAnnot->TextValue(u"Contents");
      if (w > 0) canvas.Rectangle(inner, false, true);
    } else if (subtype == u"Stamp") {
      text = AAnnot->NameValue(u"Name", QStringLiteral("Stamp"));
      if (!hasC) canvas.SetStrokeColor(0.8, 0, 0);
      // Stamps use a fixed width of 2 whatever the border entries say, hence the fixed inset of 1.
      canvas.SetLineWidth(2);
      canvas.Rectangle(r.Inflate(-1), false, true);
    } else if (subtype == u"Highlight" || subtype == u"Underline" || subtype == u"StrikeOut" ||
               subtype == u"Squiggly") {
      if (!hasC) {
        canvas.SetStrokeColor(1, 1, 0);
        canvas.SetFillColor(1, 1, 0);
      }
      // Lets the marked text show through. ConvertAnnotations asks for no highlight drawing in
      // part 1, where transparency is forbidden.
      if (subtype == u"Highlight") canvas.SetOpacity(0.35);
      TpdfArray* quads = ResolveArray(FDoc, AAnnot->Get(u"QuadPoints"));
      // A quadrilateral takes 8 numbers; an incomplete group at the end is skipped.
      for (int32_t k = 0; quads != nullptr && k + 8 <= quads->Count(); k += 8) {
        // Reduces the four corners to their bounding box, so the order in which the file lists
        // them does not matter. Slanted quadrilaterals thus become upright boxes.
        double x0 = quads->NumberAt(k, 0), x1 = x0, y0 = quads->NumberAt(k + 1, 0), y1 = y0;
        for (int32_t j = 1; j < 4; ++j) {
          x0 = std::min(x0, quads->NumberAt(k + 2 * j, 0));
          x1 = std::max(x1, quads->NumberAt(k + 2 * j, 0));
          y0 = std::min(y0, quads->NumberAt(k + 2 * j + 1, 0));
          y1 = std::max(y1, quads->NumberAt(k + 2 * j + 1, 0));
        }
        const double h = y1 - y0;
        if (subtype == u"Highlight") {
          canvas.Rectangle(TpdfRect{x0, y0, x1, y1}, true, false);
        } else {
          canvas.SetLineWidth(std::max(0.5, h / 14));
          // For a box from 100 to 114 the line has width 1 and lies at 107 for StrikeOut and at
          // 101.4 for Underline. Squiggly is drawn as the same straight line as Underline.
          const double y = subtype == u"StrikeOut" ? (y0 + y1) / 2 : y0 + h / 10;
          canvas.Line(x0, y, x1, y);
        }
      }
    }
    // Only FreeText and Stamp set a text. It is drawn last, so it lies on top of the frame, and in
    // black whatever C says.
    if (!text.isEmpty()) {
      canvas.SetFillColor(0, 0, 0);
      // The size is 0.6 of the height, held between 6 and 12: a height of 15 gives 9, 50 gives 12
      // and 5 gives 6.
      canvas.SetFont(WriterFonts()->System(QStringLiteral("Helvetica")), std::min(12.0, std::max(6.0, 0.6 * r.Height())));
      canvas.TextBox(r.Inflate(-2), text, taLeft, 1.2);
    }
    const int32_t num = canvas.FinishForm();
    auto ap = std::make_unique<TpdfDict>();
    ap->PutRef(QStringLiteral("N"), num, 0);
    AAnnot->Put(QStringLiteral("AP"), std::move(ap));
    return true;
  } catch (const Exception& e) {
    Note(QStringLiteral("Erscheinungsbild einer Anmerkung nicht erzeugbar: ") + e.Message());
    return false;
  }
}

// Follows FS and EF to the embedded stream and adds it to the document's attachments. It returns
// silently when one of these steps finds nothing usable; the caller deletes the annotation in
// either case.
void TConverter::AttachFromAnnotation(TpdfDict* AAnnot)
{
  TpdfDict* fs = ResolveDict(FDoc, AAnnot->Get(u"FS"));
  TpdfDict* ef = fs != nullptr ? ResolveDict(FDoc, fs->Get(u"EF")) : nullptr;
  if (ef == nullptr) return;
  TpdfObject* o = FDoc.Resolve(ef->Get(u"F"));
  // UF is tried when F is missing or leads to something other than a stream.
  if (o == nullptr || o->As<TpdfStream>() == nullptr) o = FDoc.Resolve(ef->Get(u"UF"));
  TpdfStream* stream = o != nullptr ? o->As<TpdfStream>() : nullptr;
  if (stream == nullptr) return;
  QString name = fs->TextValue(u"UF");
  if (name.isEmpty()) name = fs->TextValue(u"F", QStringLiteral("Anhang"));
  // Needed besides the default above, which does not cover an F entry that is present but empty.
  if (name.isEmpty()) name = QStringLiteral("Anhang");
  const QString subtype = stream->Dict()->NameValue(u"Subtype");
  // The type stored with the stream is used only if it has the form of a MIME type; otherwise the
  // file name decides.
  const QString mime = PdfIsMimeType(subtype) ? subtype : PdfMimeTypeOf(name);
  PdfAddAttachment(FDoc, name, FDoc.StreamData(stream), mime, fs->TextValue(u"Desc"), afrUnspecified, true);
  Note(QStringLiteral("Datei der Anmerkung \"") + name + QStringLiteral("\" als Dokumentanhang übernommen."));
}

// Compares each popup's Parent with the annotations still listed on the same page, so it has to
// run after ConvertAnnotations has deleted what is not allowed.
void TConverter::RemoveOrphanPopups()
{
  for (int32_t p = 0; p < FDoc.PageCount(); ++p) {
    TpdfArray* annots = FDoc.GetPage(p)->Annotations(false);
    if (annots == nullptr) continue;
    // Filled completely before anything is deleted, since a popup may stand before or after its
    // parent in the array.
    std::unordered_set<const TpdfDict*> onPage;
    for (int32_t i = 0; i < annots->Count(); ++i)
      if (TpdfDict* d = ResolveDict(FDoc, annots->GetItem(i))) onPage.insert(d);
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* d = ResolveDict(FDoc, annots->GetItem(i));
      if (d == nullptr || d->NameValue(u"Subtype") != u"Popup") continue;
      TpdfDict* parent = ResolveDict(FDoc, d->Get(u"Parent"));
      // A popup whose Parent does not lead to a dictionary is kept; only one whose parent exists
      // but is not on this page goes.
      if (parent != nullptr && onPage.count(parent) == 0) annots->Delete(i);
    }
  }
}
