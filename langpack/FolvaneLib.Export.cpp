#include "langpack/FolvaneLib.Export.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifndef FV_LIB_ABI
#define FV_LIB_ABI 1
#endif
// The same exports serve the language library and the resource library; only the kind differs.
#ifndef FV_LIB_KIND
#define FV_LIB_KIND u"languages"
#endif

// kFvLibEntries, generated from the pack sources.
#include "FvLangPackEntries.inc"

namespace {

// Set by the library's main block, cleared at unload.
std::u16string GKind;
std::vector<std::u16string> GIndex;
bool GIndexTried = false;

// The library's main block and finalisation; defined after the state it sets, so it is
// constructed after it and destroyed before it.
struct TfvLibraryMain {
  TfvLibraryMain() { GKind = FV_LIB_KIND; }
  ~TfvLibraryMain()
  {
    GKind.clear();
    GIndex.clear();
  }
} GLibraryMain;

const TfvLibEntry* FindEntry(const char16_t* AName)
{
  if (!AName) return nullptr;
  const std::u16string_view name(AName);
  for (const TfvLibEntry& e : kFvLibEntries)
    if (name == e.Name) return &e;
  return nullptr;
}

int64_t EntrySize(const TfvLibEntry& AEntry)
{
  return int64_t(AEntry.End - AEntry.Begin);
}

bool LoadResourceBytes(const char16_t* AName, std::string& ABytes)
{
  ABytes.clear();
  const TfvLibEntry* e = FindEntry(AName);
  if (!e) return false;
  ABytes.assign(reinterpret_cast<const char*>(e->Begin), size_t(EntrySize(*e)));
  return true;
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(std::string_view AText)
{
  std::u16string out;
  out.reserve(AText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const auto* end = p + AText.size();
  while (p < end) {
    const unsigned char c = *p;
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (c < 0x80) {
      out.push_back(char16_t(c));
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1; cp = c & 0x1F; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2; cp = c & 0x0F; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3; cp = c & 0x07; min = 0x10000;
    } else {
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    bool ok = end - p > extra;
    for (int i = 1; ok && i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    p += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// Blanks and control characters count as white space at a line's ends.
std::u16string_view Trimmed(std::u16string_view ALine)
{
  while (!ALine.empty() && ALine.front() <= u' ') ALine.remove_prefix(1);
  while (!ALine.empty() && ALine.back() <= u' ') ALine.remove_suffix(1);
  return ALine;
}

// Once per process: a missing or faulty index is never retried.
void EnsureIndexLoaded()
{
  if (GIndexTried) return;
  GIndexTried = true;
  std::string bytes;
  if (!LoadResourceBytes(u"FVLIB_INDEX", bytes)) return;
  const std::u16string text = Utf8ToUtf16(bytes);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t stop = text.find_first_of(u"\r\n", pos);
    if (stop == std::u16string::npos) stop = text.size();
    const std::u16string_view line = Trimmed(std::u16string_view(text).substr(pos, stop - pos));
    if (!line.empty()) GIndex.emplace_back(line);
    pos = stop;
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;
  }
}

int32_t CopyToWideBuffer(std::u16string_view AText, char16_t* ABuffer, int32_t ACapacity)
{
  const auto len = int32_t(AText.size());
  if (ABuffer && ACapacity > 0) {
    const int32_t n = len < ACapacity - 1 ? len : ACapacity - 1;
    std::memcpy(ABuffer, AText.data(), size_t(n) * sizeof(char16_t));
    ABuffer[n] = 0;
  }
  return len + 1;
}

}  // namespace

int32_t fvlib_abi()
{
  return FV_LIB_ABI;
}

int32_t fvlib_kind(char16_t* ABuffer, int32_t ACapacity)
{
  return CopyToWideBuffer(GKind, ABuffer, ACapacity);
}

int64_t fvlib_count()
{
  EnsureIndexLoaded();
  return int64_t(GIndex.size());
}

int32_t fvlib_name(int32_t AIndex, char16_t* ABuffer, int32_t ACapacity)
{
  EnsureIndexLoaded();
  if (AIndex < 0 || size_t(AIndex) >= GIndex.size()) return 0;
  return CopyToWideBuffer(GIndex[size_t(AIndex)], ABuffer, ACapacity);
}

int64_t fvlib_size(const char16_t* AName)
{
  const TfvLibEntry* e = FindEntry(AName);
  return e ? EntrySize(*e) : -1;
}

int64_t fvlib_read(const char16_t* AName, void* ATarget, int64_t ACapacity)
{
  const TfvLibEntry* e = FindEntry(AName);
  if (!e) return -1;
  const int64_t size = EntrySize(*e);
  if (ATarget && ACapacity >= size && size > 0) std::memcpy(ATarget, e->Begin, size_t(size));
  return size;
}
