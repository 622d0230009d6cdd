#pragma once
// Text measuring of the HTML engine over Qt's one text stack (fontconfig's fonts, FreeType and
// HarfBuzz): sizes in CSS pixels on a 96-dpi device, one single-line run per call with an
// explicit direction, so Qt's bidi never reorders across tokens. Advances are unhinted, as the
// font's design gives them. Needs a QGuiApplication; without one every width is 0.

#include "html/kernel/FvHtml.Kernel.Breaks.Tokens.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <QString>
#include <QStringView>

class THtmlQtTextMeasure final : public IHtmlShapedTextMeasure, public IHtmlTextMeasurer {
public:
  float MeasureShapedTextWidth(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                               const QString& AFontFamily, float ALetterSpacing,
                               THtmlTextDirectionKind ADirection) const override;
  float MeasureTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic, const QString& AFamily,
                         float ALetterSpacing) const override;
  bool MeasureFontExtent(float AFontSize, bool ABold, bool AItalic, const QString& AFamily, float& AAscent, float& ADescent,
                         float& AGap) const override;
};

// A width as Qt's own shaping gives it, past the memos and the advance cache; the measurer's
// widths equal it bit for bit.
float HtmlMeasureTextWidthThroughQt(QStringView AText, float AFontSize, THtmlFontStyles AStyles,
                                    const QString& AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ADirection);

// The installed family a measurement of AText in AFamily (a CSS family list) uses; empty
// without a QGuiApplication.
QString HtmlResolvedMeasureFamily(const QString& AFamily, bool ABold = false, bool AItalic = false,
                                  QStringView AText = {});

// The process-wide measurer. InstallHtmlTextServices installs the font choice (the shaping
// runs' chooser, the family substitutes in Qt) and the measurer as the layout builder's and the form
// control defaults'; call once at start-up, after the
// QGuiApplication exists and before any layout build.
const THtmlQtTextMeasure& HtmlTextMeasure();
void InstallHtmlTextServices();
