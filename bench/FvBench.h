#pragma once
// Small helpers the benchmark programs share. Header-only: each benchmark is one program.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>

// The whole file, or the program ends with exit code 2 and a note on stderr.
inline QByteArray FvBenchReadFile(const char* APath)
{
  QFile file(QString::fromLocal8Bit(APath));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", APath);
    std::exit(2);
  }
  return file.readAll();
}

// Start of the "n g" before the "obj" keyword at AObj, or -1 when no such header stands there.
inline int32_t FvBenchObjHeaderStart(const QByteArray& AData, int32_t AObj)
{
  const char* d = AData.constData();
  int32_t p = AObj;
  auto skipBack = [&](bool ADigits) {
    const int32_t before = p;
    while (p > 0 && (ADigits ? std::isdigit(uchar(d[p - 1])) : std::isspace(uchar(d[p - 1])))) --p;
    return p < before;
  };
  if (!skipBack(false) || !skipBack(true) || !skipBack(false) || !skipBack(true)) return -1;
  return p;
}
