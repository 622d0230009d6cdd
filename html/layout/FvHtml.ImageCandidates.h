#pragma once
// The one URL an image run or block loads: srcset candidates with width or density
// descriptors, sizes slots, picture source children and the attributes lazy-loading scripts
// use instead of src. The target is the width the image is shown at (0 or less: unknown).
// Pure functions of the element's attributes; any thread.

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

class THtmlNode;

// The leading run of digits and full stops.
QString NumericPrefix(QStringView AText);
// Trimmed, CR/LF/TAB removed, one pair of matching outer quotes dropped.
QString CleanImageUrl(const QString& AText);
// The last entry of a sizes list in px (vw and % against max(320, viewport)); 0 when unread.
float SizesSlotWidth(const QString& ASizes, float AViewport);
// The smallest width candidate at least the target (else the widest), or without a target the
// candidate nearest 1x; empty when none is usable. Candidates are read as browsers split them
// (URLs may hold commas, any white space separates descriptors); the first descriptor counts.
QString ChooseSrcsetCandidate(const QString& ASrcset, float ATarget);
// One candidate as ChooseSrcsetCandidate reads it: the URL cleaned and its first descriptor, a
// width ("w", at least 1), a density ("x", at least 0.1) or a height ("h"); 0 for none of them.
struct THtmlSrcsetCandidate {
  QString Url;
  double Width = 0;
  double Density = 0;  // 0: none given, which counts as 1x
  double Height = 0;
};
// The candidates of a srcset text in order, those without a URL left out.
QList<THtmlSrcsetCandidate> ReadSrcsetCandidates(const QString& ASrcset);
// The first source child of a picture that yields a URL; media and type are not read.
QString PictureSourceUrl(const THtmlNode* APicture, float ATarget);
QString ChooseImageSourceUrl(const THtmlNode* AElement, float ATarget);
// The computed fill and stroke (as declared, empty where no rule sets them) and colour of an
// element inside an inline svg, from its parent's.
struct THtmlSvgPaint {
  QString Fill, Stroke, Color;
};
using THtmlSvgPaintOf = std::function<THtmlSvgPaint(const THtmlNode* AElement, const THtmlSvgPaint& AParent)>;

// An inline svg element's markup as a document of its own, in a data URL: the picture it
// draws. Empty for another element or markup past the cap. A document of its own knows nothing
// of the page: with APaintOf the page's fill and stroke go into the markup where they differ
// from the parent's (CSS overrides presentation attributes), and currentColor is spelled out as
// the element's colour (a color attribute inside sets it anew). ARoot is the svg element's.
QString InlineSvgImageUrl(const THtmlNode* ASvg, const THtmlSvgPaint& ARoot = {}, const THtmlSvgPaintOf& APaintOf = {});
