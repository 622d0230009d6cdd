#pragma once
// Shaping runs: a text cut into maximal stretches of grapheme clusters with one script, one
// font family and one direction, so that each stretch can be shaped with a single font; and
// a signature of a run list for caches. Pure functions apart from the font choice they
// consult (the installed one, see SetHtmlShapingFontChooser); nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

struct THtmlTextShapingRun {
  QString Text;
  QString ScriptTag;
  QString FontFamily;  // may be empty: the layout's default family
  THtmlTextDirectionKind TextDirection = mtdLtr;  // never mtdAuto in a built run
  int ClusterCount = 0;
  bool NeedsComplexShaping = false;
};

// The font choice of shaping runs: the family that really shows a text of a CSS family list,
// and the fallback family of a script. The engine's font selection installs its own; without
// one the family list is kept as it is (Qt falls back per glyph) and only emoji get a family.
class IHtmlShapingFontChooser {
public:
  virtual ~IHtmlShapingFontChooser() = default;
  virtual QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView AText) const = 0;
  virtual QString ScriptFallbackFamily(QStringView AScript) const = 0;
};
// Borrowed, process-wide; set once at start-up (nullptr restores the plain choice).
void SetHtmlShapingFontChooser(const IHtmlShapingFontChooser* AChooser);
const IHtmlShapingFontChooser& HtmlShapingFontChooser();
// Changes with every SetHtmlShapingFontChooser: what was kept of one chooser's answers is dropped.
unsigned HtmlShapingFontChooserGeneration();

// Cluster-level classes of the run builder, over the clusters of one text.
QString ClusterScript(QStringView ACluster);
bool HasJoinerOrSelector(QStringView AText);
bool HasMultiUnitClusters(QStringView AText);
bool ClusterNeedsComplexShaping(QStringView ACluster);

std::vector<THtmlTextShapingRun> BuildTextShapingRuns(QStringView AText, const QString& AFamilyList,
                                                      THtmlTextDirectionKind ABaseDirection);
// The same runs, always found cluster by cluster: plain ASCII text takes a table above.
std::vector<THtmlTextShapingRun> BuildTextShapingRunsByClusters(QStringView AText, const QString& AFamilyList,
                                                                THtmlTextDirectionKind ABaseDirection);
QString ResolveClusterFontFamily(const QString& AFamilyList, QStringView ACluster, QStringView AClusterScript,
                                 QStringView ARunScript, const QString& ARunFamily);
// 32 lower-case hex digits naming the runs and the base direction.
QString ShapingRunsCacheKey(const std::vector<THtmlTextShapingRun>& ARuns, THtmlTextDirectionKind ABaseDirection);

// Token-level summaries the line layout stores in its tokens.
bool HasComplexClusters(QStringView AText);
QString PrimaryScriptOfText(QStringView AText);
bool TextNeedsComplexShaping(QStringView AText);
THtmlTokenShaping ResolveTokenShaping(QStringView AWord, const QString& AFontFamily, THtmlTextDirectionKind ADirection);
