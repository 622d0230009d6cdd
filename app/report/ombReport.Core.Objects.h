#pragma once
// Shape, check-box and barcode objects (settings only; nothing here draws them) and the
// registry of report object classes with their groups. The registry holds the built-in classes
// from its first use on, so no start-up order matters; it is filled and read on one thread.

#include "app/report/ombReport.Core.Model.Elements.h"

enum TzrShapeKind {
  skEllipse, skTriangle, skRightTriangle, skDiamond, skPentagon, skHexagon, skOctagon, skStar, skArrowRight,
  skArrowLeft, skArrowUp, skArrowDown
};
enum TzrCheckStyle { cksCheck, cksCross, cksFilled };
enum TzrBarcodeType { btCode128, btGs1_128, btCode39, btEan13, btEan8, btUpcA, btItf, btItf14, btQr };
enum TzrQrLevel { qlL, qlM, qlQ, qlH };

// A key with its caption, in value order.
struct TzrChoice {
  const char* Key;
  const char* Caption;
};

// The index of the key that the trimmed text names (ASCII case ignored); otherwise EzrError
// "<label>: unbekannter Wert "<text>".".
int ZrReadChoice(const QString& AText, const TzrChoice* AChoices, int ACount, const QString& ALabel);
template <size_t N>
int ZrReadChoice(const QString& AText, const TzrChoice (&AChoices)[N], const QString& ALabel)
{
  return ZrReadChoice(AText, AChoices, int(N), ALabel);
}
// An Enum row over the choices.
TzrProperty ZrChoiceRow(const QString& ACategory, const QString& AKey, const QString& ACaption, int AValue,
                        const TzrChoice* AChoices, int ACount);
template <size_t N>
TzrProperty ZrChoiceRow(const QString& ACategory, const QString& AKey, const QString& ACaption, int AValue,
                        const TzrChoice (&AChoices)[N])
{
  return ZrChoiceRow(ACategory, AKey, ACaption, AValue, AChoices, int(N));
}

extern const TzrChoice kZrShapeKinds[12];
extern const TzrChoice kZrCheckStyles[3];
extern const TzrChoice kZrBarcodeTypes[9];
extern const TzrChoice kZrQrLevels[4];

class TzrShapeObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("shape"); }
  static QString ClassTypeCaption() { return QStringLiteral("Form"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrShapeObject>(); }

  TzrShapeKind Kind = skEllipse;
  TzrColor FillColor = 0x00FFFFFFu;
  TzrColor StrokeColor = kZrOpaqueBlack;
  TzrLength StrokeWidth = 300;
  TzrLineStyle StrokeStyle = lsSolid;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
};

class TzrCheckBoxObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("checkbox"); }
  static QString ClassTypeCaption() { return QStringLiteral("Kontrollkästchen"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrCheckBoxObject>(); }

  QString Value = QStringLiteral("Ja");
  TzrCheckStyle CheckStyle = cksCheck;
  TzrColor MarkColor = kZrOpaqueBlack;
  TzrColor FillColor = 0x00FFFFFFu;
  TzrColor BorderColor = kZrOpaqueBlack;
  TzrLength BorderWidth = 300;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
};

class TzrBarcodeObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("barcode"); }
  static QString ClassTypeCaption() { return QStringLiteral("Strichcode"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrBarcodeObject>(); }

  QString Text = QStringLiteral("4006381333931");
  TzrBarcodeType BarcodeType = btEan13;
  TzrQrLevel QrLevel = qlM;
  bool ShowText = true;
  TzrColor BarColor = kZrOpaqueBlack;
  TzrColor FillColor = 0x00FFFFFFu;
  QString FontFamily = QStringLiteral("Roboto");
  double FontSize = 8;
  bool QuietZone = true;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
};

// The report object classes a designer offers, each with a group, in registration order: the
// shape, check-box and barcode classes, then the data objects.
class TzrObjectRegistry {
public:
  TzrObjectRegistry() = delete;
  // A class already registered keeps its place and group.
  static void RegisterClass(TzrObjectClass AClass, const QString& AGroup);
  static TzrObjectClass FindByKey(const QString& AKey);
  static bool IsRegistered(TzrObjectClass AClass);
  static std::vector<TzrObjectClass> Classes();
  static QString GroupOf(TzrObjectClass AClass);
};
