/*
 * Turns one confirmed invoice capture into learning input. The supplier is remembered first, and
 * an error there does not keep the models from learning. The party, field and column samples are
 * then built on the calling thread and handed over by value for background learning.
 */
#include "app/shell/FolvaneApp.LearnCapture.h"

#include "app/shell/FolvaneApp.Learn.h"
#include "einvoice/recognize/ombEInvoice.LearnSamples.h"
#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"

#include <memory>

namespace {

TfvLearnSamples Examples(std::vector<TeiLearnSample> ASamples)
{
  TfvLearnSamples out;
  out.reserve(ASamples.size());
  // Weight 1 and the empty source only fill the fields; the learning run sets both.
  for (TeiLearnSample& s : ASamples)
    out.push_back(OlExample(std::make_shared<const TolFeatureList>(std::move(s.Features)), s.ClassName, 1, QString()));
  return out;
}

}  // namespace

void FvLearnFromExtraction(TfvLearning& ALearning, const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction)
{
  // Checked before the supplier step, so an unconfirmed capture leaves no trace there either.
  if (!ALayout || !AExtraction || !AExtraction->Confirmed || !ALearning.Enabled() || ALearning.Stopped()) return;
  try {
    EiSetSupplierStorage(ALearning.SupplierStorage());
    EiRememberSupplier(AExtraction);
  } catch (const std::exception&) {
    // The supplier memory is a convenience; the models still learn.
  }
  if (!ALearning.Learner(QStringLiteral("parteien"))) return;
  ALearning.LearnFromSamples(Examples(EiPartySamples(ALayout, AExtraction)), Examples(EiFieldSamples(ALayout, AExtraction)),
                             Examples(EiColumnSamples(ALayout, AExtraction, false)));
}

void FvLearnFromExtraction(const TeiDocumentLayout* ALayout, const TeiExtractedInvoice* AExtraction)
{
  FvLearnFromExtraction(FvLearning(), ALayout, AExtraction);
}
