#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include "html/css/FvHtml.CssDefaults.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QFont>
#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

bool IsBidiControl(char16_t AChar)
{
  return AChar == 0x200E || AChar == 0x200F || AChar == 0x061C || (AChar >= 0x202A && AChar <= 0x202E) ||
         (AChar >= 0x2066 && AChar <= 0x2069);
}

QString WithoutBidiControls(QStringView AText)
{
  QString Out;
  Out.reserve(AText.size());
  for (const QChar C : AText)
    if (!IsBidiControl(C.unicode())) Out += C;
  return Out;
}

// A CSS family list ("Segoe UI", Arial, sans-serif) as Qt's family list and style hint.
void ApplyFamilyList(QFont& AFont, const QString& AFamily)
{
  QStringList Families;
  for (QString Name : AFamily.split(u',', Qt::SkipEmptyParts)) {
    Name = Name.trimmed();
    if (Name.size() >= 2 && (Name.front() == u'"' || Name.front() == u'\'') && Name.back() == Name.front())
      Name = Name.mid(1, Name.size() - 2).trimmed();
    if (Name.isEmpty()) continue;
    const QString Lower = Name.toLower();
    if (Lower == u"serif") AFont.setStyleHint(QFont::Serif);
    else if (Lower == u"sans-serif" || Lower == u"system-ui") AFont.setStyleHint(QFont::SansSerif);
    else if (Lower == u"monospace") AFont.setStyleHint(QFont::Monospace);
    else if (Lower == u"cursive") AFont.setStyleHint(QFont::Cursive);
    else if (Lower == u"fantasy") AFont.setStyleHint(QFont::Fantasy);
    Families << (Lower == u"system-ui" ? QStringLiteral("sans-serif") : Name);
  }
  if (Families.isEmpty()) Families << QStringLiteral("sans-serif");
  AFont.setFamilies(Families);
}

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Qt sizes fonts in whole pixels, so a run is shaped at a multiple of its CSS size and the
// widths scaled back: unhinted advances scale linearly, and fractional sizes stay exact.
// Sizes and spacings from style data may be anything: a size that is no positive finite number
// measures as 16 px, one beyond any screen as 10000 px; a spacing that is not finite as none.
constexpr float kMaxFontSize = 10000;
float SaneFontSize(float AFontSize)
{
  return std::isfinite(AFontSize) && AFontSize > 0 ? std::min(AFontSize, kMaxFontSize) : 16.0f;
}
float SaneSpacing(float ASpacing)
{
  return std::isfinite(ASpacing) ? std::clamp(ASpacing, -kMaxFontSize, kMaxFontSize) : 0.0f;
}

int MeasureScale(float AFontSize)
{
  return std::clamp(int(4096 / std::max(AFontSize, 1.0f)), 1, 64);
}

// The family of a CSS family list for a text; Qt reaches its Debian stand-in through the
// substitutions installed at start.
QString MeasureFamilyFor(const QString& AFamily, QStringView AText)
{
  const QString Resolved = ResolveFontFamilyForText(AFamily, AText);
  return Resolved.trimmed().isEmpty() ? AFamily : Resolved;
}

QFont ScaledMeasureFont(const QString& AFamily, float AFontSize, bool ABold, bool AItalic, float ALetterSpacing,
                        int AScale)
{
  QFont Font;
  ApplyFamilyList(Font, AFamily);
  Font.setPixelSize(std::max(1, int(std::lround((AFontSize > 0 ? AFontSize : 16.0f) * AScale))));
  Font.setBold(ABold);
  Font.setItalic(AItalic);
  // Design advances, not grid-fitted ones, so widths follow the size as in a browser.
  Font.setHintingPreference(QFont::PreferNoHinting);
  Font.setStyleStrategy(QFont::PreferOutline);
  if (ALetterSpacing != 0) Font.setLetterSpacing(QFont::AbsoluteSpacing, qreal(ALetterSpacing) * AScale);
  return Font;
}

}  // namespace

QString HtmlResolvedMeasureFamily(const QString& AFamily, bool ABold, bool AItalic, QStringView AText)
{
  if (!HaveGuiApplication()) return QString();
  QString Family = QFontInfo(ScaledMeasureFont(MeasureFamilyFor(AFamily, AText), 16, ABold, AItalic, 0, 1)).family();
  // Qt names the foundry when several provide a family ("Nimbus Sans [urw]"); fontconfig does not.
  if (Family.endsWith(u']')) {
    const qsizetype Open = Family.lastIndexOf(u" [");
    if (Open > 0) Family.truncate(Open);
  }
  return Family;
}

float THtmlQtTextMeasure::MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                                 const QString& AFontFamily, float ALetterSpacing,
                                                 THtmlTextDirectionKind ADirection) const
{
  if (AText.isEmpty() || !HaveGuiApplication()) return 0;
  const QString Text = WithoutBidiControls(AText);
  if (Text.isEmpty()) return 0;
  const float Size = SaneFontSize(AFontSize);
  const int Scale = MeasureScale(Size);
  const QFont Font = ScaledMeasureFont(MeasureFamilyFor(AFontFamily, Text), Size, (AStyles & hfsBold) != 0,
                                       (AStyles & hfsItalic) != 0, SaneSpacing(ALetterSpacing), Scale);
  QTextOption Option;
  Option.setWrapMode(QTextOption::NoWrap);
  if (ADirection == mtdLtr) Option.setTextDirection(Qt::LeftToRight);
  else if (ADirection == mtdRtl) Option.setTextDirection(Qt::RightToLeft);
  Option.setUseDesignMetrics(true);
  const float Width = float(QFontMetricsF(Font).horizontalAdvance(Text, Option) / Scale);
  return std::isfinite(Width) ? Width : 0.0f;
}

float THtmlQtTextMeasure::MeasureTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic,
                                           const QString& AFamily, float ALetterSpacing) const
{
  const THtmlFontStyles Styles = THtmlFontStyles((ABold ? hfsBold : 0) | (AItalic ? hfsItalic : 0));
  return MeasureShapedTextWidth(AText, AFontSize, Styles, AFamily, ALetterSpacing, mtdAuto);
}

const THtmlQtTextMeasure& HtmlTextMeasure()
{
  static const THtmlQtTextMeasure Measure;
  return Measure;
}

void InstallHtmlTextServices()
{
  InstallHtmlFontServices();
  SetHtmlTextMeasurer(&HtmlTextMeasure());
  SetFormControlTextMeasure([](const QString& AText, float AFontSize, const QString& AFamily) {
    return HtmlTextMeasure().MeasureTextWidth(AText, AFontSize, false, false, AFamily, 0);
  });
}
