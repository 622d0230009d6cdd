// libFuzzer harness of Type 1 programs. The first byte picks the form of the rest: a raw font
// file (Length1 0 or a small one), the decrypted private part (encrypted here, in binary or
// hexadecimal form), or charstrings and subroutines (parts split at byte 15, an unused
// operator) assembled into a valid font, so that the interpreter is reached at once. Opening
// fails only with the font error; lookups never raise; every outline is a well-formed path.
#include "pdf/text/Folvane.GlyphTables.h"
#include "pdf/text/Folvane.Type1.h"
#include "pdf/text/tests/Cff.TestFonts.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckPath(const TpdfPath& APath)
{
  int points = 0;
  for (int i = 0; i < APath.VerbCount; ++i) points += APath.Verbs[size_t(i)] == pvCurve ? 3 : APath.Verbs[size_t(i)] == pvClose ? 0 : 1;
  if (points != APath.PointCount || (APath.VerbCount > 0 && APath.Verbs[0] != pvMove)) std::abort();
}

QByteArray Hex(const QByteArray& A) { return A.toHex(' '); }

QByteArray Assemble(const QByteArray& AParts)
{
  TcType1 f;
  const QList<QByteArray> parts = AParts.split('\x0f');
  // Glyph names A, acute, a, dieresis, ... so that seac finds its parts; the Subrs first.
  static const int kCodes[] = {65, 194, 97, 200, 66, 98, 193, 67};
  for (qsizetype i = 0; i < parts.size() && i < 400; ++i) {
    if (i % 2 == 0)
      f.Subrs.push_back(parts[i]);
    else
      f.Glyphs.push_back({QByteArray(PdfStandardEncodingNames[kCodes[f.Glyphs.size() % std::size(kCodes)]]) +
                              QByteArray::number(qsizetype(f.Glyphs.size())),
                          parts[i]});
  }
  f.Glyphs.insert(f.Glyphs.begin(), {"A", parts.back()});
  f.Glyphs.insert(f.Glyphs.begin(), {"acute", parts.front()});
  return f.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 20)) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(Data) + 1, qsizetype(Size - 1));
  const TcType1 plain;
  QByteArray font;
  int length1 = 0;
  switch (Data[0] % 5) {
    case 0: font = rest; break;
    case 1: font = rest; length1 = int(Data[0]); break;
    case 2: font = plain.Clear + TcEncrypt(rest, 55665, 4); break;
    case 3: font = plain.Clear + Hex(TcEncrypt(rest, 55665, 4)); break;
    default: font = Assemble(rest); break;
  }
  std::unique_ptr<TpdfType1Program> prog;
  try {
    prog = std::make_unique<TpdfType1Program>(font, length1);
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
  for (int c = -1; c <= 256; ++c) (void)prog->GidByCode(c);
  for (const char* name : {".notdef", "A", "acute", ""}) (void)prog->GidByName(QString::fromLatin1(name));
  return 0;
}
