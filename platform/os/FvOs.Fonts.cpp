/*
 * Asks fontconfig for the best match to a pattern holding just the family name, and returns that
 * match's family.
 */
#include "platform/os/FvOs.Fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

QString FvOsFontMatchFamily(const QString& AFamily)
{
  if (AFamily.isEmpty() || !FcInit()) return {};
  const QByteArray family = AFamily.toUtf8();
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
  // FcFontMatch needs both substitutions done first: the configuration's rules, such as aliases,
  // then defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                 &FcPatternDestroy);
  FcChar8* name = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || !name) return {};
  // The name points into the match pattern, so it is copied before that is destroyed.
  return QString::fromUtf8(reinterpret_cast<const char*>(name));
}
