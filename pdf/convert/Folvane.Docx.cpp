/*
 * Reads a DOCX package into a flow document, which PdfFlowToDocument then lays out into the PDF
 * document. Read first loads relationships, styles and numbering into lookup maps and only then
 * walks the body, because paragraphs, runs and list labels are resolved against those maps.
 * Formatting is built in layers: document defaults, the style chain from its base upwards, the
 * paragraph's own properties, then those of the run. List counters are shared state that advances
 * with each numbered paragraph, so the body has to be read once and in document order. Recursion
 * over nested content and style chains is cut off at DocxMaxDepth.
 */
#include "pdf/convert/Folvane.Docx.h"

#include "pdf/convert/Folvane.Flow.h"
#include "pdf/convert/Folvane.Typesetter.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/xml/Folvane.MiniXml.h"
#include "platform/rtl/FvRtl.Links.h"
#include "platform/zip/FvZip.h"

#include <algorithm>
#include <map>

namespace {

const QString kVal = QStringLiteral("val");

// Unreadable text gives 0; a caller that must tell this from a real zero passes AOk.
double ReadNumber(const QString& S, bool* AOk = nullptr) {
  bool ok = false;
  const double v = S.trimmed().toDouble(&ok);  // always "." whatever the locale
  if (AOk) *AOk = ok;
  return ok ? v : 0;
}

// A twip is a twentieth of a point, so "11906" gives 595.3. Unreadable text gives 0.
double TwipsToPt(const QString& S) { return ReadNumber(S) / 20; }

int32_t ReadInt(const QString& S, int32_t ADefault) {
  bool ok = false;
  const int v = S.trimmed().toInt(&ok);
  return ok ? v : ADefault;
}

// Gives red, green and blue from 0 to 1, so "FF8000" becomes 1, 0.502, 0. An empty vector stands
// for no colour and is also the answer to text that cannot be read.
std::vector<double> ParseHexColor(const QString& S) {
  if (S.size() != 6) return {};
  bool ok = false;
  const uint v = S.toUInt(&ok, 16);
  // toUInt accepts a leading sign, so "+12345" would otherwise pass as a colour of five digits.
  if (!ok || S.startsWith(u'+') || S.startsWith(u'-')) return {};
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// A switch without a value counts as on, as in a bare b element. "none" is included because
// underline uses the same test. The node must not be null.
bool IsOn(const TpdfXmlNode* ANode) {
  const QString v = ANode->AttrLocal(kVal, QStringLiteral("true"));
  return v != u"0" && v != u"false" && v != u"none";
}

// Tells a missing attribute from one set to 0: the first keeps the inherited value, the second
// overrides it. The colon in the suffix test stops "firstLine" from matching a search for "Line".
bool HasLocal(const TpdfXmlNode* ANode, const QString& ALocal) {
  for (const QString& n : ANode->FAttrNames)
    if (n == ALocal || n.endsWith(u':' + ALocal)) return true;
  return false;
}

// Accepts a null node, so the result of Child can be passed in without a check.
QString Val(const TpdfXmlNode* ANode, const QString& ADefault = QString()) {
  return ANode ? ANode->AttrLocal(kVal, ADefault) : ADefault;
}

// The element itself when it carries the name, else its first descendant of that name.
const TpdfXmlNode* RootOf(const TpdfXmlNode* ATree, const QString& ALocal) {
  if (!ATree) return nullptr;
  return ATree->LocalName() == ALocal ? ATree : ATree->Find(ALocal);
}

// Cuts everything up to U+0020 at both ends and leaves the inside alone. Text made only of such
// characters ends with a equal to b and gives an empty string.
QString TrimControls(const QString& S) {
  qsizetype a = 0, b = S.size();
  while (a < b && S[a].unicode() <= 0x20) ++a;
  while (b > a && S[b - 1].unicode() <= 0x20) --b;
  return S.mid(a, b - a);
}

// Paragraph properties collected across defaults, styles and the paragraph itself. Distances are
// in points, LineSpacing is a multiple of the line height, and a negative FirstLine is a hanging
// indent. HasInd records that some layer set an indent, which then takes precedence over the list
// level's.
struct TParaProps {
  TpdfFlowAlign Align = faLeft;
  double SpaceBefore = 0, SpaceAfter = 0, IndentLeft = 0, IndentRight = 0, FirstLine = 0, LineSpacing = 0;
  // NumId 0 means no list. Level counts from 0, while Heading counts from 1 and uses 0 for body
  // text.
  int32_t NumId = 0, Level = 0, Heading = 0;
  std::vector<double> Shading;
  bool HasAlign = false, HasBefore = false, HasAfter = false, HasInd = false, HasLine = false;
};

// One list level. Text is a template in which %1 to %9 stand for the numbers of levels 0 to 8; the
// indents are in points.
struct TNumLevel {
  QString Format;
  QString Text;
  double Indent = 0;
  double Hanging = 0;
};

using TBlocks = std::vector<std::unique_ptr<TpdfFlowBlock>>;

// Meant for a single Read: the maps and list counters are filled as it goes and are not reset at
// its start.
class TDocxReader {
public:
  explicit TDocxReader(const QByteArray& AData) : FZip(AData) {}
  std::unique_ptr<TpdfFlowDocument> Read();

  TNumLevel NumLevel(const QString& ANumId, int32_t ALevel) const;
  // Advances the counter of a numbered level, so it may be called only once per paragraph.
  // NumLevel is const and can be asked repeatedly.
  QString ListLabel(const QString& ANumId, int32_t ALevel);

private:
  // A part that is not in the package reads as empty bytes, which LoadXml turns into null; this is
  // how optional parts are skipped.
  QByteArray ReadPart(const QString& APath) { return FZip.Contains(APath) ? FZip.Read(APath) : QByteArray(); }
  std::unique_ptr<TpdfXmlNode> LoadXml(const QString& APath) {
    const QByteArray b = ReadPart(APath);
    if (b.isEmpty()) return nullptr;
    return PdfXmlParse(QString::fromUtf8(b), true);
  }
  void ApplyRunProps(const TpdfXmlNode* ARPr, TpdfFlowStyle& AStyle, int32_t ADepth = 0);
  void ApplyParaProps(const TpdfXmlNode* APPr, TParaProps& AProps);
  void ApplyStyle(const QString& AStyleId, TParaProps& AProps, TpdfFlowStyle& AStyle, int32_t ADepth);
  void ReadBody(const TpdfXmlNode* ANode, TBlocks& ABlocks, int32_t ADepth);
  void ReadParagraph(const TpdfXmlNode* AP, TBlocks& ABlocks);
  void AddRuns(const TpdfXmlNode* ANode, TpdfFlowBlock& ABlock, const TpdfFlowStyle& ABase, const QString& ALink,
               int32_t ADepth);
  void AddRun(const TpdfXmlNode* AR, TpdfFlowBlock& ABlock, const TpdfFlowStyle& ABase, const QString& ALink);
  void ReadTable(const TpdfXmlNode* ATbl, TBlocks& ABlocks, int32_t ADepth);

  TzipReader FZip;
  // These own the trees that FStyles and FNumbering point into, so they must stay unchanged while
  // the body is read.
  std::unique_ptr<TpdfXmlNode> FStylesRoot, FNumRoot, FDocRoot;
  const TpdfXmlNode* FNumbering = nullptr;
  std::map<QString, QString> FRels;
  std::map<QString, const TpdfXmlNode*> FStyles;
  TpdfFlowStyle FDefaultRun;
  TParaProps FDefaultPara;
  // Maps a numId to the abstractNumId that holds its level definitions.
  std::map<QString, QString> FAbstract;
  std::map<QString, int32_t> FCounters;
};

// ---------------------------------------------------------------------------------------------
// Properties and styles

void TDocxReader::ApplyRunProps(const TpdfXmlNode* ARPr, TpdfFlowStyle& AStyle, int32_t ADepth) {
  if (!ARPr) return;
  // Only the properties present are written, so whatever AStyle inherited stays in place for the
  // rest.
  for (const TpdfXmlNode* e : ARPr->Elements()) {
    const QString n = e->LocalName();
    if (n == u"b") {
      AStyle.Bold = IsOn(e);
    } else if (n == u"i") {
      AStyle.Italic = IsOn(e);
    } else if (n == u"u") {
      AStyle.Underline = IsOn(e);
    } else if (n == u"strike" || n == u"dstrike") {
      AStyle.Strike = IsOn(e);
    } else if (n == u"sz") {
      bool ok = false;
      const double v = ReadNumber(Val(e), &ok);
      // The size is in half points: 22 gives 11. An unreadable value keeps the inherited size.
      if (ok) AStyle.Size = v / 2;
    } else if (n == u"color") {
      const QString v = Val(e);
      // "auto" keeps the inherited colour.
      if (v != u"auto") AStyle.Color = ParseHexColor(v);
    } else if (n == u"rFonts") {
      // The ascii font wins over hAnsi; with neither, the inherited font remains.
      const QString a = e->AttrLocal(QStringLiteral("ascii"));
      const QString h = e->AttrLocal(QStringLiteral("hAnsi"));
      if (!a.isEmpty())
        AStyle.Font = a;
      else if (!h.isEmpty())
        AStyle.Font = h;
    } else if (n == u"rStyle") {
      // A character style naming itself (or a ring of them) ends at the chain's depth.
      if (ADepth >= DocxMaxDepth) continue;
      // The character style is applied at the point where it stands, so direct settings that
      // follow it in the same element override it. An unknown id changes nothing.
      const auto s = FStyles.find(Val(e));
      if (s != FStyles.end()) ApplyRunProps(s->second->Child(QStringLiteral("rPr")), AStyle, ADepth + 1);
    }
  }
  // Checked after the loop so that it sees the final font, and by substring so that "Courier New"
  // matches too.
  if (AStyle.Font.contains(QLatin1String("Courier")) || AStyle.Font.contains(QLatin1String("Consolas")))
    AStyle.Monospace = true;
}

void TDocxReader::ApplyParaProps(const TpdfXmlNode* APPr, TParaProps& AProps) {
  if (!APPr) return;
  for (const TpdfXmlNode* e : APPr->Elements()) {
    const QString n = e->LocalName();
    if (n == u"jc") {
      const QString v = Val(e);
      // "left", "start" and unknown values all end as left aligned.
      AProps.Align = v == u"center"                     ? faCenter
                     : v == u"right" || v == u"end"     ? faRight
                     : v == u"both" || v == u"distribute" ? faJustify
                                                        : faLeft;
      AProps.HasAlign = true;
    } else if (n == u"spacing") {
      // Testing for presence lets an explicit before="0" remove spacing that a style had set.
      if (HasLocal(e, QStringLiteral("before"))) {
        AProps.SpaceBefore = TwipsToPt(e->AttrLocal(QStringLiteral("before")));
        AProps.HasBefore = true;
      }
      if (HasLocal(e, QStringLiteral("after"))) {
        AProps.SpaceAfter = TwipsToPt(e->AttrLocal(QStringLiteral("after")));
        AProps.HasAfter = true;
      }
      if (HasLocal(e, QStringLiteral("line"))) {
        if (e->AttrLocal(QStringLiteral("lineRule"), QStringLiteral("auto")) == u"auto") {
          bool ok = false;
          const double v = ReadNumber(e->AttrLocal(QStringLiteral("line")), &ok);
          // With the auto rule the value counts 240ths of a line: 276 gives 1.15. Unreadable text
          // falls back to single spacing.
          AProps.LineSpacing = (ok ? v : 240) / 240;
        } else {
          // The other rules give a height rather than a multiple, which LineSpacing cannot hold,
          // so single spacing is used.
          AProps.LineSpacing = 1;
        }
        AProps.HasLine = true;
      }
    } else if (n == u"ind") {
      // Writes a field only if the attribute is present. The order of the calls decides conflicts:
      // start beats left, end beats right, and hanging beats firstLine. A hanging indent is stored
      // as a negative first line, so 360 becomes -18.
      const auto set = [&](const char* AName, double& AField, double ASign) {
        const QString a = QString::fromLatin1(AName);
        if (HasLocal(e, a)) AField = ASign * TwipsToPt(e->AttrLocal(a));
      };
      set("left", AProps.IndentLeft, 1);
      set("start", AProps.IndentLeft, 1);
      set("right", AProps.IndentRight, 1);
      set("end", AProps.IndentRight, 1);
      set("firstLine", AProps.FirstLine, 1);
      set("hanging", AProps.FirstLine, -1);
      AProps.HasInd = true;
    } else if (n == u"numPr") {
      // A numId of 0 on the paragraph switches off the list its style brought in. The two children
      // are read separately, so a level alone keeps the inherited list.
      if (const TpdfXmlNode* id = e->Child(QStringLiteral("numId"))) AProps.NumId = ReadInt(Val(id), 0);
      if (const TpdfXmlNode* lv = e->Child(QStringLiteral("ilvl"))) AProps.Level = ReadInt(Val(lv), 0);
    } else if (n == u"outlineLvl") {
      bool ok = false;
      const int v = Val(e).trimmed().toInt(&ok);
      // Outline levels count from 0 and headings from 1, so 0 becomes heading 1.
      AProps.Heading = ok ? v + 1 : 0;
    } else if (n == u"shd") {
      const QString fill = e->AttrLocal(QStringLiteral("fill"));
      if (!fill.isEmpty() && fill != u"auto") AProps.Shading = ParseHexColor(fill);
    }
  }
}

// Lays a style over what the caller has collected. Unknown or empty ids change nothing, and a ring
// of basedOn references ends at the depth limit.
void TDocxReader::ApplyStyle(const QString& AStyleId, TParaProps& AProps, TpdfFlowStyle& AStyle, int32_t ADepth) {
  if (AStyleId.isEmpty() || ADepth > DocxMaxDepth) return;
  const auto it = FStyles.find(AStyleId);
  if (it == FStyles.end()) return;
  const TpdfXmlNode* s = it->second;
  // The base has to come first, so that the style's own properties below overwrite it.
  if (const TpdfXmlNode* based = s->Child(QStringLiteral("basedOn"))) ApplyStyle(Val(based), AProps, AStyle, ADepth + 1);
  ApplyParaProps(s->Child(QStringLiteral("pPr")), AProps);
  ApplyRunProps(s->Child(QStringLiteral("rPr")), AStyle);
  const QString name = Val(s->Child(QStringLiteral("name"))).toLower();
  // Runs after the properties, so the name outranks an outline level set in the same style.
  // "heading 2" has its number at position 8 and gives 2; a name without a readable number gives
  // 1.
  if (name.startsWith(QLatin1String("heading "))) {
    bool ok = false;
    const int level = name.mid(8, 2).toInt(&ok);
    AProps.Heading = ok ? level : 1;
  } else if (name == u"title") {
    AProps.Heading = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Numbering

TNumLevel TDocxReader::NumLevel(const QString& ANumId, int32_t ALevel) const {
  // The preset bullet, indented by 36 points per level (72 for level 1), is the answer for an
  // unknown list or level. A definition that is found replaces only the parts it states.
  TNumLevel r;
  r.Format = QStringLiteral("bullet");
  r.Text = QStringLiteral("\u2022");
  r.Indent = (ALevel + 1) * 36.0;
  r.Hanging = 18;
  const auto abs = FAbstract.find(ANumId);
  if (!FNumbering || abs == FAbstract.end()) return r;
  for (const TpdfXmlNode* a : FNumbering->ChildrenOf(QStringLiteral("abstractNum"))) {
    if (a->AttrLocal(QStringLiteral("abstractNumId")) != abs->second) continue;
    for (const TpdfXmlNode* l : a->ChildrenOf(QStringLiteral("lvl"))) {
      // A level without a readable ilvl counts as -1 and so matches no level from 0 up.
      if (ReadInt(l->AttrLocal(QStringLiteral("ilvl")), -1) != ALevel) continue;
      if (const TpdfXmlNode* f = l->Child(QStringLiteral("numFmt"))) r.Format = Val(f);
      if (const TpdfXmlNode* t = l->Child(QStringLiteral("lvlText"))) r.Text = Val(t);
      if (const TpdfXmlNode* p = l->Child(QStringLiteral("pPr")))
        if (const TpdfXmlNode* ind = p->Child(QStringLiteral("ind"))) {
          if (HasLocal(ind, QStringLiteral("left"))) r.Indent = TwipsToPt(ind->AttrLocal(QStringLiteral("left")));
          if (HasLocal(ind, QStringLiteral("hanging")))
            r.Hanging = TwipsToPt(ind->AttrLocal(QStringLiteral("hanging")));
        }
      return r;
    }
  }
  return r;
}

// The separator keeps list 1 at level 11 apart from list 11 at level 1.
QString CounterKey(const QString& ANumId, int32_t ALevel) { return ANumId + u'|' + QString::number(ALevel); }

QString TDocxReader::ListLabel(const QString& ANumId, int32_t ALevel) {
  // Bullets return before any counter is touched; only numbered levels count.
  const TNumLevel lvl = NumLevel(ANumId, ALevel);
  if (lvl.Format == u"bullet") {
    // The letter o is commonly used as a hollow bullet, so it is replaced by the real character.
    if (lvl.Text == u"o") return QStringLiteral("\u25E6");
    // Symbol fonts keep their glyphs in the private use range from U+F000, and the section sign is
    // a square bullet in Wingdings. A text font would show something else, so both become a plain
    // bullet.
    if (lvl.Text.isEmpty() || lvl.Text[0].unicode() >= 0xF000 || lvl.Text == u"\u00A7") return QStringLiteral("\u2022");
    return lvl.Text;
  }
  if (lvl.Format == u"none") return QString();
  // A missing key is created as 0, so the first item of a level gets 1.
  const int32_t value = ++FCounters[CounterKey(ANumId, ALevel)];
  // A new item restarts the levels below it: after 1.1 and 1.2, item 2 is followed by 2.1. Levels
  // run from 0 to 8.
  for (int32_t l = ALevel + 1; l <= 8; ++l) FCounters.erase(CounterKey(ANumId, l));
  QString label = lvl.Text;
  // Each placeholder is filled in its own level's format. With "%1.%2" at level 1, counters of 2
  // and 3 give "2.3" in decimal.
  for (int32_t l = 0; l <= 8; ++l) {
    const QString ph = u'%' + QString::number(l + 1);
    if (!label.contains(ph)) continue;
    QString number;
    if (l == ALevel) {
      number = DocxFormatNumber(lvl.Format, value);
    } else {
      const auto c = FCounters.find(CounterKey(ANumId, l));
      // A higher level that has not counted yet is shown as 1, without storing that in the map.
      const int32_t v = c == FCounters.end() || c->second < 1 ? 1 : c->second;
      number = DocxFormatNumber(NumLevel(ANumId, l).Format, v);
    }
    label.replace(ph, number);
  }
  return label;
}

// ---------------------------------------------------------------------------------------------
// Body

void TDocxReader::ReadBody(const TpdfXmlNode* ANode, TBlocks& ABlocks, int32_t ADepth) {
  // Tables in cells and content controls nest; past the limit the content is left out.
  if (ADepth > DocxMaxDepth) return;
  for (const TpdfXmlNode* e : ANode->Elements()) {
    const QString n = e->LocalName();
    if (n == u"p") {
      ReadParagraph(e, ABlocks);
    } else if (n == u"tbl") {
      ReadTable(e, ABlocks, ADepth);
    } else if (n == u"sdt") {
      // The content of a control goes into the same block list, as if the control were not there.
      if (const TpdfXmlNode* c = e->Child(QStringLiteral("sdtContent"))) ReadBody(c, ABlocks, ADepth + 1);
    }
  }
}

void TDocxReader::ReadParagraph(const TpdfXmlNode* AP, TBlocks& ABlocks) {
  // Starts from copies of the defaults, so nothing set here carries over to the next paragraph.
  TParaProps props = FDefaultPara;
  TpdfFlowStyle style = FDefaultRun;
  const TpdfXmlNode* pPr = AP->Child(QStringLiteral("pPr"));
  const TpdfXmlNode* pStyle = pPr ? pPr->Child(QStringLiteral("pStyle")) : nullptr;
  // A paragraph that names no style takes the one with the id "Normal"; if the package lacks it,
  // the defaults stand.
  ApplyStyle(pStyle ? Val(pStyle) : QStringLiteral("Normal"), props, style, 0);
  // Must follow the style, since the paragraph's own settings take precedence.
  ApplyParaProps(pPr, props);
  if (pPr)
    if (const TpdfXmlNode* pb = pPr->Child(QStringLiteral("pageBreakBefore")); pb && IsOn(pb))
      ABlocks.push_back(std::make_unique<TpdfFlowBlock>(fbPageBreak));

  auto block = std::make_unique<TpdfFlowBlock>(fbParagraph);
  block->Align = props.Align;
  block->SpaceBefore = props.SpaceBefore;
  block->SpaceAfter = props.SpaceAfter;
  block->IndentLeft = props.IndentLeft;
  block->IndentRight = props.IndentRight;
  block->FirstLine = props.FirstLine;
  // The lower limit also catches a spacing of 0 or a negative one from the file.
  block->LineSpacing = std::max(0.8, props.LineSpacing);
  block->HeadingLevel = props.Heading;
  block->Shading = props.Shading;
  if (props.NumId > 0) {
    const QString id = QString::number(props.NumId);
    // The one call for this paragraph; a second would skip a number in the list.
    block->ListLabel = ListLabel(id, props.Level);
    const TNumLevel lvl = NumLevel(id, props.Level);
    block->ListHanging = lvl.Hanging;
    // Without an indent from the defaults, a style or the paragraph, the list level's own indent
    // applies.
    if (!props.HasInd) {
      block->IndentLeft = lvl.Indent;
      block->FirstLine = 0;
    } else if (block->FirstLine < 0) {
      // The hang of the label is already held in ListHanging, so a negative first line would apply
      // it a second time.
      block->FirstLine = 0;
    }
  }
  AddRuns(AP, *block, style, QString(), 0);

  // AddRun marks a page break as a break run with the text "\f"; other breaks have no text and do
  // not split the paragraph.
  const bool split = std::any_of(block->Runs.begin(), block->Runs.end(),
                                 [](const TpdfFlowRun& R) { return R.Kind == frBreak && R.Text == u"\f"; });
  if (!split) {
    ABlocks.push_back(std::move(block));
    return;
  }
  auto part = std::make_unique<TpdfFlowBlock>(fbParagraph);
  part->Align = block->Align;
  part->LineSpacing = block->LineSpacing;
  // Runs A, page break, B become a paragraph with A, a page break block and a paragraph with B.
  // Parts without runs are dropped, so a break at the start or end leaves no empty paragraph.
  for (TpdfFlowRun& run : block->Runs) {
    if (run.Kind == frBreak && run.Text == u"\f") {
      if (!part->Runs.empty()) ABlocks.push_back(std::move(part));
      ABlocks.push_back(std::make_unique<TpdfFlowBlock>(fbPageBreak));
      // The previous part may have been moved away just above, so a new one has to exist before
      // the next run is added.
      part = std::make_unique<TpdfFlowBlock>(fbParagraph);
      part->Align = block->Align;
      part->LineSpacing = block->LineSpacing;
      part->SpaceAfter = block->SpaceAfter;
      continue;
    }
    part->Runs.push_back(std::move(run));
  }
  if (!part->Runs.empty()) ABlocks.push_back(std::move(part));
}

void TDocxReader::AddRuns(const TpdfXmlNode* ANode, TpdfFlowBlock& ABlock, const TpdfFlowStyle& ABase,
                          const QString& ALink, int32_t ADepth) {
  // Links, smart tags and revisions can nest each other; hostile depth stops at the limit.
  if (ADepth > DocxMaxDepth) return;
  // Flattens the wrappers into one list of runs. Elements not named here are passed over with
  // their content, which is how text in a del element stays out.
  for (const TpdfXmlNode* e : ANode->Elements()) {
    const QString n = e->LocalName();
    if (n == u"hyperlink") {
      QString target;
      const auto r = FRels.find(e->AttrLocal(QStringLiteral("id")));
      // A link without a known relationship keeps an empty target, and its runs are then added as
      // ordinary text.
      if (r != FRels.end()) target = r->second;
      // Only web and mail targets become links; javascript:, file: and the like stay text.
      if (!FvIsWebOrMailLink(target)) target.clear();
      AddRuns(e, ABlock, ABase, target, ADepth + 1);
    } else if (n == u"smartTag" || n == u"ins" || n == u"sdt" || n == u"sdtContent" || n == u"fldSimple") {
      // These wrappers hand on the surrounding link, so a run inside a smart tag within a
      // hyperlink stays linked.
      AddRuns(e, ABlock, ABase, ALink, ADepth + 1);
    } else if (n == u"r") {
      AddRun(e, ABlock, ABase, ALink);
    }
  }
}

void TDocxReader::AddRun(const TpdfXmlNode* AR, TpdfFlowBlock& ABlock, const TpdfFlowStyle& ABase, const QString& ALink) {
  TpdfFlowStyle style = ABase;
  ApplyRunProps(AR->Child(QStringLiteral("rPr")), style);
  style.Link = ALink;
  if (!ALink.isEmpty()) {
    // Link blue is used only if no layer gave a colour; fewer than three components means none was
    // set.
    if (style.Color.size() < 3) style.Color = {0.02, 0.39, 0.76};
    style.Underline = true;
  }
  for (const TpdfXmlNode* c : AR->Elements()) {
    const QString n = c->LocalName();
    if (n == u"t") {
      ABlock.AddText(c->InnerText(), style);
    } else if (n == u"tab" || n == u"br" || n == u"cr") {
      TpdfFlowRun run;
      run.Kind = n == u"tab" ? frTab : frBreak;
      run.Style = style;
      // Only a page break gets the "\f" that ReadParagraph splits at; a column break remains an
      // ordinary line break.
      if (n == u"br" && c->AttrLocal(QStringLiteral("type")) == u"page") run.Text = QStringLiteral("\f");
      ABlock.Runs.push_back(std::move(run));
    } else if (n == u"drawing") {
      const TpdfXmlNode* blip = c->Find(QStringLiteral("blip"));
      // A drawing without an embedded picture, such as a shape, adds nothing.
      if (!blip) continue;
      const auto r = FRels.find(blip->AttrLocal(QStringLiteral("embed")));
      if (r == FRels.end()) continue;
      // A target with a leading slash counts from the package root, others from the word folder:
      // "media/image1.png" is read as "word/media/image1.png".
      const QString path = r->second.startsWith(u'/') ? r->second.mid(1) : QStringLiteral("word/") + r->second;
      TpdfFlowRun run;
      run.Kind = frImage;
      run.Style = style;
      run.Image = ReadPart(path);
      if (const TpdfXmlNode* ext = c->Find(QStringLiteral("extent"))) {
        // The extent is in EMU, 12700 to a point, so 914400 gives 72 points.
        run.ImageWidth = ReadNumber(ext->AttrLocal(QStringLiteral("cx"))) / 12700;
        run.ImageHeight = ReadNumber(ext->AttrLocal(QStringLiteral("cy"))) / 12700;
      }
      // A picture whose part is missing or empty is left out.
      if (!run.Image.isEmpty()) ABlock.Runs.push_back(std::move(run));
    }
  }
}

void TDocxReader::ReadTable(const TpdfXmlNode* ATbl, TBlocks& ABlocks, int32_t ADepth) {
  ABlocks.push_back(std::make_unique<TpdfFlowBlock>(fbTable));
  // The reference is to the block itself, not to the slot in the vector, so it would remain valid
  // even if ABlocks grew.
  TpdfFlowBlock& table = *ABlocks.back();
  if (const TpdfXmlNode* grid = ATbl->Child(QStringLiteral("tblGrid")))
    for (const TpdfXmlNode* g : grid->ChildrenOf(QStringLiteral("gridCol")))
      table.ColumnWidths.push_back(TwipsToPt(g->AttrLocal(QStringLiteral("w"))));
  table.Borders = true;
  if (const TpdfXmlNode* pr = ATbl->Child(QStringLiteral("tblPr")))
    if (const TpdfXmlNode* b = pr->Child(QStringLiteral("tblBorders"))) {
      const TpdfXmlNode* top = b->Child(QStringLiteral("top"));
      const TpdfXmlNode* inside = b->Child(QStringLiteral("insideH"));
      // Borders are dropped only when both the top and the inner horizontal line are stated as
      // "none"; a missing entry keeps them.
      if (top && inside && Val(top) == u"none" && Val(inside) == u"none") table.Borders = false;
    }
  for (const TpdfXmlNode* tr : ATbl->ChildrenOf(QStringLiteral("tr"))) {
    table.Rows->emplace_back();
    auto& row = table.Rows->back();
    int used = 0;
    for (const TpdfXmlNode* tc : tr->ChildrenOf(QStringLiteral("tc"))) {
      row.push_back(std::make_unique<TpdfFlowCell>());
      TpdfFlowCell& cell = *row.back();
      bool continued = false;
      if (const TpdfXmlNode* pr = tc->Child(QStringLiteral("tcPr"))) {
        // Limits the span to the columns left in the row: with two left, a span of 5 becomes 2.
        // The inner max keeps the upper bound at 1 or more even in a full row, as std::clamp
        // requires bounds in order.
        if (const TpdfXmlNode* span = pr->Child(QStringLiteral("gridSpan")))
          cell.ColSpan = std::clamp(ReadInt(Val(span, QStringLiteral("1")), 1), 1, std::max(1, kFlowMaxRowColumns - used));
        if (const TpdfXmlNode* shd = pr->Child(QStringLiteral("shd"))) {
          const QString fill = shd->AttrLocal(QStringLiteral("fill"));
          if (fill != u"auto") cell.Shading = ParseHexColor(fill);
        }
        // A vMerge without a value means continue; "restart" begins a new merged cell.
        if (const TpdfXmlNode* vm = pr->Child(QStringLiteral("vMerge")))
          continued = Val(vm, QStringLiteral("continue")) == u"continue";
      }
      used = std::min(kFlowMaxRowColumns, used + cell.ColSpan);
      // A cell that continues a vertical merge stays in the row without content, so the cells
      // after it keep their columns.
      if (!continued) ReadBody(tc, cell.Blocks, ADepth + 1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Package

std::unique_ptr<TpdfFlowDocument> TDocxReader::Read() {
  auto flow = std::make_unique<TpdfFlowDocument>();
  // These values hold where the package states nothing; docDefaults is laid over them below.
  FDefaultRun = TpdfFlowStyle::Default();
  FDefaultRun.Font = QStringLiteral("Calibri");
  FDefaultRun.Size = 11;
  FDefaultPara = TParaProps();
  FDefaultPara.LineSpacing = 1.08;
  FDefaultPara.SpaceAfter = 8;

  if (const auto rels = LoadXml(QStringLiteral("word/_rels/document.xml.rels"))) {
    std::vector<TpdfXmlNode*> list = rels->ChildrenOf(QStringLiteral("Relationship"));
    // Covers a parse result that is a node above the Relationships element rather than that
    // element itself.
    if (rels->LocalName() != u"Relationships")
      if (const TpdfXmlNode* root = RootOf(rels.get(), QStringLiteral("Relationships")))
        list = root->ChildrenOf(QStringLiteral("Relationship"));
    for (const TpdfXmlNode* r : list) FRels[r->Attr(QStringLiteral("Id"))] = r->Attr(QStringLiteral("Target"));
  }

  FStylesRoot = LoadXml(QStringLiteral("word/styles.xml"));
  if (const TpdfXmlNode* styles = RootOf(FStylesRoot.get(), QStringLiteral("styles"))) {
    // Has to be done before the body is read, because each paragraph starts from a copy of these
    // defaults.
    if (const TpdfXmlNode* dd = styles->Child(QStringLiteral("docDefaults"))) {
      if (const TpdfXmlNode* r = dd->Child(QStringLiteral("rPrDefault")))
        ApplyRunProps(r->Child(QStringLiteral("rPr")), FDefaultRun);
      if (const TpdfXmlNode* p = dd->Child(QStringLiteral("pPrDefault")))
        ApplyParaProps(p->Child(QStringLiteral("pPr")), FDefaultPara);
    }
    // The map points into FStylesRoot. If an id occurs twice, the later style wins.
    for (const TpdfXmlNode* s : styles->ChildrenOf(QStringLiteral("style")))
      FStyles[s->AttrLocal(QStringLiteral("styleId"))] = s;
  }

  FNumRoot = LoadXml(QStringLiteral("word/numbering.xml"));
  FNumbering = RootOf(FNumRoot.get(), QStringLiteral("numbering"));
  if (FNumbering)
    for (const TpdfXmlNode* num : FNumbering->ChildrenOf(QStringLiteral("num")))
      if (const TpdfXmlNode* a = num->Child(QStringLiteral("abstractNumId")))
        FAbstract[num->AttrLocal(QStringLiteral("numId"))] = Val(a);

  if (const auto core = LoadXml(QStringLiteral("docProps/core.xml"))) {
    const TpdfXmlNode* root = RootOf(core.get(), QStringLiteral("coreProperties"));
    if (!root) root = core.get();
    if (const TpdfXmlNode* t = root->Child(QStringLiteral("title"))) flow->Title = TrimControls(t->InnerText());
  }

  FDocRoot = LoadXml(QStringLiteral("word/document.xml"));
  // The main part and its body are the only things whose absence ends the import; relationships,
  // styles, numbering and title are optional.
  if (!FDocRoot) throw EpdfError(QStringLiteral("DOCX ohne word/document.xml."));
  const TpdfXmlNode* doc = RootOf(FDocRoot.get(), QStringLiteral("document"));
  const TpdfXmlNode* body = doc ? doc->Child(QStringLiteral("body")) : nullptr;
  if (!body) throw EpdfError(QStringLiteral("DOCX ohne Textkörper."));

  // Only the section settings directly under the body are used, and they apply to the whole flow
  // document.
  if (const TpdfXmlNode* sect = body->Child(QStringLiteral("sectPr"))) {
    if (const TpdfXmlNode* sz = sect->Child(QStringLiteral("pgSz"))) {
      // The fallbacks for missing attributes are A4: 11906 by 16838 twips is 595.3 by 841.9
      // points.
      flow->PageWidth = TwipsToPt(sz->AttrLocal(QStringLiteral("w"), QStringLiteral("11906")));
      flow->PageHeight = TwipsToPt(sz->AttrLocal(QStringLiteral("h"), QStringLiteral("16838")));
    }
    if (const TpdfXmlNode* m = sect->Child(QStringLiteral("pgMar"))) {
      // 1417 twips is 70.85 points, about 2.5 cm; the bottom fallback of 1134 is 56.7 points,
      // about 2 cm.
      flow->MarginLeft = TwipsToPt(m->AttrLocal(QStringLiteral("left"), QStringLiteral("1417")));
      flow->MarginRight = TwipsToPt(m->AttrLocal(QStringLiteral("right"), QStringLiteral("1417")));
      flow->MarginTop = TwipsToPt(m->AttrLocal(QStringLiteral("top"), QStringLiteral("1417")));
      flow->MarginBottom = TwipsToPt(m->AttrLocal(QStringLiteral("bottom"), QStringLiteral("1134")));
    }
  }
  ReadBody(body, flow->Blocks, 0);
  return flow;
}

}  // namespace

QString DocxRomanNumeral(int32_t AValue) {
  // The pairs must stay in descending order with the subtractive forms among them, since the loop
  // takes the largest that fits: 1994 gives M, CM, XC, IV. Zero and negative values give an empty
  // string.
  static const std::pair<int32_t, const char*> kPairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                           {90, "XC"},  {50, "L"},   {40, "XL"},  {10, "X"},   {9, "IX"},
                                                           {5, "V"},    {4, "IV"},   {1, "I"}};
  QString r;
  // Far past any list length; keeps a hostile counter from building megabytes of M.
  int32_t v = std::min<int32_t>(AValue, 100000);
  for (const auto& [value, symbol] : kPairs)
    while (v >= value) {
      r += QLatin1String(symbol);
      v -= value;
    }
  return r;
}

QString DocxFormatNumber(const QString& AFormat, int32_t AValue) {
  if (AFormat == u"lowerLetter" || AFormat == u"upperLetter") {
    // Letters repeat after 26, so 27 is "a" again. The second modulo keeps the index in range for
    // values below 1, where % gives a negative result: 0 becomes "z".
    const int32_t k = ((AValue - 1) % 26 + 26) % 26;
    const QChar c(char16_t((AFormat == u"lowerLetter" ? 'a' : 'A') + k));
    return QString(c);
  }
  if (AFormat == u"lowerRoman") return DocxRomanNumeral(AValue).toLower();
  if (AFormat == u"upperRoman") return DocxRomanNumeral(AValue);
  // Decimal and every format not handled above end here as plain digits.
  return QString::number(AValue);
}

bool PdfIsDocx(const QByteArray& AData) {
  // The signature test spares other data the cost of opening it as an archive.
  if (AData.size() < 4 || !AData.startsWith("PK")) return false;
  try {
    TzipReader zip(AData);
    return zip.Contains(QStringLiteral("word/document.xml"));
  } catch (...) {
    return false;
  }
}

std::unique_ptr<TpdfFlowDocument> PdfDocxToFlow(const QByteArray& AData) {
  // A new reader per call gives every import empty maps and list counters.
  TDocxReader reader(AData);
  return reader.Read();
}

void PdfImportDocx(TpdfDocument& ADocument, const QByteArray& AData) {
  // The package is read completely before ADocument is touched, so an error while reading leaves
  // the document as it was.
  const std::unique_ptr<TpdfFlowDocument> flow = PdfDocxToFlow(AData);
  PdfFlowToDocument(*flow, ADocument);
}
