// libFuzzer harness of the store's plain contents (what the cipher protects): whatever parses
// must write back to exactly the same bytes and parse again.
#include "platform/omblearn/ombLearn.StoreFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const std::unique_ptr<TolStoreFile> store = TolStoreFile::FromContents(data);
  if (!store) return 0;
  const QByteArray again = store->Contents();
  const std::unique_ptr<TolStoreFile> second = TolStoreFile::FromContents(again);
  if (!second || second->Contents() != again) std::abort();
  return 0;
}
