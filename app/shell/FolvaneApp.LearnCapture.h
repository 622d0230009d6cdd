#pragma once
// Learning from a confirmed invoice capture: the supplier is recorded in the supplier memory,
// and the party, field and column samples of the capture are learned on a thread of their own.
// Returns as soon as the samples are built; nothing happens for an unconfirmed capture, with
// learning off or stopped, or without a learning store. Never raises. UI thread.

class TeiDocumentLayout;
class TeiExtractedInvoice;
class TfvLearning;

// Into the program's learning store.
void FvLearnFromExtraction(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction);
// Into the given one (tests).
void FvLearnFromExtraction(TfvLearning& ALearning, const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction);
