#pragma once
// The bytes of a PDF file read as they are needed, for a job that opens a file once and ends
// with it (the command line): the whole file never has to sit in memory. Reads go through a
// small cache of blocks; a large read goes past it. The descriptor stays open, so a file
// replaced by another (renamed over it) is not seen; a file changed or cut in place is noticed
// at the next read that reaches the file (its size or change time differ from the opening) and
// raises EpdfError: never a crash, never bytes of two versions mixed after that point.
//
// Errors: EpdfError when the file cannot be opened, is no plain file, changed, or a read comes
// back short.
// Threads: any; reads are serialised inside.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class TpdfFileSource {
public:
  explicit TpdfFileSource(const QString& AFileName);
  ~TpdfFileSource();
  TpdfFileSource(const TpdfFileSource&) = delete;
  TpdfFileSource& operator=(const TpdfFileSource&) = delete;

  // The size at the opening.
  int64_t Size() const { return FSize; }
  const QString& FileName() const { return FFileName; }
  // The bytes from AOffset, at most ASize of them (fewer at the end of the file; none outside).
  QByteArray Read(int64_t AOffset, int64_t ASize) const;
  // Exactly ASize bytes at AOffset into ATarget; the range must lie inside Size.
  void ReadInto(char* ATarget, int64_t AOffset, int64_t ASize) const;
  // The cached block holding AOffset (inside Size), shared, not copied; AStart receives the
  // block's offset.
  QByteArray BlockAt(int64_t AOffset, int64_t& AStart) const;
  // Blocks read from the file so far (for tests).
  int64_t BlockReads() const;

  static constexpr int64_t kBlock = 16384;
  static constexpr size_t kBlocks = 16;  // at most 256 KiB held

private:
  struct TBlock {
    int64_t Index = -1;
    uint64_t Used = 0;
    QByteArray Bytes;
  };
  void CheckUnchanged() const;
  void ReadFile(char* ATarget, int64_t AOffset, int64_t ASize) const;
  const QByteArray& Block(int64_t AIndex) const;
  [[noreturn]] void FailChanged() const;

  QString FFileName;
  int FHandle = -1;
  int64_t FSize = 0;
  int64_t FChangeSec = 0;
  int64_t FChangeNsec = 0;
  mutable std::mutex FMutex;
  mutable std::vector<TBlock> FCache;
  mutable uint64_t FClock = 0;
  mutable int64_t FBlockReads = 0;
};
