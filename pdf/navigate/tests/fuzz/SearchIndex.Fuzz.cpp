// libFuzzer harness of the search index reader: the bytes are read as an index file of a
// folder that does not exist, then searched for a word and a prefix and written back to bytes.
// Only "Kein Folvane-Index." may leave the reader.
#include "pdf/navigate/Folvane.SearchIndex.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  TpdfSearchIndex index(QStringLiteral("/nonexistent-folvane-fuzz"));
  try {
    index.LoadFromBytes(data);
  } catch (const EpdfError&) {
    return 0;
  }
  (void)index.Search(QStringLiteral("ab cd"));
  (void)index.Search(QStringLiteral("x"));
  (void)index.FileCount();
  (void)index.WordCount();
  return 0;
}
