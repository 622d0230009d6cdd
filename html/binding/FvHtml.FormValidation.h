#pragma once
// The value rules of form controls: sanitising by input type, reading number, date and time
// values as numbers, e-mail, URL and colour checks and step mismatch. Free routines without
// state; any thread; nothing raises for any input.

#include <QString>
#include <QStringView>

#include <cstdint>

enum THtmlViewerFormValidityFlag {
  hfvValueMissing, hfvTypeMismatch, hfvPatternMismatch, hfvTooLong, hfvTooShort,
  hfvRangeUnderflow, hfvRangeOverflow, hfvStepMismatch, hfvBadInput, hfvCustomError
};

// A set of validity flags; empty means valid.
struct THtmlViewerFormValidity {
  uint16_t Bits = 0;
  bool Has(THtmlViewerFormValidityFlag AFlag) const { return (Bits >> int(AFlag)) & 1u; }
  void Include(THtmlViewerFormValidityFlag AFlag) { Bits = uint16_t(Bits | (1u << int(AFlag))); }
  bool Empty() const { return Bits == 0; }
  bool operator==(const THtmlViewerFormValidity&) const = default;
};

QString StripAsciiWhitespace(QStringView AText);
QString SanitizeEmailValue(const QString& AValue, bool AMultiple);
QString SanitizeInputValue(const QString& AInputType, const QString& AValue, const QString& AMinText,
                           const QString& AMaxText, bool AMultiple);
bool ParseFloatingPointNumber(QStringView AText, double& ANumber);
bool ParseInputNumber(const QString& AInputType, QStringView AText, double& ANumber);
// The general number format of range values: 15 significant digits, exponent form at the ends.
QString FormatFormNumber(double AValue);
bool IsValidColorValue(QStringView AText);
bool IsValidEmailAddress(QStringView AText);
bool IsValidEmailValue(const QString& AValue, bool AMultiple);
bool IsValidAbsoluteUrl(const QString& AText);
bool HasStepMismatch(const QString& AInputType, const QString& AStepText, double AValue, double AStepBase);

bool IsNumberLikeInputType(QStringView AType);
bool IsTextLikeInputType(QStringView AType);
bool IsLengthCheckedInputType(QStringView AType);
bool IsReadOnlyApplicableInputType(QStringView AType);
bool IsRequiredApplicableInputType(QStringView AType);
