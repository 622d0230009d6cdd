#pragma once
// The display list of everything the report engine prints or previews: a rendered report is an
// ordered list of pages, each an ordered list of draw items placed in micrometres. Plain values,
// no fonts or canvases. A report is built by one producer and then only read; one thread at a
// time. GetPage raises EzrError for an index outside the pages.

#include "app/report/ombReport.Core.Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TzrLengthPoint {
  TzrLength X = 0;
  TzrLength Y = 0;
  static TzrLengthPoint Create(TzrLength AX, TzrLength AY) { return {AX, AY}; }
  bool operator==(const TzrLengthPoint&) const = default;
};

enum TzrDrawKind { zdkRect, zdkLine, zdkText, zdkImage, zdkEllipse, zdkPolygon };

QString ZrDrawKindKey(TzrDrawKind A);

// A cleared item is a rectangle with transparent colours: it draws nothing.
struct TzrDrawItem {
  TzrDrawKind Kind = zdkRect;
  TzrLength Left = 0, Top = 0, Width = 0, Height = 0;
  TzrColor FillColor = 0;
  TzrColor StrokeColor = 0;
  TzrLength StrokeWidth = 0;
  TzrLineStyle LineStyle = lsSolid;
  TzrLength CornerRadius = 0;
  QString Text;
  QString FontFamily;
  double FontSize = 0;
  bool Bold = false, Italic = false, Underline = false;
  TzrColor TextColor = 0;
  TzrHAlign Align = haLeft;
  TzrVAlign VAlign = vaTop;
  bool WordWrap = false;
  QString Source;
  QByteArray ImageData;
  TzrImageMode ImageMode = imStretch;
  TzrTextDirection TextDirection = tdLeftToRight;
  QString Hyperlink;
  QString Anchor;
  std::vector<TzrLengthPoint> Points;
  bool Closed = false;
  bool RichText = false;
  float Rotation = 0;
  float Transparency = 0;
};

class TzrRenderedPage {
public:
  TzrRenderedPage(TzrLength AWidth, TzrLength AHeight, int ANumber) : Width(AWidth), Height(AHeight), Number(ANumber) {}

  TzrLength Width;
  TzrLength Height;
  int Number;
  std::vector<TzrDrawItem> Items;  // drawing order: later items paint over earlier ones

  void Add(const TzrDrawItem& AItem) { Items.push_back(AItem); }
  void Add(TzrDrawItem&& AItem) { Items.push_back(std::move(AItem)); }
  // Diagnostic text form, lines ending in CR LF.
  QString Dump() const;
};

// Fills the heavy parts (image data) of a copy of page AIndex just before it is drawn, so that a
// report of many page images need not hold them all at once.
using TzrPageResolver = std::function<void(int AIndex, TzrRenderedPage& APage)>;

class TzrRenderedReport {
public:
  explicit TzrRenderedReport(QString ATitle = {}) : Title(std::move(ATitle)) {}

  QString Title;
  QStringList Warnings;

  int Count() const noexcept { return int(FPages.size()); }
  // A new page numbered Count + 1; the report keeps ownership.
  TzrRenderedPage& AddPage(TzrLength AWidth, TzrLength AHeight);
  // Raises EzrError outside 0..Count-1.
  TzrRenderedPage& GetPage(int AIndex);
  const TzrRenderedPage& GetPage(int AIndex) const;
  QString Dump() const;

  void SetResolver(TzrPageResolver AResolver) { FResolver = std::move(AResolver); }
  bool HasResolver() const noexcept { return bool(FResolver); }
  const TzrPageResolver& Resolver() const noexcept { return FResolver; }
  // The page as it is drawn: a copy completed by the resolver, or the page itself without one.
  // Raises EzrError outside the pages and what the resolver raises.
  TzrRenderedPage ResolvedPage(int AIndex) const;

private:
  std::vector<std::unique_ptr<TzrRenderedPage>> FPages;
  TzrPageResolver FResolver;
};
