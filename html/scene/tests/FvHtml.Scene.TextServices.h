#pragma once
// The program's text services for one test: installed as the viewer and fvhtml install them, and
// taken away again at the end, so that the tests after it in the same process see the plain
// estimates they were written for (ctest runs each test alone, a whole test program does not).

#include "html/css/FvHtml.CssDefaults.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

class TSceneProgramTextServices {
public:
  TSceneProgramTextServices() : FMeasurer(HtmlTextMeasurer()) { InstallHtmlTextServices(); }
  ~TSceneProgramTextServices()
  {
    SetHtmlTextMeasurer(FMeasurer);
    SetFormControlTextMeasure(nullptr);
    SetHtmlShapingFontChooser(nullptr);
  }
  TSceneProgramTextServices(const TSceneProgramTextServices&) = delete;
  TSceneProgramTextServices& operator=(const TSceneProgramTextServices&) = delete;

private:
  const IHtmlTextMeasurer* FMeasurer;
};
