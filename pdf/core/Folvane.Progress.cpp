/*
 * Holds the hook variable, empty until set, and forwards reports to it.
 */
#include "pdf/core/Folvane.Progress.h"

TpdfProgressProc PdfProgressHook;

void PdfProgress(int32_t ADone, int32_t ATotal)
{
  if (PdfProgressHook) PdfProgressHook(ADone, ATotal);
}
