#pragma once
// Which layout an arriving image disturbs: none, a repaint (its size is fixed by the HTML, it is a
// background, or its content is clipped) or a relayout (it is laid out at its natural size), for
// HTML texts, layout runs and cells; and the quick tests whether content can refer to images at
// all. With the small readers of style and tag texts they use.
#include "html/layout/FvHtml.LayoutModel.h"

#include <QList>
#include <QString>

enum THtmlImageDependency : uint8_t { hidNone = 0, hidRepaint = 1, hidRelayout = 2 };

inline THtmlImageDependency MaxImageDependency(THtmlImageDependency A, THtmlImageDependency B) { return A > B ? A : B; }
// Clipped content cannot push anything else around.
inline THtmlImageDependency ClipImageDependency(THtmlImageDependency A, bool AClipsOverflow)
{
  return AClipsOverflow && A == hidRelayout ? hidRepaint : A;
}

THtmlImageDependency ImgTagImageDependency(const QString& AHtml, const QString& AUrl);
THtmlImageDependency BackgroundImageDependency(const QString& AHtml, const QString& AUrl);
THtmlImageDependency HtmlImageDependency(const QString& AHtml, const QString& AUrl);
THtmlImageDependency RunImageDependency(const THtmlLayoutRun& ARun, const QString& AUrl);
THtmlImageDependency CellImageDependency(const THtmlLayoutCell& ACell, const QString& AUrl);

// A plain scan for anything that may load an image.
bool HtmlMayReferenceImages(const QString& AHtml);
bool RunsHaveImage(const QList<THtmlLayoutRun>& ARuns);
bool CellHasImageContent(const THtmlLayoutCell& ACell);
// ACellHasImageContent answers for each cell: CellHasImageContent or one that keeps its answers.
bool BlocksHaveImageContent(const QList<THtmlLayoutBlock>& ABlocks,
                            bool (*ACellHasImageContent)(const THtmlLayoutCell&) = CellHasImageContent);

// The value of the first declaration of a property in a style attribute's text, or empty.
QString StyleDeclarationValue(const QString& AStyle, const QString& AProperty);
// The leading number of a length ("50%" 50, "12px" 12); 0 for auto, empty or not positive.
float ParsePositiveCssLength(const QString& AValue);
inline bool HasPositiveCssLength(const QString& AValue) { return ParsePositiveCssLength(AValue) > 0; }
// The value of an attribute inside a tag's text: the first "name=" anywhere in it.
QString TagAttributeValue(const QString& ATag, const QString& AName);
