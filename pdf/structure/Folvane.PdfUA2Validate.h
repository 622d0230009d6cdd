#pragma once
// The PDF/UA-2 validator: its own light model of the structure tree with namespaces and role
// mapping, the containment rules (Folvane.UA2Table), structure, annotation, destination and
// document checks, and findings of the PDF/A-4, PDF/A-2a and PDF/UA-1 checks carried over under
// PDF/UA-2 identifiers. It only reads the document.
//
// Errors: findings, never exceptions of its own; a failing carried-over validator becomes the
// finding "0-0"; other errors of the object layer propagate.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TpdfDocument;
class TpdfDict;
class TpdfObject;

// Validates the document; an empty result means no rule was violated.
std::vector<TpdfAIssue> PdfUA2Validate(TpdfDocument& ADocument);

// The identifier of the containment rule of one parent and child type in one of the tables
// ("NotContain", "NonGroup", "AtMost", "GroupAtMost"), numbered headings looked up as Hn;
// empty when there is none.
QString PdfUA2RuleLookup(const QString& ATable, const QString& AParent, const QString& AChild);

// Problems of the embedded and named CMaps of the composite fonts the pages use, as bits:
// 1 a CMap named that is not predefined, 2 a WMode of the CMap dictionary that differs from
// its program's, 4 a UseCMap that names no predefined CMap.
int32_t PdfCMapProblems(TpdfDocument& ADocument);
