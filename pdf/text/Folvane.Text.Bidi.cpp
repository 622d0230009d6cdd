// fribidi is loaded at the first line of text put into reading order, not with the program:
// most commands (--info, the e-invoice and PDF/A checks) read no text, and the library would
// cost every start. The text code calls the entry points below by their fribidi names; each
// forwards to the library's own, bound at its first call. The program is not linked with
// fribidi, so these names stay inside it and a library that brings its own fribidi still calls
// the real one.

#include "pdf/core/Folvane.Objects.h"
#include "platform/rtl/FvRtl.LateLibrary.h"

#include <fribidi.h>

#include <QString>

namespace {

constexpr char kFribidiFile[] = "libfribidi.so.0";

// The library, loaded once.
const TFvLateLibrary& Fribidi()
{
  static const TFvLateLibrary fribidi = FvOpenLateLibrary(kFribidiFile);
  return fribidi;
}

// The library's entry point AName; raises EpdfError when the library cannot be loaded or lacks it.
template <typename F>
F Entry(const char* AName)
{
  return FvLateEntry<F, EpdfError>(Fribidi(), kFribidiFile, AName, QStringLiteral("Leserichtung nicht verfügbar: "));
}

}  // namespace

#define FV_FRIBIDI(RET, NAME, PARAMS, ARGS) FV_LATE_FORWARD(Entry, RET, NAME, PARAMS, ARGS)

FV_FRIBIDI(void, fribidi_get_bidi_types, (const FriBidiChar* str, const FriBidiStrIndex len, FriBidiCharType* btypes),
           (str, len, btypes))
FV_FRIBIDI(void, fribidi_get_bracket_types,
           (const FriBidiChar* str, const FriBidiStrIndex len, const FriBidiCharType* types, FriBidiBracketType* btypes),
           (str, len, types, btypes))
FV_FRIBIDI(FriBidiLevel, fribidi_get_par_embedding_levels_ex,
           (const FriBidiCharType* bidi_types, const FriBidiBracketType* bracket_types, const FriBidiStrIndex len,
            FriBidiParType* pbase_dir, FriBidiLevel* embedding_levels),
           (bidi_types, bracket_types, len, pbase_dir, embedding_levels))
FV_FRIBIDI(FriBidiLevel, fribidi_reorder_line,
           (FriBidiFlags flags, const FriBidiCharType* bidi_types, const FriBidiStrIndex len, const FriBidiStrIndex off,
            const FriBidiParType base_dir, FriBidiLevel* embedding_levels, FriBidiChar* visual_str,
            FriBidiStrIndex* map),
           (flags, bidi_types, len, off, base_dir, embedding_levels, visual_str, map))
