/*
 * Turns the template of an XFA form and its data into plain PDF pages with AcroForm fields.
 * PdfLayoutDynamicXfa parses both packets and hands them to TXfaLayouter, whose Run lays the
 * template out into blocks, spreads the blocks over pages and renders them. The layout methods
 * call each other recursively, append items to a block in points with y growing downwards, and
 * return the size they used. RenderPage turns these coordinates over into PDF space. Depth, item
 * count, font cache and issued field names are shared by the whole run. Pictures and fonts are
 * checked before the first change to the document, so that order in Run has to stay.
 */
#include "pdf/forms/Folvane.XfaLayout.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/forms/Folvane.FormDesign.h"
#include "pdf/forms/Folvane.NewField.h"
#include "pdf/forms/Folvane.Xfa.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"
#include "pdf/xml/Folvane.MiniXml.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

QString L(const char* S) { return QString::fromLatin1(S); }

std::vector<double> White() { return {1, 1, 1}; }
std::vector<double> Black() { return {0, 0, 0}; }

struct TFont {
  QString Typeface = QStringLiteral("Myriad Pro");
  double Size = 10;
  bool Bold = false, Italic = false;
  // Stays empty when the template names no colour. RenderPage then draws the text in black.
  std::vector<double> Color;
};

TFont FontOf(const TpdfXmlNode* AFont) {
  TFont f;
  if (!AFont) return f;
  f.Typeface = XfaAttr(AFont, L("typeface"), L("Myriad Pro"));
  f.Size = XfaMeasure(XfaAttr(AFont, L("size"), L("10pt")), 10);
  f.Bold = XfaAttr(AFont, L("weight")) == L("bold");
  f.Italic = XfaAttr(AFont, L("posture")) == L("italic");
  f.Color = XfaColor(XfaChild(XfaChild(AFont, L("fill")), L("color")));
  return f;
}

struct TInsets {
  double L = 0, T = 0, R = 0, B = 0;
};

TInsets InsetsOf(const TpdfXmlNode* ANode) {
  TInsets m;
  const TpdfXmlNode* margin = XfaChild(ANode, L("margin"));
  if (!margin) return m;
  m.L = XfaMeasure(XfaAttr(margin, L("leftInset")), 0);
  m.R = XfaMeasure(XfaAttr(margin, L("rightInset")), 0);
  m.T = XfaMeasure(XfaAttr(margin, L("topInset")), 0);
  m.B = XfaMeasure(XfaAttr(margin, L("bottomInset")), 0);
  return m;
}

// A missing node, a missing attribute and a value that is not a whole number all give the default.
int IntAttr(const TpdfXmlNode* ANode, const QString& AName, int ADefault) {
  bool ok = false;
  const int v = XfaAttr(ANode, AName).trimmed().toInt(&ok);
  return ok ? v : ADefault;
}

// Text nodes are skipped because the white space between two tags is a node as well.
const TpdfXmlNode* FirstElement(const TpdfXmlNode* ANode) {
  if (!ANode) return nullptr;
  for (const auto& c : ANode->Children())
    if (!c->IsText) return c.get();
  return nullptr;
}

// The right edge is measured from the block's origin, so an item that starts at 30 and is 50 wide
// gives 80. A block without items gives 0.
double MaxRight(const TXfaBlock& ABlock) {
  double r = 0;
  for (const TXfaItem& it : ABlock.Items) r = std::max(r, it.X + it.W);
  return r;
}

QChar FirstChar(const QString& S) { return S.isEmpty() ? QChar() : S.at(0); }

// Cuts off the tail that unit conversion leaves: 20 mm is 56.692913... points and becomes 56.6929.
double Round4(double V) { return std::round(V * 10000) / 10000; }

}  // namespace

// Only items from AFrom on move. Callers note the item count, append a band and then shift just
// what they added.
void TXfaBlock::Shift(double DX, double DY, size_t AFrom) {
  for (size_t i = AFrom; i < Items.size(); ++i) {
    Items[i].X += DX;
    Items[i].Y += DY;
  }
}

// Returns points. Blank text gives the default, but text without a readable number gives 0.
// "25.4mm" and "1in" are both 72, and a bare "2" is read as inches and gives 144.
double XfaMeasure(const QString& AText, double ADefault) {
  const QString t = AText.trimmed();
  if (t.isEmpty()) return ADefault;
  qsizetype n = 0;
  while (n < t.size() && (t.at(n).isDigit() || t.at(n) == QLatin1Char('+') || t.at(n) == QLatin1Char('-') ||
                          t.at(n) == QLatin1Char('.')))
    ++n;
  bool ok = false;
  double v = t.left(n).toDouble(&ok);
  if (!ok || !std::isfinite(v)) v = 0;
  const QString unit = t.mid(n).trimmed().toLower();
  if (unit == L("cm")) return v * 72 / 2.54;
  if (unit == L("mm")) return v * 72 / 25.4;
  if (unit == L("pt")) return v;
  if (unit == L("px")) return v * 0.75;
  return v * 72;
}

QString XfaAttr(const TpdfXmlNode* ANode, const QString& AName, const QString& ADefault) {
  return ANode ? ANode->Attr(AName, ADefault) : ADefault;
}

// Null in gives null out here and in XfaAttr, so nested lookups such as font, fill, color need no
// check at each step.
const TpdfXmlNode* XfaChild(const TpdfXmlNode* ANode, const QString& ALocal) {
  return ANode ? ANode->Child(ALocal) : nullptr;
}

// "255,0,51" gives {1, 0, 0.2}. An empty vector means that there is no usable colour, and callers
// then put in their own default or draw nothing. A single component that cannot be read counts as
// 0.
std::vector<double> XfaColor(const TpdfXmlNode* AColor) {
  if (!AColor) return {};
  const QStringList parts = XfaAttr(AColor, L("value")).split(QLatin1Char(','));
  if (parts.size() != 3) return {};
  std::vector<double> c;
  for (const QString& p : parts) {
    bool ok = false;
    const int v = p.trimmed().toInt(&ok);
    c.push_back((ok ? v : 0) / 255.0);
  }
  return c;
}

const TpdfXmlNode* XfaNthChild(const TpdfXmlNode* ANode, const QString& ALocal, int N) {
  if (!ANode || N < 0) return nullptr;
  // N is lowered only when the name matches, because the test stops before it otherwise. It
  // therefore counts children of that name, starting at 0.
  for (const auto& c : ANode->Children())
    if (!c->IsText && c->LocalName() == ALocal && N-- == 0) return c.get();
  return nullptr;
}

const TpdfXmlNode* XfaFindDescendant(const TpdfXmlNode* ANode, const QString& ALocal) {
  return ANode ? ANode->Find(ALocal) : nullptr;
}

// A break may be given by a breakBefore element or by the before attribute of a break element, and
// either is enough.
bool XfaBreaksBefore(const TpdfXmlNode* AElement) {
  const QString t = XfaAttr(XfaChild(AElement, L("breakBefore")), L("targetType"));
  if (t == L("pageArea") || t == L("contentArea")) return true;
  const QString b = XfaAttr(XfaChild(AElement, L("break")), L("before"));
  return b == L("pageArea") || b == L("contentArea");
}

void XfaRichText(const TpdfXmlNode* ANode, QString& AText) {
  if (!ANode) return;
  // Rich text comes from the file: walked with an explicit stack, not recursion.
  std::vector<const TpdfXmlNode*> stack{ANode};
  while (!stack.empty()) {
    const TpdfXmlNode* n = stack.back();
    stack.pop_back();
    if (n->IsText) {
      AText += n->Text;
      continue;
    }
    const QString name = n->LocalName();
    // A paragraph starts a new line only if there is text before it that does not already end in
    // one, while br adds one unconditionally. "<p>a</p><p>b<br/>c</p>" becomes a, b and c on three
    // lines.
    if (name == L("p") && !AText.isEmpty() && !AText.endsWith(QLatin1Char('\n'))) AText += QLatin1Char('\n');
    if (name == L("br")) AText += QLatin1Char('\n');
    for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(it->get());
  }
}

QString XfaValueText(const TpdfXmlNode* AValue) {
  const TpdfXmlNode* c = FirstElement(AValue);
  if (!c) return QString();
  if (c->LocalName() == L("exData")) {
    QString t;
    // XfaRichText appends to its argument, so the siblings run together into one text. Line breaks
    // at the two ends are then removed, as they would count as extra rows in the height.
    for (const auto& ch : c->Children()) XfaRichText(ch.get(), t);
    while (t.startsWith(QLatin1Char('\n'))) t.remove(0, 1);
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    return t;
  }
  // An image holds encoded bytes, which must not show up as text.
  if (c->LocalName() == L("image")) return QString();
  return c->InnerText();
}

// Both trees are borrowed, not copied, so the caller has to keep them alive until Run has
// returned.
TXfaLayouter::TXfaLayouter(TpdfDocument* ADocument, const TpdfXmlNode* ATemplate, const TpdfXmlNode* AData)
    : FDoc(ADocument), FTemplate(ATemplate), FData(AData), FFonts(std::make_unique<TpdfWriterFonts>()) {}

TXfaLayouter::~TXfaLayouter() = default;

// Each Enter needs a Leave on the normal way out. LayoutSubform and FlowChildren both call it, so
// a flowed subform laid out as its own block uses two levels. The failed step is taken back before
// the exception leaves.
void TXfaLayouter::Enter() {
  if (++FDepth > kXfaMaxLayoutDepth) {
    --FDepth;
    throw EpdfError(QStringLiteral("XFA-Formular ist zu tief verschachtelt."));
  }
}

// The count runs over the whole layout and not per page, which bounds the work when nested
// repeated subforms multiply.
void TXfaLayouter::CountItems(size_t AAdded) {
  FItems += AAdded;
  if (FItems > size_t(kXfaMaxItems)) throw EpdfError(QStringLiteral("XFA-Formular hat zu viele Elemente."));
}

TpdfWriterFont* TXfaLayouter::FontFor(const QString& ATypeface, bool ABold, bool AItalic) {
  QString family = ATypeface;
  // The two families Acrobat ships map to the metric-compatible free ones.
  if (family.isEmpty() || family.compare(L("Myriad Pro"), Qt::CaseInsensitive) == 0)
    family = L("Liberation Sans");
  else if (family.compare(L("Minion Pro"), Qt::CaseInsensitive) == 0)
    family = L("Liberation Serif");
  // The key is built after the family has been mapped, so "Myriad Pro" and "Liberation Sans" share
  // an entry. Bold without italic ends in "#10".
  const QString key = family + QLatin1Char('#') + QLatin1Char(ABold ? '1' : '0') + QLatin1Char(AItalic ? '1' : '0');
  if (TpdfWriterFont* f = FFontCache.value(key)) return f;
  TpdfWriterFont* f = nullptr;
  try {
    f = FFonts->System(family, ABold, AItalic);
  } catch (const EpdfError&) {
    // The substitute is cached under the family that was asked for, so a missing font is looked up
    // only once. If the substitute fails as well, the exception goes on to the caller.
    f = FFonts->System(L("Helvetica"), ABold, AItalic);
  }
  FFontCache.insert(key, f);
  return f;
}

double TXfaLayouter::TextHeight(const QString& AText, const QString& ATypeface, double ASize, bool ABold,
                                bool AItalic, double AWidth) {
  TpdfWriterFont* f = FontFor(ATypeface, ABold, AItalic);
  double rows = 0;
  for (const QString& line : AText.split(QLatin1Char('\n')))
    rows += std::max(1.0, std::ceil(f->TextWidth(line, ASize) / std::max(1.0, AWidth)));
  return std::max(1.0, rows) * ASize * 1.2;
}

QString TXfaLayouter::UniqueName(const QString& AName) {
  QString base = AName;
  // A dot separates the levels of a full PDF field name, so it cannot stay inside a single name.
  base.replace(QLatin1Char('.'), QLatin1Char('_'));
  if (base.isEmpty()) base = L("Feld");
  // A template field may itself be named like a generated name ("A_2"): skip taken names, so
  // the field creation never meets a duplicate.
  QString name;
  // For the names A, A_2, A the second A first tries "A_2", finds it issued and ends as "A_3".
  do {
    const int n = ++FNames[base];
    name = n == 1 ? base : base + QLatin1Char('_') + QString::number(n);
  } while (FIssued.contains(name));
  FIssued.insert(name);
  return name;
}

// Finds the data node for a template element. Null means that there is none, while AParentData
// itself comes back for an unnamed element, which adds no level to the data. Callers compare with
// AParentData to tell such an element from one with a node of its own.
const TpdfXmlNode* TXfaLayouter::BindData(const TpdfXmlNode* ANode, const TpdfXmlNode* AParentData, int AIndex) {
  const QString name = XfaAttr(ANode, L("name"));
  const TpdfXmlNode* bind = XfaChild(ANode, L("bind"));
  const QString match = XfaAttr(bind, L("match"), L("once"));
  const QString ref = XfaAttr(bind, L("ref"));
  if (match == L("none")) return nullptr;
  if (match == L("dataRef") && !ref.isEmpty()) {
    const TpdfXmlNode* cur;
    QString path;
    if (ref.startsWith(L("$record")) || ref.startsWith(L("$data"))) {
      cur = FData;
      const qsizetype dot = ref.indexOf(QLatin1Char('.'));
      path = dot < 0 ? QString() : ref.mid(dot + 1);
    } else {
      cur = AParentData;
      // Drops the leading "$." of a relative reference, so "$.Items.Item[*]" is walked as
      // "Items.Item[*]" from the parent's data.
      path = ref.mid(2);
    }
    const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size() && cur; ++i) {
      QString part = parts[i];
      // The instance number goes to the last part unless that part has a fixed index of its own.
      // For "Items.Item[*]" and instance 2, the walk takes the first Items and the third Item
      // below it.
      int index = i == parts.size() - 1 ? AIndex : 0;
      const qsizetype br = part.indexOf(QLatin1Char('['));
      if (br >= 0) {
        const QString inner = part.mid(br + 1).section(QLatin1Char(']'), 0, 0).trimmed();
        part = part.left(br);
        if (inner == L("*"))
          index = AIndex;
        else {
          bool ok = false;
          index = inner.toInt(&ok);
          if (!ok) index = 0;
        }
      }
      cur = XfaNthChild(cur, part, index);
    }
    return cur;
  }
  if (name.isEmpty()) return AParentData;
  // A global match ignores AIndex and gives the same node each time, which Instances has to catch.
  if (match == L("global")) return XfaFindDescendant(FData, name);
  return XfaNthChild(AParentData, name, AIndex);
}

// Returns one entry per copy of the element to lay out. A null entry is a copy without data, whose
// fields show the template's values.
std::vector<const TpdfXmlNode*> TXfaLayouter::Instances(const TpdfXmlNode* ANode, const TpdfXmlNode* AParentData) {
  const TpdfXmlNode* occur = XfaChild(ANode, L("occur"));
  const int mn = IntAttr(occur, L("min"), 1);
  const int mx = IntAttr(occur, L("max"), 1);
  const int initial = IntAttr(occur, L("initial"), mn);
  std::vector<const TpdfXmlNode*> out;
  if (mx == 1 && !occur) {
    const TpdfXmlNode* d = BindData(ANode, AParentData, 0);
    // A subform without a data node of its own passes on its parent's data, so the fields inside
    // it can still bind there. With match "none" it stays null and cuts the contents off from the
    // data.
    if (!d && XfaAttr(XfaChild(ANode, L("bind")), L("match"), L("once")) != L("none")) d = AParentData;
    out.push_back(d);
    return out;
  }
  // A binding that gives a node already taken (global match, fixed index) would repeat forever.
  QSet<const TpdfXmlNode*> taken;
  for (int i = 0; i < kXfaMaxInstances; ++i) {
    const TpdfXmlNode* d = BindData(ANode, AParentData, i);
    if (!d || d == AParentData || taken.contains(d)) break;
    taken.insert(d);
    out.push_back(d);
    // A negative maximum means no limit, leaving kXfaMaxInstances as the bound.
    if (mx >= 0 && int(out.size()) >= mx) break;
  }
  // The initial count matters only when no data was found. With min 0 and initial 2, empty data
  // gives two blank copies, while three data nodes give exactly three.
  const int want = std::min(kXfaMaxInstances, out.empty() ? std::max(mn, initial) : mn);
  while (int(out.size()) < want) out.push_back(nullptr);
  return out;
}

// Items are painted in list order, so a filled border hides whatever stands before it in the
// block. Callers that know the size only after the contents collect the border separately and
// insert it in front.
void TXfaLayouter::AddBorder(const TpdfXmlNode* ANode, double X, double Y, double W, double H, TXfaBlock& ABlock) {
  const TpdfXmlNode* border = XfaChild(ANode, L("border"));
  if (!border || XfaAttr(border, L("presence")) == L("hidden")) return;
  TXfaItem it;
  it.Kind = ikRect;
  it.X = X;
  it.Y = Y;
  it.W = W;
  it.H = H;
  const TpdfXmlNode* fill = XfaChild(border, L("fill"));
  if (fill && XfaAttr(fill, L("presence")) != L("hidden")) {
    it.Fill = XfaColor(XfaChild(fill, L("color")));
    // A fill element without a usable colour paints white, whereas no fill element at all leaves
    // the background showing.
    if (it.Fill.empty()) it.Fill = White();
  }
  const TpdfXmlNode* edge = XfaChild(border, L("edge"));
  const QString ep = XfaAttr(edge, L("presence"));
  if (edge && ep != L("hidden") && ep != L("invisible")) {
    it.Stroke = XfaColor(XfaChild(edge, L("color")));
    if (it.Stroke.empty()) it.Stroke = Black();
    it.LineW = XfaMeasure(XfaAttr(edge, L("thickness")), 0.5);
  }
  if (it.Fill.empty() && it.Stroke.empty()) return;
  ABlock.Items.push_back(std::move(it));
  CountItems(1);
}

// The size returned leaves out the element's own x and y, so a container has to add them when it
// works out its extent.
TXfaSize TXfaLayouter::LayoutDraw(const TpdfXmlNode* ADraw, double AX, double AY, TXfaBlock& ABlock) {
  const double x = AX + XfaMeasure(XfaAttr(ADraw, L("x")), 0);
  const double y = AY + XfaMeasure(XfaAttr(ADraw, L("y")), 0);
  double w = XfaMeasure(XfaAttr(ADraw, L("w")), XfaMeasure(XfaAttr(ADraw, L("minW")), 100));
  double h = XfaMeasure(XfaAttr(ADraw, L("h")), XfaMeasure(XfaAttr(ADraw, L("minH")), 0));
  const TpdfXmlNode* content = FirstElement(XfaChild(ADraw, L("value")));
  const QString kind = content ? content->LocalName() : QString();
  if (kind == L("rectangle") || kind == L("line") || kind == L("arc")) {
    TXfaItem it;
    it.Kind = kind == L("line") ? ikLine : ikRect;
    it.X = x;
    it.Y = y;
    it.W = w;
    it.H = h;
    const TpdfXmlNode* edge = XfaChild(content, L("edge"));
    it.Stroke = XfaColor(XfaChild(edge, L("color")));
    if (it.Stroke.empty()) it.Stroke = Black();
    it.LineW = XfaMeasure(XfaAttr(edge, L("thickness")), 0.5);
    if (kind == L("line")) {
      // The slope picks the diagonal: a slash rises to the right, and RenderPage lets any other
      // character fall from the top left.
      const QString slope = XfaAttr(content, L("slope"), L("\\"));
      it.Slope = slope.isEmpty() ? QLatin1Char('\\') : slope.at(0);
    } else if (const TpdfXmlNode* fill = XfaChild(content, L("fill"))) {
      it.Fill = XfaColor(XfaChild(fill, L("color")));
      if (it.Fill.empty()) it.Fill = White();
    }
    ABlock.Items.push_back(std::move(it));
    CountItems(1);
    return {w, h};
  }
  if (kind == L("image")) {
    const QByteArray data = QByteArray::fromBase64(content->InnerText().trimmed().toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
    // Data that fails to decode comes back empty. The picture is then left out, but its space is
    // still reported, so the layout around it does not move.
    if (!data.isEmpty()) {
      TXfaItem it;
      it.Kind = ikImage;
      it.X = x;
      it.Y = y;
      it.W = w;
      it.H = h;
      it.Image = data;
      ABlock.Items.push_back(std::move(it));
      CountItems(1);
    }
    return {w, h};
  }
  const QString text = XfaValueText(XfaChild(ADraw, L("value")));
  const TFont font = FontOf(XfaChild(ADraw, L("font")));
  const TInsets m = InsetsOf(ADraw);
  // Without a fixed width the box grows until the text fits on one line, with 2 points to spare.
  // With a fixed width the text wraps instead and the height below follows from the rows.
  if (!ADraw->HasAttr(L("w")))
    w = std::max(w, FontFor(font.Typeface, font.Bold, font.Italic)->TextWidth(text, font.Size) + m.L + m.R + 2);
  if (h <= 0) h = TextHeight(text, font.Typeface, font.Size, font.Bold, font.Italic, w - m.L - m.R) + m.T + m.B;
  // The border has to precede the text so that its fill lies underneath.
  AddBorder(ADraw, x, y, w, h, ABlock);
  if (!text.isEmpty()) {
    TXfaItem it;
    it.Kind = ikText;
    it.X = x + m.L;
    it.Y = y + m.T;
    it.W = w - m.L - m.R;
    it.H = h;
    it.Text = text;
    it.Font = font.Typeface;
    it.Size = font.Size;
    it.Bold = font.Bold;
    it.Italic = font.Italic;
    it.Color = font.Color;
    const TpdfXmlNode* para = XfaChild(ADraw, L("para"));
    it.HAlign = FirstChar(XfaAttr(para, L("hAlign"), L("left")));
    it.VAlign = FirstChar(XfaAttr(para, L("vAlign"), L("top")));
    ABlock.Items.push_back(std::move(it));
    CountItems(1);
  }
  return {w, h};
}

QString TXfaLayouter::FieldValue(const TpdfXmlNode* AField, const TpdfXmlNode* AParentData) {
  const TpdfXmlNode* d = BindData(AField, AParentData, 0);
  // A data node of the field's own wins even when it is empty, so a cleared value does not fall
  // back to the template. For an unnamed field the node would be the parent with all its text, so
  // the template value is used.
  if (d && d != AParentData) return d->InnerText();
  return XfaValueText(XfaChild(AField, L("value")));
}

TXfaSize TXfaLayouter::LayoutField(const TpdfXmlNode* AField, const TpdfXmlNode* AParentData, double AX, double AY,
                                   double ADefaultW, TXfaBlock& ABlock) {
  if (XfaAttr(AField, L("presence")) == L("hidden")) return {0, 0};
  const double x = AX + XfaMeasure(XfaAttr(AField, L("x")), 0);
  const double y = AY + XfaMeasure(XfaAttr(AField, L("y")), 0);
  // The width is taken from w, then minW, then the width offered by the container, and finally
  // 150.
  const double w = XfaMeasure(XfaAttr(AField, L("w")), XfaMeasure(XfaAttr(AField, L("minW")), ADefaultW > 0 ? ADefaultW : 150));
  const double h = XfaMeasure(XfaAttr(AField, L("h")), XfaMeasure(XfaAttr(AField, L("minH")), 20));
  double retH = h;
  const TpdfXmlNode* widget = nullptr;
  // The first ui child that is neither picture nor extras decides the kind of field. Without one,
  // the field is treated as a text field.
  if (const TpdfXmlNode* ui = XfaChild(AField, L("ui")))
    for (const auto& c : ui->Children())
      if (!c->IsText && c->LocalName() != L("picture") && c->LocalName() != L("extras")) {
        widget = c.get();
        break;
      }
  const QString uiKind = widget ? widget->LocalName() : L("textEdit");
  QString value = FieldValue(AField, AParentData);
  const TFont font = FontOf(XfaChild(AField, L("font")));
  TXfaItem field;
  field.Kind = ikField;
  field.X = x;
  field.Y = y;
  field.W = w;
  field.H = h;
  field.Font = font.Typeface;
  field.Size = font.Size;

  // A caption takes its reserve out of the field's box, so the two together fill the declared
  // size. In a box 200 wide, a left caption with a reserve of 60 leaves the input 140 wide and
  // starting at 60.
  const TpdfXmlNode* caption = XfaChild(AField, L("caption"));
  const QString capText = XfaValueText(XfaChild(caption, L("value")));
  if (caption && !capText.isEmpty() && XfaAttr(caption, L("presence")) != L("hidden")) {
    const TpdfXmlNode* cf = XfaChild(caption, L("font"));
    const TFont capFont = cf ? FontOf(cf) : font;
    TXfaItem cap;
    cap.Kind = ikText;
    cap.Text = capText;
    cap.Font = capFont.Typeface;
    cap.Size = capFont.Size;
    cap.Bold = capFont.Bold;
    cap.Italic = capFont.Italic;
    cap.Color = capFont.Color;
    cap.HAlign = QLatin1Char('l');
    cap.VAlign = QLatin1Char('m');
    QString placement = XfaAttr(caption, L("placement"), L("left"));
    // Check buttons have their caption on the right unless the template says otherwise.
    if (uiKind == L("checkButton") && !caption->HasAttr(L("placement"))) placement = L("right");
    double reserve = XfaMeasure(XfaAttr(caption, L("reserve")), -1);
    // A missing or negative reserve is estimated: 1.4 times the font size above or below the
    // field, so 14 points at size 10, and otherwise the width of the text plus 6.
    if (!caption->HasAttr(L("reserve")) || reserve < 0)
      reserve = placement == L("top") || placement == L("bottom")
                    ? capFont.Size * 1.4
                    : FontFor(capFont.Typeface, capFont.Bold, capFont.Italic)->TextWidth(capText, capFont.Size) + 6;
    cap.X = field.X;
    cap.Y = field.Y;
    cap.W = field.W;
    cap.H = field.H;
    if (placement == L("top")) {
      cap.H = reserve;
      cap.VAlign = QLatin1Char('b');
      field.Y += reserve;
      field.H -= reserve;
    } else if (placement == L("bottom")) {
      cap.Y = field.Y + field.H - reserve;
      cap.H = reserve;
      field.H -= reserve;
    } else if (placement == L("right")) {
      cap.X = field.X + field.W - reserve;
      cap.W = reserve;
      field.W -= reserve;
    } else {
      cap.W = reserve;
      field.X += reserve;
      field.W -= reserve;
    }
    ABlock.Items.push_back(std::move(cap));
    CountItems(1);
  }

  if (uiKind == L("checkButton")) {
    // The box is square: the size attribute, at most the width, at least 8 and never more than the
    // height. In a field 150 by 20 with size 10 the side is 10, and the box moves down by 5 to sit
    // in the middle.
    const double side =
        std::min(field.H, std::max(8.0, std::min(field.W, XfaMeasure(XfaAttr(widget, L("size")), 10))));
    field.Y += (field.H - side) / 2;
    field.H = side;
    field.W = side;
    const TpdfXmlNode* first = FirstElement(XfaChild(AField, L("items")));
    // The template's on value serves only for this comparison. An empty value never checks the
    // box, even if the on value is empty too.
    const QString on = first ? first->InnerText() : L("1");
    field.FieldType = ftCheckBox;
    field.Checked = !value.isEmpty() && value == on;
    field.ExportValue = L("Ja");
    TXfaItem frame;
    frame.Kind = ikRect;
    frame.X = field.X;
    frame.Y = field.Y;
    frame.W = field.W;
    frame.H = field.H;
    frame.Stroke = Black();
    frame.LineW = 0.5;
    ABlock.Items.push_back(std::move(frame));
    CountItems(1);
  } else if (uiKind == L("choiceList")) {
    // The list marked save="1" holds the stored values and the other the texts shown. If both have
    // the same length, the stored value is replaced by its text: with Red, Blue and r, b the value
    // "b" shows as "Blue". Lists of different length are not paired.
    QStringList display, save;
    for (const TpdfXmlNode* items : AField->ChildrenOf(L("items"))) {
      QStringList texts;
      for (const TpdfXmlNode* e : items->Elements()) texts << e->InnerText();
      if (items->Attr(L("save")) == L("1"))
        save = texts;
      else
        display = texts;
    }
    if (!save.isEmpty() && save.size() == display.size())
      for (qsizetype i = 0; i < save.size(); ++i)
        if (save[i] == value) value = display[i];
    field.Options = display;
    field.FieldType = XfaAttr(widget, L("open")) == L("always") ? ftList : ftCombo;
  } else if (uiKind == L("signature")) {
    field.FieldType = ftSignature;
  } else if (uiKind == L("button")) {
    // A button becomes a grey rectangle and nothing else. Returning here means that it takes no
    // name and no form field is made for it.
    field.Kind = ikRect;
    field.Stroke = {0.5, 0.5, 0.5};
    field.Fill = {0.92, 0.92, 0.92};
    field.LineW = 0.5;
    ABlock.Items.push_back(std::move(field));
    CountItems(1);
    return {w, h};
  } else {
    field.FieldType = ftText;
    field.Multiline = XfaAttr(widget, L("multiLine")) == L("1");
    // Only a multi-line field without a declared height may grow. If 42 points are needed and 20
    // are there, both the box and the reported height gain 22, so whatever flows below moves down.
    if (field.Multiline && !AField->HasAttr(L("h")) && !value.isEmpty()) {
      const double needed = TextHeight(value, font.Typeface, font.Size, false, false, field.W - 4) + 6;
      if (field.H < needed) {
        retH += needed - field.H;
        field.H = needed;
      }
    }
  }
  field.Text = value;
  field.ReadOnly = XfaAttr(AField, L("access")) == L("readOnly");
  field.FieldName = UniqueName(XfaAttr(AField, L("name"), L("Feld")));
  // A border on the widget encloses the input area alone, while the field's own border runs around
  // the full box with its caption and any growth.
  if (widget && XfaChild(widget, L("border")))
    AddBorder(widget, field.X, field.Y, field.W, field.H, ABlock);
  else
    AddBorder(AField, x, y, w, retH, ABlock);
  field.HAlign = FirstChar(XfaAttr(XfaChild(AField, L("para")), L("hAlign"), L("left")));
  ABlock.Items.push_back(std::move(field));
  CountItems(1);
  return {w, retH};
}

// Lays out each member as a normal field and then turns it into a radio button of one common
// group. The selection is read once, from the data node bound to the group.
TXfaSize TXfaLayouter::LayoutExclGroup(const TpdfXmlNode* AGroup, const TpdfXmlNode* AParentData, double AX,
                                       double AY, TXfaBlock& ABlock) {
  const double x = AX + XfaMeasure(XfaAttr(AGroup, L("x")), 0);
  const double y = AY + XfaMeasure(XfaAttr(AGroup, L("y")), 0);
  const TpdfXmlNode* d = BindData(AGroup, AParentData, 0);
  const QString selected = d && d != AParentData ? d->InnerText() : QString();
  const QString group = UniqueName(XfaAttr(AGroup, L("name"), L("Auswahl")));
  TXfaSize size{XfaMeasure(XfaAttr(AGroup, L("w")), 0), XfaMeasure(XfaAttr(AGroup, L("h")), 0)};
  for (const TpdfXmlNode* member : AGroup->ChildrenOf(L("field"))) {
    const size_t from = ABlock.Items.size();
    // The members get no data of their own, since their state comes from the group's value.
    const TXfaSize s = LayoutField(member, nullptr, x, y, 0, ABlock);
    const TpdfXmlNode* first = FirstElement(XfaChild(member, L("items")));
    // The member may also have added a caption, a frame or a border. Only the field item among the
    // new ones is converted.
    for (size_t i = from; i < ABlock.Items.size(); ++i) {
      TXfaItem& it = ABlock.Items[i];
      if (it.Kind != ikField) continue;
      it.FieldType = ftRadio;
      it.FieldName = group;
      it.ExportValue = first ? first->InnerText() : QString();
      // Without an export value the item's index in the block stands in. It differs from member to
      // member, so such buttons do not all share an empty state.
      if (it.ExportValue.isEmpty()) it.ExportValue = QString::number(i);
      it.Checked = !selected.isEmpty() && selected == it.ExportValue;
    }
    size.W = std::max(size.W, XfaMeasure(XfaAttr(member, L("x")), 0) + s.W);
    size.H = std::max(size.H, XfaMeasure(XfaAttr(member, L("y")), 0) + s.H);
  }
  return size;
}

TXfaSize TXfaLayouter::LayoutSubform(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, double AX, double AY,
                                     double ADefaultW, TXfaBlock& ATarget) {
  Enter();
  const double x = AX + XfaMeasure(XfaAttr(ANode, L("x")), 0);
  const double y = AY + XfaMeasure(XfaAttr(ANode, L("y")), 0);
  double w = XfaMeasure(XfaAttr(ANode, L("w")), ADefaultW > 0 ? ADefaultW : 0);
  double h = XfaMeasure(XfaAttr(ANode, L("h")), 0);
  const TInsets m = InsetsOf(ANode);
  const size_t start = ATarget.Items.size();
  const QString layout = XfaAttr(ANode, L("layout"), L("position"));
  if (layout != L("position")) {
    if (w <= 0) w = 400;
    std::vector<std::unique_ptr<TXfaBlock>> bands;
    // The flow is laid out from its own origin and then stacked into the target below the top
    // inset. The bands end up in a single block here, and their PageBreak flags are not read, so
    // such a subform is not split between pages.
    FlowChildren(ANode, AData, w - m.L - m.R, bands);
    double total = 0;
    for (auto& b : bands) {
      const size_t from = ATarget.Items.size();
      for (TXfaItem& it : b->Items) ATarget.Items.push_back(std::move(it));
      ATarget.Shift(x + m.L, y + m.T + total, from);
      total += b->H;
    }
    if (h <= 0) h = total + m.T + m.B;
  } else {
    double ew = 0, eh = 0;
    for (const TpdfXmlNode* c : ANode->Elements()) {
      const QString n = c->LocalName();
      TXfaSize s;
      if (n == L("field"))
        s = LayoutField(c, AData, x + m.L, y + m.T, 0, ATarget);
      else if (n == L("draw"))
        s = LayoutDraw(c, x + m.L, y + m.T, ATarget);
      else if (n == L("exclGroup"))
        s = LayoutExclGroup(c, AData, x + m.L, y + m.T, ATarget);
      else if (n == L("subform") || n == L("area") || n == L("subformSet")) {
        for (const TpdfXmlNode* inst : Instances(c, AData)) {
          const TXfaSize is = LayoutSubform(c, inst, x + m.L, y + m.T, 0, ATarget);
          s.W = std::max(s.W, is.W);
          s.H = std::max(s.H, is.H);
        }
      } else
        continue;
      // The extent reaches from the content corner to the far edge of each child. A child at x 30
      // that is 50 wide needs 80, to which the insets are added below.
      ew = std::max(ew, Round4(XfaMeasure(XfaAttr(c, L("x")), 0) + s.W));
      eh = std::max(eh, Round4(XfaMeasure(XfaAttr(c, L("y")), 0) + s.H));
    }
    if (w <= 0) w = ew + m.L + m.R;
    if (h <= 0) h = eh + m.T + m.B;
  }
  TXfaBlock border;
  AddBorder(ANode, x, y, w, h, border);
  // The border's size is known only now, yet it must be painted first. It is therefore inserted at
  // the position noted before the children were added.
  ATarget.Items.insert(ATarget.Items.begin() + ptrdiff_t(start), border.Items.begin(), border.Items.end());
  Leave();
  return {w, h};
}

std::unique_ptr<TXfaBlock> TXfaLayouter::LayoutElement(const TpdfXmlNode* AElement, const TpdfXmlNode* AData,
                                                       double AWidth) {
  auto b = std::make_unique<TXfaBlock>();
  // Cancels the element's own offset: with x = 30 the layout starts at -30 and the element lands
  // at 0. In a flow the container decides the place, not x and y.
  const double ox = -XfaMeasure(XfaAttr(AElement, L("x")), 0);
  const double oy = -XfaMeasure(XfaAttr(AElement, L("y")), 0);
  const QString n = AElement->LocalName();
  TXfaSize s;
  if (n == L("field"))
    s = LayoutField(AElement, AData, ox, oy, AWidth, *b);
  else if (n == L("draw"))
    s = LayoutDraw(AElement, ox, oy, *b);
  else if (n == L("exclGroup"))
    s = LayoutExclGroup(AElement, AData, ox, oy, *b);
  else
    s = LayoutSubform(AElement, AData, ox, oy, AWidth, *b);
  b->H = s.H;
  return b;
}

std::unique_ptr<TXfaBlock> TXfaLayouter::LayoutRow(const TpdfXmlNode* ARow, const TpdfXmlNode* AData,
                                                   const std::vector<double>& AColumns) {
  auto row = std::make_unique<TXfaBlock>();
  double rh = XfaMeasure(XfaAttr(ARow, L("h")), 0);
  double filled = 0;
  size_t col = 0;
  for (const TpdfXmlNode* c : ARow->Elements()) {
    const QString n = c->LocalName();
    if (n != L("field") && n != L("draw") && n != L("subform") && n != L("exclGroup")) continue;
    const int span = IntAttr(c, L("colSpan"), 1);
    // A cell beyond the declared columns gets a width of 100. A spanning cell adds the columns it
    // covers: with 50, 60, 70 a second cell spanning two is 60 + 70 = 130 wide.
    double w = col < AColumns.size() ? Round4(AColumns[col]) : 100;
    for (int k = 1; k < span && col + size_t(k) < AColumns.size(); ++k) w += AColumns[col + size_t(k)];
    auto band = LayoutElement(c, AData, w);
    const size_t from = row->Items.size();
    for (TXfaItem& it : band->Items) row->Items.push_back(std::move(it));
    row->Shift(filled, 0, from);
    filled += w;
    rh = std::max(rh, band->H);
    // A span of 0 or less still moves on by one column, so the next cell does not take the same
    // one again.
    col += size_t(std::max(1, span));
  }
  row->H = rh;
  TXfaBlock border;
  AddBorder(ARow, 0, 0, filled, rh, border);
  // The row's border is known only after its tallest cell, so it goes in front of the cells
  // afterwards.
  row->Items.insert(row->Items.begin(), border.Items.begin(), border.Items.end());
  return row;
}

// Appends the children to AList as blocks from top to bottom. Line layouts gather several children
// into one block, table rows go through LayoutRow, and otherwise a child becomes one block or is
// spliced in. The caller stacks the blocks by their heights.
void TXfaLayouter::FlowChildren(const TpdfXmlNode* AContainer, const TpdfXmlNode* AData, double AWidth,
                                std::vector<std::unique_ptr<TXfaBlock>>& AList) {
  Enter();
  const QString layout = XfaAttr(AContainer, L("layout"), L("tb"));
  const bool lines = layout == L("lr-tb") || layout == L("rl-tb");
  std::vector<double> columns;
  if (layout == L("table"))
    for (const QString& p : XfaAttr(AContainer, L("columnWidths")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      columns.push_back(XfaMeasure(p, 0));
  std::unique_ptr<TXfaBlock> line;
  double lineFilled = 0, lineH = 0;
  // Closes the line being filled. Moving it out leaves the pointer null, so a second call does
  // nothing and the next join starts a fresh line.
  auto flush = [&] {
    if (!line) return;
    line->H = lineH;
    AList.push_back(std::move(line));
    lineFilled = lineH = 0;
  };
  auto join = [&](std::unique_ptr<TXfaBlock> ABand, double AW) {
    // Half a point of tolerance keeps rounding from breaking a line. In a width of 200 with 120
    // filled, a band of 80.3 still fits and one of 81 starts a new line.
    if (line && lineFilled + AW > AWidth + 0.5) flush();
    if (!line) line = std::make_unique<TXfaBlock>();
    const size_t from = line->Items.size();
    for (TXfaItem& it : ABand->Items) line->Items.push_back(std::move(it));
    line->Shift(lineFilled, 0, from);
    lineFilled += AW;
    lineH = std::max(lineH, ABand->H);
  };
  for (const TpdfXmlNode* c : AContainer->Elements()) {
    const QString n = c->LocalName();
    if (n != L("field") && n != L("draw") && n != L("subform") && n != L("exclGroup") && n != L("subformSet") &&
        n != L("area"))
      continue;
    const QString presence = XfaAttr(c, L("presence"));
    // Hidden and inactive children are dropped before layout, so they take up neither space nor
    // field names.
    if (presence == L("hidden") || presence == L("inactive")) continue;
    if (n == L("field") || n == L("draw") || n == L("exclGroup")) {
      auto band = LayoutElement(c, AData, AWidth);
      if (lines) {
        const double lw = std::max(MaxRight(*band), XfaMeasure(XfaAttr(c, L("w")), 0));
        join(std::move(band), lw);
      } else
        AList.push_back(std::move(band));
      continue;
    }
    for (const TpdfXmlNode* inst : Instances(c, AData)) {
      if (XfaBreaksBefore(c)) {
        // The open line has to be closed first, or what stands before the break would end up
        // behind it.
        flush();
        auto br = std::make_unique<TXfaBlock>();
        br->PageBreak = true;
        AList.push_back(std::move(br));
      }
      const QString cl = XfaAttr(c, L("layout"), L("position"));
      if (layout == L("table") && cl == L("row")) {
        // Cells need the column widths of their table, which is why rows do not go through
        // LayoutElement.
        AList.push_back(LayoutRow(c, inst, columns));
      } else if (!lines && (cl == L("tb") || cl == L("table")) && !c->HasAttr(L("h")) && !XfaChild(c, L("border"))) {
        // A flowing subform without height or border is spliced straight into the parent's list.
        // Its children stay separate blocks, so Run can start a new page between them. A fixed
        // height or a border needs the subform in one piece.
        const TInsets m = InsetsOf(c);
        if (m.T > 0) {
          auto sp = std::make_unique<TXfaBlock>();
          // The vertical insets of a spliced subform survive as empty blocks that only have a
          // height.
          sp->H = m.T;
          AList.push_back(std::move(sp));
        }
        const size_t from = AList.size();
        FlowChildren(c, inst, AWidth - m.L - m.R, AList);
        // Only the blocks that the nested call added are moved in by the left inset. Those before
        // them belong to the parent.
        for (size_t i = from; i < AList.size(); ++i) AList[i]->Shift(m.L, 0);
        if (m.B > 0) {
          auto sp = std::make_unique<TXfaBlock>();
          sp->H = m.B;
          AList.push_back(std::move(sp));
        }
      } else if (!lines) {
        AList.push_back(LayoutElement(c, inst, AWidth));
      } else {
        auto band = LayoutElement(c, inst, AWidth);
        const double lw = MaxRight(*band);
        join(std::move(band), lw);
      }
    }
  }
  // The last line is still open when the children run out and would be lost without this.
  flush();
  Leave();
}

// Afterwards FPageAreas has at least one entry and each entry at least one content area. Run and
// NewPage depend on that when they take the front element unchecked.
void TXfaLayouter::ReadPageAreas(const TpdfXmlNode* ARoot) {
  FPageAreas.clear();
  for (const TpdfXmlNode* pa : XfaChild(ARoot, L("pageSet")) ? XfaChild(ARoot, L("pageSet"))->ChildrenOf(L("pageArea"))
                                                              : std::vector<TpdfXmlNode*>()) {
    TXfaPageArea a;
    a.Node = pa;
    if (const TpdfXmlNode* medium = XfaChild(pa, L("medium"))) {
      a.W = XfaMeasure(XfaAttr(medium, L("short")), 612);
      a.H = XfaMeasure(XfaAttr(medium, L("long")), 792);
      // The medium gives a short and a long side, read as width and height. Landscape swaps them,
      // before the content areas derive their default sizes from them.
      if (XfaAttr(medium, L("orientation")) == L("landscape")) std::swap(a.W, a.H);
    }
    for (const TpdfXmlNode* ca : pa->ChildrenOf(L("contentArea"))) {
      TXfaContentArea c;
      c.X = XfaMeasure(XfaAttr(ca, L("x")), 0);
      c.Y = XfaMeasure(XfaAttr(ca, L("y")), 0);
      c.W = XfaMeasure(XfaAttr(ca, L("w")), a.W - c.X);
      c.H = XfaMeasure(XfaAttr(ca, L("h")), a.H - c.Y);
      a.Areas.push_back(c);
    }
    // Without a content area the page gets a margin of 36 points on all four sides.
    if (a.Areas.empty()) a.Areas.push_back({36, 36, a.W - 72, a.H - 72});
    FPageAreas.push_back(std::move(a));
  }
  if (FPageAreas.empty()) {
    TXfaPageArea a;
    a.Areas.push_back({36, 36, 540, 720});
    FPageAreas.push_back(std::move(a));
  }
}

// Starts a page with the draws and subforms of the first page area. They are laid out anew each
// time, so fields among them get a fresh unique name on every page.
void TXfaLayouter::NewPage() {
  if (int(FPages.size()) >= kXfaMaxPages) throw EpdfError(QStringLiteral("XFA-Formular hat zu viele Seiten."));
  FPages.emplace_back();
  const TpdfXmlNode* node = FPageAreas.front().Node;
  if (!node) return;
  TXfaBlock furniture;
  for (const TpdfXmlNode* c : node->Elements()) {
    if (c->LocalName() == L("draw"))
      LayoutDraw(c, 0, 0, furniture);
    else if (c->LocalName() == L("subform"))
      LayoutSubform(c, FData, 0, 0, 0, furniture);
  }
  // These items come first in the page's list, so the content that Run adds later is painted over
  // them.
  FPages.back() = std::move(furniture.Items);
}

// Reads every picture and resolves every font before the document changes, so a picture or
// font that fails leaves the document as it was. Pictures other than JPEG and PNG (TIFF, GIF,
// BMP ...) are converted to PNG.
void TXfaLayouter::Prepare(std::vector<TXfaItem>& AItems) {
  for (TXfaItem& it : AItems) {
    // Fills the font cache, so the same request in RenderPage is answered from it and cannot fail
    // there.
    if (it.Kind == ikText) FontFor(it.Font, it.Bold, it.Italic);
    if (it.Kind != ikImage) continue;
    if (PdfIsJpeg(it.Image) || PdfIsPng(it.Image)) {
      // The result is dropped. The call is made here so that a broken picture raises now and not
      // in the middle of rendering.
      PdfLoadImage(it.Image);
      continue;
    }
    QImage img;
    if (!img.loadFromData(it.Image) || img.isNull() || int64_t(img.width()) * img.height() > kPdfMaxPngPixels)
      throw EpdfError(QStringLiteral("Bildformat nicht unterstützt (JPEG oder PNG erwartet)."));
    const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
    QByteArray pixels;
    pixels.reserve(qsizetype(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
      pixels.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    // The converted PNG takes the place of the source bytes, so RenderPage can load every picture
    // the same way.
    it.Image = PdfEncodePng(rgba.width(), rgba.height(), pixels, 0);
  }
}

void TXfaLayouter::RenderPage(int APageIndex, const std::vector<TXfaItem>& AItems) {
  TpdfPage* page = FDoc->GetPage(APageIndex);
  const double ph = page->MediaBox().Top - page->MediaBox().Bottom;
  // Layout y runs down from the top and PDF y runs up from the bottom. On a page 792 high, an item
  // at y 100 with height 20 spans 672 to 692.
  auto rect = [&](const TXfaItem& I) { return TpdfRect::Create(I.X, ph - I.Y - I.H, I.X + I.W, ph - I.Y); };
  std::vector<TpdfNewField> fields;
  {
    TpdfCanvas canvas(FFonts.get(), page);
    for (const TXfaItem& it : AItems) {
      switch (it.Kind) {
        case ikText: {
          canvas.SetFont(FontFor(it.Font, it.Bold, it.Italic), it.Size);
          if (it.Color.size() == 3)
            canvas.SetFillColor(it.Color[0], it.Color[1], it.Color[2]);
          else
            canvas.SetFillColor(0, 0, 0);
          const QStringList lines = canvas.WrapText(it.Text, std::max(1.0, it.W));
          // Uses the same 1.2 line spacing as TextHeight, so that the heights estimated during
          // layout match what is drawn. If one of the two changes, the other has to follow.
          const double block = lines.size() * it.Size * 1.2;
          double top = it.Y;
          if (it.VAlign == QLatin1Char('m'))
            top += (it.H - block) / 2;
          else if (it.VAlign == QLatin1Char('b'))
            top += it.H - block;
          for (const QString& line : lines) {
            const double lw = canvas.TextWidth(line);
            double lx = it.X;
            if (it.HAlign == QLatin1Char('c'))
              lx += (it.W - lw) / 2;
            else if (it.HAlign == QLatin1Char('r'))
              lx += it.W - lw;
            // The baseline lies one font size below the top of the line. At size 10, top 100 and a
            // page height of 792 it is at 682.
            canvas.Text(lx, ph - (top + it.Size), line);
            top += it.Size * 1.2;
          }
          break;
        }
        case ikRect:
          if (it.Fill.size() == 3) canvas.SetFillColor(it.Fill[0], it.Fill[1], it.Fill[2]);
          if (it.Stroke.size() == 3) canvas.SetStrokeColor(it.Stroke[0], it.Stroke[1], it.Stroke[2]);
          // Thinner lines, including those with a thickness of 0, are raised to a quarter point.
          canvas.SetLineWidth(std::max(0.25, it.LineW));
          canvas.Rectangle(rect(it), it.Fill.size() == 3, it.Stroke.size() == 3);
          break;
        case ikLine: {
          if (it.Stroke.size() == 3) canvas.SetStrokeColor(it.Stroke[0], it.Stroke[1], it.Stroke[2]);
          canvas.SetLineWidth(std::max(0.25, it.LineW));
          const TpdfRect r = rect(it);
          if (it.Slope == QLatin1Char('/'))
            canvas.Line(r.Left, r.Bottom, r.Right, r.Top);
          else
            canvas.Line(r.Left, r.Top, r.Right, r.Bottom);
          break;
        }
        case ikImage:
          canvas.Image(PdfLoadImage(it.Image), rect(it));
          break;
        case ikField: {
          TpdfNewField f = TpdfNewField::Create(it.FieldType, it.FieldName, APageIndex, rect(it));
          // Borders were already laid out as rectangles of their own, so the field must not draw a
          // second one.
          f.Borderless = true;
          f.Multiline = it.Multiline;
          f.ReadOnly = it.ReadOnly;
          f.FontSize = it.FieldType == ftText ? it.Size : 0;
          f.Alignment = it.HAlign == QLatin1Char('c') ? 1 : it.HAlign == QLatin1Char('r') ? 2 : 0;
          f.Options = it.Options;
          if (it.FieldType == ftCheckBox || it.FieldType == ftRadio) {
            f.ExportValue = it.ExportValue;
            // A radio button is selected by its own export value, a check box by the fixed word
            // "On". Without a selection the value is left as created.
            if (it.Checked) f.Value = it.FieldType == ftRadio ? it.ExportValue : L("On");
          } else
            f.Value = it.Text;
          fields.push_back(std::move(f));
          break;
        }
      }
    }
    canvas.Finish();
  }
  // The fields collected while drawing are added once the page content is finished.
  for (const TpdfNewField& f : fields) PdfAddFormField(*FDoc, f);
}

int TXfaLayouter::Run() {
  const TpdfXmlNode* root = nullptr;
  for (const TpdfXmlNode* c : FTemplate->Elements())
    if (c->LocalName() == L("subform")) {
      root = c;
      break;
    }
  // Leaves before anything in the document has changed. The 0 tells the caller that no pages were
  // made.
  if (!root) return 0;
  ReadPageAreas(root);
  const TXfaPageArea& area = FPageAreas.front();
  const TXfaContentArea ca = area.Areas.front();
  const TpdfXmlNode* data = FData;
  const QString rootName = XfaAttr(root, L("name"));
  // The node handed in may be the root subform's own data or a level above it. In the second case
  // the last child with the root's name is used, and without such a child the node itself stays.
  if (data && data->LocalName() != rootName) {
    const TpdfXmlNode* last = nullptr;
    for (const TpdfXmlNode* e : data->ChildrenOf(rootName)) last = e;
    if (last) data = last;
  }
  std::vector<std::unique_ptr<TXfaBlock>> blocks;
  // A positioned root becomes a single block and is not split, while a flowing root gives a list
  // that can be broken between blocks.
  const QString layout = XfaAttr(root, L("layout"), L("position"));
  if (layout == L("position"))
    blocks.push_back(LayoutElement(root, data, ca.W));
  else
    FlowChildren(root, data, ca.W, blocks);

  FPages.clear();
  NewPage();
  double y = 0;
  for (const auto& b : blocks) {
    if (b->PageBreak) {
      // A break at the top of a page is ignored, so a leading break or two in a row leave no blank
      // page.
      if (y > 0) {
        NewPage();
        y = 0;
      }
      continue;
    }
    // With 720 points available, a block of 30 at y = 700 moves to the next page. The test y > 0
    // lets a block taller than the page stay at the top of its page, as moving it would only leave
    // an empty page behind.
    if (y > 0 && y + b->H > ca.H + 0.5) {
      NewPage();
      y = 0;
    }
    for (TXfaItem it : b->Items) {
      // Block coordinates become page coordinates here: the content area's corner plus the height
      // already used on this page.
      it.X += ca.X;
      it.Y += ca.Y + y;
      FPages.back().push_back(std::move(it));
    }
    y += b->H;
  }
  for (auto& p : FPages) Prepare(p);

  // From here on the document changes.
  const int oldCount = FDoc->PageCount();
  // The new pages are appended before the old ones are deleted, so the document always has a page.
  for (size_t i = 0; i < FPages.size(); ++i)
    FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, area.W, area.H));
  // Deleting from the last old page to the first leaves the indices still to come unchanged.
  // Afterwards the new pages start at 0, which the rendering loop relies on.
  for (int i = oldCount - 1; i >= 0; --i) FDoc->DeletePage(i);
  // Empties the list of old fields, whose pages are gone, so that their names do not meet the new
  // ones.
  if (FDoc->Catalog()->Get(u"AcroForm"))
    PdfEnsureAcroForm(*FDoc)->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  for (size_t i = 0; i < FPages.size(); ++i) RenderPage(int(i), FPages[i]);
  // Has to come after the last page, because every page is drawn with these shared fonts.
  FFonts->Finish();
  return int(FPages.size());
}

// Returns the number of pages made, or 0 if there is no template packet or no root subform.
// Without datasets the form is laid out with the template's own values. The parsed trees stay in
// local variables because the layouter only borrows them.
int PdfLayoutDynamicXfa(TpdfDocument& ADocument) {
  const QString templ = PdfXfaPacket(ADocument, L("template"));
  if (templ.isEmpty()) return 0;
  const QString datasets = PdfXfaPacket(ADocument, L("datasets"));
  const auto templateRoot = PdfXmlParse(templ, false);
  std::unique_ptr<TpdfXmlNode> dataRoot;
  const TpdfXmlNode* data = nullptr;
  if (!datasets.isEmpty()) {
    dataRoot = PdfXmlParse(datasets, false);
    data = FirstElement(XfaChild(dataRoot.get(), L("data")));
  }
  TXfaLayouter layouter(&ADocument, templateRoot.get(), data);
  const int pages = layouter.Run();
  // The XFA entry goes only after pages have been made. On 0 or an exception it stays in place, so
  // the form description is not lost.
  if (pages > 0) PdfRemoveXfa(ADocument);
  return pages;
}
