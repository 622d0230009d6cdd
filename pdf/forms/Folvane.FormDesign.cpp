#include "pdf/forms/Folvane.FormDesign.h"

#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <unordered_set>

namespace {

TpdfCalculateHost& CalculateHost()
{
  static TpdfCalculateHost host;
  return host;
}

TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfDict>(ADoc.Resolve(AObject)); }
TpdfArray* ArrayOf(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfArray>(ADoc.Resolve(AObject)); }

std::optional<TpdfField> FindField(TpdfDocument& ADoc, const QString& AName)
{
  for (TpdfField& f : PdfReadFields(ADoc))
    if (f.FullName == AName) return std::move(f);
  return std::nullopt;
}

// Whether a field may have the full name AName, which holds no ".": only a top-level entry
// named so, or one without a name (its kids take its place), can give it. Saves reading the
// whole field list for every field a designer adds.
bool MayExist(TpdfDocument& ADoc, TpdfArray* AFields, const QString& AName)
{
  for (int32_t i = 0; AFields && i < AFields->Count(); ++i) {
    TpdfDict* d = DictOf(ADoc, AFields->GetItem(i));
    if (!d) continue;
    const auto t = PdfAs<TpdfString>(ADoc.Resolve(d->Get(u"T")));
    if (!t || t->AsText() == AName) return true;
  }
  return false;
}

void CheckName(const QString& AName)
{
  if (AName.trimmed().isEmpty()) throw EpdfError(QStringLiteral("Das Feld braucht einen Namen."));
  if (AName.contains(u'.')) throw EpdfError(QStringLiteral("Feldnamen dürfen keinen Punkt enthalten."));
}

QString DefaultAppearance(double AFontSize)
{
  return AFontSize > 0 ? FvFormat("/Helv %s Tf 0 g", {PdfFormatNumber(AFontSize)}) : QStringLiteral("/Helv 0 Tf 0 g");
}

// Deletes every reference to ANum from the array, walking from the end.
void RemoveRefs(TpdfArray* AArray, int32_t ANum)
{
  if (!AArray) return;
  for (int32_t i = AArray->Count() - 1; i >= 0; --i) {
    const auto r = PdfAs<TpdfRef>(AArray->GetItem(i));
    if (r && r->Num() == ANum) AArray->Delete(i);
  }
}

bool HoldsRef(TpdfArray* AArray, int32_t ANum)
{
  for (int32_t i = 0; AArray && i < AArray->Count(); ++i) {
    const auto r = PdfAs<TpdfRef>(AArray->GetItem(i));
    if (r && r->Num() == ANum) return true;
  }
  return false;
}

void BuildRadioAppearance(TpdfDocument& ADoc, TpdfDict* AWidget, const TpdfRect& ARect, const QString& AOnState)
{
  const double w = std::abs(ARect.Width());
  const double h = std::abs(ARect.Height());
  TpdfWriterFonts fonts;
  auto draw = [&](bool AOn) {
    TpdfCanvas c(&fonts, &ADoc, TpdfRect::Create(0, 0, w, h));
    c.SetFillColor(1, 1, 1);
    c.SetStrokeColor(0.45, 0.45, 0.5);
    c.SetLineWidth(1);
    c.Ellipse(TpdfRect::Create(1, 1, w - 1, h - 1), true, true);
    if (AOn) {
      const double r = 0.22 * std::min(w, h);
      c.SetFillColor(0, 0, 0);
      c.Ellipse(TpdfRect::Create(w / 2 - r, h / 2 - r, w / 2 + r, h / 2 + r), true, false);
    }
    return c.FinishForm();
  };
  const int32_t on = draw(true);
  const int32_t off = draw(false);
  fonts.Finish();
  auto ap = std::make_unique<TpdfDict>();
  TpdfDict* n = ap->Put(QStringLiteral("N"), std::make_unique<TpdfDict>());
  n->PutRef(AOnState, on, 0);
  n->PutRef(QStringLiteral("Off"), off, 0);
  AWidget->Put(QStringLiteral("AP"), std::move(ap));
}

void BuildButtonAppearance(TpdfDocument& ADoc, TpdfDict* AWidget, const TpdfRect& ARect, const QString& ACaption)
{
  const double w = std::abs(ARect.Width());
  const double h = std::abs(ARect.Height());
  TpdfWriterFonts fonts;
  int32_t num = 0;
  {
    TpdfCanvas c(&fonts, &ADoc, TpdfRect::Create(0, 0, w, h));
    c.SetFillColor(0.85, 0.88, 0.93);
    c.Rectangle(TpdfRect::Create(0, 0, w, h), true, false);
    c.SetStrokeColor(0.4, 0.45, 0.55);
    c.SetLineWidth(1);
    c.Rectangle(TpdfRect::Create(0.5, 0.5, w - 0.5, h - 0.5), false, true);
    const double fs = std::min(12.0, 0.55 * h);
    if (fs > 0 && !ACaption.isEmpty()) {
      c.SetFont(fonts.System(QStringLiteral("Arial")), fs);
      c.SetFillColor(0, 0, 0);
      c.TextBox(TpdfRect::Create(2, 0, w - 2, (h + 0.75 * fs) / 2 + 0.25 * fs), ACaption, taCenter, 1.0);
    }
    num = c.FinishForm();
  }
  fonts.Finish();
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef(QStringLiteral("N"), num, 0);
  AWidget->Put(QStringLiteral("AP"), std::move(ap));
}

// --- Reading the scripts back ---------------------------------------------------------------

// The JS text of the action under AKey in the field's AA; empty when none.
QString ActionScript(TpdfDocument& ADoc, TpdfDict* AField, const char16_t* AKey)
{
  TpdfDict* aa = DictOf(ADoc, AField->Get(u"AA"));
  TpdfDict* action = aa ? DictOf(ADoc, aa->Get(QStringView(AKey))) : nullptr;
  if (!action) return QString();
  TpdfObject* js = ADoc.Resolve(action->Get(u"JS"));
  if (const auto s = PdfAs<TpdfString>(js)) return s->AsText();
  if (const auto st = PdfAs<TpdfStream>(js)) return QString::fromUtf8(ADoc.StreamData(st));
  return QString();
}

QString StripQuotes(QString AText)
{
  AText = AText.trimmed();
  while (!AText.isEmpty() && (AText.front() == u'"' || AText.front() == u'\'')) AText.remove(0, 1);
  while (!AText.isEmpty() && (AText.back() == u'"' || AText.back() == u'\'')) AText.chop(1);
  return AText;
}

// A quoted literal starting at APos (the quote), unescaped; APos ends after the closing quote.
QString ReadJsLiteral(const QString& AText, qsizetype& APos)
{
  const QChar quote = AText[APos++];
  QString r;
  while (APos < AText.size() && AText[APos] != quote) {
    QChar c = AText[APos++];
    if (c != u'\\' || APos >= AText.size()) {
      r += c;
      continue;
    }
    c = AText[APos++];
    auto hex = [&](int ADigits) {
      bool ok = false;
      const uint v = AText.mid(APos, ADigits).toUInt(&ok, 16);
      if (!ok || APos + ADigits > AText.size()) return QChar(u'?');
      APos += ADigits;
      return QChar(char16_t(v));
    };
    switch (c.unicode()) {
      case u'n': r += u'\n'; break;
      case u'r': r += u'\r'; break;
      case u't': r += u'\t'; break;
      case u'b': r += u'\b'; break;
      case u'f': r += u'\f'; break;
      case u'v': r += u'\v'; break;
      case u'0': r += QChar(u'\0'); break;
      case u'x': r += hex(2); break;
      case u'u': r += hex(4); break;
      case u'\n': break;  // line continuation
      default: r += c;
    }
  }
  if (APos < AText.size()) ++APos;
  return r;
}

// The arguments of a call whose "(" ends before APos: quoted literals unescaped, anything else
// trimmed and stripped of quotes; up to the closing ")" (or the end of the text).
QStringList ReadArguments(const QString& AText, qsizetype APos)
{
  QStringList args;
  const qsizetype n = AText.size();
  while (APos < n) {
    while (APos < n && AText[APos].isSpace()) ++APos;
    if (APos >= n || AText[APos] == u')') break;
    if (AText[APos] == u'"' || AText[APos] == u'\'') {
      args << ReadJsLiteral(AText, APos);
      while (APos < n && AText[APos] != u',' && AText[APos] != u')') ++APos;
    } else {
      const qsizetype start = APos;
      while (APos < n && AText[APos] != u',' && AText[APos] != u')') ++APos;
      args << StripQuotes(AText.mid(start, APos - start));
    }
    if (APos < n && AText[APos] == u',') ++APos;
  }
  return args;
}

QString GeneralNumber(double AValue)
{
  if (AValue == 0) return QStringLiteral("0");
  return QString::number(AValue, 'g', 15);
}

}  // namespace

// --- Creating and editing fields ------------------------------------------------------------

TpdfDict* PdfEnsureAcroForm(TpdfDocument& ADocument)
{
  TpdfDict* catalog = ADocument.Catalog();
  TpdfDict* form = DictOf(ADocument, catalog->Get(u"AcroForm"));
  if (!form) {
    auto ref = PdfAddRef(ADocument, std::make_unique<TpdfDict>());
    form = DictOf(ADocument, ref.get());
    catalog->Put(QStringLiteral("AcroForm"), std::move(ref));
  }
  if (!ArrayOf(ADocument, form->Get(u"Fields"))) form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  if (!form->Has(u"DA")) form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
  TpdfDict* dr = DictOf(ADocument, form->Get(u"DR"));
  if (!dr) dr = form->Put(QStringLiteral("DR"), std::make_unique<TpdfDict>());
  TpdfDict* fonts = DictOf(ADocument, dr->Get(u"Font"));
  if (!fonts) fonts = dr->Put(QStringLiteral("Font"), std::make_unique<TpdfDict>());
  if (!fonts->Has(u"Helv")) {
    auto helv = std::make_unique<TpdfDict>();
    helv->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
    helv->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
    helv->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
    helv->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
    fonts->Put(QStringLiteral("Helv"), PdfAddRef(ADocument, std::move(helv)));
  }
  return form;
}

TpdfDict* PdfFindFieldDict(TpdfDocument& ADocument, const QString& AName)
{
  for (const TpdfField& f : PdfReadFields(ADocument))
    if (f.FullName == AName) return f.Dict;
  return nullptr;
}

int32_t PdfAddFormField(TpdfDocument& ADocument, const TpdfNewField& AField)
{
  CheckName(AField.Name);
  TpdfDict* form = PdfEnsureAcroForm(ADocument);
  TpdfArray* fields = ArrayOf(ADocument, form->Get(u"Fields"));
  TpdfPage* page = ADocument.GetPage(AField.PageIndex);

  const std::optional<TpdfField> existing =
      MayExist(ADocument, fields, AField.Name) ? FindField(ADocument, AField.Name) : std::nullopt;
  // A further radio button joins only a radio group; any other clash is a duplicate.
  if (existing && (AField.FieldType != ftRadio || existing->FieldType != ftRadio))
    throw EpdfError(FvFormat("Ein Feld \"%s\" gibt es schon.", {AField.Name}));

  const TpdfRect rect = AField.Rect;
  auto widget = std::make_unique<TpdfDict>();
  widget->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  widget->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
  widget->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({rect.Left, rect.Bottom, rect.Right, rect.Top}));
  widget->PutInt(QStringLiteral("F"), 4);
  widget->PutRef(QStringLiteral("P"), page->Num(), 0);

  auto mk = std::make_unique<TpdfDict>();
  if (!AField.Borderless) {
    mk->Put(QStringLiteral("BC"), TpdfArray::FromNumbers({0.45, 0.45, 0.5}));
    if (AField.FieldType == ftText || AField.FieldType == ftCombo || AField.FieldType == ftList)
      mk->Put(QStringLiteral("BG"), TpdfArray::FromNumbers({1, 1, 1}));
  }
  if (AField.FieldType == ftCheckBox) mk->PutText(QStringLiteral("CA"), QStringLiteral("4"));
  if (AField.FieldType == ftRadio) mk->PutText(QStringLiteral("CA"), QStringLiteral("l"));
  if (AField.FieldType == ftPushButton) mk->PutText(QStringLiteral("CA"), AField.Caption);
  widget->Put(QStringLiteral("MK"), std::move(mk));
  QString onState = AField.ExportValue;
  if (AField.FieldType == ftCheckBox && onState.isEmpty()) onState = QStringLiteral("Ja");

  TpdfDict* w = widget.get();
  int32_t num = 0;
  if (existing) {
    TpdfDict* group = existing->Dict;
    const int32_t groupNum = ADocument.ObjectNumber(group);
    TpdfArray* kids = ArrayOf(ADocument, group->Get(u"Kids"));
    if (onState.isEmpty()) onState = QString::number(kids ? kids->Count() + 1 : 1);
    widget->PutRef(QStringLiteral("Parent"), groupNum, 0);
    num = ADocument.AddObject(std::move(widget));
    if (!kids) kids = group->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
    kids->Add(std::make_unique<TpdfRef>(num, 0));
    w->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
    w->Put(QStringLiteral("AP"), std::make_unique<TpdfDict>());
    ADocument.NoteEdit();
  } else {
    auto d = std::make_unique<TpdfDict>();
    d->PutText(QStringLiteral("T"), AField.Name);
    if (!AField.Tooltip.isEmpty()) d->PutText(QStringLiteral("TU"), AField.Tooltip);
    int32_t flags = (AField.ReadOnly ? kPdfFieldReadOnly : 0) | (AField.Required ? kPdfFieldRequired : 0);
    switch (AField.FieldType) {
      case ftText:
        d->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
        if (AField.Multiline) flags |= kPdfFieldMultiline;
        if (AField.Password) flags |= kPdfFieldPassword;
        if (AField.MaxLen > 0) {
          d->PutInt(QStringLiteral("MaxLen"), AField.MaxLen);
          if (AField.Comb && !AField.Multiline && !AField.Password) flags |= kPdfFieldComb;
        }
        if (AField.Alignment > 0) d->PutInt(QStringLiteral("Q"), AField.Alignment);
        break;
      case ftCheckBox: d->PutName(QStringLiteral("FT"), QStringLiteral("Btn")); break;
      case ftRadio:
        d->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
        flags |= 49152;
        if (onState.isEmpty()) onState = QStringLiteral("1");
        break;
      case ftPushButton:
        d->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
        flags |= kPdfFieldPushButton;
        break;
      case ftCombo:
      case ftList: {
        d->PutName(QStringLiteral("FT"), QStringLiteral("Ch"));
        if (AField.FieldType == ftCombo) flags |= kPdfFieldCombo;
        if (AField.Editable) flags |= 262144;
        TpdfArray* opt = d->Put(QStringLiteral("Opt"), std::make_unique<TpdfArray>());
        for (const QString& o : AField.Options) opt->Add(TpdfString::CreateText(o));
        break;
      }
      case ftSignature: d->PutName(QStringLiteral("FT"), QStringLiteral("Sig")); break;
      case ftUnknown: break;
    }
    if (flags != 0) d->PutInt(QStringLiteral("Ff"), flags);
    d->PutText(QStringLiteral("DA"), DefaultAppearance(AField.FontSize));

    if (AField.FieldType == ftRadio) {
      TpdfDict* group = d.get();
      const int32_t groupNum = ADocument.AddObject(std::move(d));
      widget->PutRef(QStringLiteral("Parent"), groupNum, 0);
      num = ADocument.AddObject(std::move(widget));
      group->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>())->Add(std::make_unique<TpdfRef>(num, 0));
      group->PutName(QStringLiteral("V"), QStringLiteral("Off"));
      w->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
      fields->Add(std::make_unique<TpdfRef>(groupNum, 0));
    } else {
      for (int32_t i = 0; i < d->Count(); ++i) widget->Put(d->GetKey(i), d->GetValueAt(i)->Clone());
      d.reset();
      num = ADocument.AddObject(std::move(widget));
      fields->Add(std::make_unique<TpdfRef>(num, 0));
      PdfApplyFieldActions(ADocument, w, AField);
    }
    ADocument.NoteEdit();
  }

  TpdfArray* annots = page->Annotations(true);
  annots->Add(std::make_unique<TpdfRef>(num, 0));
  ADocument.NoteEdit();

  switch (AField.FieldType) {
    case ftCheckBox:
    case ftRadio: {
      if (!DictOf(ADocument, w->Get(u"AP"))) w->Put(QStringLiteral("AP"), std::make_unique<TpdfDict>());
      w->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
      TpdfFormFiller filler(&ADocument);
      if (AField.FieldType == ftCheckBox) {
        // The down appearance announces the on state until the filler draws the real ones.
        auto ap = std::make_unique<TpdfDict>();
        ap->Put(QStringLiteral("D"), std::make_unique<TpdfDict>())->Put(onState, std::make_unique<TpdfNull>());
        w->Put(QStringLiteral("AP"), std::move(ap));
        ADocument.NoteEdit();
        filler.SetChecked(AField.Name, true);
        const QString v = AField.Value.toLower();
        if (v != u"on" && v != onState.toLower()) filler.SetChecked(AField.Name, false);
        if (TpdfDict* ap2 = DictOf(ADocument, w->Get(u"AP"))) ap2->Remove(u"D");
      } else {
        BuildRadioAppearance(ADocument, w, rect, onState);
        ADocument.NoteEdit();
        filler.Invalidate();
        if (AField.Value == onState) filler.SetRadio(AField.Name, onState);
      }
      filler.Finish();
      break;
    }
    case ftPushButton: BuildButtonAppearance(ADocument, w, rect, AField.Caption); break;
    case ftSignature: break;
    case ftText:
    case ftCombo:
    case ftList: {
      TpdfFormFiller filler(&ADocument);
      if (AField.FieldType == ftText)
        filler.SetText(AField.Name, AField.Value);
      else
        filler.SetChoice(AField.Name, AField.Value);
      filler.Finish();
      break;
    }
    case ftUnknown: {
      TpdfFormFiller filler(&ADocument);
      filler.Finish();
      break;
    }
  }
  return num;
}

void PdfDeleteFormField(TpdfDocument& ADocument, const QString& AName)
{
  const std::optional<TpdfField> field = FindField(ADocument, AName);
  if (!field) throw EpdfError(FvFormat("Feld \"%s\" nicht gefunden.", {AName}));
  for (const TpdfWidget& w : field->Widgets) {
    if (w.PageIndex < 0 || w.Num <= 0) continue;
    RemoveRefs(ADocument.GetPage(w.PageIndex)->Annotations(false), w.Num);
  }
  TpdfDict* form = PdfEnsureAcroForm(ADocument);
  TpdfArray* fields = ArrayOf(ADocument, form->Get(u"Fields"));
  TpdfArray* co = ArrayOf(ADocument, form->Get(u"CO"));
  // Out of the parent's Kids too, else the field is still read, filled and exported; a parent
  // left without kids goes the same way.
  TpdfDict* node = field->Dict;
  std::unordered_set<TpdfDict*> seen;
  for (int32_t level = 0; node && level <= kPdfFieldMaxDepth && seen.insert(node).second; ++level) {
    const int32_t num = ADocument.ObjectNumber(node);
    TpdfDict* parent = DictOf(ADocument, node->Get(u"Parent"));
    RemoveRefs(fields, num);
    RemoveRefs(co, num);
    if (!parent) break;
    TpdfArray* kids = ArrayOf(ADocument, parent->Get(u"Kids"));
    if (kids && num > 0) RemoveRefs(kids, num);
    if (kids && kids->Count() > 0) break;
    node = parent;
  }
  ADocument.NoteEdit();
}

void PdfRenameFormField(TpdfDocument& ADocument, const QString& AOldName, const QString& ANewName)
{
  CheckName(ANewName);
  if (PdfFindFieldDict(ADocument, ANewName)) throw EpdfError(FvFormat("Ein Feld \"%s\" gibt es schon.", {ANewName}));
  TpdfDict* d = PdfFindFieldDict(ADocument, AOldName);
  if (!d) throw EpdfError(FvFormat("Feld \"%s\" nicht gefunden.", {AOldName}));
  d->PutText(QStringLiteral("T"), ANewName);
  ADocument.NoteEdit();
}

void PdfUpdateFormField(TpdfDocument& ADocument, const TpdfNewField& AField)
{
  TpdfDict* d = PdfFindFieldDict(ADocument, AField.Name);
  if (!d) throw EpdfError(FvFormat("Feld \"%s\" nicht gefunden.", {AField.Name}));
  if (!AField.Tooltip.isEmpty())
    d->PutText(QStringLiteral("TU"), AField.Tooltip);
  else
    d->Remove(u"TU");
  const auto ff = PdfAs<TpdfNumber>(ADocument.Resolve(d->Get(u"Ff")));
  int64_t flags = ff ? static_cast<int64_t>(std::trunc(ff->Value())) : 0;
  flags = (flags & ~int64_t(3)) | (AField.ReadOnly ? kPdfFieldReadOnly : 0) | (AField.Required ? kPdfFieldRequired : 0);
  d->PutInt(QStringLiteral("Ff"), flags);
  if (AField.FontSize > 0) d->PutText(QStringLiteral("DA"), DefaultAppearance(AField.FontSize));
  PdfApplyFieldActions(ADocument, d, AField);
  ADocument.NoteEdit();
}

// --- Scripts and actions --------------------------------------------------------------------

QString PdfJsStringLiteral(const QString& AText)
{
  QString r = QStringLiteral("\"");
  for (const QChar c : AText) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'\\': r += QStringLiteral("\\\\"); break;
      case u'"': r += QStringLiteral("\\\""); break;
      case u'\'': r += QStringLiteral("\\'"); break;
      case u'\n': r += QStringLiteral("\\n"); break;
      case u'\r': r += QStringLiteral("\\r"); break;
      case u'\t': r += QStringLiteral("\\t"); break;
      default:
        if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029)
          r += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
        else
          r += c;
    }
  }
  return r + u'"';
}

QString PdfBuildCalcScript(const TpdfNewField& AField)
{
  static const char16_t* const kOps[] = {u"", u"SUM", u"PRD", u"AVG", u"MIN", u"MAX"};
  if (AField.Calc == fcNone || AField.CalcFields.isEmpty()) return QString();
  QStringList names;
  for (const QString& n : AField.CalcFields) names << PdfJsStringLiteral(n);
  return QStringLiteral("AFSimple_Calculate(\"%1\", new Array(%2));").arg(QStringView(kOps[AField.Calc]), names.join(u", "));
}

std::unique_ptr<TpdfDict> PdfJavaScriptAction(const QString& AScript)
{
  auto a = std::make_unique<TpdfDict>();
  a->PutName(QStringLiteral("S"), QStringLiteral("JavaScript"));
  a->PutText(QStringLiteral("JS"), AScript);
  return a;
}

void PdfApplyFieldActions(TpdfDocument& ADocument, TpdfDict* ADict, const TpdfNewField& AField)
{
  auto aa = std::make_unique<TpdfDict>();
  if (AField.Decimals >= 0) {
    const QString currency = PdfJsStringLiteral(QStringLiteral(" ") + AField.Currency);
    aa->Put(QStringLiteral("F"), PdfJavaScriptAction(QStringLiteral("AFNumber_Format(%1, 2, 0, 0, %2, false);").arg(AField.Decimals).arg(currency)));
    aa->Put(QStringLiteral("K"), PdfJavaScriptAction(QStringLiteral("AFNumber_Keystroke(%1, 2, 0, 0, %2, false);").arg(AField.Decimals).arg(currency)));
  }
  const QString calc = PdfBuildCalcScript(AField);
  if (!calc.isEmpty()) aa->Put(QStringLiteral("C"), PdfJavaScriptAction(calc));
  if (aa->Count() == 0)
    ADict->Remove(u"AA");
  else
    ADict->Put(QStringLiteral("AA"), std::move(aa));

  TpdfDict* form = PdfEnsureAcroForm(ADocument);
  TpdfArray* co = ArrayOf(ADocument, form->Get(u"CO"));
  const int32_t num = ADocument.ObjectNumber(ADict);
  if (!calc.isEmpty()) {
    if (!co) co = form->Put(QStringLiteral("CO"), std::make_unique<TpdfArray>());
    if (num > 0 && !HoldsRef(co, num)) co->Add(std::make_unique<TpdfRef>(num, 0));
  }
  if (AField.Button == fbReset) {
    auto a = std::make_unique<TpdfDict>();
    a->PutName(QStringLiteral("S"), QStringLiteral("ResetForm"));
    ADict->Put(QStringLiteral("A"), std::move(a));
  } else if (AField.Button == fbPrint) {
    auto a = std::make_unique<TpdfDict>();
    a->PutName(QStringLiteral("S"), QStringLiteral("Named"));
    a->PutName(QStringLiteral("N"), QStringLiteral("Print"));
    ADict->Put(QStringLiteral("A"), std::move(a));
  }
  ADocument.NoteEdit();
}

// --- Recalculating --------------------------------------------------------------------------

void PdfSetCalculateHost(TpdfCalculateHost AHost) { CalculateHost() = std::move(AHost); }

int32_t PdfCalculateFields(TpdfDocument& ADocument)
{
  if (const TpdfCalculateHost& host = CalculateHost()) {
    try {
      return host(ADocument);
    } catch (...) {
      // The host could not run the scripts: the fallback still calculates designed forms.
    }
  }
  return PdfSimpleCalculate(ADocument);
}

int32_t PdfSimpleCalculate(TpdfDocument& ADocument)
{
  std::vector<TpdfField> list = PdfReadFields(ADocument);
  QHash<QString, int32_t> byName;
  for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i) byName.insert(list[i].FullName, i);

  std::vector<TpdfDict*> order;
  TpdfDict* form = DictOf(ADocument, ADocument.Catalog()->Get(u"AcroForm"));
  TpdfArray* co = form ? ArrayOf(ADocument, form->Get(u"CO")) : nullptr;
  for (int32_t i = 0; co && i < co->Count(); ++i)
    if (TpdfDict* d = DictOf(ADocument, co->GetItem(i))) order.push_back(d);
  if (order.empty()) return 0;

  TpdfFormFiller filler(&ADocument);
  int32_t count = 0;
  for (TpdfDict* d : order) {
    const QString script = ActionScript(ADocument, d, u"C");
    const qsizetype call = script.indexOf(u"AFSimple_Calculate(");
    if (call < 0) continue;
    qsizetype q = call + 19;
    while (q < script.size() && script[q].isSpace()) ++q;
    if (q >= script.size() || script[q] != u'"') continue;
    const QString op = script.mid(q + 1, 3);
    const qsizetype arr = script.indexOf(u"new Array(", call);
    const QStringList names = arr < 0 ? QStringList() : ReadArguments(script, arr + 10);

    std::vector<double> values;
    for (const QString& n : names) {
      const auto it = byName.constFind(n);
      if (it == byName.constEnd()) continue;
      TpdfField& f = list[*it];
      // Read through the filler's records: an earlier calculation of this pass may have changed it.
      const TpdfField* live = filler.FindField(f.FullName);
      const TpdfField& src = live && live->FullName == f.FullName ? *live : f;
      const bool textual = src.FieldType == ftText || src.FieldType == ftCombo || src.FieldType == ftList;
      double v = 0;
      if (!textual || !PdfParseLooseNumber(src.Value, v)) v = 0;
      values.push_back(v);
    }
    if (values.empty()) continue;
    double r = 0;
    if (op == u"SUM" || op == u"AVG") {
      for (double v : values) r += v;
      if (op == u"AVG") r /= static_cast<double>(values.size());
    } else if (op == u"PRD") {
      r = 1;
      for (double v : values) r *= v;
    } else if (op == u"MIN" || op == u"MAX") {
      r = values.front();
      for (double v : values) r = op == u"MIN" ? std::min(r, v) : std::max(r, v);
    }

    QString text;
    const QString format = ActionScript(ADocument, d, u"F");
    const qsizetype fmt = format.indexOf(u"AFNumber_Format(");
    if (fmt >= 0) {
      const QStringList args = ReadArguments(format, fmt + 16);
      bool ok = false;
      int32_t decimals = args.isEmpty() ? 2 : args[0].trimmed().toInt(&ok);
      if (!ok) decimals = 2;
      decimals = std::clamp(decimals, 0, 15);
      const QString currency = args.size() > 4 ? args[4].trimmed() : QString();
      text = PdfFormatCalcNumber(r, decimals, currency);
    } else {
      text = GeneralNumber(r);
    }
    const auto old = PdfAs<TpdfString>(ADocument.Resolve(d->Get(u"V")));
    if ((old ? old->AsText() : QString()) == text) continue;
    for (const TpdfField& f : list)
      if (f.Dict == d) filler.SetText(f.FullName, text);
    ++count;
  }
  filler.Finish();
  return count;
}

bool PdfParseLooseNumber(const QString& AText, double& AValue)
{
  QString s;
  for (const QChar c : AText) {
    if (c.isDigit())
      s += QChar(u'0' + c.digitValue());
    else if (c == u',' || c == u'-' || c == u'.')
      s += c;
  }
  const qsizetype comma = s.lastIndexOf(u',');
  const qsizetype dot = s.lastIndexOf(u'.');
  if (comma >= 0 && comma > dot) {
    s.remove(u'.');
    s.replace(u',', u'.');
  } else {
    s.remove(u',');
  }
  static const QRegularExpression kNumber(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
  if (!kNumber.match(s).hasMatch()) return false;
  bool ok = false;
  const double v = s.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  AValue = v;
  return true;
}

QString PdfFormatCalcNumber(double AValue, int32_t ADecimals, const QString& ACurrency)
{
  const int32_t dec = std::clamp(ADecimals, 0, 15);
  QString digits;  // without sign, "." before the decimals
  const double scale = std::pow(10.0, dec);
  const double scaled = std::abs(AValue) * scale;
  bool negative = AValue < 0;
  if (std::isfinite(scaled) && scaled < 9e15) {
    const auto units = static_cast<int64_t>(std::round(scaled));  // halves away from zero
    negative = negative && units != 0;
    QString all = QString::number(units).rightJustified(dec + 1, u'0');
    digits = dec > 0 ? all.left(all.size() - dec) + u'.' + all.right(dec) : all;
  } else {
    digits = QString::number(std::abs(AValue), 'f', dec);
  }
  const qsizetype point = digits.indexOf(u'.');
  QString whole = point < 0 ? digits : digits.left(point);
  const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u'.');
  QString r = (negative ? QStringLiteral("-") : QString()) + whole;
  if (!fraction.isEmpty()) r += u',' + fraction;
  if (!ACurrency.isEmpty()) r += u' ' + ACurrency;
  return r;
}
