#include "app/commands/FolvaneApp.PdfA.h"

bool FvPdfAFlavourOf(const QString& AText, TpdfAFlavour& AFlavour)
{
  // A display text carries a description after the name: only its first word counts.
  const QString text = AText.trimmed();
  const qsizetype blank = text.indexOf(u' ');
  return TpdfAFlavour::TryParse(blank >= 0 ? text.left(blank) : text, AFlavour);
}
