#pragma once
// Small text helpers shared by the form units: trimming of characters up to U+0020 and
// ASCII-only lower-casing and comparison, as the form rules ask for them.

#include <QString>
#include <QStringView>

inline QString FormTrim(QStringView AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b).toString();
}

inline QString FormAsciiLower(QString AText)
{
  for (QChar& c : AText)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
  return AText;
}

inline bool FormSameText(QStringView A, QStringView B)
{
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i) {
    char16_t a = A[i].unicode(), b = B[i].unicode();
    if (a >= 'A' && a <= 'Z') a = char16_t(a + 32);
    if (b >= 'A' && b <= 'Z') b = char16_t(b + 32);
    if (a != b) return false;
  }
  return true;
}
