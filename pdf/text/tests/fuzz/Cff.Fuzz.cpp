// libFuzzer harness of CFF programs and their Type 2 charstrings. The first byte picks the
// form of the rest: raw CFF data, or charstrings and subroutines (parts split at byte 15, a
// reserved operator) assembled into a valid name-keyed or CID-keyed font, so that the
// interpreter is reached at once. Opening fails only with the font error; lookups never
// raise; every outline is a well-formed path.
#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/tests/Cff.TestFonts.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Points a path's verbs call for must match the points it holds.
void CheckPath(const TpdfPath& APath)
{
  int points = 0;
  for (int i = 0; i < APath.VerbCount; ++i) points += APath.Verbs[size_t(i)] == pvCurve ? 3 : APath.Verbs[size_t(i)] == pvClose ? 0 : 1;
  if (points != APath.PointCount || (APath.VerbCount > 0 && APath.Verbs[0] != pvMove)) std::abort();
}

QByteArray Assemble(const QByteArray& AParts, bool ACid)
{
  TcCff f;
  f.Cid = ACid;
  QList<QByteArray> parts = AParts.split('\x0f');
  TcFontDict fd;
  fd.NominalWidth = 500;
  fd.DefaultWidth = 250;
  // Glyph names A, acute, a, dieresis, B, ... so that accented characters find their parts.
  static const int kSids[] = {34, 125, 66, 131, 35, 67, 126, 36};
  QByteArray charset(1, '\0');
  for (qsizetype i = 0; i < parts.size() && i < 600; ++i) {
    switch (i % 3) {
      case 0: f.CharStrings.push_back(parts[i]); break;
      case 1: fd.Subrs.push_back(parts[i]); break;
      default: f.GSubrs.push_back(parts[i]); break;
    }
  }
  if (f.CharStrings.empty()) f.CharStrings.push_back(QByteArray());
  for (size_t g = 1; g < f.CharStrings.size(); ++g) {
    const int sid = ACid ? int(g) * 3 : kSids[(g - 1) % std::size(kSids)];
    charset.append(char(sid >> 8));
    charset.append(char(sid & 0xFF));
  }
  f.CharsetData = charset;
  f.FontDicts = {fd, fd};
  if (ACid) {
    f.FDSelectData = QByteArray(1, '\0');
    for (size_t g = 0; g < f.CharStrings.size(); ++g) f.FDSelectData.append(char(g & 1));
  }
  return f.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 20)) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
  QByteArray font;
  switch (Data[0] % 3) {
    case 0: font = rest; break;
    case 1: font = Assemble(rest, false); break;
    default: font = Assemble(rest, true); break;
  }
  std::unique_ptr<TpdfCffProgram> prog;
  try {
    prog = std::make_unique<TpdfCffProgram>(font);
  } catch (const EpdfFontError&) {
    return 0;
  }
  const int glyphs = std::min(prog->GlyphCount(), 300);
  TpdfPath path;
  for (int g = -1; g <= glyphs; ++g) {
    if (prog->GlyphPath(g, path)) CheckPath(path);
    (void)prog->Advance(g);
    (void)prog->GlyphName(g);
  }
  for (int c = -1; c <= 256; ++c) {
    const int g = prog->GidByCode(c);
    if (g >= 0 && prog->GlyphPath(g, path)) CheckPath(path);
  }
  for (int cid : {0, 1, 3, 100, 65535, 70000}) (void)prog->GidByCid(cid);
  for (const char* name : {".notdef", "A", "acute", "", "nosuchglyph"}) (void)prog->GidByName(QString::fromLatin1(name));
  return 0;
}
