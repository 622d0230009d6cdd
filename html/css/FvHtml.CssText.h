#pragma once
// ASCII text helpers of the style engine: trimming characters up to U+0020, lower-casing and
// comparing A–Z only. Internal to html/css.

#include <QString>
#include <QStringView>

namespace FvCss {

inline bool IsSpace(char16_t AChar) { return AChar <= 32; }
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
  for (qsizetype i = 0; i < AText.size(); ++i) s[i] = QChar(LowerAscii(AText[i].unicode()));
  return s;
}

inline bool StartsText(QStringView APrefix, QStringView AText)
{
  if (AText.size() < APrefix.size()) return false;
  for (qsizetype i = 0; i < APrefix.size(); ++i)
    if (LowerAscii(APrefix[i].unicode()) != LowerAscii(AText[i].unicode())) return false;
  return true;
}

inline bool SameText(QStringView A, QStringView B) { return A.size() == B.size() && StartsText(A, B); }

inline bool EndsText(QStringView ASuffix, QStringView AText)
{
  return AText.size() >= ASuffix.size() && SameText(ASuffix, AText.last(ASuffix.size()));
}

// Index of the first ASCII case-insensitive occurrence of ASub at or after AFrom, -1 if none.
inline qsizetype PosText(QStringView ASub, QStringView AText, qsizetype AFrom = 0)
{
  if (ASub.isEmpty()) return AFrom <= AText.size() ? AFrom : -1;
  for (qsizetype i = AFrom; i + ASub.size() <= AText.size(); ++i)
    if (StartsText(ASub, AText.sliced(i))) return i;
  return -1;
}

}  // namespace FvCss
