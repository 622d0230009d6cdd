/*
 * Decides how a table cell holding HTML is represented and measures how narrow and how wide its
 * content can be. The decisions count markers in the raw text and compare lengths, so they need no
 * layout. For widths, ExtractNestedHtmlIntrinsicWidths lays a fragment out and merges its tables'
 * group metrics with BlockIntrinsicWidths, which calls back into it for a container with nested
 * HTML; a guard and a depth limit end that recursion. Results are shared through the measure cache
 * under keys that include the thread's CSS width, embedded styles and image generation, so that
 * thread state must be set before measuring.
 */
#include "html/scene/FvHtml.Scene.CellHeuristics.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssStyle.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.CellFlow.h"
#include "html/kernel/FvHtml.Kernel.Lines.h"
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.TableMetrics.h"
#include "html/scene/FvHtml.Scene.Viewport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

const QString kLogCategory = QStringLiteral("MAILHTML");

// The cap has to lie above the largest count a caller compares with: IsSingleLinkHtml passes 2 to
// tell one link from several, while a test for mere presence passes 1.
int N(const QString& AHtml, const char* AMarker, int ACap) { return CountHtmlMarker(AHtml, QString::fromLatin1(AMarker), ACap); }

bool HasAny(const QString& AHtml, std::initializer_list<const char*> AMarkers)
{
  for (const char* m : AMarkers)
    if (N(AHtml, m, 1) > 0) return true;
  return false;
}

// The cap holds for one heading level, not for the sum: with ACap 4 the result can reach 24.
int HeadingCount(const QString& AHtml, int ACap)
{
  int sum = 0;
  for (const char* m : {"<h1", "<h2", "<h3", "<h4", "<h5", "<h6"}) sum += N(AHtml, m, ACap);
  return sum;
}

// Without the characters up to U+0020 at both ends (a no-break space stays), as the
// heuristics' lengths count.
QString Trimmed(const QString& AText)
{
  // When the text is all blanks the two ends meet and the result is empty. For "  a " the loops
  // stop at 2 and 3, and mid(2, 1) gives "a". Text with nothing to cut is returned as it is.
  qsizetype from = 0, to = AText.size();
  while (from < to && AText[from].unicode() <= 0x20) ++from;
  while (to > from && AText[to - 1].unicode() <= 0x20) --to;
  return from == 0 && to == AText.size() ? AText : AText.mid(from, to - from);
}

bool ContainsFolded(const QString& AHtml, const char* AMarker) { return N(AHtml, AMarker, 1) > 0; }

// The cell's plain text with line ends and tabs as blanks, trimmed.
QString OneLinePlainText(const THtmlLayoutCell& ACell)
{
  // Characters are replaced one for one and inner blanks are not collapsed, so a run of line ends
  // inside the text counts in full against the callers' limits of 48 and 64 characters.
  QString text = BuildCellPlainText(ACell);
  for (QChar& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return Trimmed(text);
}

bool HasButtonChromeForLink(const THtmlLayoutCell& ACell)
{
  // A border makes a button only when it runs around all four edges; a line on one side, as under
  // a heading, does not. A background colour of 0 counts as none, and a rounded corner is enough
  // alone.
  const bool allEdges = ACell.BorderEdges.Has(hbeTop) && ACell.BorderEdges.Has(hbeRight) && ACell.BorderEdges.Has(hbeBottom) &&
                        ACell.BorderEdges.Has(hbeLeft);
  return ACell.BackgroundColor != 0 || (ACell.BorderWidth > 0 && allEdges) || ACell.BorderRadius > 0;
}

bool HasLineEnd(const QString& AText) { return AText.contains(u'\r') || AText.contains(u'\n'); }

int WordCount(const QString& AText)
{
  // A word is counted at its first character after a blank, so "a  b" gives 2 whatever the gap. A
  // no-break space does not part words here.
  int words = 0;
  bool in = false;
  for (const QChar c : AText) {
    const bool blank = c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
    if (!blank && !in) ++words;
    in = !blank;
  }
  return words;
}

}  // namespace

// ---- Cell HTML heuristics ----

int CountVisibleTextChars(const QString& AHtml)
{
  if (AHtml.isEmpty()) return 0;
  // Style and script elements go first, together with what they hold: were the tags stripped
  // before them, the CSS and script text would stay behind and count as visible. The back
  // reference makes the closing tag match the opening one, and single-line mode lets the content
  // span lines.
  QString text = CachedRegExReplace(AHtml, QStringLiteral("<(style|script)\\b[^>]*>.*?</\\1\\s*>"), QStringLiteral(" "),
                                    roIgnoreCase | roSingleLine);
  text = CachedRegExReplace(text, QStringLiteral("<[^>]*>"), QStringLiteral(" "), roSingleLine);
  // Only these few references are handled. Any other stays written out, so "&amp;" counts as 5
  // characters; that is good enough for comparing two versions of the same content, not for exact
  // lengths.
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "), Qt::CaseInsensitive);
  text.replace(QStringLiteral("&#160;"), QStringLiteral(" "));
  text.remove(QStringLiteral("&zwnj;"), Qt::CaseInsensitive);
  text.remove(QStringLiteral("&#8204;"));
  // A token such as __OMBMAIL_UTF32_1F600__ is dropped whole and adds nothing to the count. The
  // plain search comes first so that text without such tokens does not pay for another expression.
  if (text.contains(QStringLiteral("__OMBMAIL_UTF32_")))
    text = CachedRegExReplace(text, QStringLiteral("__OMBMAIL_UTF32_[0-9A-Fa-f]+__"), QString());
  int count = 0;
  for (const QChar c : text)
    if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ' && c.unicode() != 0xA0) ++count;
  return count;
}

// The margin of 4 keeps tiny differences from deciding: 100 characters against 96 is richer, 99
// against 96 is not.
bool HasRicherVisibleText(const QString& A, const QString& B) { return CountVisibleTextChars(A) >= CountVisibleTextChars(B) + 4; }

// Chooses between the cell's content HTML and its nested HTML by a series of tests in which the
// first match wins. The early ones look for signs that the nested HTML has lost something and keep
// the content; the nested HTML is taken when its tables carry the structure and no such sign was
// found. Where neither case is clear, the fallback takes the content if it fits the size limit,
// else the nested HTML, which may be empty.
QString GetCellStructuredHtml(const THtmlLayoutCell& ACell)
{
  const QString content = Trimmed(ACell.ContentHtml);
  const QString nested = Trimmed(ACell.NestedHtml);
  const auto fallback = [&] { return !content.isEmpty() && content.size() <= kHtmlCellHtmlMaxChars ? content : nested; };
  if (content.isEmpty() || nested.isEmpty()) return fallback();
  const bool log = ComponentLogEnabled();

  // A content marked this way is taken before anything is compared. Like the other early returns
  // of content, this one does not apply the fallback's size limit.
  if (N(content, "data-htmlviewer-inlineblock-fallback=", 1) > 0) return content;

  const int b = N(content, "mj-column-per-", 8), g = N(content, "mj-outlook-group-fix", 8);
  // The match is textual, so the declaration is counted in both common spellings, with and without
  // the blank after the colon.
  const int i = N(content, "display:inline-block", 8) + N(content, "display: inline-block", 8);
  if ((b > 1 || g > 1) && i > 1) {
    if (log)
      ComponentLog(kLogCategory, QString::asprintf("cell-structured prefer content builderCols=%d groupFix=%d inline=%d "
                                                   "contentLen=%d nestedLen=%d",
                                                   b, g, i, int(content.size()), int(nested.size())));
    return content;
  }

  const int T = N(content, "<table", 12), R = N(content, "<tr", 32);
  const int K = N(content, "<div", 24) + N(content, "<section", 8) + N(content, "<article", 8) + N(content, "<center", 8);
  const int NT = N(nested, "<table", 12);
  const int contentImages = CountImageMarkers(content), nestedImages = CountImageMarkers(nested);
  // A picture present in the content but absent from the nested HTML would not be drawn, so the
  // fuller content wins whatever the tables look like.
  if (nestedImages < contentImages) {
    if (log)
      ComponentLog(kLogCategory, QString::asprintf("cell-structured prefer content media contentImages=%d nestedImages=%d "
                                                   "contentLen=%d nestedLen=%d",
                                                   contentImages, nestedImages, int(content.size()), int(nested.size())));
    return content;
  }

  // The cheap counts guard an expensive step: both strings are parsed and styled below to get
  // their visible text. The widths that come with it are ignored. With 100 characters of content
  // text the content wins against 70 nested ones (100 >= 94) but not against 80 (100 < 104).
  if (NT > 0 && ((K >= 2 && T >= 1) || R >= 4 || content.size() >= 1024)) {
    QString contentText, nestedText;
    float mn = 0, pf = 0;
    ExtractIntrinsicInlineHtmlMetrics(content, contentText, mn, pf);
    ExtractIntrinsicInlineHtmlMetrics(nested, nestedText, mn, pf);
    const qsizetype ct = Trimmed(contentText).size(), nt = Trimmed(nestedText).size();
    if (ct >= 64 && ct >= nt + 24) return content;
  }

  // The nested HTML must hold a table, and the content must be rich in structure or long: 5000
  // characters of content against 3000 nested ones pass by length alone. A content of 12288
  // characters or more passes too and skips the text comparison below, so it ends with the nested
  // HTML.
  const bool structured = NT > 0 && ((K >= 4 && T >= 1) || T >= 3 || R >= 10 ||
                                     (content.size() >= 4096 && nested.size() < content.size()) || content.size() > 12287);
  if (!structured) return fallback();
  if (content.size() < 12288 && HasRicherVisibleText(content, nested)) {
    if (log)
      ComponentLog(kLogCategory, QString::asprintf("cell-structured prefer content text contentLen=%d nestedLen=%d",
                                                   int(content.size()), int(nested.size())));
    return content;
  }
  return nested;
}

bool HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml)
{
  const QString html = Trimmed(AHtml);
  if (html.isEmpty()) return false;
  // Divs that carry the inherit marker are deducted, so one div with one marker leaves 0 and does
  // not make the HTML complex by itself. The marker count stops at 2, hence three divs with two
  // markers still leave 1. Even without a listed tag, 768 characters are enough to count as
  // complex.
  int divs = N(html, "<div", 8);
  const int inherit = N(html, "data-htmlviewer-inherit=", 2);
  if (divs > 0 && inherit > 0) divs = std::max(0, divs - inherit);
  if (divs > 0 || HasAny(html, {"<table", "<tr", "<td", "<p"})) return true;
  if (HasAny(html, {"<br", "<section", "<article", "<center", "<ul", "<ol", "<li"})) return true;
  return HasAny(html, {"<img", "<picture", "<svg", "<canvas", "<video", "<hr", "<h1", "<h2", "<h3", "<h4", "<h5", "<h6"}) ||
         html.size() >= 768;
}

bool StructuredHtmlHoldsNode(const QString& AHtml, uint64_t ASourceNodeId)
{
  // The closing quote is part of the search, otherwise node 12 would be found inside the id 123.
  // An id of 0 stands for no node and never matches.
  return ASourceNodeId != 0 && AHtml.contains(QStringLiteral("data-omb-layout-source-id=\"") + QString::number(ASourceNodeId) + u'"');
}

// Tells whether the structured HTML alone should show the cell, in place of its image, runs and
// text. The counts are taken once at the top; the named conditions then combine them with what the
// cell holds itself, and one match is enough.
bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml)
{
  const QString html = Trimmed(AStructuredHtml);
  if (html.isEmpty()) return false;
  const qsizetype L = AStructuredHtml.size();
  const qsizetype C = Trimmed(ACell.ContentHtml).size(), Nn = Trimmed(ACell.NestedHtml).size();
  // Text that is blank after normalizing counts as length 0, so blanks cannot reach the thresholds
  // of 24 characters and more below.
  const qsizetype X = HasMeaningfulWhitespaceNormalizedText(ACell.Text) ? Trimmed(ACell.Text).size() : 0;
  const QString& h0 = AStructuredHtml;
  const int tb = N(h0, "<table", 8), tr = N(h0, "<tr", 20), dv = N(h0, "<div", 20), td = N(h0, "<td", 24);
  const int im = N(h0, "<img", 16), a = N(h0, "<a", 24), p = N(h0, "<p", 24), h = HeadingCount(h0, 4), br = N(h0, "<br", 40);
  const int bw = N(h0, "buttonwrapper", 6) + N(h0, "buttonclass", 6);
  const bool hasImage = !Trimmed(ACell.ImageUrl).isEmpty();
  const bool own = hasImage || !ACell.Runs.isEmpty() || X >= 24;
  const bool pres = own && ACell.TableIsPresentation;

  // This exception has to come first. A cell showing one linked picture with little text needs no
  // structure, but its image would make the test for content of its own true, and a non-empty
  // ContentHtml would then return true below.
  if (hasImage && ACell.Runs.isEmpty() && X <= 24 && im == 1 && (a == 1 || a == 2) && p == 0 && h == 0 && br < 2 && tb < 3 &&
      tr < 3 && td < 3)
    return false;

  const bool A = own && C > 0 && tb > 0 && ((td >= 2 && tr >= 1) || im >= 2 || L >= 768);
  // These conditions reach cells in presentation tables whose ContentHtml may be empty but whose
  // nested HTML is not. A cell spanning 2 rows needs just one table in the HTML; otherwise it
  // takes several cells with an image or text, several tables and rows, or length.
  const bool B = pres && (Nn > 0 || C > 0) &&
                 ((ACell.RowSpan >= 2 && tb >= 1) || (tb >= 1 && td >= 3 && (im >= 1 || X >= 24)) || (tb >= 2 && tr >= 3) ||
                  (L >= 640 && (td >= 4 || im >= 1)));
  const bool Cc = pres && tb > 0 && (a >= 1 || td >= 2 || tr >= 2 || (im >= 1 && (td >= 1 || X >= 24)));
  const bool D = pres && im >= 2 && (ContainsFolded(h0, "max-height:0") || ContainsFolded(h0, "height:0")) &&
                 (ContainsFolded(h0, "position:relative") || ContainsFolded(h0, "overflow:hidden") ||
                  ContainsFolded(h0, "display:inline-block"));
  // Covers HTML built from paragraphs, headings, button wrappers or divs instead of tables. Three
  // paragraphs alone do not suffice: they also need 4 line breaks or 96 characters of cell text.
  const bool E = pres && (C > 0 || Nn > 0) &&
                 ((p >= 3 && (br >= 4 || X >= 96)) || (h >= 1 && (p >= 2 || dv >= 3)) || (bw >= 1 && (p >= 2 || h >= 1)) ||
                  (dv >= 4 && (a >= 1 || im >= 1) && L >= 512));
  // A control of the runs that the structured HTML holds too (a table of controls inside a box in
  // the cell) would be drawn twice, once flowed at the cell's start.
  for (const THtmlLayoutRun& r : ACell.Runs)
    if (r.Kind == mlrFormControl && StructuredHtmlHoldsNode(html, r.SourceNodeId)) return true;
  // Content HTML holds the whole cell, its runs' text included: drawing both would show it twice.
  if ((own && C > 0) || L > 12287 || tb > 3 || tr > 13 || (tb > 2 && dv > 7) || A || B || Cc || D || E) return true;
  if (!ACell.Runs.isEmpty() && tb >= 2 && (X >= 96 || L >= 4096)) return true;
  // A cell that gets here with an image, runs or enough text has no ContentHtml, since that pair
  // returned true above. The remaining tests therefore ask for clear structure, such as a table
  // with 4 cells and either an image or 48 characters of text.
  return own && ((tb > 0 && td > 3 && (im > 0 || X > 47)) || (tb > 1 && tr > 3) || (dv > 5 && (im > 0 || X > 63)));
}

bool IsCompactActionCell(const THtmlLayoutCell& ACell)
{
  // The cell must be nothing but a linked label: an image or HTML of either sort rules it out, and
  // so does having neither text nor runs. Here a border of any width counts as decoration, without
  // looking at its edges as HasButtonChromeForLink does.
  if (ACell.SectionKind != mlsCta || Trimmed(ACell.LinkHref).isEmpty()) return false;
  if (!Trimmed(ACell.ImageUrl).isEmpty() || !Trimmed(ACell.NestedHtml).isEmpty() || !Trimmed(ACell.ContentHtml).isEmpty())
    return false;
  if (Trimmed(ACell.Text).isEmpty() && ACell.Runs.isEmpty()) return false;
  return ACell.BackgroundColor != 0 || ACell.BorderWidth > 0 || ACell.BorderRadius > 0;
}

bool IsSingleLinkHtml(const QString& AText, const QString& AHtml)
{
  // The 48 characters are measured on the plain text the caller passes, not on the markup. Exactly
  // one link may occur, and any tag that could start a new line or box makes the HTML more than a
  // single label.
  if (AText.isEmpty() || AText.size() > 48 || N(AHtml, "<a", 2) != 1) return false;
  return !HasAny(AHtml, {"<img", "<table", "<tr", "<td", "<div", "<p", "<ul", "<ol", "<li", "<br", "<section", "<article",
                         "<center"});
}

bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell)
{
  if (!ACell.TableIsPresentation || !Trimmed(ACell.ImageUrl).isEmpty() || !HasButtonChromeForLink(ACell)) return false;
  const QString text = OneLinePlainText(ACell);
  if (text.isEmpty() || text.size() > 48) return false;
  // If there is structured HTML it decides alone; the cell's link and runs are consulted only
  // without it.
  const QString html = Trimmed(GetCellStructuredHtml(ACell));
  if (!html.isEmpty()) return IsSingleLinkHtml(text, html);
  // Runs leading to different places are a row of links (a menu), not one button.
  QString first;
  for (const THtmlLayoutRun& r : ACell.Runs) {
    const QString href = Trimmed(r.LinkHref);
    if (r.Kind != mlrText || href.isEmpty()) continue;
    if (first.isEmpty()) first = href;
    else if (first.compare(href, Qt::CaseInsensitive) != 0) return false;
  }
  // The cell's link may be trusted as the single target only after the loop above: runs to two
  // places under a linked cell have already returned false.
  if (!Trimmed(ACell.LinkHref).isEmpty()) return true;
  QString link;
  // Without a link on the cell, its runs must supply it. Blank runs may lack one, but each run
  // with text must lead to the same place, compared without regard to case; one unlinked word or a
  // line end makes it ordinary text.
  for (const THtmlLayoutRun& r : ACell.Runs) {
    if (r.Kind != mlrText || HasLineEnd(r.Text)) return false;
    if (Trimmed(r.Text).isEmpty()) continue;
    const QString href = Trimmed(r.LinkHref);
    if (href.isEmpty()) return false;
    if (link.isEmpty()) link = href;
    else if (link.compare(href, Qt::CaseInsensitive) != 0) return false;
  }
  return !link.isEmpty();
}

bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const QString& AStructuredHtml)
{
  // Decides whether a cell is short enough to keep its preferred width. Unlike the button test
  // above, it asks for neither a link nor a background or border.
  if (!ACell.TableIsPresentation || !Trimmed(ACell.ImageUrl).isEmpty()) return false;
  const QString text = OneLinePlainText(ACell);
  if (text.isEmpty() || text.size() > 64) return false;
  const QString html = Trimmed(AStructuredHtml);
  if (!html.isEmpty() && HasAny(html, {"<table", "<tr", "<td", "<div", "<p", "<ul", "<ol", "<li", "<br", "<img", "<picture",
                                       "<section", "<article", "<center"}))
    return false;
  int meaningful = 0;
  for (const THtmlLayoutRun& r : ACell.Runs) {
    if (r.Kind != mlrText || HasLineEnd(r.Text)) return false;
    if (HasMeaningfulWhitespaceNormalizedText(r.Text)) ++meaningful;
  }
  // The limits work together with the 64 characters above: at most 3 runs with text and at most 8
  // words. A cell without runs has 0 and is judged by its text alone.
  return meaningful <= 3 && WordCount(text) <= 8;
}

bool HasMeaningfulCellRuns(const QList<THtmlLayoutRun>& ARuns)
{
  // An editor placeholder and a form control count even with no text, while an image run without
  // an address counts only if its text does.
  for (const THtmlLayoutRun& r : ARuns) {
    if (r.IsEditorPlaceholder || r.Kind == mlrFormControl) return true;
    if (r.Kind == mlrImage && !Trimmed(r.ImageUrl).isEmpty()) return true;
    if (HasMeaningfulWhitespaceNormalizedText(r.Text)) return true;
  }
  return false;
}

bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell)
{
  // The background colour is not consulted, so a coloured gap with a stated height is still a
  // spacer; a background image is content and rules it out.
  return ACell.HeightPx > 0 && Trimmed(ACell.ImageUrl).isEmpty() && Trimmed(ACell.ContentHtml).isEmpty() &&
         Trimmed(ACell.NestedHtml).isEmpty() && Trimmed(ACell.BackgroundImageUrl).isEmpty() &&
         !HasMeaningfulCellRuns(ACell.Runs) && !HasMeaningfulWhitespaceNormalizedText(ACell.Text);
}

namespace {
// Works for cells and blocks alike because both name their text properties the same way. The link
// is passed in, as a cell keeps it in LinkHref and a block in MetaUrl. A property not copied here
// keeps the run's default, so a new text property has to be added here to reach either kind of
// run.
template <typename TSource>
THtmlLayoutRun PlainTextRunFrom(const TSource& S, const QString& AText, const QString& ALink)
{
  THtmlLayoutRun r;
  r.Kind = mlrText;
  r.Text = AText;
  r.FontSize = S.FontSize;
  r.FontFamily = S.FontFamily;
  r.FontColor = S.FontColor;
  r.BackgroundColor = S.BackgroundColor;
  r.Bold = S.Bold;
  r.Italic = S.Italic;
  r.Underline = S.Underline;
  r.StrikeThrough = S.StrikeThrough;
  r.LineHeight = S.LineHeight;
  r.LetterSpacing = S.LetterSpacing;
  r.TextDirection = S.TextDirection;
  r.UnicodeBidiKind = S.UnicodeBidiKind;
  r.PreserveWhitespace = S.PreserveWhitespace;
  r.PreserveLineBreaks = S.PreserveLineBreaks;
  r.NoWrapText = S.NoWrapText;
  r.WordBreakKind = S.WordBreakKind;
  r.OverflowWrapKind = S.OverflowWrapKind;
  r.LinkHref = ALink;
  return r;
}
}  // namespace

THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const QString& AText)
{
  return PlainTextRunFrom(ACell, AText, ACell.LinkHref);
}

THtmlLayoutRun BuildPlainBlockTextRun(const THtmlLayoutBlock& ABlock, const QString& AText)
{
  return PlainTextRunFrom(ABlock, AText, ABlock.MetaUrl);
}

// Blankness is judged on the trimmed text but the limit on the whole string, so blanks at the ends
// use up room.
bool IsCacheableNestedHtml(const QString& AHtml) { return !Trimmed(AHtml).isEmpty() && AHtml.size() <= kHtmlCellHtmlMaxChars; }

QString CellTextPreview(const THtmlLayoutCell& ACell) { return OneLinePlainText(ACell).left(60); }

// ---- Inline intrinsic text metrics ----

namespace {

// Gathers visible text in document order, collapsing blanks across element borders. A blank is
// only remembered in PendingSpace and written when a character follows, so "a <b> b</b>" gives the
// segments "a" and " b": the blank takes the style of the text after it, and blanks at the start
// or end of the whole never appear.
struct TInlineCollector {
  THtmlCssStylesheet* Sheet = nullptr;
  bool PendingSpace = false;
  QList<THtmlInlineIntrinsicTextSegment> Segments;
  QString Text;

  bool Collected() const { return !Text.isEmpty() || !Segments.isEmpty(); }

  void Append(const QString& ARaw, const THtmlResolvedStyle& AStyle)
  {
    // Text at a font size of about zero is invisible and takes no room, so it is dropped before it
    // can leave even a pending blank.
    if (AStyle.FontSize <= 0.1f) return;
    // Decoding comes before the blanks are unified, so that a line end or tab written as a
    // character reference collapses like a typed one.
    QString text = DecodeHtmlTwice(ARaw);
    for (QChar& c : text)
      if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    text = ApplyTextTransform(text, AStyle.TextTransform);
    QString piece;
    for (const QChar c : text) {
      if (c == u' ') {
        if (Collected() || !piece.isEmpty()) PendingSpace = true;
        continue;
      }
      if (PendingSpace && (Collected() || !piece.isEmpty())) piece += u' ';
      PendingSpace = false;
      piece += c;
    }
    if (piece.isEmpty()) return;
    Text += piece;
    THtmlInlineIntrinsicTextSegment seg;
    seg.Text = piece;
    seg.FontSize = std::max(1.0f, AStyle.FontSize);
    seg.FontStyles = THtmlFontStyles((AStyle.Bold ? hfsBold : 0) | (AStyle.Italic ? hfsItalic : 0) |
                                     (AStyle.Underline ? hfsUnderline : 0));
    seg.FontFamily = AStyle.FontFamily;
    seg.LetterSpacing = AStyle.LetterSpacing;
    if (!Segments.isEmpty()) {
      THtmlInlineIntrinsicTextSegment& last = Segments.last();
      // Neighbouring pieces in practically the same style become one segment and are later
      // measured as one string. Sizes of 14 and 14.04 still merge; a change of weight, slant,
      // underline or family does not.
      if (std::fabs(last.FontSize - seg.FontSize) <= 0.05f && last.FontStyles == seg.FontStyles &&
          last.FontFamily.compare(seg.FontFamily, Qt::CaseInsensitive) == 0 &&
          std::fabs(last.LetterSpacing - seg.LetterSpacing) <= 0.05f) {
        last.Text += piece;
        return;
      }
    }
    Segments.append(std::move(seg));
  }
};

bool IsHiddenStyle(const THtmlResolvedStyle& S) { return S.Display == mdHidden || S.VisibilityHidden; }

// Walks the tree depth first, handing each element's resolved style to its children. A hidden
// element ends its branch, so a descendant that sets itself visible again is not collected.
void WalkInline(TInlineCollector& AC, const THtmlNode* ANode, const THtmlResolvedStyle& AParent)
{
  if (!ANode || IsHiddenStyle(AParent)) return;
  if (ANode->Kind == hnText || ANode->Kind == hnRawText) {
    if (ANode->Kind == hnText) AC.Append(ANode->Text, AParent);
    return;
  }
  if (ANode->Kind == hnElement) {
    const QString tag = ANode->TagName.toLower();
    if (tag == u"style" || tag == u"script" || tag == u"head" || tag == u"meta" || tag == u"link") return;
    const THtmlResolvedStyle style = ResolveNodeStyle(ANode, AParent, AC.Sheet);
    if (IsHiddenStyle(style)) return;
    // A break counts as a blank, not as a new line: "a<br>b" becomes "a b", and the preferred
    // width is that of both lines joined.
    if (tag == u"br" || tag == u"hr") {
      if (AC.Collected()) AC.PendingSpace = true;
      return;
    }
    for (const auto& child : ANode->Children) WalkInline(AC, child.get(), style);
    return;
  }
  // A node that is neither text nor element, such as the root, has no style of its own and passes
  // its parent's on unchanged.
  for (const auto& child : ANode->Children) WalkInline(AC, child.get(), AParent);
}

// A table's width beyond its columns and the spacing between them: the spacing at its two edges,
// its padding and its border, which the group metrics leave out.
float TableEdgeWidth(const THtmlLayoutBlock& ATable)
{
  // Values that are negative or not finite count as 0, so one bad measure cannot spoil the sum.
  // With spacing 2, paddings 5 and 5 and borders 1 and 1 the edges take 4 + 10 + 2 = 16.
  const auto pos = [](float AV) { return std::isfinite(AV) ? std::max(0.0f, AV) : 0.0f; };
  return 2 * pos(ATable.TableCellSpacing) + pos(ATable.TablePaddingLeft) + pos(ATable.TablePaddingRight) +
         pos(ATable.TableBorderSideWidths[hbeLeft]) + pos(ATable.TableBorderSideWidths[hbeRight]);
}

}  // namespace

QList<THtmlInlineIntrinsicTextSegment> CollectInlineIntrinsicTextSegments(const QString& AHtml, QString& AText)
{
  AText.clear();
  if (Trimmed(AHtml).isEmpty()) return {};
  const QString embedded = ThreadEmbeddedStyles();
  // The page's embedded styles join the sheet but not the tree, so their rules apply while their
  // text is not collected. They stand in front so that, by the cascade's order, a fragment's own
  // rule of equal weight comes later and wins.
  std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(embedded.isEmpty() ? AHtml : embedded + AHtml, 1200);
  std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml);
  TInlineCollector collector;
  collector.Sheet = sheet.get();
  WalkInline(collector, tree.get(), DefaultResolvedStyle());
  tree.reset();
  sheet.reset();
  AText = collector.Text;
  while (AText.endsWith(u' ')) AText.chop(1);
  return collector.Segments;
}

void MeasureInlineIntrinsicSegments(const QList<THtmlInlineIntrinsicTextSegment>& ASegments, float& AMinWidth,
                                    float& APreferredWidth)
{
  AMinWidth = 0;
  APreferredWidth = 0;
  // The width of the current word outlives the segment, because a word may change style midway:
  // "Hel" in plain of 20 px followed by "lo" in bold of 12 px is one unbreakable word of 32 px.
  float word = 0;
  for (const THtmlInlineIntrinsicTextSegment& s : ASegments) {
    const auto measure = [&](const QString& AText) {
      return MeasureTextWidthForViewer(AText, s.FontSize, s.FontStyles, s.FontFamily, s.LetterSpacing);
    };
    APreferredWidth += measure(s.Text);
    QString piece;
    for (const QChar c : s.Text) {
      if (c == u' ') {
        if (!piece.isEmpty()) word += measure(piece);
        piece.clear();
        // A blank closes the word even when it stands first in a segment, and then it ends a word
        // begun in the segment before.
        AMinWidth = std::max(AMinWidth, word);
        word = 0;
      } else {
        piece += c;
      }
    }
    if (!piece.isEmpty()) word += measure(piece);
  }
  AMinWidth = std::max(AMinWidth, word);
  // Pieces measured apart can add up to slightly more than the whole line, so the preferred width
  // is raised to the minimum where needed.
  APreferredWidth = std::max(APreferredWidth, AMinWidth);
}

void ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth, float& APreferredWidth)
{
  AMinWidth = 0;
  APreferredWidth = 0;
  const QList<THtmlInlineIntrinsicTextSegment> segments = CollectInlineIntrinsicTextSegments(AHtml, AText);
  MeasureInlineIntrinsicSegments(segments, AMinWidth, APreferredWidth);
}

namespace {

// ACell's paragraphs key without its width: what its lines were laid out in any room.
QString CellParagraphsFitKey(const QString& AKey)
{
  // Cuts out just the width part: "p|w=300|x" becomes "fit|p|x". A key without a width part gives
  // an empty result, and the caller then skips the lookup by fit.
  const qsizetype at = AKey.lastIndexOf(QLatin1StringView("|w="));
  if (at < 0) return {};
  const qsizetype end = AKey.indexOf(u'|', at + 3);
  QString fit = QStringLiteral("fit|");
  fit.reserve(4 + AKey.size());
  fit.append(QStringView(AKey).left(at));
  if (end >= 0) fit.append(QStringView(AKey).mid(end));
  return fit;
}

}  // namespace

float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth)
{
  // Looks for the height in two steps: first under the exact width, then under the key without
  // width, where it must also be shown that the breaks still hold. Only if both miss are the lines
  // laid out.
  const QString key = CellParagraphsKey(ACell, AWidth);
  float cached = 0;
  if (TryGetSharedMeasureValue(key, cached)) return cached;
  THtmlLineLayoutParams params;
  // A width below 24 is laid out as 24, so a very narrow column cannot produce an endless stack of
  // one-letter lines.
  params.Bounds = QRectF(0, 0, std::max(24.0f, AWidth), 10000);
  // The metrics the lines are laid out with measure a line's whole text as well.
  params.Metrics = SharedSceneTextLayoutMetrics();
  params.DefaultFontSize = ACell.FontSize > 0 ? ACell.FontSize : 13;
  params.DefaultFontFamily = ACell.FontFamily;
  params.DefaultFontColor = ACell.FontColor;
  params.TextAlign = ACell.Align;
  params.DefaultLineHeight = ACell.LineHeight;
  params.NormalLineStrut = ACell.FontSize > 0 && !ACell.FontFromRuns;
  params.QuirkyLineStrut = !ACell.StandardsMode;
  // The stated height limits the lines only where overflow is hidden, and only the part inside the
  // padding: 100 less 10 and 10 leaves 80. When the padding uses up the height no limit is set.
  const float limit = std::max(0.0f, ACell.HeightPx - ACell.PaddingTop - ACell.PaddingBottom);
  if (ACell.OverflowHidden && limit > 0) params.MaxHeight = limit;
  // Lines laid out before at another width whose breaks that width did not move: a column a
  // little wider or narrower than the last solve's does not lay its texts out again. Not stored
  // under this width too: found again as cheaply, and each store evicts an older value.
  const QString fit = CellParagraphsFitKey(key);
  THtmlCellLinesRooms rooms;
  // The parameters must be complete before this line, as the check compares the stored rooms with
  // them. If it fails, rooms and cached may already hold old values; the layout below fills rooms
  // again, and cached is not read after that.
  if (!fit.isEmpty() && TryGetSharedCellLinesFit(fit, rooms, cached) && CellLinesHoldIn(rooms, params)) return cached;
  const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(ACell.Runs);
  if (paragraphs.empty()) return 0;
  // The lines as LayoutCellParagraphTokens lays them out when the cell is drawn.
  const float height = LayoutCellLines(paragraphs, params, &LayoutParagraphLinesWithSharedMetrics, &rooms).ContentHeight;
  StoreSharedMeasureValue(key, height);
  if (!fit.isEmpty() && rooms.Known) StoreSharedCellLinesFit(fit, rooms, height);
  return height;
}

// ---- Nested HTML intrinsic widths ----

QString RunsPlainText(const QList<THtmlLayoutRun>& ARuns)
{
  // Runs are joined with a blank even where they split a word, so "Hel" and "lo" give "Hel lo".
  // The width code uses this to see whether there is text and as a fallback, not for its normal
  // measuring.
  QStringList parts;
  for (const THtmlLayoutRun& r : ARuns) {
    const QString t = Trimmed(r.Text);
    if (!t.isEmpty()) parts << t;
  }
  return parts.join(u' ');
}

bool HasExplicitWidthConstraint(const THtmlLayoutBlock& B)
{
  return B.WidthPx > 0 || B.WidthPercent > 0 || B.MinWidthPx > 0 || B.MinWidthPercent > 0 || B.MaxWidthPx > 0 ||
         B.MaxWidthPercent > 0;
}

float BlockHorizontalChrome(const THtmlLayoutBlock& B) { return B.PaddingLeft + B.PaddingRight + 2 * B.BorderWidth; }

float NestedIntrinsicCssWidth()
{
  // The page's CSS width has precedence, then the viewport's, and 1200 serves where the thread has
  // neither.
  const float css = ThreadCssWidth();
  if (css > 0) return css;
  if (const IHtmlSceneViewport* viewport = ThreadViewport()) {
    const float w = viewport->DocumentViewportWidth();
    if (w > 0) return w;
  }
  return 1200;
}

QString NestedIntrinsicBaseKey(const QString& AHtml, float ACssWidth)
{
  // Everything the widths depend on has to be in the key. The CSS width goes in as tenths, so 600
  // and 600.04 share the entry 6000. A new image generation makes widths found with the earlier
  // images unreachable.
  return HtmlMd5Hex(AHtml) + QStringLiteral("|style=") + EmbeddedStylesKey() + QStringLiteral("|css=") +
         QString::number(qint64(std::llround(double(ACssWidth) * 10))) + QStringLiteral("|img=") +
         QString::number(ThreadImageGeneration());
}

namespace {

// Zero means that nothing was measured and stays zero. Otherwise 30 and 60 become 48 and 80, while
// 100 and 60 become 100 and 100. The minimum is clamped first, which keeps the lower bound of the
// second clamp within 1200.
void ClampIntrinsic(float& AMin, float& APreferred)
{
  if (AMin > 0) AMin = std::clamp(AMin, 48.0f, 1200.0f);
  if (APreferred > 0) APreferred = std::clamp(APreferred, std::max(80.0f, AMin), 1200.0f);
}

THtmlFontStyles BlockFontStyles(const THtmlLayoutBlock& B)
{
  return THtmlFontStyles((B.Bold ? hfsBold : 0) | (B.Italic ? hfsItalic : 0) | (B.Underline ? hfsUnderline : 0));
}

bool IsTextBlock(THtmlLayoutBlockKind K)
{
  return K == mlbParagraph || K == mlbHeading || K == mlbQuote || K == mlbPreformatted || K == mlbListItem;
}

}  // namespace

// Measures one block by its kind: text by its words and lines, images and buttons by stated widths
// and label, a container by its nested HTML. Other kinds stay at zero unless a minimum width is
// set. The stated pixel limits are applied afterwards to whatever was found.
void BlockIntrinsicWidths(const THtmlLayoutBlock& B, float& AMinWidth, float& APreferredWidth)
{
  float mn = 0, pf = 0;
  const float chrome = BlockHorizontalChrome(B);
  const float size = std::max(10.0f, B.FontSize);
  const THtmlFontStyles styles = BlockFontStyles(B);
  if (IsTextBlock(B.Kind)) {
    // An outside marker hangs in the list's indent and takes no room on the line.
    QList<THtmlLayoutRun> runs = B.Runs;
    if (B.Kind == mlbListItem && !B.ListMarkerInside && !B.ListMarkerText.isEmpty() && !runs.isEmpty() &&
        runs.first().Text == B.ListMarkerText)
      runs.removeFirst();
    const QString text = RunsPlainText(runs);
    if (!text.isEmpty()) {
      // The longest word starts where the block's lines do: past its margins and a list's
      // indent, as a browser's min-content width counts them.
      const float inset = (B.MarginLeftAuto ? 0 : std::max(0.0f, B.MarginLeft)) +
                          (B.MarginRightAuto ? 0 : std::max(0.0f, B.MarginRight)) +
                          (B.Kind == mlbListItem ? std::max(0.0f, B.ListContentInset) : 0.0f);
      // Each piece in its own font, its pictures whole: a bold or larger line measured in the
      // block's font came out short and wrapped.
      float runsMin = 0, runsLine = 0;
      // A run that names no font takes the block's.
      const bool unstyled = std::any_of(runs.cbegin(), runs.cend(), [](const THtmlLayoutRun& r) {
        return r.Kind == mlrText && (r.FontSize <= 0 || r.FontFamily.isEmpty());
      });
      if (unstyled)
        for (THtmlLayoutRun& r : runs) {
          if (r.Kind != mlrText) continue;
          if (r.FontSize <= 0) {
            r.FontSize = size;
            // Weight and slant come from the block only along with the size. A run that names a
            // size is taken as styled already, and a regular run in a bold block stays regular.
            r.Bold = r.Bold || B.Bold;
            r.Italic = r.Italic || B.Italic;
          }
          if (r.FontFamily.isEmpty()) r.FontFamily = B.FontFamily;
        }
      const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(runs);
      for (const THtmlRunParagraphWidths& p : MeasureRunParagraphs(SharedTableIntrinsicContext(), paragraphs, false, true)) {
        // Paragraphs stand below one another, so the widest one counts, not their sum: lines of
        // 120 and 90 give 120.
        runsMin = std::max(runsMin, p.MinWidth);
        runsLine = std::max(runsLine, p.LineWidth);
      }
      // The paragraphs may yield no width although there is text; then the joined text is measured
      // in the block's own font.
      if (runsLine <= 0) {
        runsMin = MeasureLongestTokenWidth(text, size, styles, B.FontFamily, 0);
        runsLine = MeasureTextWidthForViewer(text, size, styles, B.FontFamily, 0);
      }
      // A longest word of 60 and a line of 200, with paddings 10 and 10, a border of 1 and a left
      // margin of 5, give 60 + 22 + 5 = 87 here and 227 below.
      mn = runsMin + chrome + inset;
      // Its whole line within the same chrome and margins: an allowance on top made a cell of a
      // padded block 16 px wider than in browsers.
      pf = std::min(1200.0f, runsLine + chrome + inset);
    }
  } else if (B.Kind == mlbImage || B.Kind == mlbButton) {
    // WidthPx is taken as it is, whereas MetaWidth below gets the padding and border added: with
    // 100 in both and 10 of padding and border the result is 110.
    if (B.WidthPx > 0) mn = pf = B.WidthPx;
    const QString label = Trimmed(B.MetaText);
    if (B.Kind == mlbButton && !label.isEmpty()) {
      // A label with little padding of its own gets more room. With none, a longest word of 40 in
      // a label of 90 gives 60 and 114; with 24 it gives 70 and 120.
      const float extraMin = chrome < 16 ? 20 : 6, extraPref = chrome < 16 ? 24 : 6;
      mn = std::max(mn, MeasureLongestTokenWidth(label, size, styles, B.FontFamily, 0) + chrome + extraMin);
      pf = std::max(pf, std::min(1200.0f, MeasureTextWidthForViewer(label, size, styles, B.FontFamily, 0) + chrome + extraPref));
    }
    if (B.MetaWidth > 0) {
      mn = std::max(mn, B.MetaWidth + chrome);
      pf = std::max(pf, B.MetaWidth + chrome);
    }
  } else if (B.Kind == mlbContainer && !Trimmed(B.NestedHtml).isEmpty()) {
    const QString html = BuildBlockNestedHtml(B);
    float nmn = 0, npf = 0;
    ExtractNestedHtmlIntrinsicWidths(html, nmn, npf);
    // A presentation table around complex HTML asks for only three quarters of the span between
    // the two widths, so 200 and 600 become 200 and 500. The minimum is untouched.
    if (B.TableIsPresentation && npf > nmn && HtmlHasComplexIntrinsicLayoutStructure(html)) npf = nmn + 0.75f * (npf - nmn);
    if (nmn > 0) mn = std::max(mn, nmn + chrome);
    if (npf > 0) pf = std::max(pf, npf + chrome);
  }
  if (B.MinWidthPx > 0) {
    mn = std::max(mn, B.MinWidthPx);
    pf = std::max(pf, B.MinWidthPx);
  }
  if (B.MaxWidthPx > 0) {
    if (mn > 0) mn = std::min(mn, B.MaxWidthPx);
    if (pf > 0) pf = std::min(pf, B.MaxWidthPx);
  }
  // A measured line stands however short, as in CSS: a cell of two short paragraphs took a
  // floor's 80 px.
  if (IsTextBlock(B.Kind)) {
    // The minimum is capped first because std::clamp needs its lower bound not to exceed the upper
    // one.
    mn = std::min(mn, 1200.0f);
    pf = std::clamp(pf, mn, 1200.0f);
  } else {
    ClampIntrinsic(mn, pf);
  }
  AMinWidth = mn;
  APreferredWidth = pf;
}

float ShrinkToIntrinsicWidth(const THtmlLayoutBlock& ABlock, float AWidth)
{
  // A stated width, a table row or a box pinned at both left and right has its width settled
  // elsewhere, so the measuring is skipped.
  if (HasExplicitWidthConstraint(ABlock) || ABlock.Kind == mlbTableRow || (ABlock.HasPositionLeft && ABlock.HasPositionRight))
    return AWidth;
  float mn = 0, pf = 0;
  BlockIntrinsicWidths(ABlock, mn, pf);
  const float limit = pf > 0 ? std::max(mn, pf) : mn;
  // The result never exceeds the room given: in 600 px a block with widths 80 and 240 takes 240,
  // in 200 px it takes 200. A block that measures nothing keeps all the room.
  return limit > 0 ? std::min(AWidth, limit) : AWidth;
}

// Reports two widths that the caller treats differently: the result is the widest image sized by
// its own picture, APercentImageWidth the widest one sized in percent. Tags are found by text
// search, and one without a closing bracket reaches to the end of the HTML.
float ImgTagsIntrinsicWidth(const QString& AHtml, float& APercentImageWidth)
{
  APercentImageWidth = 0;
  float result = 0;
  const QString marker = QStringLiteral("<img");
  for (qsizetype at = AHtml.indexOf(marker, 0, Qt::CaseInsensitive); at >= 0;
       at = AHtml.indexOf(marker, at + marker.size(), Qt::CaseInsensitive)) {
    const qsizetype end = AHtml.indexOf(u'>', at);
    const QString tag = end < 0 ? AHtml.mid(at) : AHtml.mid(at, end - at + 1);
    const QString style = TagAttributeValue(tag, QStringLiteral("style"));
    const QString styleWidth = StyleDeclarationValue(style, QStringLiteral("width")).trimmed();
    const float styleMaxWidth = ParsePositiveCssLength(StyleDeclarationValue(style, QStringLiteral("max-width")));
    const float styleMaxHeight = ParsePositiveCssLength(StyleDeclarationValue(style, QStringLiteral("max-height")));
    const QString widthAttr = TagAttributeValue(tag, QStringLiteral("width"));
    // A percentage gives no pixels by itself, so the width attribute and max-width supply them,
    // the smaller if both exist: width 600 with max-width 480 asks for 480. An image with neither
    // asks for nothing.
    if (styleWidth.endsWith(u'%') && ParsePositiveCssLength(styleWidth.chopped(1)) > 0) {
      const float attrWidth = ParsePositiveCssLength(widthAttr);
      float px = 0;
      if (attrWidth > 0 && styleMaxWidth > 0) px = std::min(attrWidth, styleMaxWidth);
      else if (attrWidth > 0) px = attrWidth;
      else if (styleMaxWidth > 0) px = styleMaxWidth;
      if (px > 16) APercentImageWidth = std::max(APercentImageWidth, px);
      continue;
    }
    // Only an image whose width is left to its picture goes on: no width at all, or auto, and no
    // max-width. One with a stated width is not looked up.
    const bool unsized = styleWidth.isEmpty() && Trimmed(widthAttr).isEmpty() && styleMaxWidth <= 0;
    const bool autoWidth = styleWidth.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0 && styleMaxWidth <= 0;
    if (!unsized && !autoWidth) continue;
    const QString src = HtmlDecodeCharRefs(TagAttributeValue(tag, QStringLiteral("src")), true);
    QString heightText = StyleDeclarationValue(style, QStringLiteral("height"));
    if (Trimmed(heightText).isEmpty()) heightText = TagAttributeValue(tag, QStringLiteral("height"));
    float w = 0, h = 0;
    ResolveInlineImageDimensions(src, 0, ParsePositiveCssLength(heightText), w, h);
    // The limit on the height scales the width to keep the proportions: 400 by 200 with a
    // max-height of 100 becomes 200 wide. The comparison also ensures that h is above zero before
    // the division.
    if (styleMaxHeight > 0 && styleMaxHeight < h) w *= styleMaxHeight / h;
    if (std::fabs(w - 16) > 0.01f || std::fabs(h - 16) > 0.01f) result = std::max(result, w);
  }
  return result;
}

void ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMinWidth, float& APreferredWidth)
{
  AMinWidth = 0;
  APreferredWidth = 0;
  if (Trimmed(AHtml).isEmpty()) return;
  const float css = NestedIntrinsicCssWidth();
  const QString base = NestedIntrinsicBaseKey(AHtml, css);
  const QString minKey = QStringLiteral("nested-intrinsic-min-width|") + base;
  const QString prefKey = QStringLiteral("nested-intrinsic-width|") + base;
  float cachedMin = 0, cachedPref = 0;
  // The two values are separate cache entries and can be evicted separately, so one alone does not
  // count as a hit and both are measured again.
  if (TryGetSharedMeasureValue(minKey, cachedMin) && TryGetSharedMeasureValue(prefKey, cachedPref)) {
    AMinWidth = cachedMin;
    APreferredWidth = cachedPref;
    return;
  }
  const bool log = ComponentLogEnabled();
  const QString shortKey = base.left(12);
  // HTML already being measured further up this thread's calls gets fixed small widths instead of
  // endless recursion. They are not stored, and neither are the zeros returned at the depth limit
  // below, so a later call from outside still measures properly.
  if (IsNestedIntrinsicActive(base)) {
    AMinWidth = 48;
    APreferredWidth = 80;
    if (log) ComponentLog(kLogCategory, QStringLiteral("nested-intrinsic reentrant guard hit html=%1").arg(shortKey));
    return;
  }
  // Deeper than nested layouts go: nothing is measured (the scene lays such HTML out as text).
  if (ThreadNestedDepth(hndkSceneBuild) >= kHtmlNestedSceneDepthLimit) return;
  float mn = 0, pf = 0;
  int blockCount = 0;
  {
    // The guard names this HTML as being measured and the scope adds one nested level, both until
    // the end of this block. The layout and the calls of BlockIntrinsicWidths below must stay
    // inside it, since they can lead back here.
    THtmlNestedGuard guard(hngkIntrinsic, base);
    THtmlNestedDepthScope depth(hndkSceneBuild);
    const THtmlLayoutBlocksPtr blocks = BuildCachedHtmlLayout(AHtml, 1200, css, ThreadEmbeddedStyles());
    const QList<THtmlLayoutBlock> none;
    // A layout that gives no blocks is treated as an empty list, so the images found in the text
    // can still supply a width.
    const QList<THtmlLayoutBlock>& list = blocks ? *blocks : none;
    blockCount = int(list.size());
    const auto metrics = BuildTableGroupMetrics(list, 1200, true);
    for (int i = 0; i < list.size(); ++i) {
      const THtmlLayoutBlock& b = list[i];
      const QString tableKey = Trimmed(b.TableKey);
      // The group metrics describe a whole table, so its first row stands for it and the following
      // rows with the same key are skipped. A row without a key is measured as a single block
      // further down.
      if (b.Kind == mlbTableRow && !tableKey.isEmpty()) {
        const auto it = metrics.constFind(b.TableKey);
        if (it != metrics.constEnd()) {
          const THtmlTableGroupMetrics& g = *it;
          if (log)
            ComponentLog(kLogCategory, QString::asprintf("nested-intrinsic table html=%s key=%s grid=%.2f intrinsic=%.2f "
                                                         "soft=%.2f content=%.2f preferred=%.2f",
                                                         qPrintable(shortKey), qPrintable(b.TableKey), g.GridMinWidth,
                                                         g.IntrinsicPreferredWidth, g.SoftPreferredWidth,
                                                         g.ContentPreferredWidth, g.PreferredWidth));
          const float edges = TableEdgeWidth(b);
          mn = std::max(mn, g.GridMinWidth + edges);
          // The largest of the three wishes wins, and PreferredWidth is used only when none is
          // above zero. Wishes of 300, 420 and 0 with edges of 16 give 436.
          float want = std::max({g.IntrinsicPreferredWidth, g.SoftPreferredWidth, g.ContentPreferredWidth});
          if (want <= 0) want = g.PreferredWidth;
          pf = std::max(pf, want + edges);
        }
        while (i + 1 < list.size() && list[i + 1].Kind == mlbTableRow &&
               list[i + 1].TableKey.compare(b.TableKey, Qt::CaseInsensitive) == 0)
          ++i;
        continue;
      }
      // A box out of the flow adds nothing to the content's widths.
      if (b.PositionKind == mpAbsolute) continue;
      float bmn = 0, bpf = 0;
      BlockIntrinsicWidths(b, bmn, bpf);
      mn = std::max(mn, bmn);
      pf = std::max(pf, bpf);
    }
    float percent = 0;
    const float images = ImgTagsIntrinsicWidth(AHtml, percent);
    if (images > 0) {
      mn = std::max(mn, images);
      pf = std::max(pf, images);
    }
    // An image sized in percent gives way in browsers: it asks for its width, never forces it.
    if (percent > 0) pf = std::max(pf, percent);
  }
  // What was measured stands, however narrow: an icon's table of 16 px wants 16 px.
  mn = std::min(mn, 1200.0f);
  // A preferred width below the minimum is raised to it: 300 and 200 become 300 and 300.
  pf = std::clamp(pf, mn, 1200.0f);
  if (log)
    ComponentLog(kLogCategory, QString::asprintf("nested-intrinsic result html=%s min=%.2f preferred=%.2f blocks=%d",
                                                 qPrintable(shortKey), mn, pf, blockCount));
  StoreSharedMeasureValue(minKey, mn);
  StoreSharedMeasureValue(prefKey, pf);
  AMinWidth = mn;
  APreferredWidth = pf;
}

namespace {

// The rules of ACss with every selector cut to its last compound ("table.body .container" →
// ".container"): a fragment has lost the ancestors the page's rules may name.
QString CutToLastCompounds(QStringView ACss)
{
  QString out;
  out.reserve(ACss.size());
  qsizetype i = 0;
  while (i < ACss.size()) {
    const qsizetype open = ACss.indexOf(u'{', i);
    if (open < 0) {
      out += ACss.mid(i);
      break;
    }
    // The prelude starts after the last "}" or ";" since i: looked for back to i only, so that a
    // sheet of many preludes without either ("@a{@a{...") costs its length, not its square.
    qsizetype from = open;
    while (from > i && ACss[from - 1] != u'}' && ACss[from - 1] != u';') --from;
    // Copies what lies before the prelude unchanged. That includes the closing bracket of a media
    // block and the declarations of an at-rule without inner rules, which the loop passes over on
    // its way to the next opening bracket.
    out += ACss.mid(i, from - i);
    const QString prelude = ACss.mid(from, open - from).toString();
    const bool atRule = prelude.trimmed().startsWith(u'@');
    if (atRule) {
      out += prelude;
    } else {
      QStringList kept;
      for (const QString& selector : prelude.split(u',')) {
        // Splits at blanks and at the signs >, + and ~, so "table.body .container, td > a" becomes
        // ".container, a". A selector ending in such a sign has an empty last part and is kept
        // whole.
        const QStringList parts = CachedRegExSplit(selector.simplified(), QStringLiteral("\\s*[ >+~]\\s*"));
        kept << (parts.isEmpty() || parts.last().isEmpty() ? selector : parts.last());
      }
      out += kept.join(QStringLiteral(", "));
    }
    out += u'{';
    i = open + 1;
    // After an at-rule the loop goes on inside its block, so the rules in a media query are cut as
    // well while the query itself stays.
    if (atRule) continue;
    const qsizetype close = ACss.indexOf(u'}', i);
    if (close < 0) {
      out += ACss.mid(i);
      break;
    }
    out += ACss.mid(i, close + 1 - i);
    i = close + 1;
  }
  return out;
}

// AStyles' style elements with their rules cut as above.
QString WithoutAncestorSelectors(const QString& AStyles)
{
  // Remembers the last styles per thread, as one page's fragments ask for the same ones again and
  // again. Both values are set together at the end, so they always belong to each other.
  thread_local QString lastIn, lastOut;
  if (AStyles == lastIn) return lastOut;
  QString out;
  qsizetype i = 0;
  while (true) {
    const qsizetype tag = AStyles.indexOf(QLatin1String("<style"), i, Qt::CaseInsensitive);
    const qsizetype body = tag < 0 ? -1 : AStyles.indexOf(u'>', tag);
    const qsizetype end = body < 0 ? -1 : AStyles.indexOf(QLatin1String("</style"), body, Qt::CaseInsensitive);
    // When a style element lacks its opening bracket or its end tag, the rest is copied unchanged.
    // Otherwise i stops at the end tag, which the next round copies.
    if (end < 0) {
      out += QStringView(AStyles).mid(i);
      break;
    }
    out += QStringView(AStyles).mid(i, body + 1 - i);
    out += CutToLastCompounds(QStringView(AStyles).mid(body + 1, end - body - 1));
    i = end;
  }
  lastIn = AStyles;
  lastOut = out;
  return out;
}

// Finds the widest pixel width stated by a table row, looking into containers through
// NestedHtmlStatedTableWidth, which adds a nested level each time. The styles are a parameter so
// that the same HTML can be laid out with the page's rules and with the cut ones.
float LaidOutTableWidth(const QString& AHtml, const QString& AStyles)
{
  const THtmlLayoutBlocksPtr blocks = BuildCachedHtmlLayout(AHtml, 1200, NestedIntrinsicCssWidth(), AStyles);
  if (!blocks) return 0;
  float most = 0;
  for (const THtmlLayoutBlock& b : *blocks) {
    // A rewrite's table (its rows' key runs through the tree hung below the element it
    // replaces, index -1) holds the widths the rewrite chose, which give way as the page's do not.
    if (b.PositionKind == mpAbsolute || b.TableKey.contains(QLatin1String("[-1]"))) continue;
    if (b.Kind == mlbTableRow && b.WidthPx > 0 && std::isfinite(b.WidthPx))
      most = std::max(most, b.WidthPx);
    else if (b.Kind == mlbContainer && !Trimmed(b.NestedHtml).isEmpty())
      most = std::max(most, NestedHtmlStatedTableWidth(BuildBlockNestedHtml(b)));
  }
  return std::min(most, 1200.0f);
}

}  // namespace

float NestedHtmlStatedTableWidth(const QString& AHtml)
{
  // The plain search spares HTML without a table up to two layouts.
  if (!AHtml.contains(QLatin1String("<table"), Qt::CaseInsensitive)) return 0;
  if (ThreadNestedDepth(hndkSceneBuild) >= kHtmlNestedSceneDepthLimit) return 0;
  THtmlNestedDepthScope depth(hndkSceneBuild);
  const QString styles = ThreadEmbeddedStyles();
  const float kept = LaidOutTableWidth(AHtml, styles);
  // A rule for the table under ancestors the fragment lacks (a mail's responsive override, say
  // "table.body .container { width: 95% !important }") may apply in the page: the width gives way.
  if (!(kept > 0) || styles.trimmed().isEmpty()) return kept;
  // The smaller width wins: if the table has 600 under the page's rules but no pixel width under
  // the cut ones, the result is 0, which means that no width is stated.
  return std::min(kept, LaidOutTableWidth(AHtml, WithoutAncestorSelectors(styles)));
}

// The minimum is measured and stored as well, so asking for both widths afterwards normally finds
// them in the cache.
float ExtractNestedHtmlIntrinsicPreferredWidth(const QString& AHtml)
{
  float mn = 0, pf = 0;
  ExtractNestedHtmlIntrinsicWidths(AHtml, mn, pf);
  return pf;
}
