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

