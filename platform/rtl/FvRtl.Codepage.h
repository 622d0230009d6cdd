#pragma once
// The single-byte code page that stands for the system's ANSI code page: Windows-1252. Bytes
// below 0x80 and from 0xA0 on are ASCII and Latin-1; the five bytes 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so every byte has a
// character and decoding never fails. Pure functions; any thread may call them.

#include <QByteArray>
#include <QString>

// The characters of the bytes 0x80 to 0x9F.
extern const char16_t FvCp1252High[32];

// The character of one byte.
inline char16_t FvCp1252Char(unsigned char AByte)
{
  return AByte >= 0x80 && AByte < 0xA0 ? FvCp1252High[AByte - 0x80] : char16_t(AByte);
}

// Bytes in code page 1252 as text.
QString FvAnsiToString(const QByteArray& ABytes);
QString FvAnsiToString(const char* AData, qsizetype ALength);
// Text as code page 1252 bytes; a character the code page lacks becomes '?'.
QByteArray FvStringToAnsi(const QString& AText);
