#pragma once
// The paragraph text model: the inline runs of a block or cell become paragraphs of styled
// fragments, cut at hard line breaks, with adjacent text of one style and one source merged;
// and the records the line layout produces from them (laid-out tokens, the resume point).
// Plain value records; pure functions; nothing raises; any thread.

#include "html/css/FvHtml.CssStyle.h"
#include "html/layout/FvHtml.LayoutModel.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QRectF>
#include <QSharedData>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// Font style flags, one bit each.
enum THtmlFontStyle : uint8_t { hfsBold = 1, hfsItalic = 2, hfsUnderline = 4, hfsOverline = 8 };
using THtmlFontStyles = uint8_t;

enum THtmlParagraphBreakKind : uint8_t { mpbParagraph, mpbLineBreak };

struct THtmlParagraphFragment {
  THtmlLayoutRunKind Kind = mlrText;
  QString Text;
  uint64_t SourceNodeId = 0;
  int SourceTextOffset = 0;
  int SourceTextLength = 0;
  bool IsEditorPlaceholder = false;
  bool IsTabStop = false;
  float TabIntervalPx = 0;
  float TabPositionPx = 0;
  THtmlEditorTabAlignment TabAlignment = hetaLeft;
  THtmlEditorTabLeader TabLeader = hetlNone;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  float FontSize = 0;
  THtmlFontStyles FontStyles = 0;
  QString FontFamily;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  THtmlInlineBoxes InlineBoxes;
  bool StrikeThrough = false;
  TAlphaColor DecorationColor = 0;  // 0: the text's colour
  float LineHeight = 0;
  float LetterSpacing = 0;
  float BaselineShift = 0;  // the text's baseline above the line's
  bool NoWrapText = false;
  THtmlWordBreakKind WordBreakKind = mwbNormal;
  THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
  QString LinkHref;
  QString ImageKey;
  QString ImageAlt;
  float ImageWidth = 0;
  float ImageHeight = 0;
  float ImageWidthPercent = 0;
  float ImageMaxWidthPercent = 0;
  float ImageMaxWidthPx = 0;
  float ImageMaxHeightPx = 0;
  float ImageBorderRadius = 0;
  float ImageOffsetX = 0;
  float ImageOffsetY = 0;
  THtmlInlineVerticalAlign ImageVerticalAlign = mivaBaseline;
  bool ImageIsGenerated = false;  // a ::before or ::after picture: nothing shows when it fails
  THtmlViewerFormControlKind FormControlKind{};
  QString FormControlKey;
  float FormControlWidth = 0;
  float FormControlHeight = 0;
  float FormControlWidthPercent = 0;
  float FormControlWidthInset = 0;
  float FormControlBaseline = 0;
  float FormControlMarginLeft = 0;
  float FormControlMarginTop = 0;
  float FormControlMarginRight = 0;
  float FormControlMarginBottom = 0;
  TAlphaColor FormControlBorderColor = 0;
  THtmlBorderSideColors FormControlBorderSideColors{};
  float FormControlBorderWidth = 0;
  float FormControlBorderRadius = 0;
  bool FormControlHasLinearGradient = false;
  float FormControlLinearGradientAngleDeg = 0;
  QList<THtmlLinearGradientStop> FormControlLinearGradientStops;
  bool FormControlHasShadow = false;
  float FormControlPaddingLeft = 0;
  float FormControlPaddingTop = 0;
  float FormControlPaddingRight = 0;
  float FormControlPaddingBottom = 0;
  THtmlTextAlign FormControlTextAlign{};
  float FormControlLetterSpacing = 0;  // of the label drawn inside
};

struct THtmlParagraph {
  std::vector<THtmlParagraphFragment> Fragments;
  THtmlParagraphBreakKind BreakKind = mpbParagraph;
  uint64_t BreakSourceNodeId = 0;
  int BreakSourceTextLength = 0;
  THtmlParagraphFragment BreakStyle;
  // Space after the paragraph before the next one (the margins between two blocks), in px.
  float GapAfter = 0;
  THtmlTextDirectionKind Direction = mtdAuto;
};

// A record most owners leave empty, on the heap only when set: an empty one costs a pointer,
// and reading it gives one shared empty value. Copies are deep.
template <typename T>
class THtmlSparseRecord {
public:
  THtmlSparseRecord() = default;
  THtmlSparseRecord(const THtmlSparseRecord& A) : FValue(A.FValue ? std::make_unique<T>(*A.FValue) : nullptr) {}
  THtmlSparseRecord(THtmlSparseRecord&&) noexcept = default;
  THtmlSparseRecord& operator=(const THtmlSparseRecord& A)
  {
    if (this != &A) FValue = A.FValue ? std::make_unique<T>(*A.FValue) : nullptr;
    return *this;
  }
  THtmlSparseRecord& operator=(THtmlSparseRecord&&) noexcept = default;
  const T& Get() const
  {
    static const T kEmpty{};
    return FValue ? *FValue : kEmpty;
  }
  T& Edit()
  {
    if (!FValue) FValue = std::make_unique<T>();
    return *FValue;
  }

private:
  std::unique_ptr<T> FValue;
};

// A record many owners hold alike, shared instead of copied: a pointer wide, empty ones
// allocate nothing, Edit() copies a record that others share first.
template <typename T>
class THtmlSharedRecord {
public:
  const T& Get() const
  {
    static const T kEmpty{};
    return FData ? FData->Value : kEmpty;
  }
  T& Edit()
  {
    if (!FData) FData = new TData;
    else FData.detach();
    return FData->Value;
  }
  bool SharesWith(const THtmlSharedRecord& A) const { return FData == A.FData; }

private:
  struct TData : QSharedData {
    T Value;
  };
  QExplicitlySharedDataPointer<TData> FData;
};

// How a word is shaped: the same for every token of the word in one font, so the tokens share
// one record (the line layout's word memo hands it out).
struct THtmlTokenShaping {
  QString PrimaryScript;
  QString ShapingFontFamily;
  QString ShapingRunSignature;
  int ShapingRunCount = 0;
  bool NeedsComplexShaping = false;  // of the word's clusters; a token also counts its runs
};

// The shaping of an image, form control or break token: the common script and nothing else.
const THtmlSharedRecord<THtmlTokenShaping>& HtmlCommonScriptShaping();

// The values only an inline image or form control token carries.
struct THtmlTextLayoutTokenObject {
  QString ImageKey;
  QString ImageAlt;
  float ImageBorderRadius = 0;
  float ImageOffsetX = 0;
  float ImageOffsetY = 0;
  // A picture at the line box's top or bottom is placed once the line's height is known; its
  // box (border and padding included) is this tall.
  THtmlInlineVerticalAlign ImageVerticalAlign = mivaBaseline;
  bool ImageIsGenerated = false;  // a ::before or ::after picture: nothing shows when it fails
  float ImageBoxHeight = 0;
  QString FormControlKey;
  float FormControlMarginLeft = 0;
  float FormControlMarginTop = 0;
  float FormControlMarginRight = 0;
  float FormControlMarginBottom = 0;
  TAlphaColor FormControlBorderColor = 0;
  THtmlBorderSideColors FormControlBorderSideColors{};
  float FormControlBorderWidth = 0;
  float FormControlBorderRadius = 0;
  bool FormControlHasLinearGradient = false;
  bool FormControlHasShadow = false;
  THtmlTextAlign FormControlTextAlign{};
  float FormControlLetterSpacing = 0;
  float FormControlLinearGradientAngleDeg = 0;
  QList<THtmlLinearGradientStop> FormControlLinearGradientStops;
  float FormControlPaddingLeft = 0;
  float FormControlPaddingTop = 0;
  float FormControlPaddingRight = 0;
  float FormControlPaddingBottom = 0;
};

// One laid-out piece of a paragraph. Rect is relative to its line until the line is placed.
// A page holds millions of these: wide members first, the byte-sized ones packed at the end.
struct THtmlTextLayoutToken {
  QRectF Rect;
  QString Text;
  THtmlSharedRecord<THtmlTokenShaping> ShapingValues;
  uint64_t SourceNodeId = 0;
  int SourceParagraphIndex = 0;
  int SourceFragmentIndex = 0;
  int SourceTextOffset = 0;
  int SourceTextLength = 0;
  float CollapsedTrailingWidth = 0;
  float TabIntervalPx = 0;
  float TabPositionPx = 0;
  int BidiLevel = 0;
  int EmbeddingLevelHint = 0;
  int BidiContextDepth = 0;
  int ClusterCount = 0;
  float FontSize = 0;
  TAlphaColor FontColor = 0;
  TAlphaColor BackgroundColor = 0;
  // The advance of the sides of the inline boxes (InlineBoxes) the token opens and closes lies
  // outside Rect, before and after the text in logical order.
  float InlineStartAdvance = 0;
  float InlineEndAdvance = 0;
  float LineHeight = 0;
  float LetterSpacing = 0;
  float BaselineOffset = 0;
  float BaselineShift = 0;  // Rect sits this far above the line's baseline (super, sub below)
  float LineOriginX = 0;
  float LineAvailableWidth = 0;
  THtmlViewerFormControlKind FormControlKind{};
  QString FontFamily;
  THtmlInlineBoxes InlineBoxes;  // the inline boxes around the token
  QString LinkHref;
  THtmlSparseRecord<THtmlTextLayoutTokenObject> ObjectValues;
  THtmlLayoutRunKind Kind = mlrText;
  bool IsStructuralBreak = false;
  bool IsEditorPlaceholder = false;
  bool IsTabStop = false;
  THtmlEditorTabAlignment TabAlignment = hetaLeft;
  THtmlEditorTabLeader TabLeader = hetlNone;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
  bool PreserveWhitespace = false;
  bool IsCollapsibleWhitespace = false;
  bool HasComplexClusters = false;
  bool HasBidiControls = false;
  bool NeedsComplexShaping = false;
  THtmlFontStyles FontStyles = 0;
  bool InlineBoxesRtl = false;  // the boxes open on the right of the text
  bool StrikeThrough = false;
  TAlphaColor DecorationColor = 0;  // 0: the text's colour

  // Empty values for a token laid out without a word's shaping.
  const THtmlTokenShaping& Shaping() const { return ShapingValues.Get(); }
  THtmlTokenShaping& EditShaping() { return ShapingValues.Edit(); }
  // Empty values for plain text.
  const THtmlTextLayoutTokenObject& Object() const { return ObjectValues.Get(); }
  THtmlTextLayoutTokenObject& EditObject() { return ObjectValues.Edit(); }
};

// Where laid-out text was cut, so that a later layout can resume there.
struct THtmlTextLayoutBreakToken {
  int ParagraphIndex = 0;
  int FragmentIndex = 0;
  int FragmentTextOffset = 0;
  int FragmentTextLength = 0;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  int EmbeddingLevelHint = 0;
  int BidiContextDepth = 0;
  bool operator==(const THtmlTextLayoutBreakToken&) const = default;
};

THtmlFontStyles HtmlRunFontStyles(const THtmlLayoutRun& ARun);

// The runs of a block or cell as paragraphs (runs without text add none).
std::vector<THtmlParagraph> BuildParagraphsFromRuns(const QList<THtmlLayoutRun>& ARuns);
std::vector<THtmlParagraph> BuildParagraphsFromRun(const THtmlLayoutRun& ARun);
// Appends a paragraph holding a copy of AFragments; returns its direction (BreakStyle stays empty).
THtmlTextDirectionKind AppendParagraph(std::vector<THtmlParagraph>& AParagraphs,
                                       const std::vector<THtmlParagraphFragment>& AFragments,
                                       THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId,
                                       int ABreakSourceTextLength);
// Resets the paragraph's BreakStyle and fills it with ARun's text style.
void InitParagraphFragment(THtmlParagraph& AParagraph, const THtmlLayoutRun& ARun);
THtmlTextDirectionKind ParagraphDirectionOf(const std::vector<THtmlParagraphFragment>& AFragments);
// Appends AText of ARun (at AOffsetInRun of the run's text), merged into the last fragment when
// both are plain text of one style, one link and one continuous source.
void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const QString& AText,
                        const THtmlLayoutRun& ARun, int AOffsetInRun);
void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun);
void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun);

THtmlTextDirectionKind TextFirstStrongDirection(QStringView AText);
int CountCollapsibleWhitespaceTokens(const std::vector<THtmlTextLayoutToken>& ATokens);
void AppendTextLayoutToken(std::vector<THtmlTextLayoutToken>& ATokens, const THtmlTextLayoutToken& AToken);
