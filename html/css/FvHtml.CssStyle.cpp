#include "html/css/FvHtml.CssStyle.h"

void THtmlResolvedStyle::ReconcileMinMaxWidth()
{
  if (MinWidthPx > 0 && MaxWidthPx > 0 && MinWidthPx > MaxWidthPx) MaxWidthPx = MinWidthPx;
}

void DefaultResolvedStyle(THtmlResolvedStyle& AStyle)
{
  AStyle = THtmlResolvedStyle();
}

THtmlResolvedStyle DefaultResolvedStyle()
{
  return THtmlResolvedStyle();
}
