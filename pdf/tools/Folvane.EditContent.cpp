// Block operations and text replacement on an analysed page layout.
#include "pdf/tools/Folvane.EditContent.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.Path.h"
#include "pdf/write/Folvane.Images.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace fvedit {

namespace {

// PdfMoveBlock sets blocks of these kinds anew as text; a block of another kind keeps its
// operators and is moved with a matrix.
bool IsTextKind(TpdfLayoutKind AKind)
{
  return AKind == lkParagraph || AKind == lkHeading || AKind == lkListItem || AKind == lkCell;
}

// An index out of range raises here, so callers use the result unchecked. The reference points
// into ALayout and lives only as long as that does. PdfDeleteBlocks does not come through here; it
// skips bad indexes instead.
const TpdfLayoutBlock& BlockOf(const TpdfPageLayout& ALayout, int32_t ABlock)
{
  if (ABlock < 0 || ABlock >= int32_t(ALayout.Blocks.size()))
    throw EpdfError(QStringLiteral("Block %1 gibt es nicht.").arg(ABlock));
  return ALayout.Blocks[size_t(ABlock)];
}

QByteArray Num(double AValue) { return PdfFormatNumber(AValue).toLatin1(); }

// A PDF name token for a resource name.
QByteArray NameToken(const QString& AName)
{
  // Works on the UTF-8 bytes: anything outside 0x21 to 0x7e, and the delimiters and # itself,
  // becomes # with two hex digits. "F 1" gives /F#201, and an ä gives #c3#a4. An unescaped blank
  // or slash would end the name early.
  QByteArray out = "/";
  for (char c : AName.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7e || std::strchr("#()<>[]{}/%", c))
      out += '#' + QByteArray::number(u, 16).rightJustified(2, '0');
    else
      out += c;
  }
  return out;
}

}  // namespace

// Reads style and family from a PDF font name. "ABCDEF+TimesNewRomanPS-BoldMT" loses its first
// seven characters, is bold through "bold", is cut at the hyphen to "TimesNewRomanPS" and ends as
// "Times New Roman".
TFontMatch MatchFontName(const QString& AName)
{
  QString name = AName;
  // A subset prefix is six characters and a plus sign. Only the position of the plus is tested,
  // and something must follow it, so the name never becomes empty here.
  if (name.size() > 7 && name[6] == u'+') name = name.mid(7);
  const QString lower = name.toLower();
  TFontMatch m;
  for (const char* w : {"bold", "black", "heavy", "semibold", "demi"})
    if (lower.contains(QLatin1String(w))) m.Bold = true;
  if (lower.endsWith(u",b")) m.Bold = true;
  m.Italic = lower.contains(u"italic") || lower.contains(u"oblique") || lower.endsWith(u",i");
  qsizetype cut = -1;
  for (qsizetype i = 0; i < name.size(); ++i)
    if (name[i] == u'-' || name[i] == u',') {
      cut = i;
      break;
    }
  // A separator at position 0 is not used as a cut, since it would leave an empty family; the
  // whole name is kept then.
  QString family = cut > 0 ? name.left(cut) : name;
  const auto is = [&](std::initializer_list<const char*> ANames) {
    for (const char* n : ANames)
      if (family.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  // The whole family must match, ignoring case. Other names pass through unchanged, and an empty
  // one becomes Arial.
  if (is({"TimesNewRoman", "TimesNewRomanPS", "Times"}))
    family = QStringLiteral("Times New Roman");
  else if (is({"CourierNew", "CourierNewPS", "Courier"}))
    family = QStringLiteral("Courier New");
  else if (is({"Helvetica", "ArialMT"}) || family.isEmpty())
    family = QStringLiteral("Arial");
  m.Family = family;
  return m;
}

// Copies the page data piece by piece while p, the read position, only moves forward. Bytes of
// removed operators are skipped; what lies between operators is kept as it is.
QByteArray RewriteOps(const TpdfPageLayout& ALayout, const std::vector<int32_t>& ARemove, int32_t ABefore, int32_t AAfter,
                      const TEdit& AEdit)
{
  const int32_t n = int32_t(ALayout.Ops.size());
  std::vector<bool> flagged(size_t(n), false);
  for (int32_t k : ARemove) {
    if (k < 0 || k >= n) continue;
    // Removing a painting operator also removes the path that was built for it, or the leftover
    // segments would join the next path. With PathStart 4 and k 7, operators 4 to 7 are flagged.
    const int32_t ps = ALayout.Ops[size_t(k)].PathStart;
    const int32_t from = ps >= 0 && ps <= k ? ps : k;
    for (int32_t i = from; i <= k; ++i) flagged[size_t(i)] = true;
  }
  const QByteArray& data = ALayout.Data;
  QByteArray out;
  out.reserve(data.size() + AEdit.Before.size() + AEdit.After.size() + 8);
  int32_t p = 0;
  const auto copyTo = [&](int32_t AEnd) {
    AEnd = std::clamp(AEnd, p, int32_t(data.size()));
    out.append(data.constData() + p, AEnd - p);
    p = AEnd;
  };
  for (int32_t i = 0; i < n; ++i) {
    const TpdfPageOp& op = ALayout.Ops[size_t(i)];
    // The insertion comes before the test for removal, so the text is written even when this
    // operator is itself removed. The line breaks keep it from running into neighbouring tokens.
    if (i == ABefore) {
      copyTo(op.OpStart);
      out += '\n' + AEdit.Before + '\n';
    }
    if (flagged[size_t(i)]) {
      copyTo(op.OpStart);
      // Jumps over the operator without copying. The maximum keeps p from going back when ranges
      // overlap, which would write bytes twice.
      p = std::max(p, std::min(op.OpEnd, int32_t(data.size())));
    }
    if (i == AAfter) {
      copyTo(op.OpEnd);
      out += '\n' + AEdit.After + '\n';
    }
  }
  copyTo(int32_t(data.size()));
  return out;
}

namespace {

void SetPageContent(TpdfDocument& ADoc, int32_t APageIndex, const QByteArray& AData)
{
  ADoc.GetPage(APageIndex)->SetContentData(AData, false);
}

// Wraps the block's operators in q, cm and Q, so that the matrix acts on them alone. M is given in
// page space. The block's operators are taken to be in ascending order, the first and last giving
// the span.
void TransformBlock(TpdfDocument& ADoc, const TpdfPageLayout& ALayout, const TpdfLayoutBlock& ABlock, const TpdfMatrix& M)
{
  if (ABlock.Ops.empty()) return;
  const int32_t f = ABlock.Ops.front(), l = ABlock.Ops.back();
  const int32_t ps = ALayout.Ops[size_t(f)].PathStart;
  // The span starts where the path begins, because q and cm may not stand between building a path
  // and painting it.
  const int32_t s = ps >= 0 && ps < f ? ps : f;
  for (int32_t i = s; i <= l; ++i)
    if (ALayout.Ops[size_t(i)].InBT) throw EpdfError(QStringLiteral("Dieser Inhalt kann nur neu gesetzt werden."));
  const TpdfMatrix& c = ALayout.Ops[size_t(f)].CTM;
  // cm is applied in front of the current matrix c, so M has to be carried into the block's own
  // coordinates: t times c then equals c times M. If c scales by 2 and M shifts by 10, t shifts by
  // 5.
  const TpdfMatrix t = c.Multiply(M).Multiply(c.Invert());
  TEdit edit;
  edit.Before = "q " + Num(t.A) + ' ' + Num(t.B) + ' ' + Num(t.C) + ' ' + Num(t.D) + ' ' + Num(t.E) + ' ' + Num(t.F) + " cm";
  edit.After = "Q";
  SetPageContent(ADoc, ALayout.PageIndex, RewriteOps(ALayout, {}, s, l, edit));
}

// Draws AText into R with an installed font on a canvas that is not yet finished; the caller
// replaces the content and then finishes. Raises when the text would run below the page.
void PrepareTextBox(TpdfCanvas& ACanvas, TpdfWriterFonts& AFonts, TpdfPage* APage, TpdfRect R, const QString& AText,
                    const TpdfTextStyle& AStyle, const QString& AMeasure, double AWidth)
{
  TpdfWriterFont* font = AFonts.System(AStyle.Family, AStyle.Bold, AStyle.Italic);
  const double size = AStyle.Size > 0 ? AStyle.Size : 11;
  ACanvas.SetFont(font, size);
  // Stretches or squeezes the new font so that the old text would come out at its old width,
  // within 80 to 120 percent. Old width 90 against 100 now gives 90 percent; 60 against 100 stops
  // at 80. A width of 0 or an empty sample leaves the scaling alone.
  if (AWidth > 0 && !AMeasure.isEmpty()) {
    const double w = ACanvas.TextWidth(AMeasure);
    if (w > 0) ACanvas.SetHorizontalScaling(std::clamp(AWidth / w * 100, 80.0, 120.0));
  }
  ACanvas.SetFillColor(AStyle.Color.R, AStyle.Color.G, AStyle.Color.B);
  // The text may run past the lower edge of its box as far as the page's edge; only beyond that is
  // it refused.
  R.Bottom = std::min(R.Bottom, APage->MediaBox().Bottom);
  // Measure first: every line must lie above the page's lower edge.
  const QStringList lines = ACanvas.WrapText(AText, R.Right - R.Left);
  const double step = size * AStyle.LineSpacing;
  // Baseline of the last line. With top 700, ascent 9, size 10, spacing 1.2 and three lines it is
  // 700 - 9 - 24 = 667. The maximum keeps an empty list from counting as minus one line.
  const double lastY = R.Top - font->Ascent(size) - step * double(std::max<qsizetype>(0, lines.size() - 1));
  if (lastY < R.Bottom - 0.01) throw EpdfError(QStringLiteral("Der Text passt nicht in den Bereich."));
  ACanvas.TextBox(R, AText, AStyle.Align, AStyle.LineSpacing);
}

// Replaces the page content by AContent and then appends the canvas (fonts embedded).
void CommitWithCanvas(TpdfDocument& ADoc, const TpdfPageLayout& ALayout, const QByteArray& AContent, TpdfCanvas& ACanvas,
                      TpdfWriterFonts& AFonts)
{
  // The content has to be replaced before the canvas finishes; in the other order the replacement
  // would wipe out what the canvas appended.
  SetPageContent(ADoc, ALayout.PageIndex, AContent);
  ACanvas.Finish();
  AFonts.Finish();
}

}  // namespace

}  // namespace fvedit

using namespace fvedit;

TpdfTextStyle TpdfTextStyle::FromBlock(const TpdfPageLayout& ALayout, int32_t ABlock)
{
  const TpdfLayoutBlock& b = BlockOf(ALayout, ABlock);
  TpdfTextStyle s;
  s.Size = b.FontSize > 0 ? b.FontSize : 11;
  const TFontMatch m = MatchFontName(b.FontName);
  s.Family = m.Family;
  s.Bold = m.Bold || b.Bold;
  s.Italic = m.Italic;
  // The first operator of the block that shows text gives the colour for the whole block, even
  // when later ones differ.
  for (int32_t op : b.Ops)
    if (op >= 0 && op < int32_t(ALayout.Ops.size()) && !ALayout.Ops[size_t(op)].Text.isEmpty()) {
      s.Color = ALayout.Ops[size_t(op)].Fill;
      break;
    }
  const double h = b.Box.Top - b.Box.Bottom;
  // Estimates the line count as if lines stood 1.2 sizes apart, then derives the real spacing from
  // the height. Size 10 and height 34 give (34 + 2) / 12 = 3 lines and a spacing of (34 - 10) / 2
  // / 10 = 1.2. A single line says nothing about spacing and keeps the default.
  const int64_t lines = std::max<int64_t>(1, int64_t(FvRoundHalfEven((h + 0.2 * s.Size) / (1.2 * s.Size))));
  if (lines > 1) s.LineSpacing = std::clamp((h - s.Size) / double(lines - 1) / s.Size, 1.0, 2.5);
  return s;
}

// Indexes out of range are skipped, and duplicates do no harm because RewriteOps only sets flags.
// When no operators are left to remove, the page is not touched.
void PdfDeleteBlocks(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, const std::vector<int32_t>& ABlocks)
{
  std::vector<int32_t> ops;
  for (int32_t b : ABlocks)
    if (b >= 0 && b < int32_t(ALayout.Blocks.size()))
      ops.insert(ops.end(), ALayout.Blocks[size_t(b)].Ops.begin(), ALayout.Blocks[size_t(b)].Ops.end());
  if (ops.empty()) return;
  SetPageContent(ADocument, ALayout.PageIndex, RewriteOps(ALayout, ops, -1, -1, TEdit()));
}

void PdfMoveBlock(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, const TpdfRect& ARect)
{
  const TpdfLayoutBlock& b = BlockOf(ALayout, ABlock);
  if (IsTextKind(b.Kind)) {
    const TpdfTextStyle style = TpdfTextStyle::FromBlock(ALayout, ABlock);
    TpdfWriterFonts fonts;
    TpdfPage* page = ADocument.GetPage(ALayout.PageIndex);
    TpdfCanvas canvas(&fonts, page);
    // This may raise when the text does not fit, so it runs before CommitWithCanvas changes the
    // page. The empty sample and width 0 switch off horizontal scaling; the font size stays that
    // of the block and is not fitted to ARect.
    PrepareTextBox(canvas, fonts, page, ARect, b.Text, style, QString(), 0);
    CommitWithCanvas(ADocument, ALayout, RewriteOps(ALayout, b.Ops, -1, -1, TEdit()), canvas, fonts);
    return;
  }
  const double w = b.Box.Right - b.Box.Left, h = b.Box.Top - b.Box.Bottom;
  // A box without width or height would cause a division by zero in the scale below.
  if (w <= 0 || h <= 0) return;
  // The steps apply from left to right: corner to the origin, scale, then to the target. Moving
  // the box (100,100)-(200,150) to (50,50)-(250,150) scales by 2 and takes the corner (200,150)
  // over (100,50) and (200,100) to (250,150).
  const TpdfMatrix m = TpdfMatrix::Translate(-b.Box.Left, -b.Box.Bottom)
                           .Multiply(TpdfMatrix::Scale((ARect.Right - ARect.Left) / w, (ARect.Top - ARect.Bottom) / h))
                           .Multiply(TpdfMatrix::Translate(ARect.Left, ARect.Bottom));
  TransformBlock(ADocument, ALayout, b, m);
}

void PdfRotateBlock(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, int32_t AQuarterTurns)
{
  const TpdfLayoutBlock& b = BlockOf(ALayout, ABlock);
  const double cx = (b.Box.Left + b.Box.Right) / 2, cy = (b.Box.Bottom + b.Box.Top) / 2;
  // Turning happens about the origin, so the centre is moved there and back. The remainder keeps
  // its sign: 5 turns are 90 degrees, -1 is -90. Text is not set anew here, so a block inside a
  // text object raises in TransformBlock.
  const TpdfMatrix m = TpdfMatrix::Translate(-cx, -cy)
                           .Multiply(TpdfMatrix::Rotate(double(AQuarterTurns % 4) * 90))
                           .Multiply(TpdfMatrix::Translate(cx, cy));
  TransformBlock(ADocument, ALayout, b, m);
}

void PdfReplaceBlockImage(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, const QByteArray& AData)
{
  const TpdfLayoutBlock& b = BlockOf(ALayout, ABlock);
  const TpdfImage image = PdfLoadImage(AData);
  TpdfRect r = b.Box;
  if (image.Width > 0 && image.Height > 0) {
    const double bw = r.Right - r.Left, bh = r.Top - r.Bottom;
    // The smaller ratio makes the picture fit both ways, and the spare room is split evenly. A 400
    // by 400 picture in a 200 by 100 box gets scale 0.25, is 100 by 100 and moves 50 to the right.
    const double scale = std::min(bw / image.Width, bh / image.Height);
    const double w = image.Width * scale, h = image.Height * scale;
    r.Left += (bw - w) / 2;
    r.Bottom += (bh - h) / 2;
    r.Right = r.Left + w;
    r.Top = r.Bottom + h;
  }
  TpdfWriterFonts fonts;
  TpdfCanvas canvas(&fonts, ADocument.GetPage(ALayout.PageIndex));
  canvas.Image(image, r);
  // The new picture is appended after the remaining content, so it is painted on top of it,
  // whatever the place of the old one was.
  CommitWithCanvas(ADocument, ALayout, RewriteOps(ALayout, b.Ops, -1, -1, TEdit()), canvas, fonts);
}

// ------------------------------------------------------------------------------ text replacement

namespace {

using TCharMap = std::map<QChar, uint32_t>;

QString SingleLine(const QString& AText)
{
  QString s = AText;
  // The pair must be replaced first, or one line break would turn into two blanks.
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  s.replace(u'\r', u' ').replace(u'\n', u' ');
  return s;
}

// Finds the font of the first operator that has both a font resource and text, and takes it for
// the whole block. Null means no such operator, no such resource on the page or a font that raised
// while loading; AResource may be set even then. The pointer comes from the renderer's font set,
// so callers keep the renderer while they use it.
TpdfFont* BlockFont(TpdfDocument& ADoc, const TpdfPageLayout& ALayout, const TpdfLayoutBlock& ABlock, TpdfRenderer& ARenderer,
                    QString& AResource)
{
  AResource.clear();
  for (int32_t op : ABlock.Ops) {
    if (op < 0 || op >= int32_t(ALayout.Ops.size())) continue;
    const TpdfPageOp& o = ALayout.Ops[size_t(op)];
    if (!o.FontRes.isEmpty() && !o.Text.isEmpty()) {
      AResource = o.FontRes;
      break;
    }
  }
  if (AResource.isEmpty()) return nullptr;
  try {
    TpdfPage* page = ADoc.GetPage(ALayout.PageIndex);
    TpdfDict* dict = PdfDictDict(ADoc, PdfDictDict(ADoc, page->Resources(), u"Font"), AResource);
    return dict ? ARenderer.Fonts().Get(dict) : nullptr;
  } catch (const EpdfError&) {
    return nullptr;
  }
}

// The style's family wins if it is installed. Otherwise the page font, which must not be null, is
// sorted by its flags and name into fixed pitch, serif or the rest.
QString EditFamily(TpdfFont* AFont, const TpdfTextStyle& AStyle)
{
  TFvFontFace face;
  if (!AStyle.Family.isEmpty() && FvSystemFonts().Find(AStyle.Family, false, false, face)) return AStyle.Family;
  const QString name = AFont->BaseFont().toLower();
  if (AFont->IsFixedPitch() || name.contains(u"mono") || name.contains(u"courier") || name.contains(u"consol"))
    return QStringLiteral("Courier New");
  bool serif = AFont->IsSerif();
  for (const char* w : {"times", "serif", "garamond", "georgia", "cambria", "book", "minion", "palatino"})
    serif = serif || name.contains(QLatin1String(w));
  // Names with "sans" often contain "serif" too, as in "SansSerif", so "sans" overrules the serif
  // result.
  if (serif) return name.contains(u"sans") ? QStringLiteral("Arial") : QStringLiteral("Times New Roman");
  return QStringLiteral("Arial");
}

// Builds the way back from character to code by trying the codes in order. AMap must be empty on
// entry, since its size tells when the search is done. A false result can leave it partly filled.
bool BuildCharMap(TpdfFont* AFont, TpdfRenderer& ARenderer, const QString& AText, bool ACheckOutlines, TCharMap& AMap)
{
  if (AFont->Kind() == fkType3 || AFont->Kind() == fkUnknown || AFont->Vertical()) return false;
  uint32_t last = 255;
  // Composite fonts are accepted only with Identity-H, where a code is simply two bytes;
  // EncodeMapped relies on that. Other fonts use one byte.
  if (AFont->Kind() == fkType0) {
    if (PdfResolveName(*AFont->Document(), AFont->Dict()->Get(u"Encoding"), QString()) != u"Identity-H") return false;
    last = 65535;
  }
  // The blank is always needed, because PageFontContent measures it and writes it between words.
  QString needed = QStringLiteral(" ");
  for (QChar c : SingleLine(AText))
    if (!needed.contains(c)) needed += c;
  for (uint32_t code = 0; code <= last && AMap.size() < size_t(needed.size()); ++code) {
    const QString u = AFont->UnicodeStrict(code);
    // Codes that stand for several characters, such as ligatures, are passed over, and the first
    // usable code for a character wins.
    if (u.size() != 1 || !needed.contains(u[0]) || AMap.count(u[0])) continue;
    const double width = AFont->Width(code);
    if (width <= 0) continue;
    // An embedded subset can list a character with a width and still have no glyph for it, which
    // would show as a gap. The blank is exempt, as it has no outline to find.
    if (ACheckOutlines && AFont->FontFile() && u[0] != u' ') {
      TpdfPath path;
      TpdfMatrix m;
      bool ok = false;
      try {
        ok = ARenderer.GlyphOutline(AFont, code, width, path, m);
      } catch (const EpdfError&) {
        ok = false;
      }
      if (!ok) continue;
    }
    AMap[u[0]] = code;
  }
  for (QChar c : needed)
    if (!AMap.count(c)) return false;
  return true;
}

// Glyph widths are in thousandths of the font size: 500 at size 12 adds 6. Characters missing from
// the map add nothing.
double MappedTextWidth(TpdfFont* AFont, const TCharMap& AMap, const QString& AText, double ASize)
{
  double w = 0;
  for (QChar c : AText) {
    const auto it = AMap.find(c);
    if (it != AMap.end()) w += AFont->Width(it->second) / 1000 * ASize;
  }
  return w;
}

QByteArray EncodeMapped(TpdfFont* AFont, const TCharMap& AMap, const QString& AText)
{
  QByteArray out;
  for (QChar c : AText) {
    const auto it = AMap.find(c);
    if (it == AMap.end()) continue;
    // Composite fonts take the high byte first, so code 0x0123 is written as 01 23.
    if (AFont->Kind() == fkType0) out += char((it->second >> 8) & 0xff);
    out += char(it->second & 0xff);
  }
  return out;
}

// The text operators in the page font; raises when a line would fall below R's bottom.
QByteArray PageFontContent(TpdfPage* APage, TpdfRect R, const QString& AText, const TpdfTextStyle& AStyle,
                           const QString& AResource, TpdfFont* AFont, const TCharMap& AMap)
{
  R.Bottom = std::min(R.Bottom, APage->MediaBox().Bottom);
  const double size = AStyle.Size > 0 ? AStyle.Size : 11;
  const double boxWidth = R.Right - R.Left;
  const auto width = [&](const QString& S) { return MappedTextWidth(AFont, AMap, S, size); };
  struct TOut {
    QString Text;
    bool Last = false;
  };
  std::vector<TOut> lines;
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (const QString& para : text.split(u'\n')) {
    QString line;
    for (const QString& word : para.split(u' ')) {
      const QString cand = line.isEmpty() ? word : line + u' ' + word;
      // Words are added as long as they fit. An empty line takes its first word whatever its
      // width; the loop below then splits it if needed.
      if (!line.isEmpty() && width(cand) > boxWidth) {
        lines.push_back({line, false});
        line = word;
      } else {
        line = cand;
      }
      // A word wider than the box is cut into the longest pieces that fit. Each piece keeps at
      // least one character, so the loop ends even in a very narrow box.
      while (width(line) > boxWidth && line.size() > 1) {
        qsizetype k = line.size() - 1;
        while (k > 1 && width(line.left(k)) > boxWidth) --k;
        lines.push_back({line.left(k), false});
        line = line.mid(k);
      }
    }
    // The end of a paragraph is marked so that justified text does not stretch it. An empty
    // paragraph still adds a line and keeps its height.
    lines.push_back({line, true});
  }
  double ascent = AFont->Ascent() / 1000 * size;
  // Replaces an ascent that is missing or implausibly large by 0.8 of the size, since the first
  // baseline depends on it.
  if (ascent <= 0 || ascent > 1.5 * size) ascent = 0.8 * size;
  const double step = size * AStyle.LineSpacing;
  double y = R.Top - ascent;
  if (y - step * double(lines.size() - 1) < R.Bottom - 0.01) throw EpdfError(QStringLiteral("Der Text passt nicht in den Bereich."));
  // Hex strings need no escaping of brackets or backslashes, whatever bytes the codes contain.
  const auto hex = [&](const QString& S) { return '<' + EncodeMapped(AFont, AMap, S).toHex() + '>'; };
  QByteArray out = Num(AStyle.Color.R) + ' ' + Num(AStyle.Color.G) + ' ' + Num(AStyle.Color.B) + " rg\nBT\n" +
                   NameToken(AResource) + ' ' + Num(size) + " Tf\n";
  const double blank = width(QStringLiteral(" "));
  for (const TOut& l : lines) {
    const double w = width(l.Text);
    double x = R.Left, gap = 0;
    if (AStyle.Align == taCenter) x = R.Left + (boxWidth - w) / 2;
    if (AStyle.Align == taRight) x = R.Right - w;
    const qsizetype blanks = l.Text.count(u' ');
    if (AStyle.Align == taJustify && !l.Last && blanks > 0) gap = (boxWidth - w) / double(blanks);
    if (gap == 0) {
      if (!l.Text.isEmpty()) out += "1 0 0 1 " + Num(x) + ' ' + Num(y) + " Tm " + hex(l.Text) + " Tj\n";
    } else {
      // Each word is placed by its own Tm, which also works with two-byte codes, where the PDF
      // word spacing operator has no effect. Empty pieces from double blanks draw nothing but
      // still move x, matching the count of blanks.
      for (const QString& word : l.Text.split(u' ')) {
        if (!word.isEmpty()) out += "1 0 0 1 " + Num(x) + ' ' + Num(y) + " Tm " + hex(word) + " Tj\n";
        x += width(word) + blank + gap;
      }
    }
    y -= step;
  }
  out += "ET\n";
  return out;
}

}  // namespace

void PdfReplaceBlockText(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, const QString& AText,
                         const TpdfTextStyle& AStyle)
{
  const TpdfLayoutBlock& b = BlockOf(ALayout, ABlock);
  const QByteArray without = RewriteOps(ALayout, b.Ops, -1, -1, TEdit());
  TpdfPage* page = ADocument.GetPage(ALayout.PageIndex);
  TpdfRect r = b.Box;
  // At least 20 wide, plus 2 percent or 1 unit of slack, so that small differences in measured
  // width do not wrap an unchanged line.
  r.Right = std::max(r.Right, r.Left + 20);
  r.Right += std::max(1.0, 0.02 * (r.Right - r.Left));
  // A block too low for two lines may grow to the right, up to a margin like the one on its left
  // but at least 18. At size 10 and height 12, with a crop box from 0 to 595 and the block at 72,
  // the right edge becomes 523.
  if (std::max(1.0, AStyle.Size) * 1.8 > b.Box.Top - b.Box.Bottom) {
    const TpdfRect crop = page->CropBox();
    r.Right = std::max(r.Right, crop.Right - std::max(18.0, b.Box.Left - crop.Left));
  }
  // Blank text removes the block and draws nothing in its place.
  if (AText.trimmed().isEmpty()) {
    SetPageContent(ADocument, ALayout.PageIndex, without);
    return;
  }
  TpdfRenderer renderer(&ADocument);
  TCharMap map;
  QString resource;
  TpdfFont* font = BlockFont(ADocument, ALayout, b, renderer, resource);
  if (font && BuildCharMap(font, renderer, AText, true, map)) {
    const QByteArray text = PageFontContent(page, r, AText, AStyle, resource, font, map);
    // The old content keeps its graphics state to itself.
    SetPageContent(ADocument, ALayout.PageIndex, "q\n" + without + "\nQ\n" + text);
    return;
  }
  TpdfTextStyle style = AStyle;
  const QString old = SingleLine(b.Text);
  double target = 0;
  if (font) {
    style.Family = EditFamily(font, AStyle);
    // The failed attempt above may have left entries, and BuildCharMap counts on an empty map.
    map.clear();
    // The old text is only measured here, so missing outlines do not matter. If it cannot be
    // mapped, the target stays 0 and the new font is not scaled.
    if (BuildCharMap(font, renderer, old, false, map)) target = MappedTextWidth(font, map, old, AStyle.Size);
  }
  TpdfWriterFonts fonts;
  TpdfCanvas canvas(&fonts, page);
  PrepareTextBox(canvas, fonts, page, r, AText, style, old, target);
  CommitWithCanvas(ADocument, ALayout, without, canvas, fonts);
}

// The result is a family name: the one EditFamily picks for the page font, or the one read from
// the font's name when that font cannot be loaded.
QString PdfBlockText(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock)
{
  const TpdfLayoutBlock& b = BlockOf(ALayout, ABlock);
  const TpdfTextStyle style = TpdfTextStyle::FromBlock(ALayout, ABlock);
  TpdfRenderer renderer(&ADocument);
  QString resource;
  if (TpdfFont* font = BlockFont(ADocument, ALayout, b, renderer, resource)) return EditFamily(font, style);
  return style.Family;
}
