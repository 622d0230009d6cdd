#pragma once
// Comment exchange as XFDF (the annotations part): the comments of a document written as XML,
// and annotations created from such a file. Imported comments are drawn anew by the annotator,
// so they carry this program's appearances, not the producer's.
//
// Errors: the import raises EpdfError "XFDF: keine Kommentare gefunden." when the file holds no
// xfdf element with an annots element. An element the annotator refuses (no points, non-finite
// numbers) is skipped like any other unusable element; the reply links of the elements read
// and the fonts of the new appearances are always written.
//
// Threads: as the document (one thread at a time).

#include "pdf/annot/Folvane.Annotations.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

inline constexpr char16_t kXfdfNamespace[] = u"http://ns.adobe.com/xfdf/";

// The XFDF text (UTF-8, no byte-order mark); AFileName (may be empty) goes into the f element.
QByteArray PdfExportXfdf(TpdfDocument& ADocument, const QString& AFileName);
// Creates the annotations of the file; returns how many.
int32_t PdfImportXfdf(TpdfDocument& ADocument, const QByteArray& AData);

// "&", "<", ">" and the double quote as entities; characters XML 1.0 forbids are left out.
QString XfdfEscape(const QString& AText);
// "#RRGGBB" of the first three components; "#000000" for fewer than three.
QString XfdfColorText(const std::vector<double>& AComponents);
// Numbers separated by ",", ";" or white space; unreadable parts count as 0.
std::vector<double> XfdfNumberList(const QString& AText);
// The numbers taken in pairs; a trailing odd number is ignored.
std::vector<TpdfPoint> XfdfPointList(const QString& AText);
// "#RRGGBB"; anything else gives TpdfColor::Yellow().
TpdfColor XfdfParseColor(const QString& AText);
