// Language, labelled header fields, learned field suggestions and field value parsing.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::DetectLanguage() {}

void TRecognizer::RecognizeLabels() {}

void TRecognizer::RecognizeLearnedFields() {}

bool TRecognizer::ParseFieldValue(TeiFieldKey, const QString& AText, QString& AValue) {
  AValue = AText.trimmed();
  return !AValue.isEmpty();
}

TeiLearnSegment TRecognizer::LearnSegmentOf(const TeiTextLine& ALine, int ASegment) {
  TeiLearnSegment s;
  s.Page = ALine.Page;
  s.SegmentIndex = ASegment;
  return s;
}
