// libFuzzer harness of the loader's header and URL decoders: the bytes (UTF-8 as they come) as a
// data: URL under a small and a large cap, a Content-Disposition value, an extended parameter
// value, a quoted string, a URL for its file name, a name for the safe-name rules, an HTTP date,
// a Vary signature and the cache-control directive tests. Nothing may raise; safe names never
// hold a path separator.
#include "html/load/FvHtml.Downloads.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  QByteArray Bytes;
  QString Mime;
  if (DecodeDataUrl(QStringLiteral("data:") + Text, 64, Bytes, Mime) && Bytes.size() > 64) std::abort();
  (void)DecodeDataUrl(Text, 1 << 20, Bytes, Mime);
  QString Out;
  (void)ContentDispositionFileName(Text, Out);
  (void)DecodeRfc5987Value(Text, Out);
  (void)UnquoteHeaderValue(Text, Out);
  (void)FileNameFromUrl(Text);
  const QString Safe = ChooseDownloadFileName(Text, Text.left(8));
  if (Safe.isEmpty() || Safe.contains(u'/') || Safe.contains(u'\\') || Safe.startsWith(u'.') || Safe.size() > 180)
    std::abort();
  int64_t When = 0;
  (void)ParseHttpDate(Text, When, 2026);
  (void)BuildVaryRequestSignature(Text, Text, Text);
  int64_t Seconds = 0;
  (void)HeaderHasDirective(Text, QStringLiteral("no-store"));
  (void)HeaderDirectiveSeconds(Text, QStringLiteral("max-age"), Seconds);
  return 0;
}
