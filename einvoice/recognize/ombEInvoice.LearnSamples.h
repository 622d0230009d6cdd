#pragma once
// Learning material of a confirmed capture: one labelled example per address block (party
// model "parteien"), per text segment with a digit (field model "felder") and per column of
// the line-item table (column model "spalten"). Labels come from the confirmed values and their
// page places; features are those recognition computes for the same pieces.
//
// The layout and the capture are lent and not changed; the lists are new. Nothing raises for
// a layout without text or a capture without places (the lists are then empty). Any thread, one
// layout at a time.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/recognize/ombEInvoice.Features.h"

#include <vector>

std::vector<TeiLearnSample> EiPartySamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction);
std::vector<TeiLearnSample> EiFieldSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction);
// AAugment adds a sample without header text, and one with only two value texts.
std::vector<TeiLearnSample> EiColumnSamples(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction,
                                            bool AAugment);

// The segments EiFieldSamples labels, in the same order: (line, segment index).
std::vector<std::pair<const TeiTextLine*, int>> EiFieldSampleSegments(const TeiDocumentLayout* ALayout);

// The field keys the field learner knows, in key order, and their class names ("sonst" for
// any other key).
const std::vector<TeiFieldKey>& EiLearnedFieldKeys();
QString EiLearnedFieldClass(TeiFieldKey AKey);
// What the samples' builders compute for a block, a segment and a column; one call each, so
// that recognition and learning see the same features.
TolFeatureList EiSampleBlockFeatures(const TeiLearnBlock& ABlock, double AWidth, double AHeight, double AMedian);
TolFeatureList EiSampleSegmentFeatures(const TeiLearnSegment& ASegment, double AWidth, double AHeight,
                                       double AMedian);
TolFeatureList EiSampleColumnFeatures(const QString& AHeader, const QStringList& ACells, double AX, bool ALast);
