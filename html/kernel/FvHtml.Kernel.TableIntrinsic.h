#pragma once
// How narrow a table cell's content can get and how wide it wants to be. A cell is split into
// intrinsic fragments (paragraph text, its image, nested HTML), each measured; the cell's minimum
// and preferred widths follow, with the damping and allowances presentation tables and compact
// call-to-action cells need. What the cell record cannot answer (text measuring, image sizes,
// nested layouts, HTML tests) is asked of the viewer through IHtmlTableIntrinsicContext.
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

#include <vector>

enum THtmlCellFragmentKind : uint8_t { mcfText, mcfImage, mcfNestedHtml };

struct THtmlCellIntrinsicFragment {
  THtmlCellFragmentKind Kind = mcfText;
  QString Text;  // paragraph text; empty for images; the prepared nested HTML for nested fragments
  float MinWidth = 0;
  float PreferredWidth = 0;
};

class IHtmlTableIntrinsicContext {
public:
  virtual ~IHtmlTableIntrinsicContext() = default;
  // The rendered size from the declared and the natural size; 16 x 16 stands for unknown.
  virtual void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint,
                                            float& AResolvedWidth, float& AResolvedHeight) = 0;
  virtual float MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles,
                                         const QString& AFontFamily, float ALetterSpacing) = 0;
  virtual float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                 float ALetterSpacing) = 0;
  virtual QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) = 0;
  virtual bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) = 0;
  virtual QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml) = 0;
  virtual QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml) = 0;
  virtual void ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMinWidth, float& APreferredWidth) = 0;
  // The widest pixel width a table of the nested HTML keeps (APrepared as laid out, AHtml as the
  // cell holds it); without a layout, the widths the tags state.
  virtual float ExtractNestedTableStatedWidth(const QString& APrepared, const QString& AHtml);
  // Block or table structure, so inline metrics do not apply.
  virtual bool HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml) = 0;
  virtual void ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth,
                                                 float& APreferredWidth) = 0;
  virtual bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) = 0;
  virtual QString BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
  virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
  virtual bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const QString& AStructuredHtml) = 0;
  virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
};

// Paragraphs built from runs, each piece measured in its own font: the paragraph's text, its
// widest piece a line cannot break (images and controls whole) and its whole line, its text
// measured by runs of blanks and other characters or, with AWholePieces, each piece whole.
struct THtmlRunParagraphWidths {
  QString Text;
  float MinWidth = 0;
  float LineWidth = 0;
};
std::vector<THtmlRunParagraphWidths> MeasureRunParagraphs(IHtmlTableIntrinsicContext& AContext,
                                                          const std::vector<THtmlParagraph>& AParagraphs, bool APresentation,
                                                          bool AWholePieces);
QList<THtmlCellIntrinsicFragment> BuildCellIntrinsicFragments(IHtmlTableIntrinsicContext& AContext,
                                                               const THtmlLayoutCell& ACell, float AAvailableWidth);
void CombineIntrinsicFragments(const QList<THtmlCellIntrinsicFragment>& AFragments, float& AMinWidth, float& APreferredWidth);
// Content widths, without the cell's padding and border.
void ComputeCellIntrinsicWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth,
                                float& AMinWidth, float& APreferredWidth);
float ResolveCellMinContentWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth);
float ResolveCellPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell, float AAvailableWidth);
float ResolveCellFragmentPreferredWidth(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                        float AAvailableWidth);

// The three widths above from one fragment pass (what the column constraints take of a cell).
struct THtmlCellContentWidths {
  float MinWidth = 0;                // ResolveCellMinContentWidth
  float PreferredWidth = 0;          // ResolveCellPreferredWidth
  float FragmentPreferredWidth = 0;  // ResolveCellFragmentPreferredWidth
};
THtmlCellContentWidths ResolveCellContentWidths(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& ACell,
                                                float AAvailableWidth);
float CellHorizontalChrome(const THtmlLayoutCell& ACell);
THtmlFontStyles CellFontStyles(const THtmlLayoutCell& ACell);
// The largest width a nested table's start tag states in pixels (attribute or style); 0 for none.
float ExtractExplicitTableWidth(const QString& AHtml);
// The sum of the widths of the text's runs of white space and of other characters.
float MeasureTextByWhitespaceRuns(IHtmlTableIntrinsicContext& AContext, const QString& AText, float AFontSize,
                                  THtmlFontStyles AStyles, const QString& AFontFamily, float ALetterSpacing);
