// Generated content: rules for ::before and ::after whose content is a string. The pseudo-element
// has no node of its own; the layout walk asks the sheet for the winning rule of each element.
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssText.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Selectors.h"

#include <algorithm>

using namespace FvCss;

namespace {

bool EndsWithNoCase(QStringView AText, QStringView AEnd)
{
  return AText.size() >= AEnd.size() && AText.right(AEnd.size()).compare(AEnd, Qt::CaseInsensitive) == 0;
}

bool IsHexDigit(QChar AChar)
{
  const char16_t c = AChar.unicode();
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// One quoted string at AText[AAt] (a quote), escapes read; APos ends past its closing quote.
bool ReadString(QStringView AText, qsizetype& APos, QString& AOut)
{
  const QChar quote = AText[APos++];
  while (APos < AText.size()) {
    const QChar c = AText[APos++];
    if (c == quote) return true;
    if (c != u'\\') {
      AOut += c;
      continue;
    }
    if (APos >= AText.size()) return false;
    // Up to six hex digits and one white space after them, or the character itself; an escaped
    // line break continues the string.
    qsizetype end = APos;
    while (end < AText.size() && end - APos < 6 && IsHexDigit(AText[end])) ++end;
    if (end > APos) {
      const uint code = AText.mid(APos, end - APos).toUInt(nullptr, 16);
      if (end < AText.size() && AText[end].isSpace()) ++end;
      APos = end;
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) AOut += QChar(0xFFFD);
      else AOut += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    } else if (AText[APos] != u'\n') {
      AOut += AText[APos++];
    } else {
      ++APos;
    }
  }
  return false;
}

// The address of a content value that is one url(...) token, quoted or not, perhaps followed by
// "/" and alternative text; empty for anything else (several images, image-set(), gradients).
QString ReadContentUrl(QStringView AValue)
{
  if (!AValue.startsWith(u"url(", Qt::CaseInsensitive)) return QString();
  qsizetype p = 4;
  while (p < AValue.size() && AValue[p].isSpace()) ++p;
  QString url;
  if (p < AValue.size() && (AValue[p] == u'"' || AValue[p] == u'\'')) {
    if (!ReadString(AValue, p, url)) return QString();
    while (p < AValue.size() && AValue[p].isSpace()) ++p;
    if (p >= AValue.size() || AValue[p] != u')') return QString();
  } else {
    const qsizetype close = AValue.indexOf(u')', p);
    if (close < 0) return QString();
    url = Trim(AValue.mid(p, close - p)).toString();
    p = close;
    if (url.contains(u'"') || url.contains(u'\'') || url.contains(u'(') || url.contains(QChar(u' '))) return QString();
  }
  const QStringView rest = Trim(AValue.mid(p + 1));
  if (!rest.isEmpty() && !rest.startsWith(u'/')) return QString();
  return url.trimmed();
}

}  // namespace

bool SplitGeneratedSelector(const QString& ASelector, QString& AElement, bool& AAfter)
{
  const QStringView s = Trim(ASelector);
  for (const bool after : {false, true}) {
    const QStringView name = after ? u":after" : u":before";
    if (!EndsWithNoCase(s, name)) continue;
    QStringView head = s.left(s.size() - name.size());
    if (head.endsWith(u':')) head.chop(1);
    // Nothing left, white space before the colons or a combinator at the end: any element.
    const bool spaced = !head.isEmpty() && head.back().isSpace();
    const QStringView rest = Trim(head);
    const bool bare = rest.isEmpty() || spaced || rest.endsWith(u'>') || rest.endsWith(u'+') || rest.endsWith(u'~');
    AElement = !bare ? rest.toString() : rest.isEmpty() ? QStringLiteral("*") : rest.toString() + QStringLiteral(" *");
    AAfter = after;
    return true;
  }
  return false;
}

bool ReadCssContentStrings(QStringView ABlock, QString& AText, bool* AStrings, QString* AUrl)
{
  bool found = false;
  qsizetype i = 0;
  const qsizetype n = ABlock.size();
  while (i < n) {
    // One declaration: up to a semicolon outside strings and parentheses.
    qsizetype end = i, depth = 0;
    while (end < n) {
      const QChar c = ABlock[end];
      if (c == u'"' || c == u'\'') {
        QString skip;
        ReadString(ABlock, end, skip);
        continue;
      }
      if (c == u'\\') end += 2;
      else {
        if (c == u'(') ++depth;
        else if (c == u')' && depth > 0) --depth;
        else if (c == u';' && depth == 0) break;
        ++end;
      }
    }
    const QStringView decl = ABlock.mid(i, std::min(end, n) - i);
    i = end + 1;
    const qsizetype colon = decl.indexOf(u':');
    if (colon < 0 || Trim(decl.left(colon)).compare(u"content", Qt::CaseInsensitive) != 0) continue;
    QStringView value = Trim(decl.mid(colon + 1));
    if (EndsWithNoCase(value, u"!important")) value = Trim(value.left(value.size() - 10));
    // Strings side by side; anything else shows nothing here.
    QString text;
    bool strings = !value.isEmpty();
    for (qsizetype p = 0; p < value.size() && strings;) {
      if (value[p].isSpace()) {
        ++p;
        continue;
      }
      if (value[p] != u'"' && value[p] != u'\'') strings = false;
      else strings = ReadString(value, p, text);
    }
    found = true;
    AText = strings ? text : QString();
    if (AStrings) *AStrings = strings;
    if (AUrl) *AUrl = strings ? QString() : ReadContentUrl(value);
  }
  return found;
}

void THtmlCssStylesheet::AddGeneratedRule(const THtmlCssGeneratedRule& ARule)
{
  FGeneratedRules << ARule;
  if (!ARule.Content.isEmpty()) FGeneratesContent[ARule.After] = true;
  if (ARule.EmptyString) FGeneratesEmptyBox[ARule.After] = true;
  if (!ARule.ContentUrl.isEmpty()) FGeneratesImage[ARule.After] = true;
}

namespace {

// False when the subject compound cannot match ANode; true when it may (the full selector decides).
bool SubjectMayMatch(const THtmlCssGeneratedRule& ARule, const THtmlNode* ANode)
{
  auto tag = [&] { return ANode->TagName.compare(ARule.SubjectTag, Qt::CaseInsensitive) == 0; };
  auto cls = [&] { return HasClassToken(ANode->Attr(u"class"), ARule.SubjectClass); };
  auto id = [&] { return ANode->Attr(u"id").compare(ARule.SubjectId, Qt::CaseInsensitive) == 0; };
  switch (ARule.SubjectKind) {
  case mskTag: return tag();
  case mskClass: return cls();
  case mskId: return id();
  case mskTagClass: return tag() && cls();
  case mskTagId: return tag() && id();
  default: return true;
  }
}

}  // namespace

QList<const THtmlCssGeneratedRule*> THtmlCssStylesheet::MatchGeneratedRules(const THtmlNode* ANode, bool AAfter) const
{
  if (!FGeneratesContent[AAfter]) return {};
  return MatchGeneratedBoxRules(ANode, AAfter);
}

QList<const THtmlCssGeneratedRule*> THtmlCssStylesheet::MatchGeneratedBoxRules(const THtmlNode* ANode, bool AAfter) const
{
  QList<const THtmlCssGeneratedRule*> out;
  if (!(FGeneratesContent[AAfter] || FGeneratesEmptyBox[AAfter] || FGeneratesImage[AAfter]) || !ANode || ANode->Kind != hnElement)
    return out;
  for (const THtmlCssGeneratedRule& r : FGeneratedRules)
    if (r.After == AAfter && SubjectMayMatch(r, ANode) && MatchesCssSelector(r.Element, ANode)) out << &r;
  // Stable: equal specificities keep their source order.
  std::stable_sort(out.begin(), out.end(), [](const auto* A, const auto* B) { return A->Specificity < B->Specificity; });
  return out;
}
