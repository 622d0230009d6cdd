#pragma once
// Stream data parked in a temporary file instead of memory until it is written out: the large
// new contents of a whole-document conversion would otherwise all wait in memory for the save.
// Parts are appended once and never change; they are read back whole or passed on in pieces,
// always exactly as many bytes as were written.
//
// Errors: EpdfError (naming the system's reason) when the file cannot be made, written or read
// back in full.
// Threads: any; appends and reads are serialised inside.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QIODevice;

class TpdfSpillFile {
public:
  // An unnamed file in the system's temporary folder, made at the first append and gone when
  // this object goes (or the process ends).
  TpdfSpillFile();
  // Over ADevice, open for reading and writing (owned); for tests.
  explicit TpdfSpillFile(std::unique_ptr<QIODevice> ADevice);
  ~TpdfSpillFile();
  TpdfSpillFile(const TpdfSpillFile&) = delete;
  TpdfSpillFile& operator=(const TpdfSpillFile&) = delete;

  // Appends AData; returns its offset. Nothing is kept when the write fails.
  int64_t Append(const QByteArray& AData);
  // The ASize bytes at AOffset.
  QByteArray Read(int64_t AOffset, int64_t ASize) const;
  // The same bytes handed to ASink in pieces of at most kPiece bytes, in order.
  void ReadPieces(int64_t AOffset, int64_t ASize, const std::function<void(const char*, int64_t)>& ASink) const;
  // Bytes appended so far.
  int64_t Size() const;

  static constexpr int64_t kPiece = int64_t(1) << 20;

private:
  void Open();
  void ReadInto(char* ATarget, int64_t AOffset, int64_t ASize) const;
  [[noreturn]] void Fail(bool AWriting, bool AShort) const;

  mutable std::mutex FMutex;
  std::unique_ptr<QIODevice> FDevice;
  int64_t FSize = 0;
};
