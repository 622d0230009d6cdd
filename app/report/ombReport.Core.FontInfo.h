#pragma once
// Probing a font file before a report takes it in: the family name and the embedding
// permission of the licence bits (fsType of the OS/2 table). Reads only the sfnt table
// directory (the first font of a collection) and the "name" and "OS/2" tables. Pure functions;
// nothing raises.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TzrFontInfo {
  QString Family;
  uint16_t FsType = 0;
  bool HasOS2 = false;
};

// Fills AInfo (cleared first); true when a family name was found. Short or damaged data, other
// formats and reads outside the data give false, AInfo keeping what was read until then.
bool ZrReadFontInfo(const QByteArray& AData, TzrFontInfo& AInfo);
// True when the font may be embedded; otherwise false with the German reason.
bool ZrCheckFontEmbedding(const TzrFontInfo& AInfo, QString& AMessage);
