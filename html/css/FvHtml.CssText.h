#pragma once
// Text helpers of the style engine: trimming characters up to U+0020 and lower-casing A–Z only,
// beside the engine's ASCII comparisons. Internal to html/css.

#include "html/dom/FvHtml.Text.h"

#include <QString>
#include <QStringView>

namespace FvCss {

inline bool IsSpace(char16_t AChar) { return AChar <= 32; }
// The white space of the patterns the style code scans by hand: \s of PCRE.
inline bool IsPatternSpace(QChar AChar)
{
  const char16_t c = AChar.unicode();
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
inline bool IsAsciiDigit(QChar AChar) { return AChar.unicode() >= '0' && AChar.unicode() <= '9'; }
inline char16_t LowerAscii(char16_t AChar) { return AChar >= 'A' && AChar <= 'Z' ? char16_t(AChar + 32) : AChar; }

inline QStringView Trim(QStringView AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && IsSpace(AText[b].unicode())) ++b;
  while (e > b && IsSpace(AText[e - 1].unicode())) --e;
  return AText.sliced(b, e - b);
}

inline QString Lower(QStringView AText)
{
  QString s(AText.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < AText.size(); ++i) out[i] = LowerAscii(AText[i].unicode());
  return s;
}

// A text without upper-case ASCII letters is handed back shared, without a copy.
inline QString Lower(const QString& AText)
{
  if (AText.isNull()) return Lower(QStringView(AText));
  for (const QChar c : AText)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') return Lower(QStringView(AText));
  return AText;
}

// The engine's ASCII comparisons, with 0-based positions as the style code uses them.
inline bool StartsText(QStringView APrefix, QStringView AText) { return FastStartsText(APrefix, AText); }
// The lengths inline: most names asked about are of another length, and then no call is made.
inline bool SameText(QStringView A, QStringView B) { return A.size() == B.size() && FastSameText(A, B); }
inline bool EndsText(QStringView ASuffix, QStringView AText) { return FastEndsText(ASuffix, AText); }
// Index of the first ASCII case-insensitive occurrence of ASub at or after AFrom, -1 if none.
inline qsizetype PosText(QStringView ASub, QStringView AText, qsizetype AFrom = 0)
{
  return qsizetype(FastPosText(ASub, AText, int(AFrom) + 1)) - 1;
}

}  // namespace FvCss
