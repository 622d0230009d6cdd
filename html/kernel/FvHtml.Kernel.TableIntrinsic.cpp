#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/kernel/FvHtml.Kernel.Breaks.h"
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"

#include <algorithm>
#include <cmath>

namespace {

// Allowances and defaults, normal tables against presentation tables.
struct TIntrinsicConstants {
  float PercentImageMin, PercentImagePreferred;
  float NestedMin, NestedPreferred;
  float CompactMin, CompactPreferred;
};

// A cell's own widths have no floor in either (Chromium spreads a table's room over short cells
// by their content).
constexpr TIntrinsicConstants kNormal{48, 120, 96, 180, 12, 16};
constexpr TIntrinsicConstants kPresentation{24, 72, 40, 72, 4, 6};

const TIntrinsicConstants& ConstantsOf(const THtmlLayoutCell& ACell) { return ACell.TableIsPresentation ? kPresentation : kNormal; }

// Below the lower bound gives the lower bound; otherwise above the upper bound the upper one.
float ClampWidth(float AValue, float ALow, float AHigh)
{
  if (AValue < ALow) return ALow;
  if (AValue > AHigh) return AHigh;
  return AValue;
}

bool IsSpace(QChar AChar) { return AChar == u' ' || AChar == u'\t' || AChar == u'\n' || AChar == u'\r'; }

bool IsSized(const THtmlLayoutCell& C)
{
  return C.WidthPx > 0 || C.WidthPercent > 0 || C.MinWidthPx > 0 || C.MinWidthPercent > 0 || C.MaxWidthPx > 0 ||
         C.MaxWidthPercent > 0 || C.ImageWidth > 0 || C.ImageWidthPercent > 0 || C.ImageMaxWidthPx > 0 ||
         C.ImageMaxWidthPercent > 0;
}

// A cell's text wants its whole line, however long, as in CSS: a column whose text passed the
// measure width took too small a share of the table and wrapped once more than in browsers.
// Hostile text stops at a million px.
constexpr float kLongestLine = 1e6f;

float PreferredUpperBound(float AMeasureWidth) { return std::max(AMeasureWidth, kLongestLine); }

float TextPreferredWidth(float AMeasureWidth, float AWidth) { return std::min(PreferredUpperBound(AMeasureWidth), AWidth); }

}  // namespace

// Only the borders the cell draws at its sides count: a rule under a cell takes no width. A cell
// that names no sides is bordered all round. A button cell's label also sits inside the button's
// own paddings (the padded link), which its column must hold as the height measure does.
float CellHorizontalChrome(const THtmlLayoutCell& ACell)
{
  const float button =
      ACell.HasInlineChrome ? std::max(0.0f, ACell.InlineChromePaddingLeft) + std::max(0.0f, ACell.InlineChromePaddingRight) : 0.0f;
  if (ACell.BorderEdges.IsEmpty()) return ACell.PaddingLeft + ACell.PaddingRight + 2 * ACell.BorderWidth + button;
  return ACell.PaddingLeft + ACell.PaddingRight + CellBorderSideWidth(ACell, hbeLeft) + CellBorderSideWidth(ACell, hbeRight) + button;
}

THtmlFontStyles CellFontStyles(const THtmlLayoutCell& ACell)
{
  return THtmlFontStyles((ACell.Bold ? hfsBold : 0) | (ACell.Italic ? hfsItalic : 0) | (ACell.Underline ? hfsUnderline : 0));
}

float MeasureTextByWhitespaceRuns(IHtmlTableIntrinsicContext& AContext, const QString& AText, float AFontSize,
                                  THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing)
{
  double sum = 0;
  for (qsizetype at = 0; at < AText.size();) {
    const bool space = IsSpace(AText[at]);
    qsizetype end = at + 1;
    while (end < AText.size() && IsSpace(AText[end]) == space) ++end;
    sum += AContext.MeasureTextWidth(AText.mid(at, end - at), AFontSize, AStyles, AFontFamily, ALetterSpacing);
    at = end;
  }
  return float(sum);
}

namespace {

// The widest piece of a text fragment that cannot break, with the sides of the inline boxes it
// opens and closes (a code chip's padding) on its first and last word, as the lines place them.
float FragmentMinWidth(IHtmlTableIntrinsicContext& AContext, const THtmlParagraphFragment& AFragment, float ASize)
{
  const float start = HtmlInlineBoxesStartAdvance(AFragment.InlineBoxes), end = HtmlInlineBoxesEndAdvance(AFragment.InlineBoxes);
  // A no-wrap text breaks nowhere, neither at its spaces nor after its hyphens or backslashes
  // (a path in a code chip): the lines keep it whole, so its column must hold it whole.
  if (AFragment.NoWrapText)
    return MeasureTextByWhitespaceRuns(AContext, AFragment.Text.trimmed(), ASize, AFragment.FontStyles,
                                       AFragment.FontFamily, AFragment.LetterSpacing) +
           start + end;
  const float longest =
      AContext.MeasureLongestTokenWidth(AFragment.Text, ASize, AFragment.FontStyles, AFragment.FontFamily, AFragment.LetterSpacing);
  if (start <= 0 && end <= 0) return longest;
  const QString text = AFragment.Text.trimmed();
  qsizetype first = 0, last = text.size();
  while (first < text.size() && !IsSpace(text[first])) ++first;
  if (first == text.size()) return longest + start + end;
  while (last > 0 && !IsSpace(text[last - 1])) --last;
  auto word = [&](const QString& AWord) {
    return AContext.MeasureLongestTokenWidth(AWord, ASize, AFragment.FontStyles, AFragment.FontFamily, AFragment.LetterSpacing);
  };
  return std::max({longest, word(text.left(first)) + start, word(text.mid(last)) + end});
}

// Where a fragment's text meets the fragments beside it: the width of its first and last pieces
// that cannot break (with the sides of the inline boxes they open and close), and whether a word
// runs on over the fragment's start or end. A word split over inline elements (a path of
// several no-wrap spans, a word half in bold) breaks nowhere at the element boundaries, as the
// lines keep it: its width is that of the pieces joined.
struct TFragmentEdges {
  float Lead = 0, Trail = 0;
  bool OpenStart = false, OpenEnd = false;
  bool Whole = false;  // no break inside: Lead is the whole text
};

bool IsLetterChar(QChar AChar) { return AChar.isLetter() || AChar.isHighSurrogate() || AChar.isLowSurrogate(); }

// A break after the unit at AIndex: at white space, and after a hyphen between letters.
bool BreaksAfter(const QString& AText, qsizetype AIndex)
{
  const QChar c = AText[AIndex];
  if (IsSpace(c)) return true;
  return (c == u'-' || c == u'\u2010') && AIndex > 0 && IsLetterChar(AText[AIndex - 1]) && AIndex + 1 < AText.size() &&
         IsLetterChar(AText[AIndex + 1]);
}

// ALead: the first piece is wanted (a word before runs on to this fragment).
TFragmentEdges FragmentEdges(IHtmlTableIntrinsicContext& AContext, const THtmlParagraphFragment& AFragment, float ASize,
                             bool ALead)
{
  TFragmentEdges e;
  const QString& t = AFragment.Text;
  if (t.isEmpty() || IsWhitespaceOnlyText(t)) return e;
  const auto width = [&](qsizetype AFrom, qsizetype ATo) {
    return ATo > AFrom ? AContext.MeasureTextWidth(t.mid(AFrom, ATo - AFrom), ASize, AFragment.FontStyles, AFragment.FontFamily,
                                                   AFragment.LetterSpacing)
                       : 0.0f;
  };
  const float start = HtmlInlineBoxesStartAdvance(AFragment.InlineBoxes), end = HtmlInlineBoxesEndAdvance(AFragment.InlineBoxes);
  e.OpenStart = !IsSpace(t.front());
  e.OpenEnd = !IsSpace(t.back());
  qsizetype first = t.size(), last = 0;  // end of the first piece, start of the last
  if (!AFragment.NoWrapText) {
    for (qsizetype i = 0; i < t.size(); ++i)
      if (BreaksAfter(t, i)) {
        first = IsSpace(t[i]) ? i : i + 1;
        break;
      }
    for (qsizetype i = t.size() - 1; i-- > 0;)
      if (BreaksAfter(t, i)) {
        last = i + 1;
        break;
      }
  }
  e.Whole = e.OpenStart && e.OpenEnd && first >= t.size();
  if (e.Whole) {
    e.Lead = e.Trail = width(0, t.size()) + start + end;
    return e;
  }
  if (ALead && e.OpenStart) e.Lead = width(0, first) + start;
  if (e.OpenEnd) e.Trail = width(last, t.size()) + end;
  return e;
}

}  // namespace

float ExtractExplicitTableWidth(const QString& AHtml)
{
  float result = 0;
  for (const TFvRegexMatch& tag : CachedRegExMatches(AHtml, QStringLiteral("(?is)<table\\b[^>]*>"))) {
    const QString text = tag.Group(AHtml, 0);
    for (const QString& pattern :
         {QStringLiteral("(?is)\\bwidth\\s*=\\s*[\"']?\\s*([0-9]+(?:\\.[0-9]+)?)(?![0-9.]|\\s*%)"),
          QStringLiteral("(?is)(?:^|;)\\s*width\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s*!important)?")})
      for (const TFvRegexMatch& m : CachedRegExMatches(text, pattern)) {
        bool ok = false;
        const float v = m.Group(text, 1).toFloat(&ok);
        if (ok && std::isfinite(v)) result = std::max(result, v);
      }
  }
  return result;
}

float IHtmlTableIntrinsicContext::ExtractNestedTableStatedWidth(const QString&, const QString& AHtml)
{
  return ExtractExplicitTableWidth(AHtml);
}

std::vector<THtmlRunParagraphWidths> MeasureRunParagraphs(IHtmlTableIntrinsicContext& AContext,
                                                          const std::vector<THtmlParagraph>& AParagraphs, bool APresentation,
                                                          bool AWholePieces)
{
  const TIntrinsicConstants& k = APresentation ? kPresentation : kNormal;
  std::vector<THtmlRunParagraphWidths> out;
  for (const THtmlParagraph& paragraph : AParagraphs) {
    QString text;
    double m = 0, s = 0;
    // The unbreakable piece the fragments before end in, while the next one may go on with it.
    double carry = 0;
    bool open = false;
    for (const THtmlParagraphFragment& f : paragraph.Fragments) {
      if (f.Kind != mlrText) open = false;
      if (f.Kind == mlrFormControl) {
        const double fw = std::max(1.0f, f.FormControlWidth + std::max(0.0f, f.FormControlMarginLeft) +
                                             std::max(0.0f, f.FormControlMarginRight));
        m = std::max(m, fw);
        s += fw;
      } else if (f.Kind == mlrImage && (f.ImageWidthPercent > 0 || f.ImageMaxWidthPercent > 0)) {
        m = std::max<double>(m, k.PercentImageMin);
        s += k.PercentImagePreferred;
      } else if (f.Kind == mlrImage) {
        float iw = 0, ih = 0;
        AContext.ResolveInlineImageDimensions(f.ImageKey, f.ImageWidth, f.ImageHeight, iw, ih);
        if (f.ImageMaxHeightPx > 0 && ih > f.ImageMaxHeightPx && ih > 0) iw = iw * f.ImageMaxHeightPx / ih;
        m = std::max<double>(m, iw);
        s += iw;
      } else {
        text += f.Text;
        const float size = std::max(10.0f, f.FontSize);
        m = std::max<double>(m, FragmentMinWidth(AContext, f, size));
        const TFragmentEdges e = FragmentEdges(AContext, f, size, open);
        if (open && e.OpenStart) m = std::max(m, carry + e.Lead);
        if (open && e.Whole) {
          carry += e.Lead;
        } else {
          carry = e.Trail;
          open = e.OpenEnd;
        }
        // A line drops the collapsible spaces it starts and ends with ("<a>\n  Facebook\n</a>").
        QStringView measured(f.Text);
        if (!f.PreserveWhitespace) {
          if (s <= 0)
            while (!measured.isEmpty() && IsSpace(measured.front())) measured = measured.mid(1);
          if (&f == &paragraph.Fragments.back())
            while (!measured.isEmpty() && IsSpace(measured.back())) measured.chop(1);
        }
        const QString piece = measured.toString();
        s += (AWholePieces ? AContext.MeasureTextWidth(piece, size, f.FontStyles, f.FontFamily, f.LetterSpacing)
                           : MeasureTextByWhitespaceRuns(AContext, piece, size, f.FontStyles, f.FontFamily, f.LetterSpacing)) +
             HtmlInlineBoxesStartAdvance(f.InlineBoxes) + HtmlInlineBoxesEndAdvance(f.InlineBoxes);
      }
    }
    if (!text.isEmpty() || s > 0) out.push_back({text, float(m), float(s)});
  }
  return out;
}

QList<THtmlCellIntrinsicFragment> BuildCellIntrinsicFragments(IHtmlTableIntrinsicContext& AContext,
                                                               const THtmlLayoutCell& ACell, float AAvailableWidth)
{
  const float w = AAvailableWidth;
  const TIntrinsicConstants& k = ConstantsOf(ACell);
  QList<THtmlCellIntrinsicFragment> out;
  const QString html = AContext.GetCellStructuredHtml(ACell);
  if (!AContext.ShouldPreferStructuredCellOnly(ACell, html)) {
    const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(ACell.Runs);
    if (paragraphs.empty()) {
      const QString text = ACell.Text.trimmed();
      if (!text.isEmpty()) {
        const float size = std::max(10.0f, ACell.FontSize);
        const THtmlFontStyles styles = CellFontStyles(ACell);
        out.append({mcfText, text, AContext.MeasureLongestTokenWidth(text, size, styles, ACell.FontFamily, 0),
                    TextPreferredWidth(w, AContext.MeasureTextWidth(text, size, styles, ACell.FontFamily, 0))});
      }
    } else {
      for (const THtmlRunParagraphWidths& p : MeasureRunParagraphs(AContext, paragraphs, ACell.TableIsPresentation, false))
        out.append({mcfText, p.Text, p.MinWidth, TextPreferredWidth(w, p.LineWidth)});
    }
    if (!ACell.ImageUrl.trimmed().isEmpty()) {
      float iw = 0, ih = 0;
      const bool percent = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPercent > 0;
      if (!percent) AContext.ResolveInlineImageDimensions(ACell.ImageUrl, ACell.ImageWidth, ACell.ImageHeight, iw, ih);
      THtmlCellIntrinsicFragment image{mcfImage, QString(), 0, 0};
      const bool unknown16 = std::abs(iw - 16) <= 0.01f && std::abs(ih - 16) <= 0.01f;
      if ((ACell.ImageWidth > 0 && ACell.ImageWidthPercent <= 0) || (iw > 0 && ih > 0 && !unknown16)) {
        image.MinWidth = image.PreferredWidth = std::min(w, std::max(1.0f, iw > 0 ? iw : ACell.ImageWidth));
      } else if (ACell.ImageHeight > 0 && ACell.ImageHeight <= 24) {
        image.MinWidth = 24;
        image.PreferredWidth = 40;
      } else {
        image.MinWidth = k.PercentImageMin;
        image.PreferredWidth = std::max(k.PercentImagePreferred, image.MinWidth);
      }
      out.append(image);
    }
  }
  if (!html.trimmed().isEmpty()) {
    const QString nested = AContext.PrepareNestedHtmlWithEmbeddedStyles(AContext.BuildCellInheritedNestedHtml(ACell, html));
    float mn = 0, pf = 0;
    AContext.ExtractNestedHtmlIntrinsicWidths(nested, mn, pf);
    const float t = AContext.ExtractNestedTableStatedWidth(nested, html);
    if (t > 0) {
      mn = std::max(mn, std::min(w, t));
      pf = std::max(pf, std::min(w, t));
    }
    if (!AContext.HtmlHasComplexIntrinsicLayoutStructure(html)) {
      QString text;
      float imn = 0, ipf = 0;
      AContext.ExtractIntrinsicInlineHtmlMetrics(nested, text, imn, ipf);
      if (!text.isEmpty()) {
        mn = std::max(mn, imn);
        pf = std::max(pf, std::min(w, ipf));
      }
    }
    THtmlCellIntrinsicFragment fragment{mcfNestedHtml, nested, k.NestedMin, k.NestedPreferred};
    if (pf > 0) {
      fragment.MinWidth = std::min(w, mn);
      fragment.PreferredWidth = std::min(w, std::max(fragment.MinWidth, pf));
    }
    out.append(fragment);
  }
  return out;
}

void CombineIntrinsicFragments(const QList<THtmlCellIntrinsicFragment>& AFragments, float& AMinWidth, float& APreferredWidth)
{
  AMinWidth = 0;
  APreferredWidth = 0;
  for (const THtmlCellIntrinsicFragment& f : AFragments) {
    AMinWidth = std::max(AMinWidth, f.MinWidth);
    APreferredWidth = std::max(APreferredWidth, f.PreferredWidth);
  }
  APreferredWidth = std::max(APreferredWidth, AMinWidth);
}

namespace {

// ComputeCellIntrinsicWidths with the cell's fragments given.
void IntrinsicWidthsOf(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth,
                       const QList<THtmlCellIntrinsicFragment>& AFragments, float& AMinWidth, float& APreferredWidth)
{
  const float w = AAvailableWidth;
  const TIntrinsicConstants& k = ConstantsOf(ACell);
  float mn = 0, pref = 0;
  CombineIntrinsicFragments(AFragments, mn, pref);
  bool hasText = false, hasImage = false, hasNested = false;
  for (const THtmlCellIntrinsicFragment& f : AFragments) {
    hasText |= f.Kind == mcfText;
    hasImage |= f.Kind == mcfImage;
    hasNested |= f.Kind == mcfNestedHtml;
  }
  const QString html = AContext.GetCellStructuredHtml(ACell).trimmed();
  const bool compact = AContext.IsCompactActionCell(ACell);
  const bool chrome = AContext.HasCompactActionLinkChrome(ACell);
  const bool preserve = chrome || AContext.ShouldPreserveCompactPreferredWidth(ACell, html);
  if (ACell.TableIsPresentation && pref > mn && !compact && !preserve &&
      (!hasNested || html.isEmpty() || AContext.HtmlHasComplexIntrinsicLayoutStructure(html))) {
    const float factor = hasNested || IsSized(ACell) || hasImage ? 0.9f : hasText && AFragments.size() > 1 ? 0.72f : 0.8f;
    pref = mn + (pref - mn) * factor;
  }
  if (compact || chrome) {
    QString text = AContext.BuildCellPlainText(ACell);
    text.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    text = text.trimmed();
    if (!text.isEmpty()) {
      float size = ACell.FontSize > 0 ? ACell.FontSize : 13;
      QString family = ACell.FontFamily;
      THtmlFontStyles styles = CellFontStyles(ACell);
      float spacing = ACell.LetterSpacing;
      for (const THtmlLayoutRun& run : ACell.Runs) {
        if (run.Kind != mlrText || !AContext.HasMeaningfulWhitespaceNormalizedText(run.Text)) continue;
        if (run.FontSize > 0) size = run.FontSize;
        if (!run.FontFamily.trimmed().isEmpty()) family = run.FontFamily;
        styles = THtmlFontStyles((run.Bold ? hfsBold : 0) | (run.Italic ? hfsItalic : 0) | (run.Underline ? hfsUnderline : 0));
        spacing = run.LetterSpacing;
        break;
      }
      family = ResolveFontFamilyForText(family, text);
      // A button's label is measured whole and its paddings count in the cell's chrome: no
      // allowance on top, or the painted cell stands out beside the button.
      const float allowMin = ACell.HasInlineChrome ? 0.0f : k.CompactMin;
      const float allowPreferred = ACell.HasInlineChrome ? 0.0f : k.CompactPreferred;
      mn = std::max(mn, AContext.MeasureLongestTokenWidth(text, std::max(10.0f, size), styles, family, spacing) + allowMin);
      pref = std::max(pref, std::min(w, std::max(mn, MeasureTextByWhitespaceRuns(AContext, text, std::max(10.0f, size), styles,
                                                                                   family, spacing) +
                                                         allowPreferred)));
    }
  }
  if (ACell.NoWrapText) mn = std::max(mn, pref);
  AMinWidth = mn;
  APreferredWidth = std::max(pref, mn);
}

}  // namespace

void ComputeCellIntrinsicWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth,
                                float& AMinWidth, float& APreferredWidth)
{
  IntrinsicWidthsOf(AContext, ACell, AAvailableWidth, BuildCellIntrinsicFragments(AContext, ACell, AAvailableWidth),
                    AMinWidth, APreferredWidth);
}

float ResolveCellMinContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth)
{
  float mn = 0, pref = 0;
  ComputeCellIntrinsicWidths(AContext, ACell, AAvailableWidth, mn, pref);
  return ClampWidth(mn + CellHorizontalChrome(ACell), 0, 960);
}

float ResolveCellPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth)
{
  float mn = 0, pref = 0;
  ComputeCellIntrinsicWidths(AContext, ACell, AAvailableWidth, mn, pref);
  return ClampWidth(pref + CellHorizontalChrome(ACell), 0,
                    PreferredUpperBound(AAvailableWidth));
}

float ResolveCellFragmentPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                        float AAvailableWidth)
{
  float mn = 0, pref = 0;
  CombineIntrinsicFragments(BuildCellIntrinsicFragments(AContext, ACell, AAvailableWidth), mn, pref);
  return ClampWidth(pref + CellHorizontalChrome(ACell), 0,
                    PreferredUpperBound(AAvailableWidth));
}

THtmlCellContentWidths ResolveCellContentWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                                float AAvailableWidth)
{
  const QList<THtmlCellIntrinsicFragment> fragments = BuildCellIntrinsicFragments(AContext, ACell, AAvailableWidth);
  float mn = 0, pref = 0, fragmentMin = 0, fragmentPref = 0;
  IntrinsicWidthsOf(AContext, ACell, AAvailableWidth, fragments, mn, pref);
  CombineIntrinsicFragments(fragments, fragmentMin, fragmentPref);
  const float chrome = CellHorizontalChrome(ACell);
  THtmlCellContentWidths r;
  r.MinWidth = ClampWidth(mn + chrome, 0, 960);
  r.PreferredWidth = ClampWidth(pref + chrome, 0, PreferredUpperBound(AAvailableWidth));
  r.FragmentPreferredWidth = ClampWidth(fragmentPref + chrome, 0, PreferredUpperBound(AAvailableWidth));
  return r;
}
