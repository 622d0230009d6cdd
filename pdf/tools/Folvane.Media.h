#pragma once
// Multimedia content of a document: media annotations (Screen, RichMedia, 3D, Sound, Movie)
// described as items, their bytes for playing or saving, and file names mapped to MIME types.
//
// Names from the document are never trusted as paths: FileName is reduced to a bare, safe
// file name (fallback "medium"), so saving it can never leave the folder chosen.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TpdfWriterFonts;

enum TpdfMediaKind { mkVideo, mkAudio, mk3D, mkOther };

struct TpdfMediaItem {
  int32_t PageIndex = 0;
  int32_t AnnotNum = -1;  // -1 for a direct annotation
  TpdfRect Rect;
  QString Subtype;
  TpdfMediaKind Kind = mkOther;
  QString FileName;  // bare and safe, never empty
  QString MimeType;
  bool Embedded = false;
};

QString PdfMediaMimeType(const QString& AFileName);
TpdfMediaKind PdfMediaKindOf(const QString& AMimeType);
// The last path component without control characters, separators or "..", trimmed; "medium"
// when nothing usable is left.
QString PdfSafeMediaFileName(const QString& AName);

std::vector<TpdfMediaItem> PdfMediaItems(TpdfDocument& ADocument);
bool PdfMediaItemOf(TpdfDocument& ADocument, int32_t APageIndex, int32_t AAnnotNum, TpdfMediaItem& AItem);
// The media bytes; empty when they are not inside the document.
QByteArray PdfMediaData(TpdfDocument& ADocument, const TpdfMediaItem& AItem);
// Puts the media file (video, audio or a U3D/PRC model) on the page as a Screen or 3D
// annotation with the file embedded and a drawn poster; returns the annotation's number.
// AFonts may be null (an own set is made and finished). Raises EpdfError before any change
// for an unsupported file type or a bad page index.
int32_t PdfInsertMedia(TpdfDocument& ADocument, int32_t APageIndex, const TpdfRect& ARect, const QString& AFileName,
                       const QByteArray& AData, TpdfWriterFonts* AFonts = nullptr);
// An embedded file stream (stored uncompressed) and its file specification; returns the
// specification's number.
int32_t PdfEmbedMediaFile(TpdfDocument& ADocument, const QString& AName, const QString& AMimeType,
                          const QByteArray& AData);
// A RIFF WAVE file of a Sound stream's samples.
QByteArray PdfSoundToWave(TpdfDocument& ADocument, TpdfStream* ASound);
