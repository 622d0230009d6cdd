#pragma once
// Bidirectional text at token granularity: the embedding stack of one paragraph (explicit
// controls and the unicode-bidi and direction of styled fragments), the bidi class of a whole
// token, the resolution of token levels by the Unicode Bidirectional Algorithm and the visual
// order. Embeddings deeper than 125 levels are ignored, as UAX #9 does, which also bounds the
// reordering to 125 passes over a line.

#include "html/css/FvHtml.CssStyle.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <QString>
#include <QStringView>

#include <vector>

inline constexpr int kHtmlBidiMaxDepth = 125;

// The part of a paragraph fragment the bidi stack reads.
struct THtmlBidiFragment {
  QString Text;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
};

// The bidi fields of a laid-out token; IsText is false for images, tabs and other boxes.
struct THtmlBidiToken {
  QString Text;
  bool IsText = true;
  THtmlTextDirectionKind TextDirection = mtdAuto;
  THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
  int EmbeddingLevelHint = 0;
  int BidiContextDepth = 0;
  int BidiLevel = 0;
};

struct THtmlBidiStackEntry {
  THtmlUnicodeBidiKind UnicodeBidiKind = mubEmbed;
  THtmlTextDirectionKind TextDirection = mtdLtr;
  bool IsIsolate = false;
  int EmbeddingLevel = 0;
};

int BidiBaseLevel(THtmlTextDirectionKind ADirection);
int BidiNextLevel(int ALevel, THtmlTextDirectionKind ADirection);

// The explicit embeddings of one paragraph.
class THtmlBidiStack {
public:
  void Reset(THtmlTextDirectionKind ABaseDirection);
  // AWord is a token made only of explicit controls (its first code point acts); AText the rest
  // of the fragment text, read by FSI.
  void ApplyBidiControl(QStringView AWord, QStringView AText);
  void PushBidiEntry(THtmlUnicodeBidiKind AKind, THtmlTextDirectionKind ADirection, bool AIsIsolate);
  void PopBidiEntry(bool AIsIsolate);
  THtmlTextDirectionKind CurrentBidiDirection() const;
  // AText may be null (absent).
  THtmlTextDirectionKind ResolveTokenDirection(const THtmlBidiFragment& AFragment, const QString* AText) const;
  THtmlUnicodeBidiKind ResolveTokenUnicodeBidi(const THtmlBidiFragment& AFragment) const;
  int ResolveEmbeddingLevelHint(const THtmlBidiFragment& AFragment, const QString* AText) const;
  int ResolveBidiContextDepth(const THtmlBidiFragment& AFragment) const;
  // Fills the four bidi values of a token of AFragment.
  void ResolveToken(const THtmlBidiFragment& AFragment, THtmlBidiToken& AToken) const;
  const std::vector<THtmlBidiStackEntry>& Entries() const { return FEntries; }

private:
  THtmlTextDirectionKind FirstStrongIsolateDirection(QStringView AText) const;
  THtmlTextDirectionKind FragmentTextDirection(const THtmlBidiFragment& AFragment) const;
  mutable const THtmlBidiFragment* FCachedFragment = nullptr;
  mutable const QChar* FCachedText = nullptr;
  mutable qsizetype FCachedSize = -1;
  mutable THtmlTextDirectionKind FCachedDirection = mtdAuto;
  std::vector<THtmlBidiStackEntry> FEntries;
  THtmlTextDirectionKind FBase = mtdLtr;
  // Controls past the maximum depth, ignored together with their closing controls.
  int FOverflowIsolates = 0;
  int FOverflowEmbeddings = 0;
};

THtmlTextDirectionKind TokenStrongDirection(const THtmlBidiToken& AToken);
THtmlBidiTokenClass TokenBidiClass(const THtmlBidiToken& AToken);
THtmlTextDirectionKind LineBaseDirection(const std::vector<THtmlBidiToken>& ATokens,
                                         THtmlTextDirectionKind AParagraphDirection);

void ResolveLineBidiLevels(std::vector<THtmlBidiToken>& ATokens, THtmlTextDirectionKind AParagraphDirection);
// Token indexes in drawing order, left to right.
std::vector<int> BuildVisualOrder(const std::vector<THtmlBidiToken>& ATokens, THtmlTextDirectionKind ADirection);
bool LookupBidiBracket(char32_t ACodePoint, int& APairId, bool& AIsOpening);

// One token per code point of AText, in one plain fragment of a paragraph of AParagraphDirection
// (mtdAuto: from the first strong token): explicit controls act on the stack, then every
// token's level is resolved. Gives the paragraph level, the level of each code point and the
// visual order of the code points.
struct THtmlBidiCodePointResult {
  int ParagraphLevel = 0;
  std::vector<int> Levels;
  std::vector<int> Order;
};
THtmlBidiCodePointResult ResolveBidiPerCodePoint(const std::u32string& ACodePoints,
                                                 THtmlTextDirectionKind AParagraphDirection);
