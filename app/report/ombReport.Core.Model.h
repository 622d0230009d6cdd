#pragma once
// The report definition model. Every element (report, page, band, object) describes its
// editable state as a property sheet: ordered rows with a stored key, a German caption and
// category, a kind, the value in its stored text form (independent of the user's locale) and a
// display text. Elements apply a new value text through SetProperty, which checks it with the
// readers below; a reader raises EzrError whose message starts with the row's caption.
// Captions stay German here; they are translated where they are shown.

#include "app/report/ombReport.Core.Types.h"

#include <QString>
#include <QStringList>

#include <vector>

enum TzrPropertyKind {
  pkReadOnly, pkText, pkName, pkLength, pkNumber, pkBool, pkColor, pkEnum, pkFont, pkImage, pkEvent, pkDialog,
  pkExpression
};

struct TzrProperty {
  QString Key;
  QString Caption;
  QString Category;
  TzrPropertyKind Kind = pkReadOnly;
  QString Value;
  QString Display;
  QStringList Options;
  QStringList OptionCaptions;
  double MinValue = 0;
  double MaxValue = 0;

  static TzrProperty Make(const QString& AKey, const QString& ACaption, const QString& AValue);
  static TzrProperty ReadOnly(const QString& ACategory, const QString& AKey, const QString& ACaption,
                              const QString& AValue);
  static TzrProperty Text(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AValue);
  static TzrProperty Event(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AValue);
  static TzrProperty Name(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AValue);
  static TzrProperty Length(const QString& ACategory, const QString& AKey, const QString& ACaption, TzrLength AValue,
                            TzrLength AMin, TzrLength AMax);
  static TzrProperty Number(const QString& ACategory, const QString& AKey, const QString& ACaption, double AValue,
                            double AMin, double AMax, const QString& AUnit);
  static TzrProperty Bool(const QString& ACategory, const QString& AKey, const QString& ACaption, bool AValue);
  static TzrProperty Color(const QString& ACategory, const QString& AKey, const QString& ACaption, TzrColor AValue);
  static TzrProperty Enum(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AValue,
                          const QStringList& AOptions, const QStringList& AOptionCaptions);
  static TzrProperty Font(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AFamily);
  static TzrProperty Image(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AValue,
                           const QString& ADisplay);
  static TzrProperty Dialog(const QString& ACategory, const QString& AKey, const QString& ACaption, const QString& AValue,
                            const QString& ADisplay);
  static TzrProperty Expression(const QString& ACategory, const QString& AKey, const QString& ACaption,
                                const QString& AValue);
};

using TzrPropertyList = std::vector<TzrProperty>;

// Texts. Lengths and the display of numbers follow the user's number format (QLocale()); stored
// values never do.
QString ZrLengthText(TzrLength AValue);           // "12,5 mm"
QString ZrBoolText(bool AValue);                  // "true" / "false"
QString ZrNumberText(double AValue);              // shortest, up to 15 digits, point: "12.5"
void ZrLineStyleOptions(QStringList& AKeys, QStringList& ACaptions);

// Readers: the value text of a row, or EzrError naming ACaption.
TzrLength ZrReadLength(const QString& AText, const QString& ACaption);
double ZrReadNumber(const QString& AText, const QString& ACaption);
bool ZrReadBool(const QString& AText, const QString& ACaption);
TzrColor ZrReadColor(const QString& AText, const QString& ACaption);
TzrLineStyle ZrReadLineStyle(const QString& AText, const QString& ACaption);
QString ZrReadRoutineName(const QString& AText, const QString& ACaption);
// The length when it lies within the bounds; otherwise EzrError "…: erlaubt sind … bis …".
TzrLength ZrCheckRange(TzrLength AValue, TzrLength AMin, TzrLength AMax, const QString& ACaption);

// Conditional formatting of a text object: a rule that changes its look when its condition holds.
struct TzrHighlight {
  QString Condition;
  bool SetColor = false;
  TzrColor Color = kZrOpaqueBlack;
  bool SetFill = false;
  TzrColor FillColor = 0xFFFFFFFFu;
  bool SetFont = false;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Hide = false;

  static TzrHighlight Create(const QString& ACondition);
};

enum TzrParameterType { ptText, ptInteger, ptNumber, ptDate, ptBoolean };

// A report parameter the user is asked for.
struct TzrReportParameter {
  QString Name;
  QString Caption;
  TzrParameterType ParamType = ptText;
  QString DefaultValue;
  QStringList Options;
  bool Required = false;
};

// The two lists as stored in their dialog rows: a compact JSON array (characters outside ASCII
// escaped), the empty text for an empty list. Reading raises EzrError on the first problem and
// returns nothing then.
QString ZrHighlightsToJson(const std::vector<TzrHighlight>& ARules);
std::vector<TzrHighlight> ZrHighlightsFromJson(const QString& AText);
QString ZrParametersToJson(const std::vector<TzrReportParameter>& AParameters);
std::vector<TzrReportParameter> ZrParametersFromJson(const QString& AText);
QString ZrParameterTypeKey(TzrParameterType AType);
bool ZrParseParameterType(const QString& AText, TzrParameterType& AType);
// A typed value in its stored form (integers as digits, numbers with a point, dates
// "yyyy-mm-dd", Booleans "true"/"false"), or EzrError naming the parameter.
QString ZrNormalizeParameterValue(const TzrReportParameter& AParameter, const QString& AValue);
