/*
 * Builds and reads back the page list of a rendered report and writes it as indented text for
 * diagnostics. Pages are appended by AddPage and reached through the bounds check in GetPage,
 * which ResolvedPage also passes before it copies the page and lets the resolver complete that
 * copy.
 */
#include "app/report/ombReport.Rendering.DisplayList.h"

#include "platform/rtl/FvRtl.Format.h"

QString ZrDrawKindKey(TzrDrawKind A)
{
  static const char* const kKeys[] = {"rect", "line", "text", "image", "ellipse", "polygon"};
  // An out-of-range value would read past the key table, so it is reported as a rectangle.
  if (A < zdkRect || A > zdkPolygon) A = zdkRect;
  return QString::fromLatin1(kKeys[A]);
}

QString TzrRenderedPage::Dump() const
{
  QString out = FvFormat("page %d %d x %d\r\n", {Number, qint64(Width), qint64(Height)});
  for (const TzrDrawItem& item : Items) {
    out += FvFormat("  %s %s %d,%d %dx%d", {ZrDrawKindKey(item.Kind), item.Source, qint64(item.Left), qint64(item.Top),
                                             qint64(item.Width), qint64(item.Height)});
    switch (item.Kind) {
    case zdkText:
      out += FvFormat(" \"%s\" %s %s%s%s%s %s",
                      {item.Text, item.FontFamily, FvFormatFixed(item.FontSize, 1), item.Bold ? " bold" : "",
                       item.Italic ? " italic" : "", item.Underline ? " underline" : "", ZrHAlignKey(item.Align)});
      break;
    case zdkPolygon:
      out += FvFormat(" %d points%s", {qint64(item.Points.size()), item.Closed ? " closed" : ""});
      break;
    case zdkImage:
      out += FvFormat(" %d bytes %s", {qint64(item.ImageData.size()), ZrImageModeKey(item.ImageMode)});
      break;
    default:
      if (item.LineStyle != lsSolid) out += u' ' + ZrLineStyleKey(item.LineStyle);
      break;
    }
    out += QStringLiteral("\r\n");
  }
  return out;
}

TzrRenderedPage& TzrRenderedReport::AddPage(TzrLength AWidth, TzrLength AHeight)
{
  // Count() is taken before the page is stored, so the first page gets number 1. Each page has its
  // own allocation, so a reference returned here stays valid when later pages make the vector
  // grow.
  FPages.push_back(std::make_unique<TzrRenderedPage>(AWidth, AHeight, Count() + 1));
  return *FPages.back();
}

TzrRenderedPage& TzrRenderedReport::GetPage(int AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    throw EzrError(FvFormat("Listenindex außerhalb des gültigen Bereichs (%d)", {AIndex}));
  return *FPages[size_t(AIndex)];
}

const TzrRenderedPage& TzrRenderedReport::GetPage(int AIndex) const
{
  return const_cast<TzrRenderedReport*>(this)->GetPage(AIndex);
}

QString TzrRenderedReport::Dump() const
{
  QString out;
  for (const auto& page : FPages) out += page->Dump();
  return out;
}

TzrRenderedPage TzrRenderedReport::ResolvedPage(int AIndex) const
{
  // A copy: image data filled in by the resolver goes away with it and the stored page stays
  // light.
  TzrRenderedPage page = GetPage(AIndex);
  if (FResolver) FResolver(AIndex, page);
  return page;
}
