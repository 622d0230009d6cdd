// libFuzzer harness of the sfnt reader: opening fails only with the font error; every lookup,
// subset and face extraction either works or raises the font error; written fonts carry a right
// checksum; glyph outlines never leak an exception.
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/Folvane.TrueType.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

uint32_t WholeChecksum(const QByteArray& A)
{
  if (A.size() % 4 != 0) std::abort();
  const auto* p = reinterpret_cast<const uint8_t*>(A.constData());
  uint32_t sum = 0;
  for (qsizetype i = 0; i < A.size(); i += 4)
    sum += (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3];
  return sum;
}

void Exercise(const QByteArray& AData, int AIndex)
{
  std::unique_ptr<TpdfTrueType> font;
  try {
    font = std::make_unique<TpdfTrueType>(AData, AIndex);
  } catch (const EpdfFontError&) {
    return;
  }
  const int glyphs = std::min(font->NumGlyphs(), 64);
  for (uint32_t code : {0u, 0x20u, 0x41u, 0xE9u, 0xFFFFu, 0x1F600u}) (void)font->GlyphIndex(code);
  for (auto [p, e] : {std::pair{3, 1}, {3, 10}, {1, 0}, {0, 3}, {3, 0}}) {
    uint16_t g = 0;
    (void)font->HasCmap(p, e);
    (void)font->CmapLookup(p, e, 0x41, g);
  }
  (void)font->GlyphByName(QStringLiteral("A"));
  (void)font->GlyphToUnicode();
  for (int g = -1; g <= glyphs; ++g) {
    try {
      (void)font->Advance(g);
      if (font->GlyphData(g).size() > AData.size()) std::abort();
    } catch (const EpdfFontError&) {
    }
  }

  std::vector<uint16_t> wanted;
  for (int g = 0; g < glyphs; g += 3) wanted.push_back(uint16_t(g));
  try {
    const QByteArray subset = font->Subset(wanted, {}, {600, -1, 70000});
    if (WholeChecksum(subset) != 0xB1B0AFBAu) std::abort();
    try {
      const TpdfTrueType again(subset);
      if (font->TableData(QStringLiteral("maxp")).size() >= 6 && again.NumGlyphs() != font->NumGlyphs()) std::abort();
    } catch (const EpdfFontError&) {
      // A table that read beyond itself in the source (name, maxp) may do so in the subset.
    }
  } catch (const EpdfFontError&) {
  }
  try {
    const QByteArray face = font->FaceData();
    if (AData.startsWith("ttcf") && WholeChecksum(face) != 0xB1B0AFBAu) std::abort();
  } catch (const EpdfFontError&) {
  }

  if (font->IsCFF()) return;
  TpdfTrueTypeProgram program(std::move(font));
  TpdfPath path;
  for (int g = 0; g < glyphs; ++g) (void)program.GlyphPath(g, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (4u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  Exercise(data, 0);
  if (TpdfTrueType::CollectionCount(data) > 1) Exercise(data, 1);
  return 0;
}
