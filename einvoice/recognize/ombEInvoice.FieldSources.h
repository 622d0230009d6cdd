#pragma once
// Page places for values typed by hand: after a capture is confirmed, a value without a source
// is looked up in the page layout so that learning knows where it stood.
//
// The layout and the capture are lent; only the capture's Source and SourceText fields change.
// Nothing raises for unreadable values (they stay without source). One thread at a time per
// capture.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"

// Fills the source and source text of header and line fields that have a value but no source,
// where the layout shows that value unambiguously; returns how many sources were set (0 for a
// missing layout or capture).
int EiFindFieldSources(const TeiDocumentLayout* ALayout, TeiExtractedInvoice* AExtraction);
