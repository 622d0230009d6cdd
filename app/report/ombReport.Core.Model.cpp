#include "app/report/ombReport.Core.Model.h"

#include "app/report/ombReport.Core.Expressions.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// The user's number format without group separators, as the patterns "0.0" and "0.##" write.
QLocale UserFormat()
{
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

TzrProperty Row(const QString& ACategory, const QString& AKey, const QString& ACaption, TzrPropertyKind AKind,
                const QString& AValue, const QString& ADisplay)
{
  TzrProperty p;
  p.Category = ACategory;
  p.Key = AKey;
  p.Caption = ACaption;
  p.Kind = AKind;
  p.Value = AValue;
  p.Display = ADisplay;
  return p;
}

}  // namespace

TzrProperty TzrProperty::Make(const QString& AKey, const QString& ACaption, const QString& AValue)
{
  return Row(QStringLiteral("Allgemein"), AKey, ACaption, pkReadOnly, AValue, AValue);
}

TzrProperty TzrProperty::ReadOnly(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                  const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkReadOnly, AValue, AValue);
}

TzrProperty TzrProperty::Text(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkText, AValue, AValue);
}

TzrProperty TzrProperty::Event(const QString& ACategory, const QString& AKey, const QString& ACaption,
                               const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkEvent, AValue, AValue);
}

TzrProperty TzrProperty::Name(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkName, AValue, AValue);
}

TzrProperty TzrProperty::Length(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                TzrLength AValue, TzrLength AMin, TzrLength AMax)
{
  TzrProperty p = Row(ACategory, AKey, ACaption, pkLength, QString::number(AValue), ZrLengthText(AValue));
  p.MinValue = double(AMin);
  p.MaxValue = double(AMax);
  return p;
}

TzrProperty TzrProperty::Number(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                double AValue, double AMin, double AMax, const QString& AUnit)
{
  // "0.##": at most two decimals, none written when they are zero.
  QString display = UserFormat().toString(AValue, 'f', 2);
  const QString point = UserFormat().decimalPoint();
  if (display.contains(point)) {
    while (display.endsWith(u'0')) display.chop(1);
    if (display.endsWith(point)) display.chop(point.size());
  }
  if (display == u"-0") display = QStringLiteral("0");
  if (!AUnit.isEmpty()) display += u' ' + AUnit;
  TzrProperty p = Row(ACategory, AKey, ACaption, pkNumber, ZrNumberText(AValue), display);
  p.MinValue = AMin;
  p.MaxValue = AMax;
  return p;
}

TzrProperty TzrProperty::Bool(const QString& ACategory, const QString& AKey, const QString& ACaption, bool AValue)
{
  return Row(ACategory, AKey, ACaption, pkBool, ZrBoolText(AValue), AValue ? QStringLiteral("Ja") : QStringLiteral("Nein"));
}

TzrProperty TzrProperty::Color(const QString& ACategory, const QString& AKey, const QString& ACaption, TzrColor AValue)
{
  const QString text = ZrColorToText(AValue);
  return Row(ACategory, AKey, ACaption, pkColor, text, text);
}

TzrProperty TzrProperty::Enum(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue, const QStringList& AOptions, const QStringList& AOptionCaptions)
{
  const qsizetype at = AOptions.indexOf(AValue);
  const QString display = at >= 0 && at < AOptionCaptions.size() ? AOptionCaptions[at] : AValue;
  TzrProperty p = Row(ACategory, AKey, ACaption, pkEnum, AValue, display);
  p.Options = AOptions;
  p.OptionCaptions = AOptionCaptions;
  return p;
}

TzrProperty TzrProperty::Font(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AFamily)
{
  return Row(ACategory, AKey, ACaption, pkFont, AFamily, AFamily);
}

TzrProperty TzrProperty::Image(const QString& ACategory, const QString& AKey, const QString& ACaption,
                               const QString& AValue, const QString& ADisplay)
{
  return Row(ACategory, AKey, ACaption, pkImage, AValue, ADisplay);
}

TzrProperty TzrProperty::Dialog(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                const QString& AValue, const QString& ADisplay)
{
  return Row(ACategory, AKey, ACaption, pkDialog, AValue, ADisplay);
}

TzrProperty TzrProperty::Expression(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                    const QString& AValue)
{
  return Row(ACategory, AKey, ACaption, pkExpression, AValue, AValue);
}

QString ZrLengthText(TzrLength AValue)
{
  return UserFormat().toString(double(AValue) / 1000.0, 'f', 1) + QStringLiteral(" mm");
}

QString ZrBoolText(bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); }

QString ZrNumberText(double AValue) { return ZrGeneralNumberText(AValue, u'.'); }

void ZrLineStyleOptions(QStringList& AKeys, QStringList& ACaptions)
{
  AKeys.clear();
  ACaptions.clear();
  for (TzrLineStyle s : {lsSolid, lsDash, lsDot, lsDashDot}) {
    AKeys << ZrLineStyleKey(s);
    ACaptions << ZrLineStyleCaption(s);
  }
}

TzrLength ZrReadLength(const QString& AText, const QString& ACaption)
{
  bool ok = false;
  const qlonglong value = AText.trimmed().toLongLong(&ok);
  if (!ok) throw EzrError(FvFormat("%s: \"%s\" ist keine gültige Länge.", {ACaption, AText}));
  return value;
}

double ZrReadNumber(const QString& AText, const QString& ACaption)
{
  static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  const QString text = AText.trimmed();
  bool ok = pattern.match(text).hasMatch();
  const double value = ok ? QLocale::c().toDouble(text, &ok) : 0;
  if (!ok || !std::isfinite(value)) throw EzrError(FvFormat("%s: \"%s\" ist keine gültige Zahl.", {ACaption, AText}));
  return value;
}

bool ZrReadBool(const QString& AText, const QString& ACaption)
{
  if (AText.compare(u"true", Qt::CaseInsensitive) == 0) return true;
  if (AText.compare(u"false", Qt::CaseInsensitive) == 0) return false;
  throw EzrError(FvFormat("%s: \"%s\" ist kein Ja/Nein-Wert.", {ACaption, AText}));
}

TzrColor ZrReadColor(const QString& AText, const QString& ACaption)
{
  TzrColor color = kZrOpaqueBlack;
  if (!ZrTextToColor(AText.trimmed(), color))
    throw EzrError(FvFormat("%s: \"%s\" ist keine gültige Farbe (#AARRGGBB).", {ACaption, AText}));
  return color;
}

TzrLineStyle ZrReadLineStyle(const QString& AText, const QString& ACaption)
{
  TzrLineStyle style = lsSolid;
  if (!ZrParseLineStyle(AText, style)) throw EzrError(FvFormat("%s: unbekannter Linienstil \"%s\".", {ACaption, AText}));
  return style;
}

QString ZrReadRoutineName(const QString& AText, const QString& ACaption)
{
  const QString text = AText.trimmed();
  if (text.isEmpty()) return text;
  bool ok = text[0].isLetter() || text[0] == u'_';
  for (qsizetype i = 1; ok && i < text.size(); ++i) ok = text[i].isLetter() || text[i].isDigit() || text[i] == u'_';
  if (!ok) throw EzrError(FvFormat("%s: \"%s\" ist kein gültiger Routinenname.", {ACaption, text}));
  return text;
}

TzrLength ZrCheckRange(TzrLength AValue, TzrLength AMin, TzrLength AMax, const QString& ACaption)
{
  if (AValue < AMin || AValue > AMax)
    throw EzrError(FvFormat("%s: erlaubt sind %s bis %s.", {ACaption, ZrLengthText(AMin), ZrLengthText(AMax)}));
  return AValue;
}
