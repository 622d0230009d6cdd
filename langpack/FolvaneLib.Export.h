#pragma once
// The exported C interface of the language library FolvaneLanguages. The library hands out
// the entries compiled into it (entry index, language, chat and help packs) and nothing else:
// no threads, no locks, no state besides the entry index and the kind text.
//
// Strings are NUL-terminated UTF-16; every buffer belongs to the caller and nothing is
// returned that the caller must free. No function raises; failures show in the result.
// The library is meant to be called from one thread at a time.

#include <cstdint>

#define FV_LIB_EXPORT extern "C" __attribute__((visibility("default")))

// Always the interface version the program requires.
FV_LIB_EXPORT int32_t fvlib_abi();
// Copies the kind, "languages" or "resources"; returns the capacity needed with the NUL.
FV_LIB_EXPORT int32_t fvlib_kind(char16_t* ABuffer, int32_t ACapacity);
// Number of names in the entry index; 0 without an index entry.
FV_LIB_EXPORT int64_t fvlib_count();
// 0 for an index out of range; else the name's length plus 1, copying at most
// ACapacity - 1 characters and a NUL.
FV_LIB_EXPORT int32_t fvlib_name(int32_t AIndex, char16_t* ABuffer, int32_t ACapacity);
// -1 for a null name or one that no entry has; else the entry's size in bytes.
FV_LIB_EXPORT int64_t fvlib_size(const char16_t* AName);
// As fvlib_size; copies the bytes only when ATarget is given, ACapacity is at least the size
// and the size is above 0.
FV_LIB_EXPORT int64_t fvlib_read(const char16_t* AName, void* ATarget, int64_t ACapacity);

// One embedded entry; the table is generated at build time from the pack sources.
struct TfvLibEntry {
  const char16_t* Name;
  const unsigned char* Begin;
  const unsigned char* End;
};
