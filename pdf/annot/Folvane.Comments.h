#pragma once
// Whole-document comment services: grouping annotations into comments with their replies and
// review state, the comment summary (a new document listing every comment page by page) and
// flattening (every annotation that is neither a link nor a form widget drawn into the page
// from its appearance and removed).
//
// Errors: grouping and flattening never raise for malformed annotation data (an invalid page
// tree raises the document's EpdfError); the summary passes on the errors of the writer's fonts
// and canvas.
//
// Threads: as the document (one thread at a time).

#include "pdf/annot/Folvane.Annotations.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TpdfComment {
  TpdfAnnotation Annotation;
  std::vector<TpdfAnnotation> Replies;  // in document order
  TpdfReviewState State = rsNone;       // of the last state reply in document order
  QString StateAuthor;
};

// Reply chains longer than this (or looping) find no root.
constexpr int32_t kPdfMaxReplyDepth = 20;

bool PdfIsComment(const TpdfAnnotation& AAnnotation);
// The top-level comments in document order with their replies and states.
std::vector<TpdfComment> PdfCollectComments(TpdfDocument& ADocument);
// A new A4 document listing the comments of ADocument; ATitle may be empty.
std::unique_ptr<TpdfDocument> PdfCommentSummary(TpdfDocument& ADocument, const QString& ATitle);
// "Kind – Author – dd.mm.yyyy hh:nn" (local time) of one annotation.
QString PdfCommentDescription(const TpdfAnnotation& AAnnotation);
// Draws the appearances into the pages and removes the annotations (links and widgets stay);
// returns the number removed. Half-transparent comments ("CA") keep their opacity.
int32_t PdfFlattenAnnotations(TpdfDocument& ADocument);
