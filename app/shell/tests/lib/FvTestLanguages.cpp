// A small stand-in of the language library for the binding and translation tests. Built in
// three variants: sound, reporting interface version 2 (FV_TESTLIB_ABI=2) and without
// fvlib_read (FV_TESTLIB_NO_READ).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifndef FV_TESTLIB_ABI
// A build that does not set the macro reports interface version 1.
#define FV_TESTLIB_ABI 1
#endif

// C linkage keeps the names unmangled for lookup by plain name, and default visibility exports
// them even under -fvisibility=hidden.
#define FV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Both members are views into string literals, so entries own nothing and stay valid while the
// library is loaded.
struct TEntry { std::u16string_view Name; std::string_view Bytes; };

const TEntry kEntries[] = {
  {u"LANG_DE", R"({"schema":1,"locale":"de","name":"German","nativeName":"Deutsch","fallback":"","messages":{"Datei":"Datei"}})"},
  {u"LANG_EN", R"({"schema":1,"locale":"en","name":"English","nativeName":"English","fallback":"","messages":{"Datei":"File","Nur Englisch":"English only","Leer":"Empty","%d von %d":"%d of %d"}})"},
  {u"LANG_FR", R"({"schema":1,"locale":"fr","name":"French","nativeName":"Français","fallback":"en","messages":{"Datei":"Fichier","Speichern":"Enregistrer","Leer":"","Zahl":5,"%d von %d":"%d sur %d"}})"},
  {u"LANG_BR", R"({"locale":"br","name":"Breton","nativeName":"Brezhoneg","fallback":"fr","messages":{"Datei":"Restr"}})"},
  {u"LANG_LB", R"x({"locale":"lb","name":"Luxembourgish","nativeName":"Lëtzebuergesch","fallback":"de","messages":{"Datei":"Fichier (lb)"}})x"},
  {u"LANG_CY", R"({"locale":"cy","name":"Welsh","fallback":"cy","messages":{"Datei":"Ffeil"}})"},
  {u"LANG_NB", R"({"locale":"nb","name":"Norwegian Bokmål","nativeName":"Norsk bokmål","fallback":"en","messages":{}})"},
  {u"LANG_BG", R"({"locale":"bg","name":"Bulgarian","nativeName":"Български","fallback":"en","messages":{}})"},
  {u"LANG_XX", "kein JSON"},
  {u"EMPTY", ""},
  {u"DATA", "0123456789"},
  {u"SHORT", "0123456789"},  // fvlib_read delivers only half of it
  {u"", ""},                  // an empty name is listed but never kept
  {u"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "255"},
};

std::u16string LongName() { return std::u16string(300, u'L'); }

// Returns null for a null, unknown or empty name. The long name is not in the table either, so
// size and read answer -1 for it although fvlib_name lists it.
const TEntry* Find(const char16_t* AName)
{
  if (!AName) return nullptr;
  const std::u16string_view name(AName);
  for (const TEntry& e : kEntries)
    if (!e.Name.empty() && e.Name == name) return &e;
  return nullptr;
}

// Returns the units needed including the terminator, whether or not they fitted, so a null buffer
// just asks for the size. With capacity 4, "SHORT" is cut to "SHO" plus terminator and the result
// is 6.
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

constexpr int32_t kCount = int32_t(sizeof(kEntries) / sizeof(kEntries[0])) + 1;  // + the long name

}  // namespace

FV_EXPORT int32_t fvlib_abi() { return FV_TESTLIB_ABI; }

FV_EXPORT int64_t fvlib_count() { return kCount; }

// 0 means an index out of range; a listed empty name gives 1, for its terminator.
FV_EXPORT int32_t fvlib_name(int32_t AIndex, char16_t* ABuffer, int32_t ACapacity)
{
  if (AIndex < 0 || AIndex >= kCount) return 0;
  // The temporary string lives until the end of this full expression, so the view into it is valid
  // during the copy.
  if (AIndex == kCount - 1) return CopyToWideBuffer(LongName(), ABuffer, ACapacity);
  return CopyToWideBuffer(kEntries[AIndex].Name, ABuffer, ACapacity);
}

// Tells an unknown name (-1) from an empty entry (0). SHORT reports its full 10 bytes here.
FV_EXPORT int64_t fvlib_size(const char16_t* AName)
{
  const TEntry* e = Find(AName);
  return e ? int64_t(e->Bytes.size()) : -1;
}

#ifndef FV_TESTLIB_NO_READ
FV_EXPORT int64_t fvlib_read(const char16_t* AName, void* ATarget, int64_t ACapacity)
{
  const TEntry* e = Find(AName);
  if (!e) return -1;
  auto size = int64_t(e->Bytes.size());
  // SHORT returns 5 after fvlib_size announced 10.
  if (e->Name == u"SHORT") size /= 2;
  // A target that is too small gets nothing rather than a part; the size is returned all the same.
  if (ATarget && ACapacity >= size && size > 0) std::memcpy(ATarget, e->Bytes.data(), size_t(size));
  return size;
}
#endif
