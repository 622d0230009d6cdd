/*
 * Turns a PPTX package into PDF pages, one page for each distinct slide part that is not hidden.
 * Run takes the slide size and slide list from ppt/presentation.xml, finds each slide's layout and
 * master through their relationships, loads the theme and paints from back to front: background,
 * master, layout, slide. Shapes that lack a position, text style or colour borrow it from the
 * matching placeholder, the master's text styles or the theme. Geometry is kept in points measured
 * from the top left and turned over when it is drawn, as PDF counts from the bottom. Parts and
 * pictures are cached by package path, and a work counter shared by shapes, cells and paragraphs
 * ends oversized imports with an exception.
 */
#include "pdf/convert/Folvane.Pptx.h"

#include "pdf/convert/Folvane.Flow.h"
#include "pdf/convert/Folvane.FlowFrame.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"
#include "pdf/xml/Folvane.MiniXml.h"
#include "platform/zip/FvZip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_set>

// ------------------------------------------------------------------------------ colour maths

std::vector<double> PptxHexColor(const QString& AText)
{
  // An empty vector stands for "no colour" throughout the converter; a filled one holds three
  // parts from 0 to 1. "FF8000" gives {1, 0.502, 0}, while "#FF8000" or the short "F80" gives the
  // empty vector.
  if (AText.size() != 6) return {};
  bool ok = false;
  const uint v = AText.toUInt(&ok, 16);
  // toUInt accepts a sign or blanks; only six hex digits are a colour.
  for (QChar c : AText)
    if (!std::isxdigit(c.toLatin1())) ok = false;
  if (!ok) return {};
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// Brings rounding and offsets past the ends back into 0 to 1, the range PDF colour operators take.
double PptxClamp01(double AValue) { return AValue < 0 ? 0 : (AValue > 1 ? 1 : AValue); }

// Hue, saturation and lightness all come out as 0 to 1, hue as a fraction of the full circle.
// Orange (1, 0.5, 0) has max 1 and min 0, so L = 0.5, S = 1 and H = 0.5 / 6 = 0.083, which is 30
// degrees.
void PptxRgbToHsl(double R, double G, double B, double& H, double& S, double& L)
{
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  L = (mx + mn) / 2;
  // A grey has no hue, and d would be 0 in the divisions below.
  if (mx == mn) {
    H = S = 0;
    return;
  }
  const double d = mx - mn;
  S = L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  // Adding 6 keeps the hue positive for reds that lean to blue: (1, 0, 0.5) gives -0.5 + 6 = 5.5,
  // then 0.917 after the division by 6.
  if (mx == R) H = (G - B) / d + (G < B ? 6 : 0);
  else if (mx == G) H = (B - R) / d + 2;
  else H = (R - G) / d + 4;
  H /= 6;
}

namespace {
// One colour channel from the two levels P and Q at position T on the hue circle: rising in the
// first sixth, flat up to the half, falling up to two thirds, then flat at P.
double Hue(double P, double Q, double T)
{
  // Callers pass the hue shifted by a third either way, so T lies between -1/3 and 4/3 and one
  // step brings it back into 0 to 1.
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 0.5) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}
}  // namespace

// Inverse of PptxRgbToHsl. For H = 0.083, S = 1, L = 0.5 it finds q = 1 and p = 0, and Hue returns
// 1, 0.5 and 0: the orange from above.
void PptxHslToRgb(double H, double S, double L, double& R, double& G, double& B)
{
  if (S == 0) {
    R = G = B = L;
    return;
  }
  const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double p = 2 * L - q;
  R = Hue(p, q, H + 1.0 / 3);
  G = Hue(p, q, H);
  B = Hue(p, q, H - 1.0 / 3);
}

// Applies one colour modifier, with AValue in thousandths of a percent (100000 is the whole). A
// kind not handled here leaves the colour as it is, so callers can pass every child element
// without sorting them first.
std::vector<double> PptxTransformColor(const std::vector<double>& AColor, const QString& AKind, double AValue)
{
  // The empty "no colour" passes through, so the channel accesses below have three values to work
  // on.
  if (AColor.size() < 3) return AColor;
  const double f = AValue / 100000;
  std::vector<double> c = AColor;
  // Lightness is changed in HSL so that hue and saturation stay put. With L = 0.4, lumMod 75000
  // gives 0.3, and lumOff 25000 after it gives 0.55.
  if (AKind == u"lumMod" || AKind == u"lumOff") {
    double h, s, l;
    PptxRgbToHsl(c[0], c[1], c[2], h, s, l);
    l = PptxClamp01(AKind == u"lumMod" ? l * f : l + f);
    PptxHslToRgb(h, s, l, c[0], c[1], c[2]);
  } else if (AKind == u"tint") {
    // Mixes towards white: at 40000 a channel of 0.5 becomes 0.5 * 0.4 + 0.6 = 0.8. DrawTable uses
    // the same formula for its row bands.
    for (double& v : c) v = PptxClamp01(v * f + (1 - f));
  } else if (AKind == u"shade") {
    // Mixes towards black: at 50000 each channel is halved.
    for (double& v : c) v = PptxClamp01(v * f);
  }
  return c;
}

QString PptxFontFamily(const QString& ATypeface)
{
  // Office's default faces are rarely installed; LibreOffice substitutes the same way.
  const QString n = ATypeface.trimmed().toLower();
  // Only the comparison ignores case and outer blanks; a face without a substitute is returned
  // exactly as it came in.
  if (n == u"calibri" || n == u"calibri light") return QStringLiteral("Carlito");
  if (n == u"cambria") return QStringLiteral("Caladea");
  return ATypeface;
}

namespace {

using TColor = std::vector<double>;

const QString kSp = QStringLiteral("sp");

// AValue is written only on success. Callers rely on this: they set a default first and may ignore
// the result.
bool ParseDouble(const QString& AText, double& AValue)
{
  if (AText.isEmpty()) return false;
  bool ok = false;
  const double v = AText.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  AValue = v;
  return true;
}

// Text that is empty, not a number or too large for an int gives ADefault.
int ParseInt(const QString& AText, int ADefault)
{
  bool ok = false;
  const int v = AText.trimmed().toInt(&ok);
  return ok ? v : ADefault;
}

// DrawingML measures in EMU, 914400 to the inch, so 12700 make a point: 9144000 becomes 720 pt.
// Missing or unreadable text gives ADefault.
double EmuToPt(const QString& AText, double ADefault)
{
  double v;
  return ParseDouble(AText, v) ? v / 12700.0 : ADefault;
}

// Resolves "." and ".." as package entry names need it: "ppt/slides/../media/image1.png" becomes
// "ppt/media/image1.png". A ".." above the root is dropped, and so are empty segments and a
// leading slash.
QString NormalizePath(const QString& APath)
{
  QStringList kept;
  for (const QString& seg : APath.split(u'/')) {
    if (seg == u"..") {
      if (!kept.isEmpty()) kept.removeLast();
    } else if (!seg.isEmpty() && seg != u".") {
      kept << seg;
    }
  }
  return kept.join(u'/');
}

// One XML entry of the package with its relationships. Parts live in FParts until the converter
// goes, so plain node pointers into Xml may be held across slides.
struct TPart {
  QString Path;
  std::unique_ptr<TpdfXmlNode> Xml;
  // Relationship id to package path, already resolved against the part's folder; external targets
  // are left out.
  std::map<QString, QString> Rels;
  // The top-level placeholders by idx and by normalised type (first of each), built on the
  // first lookup: every paragraph asks, so a scan per question would grow with the square.
  mutable bool PhIndexed = false;
  // Mutable, as FindPlaceholder fills both maps through a const part. The nodes belong to Xml.
  mutable std::map<QString, const TpdfXmlNode*> PhByIdx;
  mutable std::map<QString, const TpdfXmlNode*> PhByType;
};

// A position box in points, measured from the top left of the slide with Y growing downwards.
struct TXfrm {
  double X = 0, Y = 0, Cx = 0, Cy = 0;
  bool FlipH = false, FlipV = false;
  // False means that no usable position was given, which differs from a box of size 0:
  // placeholders then look further up, other shapes are skipped.
  bool Valid = false;
};

// Maps the coordinates used inside a group straight to the slide. Nested groups are folded into
// one such mapping by DrawTree, so Apply is needed once per shape.
struct TGroupXfrm {
  double OffX = 0, OffY = 0, ChOffX = 0, ChOffY = 0, ScaleX = 1, ScaleY = 1;
  static TGroupXfrm Identity() { return TGroupXfrm(); }
  TXfrm Apply(const TXfrm& A) const
  {
    TXfrm r = A;
    // Take a group at 100 pt with child origin 0 and scale 0.5: a child at X = 50 lands at 100 +
    // 50 * 0.5 = 125. Flips and Valid are carried over from A.
    r.X = OffX + (A.X - ChOffX) * ScaleX;
    r.Y = OffY + (A.Y - ChOffY) * ScaleY;
    r.Cx = A.Cx * ScaleX;
    r.Cy = A.Cy * ScaleY;
    return r;
  }
};

// What a shape says about being a placeholder; Type and Idx are the keys by which its layout and
// master counterparts are found.
struct TPhInfo {
  bool IsPh = false;
  QString Type;
  QString Idx;
};

// The state of one text body while its paragraphs are read.
struct TTextState {
  // Factor on every font size of the body, 1 when the text is not shrunk to fit.
  double FontScale = 1;
  // Share taken off the line spacing, from 0 to 1.
  double Reduction = 0;
  // Held by pointer, so a reference to one block outlives the growth of the vector.
  std::vector<std::unique_ptr<TpdfFlowBlock>> Blocks;
  // Running numbers of automatic lists, one for each of the nine levels 0 to 8.
  std::array<int, 9> Counters{};
  bool HasText = false;
  // The style elements for the level of the current paragraph, nearest first. ReadParagraph
  // replaces it for each paragraph, before anything is looked up.
  std::vector<const TpdfXmlNode*> Chain;
  // Null for a table cell, which has no shape of its own.
  const TpdfXmlNode* Shape = nullptr;
  TPart* Part = nullptr;
  // Empty when the text does not sit in a placeholder; this also decides which master text style
  // applies.
  QString PhType;
  QString PhIdx;
};

// The tree may be the root itself or lie below it; a part without one gives null, which DrawTree
// accepts.
const TpdfXmlNode* FirstSpTree(const TpdfXmlNode* ARoot)
{
  if (!ARoot) return nullptr;
  if (ARoot->LocalName() == u"spTree") return ARoot;
  return ARoot->Find(QStringLiteral("spTree"));
}

// Holds the state of one import. FSlide, FLayout, FMaster, the theme and FCanvas describe the
// slide being drawn and are set by Run before any drawing method is called; parts, pictures and
// fonts are shared by all slides.
class TPptxConverter {
public:
  TPptxConverter(TpdfDocument& ADocument, const QByteArray& AData);
  ~TPptxConverter();
  void Run();

private:
  TPart* GetPart(const QString& AName);
  static QString FindRelByPrefix(const TPart* APart, const QString& APrefix);
  QByteArray ReadEntry(const QString& AName);

  // Theme and colours.
  void LoadTheme(TPart* AMaster);
  TColor ResolveColor(const TpdfXmlNode* AElement) const;
  bool ResolveFill(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TColor& AColor) const;
  bool ResolveLine(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TColor& AColor, double& AWidth) const;

  // Slides and shapes.
  void DrawBackground();
  void DrawTree(const TpdfXmlNode* ATree, TPart* APart, const TGroupXfrm& AGroup, bool ASkipPlaceholders,
                int32_t ADepth);
  void DrawShape(const TpdfXmlNode* AShape, TPart* APart, const TGroupXfrm& AGroup);
  void DrawPicture(const TpdfXmlNode* APic, TPart* APart, const TGroupXfrm& AGroup);
  bool DrawImage(TPart* APart, const QString& ARelId, const TXfrm& ABox);
  static TXfrm ReadXfrm(const TpdfXmlNode* AXfrm);
  static TPhInfo PlaceholderInfo(const TpdfXmlNode* AShape);
  static QString NormalizePhType(const QString& AType);
  static const TpdfXmlNode* FindPlaceholder(const TPart* APart, const QString& AType, const QString& AIdx);
  void DrawGeometry(const TXfrm& ABox, const QString& APreset, bool AFill, const TColor& AFillColor, bool ALine,
                    const TColor& ALineColor, double ALineWidth);
  TpdfRect PdfRect(const TXfrm& ABox) const;

  // Text.
  void DrawTextBody(const TpdfXmlNode* ATxBody, const TXfrm& ABox, const TpdfXmlNode* AShape, TPart* APart,
                    const QString& APhType, const QString& APhIdx, bool AForceTop);
  void ReadParagraph(TTextState& AState, const TpdfXmlNode* AP);
  TpdfFlowStyle RunStyle(const TTextState& AState, const TpdfXmlNode* ARPr, const TpdfXmlNode* APPr) const;
  std::vector<const TpdfXmlNode*> LevelStyleChain(const TpdfXmlNode* AShape, const TPart* APart,
                                                  const QString& APhType, const QString& APhIdx, int ALevel) const;
  static QString LookupAttr(const TTextState& AState, const TpdfXmlNode* APPr, const QString& AName);
  static const TpdfXmlNode* FindFirstChildOf(const TTextState& AState, const TpdfXmlNode* APPr,
                                             const QStringList& ANames);
  QString ThemeFont(const QString& ATypeface) const;

  // Counts one drawn element against the import's work cap.
  void Spend();

  // Tables.
  void DrawTable(const TpdfXmlNode* AFrame, TPart* APart, const TGroupXfrm& AGroup);

  TzipReader FZip;
  TpdfDocument* FDoc;
  // Declared before FFrames, which keeps a pointer to the fonts: members are destroyed in reverse
  // order, so the frame setter goes first.
  std::unique_ptr<TpdfWriterFonts> FFonts;
  std::unique_ptr<TpdfFlowFrameSetter> FFrames;
  std::map<QString, std::unique_ptr<TPart>> FParts;
  std::map<QString, int32_t> FImages;  // entry name -> image XObject (-1: not decodable)
  // Theme colours by scheme name such as dk1 or accent1. Names like bg1 and tx1 pass through
  // FClrMap first.
  std::map<QString, TColor> FTheme;
  QString FMajorFont = QStringLiteral("Calibri Light");
  QString FMinorFont = QStringLiteral("Calibri");
  std::map<QString, QString> FClrMap;
  double FSlideW = 720;
  double FSlideH = 540;
  // Points to a local of Run and is null between slides, so the drawing methods may run only while
  // a slide is open.
  TpdfCanvas* FCanvas = nullptr;
  int32_t FPageIndex = 0;
  TPart* FSlide = nullptr;
  TPart* FLayout = nullptr;
  TPart* FMaster = nullptr;
  // Set by DrawTable around one cell and read by RunStyle. Both cell fields have to be reset after
  // the cell, or the next shape's text would take them over.
  TColor FCellTextColor;
  bool FCellTextBold = false;
  int64_t FWork = 0;
};

// Caps on unpacked sizes, both for one entry and for the whole package, so that a small archive
// cannot swell without bound.
TzipLimits PptxLimits()
{
  TzipLimits l;
  l.MaxEntrySize = PptxMaxEntrySize;
  l.MaxTotalSize = PptxMaxTotalSize;
  return l;
}

TPptxConverter::TPptxConverter(TpdfDocument& ADocument, const QByteArray& AData)
    : FZip(AData, PptxLimits()), FDoc(&ADocument), FFonts(std::make_unique<TpdfWriterFonts>()),
      FFrames(std::make_unique<TpdfFlowFrameSetter>(&ADocument, FFonts.get()))
{
}

TPptxConverter::~TPptxConverter() = default;

// A missing entry and an empty one look the same to the caller: no bytes.
QByteArray TPptxConverter::ReadEntry(const QString& AName)
{
  return FZip.Contains(AName) ? FZip.Read(AName) : QByteArray();
}

void TPptxConverter::Spend()
{
  // A small package can list one heavy slide a million times; the cap ends such work.
  if (++FWork > PptxMaxWork)
    throw EpdfError(QStringLiteral("Präsentation zu umfangreich (mehr als %1 Formen, Zellen und Absätze).").arg(PptxMaxWork));
}

// ------------------------------------------------------------------------------ package

TPart* TPptxConverter::GetPart(const QString& AName)
{
  // FindRelByPrefix answers with an empty string when nothing matches, so its result can be passed
  // here unchecked and ends as null.
  if (AName.isEmpty()) return nullptr;
  // Each entry is parsed once. The same name yields the same pointer, on which Run relies to
  // recognise a slide that is listed twice.
  if (auto it = FParts.find(AName); it != FParts.end()) return it->second.get();
  const QByteArray bytes = ReadEntry(AName);
  if (bytes.isEmpty()) return nullptr;
  auto part = std::make_unique<TPart>();
  part->Path = AName;
  part->Xml = PdfXmlParse(QString::fromUtf8(bytes), true);
  const qsizetype slash = AName.lastIndexOf(u'/');
  const QString dir = AName.left(slash + 1);
  // Relationships sit beside the part in "_rels": for "ppt/slides/slide1.xml" the entry is
  // "ppt/slides/_rels/slide1.xml.rels".
  const QByteArray rels = ReadEntry(dir + QStringLiteral("_rels/") + AName.mid(slash + 1) + QStringLiteral(".rels"));
  if (!rels.isEmpty()) {
    const auto root = PdfXmlParse(QString::fromUtf8(rels), true);
    std::vector<const TpdfXmlNode*> list;
    if (root->LocalName() == u"Relationship") list.push_back(root.get());
    for (const TpdfXmlNode* r : root->ChildrenOf(QStringLiteral("Relationship"))) list.push_back(r);
    for (const TpdfXmlNode* r : list) {
      // An external target is an address outside the package, so there is no entry to read for it.
      if (r->Attr(QStringLiteral("TargetMode")) == u"External") continue;
      const QString target = r->Attr(QStringLiteral("Target"));
      // A target with a leading slash counts from the package root, others from the part's own
      // folder: "../media/image1.png" in a slide means "ppt/media/image1.png".
      part->Rels[r->Attr(QStringLiteral("Id"))] =
          target.startsWith(u'/') ? target.mid(1) : NormalizePath(dir + target);
    }
  }
  TPart* p = part.get();
  FParts.emplace(AName, std::move(part));
  return p;
}

// Goes by the file name of the target and not by the relationship type: "slideLayout" finds
// "ppt/slideLayouts/slideLayout3.xml". With several matches the first id in string order wins.
QString TPptxConverter::FindRelByPrefix(const TPart* APart, const QString& APrefix)
{
  if (!APart) return QString();
  for (const auto& [id, target] : APart->Rels)
    if (target.mid(target.lastIndexOf(u'/') + 1).startsWith(APrefix)) return target;
  return QString();
}

void TPptxConverter::Run()
{
  TPart* pres = GetPart(QStringLiteral("ppt/presentation.xml"));
  if (!pres) throw EpdfError(QStringLiteral("Keine PowerPoint-Präsentation (ppt/presentation.xml fehlt)."));
  const TpdfXmlNode* root = pres->Xml.get();
  FSlideW = 720;
  FSlideH = 540;
  // 720 by 540 pt, the 4:3 slide, holds when the size is missing or cannot be read.
  const TpdfXmlNode* sz = root->LocalName() == u"sldSz" ? root : root->Find(QStringLiteral("sldSz"));
  if (sz) {
    FSlideW = EmuToPt(sz->Attr(QStringLiteral("cx")), 720);
    FSlideH = EmuToPt(sz->Attr(QStringLiteral("cy")), 540);
  }
  // A slide of no or absurd size cannot become a page.
  if (!(FSlideW >= 1 && FSlideW <= 14400)) FSlideW = 720;
  if (!(FSlideH >= 1 && FSlideH <= 14400)) FSlideH = 540;
  if (const TpdfXmlNode* list = root->Find(QStringLiteral("sldIdLst"))) {
    // A slide listed again is not drawn again: one page per slide part.
    std::unordered_set<const TPart*> drawn;
    for (const TpdfXmlNode* id : list->ChildrenOf(QStringLiteral("sldId"))) {
      const auto rel = pres->Rels.find(id->Attr(QStringLiteral("r:id")));
      if (rel == pres->Rels.end()) continue;
      TPart* slide = GetPart(rel->second);
      // insert reports false for a part already drawn, so this line both tests and records. A
      // hidden slide is recorded too before it is skipped.
      if (!slide || !drawn.insert(slide).second) continue;
      if (slide->Xml->Attr(QStringLiteral("show")) == u"0") continue;
      FSlide = slide;
      // The chain goes from slide to layout to master, each found through the relationships of the
      // one before. Either may end up null, and the drawing methods allow for that.
      FLayout = GetPart(FindRelByPrefix(slide, QStringLiteral("slideLayout")));
      FMaster = FLayout ? GetPart(FindRelByPrefix(FLayout, QStringLiteral("slideMaster"))) : nullptr;
      // Needed for each slide, since masters in one presentation can bring different themes.
      LoadTheme(FMaster);
      TpdfPage* page = FDoc->InsertPage(FDoc->PageCount(), TpdfRect::Create(0, 0, FSlideW, FSlideH));
      // Pages are appended, so slides follow whatever the document already holds and the new page
      // has the last index.
      FPageIndex = FDoc->PageCount() - 1;
      TpdfCanvas canvas(FFonts.get(), page);
      FCanvas = &canvas;
      try {
        DrawBackground();
        // Painter's order: what comes later covers what came before. The flag on the slide hides
        // master and layout shapes alike, the one on the layout only those of the master.
        // Placeholders of both are skipped, as they hold prompts and styles for the slide's own
        // shapes.
        if (FSlide->Xml->Attr(QStringLiteral("showMasterSp")) != u"0") {
          if (FMaster && (!FLayout || FLayout->Xml->Attr(QStringLiteral("showMasterSp")) != u"0"))
            DrawTree(FirstSpTree(FMaster->Xml.get()), FMaster, TGroupXfrm::Identity(), true, 0);
          if (FLayout) DrawTree(FirstSpTree(FLayout->Xml.get()), FLayout, TGroupXfrm::Identity(), true, 0);
        }
        DrawTree(FirstSpTree(FSlide->Xml.get()), FSlide, TGroupXfrm::Identity(), false, 0);
        canvas.Finish();
      } catch (...) {
        // The canvas is about to leave its scope, so the pointer must not outlive it on the error
        // path either.
        FCanvas = nullptr;
        throw;
      }
      FCanvas = nullptr;
    }
  }
  // A presentation with no slide to show still gives one blank page if the document had none
  // before.
  if (FDoc->PageCount() == 0) FDoc->InsertPage(0, TpdfRect::Create(0, 0, FSlideW, FSlideH));
  // The frame setter was built on the fonts, so it is finished before they are.
  FFrames->Finish();
  FFonts->Finish();
}

// ------------------------------------------------------------------------------ theme, colours

void TPptxConverter::LoadTheme(TPart* AMaster)
{
  // Cleared before the early returns, so that a slide without master or theme does not keep the
  // colours of the slide before it.
  FTheme.clear();
  FClrMap.clear();
  if (!AMaster) return;
  if (const TpdfXmlNode* map = AMaster->Xml->Child(QStringLiteral("clrMap"))) {
    for (const char* key : {"bg1", "tx1", "bg2", "tx2", "accent1", "accent2", "accent3", "accent4", "accent5",
                            "accent6", "hlink", "folHlink"}) {
      const QString k = QString::fromLatin1(key);
      // The master decides which theme colour a name means: with bg1="dk1" backgrounds turn dark.
      // A missing attribute maps the name to itself.
      FClrMap[k] = map->Attr(k, k);
    }
  }
  TPart* theme = GetPart(FindRelByPrefix(AMaster, QStringLiteral("theme")));
  if (!theme) return;
  const TpdfXmlNode* root = theme->Xml.get();
  if (const TpdfXmlNode* scheme = root->Find(QStringLiteral("clrScheme"))) {
    for (const TpdfXmlNode* entry : scheme->Elements()) {
      TColor c;
      for (const TpdfXmlNode* k : entry->Elements()) {
        const QString n = k->LocalName();
        if (n == u"srgbClr") {
          c = PptxHexColor(k->Attr(QStringLiteral("val")));
        } else if (n == u"sysClr") {
          QString last = k->Attr(QStringLiteral("lastClr"));
          // lastClr is the system colour as it was when the file was saved. Without it window
          // counts as white and other system colours as black.
          if (!k->HasAttr(QStringLiteral("lastClr")))
            last = k->Attr(QStringLiteral("val")) == u"window" ? QStringLiteral("FFFFFF") : QStringLiteral("000000");
          c = PptxHexColor(last);
        }
      }
      // An entry with no readable colour is left out, and ResolveColor then uses its own fallback.
      if (!c.empty()) FTheme[entry->LocalName()] = c;
    }
  }
  if (const TpdfXmlNode* fonts = root->Find(QStringLiteral("fontScheme"))) {
    if (const TpdfXmlNode* major = fonts->Child(QStringLiteral("majorFont")))
      if (const TpdfXmlNode* latin = major->Child(QStringLiteral("latin")))
        FMajorFont = latin->Attr(QStringLiteral("typeface"), FMajorFont);
    if (const TpdfXmlNode* minor = fonts->Child(QStringLiteral("minorFont")))
      if (const TpdfXmlNode* latin = minor->Child(QStringLiteral("latin")))
        FMinorFont = latin->Attr(QStringLiteral("typeface"), FMinorFont);
  }
}

// Finds the base colour, then applies its modifiers. AElement may be a wrapper such as solidFill
// or a style reference, or the colour element itself. An empty result means that no colour was
// found.
TColor TPptxConverter::ResolveColor(const TpdfXmlNode* AElement) const
{
  if (!AElement) return {};
  const TpdfXmlNode* clr = nullptr;
  for (const TpdfXmlNode* c : AElement->Elements()) {
    const QString n = c->LocalName();
    if (n == u"srgbClr" || n == u"schemeClr" || n == u"sysClr" || n == u"prstClr" || n == u"scrgbClr" ||
        n == u"hslClr") {
      clr = c;
      // The first colour child counts.
      break;
    }
  }
  if (!clr) {
    const QString n = AElement->LocalName();
    if (n == u"srgbClr" || n == u"schemeClr" || n == u"sysClr" || n == u"prstClr") clr = AElement;
  }
  if (!clr) return {};
  const QString kind = clr->LocalName();
  TColor c;
  if (kind == u"srgbClr") {
    c = PptxHexColor(clr->Attr(QStringLiteral("val")));
  } else if (kind == u"sysClr") {
    c = PptxHexColor(clr->Attr(QStringLiteral("lastClr"), QStringLiteral("000000")));
  } else if (kind == u"prstClr") {
    const QString v = clr->Attr(QStringLiteral("val"));
    c = v == u"white" ? TColor{1, 1, 1} : v == u"red" ? TColor{1, 0, 0} : TColor{0, 0, 0};
  } else if (kind == u"schemeClr") {
    QString name = clr->Attr(QStringLiteral("val"));
    // phClr stands for the colour handed in by the shape that uses a theme style; here it is read
    // as the text colour.
    if (name == u"phClr") name = QStringLiteral("tx1");
    // The master's mapping comes first. The fixed pairs below it serve slides without one, where
    // bg1 means lt1 and tx1 means dk1.
    if (auto it = FClrMap.find(name); it != FClrMap.end()) name = it->second;
    else if (name == u"bg1") name = QStringLiteral("lt1");
    else if (name == u"tx1") name = QStringLiteral("dk1");
    else if (name == u"bg2") name = QStringLiteral("lt2");
    else if (name == u"tx2") name = QStringLiteral("dk2");
    if (auto it = FTheme.find(name); it != FTheme.end()) c = it->second;
    else c = name.startsWith(u"lt") ? TColor{1, 1, 1} : TColor{0, 0, 0};
  }
  if (c.empty()) return c;
  // Modifiers build on one another, so they are applied in document order: lumMod before lumOff
  // gives another colour than the reverse.
  for (const TpdfXmlNode* t : clr->Elements()) {
    double v = 100000;
    // A modifier without a readable value is applied at 100000, the whole.
    if (!ParseDouble(t->Attr(QStringLiteral("val")), v)) v = 100000;
    c = PptxTransformColor(c, t->LocalName(), v);
  }
  return c;
}

// True means that AColor holds three channels, which DrawGeometry relies on. The shape's own
// properties come first, then the fill reference of its style.
bool TPptxConverter::ResolveFill(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TColor& AColor) const
{
  AColor.clear();
  if (ASpPr) {
    // An explicit noFill ends the search, or the style would paint a shape that is meant to be
    // see-through.
    if (ASpPr->Child(QStringLiteral("noFill"))) return false;
    if (const TpdfXmlNode* solid = ASpPr->Child(QStringLiteral("solidFill"))) {
      AColor = ResolveColor(solid);
      return !AColor.empty();
    }
    // A gradient is painted in its first stop's colour.
    const TpdfXmlNode* grad = ASpPr->Child(QStringLiteral("gradFill"));
    const TpdfXmlNode* list = grad ? grad->Child(QStringLiteral("gsLst")) : nullptr;
    const std::vector<TpdfXmlNode*> stops = list ? list->Elements() : std::vector<TpdfXmlNode*>();
    if (!stops.empty()) {
      AColor = ResolveColor(stops.front());
      return !AColor.empty();
    }
    // A picture fill is painted by DrawShape. Falling back to the style here would put a colour
    // over the picture.
    if (ASpPr->Child(QStringLiteral("blipFill"))) return false;
  }
  const TpdfXmlNode* ref = AStyle ? AStyle->Child(QStringLiteral("fillRef")) : nullptr;
  // Index 0 in a style reference means that no fill is applied, even if the reference carries a
  // colour.
  if (!ref || ParseInt(ref->Attr(QStringLiteral("idx")), 0) <= 0) return false;
  AColor = ResolveColor(ref);
  return !AColor.empty();
}

// Same order as ResolveFill: the shape's own line, then the line reference of its style. AWidth is
// set in either case.
bool TPptxConverter::ResolveLine(const TpdfXmlNode* ASpPr, const TpdfXmlNode* AStyle, TColor& AColor,
                                 double& AWidth) const
{
  AColor.clear();
  AWidth = 0.75;
  if (const TpdfXmlNode* ln = ASpPr ? ASpPr->Child(QStringLiteral("ln")) : nullptr) {
    // Read before the fill is looked at, so a line that gives only its width still uses it with
    // the colour from the style.
    if (ln->HasAttr(QStringLiteral("w"))) AWidth = EmuToPt(ln->Attr(QStringLiteral("w")), 0);
    if (ln->Child(QStringLiteral("noFill"))) return false;
    if (const TpdfXmlNode* solid = ln->Child(QStringLiteral("solidFill"))) {
      AColor = ResolveColor(solid);
      return !AColor.empty();
    }
  }
  const TpdfXmlNode* ref = AStyle ? AStyle->Child(QStringLiteral("lnRef")) : nullptr;
  if (!ref || ParseInt(ref->Attr(QStringLiteral("idx")), 0) <= 0) return false;
  AColor = ResolveColor(ref);
  return !AColor.empty();
}

// ------------------------------------------------------------------------------ background

void TPptxConverter::DrawBackground()
{
  const TpdfRect page = TpdfRect::Create(0, 0, FSlideW, FSlideH);
  // The nearest background wins: slide, then layout, then master. Once one is found the others are
  // not asked, even if nothing in it could be painted.
  for (TPart* part : {FSlide, FLayout, FMaster}) {
    if (!part) continue;
    const TpdfXmlNode* cSld = part->Xml->Child(QStringLiteral("cSld"));
    const TpdfXmlNode* bg = cSld ? cSld->Child(QStringLiteral("bg")) : nullptr;
    if (!bg) continue;
    if (const TpdfXmlNode* pr = bg->Child(QStringLiteral("bgPr"))) {
      const TpdfXmlNode* fill = pr->Child(QStringLiteral("blipFill"));
      const TpdfXmlNode* blip = fill ? fill->Child(QStringLiteral("blip")) : nullptr;
      // The picture fills the whole page. If it cannot be drawn, the plain fill gets its turn.
      if (blip && DrawImage(part, blip->AttrLocal(QStringLiteral("embed")), TXfrm{0, 0, FSlideW, FSlideH, false, false, true}))
        return;
      TColor c;
      if (ResolveFill(pr, nullptr, c)) {
        FCanvas->SetFillColor(c[0], c[1], c[2]);
        FCanvas->Rectangle(page, true, false);
      }
      return;
    }
    if (const TpdfXmlNode* ref = bg->Child(QStringLiteral("bgRef"))) {
      const TColor c = ResolveColor(ref);
      if (!c.empty()) {
        FCanvas->SetFillColor(c[0], c[1], c[2]);
        FCanvas->Rectangle(page, true, false);
      }
      return;
    }
  }
}

// ------------------------------------------------------------------------------ shapes

TpdfRect TPptxConverter::PdfRect(const TXfrm& ABox) const
{
  // Turns the box over for PDF. On a 540 pt slide a box at Y = 72 and 100 pt high runs from 540 -
  // 172 = 368 up to 468.
  return TpdfRect::Create(ABox.X, FSlideH - (ABox.Y + ABox.Cy), ABox.X + ABox.Cx, FSlideH - ABox.Y);
}

TXfrm TPptxConverter::ReadXfrm(const TpdfXmlNode* AXfrm)
{
  TXfrm r;
  if (!AXfrm) return r;
  const TpdfXmlNode* off = AXfrm->Child(QStringLiteral("off"));
  const TpdfXmlNode* ext = AXfrm->Child(QStringLiteral("ext"));
  // Position and size are both needed; a box with only one of them stays invalid as a whole.
  if (!off || !ext) return r;
  r.X = EmuToPt(off->Attr(QStringLiteral("x")), 0);
  r.Y = EmuToPt(off->Attr(QStringLiteral("y")), 0);
  r.Cx = EmuToPt(ext->Attr(QStringLiteral("cx")), 0);
  r.Cy = EmuToPt(ext->Attr(QStringLiteral("cy")), 0);
  r.FlipH = AXfrm->Attr(QStringLiteral("flipH")) == u"1";
  r.FlipV = AXfrm->Attr(QStringLiteral("flipV")) == u"1";
  r.Valid = true;
  return r;
}

// The marker sits two levels down, in a wrapper whose name starts with "nv" and varies with the
// kind of shape, hence the test on the prefix.
TPhInfo TPptxConverter::PlaceholderInfo(const TpdfXmlNode* AShape)
{
  TPhInfo info;
  if (!AShape) return info;
  const TpdfXmlNode* nv = nullptr;
  for (const TpdfXmlNode* c : AShape->Elements())
    if (c->LocalName().startsWith(u"nv")) nv = c;
  const TpdfXmlNode* nvPr = nv ? nv->Child(QStringLiteral("nvPr")) : nullptr;
  const TpdfXmlNode* ph = nvPr ? nvPr->Child(QStringLiteral("ph")) : nullptr;
  if (!ph) return info;
  info.IsPh = true;
  // A placeholder without a type counts as body.
  info.Type = ph->Attr(QStringLiteral("type"), QStringLiteral("body"));
  info.Idx = ph->Attr(QStringLiteral("idx"));
  return info;
}

// Slide and layout may name the same role differently, a ctrTitle on one and a title on the other.
// Folding such names together lets FindPlaceholder match them.
QString TPptxConverter::NormalizePhType(const QString& AType)
{
  if (AType == u"ctrTitle" || AType == u"title") return QStringLiteral("title");
  if (AType == u"subTitle" || AType == u"body" || AType == u"obj") return QStringLiteral("body");
  return AType;
}

const TpdfXmlNode* TPptxConverter::FindPlaceholder(const TPart* APart, const QString& AType, const QString& AIdx)
{
  if (!APart) return nullptr;
  const TPart& part = *APart;
  if (!part.PhIndexed) {
    // Set before the scan, so a part without a shape tree is not searched again.
    part.PhIndexed = true;
    if (const TpdfXmlNode* tree = FirstSpTree(part.Xml.get()))
      for (const TpdfXmlNode* c : tree->Elements()) {
        const TPhInfo info = PlaceholderInfo(c);
        if (!info.IsPh) continue;
        part.PhByIdx.emplace(info.Idx, c);  // keeps the first
        part.PhByType.emplace(NormalizePhType(info.Type), c);
      }
  }
  // An idx match anywhere wins over an earlier type match.
  if (!AIdx.isEmpty())
    if (auto it = part.PhByIdx.find(AIdx); it != part.PhByIdx.end()) return it->second;
  const auto it = part.PhByType.find(NormalizePhType(AType));
  return it != part.PhByType.end() ? it->second : nullptr;
}

// Draws the children in document order, which is also their stacking order. Groups and fallback
// content recurse with the same part, so relationship ids still resolve.
void TPptxConverter::DrawTree(const TpdfXmlNode* ATree, TPart* APart, const TGroupXfrm& AGroup,
                              bool ASkipPlaceholders, int32_t ADepth)
{
  // A crafted slide may nest groups without end; what lies deeper is not drawn.
  if (!ATree || ADepth > PptxMaxNesting) return;
  for (const TpdfXmlNode* child : ATree->Elements()) {
    // Counted before anything is skipped, so that passing over placeholders costs work as well.
    Spend();
    if (ASkipPlaceholders && PlaceholderInfo(child).IsPh) continue;
    const QString n = child->LocalName();
    if (n == kSp || n == u"cxnSp") {
      DrawShape(child, APart, AGroup);
    } else if (n == u"pic") {
      DrawPicture(child, APart, AGroup);
    } else if (n == u"graphicFrame") {
      DrawTable(child, APart, AGroup);
    } else if (n == u"grpSp") {
      // Starts from the parent's mapping, which stays in force when the group gives no complete
      // coordinates of its own.
      TGroupXfrm g = AGroup;
      const TpdfXmlNode* pr = child->Child(QStringLiteral("grpSpPr"));
      const TpdfXmlNode* x = pr ? pr->Child(QStringLiteral("xfrm")) : nullptr;
      const TXfrm box = ReadXfrm(x);
      const TpdfXmlNode* chOff = x ? x->Child(QStringLiteral("chOff")) : nullptr;
      const TpdfXmlNode* chExt = x ? x->Child(QStringLiteral("chExt")) : nullptr;
      if (box.Valid && chOff && chExt) {
        const double cx = EmuToPt(chExt->Attr(QStringLiteral("cx")), 0);
        const double cy = EmuToPt(chExt->Attr(QStringLiteral("cy")), 0);
        // Scale is outer size over inner size: a group 200 pt wide with a child extent of 400 pt
        // draws its children at half size. The lower bound avoids a division by zero.
        const double sx = box.Cx / std::max(0.000001, cx);
        const double sy = box.Cy / std::max(0.000001, cy);
        // The group's own box is given in its parent's coordinates, so it goes through the
        // parent's mapping first; the scales multiply for the same reason.
        const TXfrm t = AGroup.Apply(box);
        g.OffX = t.X;
        g.OffY = t.Y;
        g.ChOffX = EmuToPt(chOff->Attr(QStringLiteral("x")), 0);
        g.ChOffY = EmuToPt(chOff->Attr(QStringLiteral("y")), 0);
        g.ScaleX = sx * AGroup.ScaleX;
        g.ScaleY = sy * AGroup.ScaleY;
      }
      DrawTree(child, APart, g, ASkipPlaceholders, ADepth + 1);
    } else if (n == u"AlternateContent") {
      // Only the fallback branch is drawn, with the parent's mapping. It counts as a level of
      // nesting.
      if (const TpdfXmlNode* fb = child->Child(QStringLiteral("Fallback")))
        DrawTree(fb, APart, AGroup, ASkipPlaceholders, ADepth + 1);
    }
  }
}

// False tells the caller that nothing was painted, so DrawBackground can try a plain fill.
bool TPptxConverter::DrawImage(TPart* APart, const QString& ARelId, const TXfrm& ABox)
{
  const auto rel = APart->Rels.find(ARelId);
  if (ARelId.isEmpty() || rel == APart->Rels.end()) return false;
  int32_t num = -1;
  // Keyed by package path, so a logo used on fifty slides is embedded once. Failures are kept too,
  // and a bad picture is not decoded again.
  if (auto it = FImages.find(rel->second); it != FImages.end()) {
    num = it->second;
  } else {
    try {
      const QByteArray bytes = ReadEntry(rel->second);
      if (!bytes.isEmpty()) num = PdfAddImageXObject(*FDoc, PdfLoadImage(bytes));
    } catch (const Exception&) {
      num = -1;  // not a JPEG or PNG, damaged, or past a cap: the shape goes on without it
    }
    FImages[rel->second] = num;
  }
  if (num < 0) return false;
  FCanvas->Image(num, PdfRect(ABox));
  return true;
}

void TPptxConverter::DrawShape(const TpdfXmlNode* AShape, TPart* APart, const TGroupXfrm& AGroup)
{
  const TpdfXmlNode* spPr = AShape->Child(QStringLiteral("spPr"));
  const TpdfXmlNode* style = AShape->Child(QStringLiteral("style"));
  const TPhInfo ph = PlaceholderInfo(AShape);
  TXfrm box = ReadXfrm(spPr ? spPr->Child(QStringLiteral("xfrm")) : nullptr);
  if (ph.IsPh && !box.Valid) {
    // A placeholder without a position takes that of its counterpart, the layout before the
    // master. A shape that belongs to the layout does not look itself up there.
    for (TPart* from : {FLayout, FMaster}) {
      if (box.Valid || (from == FLayout && APart == FLayout)) continue;
      const TpdfXmlNode* other = FindPlaceholder(from, ph.Type, ph.Idx);
      const TpdfXmlNode* otherPr = other ? other->Child(QStringLiteral("spPr")) : nullptr;
      box = ReadXfrm(otherPr ? otherPr->Child(QStringLiteral("xfrm")) : nullptr);
    }
  }
  // With no position anywhere there is no place to draw, and the text is dropped along with the
  // shape.
  if (!box.Valid) return;
  // The box, inherited or not, goes through the mapping of the surrounding group before anything
  // is painted.
  box = AGroup.Apply(box);
  const TpdfXmlNode* geom = spPr ? spPr->Child(QStringLiteral("prstGeom")) : nullptr;
  const QString preset = geom ? geom->Attr(QStringLiteral("prst"), QStringLiteral("rect")) : QStringLiteral("rect");
  TColor fill, line;
  double width = 0.75;
  bool filled = ResolveFill(spPr, style, fill);
  const bool lined = ResolveLine(spPr, style, line, width);
  // A connector is an open line, so a fill from its style must not paint the box around it.
  if (AShape->LocalName() == u"cxnSp") filled = false;
  if (const TpdfXmlNode* blipFill = spPr ? spPr->Child(QStringLiteral("blipFill")) : nullptr)
    if (const TpdfXmlNode* blip = blipFill->Child(QStringLiteral("blip")))
      DrawImage(APart, blip->AttrLocal(QStringLiteral("embed")), box);
  // Keeps the colours and line width set for this shape away from the next one; the catch block
  // keeps saves and restores in pairs.
  FCanvas->SaveState();
  try {
    DrawGeometry(box, preset, filled, fill, lined, line, width);
  } catch (...) {
    FCanvas->RestoreState();
    throw;
  }
  FCanvas->RestoreState();
  if (const TpdfXmlNode* tx = AShape->Child(QStringLiteral("txBody")))
    DrawTextBody(tx, box, AShape, APart, ph.IsPh ? ph.Type : QString(), ph.Idx, false);
}

// Unlike DrawShape this needs the picture's own position, with no search in layout or master.
void TPptxConverter::DrawPicture(const TpdfXmlNode* APic, TPart* APart, const TGroupXfrm& AGroup)
{
  const TpdfXmlNode* spPr = APic->Child(QStringLiteral("spPr"));
  if (!spPr) return;
  const TXfrm box = ReadXfrm(spPr->Child(QStringLiteral("xfrm")));
  if (!box.Valid) return;
  const TpdfXmlNode* blip = APic->Find(QStringLiteral("blip"));
  if (!blip) return;
  DrawImage(APart, blip->AttrLocal(QStringLiteral("embed")), AGroup.Apply(box));
}

// AFillColor is read only with AFill and ALineColor only with ALine, so the colour of a part that
// is switched off may be empty.
void TPptxConverter::DrawGeometry(const TXfrm& ABox, const QString& APreset, bool AFill, const TColor& AFillColor,
                                  bool ALine, const TColor& ALineColor, double ALineWidth)
{
  if (!AFill && !ALine) return;
  // Colours are set twice on purpose: on the canvas for its own Line, Ellipse and Rectangle, and
  // in ops for paths that are sent as raw operators.
  TpdfContentBuilder ops;
  if (AFill) {
    FCanvas->SetFillColor(AFillColor[0], AFillColor[1], AFillColor[2]);
    ops.FillRGB(AFillColor[0], AFillColor[1], AFillColor[2]);
  }
  // Keeps very thin lines visible: a width of 0 becomes 0.25 pt.
  const double lw = std::max(0.25, ALineWidth);
  if (ALine) {
    FCanvas->SetStrokeColor(ALineColor[0], ALineColor[1], ALineColor[2]);
    FCanvas->SetLineWidth(lw);
    ops.StrokeRGB(ALineColor[0], ALineColor[1], ALineColor[2]);
    ops.LineWidth(lw);
  }
  const TpdfRect r = PdfRect(ABox);
  const double L = r.Left, B = r.Bottom, Rt = r.Right, T = r.Top, w = Rt - L, h = T - B;
  const QString& p = APreset;
  auto paint = [&] {
    // Closes the path, paints it and sends everything in ops at once, so it has to be the last
    // step of a branch.
    ops.ClosePath();
    if (AFill && ALine) ops.FillStroke();
    else if (!AFill) ops.Stroke();
    else ops.Fill();
    FCanvas->Raw(ops.Data());
  };
  if (p == u"line" || p == u"straightConnector1" || p == u"bentConnector2" || p == u"bentConnector3" ||
      p == u"curvedConnector3") {
    if (!ALine) return;
    double x1 = ABox.X, x2 = ABox.X + ABox.Cx, y1 = ABox.Y, y2 = ABox.Y + ABox.Cy;
    // The box has no direction, so the flips choose the diagonal: with FlipV alone the line runs
    // from bottom left to top right.
    if (ABox.FlipH) std::swap(x1, x2);
    if (ABox.FlipV) std::swap(y1, y2);
    FCanvas->Line(x1, FSlideH - y1, x2, FSlideH - y2);
  } else if (p == u"ellipse" || p == u"flowChartConnector") {
    FCanvas->Raw(ops.Data());
    FCanvas->Ellipse(r, AFill, ALine);
  } else if (p == u"roundRect" || p == u"flowChartAlternateProcess") {
    // The radius is a sixth of the shorter side, and 0.5523 is the usual factor for drawing a
    // quarter circle as a cubic curve. A box of 120 by 60 gets a radius of 10 and k = 5.5.
    const double rr = std::min(w, h) * 0.16667, k = rr * 0.5523;
    ops.MoveTo(L + rr, B);
    ops.LineTo(Rt - rr, B);
    ops.CurveTo(Rt - rr + k, B, Rt, B + rr - k, Rt, B + rr);
    ops.LineTo(Rt, T - rr);
    ops.CurveTo(Rt, T - rr + k, Rt - rr + k, T, Rt - rr, T);
    ops.LineTo(L + rr, T);
    ops.CurveTo(L + rr - k, T, L, T - rr + k, L, T - rr);
    ops.LineTo(L, B + rr);
    ops.CurveTo(L, B + rr - k, L + rr - k, B, L + rr, B);
    paint();
  } else if (p == u"triangle" || p == u"flowChartExtract") {
    ops.MoveTo(L, B);
    ops.LineTo(Rt, B);
    ops.LineTo((L + Rt) / 2, T);
    paint();
  } else if (p == u"rightArrow") {
    // The head is as long as half the shorter side, and the shaft takes the middle half of the
    // height. At 100 by 40 the head is 20 long and the shaft 20 high.
    const double m = std::min(w / 2, h / 2), c = (B + T) / 2;
    ops.MoveTo(L, c - h / 4);
    ops.LineTo(Rt - m, c - h / 4);
    ops.LineTo(Rt - m, B);
    ops.LineTo(Rt, c);
    ops.LineTo(Rt - m, T);
    ops.LineTo(Rt - m, c + h / 4);
    ops.LineTo(L, c + h / 4);
    paint();
  } else {
    FCanvas->Raw(ops.Data());
    FCanvas->Rectangle(r, AFill, ALine);
  }
}

// ------------------------------------------------------------------------------ text

QString TPptxConverter::ThemeFont(const QString& ATypeface) const
{
  // "+mj-lt" and "+mn-lt" refer to the theme's heading and body fonts; an empty name counts as
  // body.
  if (ATypeface == u"+mj-lt") return FMajorFont;
  if (ATypeface == u"+mn-lt" || ATypeface.isEmpty()) return FMinorFont;
  return ATypeface;
}

// Collects the inherited styles of one level, nearest first: the shape's own list style, its
// layout and master placeholders, then the master's text styles. Readers stop at the first hit, so
// the order decides what overrides what.
std::vector<const TpdfXmlNode*> TPptxConverter::LevelStyleChain(const TpdfXmlNode* AShape, const TPart* APart,
                                                                const QString& APhType, const QString& APhIdx,
                                                                int ALevel) const
{
  std::vector<const TpdfXmlNode*> chain;
  // Levels count from 0 in a paragraph but from 1 in the element names: level 0 reads lvl1pPr.
  const QString name = QStringLiteral("lvl%1pPr").arg(ALevel + 1);
  auto addFrom = [&](const TpdfXmlNode* AShapeNode) {
    const TpdfXmlNode* tx = AShapeNode ? AShapeNode->Child(QStringLiteral("txBody")) : nullptr;
    const TpdfXmlNode* ls = tx ? tx->Child(QStringLiteral("lstStyle")) : nullptr;
    if (const TpdfXmlNode* e = ls ? ls->Child(name) : nullptr) chain.push_back(e);
  };
  addFrom(AShape);
  if (!APhType.isEmpty()) {
    // A shape of the layout itself was added just above and would be found a second time.
    if (APart != FLayout) addFrom(FindPlaceholder(FLayout, APhType, APhIdx));
    addFrom(FindPlaceholder(FMaster, APhType, APhIdx));
  }
  const TpdfXmlNode* styles = FMaster ? FMaster->Xml->Child(QStringLiteral("txStyles")) : nullptr;
  if (styles) {
    // Date, footer and slide number follow the other-text style: the body style's bullets
    // would put a bullet before every footer, which neither PowerPoint nor LibreOffice shows.
    const bool other = APhType.isEmpty() || APhType == u"dt" || APhType == u"ftr" || APhType == u"sldNum";
    const QString pick = APhType == u"title" || APhType == u"ctrTitle" ? QStringLiteral("titleStyle")
                         : other                                       ? QStringLiteral("otherStyle")
                                                                       : QStringLiteral("bodyStyle");
    const TpdfXmlNode* s = styles->Child(pick);
    if (const TpdfXmlNode* e = s ? s->Child(name) : nullptr) chain.push_back(e);
  }
  return chain;
}

// The paragraph's own attribute first, then the chain. Empty when no one sets it, which callers
// turn into their default.
QString TPptxConverter::LookupAttr(const TTextState& AState, const TpdfXmlNode* APPr, const QString& AName)
{
  if (APPr && APPr->HasAttr(AName)) return APPr->Attr(AName);
  for (const TpdfXmlNode* e : AState.Chain)
    if (e->HasAttr(AName)) return e->Attr(AName);
  return QString();
}

// The nearest element that has any of the names wins. Names that exclude one another must be asked
// for together: buNone on the paragraph then beats a buChar from the master.
const TpdfXmlNode* TPptxConverter::FindFirstChildOf(const TTextState& AState, const TpdfXmlNode* APPr,
                                                    const QStringList& ANames)
{
  auto search = [&](const TpdfXmlNode* AElement) -> const TpdfXmlNode* {
    for (const TpdfXmlNode* c : AElement->Elements())
      if (ANames.contains(c->LocalName())) return c;
    return nullptr;
  };
  if (APPr)
    if (const TpdfXmlNode* f = search(APPr)) return f;
  for (const TpdfXmlNode* e : AState.Chain)
    if (const TpdfXmlNode* f = search(e)) return f;
  return nullptr;
}

// Takes each property from the first element that sets it: the run, the paragraph's defaults, then
// the chain in AState.
TpdfFlowStyle TPptxConverter::RunStyle(const TTextState& AState, const TpdfXmlNode* ARPr,
                                       const TpdfXmlNode* APPr) const
{
  std::vector<const TpdfXmlNode*> list;
  if (ARPr) list.push_back(ARPr);
  if (const TpdfXmlNode* d = APPr ? APPr->Child(QStringLiteral("defRPr")) : nullptr) list.push_back(d);
  // Entries before this index were set on the text itself, those after it are inherited; the
  // colour search below depends on that border.
  const size_t local = list.size();
  for (const TpdfXmlNode* e : AState.Chain)
    if (const TpdfXmlNode* d = e->Child(QStringLiteral("defRPr"))) list.push_back(d);
  QString sz, b, i, u, face;
  bool haveB = false, haveI = false, haveU = false, haveSz = false, haveFace = false;
  TColor color;
  for (size_t k = 0; k < list.size(); ++k) {
    // At the first inherited entry, the colour of the table cell or of the shape's style gets in
    // before the inherited ones, so a colour set on the run still wins over it.
    if (k == local && color.empty()) {
      color = FCellTextColor;
      if (color.empty() && AState.Shape) {
        const TpdfXmlNode* style = AState.Shape->Child(QStringLiteral("style"));
        if (const TpdfXmlNode* ref = style ? style->Child(QStringLiteral("fontRef")) : nullptr) color = ResolveColor(ref);
      }
    }
    const TpdfXmlNode* e = list[k];
    if (!haveSz && e->HasAttr(QStringLiteral("sz"))) { sz = e->Attr(QStringLiteral("sz")); haveSz = true; }
    if (!haveB && e->HasAttr(QStringLiteral("b"))) { b = e->Attr(QStringLiteral("b")); haveB = true; }
    if (!haveI && e->HasAttr(QStringLiteral("i"))) { i = e->Attr(QStringLiteral("i")); haveI = true; }
    if (!haveU && e->HasAttr(QStringLiteral("u"))) { u = e->Attr(QStringLiteral("u")); haveU = true; }
    if (!haveFace)
      if (const TpdfXmlNode* latin = e->Child(QStringLiteral("latin"))) {
        face = latin->Attr(QStringLiteral("typeface"));
        haveFace = true;
      }
    if (color.empty())
      if (const TpdfXmlNode* solid = e->Child(QStringLiteral("solidFill"))) color = ResolveColor(solid);
  }
  TpdfFlowStyle s = TpdfFlowStyle::Default();
  double size = 1800;
  if (!ParseDouble(sz, size)) size = 1800;
  // Sizes come in hundredths of a point: 1800 with a font scale of 0.9 gives 16.2 pt.
  s.Size = std::clamp(size / 100 * AState.FontScale, 1.0, 4000.0);
  // The cell's bold is only a default: b="0" on a run in a table header stays plain.
  s.Bold = b.isEmpty() ? FCellTextBold : (b == u"1" || b == u"true");
  s.Italic = i == u"1" || i == u"true";
  s.Underline = haveU && u != u"none";
  if (face.isEmpty())
    face = AState.PhType == u"title" || AState.PhType == u"ctrTitle" ? QStringLiteral("+mj-lt") : QStringLiteral("+mn-lt");
  // The theme name is resolved first, as it may itself lead to a face that needs a substitute:
  // "+mn-lt" to Calibri to Carlito.
  s.Font = PptxFontFamily(ThemeFont(face));
  // Last resort: the theme colour that the master maps to tx1, else black.
  if (color.empty()) {
    auto m = FClrMap.find(QStringLiteral("tx1"));
    auto t = m != FClrMap.end() ? FTheme.find(m->second) : FTheme.end();
    color = t != FTheme.end() ? t->second : TColor{0, 0, 0};
  }
  s.Color = color;
  return s;
}

// Appends one block to AState. The chain has to be in place before the first lookup, since
// LookupAttr, FindFirstChildOf and RunStyle all read it.
void TPptxConverter::ReadParagraph(TTextState& AState, const TpdfXmlNode* AP)
{
  Spend();
  const TpdfXmlNode* pPr = AP->Child(QStringLiteral("pPr"));
  // Negative levels are outside the data model; they count as the first level.
  const int level = std::clamp(ParseInt(pPr ? pPr->Attr(QStringLiteral("lvl")) : QString(), 0), 0, 8);
  AState.Chain = LevelStyleChain(AState.Shape, AState.Part, AState.PhType, AState.PhIdx, level);
  AState.Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
  TpdfFlowBlock& block = *AState.Blocks.back();
  const QString algn = LookupAttr(AState, pPr, QStringLiteral("algn"));
  block.Align = algn == u"ctr" ? faCenter : algn == u"r" ? faRight : (algn == u"just" || algn == u"dist") ? faJustify : faLeft;
  block.IndentLeft = EmuToPt(LookupAttr(AState, pPr, QStringLiteral("marL")), 0);
  block.FirstLine = EmuToPt(LookupAttr(AState, pPr, QStringLiteral("indent")), 0);
  block.LineSpacing = 0.9;
  if (const TpdfXmlNode* ls = FindFirstChildOf(AState, pPr, {QStringLiteral("lnSpc")}))
    if (const TpdfXmlNode* pct = ls->Child(QStringLiteral("spcPct"))) {
      double v = 90000;
      if (!ParseDouble(pct->Attr(QStringLiteral("val")), v)) v = 90000;
      // 100000 stands for single spacing, drawn here as 0.95; 90000 gives 0.855. Below, a
      // reduction of 0.1 brings that to 0.77, and 0.5 is the floor that keeps lines apart.
      block.LineSpacing = v / 100000 * 0.95;
    }
  block.LineSpacing = std::max(0.5, block.LineSpacing * (1 - AState.Reduction));
  for (const auto& [name, target] : {std::pair<QString, double*>{QStringLiteral("spcBef"), &block.SpaceBefore},
                                     std::pair<QString, double*>{QStringLiteral("spcAft"), &block.SpaceAfter}}) {
    const TpdfXmlNode* sp = FindFirstChildOf(AState, pPr, {name});
    if (const TpdfXmlNode* pts = sp ? sp->Child(QStringLiteral("spcPts")) : nullptr) {
      double v = 0;
      // Also in hundredths of a point: 1000 gives 10 pt, capped at 1584.
      if (ParseDouble(pts->Attr(QStringLiteral("val")), v)) *target = std::clamp(v / 100, 0.0, 1584.0);
    }
  }
  // Gives an empty paragraph its height; as soon as there is a run, the first run's style takes
  // its place and sets the size for the list label.
  TpdfFlowStyle paraStyle = RunStyle(AState, AP->Child(QStringLiteral("endParaRPr")), pPr);
  bool hasRuns = false;
  for (const TpdfXmlNode* c : AP->Elements()) {
    const QString n = c->LocalName();
    if (n == u"r" || n == u"fld") {
      const TpdfFlowStyle st = RunStyle(AState, c->Child(QStringLiteral("rPr")), pPr);
      if (!hasRuns) paraStyle = st;
      hasRuns = true;
      if (const TpdfXmlNode* t = c->Child(QStringLiteral("t"))) block.AddText(t->InnerText(), st);
    } else if (n == u"br") {
      TpdfFlowRun run;
      run.Kind = frBreak;
      run.Style = RunStyle(AState, c->Child(QStringLiteral("rPr")), pPr);
      block.Runs.push_back(run);
    }
  }
  if (!hasRuns) {
    // A paragraph without runs, even one with line breaks, becomes a single blank so that it keeps
    // its line. DrawTextBody knows trailing ones by exactly this blank. It gets no bullet, and
    // numbering on its level starts over.
    block.Runs.clear();
    block.AddText(QStringLiteral(" "), paraStyle);
    AState.Counters[size_t(level)] = 0;
    return;
  }
  AState.HasText = true;
  if (const TpdfXmlNode* bu = FindFirstChildOf(AState, pPr, {QStringLiteral("buNone"), QStringLiteral("buChar"),
                                                             QStringLiteral("buAutoNum")})) {
    const QString kind = bu->LocalName();
    if (kind == u"buChar") {
      QString label = bu->Attr(QStringLiteral("char"), QStringLiteral("•"));
      // Codes from U+F000 up are used by symbol fonts and mean nothing in a text font, so a plain
      // bullet takes their place.
      if (label.isEmpty() || label.at(0).unicode() > 0xEFFF) label = QStringLiteral("•");
      block.ListLabel = label;
    } else if (kind == u"buAutoNum") {
      int& counter = AState.Counters[size_t(level)];
      ++counter;
      const QString type = bu->Attr(QStringLiteral("type"), QStringLiteral("arabicPeriod"));
      const int start = ParseInt(bu->Attr(QStringLiteral("startAt")), 1);
      // With startAt 3 the second paragraph gives 3 + 2 - 1 = 4. Computed in 64 bits, as a start
      // near the int limit would overflow.
      const int64_t num = int64_t(start) + counter - 1;
      QString label;
      // The double modulo keeps the letter between a and z even for a negative start: 0 gives z,
      // and 27 gives a again.
      if (type.startsWith(u"alphaLc")) label = QChar(u'a' + int(((num - 1) % 26 + 26) % 26));
      else if (type.startsWith(u"alphaUc")) label = QChar(u'A' + int(((num - 1) % 26 + 26) % 26));
      else label = QString::number(num);
      if (type.endsWith(u"Period")) label += u'.';
      else if (type.endsWith(u"ParenR")) label += u')';
      block.ListLabel = label;
    }
  }
  if (!block.ListLabel.isEmpty()) {
    // The label needs room beside the text: an indent of -18 pt at 28 pt type gives max(18, 22.4)
    // = 22.4. The first-line indent is then cleared, as the hanging width has taken its part.
    block.ListHanging = std::max(std::abs(block.FirstLine), paraStyle.Size * 0.8);
    block.FirstLine = 0;
  }
}

// Reads the paragraphs into blocks, measures them and places them by the anchor. AShape is null
// for table cells, which also pass an empty placeholder type.
void TPptxConverter::DrawTextBody(const TpdfXmlNode* ATxBody, const TXfrm& ABox, const TpdfXmlNode* AShape,
                                  TPart* APart, const QString& APhType, const QString& APhIdx, bool AForceTop)
{
  if (!ATxBody) return;
  const TpdfXmlNode* own = ATxBody->Child(QStringLiteral("bodyPr"));
  const TpdfXmlNode* inherited = nullptr;
  if (!APhType.isEmpty()) {
    const TpdfXmlNode* ph = FindPlaceholder(FLayout, APhType, APhIdx);
    inherited = ph ? ph->Find(QStringLiteral("bodyPr")) : nullptr;
    // The master is asked only when the layout's placeholder has no body properties.
    if (!inherited) {
      ph = FindPlaceholder(FMaster, APhType, APhIdx);
      inherited = ph ? ph->Find(QStringLiteral("bodyPr")) : nullptr;
    }
  }
  // Default insets in points, the same as 91440 and 45720 EMU.
  double lIns = 7.2, rIns = 7.2, tIns = 3.6, bIns = 3.6;
  QString anchor = APhType == u"title" || APhType == u"ctrTitle" ? QStringLiteral("ctr") : QStringLiteral("t");
  if (AForceTop) anchor = QStringLiteral("t");
  // Inherited before own, so that values of the shape overwrite those of its placeholder one by
  // one.
  for (const TpdfXmlNode* pr : {inherited, own}) {
    if (!pr) continue;
    if (pr->HasAttr(QStringLiteral("lIns"))) lIns = EmuToPt(pr->Attr(QStringLiteral("lIns")), 0);
    if (pr->HasAttr(QStringLiteral("rIns"))) rIns = EmuToPt(pr->Attr(QStringLiteral("rIns")), 0);
    if (pr->HasAttr(QStringLiteral("tIns"))) tIns = EmuToPt(pr->Attr(QStringLiteral("tIns")), 0);
    if (pr->HasAttr(QStringLiteral("bIns"))) bIns = EmuToPt(pr->Attr(QStringLiteral("bIns")), 0);
    if (pr->HasAttr(QStringLiteral("anchor"))) anchor = pr->Attr(QStringLiteral("anchor"));
  }
  TTextState state;
  state.Shape = AShape;
  state.Part = APart;
  state.PhType = APhType;
  state.PhIdx = APhIdx;
  // The shrink factors are read from the shape's own properties: a fontScale of 62500 gives 0.625.
  if (const TpdfXmlNode* fit = own ? own->Child(QStringLiteral("normAutofit")) : nullptr) {
    double v = 100000;
    if (ParseDouble(fit->Attr(QStringLiteral("fontScale")), v)) state.FontScale = std::clamp(v / 100000, 0.01, 1.0);
    v = 0;
    if (ParseDouble(fit->Attr(QStringLiteral("lnSpcReduction")), v)) state.Reduction = std::clamp(v / 100000, 0.0, 1.0);
  }
  for (const TpdfXmlNode* p : ATxBody->ChildrenOf(QStringLiteral("p"))) ReadParagraph(state, p);
  // Blank paragraphs alone draw nothing, which keeps empty placeholders off the page.
  if (!state.HasText) return;
  // Trailing blank lines would add to the height and push centred or bottom text upwards.
  while (!state.Blocks.empty()) {
    const TpdfFlowBlock& last = *state.Blocks.back();
    if (last.Runs.size() == 1 && last.Runs[0].Kind == frText && last.Runs[0].Text == u" ") state.Blocks.pop_back();
    else break;
  }
  std::vector<TpdfFlowBlock*> blocks;
  // Plain pointers; state keeps the blocks alive until Draw returns.
  for (const auto& b : state.Blocks) blocks.push_back(b.get());
  // Insets wider than the box would leave a negative width.
  const double width = std::max(1.0, ABox.Cx - lIns - rIns);
  const double height = FFrames->Measure(blocks, width);
  double top = ABox.Y + tIns;
  // Centres between the insets: in a box 100 high with insets of 3.6, text 40 high starts 3.6 +
  // 26.4 = 30 below the top. Text higher than the box sticks out equally at both ends.
  if (anchor == u"ctr") top = ABox.Y + tIns + (ABox.Cy - tIns - bIns - height) / 2;
  else if (anchor == u"b") top = ABox.Y + ABox.Cy - bIns - height;
  FFrames->Draw(FCanvas, FPageIndex, FSlideH, blocks, ABox.X + lIns, top, width);
}

// ------------------------------------------------------------------------------ tables

struct TTableStyle {
  const char* Id;
  // Name of the theme colour as stored in FTheme, without the detour through FClrMap.
  const char* Scheme;
};

// The ids have to be in capitals and keep their braces, since DrawTable turns the file's id to
// upper case before it compares.
constexpr TTableStyle kTableStyles[] = {
    {"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}", "accent1"}, {"{21E4AEA4-8DFA-4A89-87EB-49C32662AFE8}", "accent2"},
    {"{F5AB1C69-6EDB-4FF4-983F-18BD219EF322}", "accent3"}, {"{00A15C55-8517-42AA-B614-E9B94910E393}", "accent4"},
    {"{7DF18680-E054-41AD-8BC1-D1AEF772440D}", "accent5"}, {"{93296810-A885-4BE3-A3E7-6D5BEEA58F35}", "accent6"},
    {"{073A0DAA-6AF3-43AB-8588-CEC1D06C72B9}", "dk1"},
};

// Draws the table row by row from the top left of the frame. Column widths come from the grid and
// row heights from the rows, so the height of the frame itself is not used.
void TPptxConverter::DrawTable(const TpdfXmlNode* AFrame, TPart* APart, const TGroupXfrm& AGroup)
{
  TXfrm box = ReadXfrm(AFrame->Child(QStringLiteral("xfrm")));
  if (!box.Valid) return;
  box = AGroup.Apply(box);
  const TpdfXmlNode* tbl = AFrame->Find(QStringLiteral("tbl"));
  // Other graphic frames hold no table and are passed over.
  if (!tbl) return;
  std::vector<double> grid;
  if (const TpdfXmlNode* g = tbl->Child(QStringLiteral("tblGrid")))
    for (const TpdfXmlNode* col : g->ChildrenOf(QStringLiteral("gridCol")))
      grid.push_back(EmuToPt(col->Attr(QStringLiteral("w")), 0) * AGroup.ScaleX);
  const TpdfXmlNode* pr = tbl->Child(QStringLiteral("tblPr"));
  const bool firstRow = pr && pr->Attr(QStringLiteral("firstRow")) == u"1";
  const bool bandRow = pr && pr->Attr(QStringLiteral("bandRow")) == u"1";
  // Stays empty for a style that is not listed or has no theme colour; the cells then get a thin
  // grey border and only their own fill.
  TColor accent;
  if (const TpdfXmlNode* idNode = pr ? pr->Child(QStringLiteral("tableStyleId")) : nullptr) {
    const QString id = idNode->InnerText().trimmed().toUpper();
    for (const TTableStyle& s : kTableStyles)
      if (id == QLatin1String(s.Id))
        if (auto it = FTheme.find(QString::fromLatin1(s.Scheme)); it != FTheme.end()) accent = it->second;
  }
  double y = box.Y;
  int row = 0;
  for (const TpdfXmlNode* tr : tbl->ChildrenOf(QStringLiteral("tr"))) {
    double rowH = EmuToPt(tr->Attr(QStringLiteral("h")), 0) * AGroup.ScaleY;
    const std::vector<TpdfXmlNode*> cells = tr->ChildrenOf(QStringLiteral("tc"));
    for (const TpdfXmlNode* tc : cells) {
      if (tc->Attr(QStringLiteral("hMerge")) == u"1" || tc->Attr(QStringLiteral("vMerge")) == u"1") continue;
      const TpdfXmlNode* tx = tc->Child(QStringLiteral("txBody"));
      if (!tx) continue;
      const double n = double(tx->ChildrenOf(QStringLiteral("p")).size());
      // Estimates the height the text needs at 18 pt with 1.2 line spacing plus insets, as the
      // stored height may be too small. A cell with three paragraphs in a row of 30 pt needs 3 *
      // 21.6 + 7.2 = 72, which stays under the cap of 90.
      rowH = std::max(rowH, std::min(n * 18 * 1.2 + 7.2, 3 * rowH));
    }
    double x = box.X;
    size_t col = 0;
    for (const TpdfXmlNode* tc : cells) {
      Spend();
      const int span = std::max(1, ParseInt(tc->Attr(QStringLiteral("gridSpan")), 1));
      // The cell that spans has already moved x and col past this one, so skipping it keeps the
      // columns in step.
      if (tc->Attr(QStringLiteral("hMerge")) == u"1") continue;
      int64_t sum = 0;
      // Adds up the spanned columns in ten-thousandths of a point. The loop also ends with the
      // grid, so an oversized span cannot read beyond it.
      for (size_t k = col; k < grid.size() && k < col + size_t(span); ++k) sum += std::llround(grid[k] * 10000);
      const double cellW = double(sum) / 10000;
      const TXfrm cell{x, y, cellW, rowH, false, false, true};
      TColor fill;
      bool filled = ResolveFill(tc->Child(QStringLiteral("tcPr")), nullptr, fill);
      FCellTextColor.clear();
      FCellTextBold = false;
      TColor border{0.75, 0.75, 0.75};
      double borderW = 0.5;
      if (!accent.empty()) {
        // The header row takes the full accent unless the cell has its own fill; white bold text
        // is passed to RunStyle through the cell fields.
        if (firstRow && row == 0) {
          if (!filled) fill = accent;
          FCellTextColor = {1, 1, 1};
          FCellTextBold = true;
        } else if (!filled) {
          double f = 0.2;
          // Bands count from the first row below the header: with a header, row 1 gets 0.4 and row
          // 2 gets 0.2. At 0.4 an accent channel of 0.5 becomes 0.8.
          if (bandRow) f = ((firstRow ? row - 1 : row) % 2 != 0) ? 0.2 : 0.4;
          fill = accent;
          for (double& v : fill) v = PptxClamp01(v * f + (1 - f));
        }
        filled = true;
        border = {1, 1, 1};
        borderW = 1;
      }
      FCanvas->SaveState();
      try {
        DrawGeometry(cell, QStringLiteral("rect"), filled, fill, true, border, borderW);
      } catch (...) {
        FCanvas->RestoreState();
        FCellTextColor.clear();
        FCellTextBold = false;
        throw;
      }
      FCanvas->RestoreState();
      try {
        // A cell that continues a vertical merge gets its box but no text, which belongs to the
        // cell where the merge starts.
        if (tc->Attr(QStringLiteral("vMerge")) != u"1")
          DrawTextBody(tc->Child(QStringLiteral("txBody")), cell, nullptr, APart, QString(), QString(), true);
      } catch (...) {
        FCellTextColor.clear();
        FCellTextBold = false;
        throw;
      }
      FCellTextColor.clear();
      FCellTextBold = false;
      x += cellW;
      col += size_t(span);
    }
    // A row that grew moves all rows below it down.
    y += rowH;
    ++row;
  }
}

}  // namespace

// A cheap look at the signature comes first, then the zip directory is searched for the main part.
// Damaged archives make the reader throw, and that counts as "not a PPTX", so this can be tried on
// any bytes.
bool PdfIsPptx(const QByteArray& AData)
{
  if (AData.size() < 4 || !AData.startsWith("PK")) return false;
  try {
    TzipReader zip(AData);
    return zip.Contains(QStringLiteral("ppt/presentation.xml"));
  } catch (...) {
    return false;
  }
}

// Pages go straight into ADocument while the slides are read. When an exception leaves Run, the
// pages of earlier slides are already there and nothing here takes them back.
void PdfImportPptx(TpdfDocument& ADocument, const QByteArray& AData)
{
  TPptxConverter converter(ADocument, AData);
  converter.Run();
}
