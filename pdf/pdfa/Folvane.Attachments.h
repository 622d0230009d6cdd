#pragma once
// Files embedded in a document: the EmbeddedFiles name tree of the catalog's Names dictionary
// and the catalog's AF array (PDF/A-3 associated files). Listing and reading are lenient and
// never raise on malformed structures; adding rebuilds the name tree flat and sorted.
//
// Ownership: FileSpec in a listed record belongs to the document. Errors: only what the
// document's look-ups and object creation raise. Threads: as the document.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

enum TpdfAFRelationship {
  afrUnspecified,
  afrSource,
  afrData,
  afrAlternative,
  afrSupplement,
  afrEncryptedPayload,
  afrFormData,
  afrSchema,
};

// "Unspecified", "Source", ... by ordinal.
QString PdfAFRelationshipName(TpdfAFRelationship ARelationship);
// The relationship of a name compared ignoring ASCII case; unknown names give afrUnspecified.
TpdfAFRelationship PdfAFRelationshipFromName(const QString& AName);

struct TpdfAttachment {
  QString Key;          // name-tree key as text; the file name for a file only in AF
  QString FileName;     // UF, else F, else Key
  QString Description;
  QString MimeType;     // the embedded file stream's Subtype
  TpdfAFRelationship Relationship = afrUnspecified;
  bool HasRelationship = false;
  int64_t Size = 0;     // Params Size; -1 when Params has no usable Size; 0 without Params or stream
  double ModDate = 0;   // Params ModDate in UTC; 0 when absent or unreadable
  QByteArray Checksum;  // raw bytes of Params CheckSum
  bool InAF = false;
  bool InNameTree = false;  // listed in the catalog's /Names /EmbeddedFiles tree
  TpdfDict* FileSpec = nullptr;
};

// Name-tree entries in tree order, then files found only in the catalog's AF array.
std::vector<TpdfAttachment> PdfReadAttachments(TpdfDocument& ADocument);
// The decoded bytes of the first attachment whose FileName or Key equals AName ignoring ASCII
// case and that has an embedded file stream; false (and empty bytes) when there is none.
bool PdfAttachmentData(TpdfDocument& ADocument, const QString& AName, QByteArray& AData);
// Takes the first matching attachment out of the name tree and the AF array; false when none
// matches. The objects themselves stay in the document (unreferenced).
bool PdfRemoveAttachment(TpdfDocument& ADocument, const QString& AName);
// Embeds AData (Flate-compressed, with size, UTC modification date and MD5 checksum) under
// AFileName, replacing an attachment of the same name; with AAddToAF also into the catalog's
// AF array. Raises the version to 1.7 when it is lower.
void PdfAddAttachment(TpdfDocument& ADocument, const QString& AFileName, const QByteArray& AData,
                      const QString& AMimeType, const QString& ADescription, TpdfAFRelationship ARelationship,
                      bool AAddToAF);
