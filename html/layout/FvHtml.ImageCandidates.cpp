/*
 * Picks the one URL an image element is to load, and turns an inline svg element into a data URL.
 * ChooseImageSourceUrl settles a target width first, then asks the picture's sources and last the
 * element's own attributes. Both go through FromAttributes, where srcset lists are scored by
 * ChooseSrcsetCandidate and plain URLs are only cleaned. An empty string means "nothing found"
 * throughout and sends the caller on to its next choice; a width of 0 does the same for sizes.
 * InlineSvgImageUrl stands apart and shares no state with the rest.
 */
#include "html/layout/FvHtml.ImageCandidates.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Serializer.h"
#include "html/dom/FvHtml.StyleText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// More markup than an icon or a chart holds is not drawn.
constexpr qsizetype kMaxInlineSvgChars = 512 * 1024;

// Invariant decimal reading; false for anything that is not one number.
bool ReadNumber(const QString& AText, double& AValue) { return TryParseCssFloatText(AText, AValue); }

bool IsPicture(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement && HtmlSameText(ANode->TagName, u"picture"); }

// Candidate lists first, then single URLs, in the order given.
QString FromAttributes(const THtmlNode* AElement, std::initializer_list<const char16_t*> ALists,
                       std::initializer_list<const char16_t*> ASingles, float ATarget)
{
  // A list that yields no URL falls through to the next, so data-srcset counts only when srcset
  // gives nothing.
  for (const char16_t* name : ALists) {
    const QString url = ChooseSrcsetCandidate(AElement->Attr(name), ATarget);
    if (!url.isEmpty()) return url;
  }
  for (const char16_t* name : ASingles) {
    const QString url = CleanImageUrl(AElement->Attr(name));
    if (!url.isEmpty()) return url;
  }
  return {};
}

}  // namespace

// Takes the leading digits and dots: "1.5x" gives "1.5", "-2x" gives an empty text. Several dots
// pass, so callers still have to check the result of ReadNumber.
QString NumericPrefix(QStringView AText)
{
  qsizetype n = 0;
  while (n < AText.size() && ((AText[n].unicode() >= u'0' && AText[n].unicode() <= u'9') || AText[n] == u'.')) ++n;
  return AText.left(n).toString();
}

QString CleanImageUrl(const QString& AText)
{
  // Tabs and line breaks go from inside the URL too, while inner spaces stay. One matching pair of
  // quotes is stripped; the size test keeps a lone quote from counting as both ends.
  QString t = AText.trimmed();
  t.remove(u'\r').remove(u'\n').remove(u'\t');
  if (t.size() >= 2 && ((t.front() == u'"' && t.back() == u'"') || (t.front() == u'\'' && t.back() == u'\''))) t = t.mid(1, t.size() - 2);
  return t.trimmed();
}

// Reads the last entry of a sizes list, the one that by the syntax carries no media condition.
// With a viewport of 600, "(max-width: 500px) 480px, 50vw" gives 300. A result of 0 means that no
// width could be read.
float SizesSlotWidth(const QString& ASizes, float AViewport)
{
  if (ASizes.trimmed().isEmpty()) return 0;
  const float base = std::max(320.0f, AViewport);
  QString entry = ASizes.split(u',').last().trimmed();
  if (entry.isEmpty()) return 0;
  // Whatever stands up to the first closing parenthesis is cut off, so a condition before the
  // length does not hide its number.
  const qsizetype close = entry.indexOf(u')');
  if (close >= 0) entry = entry.mid(close + 1).trimmed();
  const QString n = NumericPrefix(entry);
  if (n.isEmpty()) return 0;
  double v = 0;
  if (entry.endsWith(u"vw", Qt::CaseInsensitive) || entry.endsWith(u'%')) {
    if (!ReadNumber(n, v)) v = 100;
    // The floor of 1 keeps a width that was read apart from the 0 that stands for none.
    return std::max(1.0f, float(v) * base / 100);
  }
  if (entry.endsWith(u"px", Qt::CaseInsensitive) || !entry.contains(u' ')) {
    if (!ReadNumber(n, v)) v = 0;
    return std::max(1.0f, float(v));
  }
  return 0;
}

namespace {

bool IsSrcsetSpace(QChar AChar) { return AChar == u' ' || AChar == u'\t' || AChar == u'\f'; }

// The candidates of a srcset text in the browsers' reading: a URL runs to white space and may
// hold commas (data URLs), only commas that end it are dropped; descriptors are separated by
// white space and end at a comma outside parentheses. Line breaks are removed first, as
// lazy-loading markup wraps long URLs. Calls AVisit(url, first descriptor) per candidate.
template <typename F>
void ForEachSrcsetCandidate(const QString& ASrcset, F&& AVisit)
{
  // This local copy backs the views handed to AVisit, so they are valid only during the call; a
  // visitor must copy what it keeps.
  QString text = ASrcset;
  text.remove(u'\r').remove(u'\n');
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && (IsSrcsetSpace(text[i]) || text[i] == u',')) ++i;
    if (i >= n) break;
    const qsizetype urlStart = i;
    while (i < n && !IsSrcsetSpace(text[i])) ++i;
    qsizetype urlEnd = i;
    QStringView descriptor;
    // The URL holds at least one character that is no comma, as the skipping loop stopped on it,
    // so the index is valid and the trimming cannot empty it. A comma at its end closes the
    // candidate without a descriptor: "a.png, b.png 2x" visits a.png with none, then b.png with
    // 2x.
    if (text[urlEnd - 1] == u',') {
      while (urlEnd > urlStart && text[urlEnd - 1] == u',') --urlEnd;
    } else {
      bool inParens = false, ended = false;
      qsizetype tokenStart = -1;
      // The step still runs after the closing comma is seen, so the next candidate starts behind
      // it. Commas inside parentheses do not end the candidate.
      for (; i < n && !ended; ++i) {
        const QChar c = text[i];
        if (inParens) {
          if (c == u')') inParens = false;
          continue;
        }
        if (IsSrcsetSpace(c) || c == u',') {
          // Only the first descriptor is kept: "a.png 640w 480h" reports 640w.
          if (tokenStart >= 0 && descriptor.isEmpty()) descriptor = QStringView(text).mid(tokenStart, i - tokenStart);
          tokenStart = -1;
          ended = c == u',';
          continue;
        }
        if (tokenStart < 0) tokenStart = i;
        if (c == u'(') inParens = true;
      }
      // The last descriptor has no separator behind it and is taken here, at the end of the text.
      if (!ended && tokenStart >= 0 && descriptor.isEmpty()) descriptor = QStringView(text).mid(tokenStart, n - tokenStart);
    }
    AVisit(QStringView(text).mid(urlStart, urlEnd - urlStart), descriptor);
  }
}

// Fills at most one of density, width and height, by the descriptor's last letter: "2x", "640w" or
// "480h". Without a leading number all three keep their defaults.
THtmlSrcsetCandidate ReadCandidate(QStringView ARawUrl, QStringView ADescriptor)
{
  THtmlSrcsetCandidate c;
  c.Url = CleanImageUrl(ARawUrl.toString());
  const QString n = NumericPrefix(ADescriptor);
  if (ADescriptor.isEmpty() || n.isEmpty()) return c;
  double v = 0;
  // The floors keep a density or width positive, which ChooseSrcsetCandidate relies on to tell
  // width candidates from the others.
  if (ADescriptor.endsWith(u'x', Qt::CaseInsensitive)) c.Density = std::max(0.1, ReadNumber(n, v) ? v : 1.0);
  else if (ADescriptor.endsWith(u'w', Qt::CaseInsensitive)) c.Width = std::max(1.0, ReadNumber(n, v) ? v : 0.0);
  else if (ADescriptor.endsWith(u'h', Qt::CaseInsensitive) && ReadNumber(n, v)) c.Height = v;
  return c;
}

}  // namespace

// Keeps the order of the text and any duplicates; candidates whose URL is empty after cleaning are
// dropped.
QList<THtmlSrcsetCandidate> ReadSrcsetCandidates(const QString& ASrcset)
{
  QList<THtmlSrcsetCandidate> out;
  ForEachSrcsetCandidate(ASrcset, [&](QStringView ARawUrl, QStringView ADescriptor) {
    THtmlSrcsetCandidate c = ReadCandidate(ARawUrl, ADescriptor);
    if (!c.Url.isEmpty()) out.append(std::move(c));
  });
  return out;
}

QString ChooseSrcsetCandidate(const QString& ASrcset, float ATarget)
{
  QString best;
  // The lowest score wins. For a target of 600, 800w scores 200, 1200w scores 600 and 400w scores
  // 100200, so 800w is taken. The 100000 puts widths below the target behind those that reach it,
  // up to very large sizes; if none reaches it, the widest wins. Without a target the narrowest
  // width wins.
  double bestScore = 1e30;
  ForEachSrcsetCandidate(ASrcset, [&](QStringView ARawUrl, QStringView ADescriptor) {
    THtmlSrcsetCandidate c = ReadCandidate(ARawUrl, ADescriptor);
    if (c.Url.isEmpty()) return;
    // A height alone says nothing of the density: 1x, as without a descriptor.
    const double density = c.Density > 0 ? c.Density : 1, width = c.Width;
    double score;
    if (width > 0) {
      if (ATarget > 0 && width >= ATarget) score = width - ATarget;
      else if (ATarget > 0) score = ATarget - width + 100000;
      else score = width + 10000;
    } else {
      // Without a width the density nearest to 1x wins: of 1x and 2x the scores are 0 and 1.
      score = std::fabs(density - 1);
    }
    // The strict comparison lets the earlier candidate win a tie.
    if (score < bestScore) {
      bestScore = score;
      best = std::move(c.Url);
    }
  });
  return best;
}

QString PictureSourceUrl(const THtmlNode* APicture, float ATarget)
{
  if (!APicture) return {};
  // Looks at direct children only, and the first source that yields a URL ends the search.
  for (const auto& c : APicture->Children) {
    if (c->Kind != hnElement || !HtmlSameText(c->TagName, u"source")) continue;
    const QString url = FromAttributes(c.get(), {u"srcset", u"data-srcset"},
                                       {u"data-src", u"data-lazy-src", u"data-actualsrc", u"data-original", u"data-orig-src",
                                        u"data-fallback-src", u"src"},
                                       ATarget);
    if (!url.isEmpty()) return url;
  }
  return {};
}

QString ChooseImageSourceUrl(const THtmlNode* AElement, float ATarget)
{
  if (!AElement || AElement->Kind != hnElement) return {};
  float target = ATarget;
  // The caller's width goes first, then the element's own sizes, read against a fixed viewport of
  // 600.
  if (target <= 0) target = SizesSlotWidth(AElement->Attr(u"sizes"), 600);
  if (target <= 0 && IsPicture(AElement)) {
    for (const auto& c : AElement->Children) {
      if (c->Kind != hnElement || !HtmlSameText(c->TagName, u"img")) continue;
      double w = 0;
      target = ReadNumber(c->Attr(u"width"), w) ? float(w) : 0;
      if (target <= 0) target = SizesSlotWidth(c->Attr(u"sizes"), 600);
      // Only the first img child is asked, even when it gives no width either.
      break;
    }
  }
  QString url;
  // The sources of a picture go before the element's own attributes, whether the call comes with
  // the picture or with an img directly inside it.
  if (IsPicture(AElement)) url = PictureSourceUrl(AElement, target);
  else if (HtmlSameText(AElement->TagName, u"img") && IsPicture(AElement->Parent)) url = PictureSourceUrl(AElement->Parent, target);
  if (url.isEmpty())
    url = FromAttributes(AElement, {u"srcset", u"data-srcset"},
                         {u"data-src", u"data-lazy-src", u"data-actualsrc", u"data-original", u"data-orig-src", u"original", u"data-image",
                          u"data-url", u"data-fallback-src", u"data-src-retina", u"src"},
                         target);
  return url;
}

QString InlineSvgImageUrl(const THtmlNode* ASvg, const THtmlSvgPaint& ARoot, const THtmlSvgPaintOf& APaintOf)
{
  if (!ASvg || ASvg->Kind != hnElement || !HtmlSameText(ASvg->TagName, u"svg")) return {};
  // Written afresh as XML (the parsed tree need not keep its source), depth first with an
  // explicit stack; the cap bounds the text, so the depth with it.
  QString xml;
  // An element goes on the stack twice, once to open it with the paint of its parent and once to
  // write its end tag.
  struct TStep {
    const THtmlNode* Node;
    bool Close;
    THtmlSvgPaint Parent;  // the parent's paint (for the root: what the page hands in)
  };
  std::vector<TStep> stack{{ASvg, false, ARoot}};
  while (!stack.empty()) {
    if (xml.size() > kMaxInlineSvgChars) return {};
    // Copied, not referenced: the entry is popped at once and later pushes may move the storage.
    const TStep step = stack.back();
    stack.pop_back();
    const THtmlNode* n = step.Node;
    if (step.Close) {
      xml += QLatin1String("</") + n->TagName + u'>';
      continue;
    }
    if (n->Kind == hnText) {
      xml += EscapeHtmlText(n->Text);
      continue;
    }
    // Nodes other than text and elements, such as comments, are left out.
    if (n->Kind != hnElement) continue;
    xml += u'<' + n->TagName;
    if (n == ASvg) {
      // On its own the markup needs the namespaces the HTML parser gave it.
      if (!n->FindAttribute(u"xmlns")) xml += QLatin1String(" xmlns=\"http://www.w3.org/2000/svg\"");
      if (!n->FindAttribute(u"xmlns:xlink")) xml += QLatin1String(" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    }
    // The root takes the paint handed in as it is. Without APaintOf a child carries its parent's
    // paint on unchanged, so no fill or stroke is added for it below.
    THtmlSvgPaint paint = n == ASvg || !APaintOf ? step.Parent : APaintOf(n, step.Parent);
    if (const THtmlAttribute* own = n->FindAttribute(u"color"); own && !own->Value.trimmed().isEmpty() &&
                                                                 own->Value.trimmed().compare(u"currentcolor", Qt::CaseInsensitive) != 0)
      paint.Color = own->Value.trimmed();
    // The page's paint where it is the element's own (or reaches the root from outside).
    const bool root = n == ASvg;
    // A fill equal to the parent's is not repeated, as SVG inherits it: under a red parent a red
    // child gets nothing, a blue one gets its own attribute. The stroke follows the same rule.
    const QString fill = !paint.Fill.isEmpty() && (root || paint.Fill != step.Parent.Fill) ? paint.Fill : QString();
    const QString stroke = !paint.Stroke.isEmpty() && (root || paint.Stroke != step.Parent.Stroke) ? paint.Stroke : QString();
    // The image is drawn outside the page and cannot inherit its text color, so currentcolor is
    // replaced by the known color while there is one.
    auto spelled = [&](QString AValue) {
      if (!paint.Color.isEmpty()) AValue.replace(QLatin1String("currentcolor"), paint.Color, Qt::CaseInsensitive);
      return AValue;
    };
    for (const THtmlAttribute& a : n->Attributes) {
      // The element's own attribute gives way to the paint written below; the same name twice
      // would not be well-formed XML.
      if ((!fill.isEmpty() && a.Name.compare(u"fill", Qt::CaseInsensitive) == 0) ||
          (!stroke.isEmpty() && a.Name.compare(u"stroke", Qt::CaseInsensitive) == 0))
        continue;
      const QString value = a.Name.compare(u"color", Qt::CaseInsensitive) == 0 ? a.Value : spelled(a.Value);
      xml += u' ' + a.Name + QLatin1String("=\"") + EscapeHtmlAttribute(value) + u'"';
    }
    if (!fill.isEmpty()) xml += QLatin1String(" fill=\"") + EscapeHtmlAttribute(spelled(fill)) + u'"';
    if (!stroke.isEmpty()) xml += QLatin1String(" stroke=\"") + EscapeHtmlAttribute(spelled(stroke)) + u'"';
    xml += u'>';
    // The end tag goes on first and the children in reverse, so they come off in document order
    // with the end tag after them.
    stack.push_back({n, true, {}});
    for (size_t k = n->Children.size(); k-- > 0;) stack.push_back({n->Children[k].get(), false, paint});
  }
  return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(xml.toUtf8().toBase64());
}
