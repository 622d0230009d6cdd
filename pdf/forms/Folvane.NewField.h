#pragma once
// A field to be created: a plain record the form designer, the field detection and the XFA
// layout fill in and the field creation turns into an AcroForm field with its widget.
// Owns nothing; copied freely.

#include "pdf/forms/Folvane.Fields.h"

#include <QString>
#include <QStringList>

#include <cstdint>

enum TpdfFieldCalc { fcNone, fcSum, fcProduct, fcAverage, fcMin, fcMax };
enum TpdfFieldButton { fbNone, fbReset, fbPrint };

struct TpdfNewField {
  QString Name;  // partial name; no "."
  TpdfFieldType FieldType = ftText;
  int32_t PageIndex = 0;
  TpdfRect Rect;
  QString Tooltip;
  bool Required = false;
  bool ReadOnly = false;
  bool Multiline = false;
  bool Password = false;
  bool Editable = false;
  int32_t MaxLen = 0;  // 0 or less: none
  bool Comb = false;
  bool Borderless = false;  // no border and background colours
  QString Value;
  QStringList Options;
  QString ExportValue;  // check boxes and radio buttons: the on state
  double FontSize = 0;  // 0 or less: automatic
  int32_t Alignment = 0;
  TpdfFieldCalc Calc = fcNone;
  QStringList CalcFields;
  int32_t Decimals = -1;  // below 0: no number format
  QString Currency;
  QString Caption;
  TpdfFieldButton Button = fbNone;

  static TpdfNewField Create(TpdfFieldType AType, const QString& AName, int32_t APage, const TpdfRect& ARect)
  {
    TpdfNewField f;
    f.FieldType = AType;
    f.Name = AName;
    f.PageIndex = APage;
    f.Rect = ARect;
    return f;
  }
};
