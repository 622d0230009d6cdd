#include "platform/rtl/FvRtl.Links.h"

bool FvIsWebOrMailLink(const QString& AUri)
{
  // Control characters could smuggle a second address past the check.
  for (const QChar c : AUri)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return AUri.startsWith(u"http://", Qt::CaseInsensitive) || AUri.startsWith(u"https://", Qt::CaseInsensitive) ||
         AUri.startsWith(u"mailto:", Qt::CaseInsensitive);
}
