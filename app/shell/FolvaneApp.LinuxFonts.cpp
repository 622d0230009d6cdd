/*
 * Looks up each Windows family name in turn and, where the match is a different family, puts that
 * face at the head of Qt's substitution list for the name. All of this happens on the first call.
 * The count is stored once, after the loop, so it reads 0 until registration has finished.
 */
#include "app/shell/FolvaneApp.LinuxFonts.h"

#include "platform/os/FvOs.Fonts.h"

#include <QFont>
#include <QStringList>

#include <atomic>

namespace {

std::atomic<int32_t> GAliasCount{0};
bool GRegistered = false;

}  // namespace

const QStringList& FvLinuxFontAliasNames()
{
  static const QStringList names = {
      QStringLiteral("Arial"),          QStringLiteral("Arial Narrow"),    QStringLiteral("Helvetica"),
      QStringLiteral("Times New Roman"), QStringLiteral("Times"),          QStringLiteral("Courier New"),
      QStringLiteral("Courier"),        QStringLiteral("Calibri"),         QStringLiteral("Cambria"),
      QStringLiteral("Segoe UI"),       QStringLiteral("Tahoma"),          QStringLiteral("Verdana"),
      QStringLiteral("Georgia"),        QStringLiteral("Consolas"),        QStringLiteral("Symbol"),
  };
  return names;
}

void FvRegisterLinuxFontAliases()
{
  if (GRegistered) return;
  GRegistered = true;
  int32_t count = 0;
  for (const QString& alias : FvLinuxFontAliasNames()) {
    const QString face = FvOsFontMatchFamily(alias);
    // A name that is itself installed needs no alias; an unmatched one keeps Qt's own fallback.
    if (face.isEmpty() || face.compare(alias, Qt::CaseInsensitive) == 0) continue;
    // First in the list, so it wins over substitutes registered elsewhere.
    QStringList substitutes = QFont::substitutes(alias);
    substitutes.removeAll(face);
    substitutes.prepend(face);
    // insertSubstitutions appends to whatever list the name already has. Without the removal, an
    // old list A, B and a new face C would give A, B, C instead of C, A, B.
    QFont::removeSubstitutions(alias);
    QFont::insertSubstitutions(alias, substitutes);
    ++count;
  }
  GAliasCount = count;
}

int32_t FvLinuxFontAliasCount() { return GAliasCount; }
