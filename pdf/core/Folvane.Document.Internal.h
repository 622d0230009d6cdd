#pragma once
// Internal to pdf/core: shared by the document's loading and saving units, not for callers
// outside the engine.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>

// MD5 of the object's written form without hooks (ToPdfBytes), computed without a copy of it.
// A slot stores it when the object is loaded or saved incrementally; an incremental save
// writes the objects whose fingerprint differs, so loading and saving must use this one
// routine. Raises only what writing the object raises.
QByteArray PdfObjectFingerprint(const TpdfObject& AObject);
