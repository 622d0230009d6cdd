/*
 * Finds the page background colour of an HTML mail by pattern matching on its text, without
 * building a document tree. DetectDocumentBackgroundColor tries one source after another, from the
 * body tag through style rules and known ids to a wrapper element, and takes the first colour that
 * parses. The helpers return false and leave the output colour untouched on failure, so one
 * variable can pass through all attempts.
 */
#include "html/scene/FvHtml.Scene.MailBackground.h"

#include "html/css/FvHtml.CssColors.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/scene/FvHtml.Scene.ImageRefs.h"

#include <QRegularExpression>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;

// The block depth of a sheet after each character: braces outside strings and parentheses. One
// pass gives the depth at every rule's start.
QList<int> BlockDepths(const QString& ASheet)
{
  // One element more than the sheet has characters, so an index at the very end is valid and reads
  // 0.
  QList<int> depth(ASheet.size() + 1, 0);
  int braces = 0, parens = 0;
  QChar quote;
  for (qsizetype i = 0; i < ASheet.size(); ++i) {
    const QChar c = ASheet[i];
    if (!quote.isNull()) {
      // Skips the escaped character, so an escaped quote does not end the string and expose later
      // braces to the count.
      if (c == u'\\') {
        depth[i] = braces;
        if (++i < ASheet.size()) depth[i] = braces;
        continue;
      }
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++parens;
    } else if (c == u')') {
      if (parens > 0) --parens;
    } else if (parens == 0 && c == u'{') {
      ++braces;
    } else if (parens == 0 && c == u'}') {
      if (braces > 0) --braces;
    }
    depth[i] = braces;  // up to and including this character
  }
  return depth;
}

bool StyleRulesColor(const QString& AHtml, const QString& ASelector, TAlphaColor& AColor)
{
  const QString selector = ASelector.trimmed();
  if (selector.isEmpty()) return false;
  bool found = false;
  for (const TFvRegexMatch& block : CachedRegExMatches(AHtml, QStringLiteral("(?is)<style\\b[^>]*>(.*?)</style\\s*>"))) {
    // Comments go first, because a brace or quote inside one would upset both the depths and the
    // rule pattern.
    const QString sheet = CachedRegExReplace(block.Group(AHtml, 1), QStringLiteral("(?is)/\\*.*?\\*/"), QString());
    const QList<int> depth = BlockDepths(sheet);
    for (const TFvRegexMatch& rule : CachedRegExMatches(sheet, QStringLiteral("(?is)(?<selectors>[^{}]+)\\{(?<declarations>[^{}]*)\\}"))) {
      // A rule that starts inside an at-rule block such as @media does not apply to the page.
      if (depth[rule.Start] > 0) continue;
      bool applies = false;
      for (const QString& piece : rule.Group(sheet, 1).split(u','))
        if (piece.trimmed().compare(selector, Qt::CaseInsensitive) == 0) applies = true;
      if (!applies) continue;
      const QString declarations = rule.Group(sheet, 2);
      TAlphaColor color = 0;
      if (TryGetStyleDeclarationColor(declarations, QStringLiteral("background-color"), color) ||
          TryGetStyleDeclarationColor(declarations, QStringLiteral("background"), color)) {
        // The search goes on after a hit, so the last matching rule with a readable colour wins,
        // across all style blocks.
        AColor = color;
        found = true;
      }
    }
  }
  return found;
}

// Looks at the first tag with this quoted id only, ignoring case. The id is escaped so that its
// characters are matched literally.
bool ElementByIdColor(const QString& AHtml, const QString& AId, TAlphaColor& AColor)
{
  if (AId.trimmed().isEmpty()) return false;
  const TFvRegexMatch m = CachedRegExMatch(
      AHtml, QStringLiteral("(?is)<\\w+\\b[^>]*\\bid\\s*=\\s*[\"']") + QRegularExpression::escape(AId) + QStringLiteral("[\"'][^>]*>"));
  return m.Start >= 0 && TryGetTagBackground(m.Group(AHtml, 0), AColor);
}

// Accepts the first wrapper tag after the body tag only if nothing visible follows its end, since
// its colour then stands for the page.
bool WrapperColor(const QString& AHtml, TAlphaColor& AColor)
{
  const TFvRegexMatch m =
      CachedRegExMatch(AHtml, QStringLiteral("(?is)<body\\b[^>]*>.*?(<(?<tag>div|table|center|section|article)\\b[^>]*>)"));
  if (m.Start < 0 || m.Groups.size() < 3 || m.Groups[1].first < 0) return false;
  const qsizetype wrapperStart = m.Groups[1].first;
  const QString tag = m.Group(AHtml, 2).toLower();
  int open = 0;
  qsizetype wrapperEnd = -1;
  for (const TFvRegexMatch& t : CachedRegExMatches(AHtml, QStringLiteral("(?is)</?") + QRegularExpression::escape(tag) + QStringLiteral("\\b[^>]*>"))) {
    if (t.Start < wrapperStart) continue;
    // Counts nesting of the same tag name: a div holding another div gives 1, 2, 1, 0, and the 0
    // marks the wrapper's own end. Unbalanced tags never reach 0 and yield no colour.
    open += AHtml.mid(t.Start, 2) == u"</" ? -1 : 1;
    if (open == 0) {
      wrapperEnd = t.Start + t.Length;
      break;
    }
  }
  if (wrapperEnd < 0) return false;
  qsizetype bodyEnd = AHtml.toLower().indexOf(QStringLiteral("</body"));
  if (bodyEnd < 0) bodyEnd = AHtml.size();
  if (bodyEnd < wrapperEnd) return false;
  // Comments, spaces and "&nbsp;" do not count as content after the wrapper.
  QString rest = CachedRegExReplace(AHtml.mid(wrapperEnd, bodyEnd - wrapperEnd), QStringLiteral("(?is)<!--.*?-->"), QString());
  rest.remove(QStringLiteral("&nbsp;"), Qt::CaseInsensitive);
  if (!rest.trimmed().isEmpty()) return false;
  return TryGetTagBackground(m.Group(AHtml, 1), AColor);
}

}  // namespace

bool TryParseCssColor(const QString& AValue, TAlphaColor& AColor)
{
  // The parser reports failure only by returning the fallback, so two different fallbacks reveal
  // it. A real colour equal to one of them comes back the same from both calls and is accepted.
  const TAlphaColor a = ParseCssColorValue(AValue, 0x01234567), b = ParseCssColorValue(AValue, 0x89ABCDEF);
  if (a != b) return false;
  AColor = a;
  return true;
}

bool TryParseCssBackgroundColor(const QString& AValue, TAlphaColor& AColor)
{
  // The middle argument is the same in both calls, so only the last can make the results differ.
  const TAlphaColor a = ParseCssBackgroundColor(AValue, 0xFF000000, 0x01234567);
  const TAlphaColor b = ParseCssBackgroundColor(AValue, 0xFF000000, 0x89ABCDEF);
  if (a != b) return false;
  AColor = a;
  return true;
}

bool TryGetStyleDeclarationColor(const QString& AStyle, const QString& AProperty, TAlphaColor& AColor)
{
  const QString property = AProperty.toLower();
  for (const QString& piece : AStyle.split(u';')) {
    const qsizetype colon = piece.indexOf(u':');
    if (colon < 0) continue;
    if (piece.left(colon).trimmed().toLower() != property) continue;
    const QString value = piece.mid(colon + 1).trimmed();
    // The first declaration of the property decides; if its value cannot be parsed, later ones are
    // not tried.
    return property == u"background" ? TryParseCssBackgroundColor(value, AColor) : TryParseCssColor(value, AColor);
  }
  return false;
}

bool TryGetTagBackground(const QString& ATag, TAlphaColor& AColor)
{
  const QString bgcolor = TagAttributeValue(ATag, QStringLiteral("bgcolor"));
  // An unreadable bgcolor falls through to the style attribute.
  if (!bgcolor.isEmpty() && TryParseCssColor(bgcolor, AColor)) return true;
  const QString style = TagAttributeValue(ATag, QStringLiteral("style"));
  if (style.isEmpty()) return false;
  return TryGetStyleDeclarationColor(style, QStringLiteral("background-color"), AColor) ||
         TryGetStyleDeclarationColor(style, QStringLiteral("background"), AColor);
}

TAlphaColor DetectDocumentBackgroundColor(const QString& AHtml)
{
  TAlphaColor color = kWhite;
  const TFvRegexMatch body = CachedRegExMatch(AHtml, QStringLiteral("(?is)<body\\b[^>]*>"));
  // The order is the priority: a colour on the body tag hides any style rule, and the html rule
  // counts only after body and the cell and table ids gave nothing.
  if (body.Start >= 0 && TryGetTagBackground(body.Group(AHtml, 0), color)) return color;
  if (StyleRulesColor(AHtml, QStringLiteral("body"), color)) return color;
  if (ElementByIdColor(AHtml, QStringLiteral("bodyCell"), color)) return color;
  if (ElementByIdColor(AHtml, QStringLiteral("bodyTable"), color)) return color;
  if (StyleRulesColor(AHtml, QStringLiteral("#bodyCell"), color)) return color;
  if (StyleRulesColor(AHtml, QStringLiteral("#bodyTable"), color)) return color;
  if (StyleRulesColor(AHtml, QStringLiteral("html"), color)) return color;
  if (WrapperColor(AHtml, color)) return color;
  return kWhite;
}
