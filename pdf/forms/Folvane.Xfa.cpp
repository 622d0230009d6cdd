/*
 * Moves form data between the XFA packets of a PDF and its AcroForm fields. A packet's text is
 * taken from the XFA entry, parsed into a TXNode tree and searched along the segments of each
 * field's full name. Going to the fields, the inner text of the node found is handed to the form
 * filler. Going to the data, the node's text is replaced, and the whole tree is serialised and
 * stored once at the end. Both directions share the check box rules in DataChecked and the
 * template lookup in TTemplateItems, so a state read from the data and a state written to it are
 * judged alike.
 */
#include "pdf/forms/Folvane.Xfa.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/forms/Folvane.FormFiller.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

namespace {

// Ownership moves into Children while Parent stays a plain back pointer. The pointer has to be set
// before the move, because ANode is empty afterwards.
void Append(TXNode* AParent, std::unique_ptr<TXNode> ANode)
{
  ANode->Parent = AParent;
  AParent->Children.push_back(std::move(ANode));
}

// Covers the half-open range [AFrom, ATo). An empty range adds nothing, so two adjacent tags get
// no empty text node between them. Entities are decoded here and escaped again in WriteTo: "a
// &amp; b" is held as "a & b".
void AddText(TXNode* AParent, const QString& AText, qsizetype AFrom, qsizetype ATo)
{
  if (ATo <= AFrom) return;
  auto n = std::make_unique<TXNode>(xnText);
  n->Text = XfaDecodeEntities(AText.mid(AFrom, ATo - AFrom));
  Append(AParent, std::move(n));
}

// The text is stored undecoded, because WriteTo puts raw nodes out verbatim without escaping.
void AddRaw(TXNode* AParent, const QString& AText)
{
  auto n = std::make_unique<TXNode>(xnRaw);
  n->Text = AText;
  Append(AParent, std::move(n));
}

TpdfDict* AcroFormOf(TpdfDocument& ADoc)
{
  TpdfDict* catalog = ADoc.Catalog();
  return catalog ? PdfDictDict(ADoc, catalog, u"AcroForm") : nullptr;
}

// Start of a packet's own element: the name must end there, so "datasets" is not found inside
// a longer name.
qsizetype FindStartTag(const QString& AText, const QString& AOpen)
{
  // With AOpen "<datasets" and the text "<datasetsX><datasets>", the hit at 0 is rejected because
  // an X follows. The search resumes at 1 and returns 11.
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = AText.indexOf(AOpen, from);
    if (at < 0) return -1;
    const qsizetype after = at + AOpen.size();
    // A hit that ends exactly at the end of the text has no following character, so it cannot be a
    // complete tag. Leaving here also keeps the index below in range.
    if (after >= AText.size()) return -1;
    const QChar c = AText[after];
    if (c == u'>' || c == u'/' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') return at;
    from = at + 1;
  }
}

// The packet's range [start, end) inside a whole XDP text; false when not found.
bool PacketRange(const QString& AText, const QString& AName, qsizetype& AStart, qsizetype& AEnd)
{
  // The prefixed spelling is tried over the whole text before the bare one, so a later
  // "<xfa:template" wins over an earlier "<template".
  AStart = FindStartTag(AText, QStringLiteral("<xfa:") + AName);
  if (AStart < 0) AStart = FindStartTag(AText, u'<' + AName);
  if (AStart < 0) return false;
  QString close = QStringLiteral("</xfa:") + AName + u'>';
  qsizetype end = AText.indexOf(close, AStart);
  if (end < 0) {
    close = QStringLiteral("</") + AName + u'>';
    end = AText.indexOf(close, AStart);
  }
  if (end < 0) return false;
  // The range includes the end tag itself. For "<template>a</template>" the end tag is found at 11
  // and is 11 long, so AEnd is 22.
  AEnd = end + close.size();
  return true;
}

// The array alternates names and streams, and the bound i + 1 < Count leaves out a last name
// without a partner. A matching name whose partner is not a stream is passed over, and the search
// goes on to later pairs.
TpdfStream* ArrayPacketStream(TpdfDocument& ADoc, TpdfArray* AArray, const QString& AName)
{
  for (int32_t i = 0; i + 1 < AArray->Count(); i += 2) {
    const auto name = PdfAs<TpdfString>(ADoc.Resolve(AArray->GetItem(i)));
    if (!name || name->AsText() != AName) continue;
    if (auto s = PdfAs<TpdfStream>(ADoc.Resolve(AArray->GetItem(i + 1)))) return s;
  }
  return nullptr;
}

// Visits a node before its children, in document order: the children are pushed in reverse so that
// the first one is popped next. A false from AVisit ends the whole walk, not just that branch.
template <class F> void ForEachNode(TXNode* ARoot, F AVisit)
{
  std::vector<TXNode*> stack{ARoot};
  while (!stack.empty()) {
    TXNode* n = stack.back();
    stack.pop_back();
    if (!AVisit(n)) return;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
}

// The on and off values the template gives a check box through its items, by field name.
struct TCheckForm {
  // Tells a template that gives an empty on value from a template that says nothing about the
  // field.
  bool Found = false;
  QString On;
  QString Off;
};

// Caches the template's check box values for one synchronisation run. The packet is parsed on the
// first call of Of, so a run that meets no bound check box never reads it. Entries are keyed by
// the field's own name, not its path. The document is held by reference and must outlive the
// object.
class TTemplateItems {
public:
  explicit TTemplateItems(TpdfDocument& ADoc) : FDoc(ADoc) {}

  TCheckForm Of(const QString& AName)
  {
    Load();
    // An unknown name gives a default TCheckForm with Found false, which sends the callers to
    // their other rules.
    return FItems.value(AName);
  }

private:
  void Load()
  {
    if (FLoaded) return;
    // Set before the packet is read, so a document without a template is not searched again for
    // each check box.
    FLoaded = true;
    const QString text = PdfXfaPacket(FDoc, QStringLiteral("template"));
    if (text.isEmpty()) return;
    std::unique_ptr<TXNode> tree = XfaParseXml(text);
    ForEachNode(tree.get(), [&](TXNode* n) {
      if (n->Kind != xnElement || n->LocalName() != u"field") return true;
      const QString name = n->Attribute(QStringLiteral("name"));
      // The first check box with items claims the name. Returning true only moves the walk on to
      // the next node.
      if (name.isEmpty() || FItems.contains(name)) return true;
      bool check = false;
      for (TXNode* c : n->ElementChildren())
        if (c->LocalName() == u"ui")
          for (TXNode* u : c->ElementChildren()) check = check || u->LocalName() == u"checkButton";
      if (!check) return true;
      for (TXNode* c : n->ElementChildren()) {
        if (c->LocalName() != u"items") continue;
        const std::vector<TXNode*> items = c->ElementChildren();
        if (items.empty()) continue;
        // The first item is the on value and the second the off value. With a single item, Off
        // stays empty, and unchecking then writes an empty string.
        TCheckForm form{true, items[0]->InnerText(), items.size() > 1 ? items[1]->InnerText() : QString()};
        FItems.insert(name, form);
        break;
      }
      return true;
    });
  }

  TpdfDocument& FDoc;
  bool FLoaded = false;
  QHash<QString, TCheckForm> FItems;
};

// A value that differs from the template's on value is not yet off. It is still compared with "1",
// with "true" in any case and with the on state of each widget. Whatever matches none of these,
// the empty string included, counts as unchecked.
bool DataChecked(const QString& AValue, const TpdfField& AField, const TCheckForm& AForm)
{
  if (AForm.Found && !AForm.On.isEmpty() && AValue == AForm.On) return true;
  if (AValue == u"1" || AValue.compare(u"true", Qt::CaseInsensitive) == 0) return true;
  for (const TpdfWidget& w : AField.Widgets)
    if (!w.OnState.isEmpty() && AValue == w.OnState) return true;
  return false;
}

// The data in the form it was written: template items, true/false, the on-state name, 1/0.
QString DataValue(bool AChecked, const QString& AOld, const TpdfField& AField, const TCheckForm& AForm)
{
  if (AForm.Found) return AChecked ? AForm.On : AForm.Off;
  if (AOld.compare(u"true", Qt::CaseInsensitive) == 0 || AOld.compare(u"false", Qt::CaseInsensitive) == 0) {
    // Only a fully upper-case old value keeps its case: "TRUE" becomes "FALSE" when unchecked,
    // while "True" becomes "false".
    const bool upper = AOld == AOld.toUpper();
    const QString v = AChecked ? QStringLiteral("true") : QStringLiteral("false");
    return upper ? v.toUpper() : v;
  }
  QString on;
  for (const TpdfWidget& w : AField.Widgets)
    if (on.isEmpty()) on = w.OnState;
  // With the on state "Yes", an old "Yes" turns into "Off" when unchecked. An old value in no
  // known form, such as an empty one, falls through to "1" or "0".
  if (!on.isEmpty() && (AOld == on || AOld == u"Off")) return AChecked ? on : QStringLiteral("Off");
  return AChecked ? QStringLiteral("1") : QStringLiteral("0");
}

// A radio group without a selection: empty or "Off".
bool RadioNone(const QString& AValue) { return AValue.isEmpty() || AValue == u"Off"; }

// Gives the key for TTemplateItems: the path "form1[0].Sub[0].Agree[0]" yields "Agree".
QString LastSegName(const std::vector<TSeg>& ASegs) { return ASegs.empty() ? QString() : ASegs.back().Name; }

}  // namespace

// --- Tree ---------------------------------------------------------------------------------------

QString TXNode::LocalName() const
{
  const qsizetype colon = Name.indexOf(u':');
  return colon < 0 ? Name : Name.mid(colon + 1);
}

// The pointers are borrowed from Children and become invalid when that list is cleared, as
// SetInnerText does.
std::vector<TXNode*> TXNode::ElementChildren() const
{
  std::vector<TXNode*> r;
  for (const auto& c : Children)
    if (c->Kind == xnElement) r.push_back(c.get());
  return r;
}

// Joins the text of the whole subtree in document order. CDATA counts with its body alone,
// undecoded, since entities have no meaning inside it. Comments and processing instructions add
// nothing.
QString TXNode::InnerText() const
{
  QString r;
  for (const auto& c : Children) {
    if (c->Kind == xnText) {
      r += c->Text;
    } else if (c->Kind == xnElement) {
      r += c->InnerText();  // depth is bounded by the parser
    } else if (c->Text.startsWith(u"<![CDATA[")) {
      QString body = c->Text.mid(9);
      if (body.endsWith(u"]]>")) body.chop(3);
      r += body;
    }
  }
  return r;
}

// Destroys every child, so pointers into the subtree dangle afterwards. Clearing SelfClosing and
// setting Closed makes WriteTo use a start and an end tag: "<a/>" given "5" is written as
// "<a>5</a>".
void TXNode::SetInnerText(const QString& AValue)
{
  Children.clear();
  SelfClosing = false;
  Closed = true;
  if (AValue.isEmpty()) return;
  auto t = std::make_unique<TXNode>(xnText);
  t->Text = AValue;
  Append(this, std::move(t));
}

void TXNode::WriteTo(QString& AOut) const
{
  switch (Kind) {
    case xnElement:
      AOut += u'<';
      AOut += Name;
      AOut += Attrs;
      if (!SelfClosing || !Children.empty()) {
        AOut += u'>';
        for (const auto& c : Children) c->WriteTo(AOut);
        // A differing end tag is repeated as read, and a closed element without one gets the plain
        // form. An element that was never closed gets neither, so the opening half of a split XDP
        // stays open.
        if (!EndTag.isEmpty()) {
          AOut += EndTag;
        } else if (Closed) {
          AOut += u"</";
          AOut += Name;
          AOut += u'>';
        }
      } else {
        AOut += u"/>";
      }
      break;
    case xnText:
      AOut += XfaEscapeText(Text);
      break;
    // The document node is a raw node without a parent and has no text of its own, so only its
    // children are written.
    case xnRaw:
      if (Parent)
        AOut += Text;
      else
        for (const auto& c : Children) c->WriteTo(AOut);
      break;
  }
}

QString TXNode::Attribute(const QString& AName) const
{
  // The name must follow white space or the start of Attrs, so a search for "name" does not hit
  // the end of "xname". Escaping the name keeps its characters from acting as pattern syntax.
  const QRegularExpression re(QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(AName) +
                              QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
  const QRegularExpressionMatch m = re.match(Attrs);
  if (!m.hasMatch()) return QString();
  // The capture position, not the captured text, tells which kind of quote matched, so an empty
  // double-quoted value is still recognised as found.
  return XfaDecodeEntities(m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
}

// Makes one forward pass in which cur is the innermost open element. Each round stores the text
// before the next "<" and then consumes one construct. Elements still open at the end keep Closed
// false.
std::unique_ptr<TXNode> XfaParseXml(const QString& AText)
{
  auto doc = std::make_unique<TXNode>(xnRaw);
  TXNode* cur = doc.get();
  int32_t depth = 0;
  int32_t overflow = 0;  // open tags kept as raw text below the depth bound
  const qsizetype n = AText.size();
  qsizetype pos = 0;
  while (pos < n) {
    const qsizetype lt = AText.indexOf(u'<', pos);
    if (lt < 0) {
      AddText(cur, AText, pos, n);
      break;
    }
    AddText(cur, AText, pos, lt);
    auto rawTo = [&](qsizetype AEnd) {
      AddRaw(cur, AText.mid(lt, AEnd - lt));
      pos = AEnd;
    };
    // Comments and CDATA sections are recognised before the general "<!" case because they may
    // contain ">". An unterminated one takes the rest of the text.
    if (AText.mid(lt, 4) == u"<!--") {
      const qsizetype e = AText.indexOf(u"-->", lt + 4);
      rawTo(e < 0 ? n : e + 3);
      continue;
    }
    if (AText.mid(lt, 9) == u"<![CDATA[") {
      const qsizetype e = AText.indexOf(u"]]>", lt + 9);
      rawTo(e < 0 ? n : e + 3);
      continue;
    }
    if (lt + 1 < n && (AText[lt + 1] == u'?' || AText[lt + 1] == u'!')) {
      const qsizetype e = AText.indexOf(u'>', lt + 1);
      rawTo(e < 0 ? n : e + 1);
      continue;
    }
    const qsizetype gt = AText.indexOf(u'>', lt + 1);
    if (gt < 0) break;
    QString tag = AText.mid(lt + 1, gt - lt - 1);
    pos = gt + 1;
    if (tag.startsWith(u'/')) {
      // End tags that belong to start tags kept as raw text have to be used up first. Otherwise
      // they would close cur, which is still open above them.
      if (overflow > 0) {
        --overflow;
        AddRaw(cur, AText.mid(lt, gt + 1 - lt));
      } else if (!cur->Parent) {
        // A surplus end tag (the closing half of an XDP split over packets) stays as text.
        AddRaw(cur, AText.mid(lt, gt + 1 - lt));
      } else {
        // Kept only when it differs from the plain form, so most elements carry no copy.
        if (tag.size() != cur->Name.size() + 1 || !tag.endsWith(cur->Name)) cur->EndTag = AText.mid(lt, gt + 1 - lt);
        // An end tag closes the innermost open element whatever its name. A name that differs has
        // just been kept in EndTag and is written back as it was.
        cur->Closed = true;
        cur = cur->Parent;
        --depth;
      }
      continue;
    }
    const bool selfClosing = tag.endsWith(u'/');
    // With 256 elements open, a further "<a><b/></a>" becomes three raw nodes. "<a>" raises
    // overflow to 1, "<b/>" has no end tag and leaves it, and "</a>" brings it back to 0.
    if (depth >= kXfaMaxDepth || overflow > 0) {
      AddRaw(cur, AText.mid(lt, gt + 1 - lt));
      if (!selfClosing) ++overflow;
      continue;
    }
    if (selfClosing) tag.chop(1);
    auto e = std::make_unique<TXNode>(xnElement);
    e->SelfClosing = selfClosing;
    e->Closed = selfClosing;  // set by its end tag
    // The name ends at the first white space, and that white space stays at the front of Attrs.
    // WriteTo can therefore join the two without a separator.
    qsizetype k = 0;
    while (k < tag.size() && tag[k] != u' ' && tag[k] != u'\t' && tag[k] != u'\n' && tag[k] != u'\r') ++k;
    e->Name = tag.left(k);
    e->Attrs = tag.mid(k);
    TXNode* node = e.get();
    Append(cur, std::move(e));
    if (!selfClosing) {
      cur = node;
      ++depth;
    }
  }
  return doc;
}

QString XfaXmlText(const TXNode& ANode)
{
  QString r;
  ANode.WriteTo(r);
  return r;
}

QString XfaDecodeEntities(const QString& AText)
{
  if (!AText.contains(u'&')) return AText;
  QString r;
  r.reserve(AText.size());
  const qsizetype n = AText.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = AText[i];
    if (c != u'&') {
      r += c;
      ++i;
      continue;
    }
    // Without a semicolon in the rest of the text no entity can follow, so the remainder is copied
    // unchanged.
    const qsizetype semi = AText.indexOf(u';', i);
    if (semi < 0) {
      r += AText.mid(i);
      break;
    }
    const QString name = AText.mid(i + 1, semi - i - 1);
    i = semi + 1;
    if (name == u"amp") r += u'&';
    else if (name == u"lt") r += u'<';
    else if (name == u"gt") r += u'>';
    else if (name == u"quot") r += u'"';
    else if (name == u"apos") r += u'\'';
    else if (name.startsWith(u'#')) {
      bool ok = false;
      uint code = 0;
      if (name.startsWith(u"#x") || name.startsWith(u"#X"))
        code = name.mid(2).toUInt(&ok, 16);
      else
        code = name.mid(1).toUInt(&ok, 10);
      // Both "&#65;" and "&#x41;" give "A". A number that cannot be read or lies above the last
      // Unicode code point becomes a question mark.
      if (!ok || code > 0x10FFFF) {
        r += u'?';
      } else {
        const char32_t cp = code;
        r += QString::fromUcs4(&cp, 1);
      }
    } else {
      // An unknown entity is put back together as it stood, so "&foo;" comes out as "&foo;".
      r += u'&';
      r += name;
      r += u';';
    }
  }
  return r;
}

QString XfaEscapeText(const QString& AText)
{
  QString r = AText;
  // The ampersand has to go first. Replaced later, it would also hit the entities just inserted
  // and turn "&lt;" into "&amp;lt;".
  r.replace(u'&', QStringLiteral("&amp;"));
  r.replace(u'<', QStringLiteral("&lt;"));
  r.replace(u'>', QStringLiteral("&gt;"));
  // A bare carriage return would come back from any XML reader as a line feed.
  r.replace(u'\r', QStringLiteral("&#xD;"));
  return r;
}

// --- Packets --------------------------------------------------------------------------------------

TpdfObject* PdfXfaObject(TpdfDocument& ADocument)
{
  TpdfDict* form = AcroFormOf(ADocument);
  return form ? PdfDictGet(ADocument, form, u"XFA") : nullptr;
}

QString PdfXfaStreamText(TpdfDocument& ADocument, TpdfStream* AStream)
{
  return QString::fromUtf8(ADocument.StreamData(AStream));
}

// In array form the result is the whole stream. In an XDP stream it is the slice from the packet's
// start tag through its end tag. A missing packet and an empty one look the same to callers.
QString PdfXfaPacket(TpdfDocument& ADocument, const QString& AName)
{
  TpdfObject* x = PdfXfaObject(ADocument);
  if (auto a = PdfAs<TpdfArray>(x)) {
    TpdfStream* s = ArrayPacketStream(ADocument, a, AName);
    return s ? PdfXfaStreamText(ADocument, s) : QString();
  }
  if (auto s = PdfAs<TpdfStream>(x)) {
    const QString text = PdfXfaStreamText(ADocument, s);
    qsizetype start = 0, end = 0;
    return PacketRange(text, AName, start, end) ? text.mid(start, end - start) : QString();
  }
  return QString();
}

void PdfSetXfaPacket(TpdfDocument& ADocument, const QString& AName, const QString& AText)
{
  TpdfObject* x = PdfXfaObject(ADocument);
  if (auto a = PdfAs<TpdfArray>(x)) {
    if (TpdfStream* s = ArrayPacketStream(ADocument, a, AName)) {
      PdfSetStreamData(s, AText.toUtf8(), true);
      ADocument.NoteEdit();
    }
  } else if (auto s = PdfAs<TpdfStream>(x)) {
    QString text = PdfXfaStreamText(ADocument, s);
    qsizetype start = 0, end = 0;
    // The range is looked up again in the text just read, as offsets hold only for that text. It
    // covers the packet's own tags, so AText must bring its start and end tag along.
    if (!PacketRange(text, AName, start, end)) return;
    text.replace(start, end - start, AText);
    PdfSetStreamData(s, text.toUtf8(), true);
    ADocument.NoteEdit();
  }
}

TpdfXfaKind PdfXfaKind(TpdfDocument& ADocument)
{
  if (!PdfXfaObject(ADocument)) return TpdfXfaKind::xkNone;
  // A true NeedsRendering decides on its own. Without it, a form counts as static as soon as its
  // Fields array has an entry.
  if (auto b = PdfAs<TpdfBool>(PdfDictGet(ADocument, ADocument.Catalog(), u"NeedsRendering")); b && b->Value())
    return TpdfXfaKind::xkDynamic;
  TpdfArray* fields = PdfDictArray(ADocument, AcroFormOf(ADocument), u"Fields");
  return fields && fields->Count() > 0 ? TpdfXfaKind::xkStatic : TpdfXfaKind::xkDynamic;
}

// NeedsRendering goes too, as it asks a viewer to build the pages from the XFA that has just been
// removed. The AcroForm and its fields stay.
void PdfRemoveXfa(TpdfDocument& ADocument)
{
  if (TpdfDict* form = AcroFormOf(ADocument)) form->Remove(u"XFA");
  if (TpdfDict* catalog = ADocument.Catalog()) catalog->Remove(u"NeedsRendering");
  ADocument.NoteEdit();
}

// --- Data binding ---------------------------------------------------------------------------------

std::vector<TSeg> XfaSplitPath(const QString& AFullName)
{
  // The path "form1[0].#subform[0].Name[2]" gives {form1, 0} and {Name, 2}. Segments that are
  // empty or start with "#" are dropped, and a missing or unreadable index counts as 0.
  std::vector<TSeg> r;
  for (const QString& part : AFullName.split(u'.')) {
    TSeg seg;
    seg.Name = part;
    const qsizetype open = part.indexOf(u'[');
    if (open >= 0) {
      const qsizetype close = part.indexOf(u']');
      bool ok = false;
      const int32_t index = close > open ? part.mid(open + 1, close - open - 1).toInt(&ok) : 0;
      seg.Index = ok ? index : 0;
      seg.Name = part.left(open);
    }
    if (seg.Name.isEmpty() || seg.Name.startsWith(u'#')) continue;
    r.push_back(seg);
  }
  return r;
}

TXNode* XfaDataRoot(TXNode* ADocumentNode)
{
  if (!ADocumentNode) return nullptr;
  TXNode* data = nullptr;
  std::vector<TXNode*> stack{ADocumentNode};
  while (!stack.empty() && !data) {
    TXNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == xnElement && n->LocalName() == u"data") {
      data = n;
      break;
    }
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  if (!data) return nullptr;
  // The root is the first element inside the data element, not the data element itself, and its
  // name has to match the first segment of a field path.
  const std::vector<TXNode*> kids = data->ElementChildren();
  return kids.empty() ? nullptr : kids.front();
}

// The first segment is checked against the root by name alone. From there on, the index counts
// siblings of the same name: among Row, Note, Row the segment {Row, 1} skips Note and takes the
// second Row.
TXNode* XfaFindNode(TXNode* ARoot, const std::vector<TSeg>& ASegments)
{
  if (!ARoot || ASegments.empty() || ARoot->LocalName() != ASegments.front().Name) return nullptr;
  TXNode* cur = ARoot;
  for (size_t i = 1; i < ASegments.size(); ++i) {
    TXNode* next = nullptr;
    int32_t count = 0;
    for (const auto& c : cur->Children) {
      if (c->Kind != xnElement || c->LocalName() != ASegments[i].Name) continue;
      if (count++ == ASegments[i].Index) {
        next = c.get();
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return cur;
}

namespace {

TXNode* LeafFor(TXNode* ARoot, const TpdfField& AField, std::vector<TSeg>& ASegs)
{
  ASegs = XfaSplitPath(AField.FullName);
  TXNode* node = XfaFindNode(ARoot, ASegs);
  // Only a node without element children is accepted, because SetInnerText would wipe out a whole
  // subtree. ASegs is filled in either case.
  return node && node->ElementChildren().empty() ? node : nullptr;
}

}  // namespace

namespace {
void SetFromData(TpdfFormFiller& AFiller, TTemplateItems& ATemplate, const TpdfField& f, const std::vector<TSeg>& segs,
                 const QString& v, int32_t& changes);
}

int32_t PdfXfaDataToFields(TpdfDocument& ADocument)
{
  const QString packet = PdfXfaPacket(ADocument, QStringLiteral("datasets"));
  if (packet.isEmpty()) return 0;
  std::unique_ptr<TXNode> tree = XfaParseXml(packet);
  TXNode* root = XfaDataRoot(tree.get());
  if (!root) return 0;
  TpdfFormFiller filler(&ADocument);
  TTemplateItems templ(ADocument);
  int32_t changes = 0;
  for (const TpdfField& f : PdfReadFields(ADocument)) {
    std::vector<TSeg> segs;
    TXNode* node = LeafFor(root, f, segs);
    if (!node) continue;
    const QString v = node->InnerText();
    // A value the field cannot take (a radio state it lacks) skips that field only.
    try {
      SetFromData(filler, templ, f, segs, v, changes);
    } catch (const EpdfError&) {
    }
  }
  filler.Finish();
  return changes;
}

namespace {
// Handles one field, so that the caller's try block gives up on that field alone. A change is
// counted after the setter has returned, which leaves out a value that was refused. Push buttons
// and signatures fall to the default and stay as they are.
void SetFromData(TpdfFormFiller& AFiller, TTemplateItems& ATemplate, const TpdfField& f, const std::vector<TSeg>& segs,
                 const QString& v, int32_t& changes)
{
  TpdfFormFiller& filler = AFiller;
  TTemplateItems& templ = ATemplate;
    switch (f.FieldType) {
      case ftText:
        if (v != f.Value) {
          filler.SetText(f.FullName, v);
          ++changes;
        }
        break;
      case ftCheckBox: {
        const bool on = DataChecked(v, f, templ.Of(LastSegName(segs)));
        if (on != f.Checked()) {
          filler.SetChecked(f.FullName, on);
          ++changes;
        }
        break;
      }
      case ftRadio:
        // An empty value and "Off" both mean that nothing is selected, so a difference between the
        // two is not a change.
        if (v != f.Value && !(RadioNone(v) && RadioNone(f.Value))) {
          filler.SetRadio(f.FullName, v);
          ++changes;
        }
        break;
      case ftCombo:
      case ftList:
        if (v != f.Value) {
          filler.SetChoice(f.FullName, v);
          ++changes;
        }
        break;
      default:
        break;
    }
}
}  // namespace

// Collects all changes in the tree and stores the packet once. The nodes found are borrowed from
// that tree, which has to live until it is serialised.
int32_t PdfFieldsToXfaData(TpdfDocument& ADocument)
{
  const QString packet = PdfXfaPacket(ADocument, QStringLiteral("datasets"));
  if (packet.isEmpty()) return 0;
  std::unique_ptr<TXNode> tree = XfaParseXml(packet);
  TXNode* root = XfaDataRoot(tree.get());
  if (!root) return 0;
  TTemplateItems templ(ADocument);
  int32_t changes = 0;
  for (const TpdfField& f : PdfReadFields(ADocument)) {
    // Password values have no V in the file; the data keeps what it held.
    if (f.Password() || f.FieldType == ftPushButton || f.FieldType == ftSignature) continue;
    std::vector<TSeg> segs;
    TXNode* node = LeafFor(root, f, segs);
    if (!node) continue;
    const QString old = node->InnerText();
    QString value;
    if (f.FieldType == ftCheckBox) {
      const TCheckForm form = templ.Of(LastSegName(segs));
      // States are compared, not strings: data saying "true" for a checked box stays "true" even
      // if the template's on value is spelled differently.
      if (DataChecked(old, f, form) == f.Checked()) continue;
      value = DataValue(f.Checked(), old, f, form);
    } else if (f.FieldType == ftRadio && RadioNone(old) && RadioNone(f.Value)) {
      continue;  // no selection either way: the data keeps its own spelling of it
    } else {
      value = f.Value == u"Off" ? QString() : f.Value;
    }
    if (value == old) continue;
    node->SetInnerText(value);
    ++changes;
  }
  if (changes > 0) PdfSetXfaPacket(ADocument, QStringLiteral("datasets"), XfaXmlText(*tree));
  return changes;
}
