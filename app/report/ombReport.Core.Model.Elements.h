#pragma once
// The named parts of a report definition: pages hold bands in kind order, bands hold printable
// objects in z-order. Each element edits itself through its property sheet (SetProperty raises
// EzrError and changes nothing on a bad value) and tells its report about changes. A report
// (ombReport.Core.Model.Report.h) owns the pages and names every element; a page owns its bands,
// a band its objects. Pointers handed out are borrowed. One thread at a time.

#include "app/report/ombReport.Core.Model.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class TzrReport;
class TzrBand;
class TzrPage;
class TzrObject;

// Length limit of the model: 5 m.
inline constexpr TzrLength kZrMaxModelLength = 5'000'000;
// A watermark image read from a file larger than this is refused.
inline constexpr qint64 kZrMaxImageFileBytes = 64 * 1024 * 1024;

using TzrKeyValueList = std::vector<std::pair<QString, QString>>;

class TzrElement {
public:
  virtual ~TzrElement();
  TzrElement(const TzrElement&) = delete;
  TzrElement& operator=(const TzrElement&) = delete;

  const QString& Name() const { return FName; }
  TzrReport* Report() const { return FReport; }
  bool IsInherited() const { return FBaseValues != nullptr; }

  virtual QString TypeKey() const = 0;
  virtual QString TypeCaption() const = 0;
  // Appends the element's rows to AList.
  virtual void GetProperties(TzrPropertyList& AList) const;
  // False for a key the element does not show; EzrError for a bad value.
  virtual bool SetProperty(const QString& AKey, const QString& AValue);
  virtual QString DisplayText() const;
  // Keys the render copy carries beside the core attributes.
  virtual QStringList StoredExtKeys() const { return {}; }

  QString GetPropertyValue(const QString& AKey) const;
  void NotifyChanged();

  // Base-report inheritance: a snapshot of the values as the base report had them.
  void MarkInherited();
  void ClearInheritance();
  bool BaseValue(const QString& AKey, QString& AValue) const;
  bool IsOverridden(const QString& AKey) const;
  void GetOverrides(TzrKeyValueList& AList) const;
  bool ResetToBase(const QString& AKey);

protected:
  TzrElement() = default;

private:
  friend class TzrReport;
  QString FName;
  TzrReport* FReport = nullptr;
  std::unique_ptr<std::map<QString, QString>> FBaseValues;
};

// A class of printable objects, as the registry and the report create them.
struct TzrObjectClassInfo {
  QString TypeKey;
  QString TypeCaption;
  std::unique_ptr<TzrObject> (*Create)();
};
using TzrObjectClass = const TzrObjectClassInfo*;

// The class record of T (T has static ClassTypeKey and ClassTypeCaption).
template <class T>
TzrObjectClass ZrObjectClass()
{
  static const TzrObjectClassInfo info{T::ClassTypeKey(), T::ClassTypeCaption(),
                                       []() -> std::unique_ptr<TzrObject> { return std::make_unique<T>(); }};
  return &info;
}

class TzrObject : public TzrElement {
public:
  TzrBand* Band() const { return FBand; }
  virtual TzrObjectClass ClassRef() const = 0;
  QString TypeKey() const override { return ClassRef()->TypeKey; }
  QString TypeCaption() const override { return ClassRef()->TypeCaption; }

  TzrLength Left() const { return FLeft; }
  TzrLength Top() const { return FTop; }
  TzrLength Width() const { return FWidth; }
  TzrLength Height() const { return FHeight; }
  bool Visible() const { return FVisible; }
  const QString& OnBeforePrint() const { return FOnBeforePrint; }
  void SetLeft(TzrLength A);
  void SetTop(TzrLength A);
  void SetWidth(TzrLength A);  // below 0 gives 0
  void SetHeight(TzrLength A);
  void SetVisible(bool A);
  void SetOnBeforePrint(const QString& A) { FOnBeforePrint = A; }
  void SetBounds(TzrLength ALeft, TzrLength ATop, TzrLength AWidth, TzrLength AHeight);

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  // Every editable row of ASource that this object knows; the name stays.
  void AssignProperties(const TzrObject& ASource);

protected:
  TzrObject() = default;
  void AddBeforePrintProperty(TzrPropertyList& AList) const;

private:
  friend class TzrBand;
  TzrBand* FBand = nullptr;
  TzrLength FLeft = 0;
  TzrLength FTop = 0;
  TzrLength FWidth = 0;
  TzrLength FHeight = 0;
  bool FVisible = true;
  QString FOnBeforePrint;
};

class TzrTextObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("text"); }
  static QString ClassTypeCaption() { return QStringLiteral("Textfeld"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrTextObject>(); }

  const QString& Text() const { return FText; }
  void SetText(const QString& A);  // notifies
  QString FontFamily = QStringLiteral("Roboto");
  double FontSize = 10;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TzrColor Color = kZrOpaqueBlack;
  TzrHAlign Align = haLeft;
  TzrVAlign VAlign = vaCenter;
  bool WordWrap = true;
  TzrColor FillColor = 0x00FFFFFFu;
  TzrBorderSides BorderSides;
  TzrColor BorderColor = kZrOpaqueBlack;
  TzrLength BorderWidth = 200;
  TzrLineStyle BorderStyle = lsSolid;
  TzrLength PaddingLeft = 0;
  TzrLength PaddingTop = 0;
  TzrLength PaddingRight = 0;
  TzrLength PaddingBottom = 0;
  bool CanGrow = false;
  bool CanShrink = false;
  QString DisplayFormat;
  TzrTextDirection TextDirection = tdLeftToRight;
  QString Hyperlink;
  QString Anchor;
  bool Html = false;
  std::vector<TzrHighlight> Highlights;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
  QStringList StoredExtKeys() const override { return {QStringLiteral("highlights")}; }

private:
  QString FText;
};

class TzrLineObject : public TzrObject {
public:
  static QString ClassTypeKey() { return QStringLiteral("line"); }
  static QString ClassTypeCaption() { return QStringLiteral("Linie"); }
  TzrObjectClass ClassRef() const override { return ZrObjectClass<TzrLineObject>(); }

  TzrLength Thickness = 300;
  TzrColor Color = kZrOpaqueBlack;
  TzrLineStyle Style = lsSolid;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
};

class TzrBand : public TzrElement {
public:
  TzrBand() = default;
  ~TzrBand() override;
  static QString ClassTypeKey() { return QStringLiteral("band"); }
  QString TypeKey() const override { return ClassTypeKey(); }
  QString TypeCaption() const override { return QStringLiteral("Band"); }

  TzrPage* Page() const { return FPage; }
  TzrBandKind Kind() const { return FKind; }
  // Resets what the new kind does not offer and moves the band within its page.
  void SetKind(TzrBandKind AKind);
  TzrLength Height() const { return FHeight; }
  void SetHeight(TzrLength A);  // at least 2 mm; notifies

  bool Visible = true;
  bool StartNewPage = false;
  QString DataSource;
  QString Condition;
  QString Filter;
  bool AllowSplit = false;
  QString ParentBand;
  bool KeepTogether = false;
  bool KeepWithData = true;
  QString OnBeforePrint;
  QString OnAfterPrint;
  QString Sort;
  int32_t Columns = 1;
  TzrLength ColumnWidth = 0;
  TzrLength ColumnGap = 0;

  int Count() const { return int(FObjects.size()); }
  // EzrError outside 0..Count-1.
  TzrObject* GetObject(int AIndex) const;
  // A new object named by the report (a new name when AName is empty), 40 × 6 mm at 0, 0.
  TzrObject* AddObject(TzrObjectClass AClass, const QString& AName = {});
  template <class T>
  T* AddObject(const QString& AName = {})
  {
    return static_cast<T*>(AddObject(ZrObjectClass<T>(), AName));
  }
  void RemoveObject(TzrObject* AObject);
  int IndexOf(const TzrObject* AObject) const;
  bool MoveObject(TzrObject* AObject, int ADelta);
  TzrObject* DuplicateObject(TzrObject* AObject, TzrLength AOffset);

  bool HasDataSource() const;
  bool HasParentBand() const;
  bool CanStartNewPage() const;

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
  QStringList StoredExtKeys() const override;

private:
  friend class TzrPage;
  friend class TzrReport;
  TzrPage* FPage = nullptr;
  TzrBandKind FKind = bkReportTitle;
  TzrLength FHeight = 0;
  std::vector<std::unique_ptr<TzrObject>> FObjects;
};

class TzrPage : public TzrElement {
public:
  TzrPage() = default;
  ~TzrPage() override;
  static QString ClassTypeKey() { return QStringLiteral("page"); }
  QString TypeKey() const override { return ClassTypeKey(); }
  QString TypeCaption() const override { return QStringLiteral("Seite"); }

  TzrLength Width() const { return FWidth; }
  TzrLength Height() const { return FHeight; }
  void SetWidth(TzrLength A) { SetSize(A, FHeight); }
  void SetHeight(TzrLength A) { SetSize(FWidth, A); }
  const QString& Paper() const { return FPaper; }
  void SetPaper(const QString& AKey) { SetPaperSize(AKey, FOrientation); }
  TzrOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TzrOrientation A);
  TzrLength MarginLeft() const { return FMarginLeft; }
  TzrLength MarginTop() const { return FMarginTop; }
  TzrLength MarginRight() const { return FMarginRight; }
  TzrLength MarginBottom() const { return FMarginBottom; }

  QString WatermarkText;
  double WatermarkFontSize = 72;
  TzrColor WatermarkColor = 0x30C00000u;
  double WatermarkAngle = 45;
  bool WatermarkFront = false;
  QByteArray WatermarkImage;
  double WatermarkOpacity = 25;
  bool Subreport = false;

  void SetSize(TzrLength AWidth, TzrLength AHeight);
  void UpdatePaperFromSize();
  void SetPaperSize(const QString& AKey, TzrOrientation AOrientation);
  void SetMargins(TzrLength ALeft, TzrLength ATop, TzrLength ARight, TzrLength ABottom);
  void CheckMargins(TzrLength ALeft, TzrLength ATop, TzrLength ARight, TzrLength ABottom) const;
  TzrLength ContentWidth() const { return FWidth - FMarginLeft - FMarginRight; }
  TzrLength ContentHeight() const { return FHeight - FMarginTop - FMarginBottom; }
  bool HasWatermark() const;

  int Count() const { return int(FBands.size()); }
  // EzrError outside 0..Count-1.
  TzrBand* GetBand(int AIndex) const;
  TzrBand* AddBand(TzrBandKind AKind, TzrLength AHeight, const QString& AName = {});
  void RemoveBand(TzrBand* ABand);
  int IndexOf(const TzrBand* ABand) const;
  bool MoveBand(TzrBand* ABand, int ADelta);

  void GetProperties(TzrPropertyList& AList) const override;
  bool SetProperty(const QString& AKey, const QString& AValue) override;
  QString DisplayText() const override;
  QStringList StoredExtKeys() const override;

private:
  friend class TzrBand;
  friend class TzrReport;
  // Where a band of AKind goes: after the last band whose kind is not greater.
  size_t InsertIndexFor(TzrBandKind AKind) const;

  TzrLength FWidth = 210000;
  TzrLength FHeight = 297000;
  QString FPaper = QStringLiteral("a4");
  TzrOrientation FOrientation = orPortrait;
  TzrLength FMarginLeft = 15000;
  TzrLength FMarginTop = 15000;
  TzrLength FMarginRight = 15000;
  TzrLength FMarginBottom = 15000;
  std::vector<std::unique_ptr<TzrBand>> FBands;
};
