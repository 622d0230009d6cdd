#pragma once
// Constant string tables without pointers: one block of characters and where each string starts,
// built by the compiler from a list of literals. A table of pointers needs a relocation per entry,
// which the loader writes at every start of the program into pages of their own; a pool is plain
// read-only data, paged in only when something reads it.
//
//   constexpr const char16_t* kLiterals[] = {u"a", u"bc"};  // only read by the compiler
//   constexpr auto kPool = FV_STRING_POOL(kLiterals);
//   kPool[1] == u"bc", kPool.size() == 2

#include <cstddef>
#include <cstdint>
#include <string_view>

template <typename TChar, size_t NStrings, size_t NChars>
struct TfvStringPool {
  TChar Chars[NChars];
  uint32_t Starts[NStrings + 1];

  static constexpr size_t size() { return NStrings; }
  // The AIndex-th string, ending in a zero.
  constexpr const TChar* operator[](size_t AIndex) const { return Chars + Starts[AIndex]; }
  constexpr size_t Length(size_t AIndex) const { return Starts[AIndex + 1] - Starts[AIndex] - 1; }
  constexpr std::basic_string_view<TChar> View(size_t AIndex) const { return {Chars + Starts[AIndex], Length(AIndex)}; }
};

// The characters a pool of AStrings takes, each string's zero included.
template <typename TChar, size_t N>
constexpr size_t FvPoolChars(const TChar* const (&AStrings)[N])
{
  size_t n = 0;
  for (const TChar* s : AStrings) {
    while (*s) {
      ++s;
      ++n;
    }
    ++n;
  }
  return n;
}

template <size_t NChars, typename TChar, size_t N>
constexpr TfvStringPool<TChar, N, NChars> FvMakeStringPool(const TChar* const (&AStrings)[N])
{
  TfvStringPool<TChar, N, NChars> pool{};
  size_t at = 0;
  for (size_t i = 0; i < N; ++i) {
    pool.Starts[i] = uint32_t(at);
    for (const TChar* s = AStrings[i]; *s; ++s) pool.Chars[at++] = *s;
    pool.Chars[at++] = TChar(0);
  }
  pool.Starts[N] = uint32_t(at);
  return pool;
}

#define FV_STRING_POOL(ALiterals) FvMakeStringPool<FvPoolChars(ALiterals)>(ALiterals)
