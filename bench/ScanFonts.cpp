// deps: fv_pdf_render
// The first scan of the installed-font index: every face under fontconfig's font directories.
//   ScanFonts
#include "platform/fonts/FvFonts.SystemFonts.h"

#include <cstdio>

int main()
{
  TFvSystemFonts index;
  const size_t faces = index.Faces().size();
  std::printf("%zu faces, %lld families\n", faces, static_cast<long long>(index.Families().size()));
  return faces > 0 ? 0 : 1;
}
