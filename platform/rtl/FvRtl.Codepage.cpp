/*
 * Converts between code page 1252 and UTF-16 one unit at a time, so both directions keep the
 * length; FvCp1252High serves decoding by index and encoding by search.
 */
#include "platform/rtl/FvRtl.Codepage.h"

const char16_t FvCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FvAnsiToString(const char* AData, qsizetype ALength)
{
  QString s(ALength, Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < ALength; ++i) d[i] = FvCp1252Char(static_cast<unsigned char>(AData[i]));
  return s;
}

QString FvAnsiToString(const QByteArray& ABytes)
{
  return FvAnsiToString(ABytes.constData(), ABytes.size());
}

QByteArray FvStringToAnsi(const QString& AText)
{
  QByteArray r(AText.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    char b = '?';
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      b = char(c);
    } else {
      for (int k = 0; k < 32; ++k)
        if (FvCp1252High[k] == c) {
          b = char(0x80 + k);
          break;
        }
    }
    r[i] = b;
  }
  return r;
}
