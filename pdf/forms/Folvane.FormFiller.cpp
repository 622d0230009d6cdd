#include "pdf/forms/Folvane.FormFiller.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace {

QString FoldAsciiCase(const QString& AText)
{
  QString r = AText;
  for (QChar& c : r)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return r;
}

// RGB components of an MK colour array; only arrays of exactly three numbers count.
bool RgbOf(TpdfDocument& ADoc, TpdfArray* AArray, double ARgb[3])
{
  if (!AArray || AArray->Count() != 3) return false;
  for (int32_t i = 0; i < 3; ++i) {
    const auto n = PdfAs<TpdfNumber>(ADoc.Resolve(AArray->GetItem(i)));
    if (!n || !std::isfinite(n->Value())) return false;
    ARgb[i] = n->Value();
  }
  return true;
}

QString ShownChoice(const TpdfField& AField, const QString& AValue)
{
  QString shown = AValue;
  const qsizetype n = std::min(AField.Options.size(), AField.ExportValues.size());
  for (qsizetype i = 0; i < n; ++i)
    if (AField.ExportValues[i] == AValue) shown = AField.Options[i];
  return shown;
}

std::unique_ptr<TpdfStream> FormStream(double AWidth, double AHeight, const QByteArray& AContent)
{
  auto s = std::make_unique<TpdfStream>();
  TpdfDict* d = s->Dict();
  d->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
  d->Put(QStringLiteral("BBox"), TpdfArray::FromNumbers({0, 0, AWidth, AHeight}));
  d->Put(QStringLiteral("Resources"), std::make_unique<TpdfDict>());
  PdfSetStreamData(s.get(), AContent, true);
  return s;
}

QByteArray Num(double AValue) { return FvFormatFixed(AValue, 4).toLatin1(); }

}  // namespace

TpdfDefaultAppearance PdfParseDefaultAppearance(const QString& ADA)
{
  static const QRegularExpression kSpace(QStringLiteral("[ \\t\\n\\r]+"));
  const QStringList tokens = ADA.split(kSpace, Qt::SkipEmptyParts);
  TpdfDefaultAppearance r;
  auto number = [&](qsizetype AIndex, bool& AOk) { return tokens[AIndex].toDouble(&AOk); };
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    bool ok = false;
    if (tokens[i] == u"Tf" && i >= 1) {
      const double v = number(i - 1, ok);
      if (ok && std::isfinite(v)) r.Size = v;
    } else if (tokens[i] == u"g" && i >= 1) {
      const double v = number(i - 1, ok);
      if (ok && std::isfinite(v)) r.R = r.G = r.B = v;
    } else if (tokens[i] == u"rg" && i >= 3) {
      bool ok1 = false, ok2 = false, ok3 = false;
      const double a = number(i - 3, ok1), b = number(i - 2, ok2), c = number(i - 1, ok3);
      if (ok1 && ok2 && ok3 && std::isfinite(a + b + c)) {
        r.R = a;
        r.G = b;
        r.B = c;
      }
    }
  }
  return r;
}

TpdfFormFiller::TpdfFormFiller(TpdfDocument* ADocument, TpdfWriterFonts* AFonts) : FDocument(ADocument), FFonts(AFonts)
{
  if (!FFonts) {
    FOwnedFonts = std::make_unique<TpdfWriterFonts>();
    FFonts = FOwnedFonts.get();
  }
}

TpdfFormFiller::~TpdfFormFiller() = default;

void TpdfFormFiller::Finish() { FFonts->Finish(); }

TpdfWriterFont* TpdfFormFiller::FieldFont()
{
  if (!FFont) FFont = FFonts->System(QStringLiteral("Helvetica"));
  return FFont;
}

void TpdfFormFiller::Reload()
{
  FFields = PdfReadFields(*FDocument);
  FExact.clear();
  FFolded.clear();
  // Walking backwards leaves the first field of each name in the tables.
  for (int32_t i = static_cast<int32_t>(FFields.size()) - 1; i >= 0; --i) {
    FExact.insert(FFields[i].FullName, i);
    FFolded.insert(FoldAsciiCase(FFields[i].FullName), i);
  }
  FValid = true;
  FEditSeen = FDocument->EditCount();
}

void TpdfFormFiller::Touched() { FEditSeen = FDocument->EditCount(); }

TpdfField* TpdfFormFiller::Find(const QString& AName)
{
  if (!FValid || FDocument->EditCount() != FEditSeen) Reload();
  if (auto it = FExact.constFind(AName); it != FExact.cend()) return &FFields[*it];
  if (auto it = FFolded.constFind(FoldAsciiCase(AName)); it != FFolded.cend()) return &FFields[*it];
  return nullptr;
}

const TpdfField* TpdfFormFiller::FindField(const QString& AName) { return Find(AName); }

TpdfField& TpdfFormFiller::Require(const QString& AName)
{
  TpdfField* f = Find(AName);
  if (!f) throw EpdfError(FvFormat("Formularfeld \"%s\" gibt es nicht.", {AName}));
  return *f;
}

// Password values never go into the file in clear: the appearance shows asterisks only.
void TpdfFormFiller::StoreText(TpdfField& AField, const QString& AValue)
{
  if (AField.Password()) {
    AField.Dict->Remove(u"V");
    FPasswords.insert(AField.FullName, AValue);
  } else {
    AField.Dict->PutText(QStringLiteral("V"), AValue);
  }
  AField.Value = AValue;
  FDocument->NoteEdit();
}

void TpdfFormFiller::SetText(const QString& AName, const QString& AValue)
{
  TpdfField& f = Require(AName);
  if (f.FieldType != ftText && f.FieldType != ftCombo && f.FieldType != ftList)
    throw EpdfError(FvFormat("Feld \"%s\" ist kein Textfeld.", {AName}));
  const QString value = f.MaxLen > 0 && AValue.size() > f.MaxLen ? AValue.left(f.MaxLen) : AValue;
  StoreText(f, value);
  for (TpdfWidget& w : f.Widgets) BuildTextAppearance(f, w, value);
  ClearNeedAppearances();
  Touched();
}

void TpdfFormFiller::SetTextDisplay(const QString& AName, const QString& AValue, const QString& ADisplay)
{
  TpdfField& f = Require(AName);
  StoreText(f, f.MaxLen > 0 && AValue.size() > f.MaxLen ? AValue.left(f.MaxLen) : AValue);
  for (TpdfWidget& w : f.Widgets) BuildTextAppearance(f, w, ADisplay);
  ClearNeedAppearances();
  Touched();
}

void TpdfFormFiller::SetChoice(const QString& AName, const QString& AValue)
{
  TpdfField& f = Require(AName);
  StoreText(f, AValue);
  const QString shown = ShownChoice(f, AValue);
  for (TpdfWidget& w : f.Widgets) BuildTextAppearance(f, w, shown);
  ClearNeedAppearances();
  Touched();
}

void TpdfFormFiller::SetChecked(const QString& AName, bool AChecked)
{
  TpdfField& f = Require(AName);
  if (f.FieldType != ftCheckBox) throw EpdfError(FvFormat("Feld \"%s\" ist kein Kontrollkästchen.", {AName}));
  QString on = f.Widgets.empty() ? QString() : f.Widgets.front().OnState;
  if (on.isEmpty()) on = QStringLiteral("Yes");
  const QString state = AChecked ? on : QStringLiteral("Off");
  for (TpdfWidget& w : f.Widgets) {
    BuildCheckAppearance(w, on);
    w.Dict->PutName(QStringLiteral("AS"), state);
  }
  f.Dict->PutName(QStringLiteral("V"), state);
  f.Value = state;
  FDocument->NoteEdit();
  ClearNeedAppearances();
  Touched();
}

void TpdfFormFiller::SetRadio(const QString& AName, const QString& AExportValue)
{
  TpdfField& f = Require(AName);
  if (!AExportValue.isEmpty() &&
      std::none_of(f.Widgets.begin(), f.Widgets.end(), [&](const TpdfWidget& w) { return w.OnState == AExportValue; }))
    throw EpdfError(FvFormat("Optionsfeld \"%s\" hat keine Option \"%s\".", {AName, AExportValue}));
  for (TpdfWidget& w : f.Widgets)
    w.Dict->PutName(QStringLiteral("AS"), !AExportValue.isEmpty() && w.OnState == AExportValue ? AExportValue : QStringLiteral("Off"));
  const QString v = AExportValue.isEmpty() ? QStringLiteral("Off") : AExportValue;
  f.Dict->PutName(QStringLiteral("V"), v);
  f.Value = v;
  FDocument->NoteEdit();
  ClearNeedAppearances();
  Touched();
}

void TpdfFormFiller::ClearNeedAppearances()
{
  TpdfDict* catalog = FDocument->Catalog();
  if (TpdfDict* form = catalog ? PdfDictDict(*FDocument, catalog, u"AcroForm") : nullptr) form->Remove(u"NeedAppearances");
}

void TpdfFormFiller::BuildTextAppearance(const TpdfField& AField, TpdfWidget& AWidget, const QString& AText)
{
  const double w = AWidget.Rect.Right - AWidget.Rect.Left;
  const double h = AWidget.Rect.Top - AWidget.Rect.Bottom;
  const TpdfDefaultAppearance da = PdfParseDefaultAppearance(AField.DA);
  const QString text = AField.Password() ? QString(AText.size(), u'*') : AText;
  TpdfWriterFont* font = FieldFont();
  TpdfCanvas canvas(FFonts, FDocument, TpdfRect::Create(0, 0, w, h));
  TpdfDict* mk = PdfDictDict(*FDocument, AWidget.Dict, u"MK");
  double rgb[3];
  if (RgbOf(*FDocument, PdfDictArray(*FDocument, mk, u"BG"), rgb)) {
    canvas.SetFillColor(rgb[0], rgb[1], rgb[2]);
    canvas.Rectangle(TpdfRect::Create(0, 0, w, h), true, false);
  }
  if (RgbOf(*FDocument, PdfDictArray(*FDocument, mk, u"BC"), rgb)) {
    canvas.SetStrokeColor(rgb[0], rgb[1], rgb[2]);
    canvas.SetLineWidth(1);
    canvas.Rectangle(TpdfRect::Create(0.5, 0.5, w - 0.5, h - 0.5), false, true);
  }
  // The marked text part and its clip go in around the canvas's own operators afterwards.
  const qsizetype textStart = canvas.Content().size();

  double size = da.Size;
  if (!(size > 0)) {
    size = std::min(12.0, (h - 4) * 0.75);
    if (!AField.Multiline())
      while (size > 4 && font->TextWidth(text, size) > w - 4) size -= 0.5;
  }
  canvas.SetFont(font, size);
  canvas.SetFillColor(da.R, da.G, da.B);
  const double baseline = (h - size * 0.7) / 2;
  if (AField.Multiline()) {
    const TpdfTextAlign align = AField.Alignment == 1 ? taCenter : AField.Alignment == 2 ? taRight : taLeft;
    canvas.TextBox(TpdfRect::Create(2, 2, w - 2, h - 2), text, align, 1.2);
  } else if ((AField.Flags & kPdfFieldComb) && AField.MaxLen > 0) {
    const double cell = w / AField.MaxLen;
    const QList<uint> chars = text.toUcs4();
    const qsizetype n = std::min<qsizetype>(chars.size(), AField.MaxLen);
    for (qsizetype i = 0; i < n; ++i) {
      const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1);
      canvas.Text(i * cell + (cell - canvas.TextWidth(ch)) / 2, baseline, ch);
    }
  } else {
    const double tw = canvas.TextWidth(text);
    const double x = AField.Alignment == 1 ? (w - tw) / 2 : AField.Alignment == 2 ? w - 2 - tw : 2;
    canvas.Text(x, baseline, text);
  }
  const qsizetype textEnd = canvas.Content().size();
  const int32_t num = canvas.FinishForm();

  auto* stream = PdfAs<TpdfStream>(FDocument->GetObject(num));
  QByteArray data = FDocument->StreamData(stream);
  data.insert(textEnd, QByteArrayLiteral("\nQ\nEMC\n"));
  data.insert(textStart, "\n/Tx BMC\nq\n1 1 " + Num(w - 2) + ' ' + Num(h - 2) + " re W n\n");
  PdfSetStreamData(stream, data, true);

  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef(QStringLiteral("N"), num, 0);
  AWidget.Dict->Put(QStringLiteral("AP"), std::move(ap));
  AWidget.OnState.clear();
  FDocument->NoteEdit();
}

void TpdfFormFiller::BuildCheckAppearance(TpdfWidget& AWidget, const QString& AOnState)
{
  TpdfDict* ap = PdfDictDict(*FDocument, AWidget.Dict, u"AP");
  TpdfDict* normal = ap ? PdfDictDict(*FDocument, ap, u"N") : nullptr;
  if (normal && normal->Has(AOnState)) return;
  const double w = AWidget.Rect.Right - AWidget.Rect.Left;
  const double h = AWidget.Rect.Top - AWidget.Rect.Bottom;
  TpdfContentBuilder b;
  b.StrokeGray(0.3);
  b.LineWidth(0.8);
  b.Rect(0.4, 0.4, w - 0.8, h - 0.8);
  b.Stroke();
  const QByteArray off = b.Bytes();
  b.LineWidth(std::max(1.0, std::min(w, h) / 9));
  b.LineCap(1);
  b.LineJoin(1);
  b.StrokeGray(0);
  b.MoveTo(0.2 * w, 0.52 * h);
  b.LineTo(0.42 * w, 0.25 * h);
  b.LineTo(0.82 * w, 0.78 * h);
  b.Stroke();
  const int32_t onNum = FDocument->AddObject(FormStream(w, h, b.Bytes()));
  const int32_t offNum = FDocument->AddObject(FormStream(w, h, off));
  auto n = std::make_unique<TpdfDict>();
  n->PutRef(AOnState, onNum, 0);
  n->PutRef(QStringLiteral("Off"), offNum, 0);
  auto newAp = std::make_unique<TpdfDict>();
  newAp->Put(QStringLiteral("N"), std::move(n));
  AWidget.Dict->Put(QStringLiteral("AP"), std::move(newAp));
  AWidget.OnState = AOnState;
}

void TpdfFormFiller::Flatten()
{
  if (!FValid || FDocument->EditCount() != FEditSeen) Reload();
  bool generated = false;
  struct TPageWork {
    QByteArray Content;
    int32_t NextName = 1;
    std::unordered_set<const TpdfDict*> Remove;
  };
  std::map<int32_t, TPageWork> pages;
  for (TpdfField& f : FFields) {
    for (TpdfWidget& w : f.Widgets) {
      if (w.PageIndex < 0) continue;
      TpdfPage* page = FDocument->GetPage(w.PageIndex);
      TPageWork& work = pages[w.PageIndex];
      work.Remove.insert(w.Dict);
      TpdfDict* ap = PdfDictDict(*FDocument, w.Dict, u"AP");
      if (!ap && (f.FieldType == ftText || f.FieldType == ftCombo || f.FieldType == ftList) && !f.Value.isEmpty() &&
          w.Rect.Right > w.Rect.Left && w.Rect.Top > w.Rect.Bottom) {
        BuildTextAppearance(f, w, ShownChoice(f, f.Value));
        generated = true;
        ap = PdfDictDict(*FDocument, w.Dict, u"AP");
      }
      TpdfObject* normal = ap ? PdfDictGet(*FDocument, ap, u"N") : nullptr;
      TpdfStream* stream = PdfAs<TpdfStream>(normal);
      if (auto states = PdfAs<TpdfDict>(normal)) {
        const QString as = PdfResolveName(*FDocument, w.Dict->Get(u"AS"), QStringLiteral("Off"));
        stream = PdfAs<TpdfStream>(PdfDictGet(*FDocument, states, as));
      }
      const int32_t flags = static_cast<int32_t>(PdfResolveNumber(*FDocument, w.Dict->Get(u"F"), 0));
      if (!stream || (flags & 2)) continue;
      TpdfRect bbox = TpdfRect::Create(0, 0, 1, 1);
      if (TpdfArray* a = PdfDictArray(*FDocument, stream->Dict(), u"BBox"); a && a->Count() >= 4) {
        double v[4];
        bool ok = true;
        for (int32_t i = 0; i < 4; ++i) {
          v[i] = PdfResolveNumber(*FDocument, a->GetItem(i), NAN);
          ok = ok && std::isfinite(v[i]);
        }
        if (ok) bbox = TpdfRect::Create(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
      }
      const TpdfRect box = TpdfMatrix::FromArray(PdfDictArray(*FDocument, stream->Dict(), u"Matrix")).ApplyRect(bbox);
      const double bw = box.Right - box.Left, bh = box.Top - box.Bottom;
      if (!(bw > 0 && bh > 0) || !std::isfinite(bw * bh)) continue;
      const TpdfMatrix place = TpdfMatrix::Translate(-box.Left, -box.Bottom)
                                   .Multiply(TpdfMatrix::Scale((w.Rect.Right - w.Rect.Left) / bw, (w.Rect.Top - w.Rect.Bottom) / bh))
                                   .Multiply(TpdfMatrix::Translate(w.Rect.Left, w.Rect.Bottom));
      int32_t num = FDocument->ObjectNumber(stream);
      if (num < 0) num = FDocument->AddObject(stream->Clone());
      TpdfDict* resources = page->ResourcesForWrite();
      TpdfDict* xobjects = PdfDictDict(*FDocument, resources, u"XObject");
      if (!xobjects) xobjects = resources->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());
      QString name;
      do {
        name = QStringLiteral("FlatF%1").arg(work.NextName++);
      } while (xobjects->Has(name));
      xobjects->PutRef(name, num, 0);
      TpdfContentBuilder b;
      b.SaveState();
      b.Transform(place);
      b.Append("/" + name.toLatin1() + " Do");
      b.RestoreState();
      work.Content += b.Data();
    }
  }
  // One content stream per page for all of its widgets, and one pass over its annotations.
  for (auto& [index, work] : pages) {
    TpdfPage* page = FDocument->GetPage(index);
    if (!work.Content.isEmpty()) page->AddContent(work.Content, false);
    if (TpdfArray* annots = PdfDictArray(*FDocument, page->Dict(), u"Annots")) {
      for (int32_t i = annots->Count() - 1; i >= 0; --i)
        if (work.Remove.count(PdfResolveDict(*FDocument, annots->GetItem(i)))) annots->Delete(i);
    }
  }
  if (generated && FOwnedFonts) FFonts->Finish();
  if (TpdfDict* catalog = FDocument->Catalog()) catalog->Remove(u"AcroForm");
  FDocument->NoteEdit();
  FValid = false;
}
