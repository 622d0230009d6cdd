/*
 * Turns glyph names into Unicode text, fills the 256 code-to-name slots of simple fonts and looks
 * up widths in constant tables. The name lists and the width units are searched by halving, so
 * they must stay sorted by UTF-16 value. PdfGlyphNameToUnicode cuts a name into components and
 * joins what ComponentText finds for each. An encoding is first filled by Init, which overwrites
 * every slot, and then altered by ApplyDifferences; the other way round the differences would be
 * lost.
 */
#include "pdf/text/Folvane.GlyphNames.h"

#include "pdf/core/Folvane.Objects.h"
#include "pdf/text/Folvane.GlyphTables.h"

#include <algorithm>
#include <string>

namespace {

// Ordinal comparison of UTF-16 text with an ASCII name.
int CompareAscii(QStringView A, const char* B)
{
  qsizetype i = 0;
  for (; i < A.size() && B[i] != 0; ++i) {
    const char16_t a = A[i].unicode();
    const char16_t b = static_cast<unsigned char>(B[i]);
    if (a != b)
      return a < b ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first, so "A" comes before "AE".
  if (i < A.size())
    return 1;
  return B[i] != 0 ? -1 : 0;
}

// lower_bound finds the first entry not below AName; the equality test after it is needed because
// that entry may just be the next larger name.
template <class TEntry, int N>
const TEntry* FindName(const TEntry (&AList)[N], QStringView AName)
{
  const TEntry* it = std::lower_bound(std::begin(AList), std::end(AList), AName,
      [](const TEntry& E, QStringView V) { return CompareAscii(V, E.Name()) > 0; });
  if (it != std::end(AList) && CompareAscii(AName, it->Name()) == 0)
    return it;
  return nullptr;
}

int HexValue(char16_t C)
{
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}

bool AllHex(QStringView A)
{
  return std::all_of(A.begin(), A.end(), [](QChar C) { return HexValue(C.unicode()) >= 0; });
}

// Needs text that AllHex accepted, since the -1 of HexValue would corrupt the sum. Callers pass at
// most six digits, which fit in 32 bits.
uint32_t ParseHex(QStringView A)
{
  uint32_t v = 0;
  for (QChar c : A)
    v = v * 16 + static_cast<uint32_t>(HexValue(c.unicode()));
  return v;
}

bool IsSurrogate(uint32_t ACode) { return ACode >= 0xD800 && ACode <= 0xDFFF; }

void AppendCodePoint(QString& AText, uint32_t ACode)
{
  if (ACode > 0xFFFF) {
    const char32_t c = ACode;
    AText.append(QString::fromUcs4(&c, 1));
  } else {
    AText.append(QChar(static_cast<char16_t>(ACode)));
  }
}

// Text of one component of a glyph name (no "." and no "_").
QString ComponentText(QStringView AName)
{
  if (AName.isEmpty())
    return {};
  if (const TpdfGlyphListEntry* e = FindName(PdfGlyphList, AName)) {
    // Not fromUtf16: that would take U+FEFF (zerowidthjoiner) for a byte-order mark.
    return QString(reinterpret_cast<const QChar*>(e->Text),
                   static_cast<qsizetype>(std::char_traits<char16_t>::length(e->Text)));
  }

  // The glyph list was asked first, so a listed name wins over the number patterns. "uni00410042"
  // has eight digits after the prefix and gives "AB".
  const qsizetype len = AName.size();
  if (AName.startsWith(u"uni") && len >= 7 && (len - 3) % 4 == 0 && AllHex(AName.mid(3))) {
    QString text;
    for (qsizetype i = 3; i < len; i += 4) {
      const uint32_t v = ParseHex(AName.mid(i, 4));
      // A surrogate value is left out, but the other groups of the name still count.
      if (!IsSurrogate(v))
        text.append(QChar(static_cast<char16_t>(v)));
    }
    return text;
  }
  // Four to six digits for a single code point: "u1F600" passes and becomes a surrogate pair.
  if (AName.startsWith(u'u') && len >= 5 && len <= 7 && AllHex(AName.mid(1))) {
    const uint32_t v = ParseHex(AName.mid(1));
    if (IsSurrogate(v) || v > 0x10FFFF)
      return {};
    QString text;
    AppendCodePoint(text, v);
    return text;
  }
  if (const TpdfDingbatEntry* e = FindName(PdfDingbatList, AName))
    return QString(QChar(e->Unit));
  return {};
}

const std::array<QString, 256>& BaseNames(const char* const (&ATable)[256])
{
  // One shared QString per name: Init then copies references, not characters.
  struct TTables {
    std::array<QString, 256> Standard, WinAnsi, MacRoman;
    TTables()
    {
      for (int i = 0; i < 256; ++i) {
        Standard[i] = QString::fromLatin1(PdfStandardEncodingNames[i]);
        WinAnsi[i] = QString::fromLatin1(PdfWinAnsiEncodingNames[i]);
        MacRoman[i] = QString::fromLatin1(PdfMacRomanEncodingNames[i]);
      }
    }
  };
  static const TTables tables;
  // Chosen by the address of the table, not by its contents; a table other than these two gets the
  // standard names.
  if (&ATable == &PdfWinAnsiEncodingNames)
    return tables.WinAnsi;
  if (&ATable == &PdfMacRomanEncodingNames)
    return tables.MacRoman;
  return tables.Standard;
}

} // namespace

QString PdfGlyphNameToUnicode(QStringView AName)
{
  // "f_i.alt" is cut to "f_i" and yields "fi"; ".notdef" begins with the dot and yields nothing.
  const qsizetype dot = AName.indexOf(u'.');
  if (dot == 0)
    return {};
  if (dot > 0)
    AName = AName.left(dot);
  if (AName.isEmpty())
    return {};
  if (!AName.contains(u'_'))
    return ComponentText(AName);

  QString text;
  qsizetype start = 0;
  while (true) {
    const qsizetype next = AName.indexOf(u'_', start);
    const qsizetype end = next < 0 ? AName.size() : next;
    // An unmapped or empty component adds nothing, so the text may cover just part of the name.
    text.append(ComponentText(AName.mid(start, end - start)));
    if (next < 0)
      break;
    start = next + 1;
  }
  return text;
}

bool PdfBaseEncodingFromName(QStringView AName, TpdfBaseEncoding& ABase)
{
  if (AName == u"WinAnsiEncoding")
    ABase = beWinAnsi;
  else if (AName == u"MacRomanEncoding")
    ABase = beMacRoman;
  else if (AName == u"StandardEncoding" || AName == u"MacExpertEncoding")
    ABase = beStandard;
  else
    return false;
  return true;
}

void TpdfSimpleEncoding::Init(TpdfBaseEncoding ABase)
{
  switch (ABase) {
  case beStandard:
    Names = BaseNames(PdfStandardEncodingNames);
    break;
  case beWinAnsi:
    Names = BaseNames(PdfWinAnsiEncodingNames);
    break;
  case beMacRoman:
    Names = BaseNames(PdfMacRomanEncodingNames);
    break;
  case beSymbol:
  case beZapf:
  case beNone:
    Names.fill(QString());
    break;
  }
}

std::shared_ptr<const TpdfSimpleEncoding> PdfSharedBaseEncoding(TpdfBaseEncoding ABase)
{
  static const std::array<std::shared_ptr<const TpdfSimpleEncoding>, 4> shared = [] {
    std::array<std::shared_ptr<const TpdfSimpleEncoding>, 4> r;
    // The order here must match the indexes returned by the switch below; the last one, without
    // names, also serves beSymbol and beZapf.
    const TpdfBaseEncoding bases[] = {beStandard, beWinAnsi, beMacRoman, beNone};
    for (size_t i = 0; i < r.size(); ++i) {
      auto e = std::make_shared<TpdfSimpleEncoding>();
      e->Init(bases[i]);
      r[i] = std::move(e);
    }
    return r;
  }();
  switch (ABase) {
  case beStandard:
    return shared[0];
  case beWinAnsi:
    return shared[1];
  case beMacRoman:
    return shared[2];
  case beSymbol:
  case beZapf:
  case beNone:
    break;
  }
  return shared[3];
}

void TpdfSimpleEncoding::ApplyDifferences(const TpdfArray* ADifferences)
{
  if (!ADifferences)
    return;
  // Names ahead of the first number start at code 0. [65 /A /B 200 /C] stores A at 65, B at 66 and
  // C at 200.
  int64_t code = 0;
  for (int32_t i = 0; i < ADifferences->Count(); ++i) {
    const TpdfObject* item = ADifferences->GetItem(i);
    if (const TpdfNumber* number = PdfAs<TpdfNumber>(item)) {
      code = number->IntValue();
    } else if (const TpdfName* name = PdfAs<TpdfName>(item)) {
      if (code >= 0 && code <= 255)
        Names[static_cast<size_t>(code)] = name->Value();
      // Saturates instead of overflowing; such codes are dropped anyway.
      if (code < INT64_MAX)
        ++code;
    }
  }
}

// An empty AGlyph finds the first code without a name.
int TpdfSimpleEncoding::Code(QStringView AGlyph) const
{
  for (int i = 0; i < 256; ++i)
    if (Names[static_cast<size_t>(i)] == AGlyph)
      return i;
  return -1;
}

int PdfStd14Width(int AFontIndex, char16_t AUnit)
{
  if (AFontIndex < 0 || AFontIndex >= PdfStd14LatinCount)
    return -1;
  const char16_t* begin = std::begin(PdfStd14WidthUnits);
  const char16_t* end = std::end(PdfStd14WidthUnits);
  // The position of the unit in the sorted list is also its column in the width table.
  const char16_t* it = std::lower_bound(begin, end, AUnit);
  if (it == end || *it != AUnit)
    return -1;
  const int width = PdfStd14Widths[AFontIndex][it - begin];
  return width >= 0 ? width : -1;
}
