#include "pdf/tools/Folvane.Redact.h"

#include "pdf/text/Folvane.Text.h"
#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.Format.h"

#include <memory>
#include <unordered_set>

namespace {

struct TTaken {
  int32_t Start, Length;
};

bool Overlaps(const std::vector<TTaken>& ATaken, int32_t AStart, int32_t ALength)
{
  for (const TTaken& t : ATaken)
    if (AStart < t.Start + t.Length && t.Start < AStart + ALength) return true;
  return false;
}

// Action types that run code, start programs or send or load form data.
bool IsActiveType(const QString& S)
{
  return S == u"JavaScript" || S == u"Launch" || S == u"SubmitForm" || S == u"ImportData";
}

// Whether an action, or one reached through its Next chain, is active; chains are bounded.
bool ChainIsActive(TpdfDocument& ADoc, TpdfObject* AAction, int ADepth, int& ABudget)
{
  if (ADepth > 32 || --ABudget < 0) return true;  // a chain this long is not kept
  if (auto* arr = PdfResolveArray(ADoc, AAction)) {
    for (int32_t i = 0; i < arr->Count(); ++i)
      if (ChainIsActive(ADoc, arr->GetItem(i), ADepth + 1, ABudget)) return true;
    return false;
  }
  TpdfDict* d = PdfResolveDict(ADoc, AAction);
  if (!d) return false;
  if (IsActiveType(PdfResolveName(ADoc, d->Get(u"S"), QString()))) return true;
  return d->Has(u"Next") && ChainIsActive(ADoc, d->Get(u"Next"), ADepth + 1, ABudget);
}

bool IsActiveAction(TpdfDocument& ADoc, TpdfObject* AAction)
{
  int budget = 4096;
  return ChainIsActive(ADoc, AAction, 0, budget);
}

std::vector<TpdfDict*> FormFields(TpdfDocument& ADoc, TpdfDict* AForm)
{
  std::vector<TpdfDict*> out;
  TpdfArray* fields = PdfDictArray(ADoc, AForm, u"Fields");
  if (!fields) return out;
  std::vector<TpdfObject*> stack;
  for (int32_t i = 0; i < fields->Count(); ++i) stack.push_back(fields->GetItem(i));
  std::unordered_set<TpdfDict*> seen;
  constexpr size_t kMaxFields = 200000;
  while (!stack.empty() && out.size() < kMaxFields) {
    TpdfDict* f = PdfResolveDict(ADoc, stack.back());
    stack.pop_back();
    if (!f || !seen.insert(f).second) continue;
    out.push_back(f);
    if (TpdfArray* kids = PdfDictArray(ADoc, f, u"Kids"))
      for (int32_t i = 0; i < kids->Count(); ++i) stack.push_back(kids->GetItem(i));
  }
  return out;
}

// The field type, looked up through the Parent chain.
QString FieldType(TpdfDocument& ADoc, TpdfDict* AField)
{
  TpdfDict* f = AField;
  for (int depth = 0; f && depth < 64; ++depth) {
    const QString ft = PdfResolveName(ADoc, f->Get(u"FT"), QString());
    if (!ft.isEmpty()) return ft;
    f = PdfDictDict(ADoc, f, u"Parent");
  }
  return QString();
}

}  // namespace

QString PdfRedactPatternExpr(TpdfRedactPattern P)
{
  switch (P) {
  case rpEmail: return QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})");
  case rpIban: return QStringLiteral(R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,4})?\b)");
  case rpPhone:
    return QStringLiteral(R"((?<![\d])(?:\+\d{1,3}[ \-/]?)?(?:\(?0\d{1,5}\)?[ \-/]?)\d{2,}(?:[ \-/]?\d{2,}){1,4}(?![\d]))");
  case rpDate: return QStringLiteral(R"(\b\d{1,2}\.\s?\d{1,2}\.\s?\d{2,4}\b|\b\d{4}-\d{2}-\d{2}\b)");
  case rpCardNumber: return QStringLiteral(R"(\b(?:\d{4}[ \-]?){3}\d{4}\b)");
  }
  return QString();
}

std::vector<TpdfRedactArea> PdfFindRedactAreas(TpdfDocument& ADocument, const QStringList& ATerms,
                                               TpdfRedactPatterns APatterns, bool ACaseSensitive)
{
  std::vector<TpdfRedactArea> result;
  std::vector<std::unique_ptr<TFvRegex>> patterns;
  for (int p = rpEmail; p <= rpCardNumber; ++p)
    if (APatterns & (1u << p)) {
      TFvRegexOptions o;
      o.NoEmpty = true;
      patterns.push_back(std::make_unique<TFvRegex>(PdfRedactPatternExpr(TpdfRedactPattern(p)), o));
    }
  TpdfTextExtractor extractor(&ADocument);
  for (int32_t pi = 0; pi < ADocument.PageCount(); ++pi) {
    std::unique_ptr<TpdfPageText> text = extractor.Extract(ADocument.GetPage(pi));
    std::vector<TTaken> taken;
    const auto add = [&](int32_t AStart, int32_t ALength) {
      if (ALength <= 0 || Overlaps(taken, AStart, ALength)) return;
      taken.push_back({AStart, ALength});
      TpdfRedactArea area;
      area.PageIndex = pi;
      area.Text = text->Text().mid(AStart, ALength);
      for (const TpdfQuad& q : text->QuadsFor(AStart, ALength)) {
        const TpdfRect b = q.Bounds();
        area.Rects.push_back(TpdfRect{b.Left - 0.5, b.Bottom - 0.5, b.Right + 0.5, b.Top + 0.5});
      }
      if (!area.Rects.empty()) result.push_back(std::move(area));
    };
    for (const QString& term : ATerms) {
      const QString t = term.trimmed();
      if (t.isEmpty()) continue;
      for (const TpdfTextMatch& m : text->Find(t, ACaseSensitive)) add(m.Start, m.Length);
    }
    for (const auto& re : patterns)
      for (const TFvRegexMatch& m : re->MatchAll(text->Text())) add(int32_t(m.Start), int32_t(m.Length));
  }
  return result;
}

QStringList PdfSanitize(TpdfDocument& ADocument, TpdfSanitizeParts AParts)
{
  TpdfDocument& doc = ADocument;
  QStringList log;
  TpdfDict* catalog = doc.Catalog();
  if (!catalog) return log;
  TpdfDict* names = PdfDictDict(doc, catalog, u"Names");
  const auto has = [&](TpdfSanitizePart P) { return (AParts & PdfSanitizeBit(P)) != 0; };
  const int32_t pageCount = doc.PageCount();
  const auto annotsOf = [&](int32_t APage) { return PdfDictArray(doc, doc.GetPage(APage)->Dict(), u"Annots"); };
  const auto subtypeOf = [&](TpdfObject* AAnnot) {
    TpdfDict* a = PdfResolveDict(doc, AAnnot);
    return a ? PdfResolveName(doc, a->Get(u"Subtype"), QString()) : QString();
  };
  // Removes annotations that the predicate picks, last to first, together with the pop-ups
  // that belong to them; returns how many it removed (pop-ups not counted).
  const auto removeAnnots = [&](auto APick) {
    int count = 0;
    for (int32_t p = 0; p < pageCount; ++p) {
      TpdfArray* annots = annotsOf(p);
      if (!annots) continue;
      std::unordered_set<TpdfDict*> popups;
      for (int32_t i = annots->Count() - 1; i >= 0; --i) {
        TpdfDict* a = PdfResolveDict(doc, annots->GetItem(i));
        if (!a || !APick(subtypeOf(annots->GetItem(i)))) continue;
        if (TpdfDict* popup = PdfDictDict(doc, a, u"Popup")) popups.insert(popup);
        annots->Delete(i);
        ++count;
      }
      for (int32_t i = annots->Count() - 1; i >= 0 && !popups.empty(); --i)
        if (popups.count(PdfResolveDict(doc, annots->GetItem(i)))) annots->Delete(i);
    }
    return count;
  };

  if (has(spMetadata)) {
    if (TpdfDict* info = PdfInfoDict(doc, false))
      for (const char16_t* k : {u"Title", u"Author", u"Subject", u"Keywords", u"Creator", u"Producer"})
        info->Remove(QStringView(k));
    catalog->Remove(u"Metadata");
    for (int32_t p = 0; p < pageCount; ++p) doc.GetPage(p)->Dict()->Remove(u"Metadata");
    log << QStringLiteral("Metadaten (Dokumentinfo und XMP) entfernt.");
  }
  if (has(spAttachments)) {
    int count = 0;
    if (names && names->Has(u"EmbeddedFiles")) {
      names->Remove(u"EmbeddedFiles");
      ++count;
    }
    catalog->Remove(u"AF");
    count += removeAnnots([](const QString& S) { return S == u"FileAttachment"; });
    if (count > 0) log << QStringLiteral("Dateianhänge entfernt.");
  }
  if (has(spComments)) {
    const int count = removeAnnots([](const QString& S) { return S != u"Widget" && S != u"Link"; });
    if (count > 0) log << FvFormat("%d Kommentare entfernt.", {count});
  }
  if (has(spJavaScript)) {
    int count = 0;
    const auto removeKey = [&](TpdfDict* D, QStringView AKey) {
      if (D && D->Has(AKey)) {
        D->Remove(AKey);
        ++count;
      }
    };
    if (names) removeKey(names, u"JavaScript");
    if (PdfResolveDict(doc, catalog->Get(u"OpenAction")) && IsActiveAction(doc, catalog->Get(u"OpenAction")))
      removeKey(catalog, u"OpenAction");
    removeKey(catalog, u"AA");
    for (int32_t p = 0; p < pageCount; ++p) {
      removeKey(doc.GetPage(p)->Dict(), u"AA");
      if (TpdfArray* annots = annotsOf(p))
        for (int32_t i = 0; i < annots->Count(); ++i) {
          TpdfDict* a = PdfResolveDict(doc, annots->GetItem(i));
          if (!a) continue;
          removeKey(a, u"AA");
          if (a->Has(u"A") && IsActiveAction(doc, a->Get(u"A"))) removeKey(a, u"A");
        }
    }
    // Fields that are not merged with a widget carry their own triggers.
    if (TpdfDict* form = PdfDictDict(doc, catalog, u"AcroForm"))
      for (TpdfDict* f : FormFields(doc, form)) removeKey(f, u"AA");
    if (count > 0) log << QStringLiteral("JavaScript und automatische Aktionen entfernt.");
  }
  if (has(spFormData)) {
    if (TpdfDict* form = PdfDictDict(doc, catalog, u"AcroForm")) {
      for (TpdfDict* f : FormFields(doc, form)) {
        f->Remove(u"V");
        f->Remove(u"RV");
        // A kept appearance would still show the value that was removed.
        if (PdfResolveName(doc, f->Get(u"Subtype"), QString()) != u"Widget") continue;
        const QString ft = FieldType(doc, f);
        if (ft == u"Btn") {
          if (f->Has(u"AS")) f->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
        } else {
          f->Remove(u"AP");
        }
      }
      form->Remove(u"XFA");
      form->PutBool(QStringLiteral("NeedAppearances"), true);
      log << QStringLiteral("Formulareingaben entfernt.");
    }
  }
  if (has(spHiddenLayers)) {
    TpdfDict* oc = PdfDictDict(doc, catalog, u"OCProperties");
    TpdfArray* off = PdfDictArray(doc, PdfDictDict(doc, oc, u"D"), u"OFF");
    if (off && off->Count() > 0)
      log << QStringLiteral("Hinweis: ausgeblendete Ebenen gefunden; ihr Inhalt bleibt in der Datei, bis die Ebene geschwärzt wird.");
  }
  if (has(spThumbnails)) {
    int count = 0;
    for (int32_t p = 0; p < pageCount; ++p) {
      TpdfDict* d = doc.GetPage(p)->Dict();
      if (d->Has(u"Thumb")) {
        d->Remove(u"Thumb");
        ++count;
      }
    }
    if (count > 0) log << QStringLiteral("Vorschaubilder entfernt.");
  }
  if (has(spPieceInfo)) {
    int count = 0;
    if (catalog->Has(u"PieceInfo")) {
      catalog->Remove(u"PieceInfo");
      ++count;
    }
    for (int32_t p = 0; p < pageCount; ++p) {
      TpdfDict* d = doc.GetPage(p)->Dict();
      if (d->Has(u"PieceInfo")) {
        d->Remove(u"PieceInfo");
        ++count;
      }
    }
    if (count > 0) log << QStringLiteral("Private Programmdaten (PieceInfo) entfernt.");
  }
  if (has(spHiddenText))
    log << QStringLiteral("Verdeckter Text: über „Suchen und schwärzen“ bzw. Schwärzen der Fläche entfernen.");
  return log;
}
