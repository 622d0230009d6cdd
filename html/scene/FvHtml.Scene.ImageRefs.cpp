/*
 * Decides what an image that has just arrived does to content already laid out: nothing, a repaint
 * or a relayout. The HTML tests look for the URL in img tags and in backgrounds, the run and cell
 * tests compare the URLs stored in the layout, and a cell merges both kinds of answer, the
 * stronger one winning. URLs taken from HTML have their character references decoded before they
 * are compared. The functions at the end answer a cheaper question, whether content may hold an
 * image at all, without knowing a URL.
 */
#include "html/scene/FvHtml.Scene.ImageRefs.h"

#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"

namespace {

// Lowers ASCII letters one for one, so the result has the length of AText and a position found in
// it is valid in the original. QString::toLower may lengthen some texts, which would shift the
// positions.
QString AsciiLower(const QString& AText)
{
  QString out = AText;
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

// The first of groups 1 to 3 that took part and is not blank.
QString FirstGroup(const QString& AText, const TFvRegexMatch& AMatch)
{
  for (size_t g = 1; g <= 3; ++g)
    if (g < AMatch.Groups.size() && AMatch.Groups[g].first >= 0) {
      const QString v = AMatch.Group(AText, g);
      if (!v.trimmed().isEmpty()) return v;
    }
  return QString();
}

// Decoding comes before the comparison, so an address written with "&amp;" in the HTML still
// matches one that holds a plain "&".
bool AnyMatchNames(const QString& AHtml, const QString& APattern, const QString& AUrl)
{
  for (const TFvRegexMatch& m : CachedRegExMatches(AHtml, APattern)) {
    const QString v = FirstGroup(AHtml, m);
    if (!v.isEmpty() && SameImageUrl(HtmlDecodeCharRefs(v, true), AUrl)) return true;
  }
  return false;
}

}  // namespace

QString StyleDeclarationValue(const QString& AStyle, const QString& AProperty)
{
  // Only the first colon of a part separates name from value, so later colons, as in "http:", stay
  // in the value. Parts without a colon are skipped.
  for (const QString& part : AStyle.split(u';')) {
    const qsizetype colon = part.indexOf(u':');
    if (colon < 0) continue;
    if (part.left(colon).trimmed().compare(AProperty, Qt::CaseInsensitive) == 0) return part.mid(colon + 1).trimmed();
  }
  return QString();
}

float ParsePositiveCssLength(const QString& AValue)
{
  const QString v = AValue.trimmed().toLower();
  if (v.isEmpty() || v == u"auto") return 0;
  // Takes ASCII digits, dots and commas and ignores the unit behind them: "12,5px" gives 12.5.
  // "-5px" has no leading number and "1.2.3" does not convert, so both give 0.
  qsizetype n = 0;
  while (n < v.size() && (v[n].isDigit() || v[n] == u'.' || v[n] == u',') && v[n].unicode() < 128) ++n;
  bool ok = false;
  const float number = v.left(n).replace(u',', u'.').toFloat(&ok);
  return ok && number > 0 ? number : 0;
}

QString TagAttributeValue(const QString& ATag, const QString& AName)
{
  const QString lower = AsciiLower(ATag);
  // The search runs on the lowered copy, but the value is cut from ATag itself, so its letter case
  // survives.
  const qsizetype at = lower.indexOf(AsciiLower(AName) + u'=');
  if (at < 0 || AName.isEmpty()) return QString();
  qsizetype i = at + AName.size() + 1;
  while (i < ATag.size() && (ATag[i] == u' ' || ATag[i] == u'\t')) ++i;
  if (i >= ATag.size()) return QString();
  if (ATag[i] == u'"' || ATag[i] == u'\'') {
    // A quoted value ends at the same kind of quote that opened it, so the other kind may occur
    // inside. Without a closing quote the rest of the text is taken.
    const qsizetype end = ATag.indexOf(ATag[i], i + 1);
    return ATag.mid(i + 1, end < 0 ? -1 : end - i - 1).trimmed();
  }
  qsizetype end = i;
  while (end < ATag.size() && ATag[end] != u' ' && ATag[end] != u'\t' && ATag[end] != u'>') ++end;
  return ATag.mid(i, end - i).trimmed();
}

// One image may be used by several tags. The first use without a fixed width and height settles
// the answer as a relayout, while a use with both only records a repaint and the search goes on.
THtmlImageDependency ImgTagImageDependency(const QString& AHtml, const QString& AUrl)
{
  if (AHtml.trimmed().isEmpty() || AUrl.trimmed().isEmpty()) return hidNone;
  const QString lower = AsciiLower(AHtml);
  THtmlImageDependency result = hidNone;
  for (qsizetype from = 0;;) {
    const qsizetype open = lower.indexOf(QStringLiteral("<img"), from);
    if (open < 0) break;
    const qsizetype close = AHtml.indexOf(u'>', open + 4);
    // A tag cut off before its ">" ends the search, and what earlier tags gave still counts.
    if (close < 0) break;
    from = close + 1;
    const QString tag = AHtml.mid(open, close - open + 1);
    // The src value is compared as a whole URL. The second test searches the whole tag, so an
    // address in another attribute counts as well.
    const bool refers = SameImageUrl(HtmlDecodeCharRefs(TagAttributeValue(tag, QStringLiteral("src")), true), AUrl) ||
                        TextMentionsImageUrl(HtmlDecodeCharRefs(tag, true), AUrl);
    if (!refers) continue;
    const QString style = TagAttributeValue(tag, QStringLiteral("style"));
    // With style="height:auto" and height="200" the height is not explicit, because the style is
    // asked first and "auto" has no positive length.
    const auto isExplicit = [&](const QString& AProperty) {
      const QString declared = StyleDeclarationValue(style, AProperty).trimmed();
      // A width in the style decides alone; the attribute counts only without one.
      if (!declared.isEmpty()) return HasPositiveCssLength(declared);
      return HasPositiveCssLength(TagAttributeValue(tag, AProperty));
    };
    if (!(isExplicit(QStringLiteral("width")) && isExplicit(QStringLiteral("height")))) return hidRelayout;
    result = hidRepaint;
  }
  return result;
}

// The quick mention test comes first and spares most callers the two pattern searches. A
// background does not set the size of its box, so a match asks for no more than a repaint.
THtmlImageDependency BackgroundImageDependency(const QString& AHtml, const QString& AUrl)
{
  if (AHtml.trimmed().isEmpty() || AUrl.trimmed().isEmpty() || !TextMentionsImageUrl(HtmlDecodeCharRefs(AHtml, true), AUrl))
    return hidNone;
  // The first pattern finds url() in a CSS background or background-image, the second the HTML
  // background attribute. In both, groups 1 to 3 are the double-quoted, single-quoted and bare
  // address, as FirstGroup expects.
  if (AnyMatchNames(AHtml,
                    QStringLiteral("(?is)\\bbackground(?:-image)?\\s*:\\s*[^;<>]*?url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s)]+))\\s*\\)"),
                    AUrl) ||
      AnyMatchNames(AHtml, QStringLiteral("(?is)\\bbackground\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"), AUrl))
    return hidRepaint;
  return hidNone;
}

THtmlImageDependency HtmlImageDependency(const QString& AHtml, const QString& AUrl)
{
  return MaxImageDependency(ImgTagImageDependency(AHtml, AUrl), BackgroundImageDependency(AHtml, AUrl));
}

THtmlImageDependency RunImageDependency(const THtmlLayoutRun& ARun, const QString& AUrl)
{
  if (ARun.Kind != mlrImage || !SameImageUrl(ARun.ImageUrl, AUrl)) return hidNone;
  // One missing dimension is enough for a relayout, since the run then depends on the natural size
  // of the image.
  return ARun.ImageWidth > 0 && ARun.ImageHeight > 0 ? hidRepaint : hidRelayout;
}

THtmlImageDependency CellImageDependency(const THtmlLayoutCell& ACell, const QString& AUrl)
{
  THtmlImageDependency r = hidNone;
  if (SameImageUrl(ACell.ImageUrl, AUrl)) {
    if (!(ACell.ImageWidth > 0 && ACell.ImageHeight > 0)) return hidRelayout;
    r = hidRepaint;
  }
  if (SameImageUrl(ACell.BackgroundImageUrl, AUrl)) r = MaxImageDependency(r, hidRepaint);
  for (const THtmlLayoutRun& run : ACell.Runs) r = MaxImageDependency(r, RunImageDependency(run, AUrl));
  const THtmlImageDependency d = MaxImageDependency(HtmlImageDependency(ACell.ContentHtml, AUrl), HtmlImageDependency(ACell.NestedHtml, AUrl));
  // Clipping softens only what the cell's HTML reports. A relayout already found in the runs stays
  // a relayout, because the maximum is taken with it.
  if (d != hidNone) r = ACell.OverflowHidden || d == hidRepaint ? MaxImageDependency(r, hidRepaint) : hidRelayout;
  return r;
}

bool HtmlMayReferenceImages(const QString& AHtml)
{
  // One pass instead of a case-blind search per word: every cell height key asks this of the
  // cell's HTML. A word is compared where its first two characters stand; the second is tested
  // as case folding sees it (U+017F folds to s, so "<\u017Fvg" is "<svg"), the rest by Qt's own
  // case-blind comparison.
  static constexpr QLatin1StringView kTags[] = {QLatin1StringView("<img"), QLatin1StringView("<picture"),
                                                QLatin1StringView("<svg"), QLatin1StringView("<canvas"),
                                                QLatin1StringView("<video")};
  static constexpr QLatin1StringView kBackgrounds[] = {QLatin1StringView("background="), QLatin1StringView("background-image")};
  const char16_t* const text = reinterpret_cast<const char16_t*>(AHtml.utf16());
  const qsizetype n = AHtml.size();
  const auto at = [&](qsizetype AFrom, QLatin1StringView AWord) {
    // The length is tested before the view is made, so a word that would run past the end of the
    // text is not read.
    return n - AFrom >= AWord.size() && QStringView(text + AFrom, AWord.size()).compare(AWord, Qt::CaseInsensitive) == 0;
  };
  for (qsizetype i = 0; i + 1 < n; ++i) {
    const char16_t c = text[i], d = text[i + 1];
    const char16_t low = d >= u'A' && d <= u'Z' ? char16_t(d + 32) : d;
    if (c == u'<') {
      if (low == u'i' || low == u'p' || low == u's' || low == u'c' || low == u'v' || d == 0x017F)
        for (const QLatin1StringView w : kTags)
          if (at(i, w)) return true;
    } else if (c == u'b' || c == u'B') {
      // Only the two spellings listed above are looked for here. The shorthand "background:
      // url(...)" is found by its "url(" in the next branch.
      if (low == u'a')
        for (const QLatin1StringView w : kBackgrounds)
          if (at(i, w)) return true;
    } else if ((c == u'u' || c == u'U') && low == u'r' && at(i, QLatin1StringView("url("))) {
      return true;
    }
  }
  return false;
}

// An image run with a blank URL does not count.
bool RunsHaveImage(const QList<THtmlLayoutRun>& ARuns)
{
  for (const THtmlLayoutRun& run : ARuns)
    if (run.Kind == mlrImage && !QStringView(run.ImageUrl).trimmed().isEmpty()) return true;
  return false;
}

// The stored URLs and runs are looked at first, and the two HTML texts are scanned only when those
// show no image.
bool CellHasImageContent(const THtmlLayoutCell& ACell)
{
  // Views trim without a copy: every cell height key asks this.
  return !QStringView(ACell.ImageUrl).trimmed().isEmpty() || !QStringView(ACell.BackgroundImageUrl).trimmed().isEmpty() ||
         RunsHaveImage(ACell.Runs) ||
         HtmlMayReferenceImages(ACell.ContentHtml) || HtmlMayReferenceImages(ACell.NestedHtml);
}

// The block's own background and nested HTML are tested before its cells, so the callback runs
// only when they give no answer. The first hit ends the search.
bool BlocksHaveImageContent(const QList<THtmlLayoutBlock>& ABlocks, bool (*ACellHasImageContent)(const THtmlLayoutCell&))
{
  for (const THtmlLayoutBlock& block : ABlocks) {
    if (!block.BackgroundImageUrl.trimmed().isEmpty() || HtmlMayReferenceImages(block.NestedHtml)) return true;
    for (const THtmlLayoutCell& cell : block.CellItems)
      if (ACellHasImageContent(cell)) return true;
  }
  return false;
}
