/*
 * Maps dock positions and orientations to fixed words, reads orientation words back, answers how a
 * position places a new node, and enforces the id rule.
 */
#include "controls/dock/ombDockManager.Types.h"

#include "platform/rtl/FvRtl.Format.h"

QString DockPositionName(TombDockPosition APosition)
{
  switch (APosition) {
    case dkLeft: return QStringLiteral("left");
    case dkTop: return QStringLiteral("top");
    case dkRight: return QStringLiteral("right");
    case dkBottom: return QStringLiteral("bottom");
    case dkCenter: return QStringLiteral("center");
    case dkFloat: return QStringLiteral("float");
  }
  // Reached only by a value outside the enum, such as one cast from a number.
  throw EInternalError(QStringLiteral("Unbekannte Dockposition."));
}

QString DockOrientationName(TombDockOrientation AOrientation)
{
  return AOrientation == doVertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

bool TryParseDockOrientation(const QString& AText, TombDockOrientation& AOrientation)
{
  AOrientation = doHorizontal;
  // Only ASCII case folding: a Unicode fold would let look-alike letters through.
  auto equalsAscii = [&](QLatin1StringView AWord) {
    if (AText.size() != AWord.size()) return false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
      char16_t c = AText[i].unicode();
      // Only the input is folded, so the words passed in must be lower case. "V" is 0x56 and plus
      // 32 gives 0x76, "v".
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      if (c != char16_t(AWord[i].unicode())) return false;
    }
    return true;
  };
  if (equalsAscii(QLatin1StringView("horizontal"))) return true;
  if (equalsAscii(QLatin1StringView("vertical"))) {
    AOrientation = doVertical;
    return true;
  }
  return false;
}

// Together with IsLeftOrTop this fixes an insertion: dkBottom gives true here and false there, so
// a vertical split with the new node second. dkCenter and dkFloat give false in both.
bool IsTopOrBottom(TombDockPosition APosition) { return APosition == dkTop || APosition == dkBottom; }

bool IsLeftOrTop(TombDockPosition APosition) { return APosition == dkLeft || APosition == dkTop; }

bool IsValidDockId(const QString& AId)
{
  // The empty test comes first, since the next line reads the first character.
  if (AId.isEmpty() || AId.size() > kDockIdMaxLength) return false;
  // "a.b" and "a-b" pass, ".a" and "-a" do not.
  if (AId[0] == u'.' || AId[0] == u'-') return false;
  for (QChar ch : AId) {
    const char16_t c = ch.unicode();
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                    c == u'_' || c == u'.' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

void CheckDockId(const QString& AId)
{
  if (!IsValidDockId(AId))
    throw EombDockError(FvFormat(
      "Ungültige Id \"%s\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).",
      {AId}));
}
