#include "html/layout/FvHtml.ImageCandidates.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.StyleText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Invariant decimal reading; false for anything that is not one number.
bool ReadNumber(const QString& AText, double& AValue) { return TryParseCssFloatText(AText, AValue); }

bool IsPicture(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement && HtmlSameText(ANode->TagName, u"picture"); }

// Candidate lists first, then single URLs, in the order given.
QString FromAttributes(const THtmlNode* AElement, std::initializer_list<const char16_t*> ALists,
                       std::initializer_list<const char16_t*> ASingles, float ATarget)
{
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

QString NumericPrefix(QStringView AText)
{
  qsizetype n = 0;
  while (n < AText.size() && ((AText[n].unicode() >= u'0' && AText[n].unicode() <= u'9') || AText[n] == u'.')) ++n;
  return AText.left(n).toString();
}

QString CleanImageUrl(const QString& AText)
{
  QString t = AText.trimmed();
  t.remove(u'\r').remove(u'\n').remove(u'\t');
  if (t.size() >= 2 && ((t.front() == u'"' && t.back() == u'"') || (t.front() == u'\'' && t.back() == u'\''))) t = t.mid(1, t.size() - 2);
  return t.trimmed();
}

float SizesSlotWidth(const QString& ASizes, float AViewport)
{
  if (ASizes.trimmed().isEmpty()) return 0;
  const float base = std::max(320.0f, AViewport);
  QString entry = ASizes.split(u',').last().trimmed();
  if (entry.isEmpty()) return 0;
  const qsizetype close = entry.indexOf(u')');
  if (close >= 0) entry = entry.mid(close + 1).trimmed();
  const QString n = NumericPrefix(entry);
  if (n.isEmpty()) return 0;
  double v = 0;
  if (entry.endsWith(u"vw", Qt::CaseInsensitive) || entry.endsWith(u'%')) {
    if (!ReadNumber(n, v)) v = 100;
    return std::max(1.0f, float(v) * base / 100);
  }
  if (entry.endsWith(u"px", Qt::CaseInsensitive) || !entry.contains(u' ')) {
    if (!ReadNumber(n, v)) v = 0;
    return std::max(1.0f, float(v));
  }
  return 0;
}

QString ChooseSrcsetCandidate(const QString& ASrcset, float ATarget)
{
  QString best;
  double bestScore = 1e30;
  for (const QString& entry : ASrcset.split(u',')) {
    const QString e = CleanImageUrl(entry);
    if (e.isEmpty()) continue;
    QString url, descriptor;
    for (const QString& piece : e.split(u' ')) {
      if (piece.trimmed().isEmpty()) continue;
      if (url.isEmpty()) url = CleanImageUrl(piece);
      else if (descriptor.isEmpty()) {
        descriptor = piece.trimmed();
        break;
      }
    }
    if (url.isEmpty()) continue;
    double density = 1, width = 0;
    const QString n = NumericPrefix(descriptor);
    if (!descriptor.isEmpty() && !n.isEmpty()) {
      double v = 0;
      if (descriptor.endsWith(u'x', Qt::CaseInsensitive)) density = std::max(0.1, ReadNumber(n, v) ? v : 1.0);
      else if (descriptor.endsWith(u'w', Qt::CaseInsensitive)) width = std::max(1.0, ReadNumber(n, v) ? v : 0.0);
    }
    double score;
    if (width > 0) {
      if (ATarget > 0 && width >= ATarget) score = width - ATarget;
      else if (ATarget > 0) score = ATarget - width + 100000;
      else score = width + 10000;
    } else {
      score = std::fabs(density - 1);
    }
    if (score < bestScore) {
      bestScore = score;
      best = url;
    }
  }
  return best;
}

QString PictureSourceUrl(const THtmlNode* APicture, float ATarget)
{
  if (!APicture) return {};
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
  if (target <= 0) target = SizesSlotWidth(AElement->Attr(u"sizes"), 600);
  if (target <= 0 && IsPicture(AElement)) {
    for (const auto& c : AElement->Children) {
      if (c->Kind != hnElement || !HtmlSameText(c->TagName, u"img")) continue;
      double w = 0;
      target = ReadNumber(c->Attr(u"width"), w) ? float(w) : 0;
      if (target <= 0) target = SizesSlotWidth(c->Attr(u"sizes"), 600);
      break;
    }
  }
  QString url;
  if (IsPicture(AElement)) url = PictureSourceUrl(AElement, target);
  else if (HtmlSameText(AElement->TagName, u"img") && IsPicture(AElement->Parent)) url = PictureSourceUrl(AElement->Parent, target);
  if (url.isEmpty())
    url = FromAttributes(AElement, {u"srcset", u"data-srcset"},
                         {u"data-src", u"data-lazy-src", u"data-actualsrc", u"data-original", u"data-orig-src", u"original", u"data-image",
                          u"data-url", u"data-fallback-src", u"data-src-retina", u"src"},
                         target);
  return url;
}
