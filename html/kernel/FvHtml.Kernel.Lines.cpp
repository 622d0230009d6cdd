#include "html/kernel/FvHtml.Kernel.Lines.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Bidi.h"
#include "html/kernel/FvHtml.Kernel.Breaks.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.Tabs.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

bool BandOverlapsRect(const QRectF& ARect, float ATop, float AHeight)
{
  return ARect.bottom() > ATop && ATop + AHeight > ARect.top();
}

QRectF ComputeLineBox(const QRectF& ABounds, float ATop, float AHeight, float ATextIndent, bool AFirstLine,
                      const THtmlTextFlowExclusions& AExclusions, bool ARightToLeft)
{
  qreal Left = ABounds.left(), Right = ABounds.right();
  for (const QRectF& R : AExclusions.LeftRects)
    if (BandOverlapsRect(R, ATop, AHeight)) Left = std::max(Left, R.right());
  for (const QRectF& R : AExclusions.RightRects)
    if (BandOverlapsRect(R, ATop, AHeight)) Right = std::min(Right, R.left());
  const qreal indent = std::min(std::max(qreal(0), ABounds.width() - 12), qreal(ATextIndent));
  if (AFirstLine && ATextIndent != 0 && ARightToLeft) Right = std::max(Left + 12, Right - indent);
  else if (AFirstLine && ATextIndent != 0) Left = std::min(Right - 12, Left + indent);
  return QRectF(QPointF(Left, ATop), QPointF(Right, ATop + AHeight));
}

bool IsBandBlocked(float ATop, float AHeight, const THtmlTextFlowExclusions& AExclusions)
{
  for (const QRectF& R : AExclusions.LeftRects)
    if (BandOverlapsRect(R, ATop, AHeight)) return true;
  for (const QRectF& R : AExclusions.RightRects)
    if (BandOverlapsRect(R, ATop, AHeight)) return true;
  return false;
}

float NextClearTop(float ATop, float AHeight, const THtmlTextFlowExclusions& AExclusions)
{
  bool Found = false;
  qreal Best = 0;
  for (const auto* List : {&AExclusions.LeftRects, &AExclusions.RightRects})
    for (const QRectF& R : *List)
      if (BandOverlapsRect(R, ATop, AHeight) && (!Found || R.bottom() < Best)) {
        Best = R.bottom();
        Found = true;
      }
  return Found ? std::max(ATop, float(Best)) : ATop;
}

float DefaultTextLineHeight(float AFontSize) { return AFontSize <= 0 ? 15.6f : std::max(1.0f, AFontSize * 1.2f); }

float ParagraphGapHeight(float AFontSize) { return std::max(2.0f, DefaultTextLineHeight(std::max(1.0f, AFontSize)) * 0.5f); }

bool CanBreakLongWord(const THtmlParagraphFragment& AFragment)
{
  return AFragment.Kind == mlrText && !AFragment.NoWrapText &&
         (AFragment.WordBreakKind == mwbBreakAll || AFragment.OverflowWrapKind == mowBreakWord ||
          AFragment.OverflowWrapKind == mowAnywhere);
}

namespace {

// Whether two pieces lie inside one inline-block: its words stay together on their line.
bool InSameAtomicInlineBox(const THtmlInlineBoxes& A, const THtmlInlineBoxes& B)
{
  for (qsizetype I = 0; I < A.size() && I < B.size() && A[I].BoxId == B[I].BoxId; ++I)
    if (A[I].Atomic && B[I].Atomic) return true;
  return false;
}

QStringList CssFamilies(const QString& AFamily)
{
  QStringList Out;
  for (QString Name : AFamily.split(u',', Qt::SkipEmptyParts)) {
    Name = Name.trimmed();
    if (Name.size() >= 2 && (Name.front() == u'"' || Name.front() == u'\'') && Name.back() == Name.front())
      Name = Name.mid(1, Name.size() - 2).trimmed();
    if (!Name.isEmpty()) Out << Name;
  }
  if (Out.isEmpty()) Out << QStringLiteral("sans-serif");
  return Out;
}

QFont HeightFont(float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily)
{
  QFont Font;
  Font.setFamilies(CssFamilies(AFontFamily));
  Font.setPixelSize(std::max(1, int(std::lround(AFontSize > 0 ? AFontSize : 16.0f))));
  Font.setBold((AStyles & hfsBold) != 0);
  Font.setItalic((AStyles & hfsItalic) != 0);
  Font.setHintingPreference(QFont::PreferNoHinting);
  return Font;
}

}  // namespace

float HtmlMeasureTextHeight(const QString& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
                            const QString& AFontFamily)
{
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const float Width = std::max(40.0f, AWidth);
  const bool OneLine = Width >= 10000 && !AText.contains(u'\n');
  if (OneLine) {
    // One line is as high as its font; remembered per font, which every word of a block shares.
    struct TKey {
      QString Family;
      float Size;
      THtmlFontStyles Styles;
      bool operator==(const TKey& O) const { return Size == O.Size && Styles == O.Styles && Family == O.Family; }
    };
    struct THash {
      size_t operator()(const TKey& K) const { return qHash(K.Family) ^ std::hash<float>()(K.Size) ^ K.Styles; }
    };
    thread_local std::unordered_map<TKey, float, THash> Cache;
    const TKey Key{AFontFamily, AFontSize, AStyles};
    const auto It = Cache.find(Key);
    if (It != Cache.end()) return It->second;
    if (Cache.size() > 4096) Cache.clear();
    const float H = float(QFontMetricsF(HeightFont(AFontSize, AStyles, AFontFamily)).height());
    Cache.emplace(Key, H);
    return H;
  }
  const QFontMetricsF Fm(HeightFont(AFontSize, AStyles, AFontFamily));
  return float(Fm.boundingRect(QRectF(0, 0, Width, 1e6), Qt::TextWordWrap, AText).height());
}

THtmlFontExtent HtmlFontExtent(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily)
{
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  // Browsers round the font's ascent, descent and line gap to whole pixels each, at the
  // fractional size. Qt's metrics come at whole pixel sizes, so they are read at one large size
  // and scaled.
  constexpr int kReference = 2048;
  const float Size = AFontSize > 0 && std::isfinite(AFontSize) ? std::min(AFontSize, 10000.0f) : 16.0f;
  struct TKey {
    QString Family;
    THtmlFontStyles Styles;
    bool operator==(const TKey& O) const { return Styles == O.Styles && Family == O.Family; }
  };
  struct THash {
    size_t operator()(const TKey& K) const { return qHash(K.Family) ^ K.Styles; }
  };
  struct TUnits {
    double Ascent, Descent, Gap, XHeight;
  };
  // Per family as the text resolves it: every size of a font shares one reading.
  thread_local std::unordered_map<TKey, TUnits, THash> Cache;
  const TKey Key{HtmlShapingFontChooser().ResolveFontFamilyForText(AFontFamily, AText), AStyles};
  auto It = Cache.find(Key);
  if (It == Cache.end()) {
    if (Cache.size() > 1024) Cache.clear();
    const QFontMetricsF M(HeightFont(kReference, AStyles, Key.Family));
    It = Cache.emplace(Key, TUnits{M.ascent() / kReference, M.descent() / kReference, std::max(0.0, M.leading()) / kReference,
                                        M.xHeight() / kReference}).first;
  }
  const TUnits& U = It->second;
  return {float(std::round(U.Ascent * Size)), float(std::round(U.Descent * Size)), float(std::round(U.Gap * Size)), float(U.XHeight * Size)};
}

float HtmlNormalLineHeight(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily)
{
  const THtmlFontExtent E = HtmlFontExtent(AText, AFontSize, AStyles, AFontFamily);
  return E.Ascent + E.Descent + E.Gap;
}

THtmlItemFontMetrics ResolveItemFontMetrics(const IHtmlTextLayoutMetrics* AMetrics, const THtmlParagraphFragment& AFragment,
                                            float ADefaultFontSize, const QString& ADefaultFontFamily,
                                            const QString& ASampleText)
{
  THtmlItemFontMetrics M;
  if (AFragment.Kind == mlrFormControl) {
    M.LineHeight = std::max(1.0f, AFragment.FormControlHeight + std::max(0.0f, AFragment.FormControlMarginTop) +
                                      std::max(0.0f, AFragment.FormControlMarginBottom));
    // A control sits on its label's baseline, as inline blocks do; without one, on its bottom edge.
    const float Baseline = AFragment.FormControlBaseline > 0 ? std::min(AFragment.FormControlBaseline, AFragment.FormControlHeight)
                                                             : AFragment.FormControlHeight;
    M.Ascent = std::max(0.0f, AFragment.FormControlMarginTop) + std::max(1.0f, Baseline);
    return M;
  }
  if (AFragment.Kind == mlrImage) {
    float H = AFragment.ImageHeight > 0 ? AFragment.ImageHeight : AFragment.ImageWidth > 0 ? AFragment.ImageWidth : 16;
    if (AFragment.LineHeight > 0) H = std::max(H, AFragment.LineHeight);
    M.LineHeight = H;
    M.Ascent = H;
    return M;
  }
  M.FontSize = AFragment.FontSize > 0 ? AFragment.FontSize : ADefaultFontSize > 0 ? ADefaultFontSize : 13;
  M.FontFamily = AFragment.FontFamily.trimmed().isEmpty() ? ADefaultFontFamily : AFragment.FontFamily;
  const QString Sample = ASampleText.trimmed().isEmpty() ? QStringLiteral("Mg") : ASampleText;
  // A set line height spreads around the primary font whatever fonts the text falls back to; a
  // normal one is the height of the font the text resolves to, and so is its ascent.
  const QString ExtentSample = AFragment.LineHeight > 0 ? QStringLiteral("Mg") : Sample;
  const THtmlFontExtent E = AMetrics ? AMetrics->MeasureFontExtent(ExtentSample, M.FontSize, AFragment.FontStyles, M.FontFamily)
                                     : HtmlFontExtent(ExtentSample, M.FontSize, AFragment.FontStyles, M.FontFamily);
  const bool Extent = E.Ascent + E.Descent > 0;
  float N;
  if (AFragment.LineHeight > 0) {
    // The leading of a set line height spreads around the font's own height.
    const float Measured = AMetrics ? AMetrics->MeasureTextHeight(Sample, 10000, M.FontSize, AFragment.FontStyles, M.FontFamily)
                                    : HtmlMeasureTextHeight(Sample, 10000, M.FontSize, AFragment.FontStyles, M.FontFamily);
    N = std::max(DefaultTextLineHeight(M.FontSize), Measured);
  } else {
    // The normal height is the extent's sum; a metrics without extents measures it apart.
    const float Normal = Extent      ? E.Ascent + E.Descent + E.Gap
                         : AMetrics ? AMetrics->MeasureNormalLineHeight(Sample, M.FontSize, AFragment.FontStyles, M.FontFamily)
                                    : HtmlNormalLineHeight(Sample, M.FontSize, AFragment.FontStyles, M.FontFamily);
    // Without a measure (no QGuiApplication) the usual 1.2 em stands in.
    N = Normal > 0 ? Normal : DefaultTextLineHeight(M.FontSize);
  }
  M.LineHeight = AFragment.LineHeight > 0 ? AFragment.LineHeight : N;
  if (Extent) {
    // As browsers: the font's whole-pixel ascent, then the leading's top half cut down to whole
    // pixels; the rest of the line lies below the baseline.
    M.Ascent = std::clamp(E.Ascent + std::floor((M.LineHeight - E.Ascent - E.Descent) * 0.5f + 0.001f), 0.0f, M.LineHeight);
  } else if (AFragment.LineHeight > 0) {
    M.Ascent = std::clamp(M.FontSize * 0.8f + (M.LineHeight - N) * 0.5f, 0.0f, M.LineHeight);
  } else {
    M.Ascent = std::max(1.0f, M.FontSize * 0.8f);
  }
  M.Descent = M.LineHeight - M.Ascent;
  return M;
}


namespace {

struct TWordKey {
  QString Word;
  QString Family;
  size_t FamilyHash;  // qHash(Family), reckoned once per family and call
  float Size;
  float LetterSpacing;
  float LineHeight;
  THtmlFontStyles Styles;
  THtmlTextDirectionKind Direction;
};

// A key to look up without copying its texts.
struct TWordProbe {
  QStringView Word;
  const QString& Family;
  size_t FamilyHash;
  float Size;
  float LetterSpacing;
  float LineHeight;
  THtmlFontStyles Styles;
  THtmlTextDirectionKind Direction;

  size_t Hash() const
  {
    size_t H = qHash(Word, 0x9e37);
    H ^= FamilyHash + 0x9e3779b9 + (H << 6) + (H >> 2);
    H ^= std::hash<float>()(Size) * 31 + std::hash<float>()(LetterSpacing) * 7 + std::hash<float>()(LineHeight) +
         (size_t(Styles) << 8) + size_t(Direction);
    return H;
  }
  bool Matches(const TWordKey& K) const
  {
    return Size == K.Size && LetterSpacing == K.LetterSpacing && LineHeight == K.LineHeight && Styles == K.Styles &&
           Direction == K.Direction && FamilyHash == K.FamilyHash && K.Word == Word &&
           ((Family.constData() == K.Family.constData() && Family.size() == K.Family.size()) || Family == K.Family);
  }
};

}  // namespace

// What the layout learns of a word in one font: its width, line metrics, clusters and shaping.
struct THtmlLineLayoutWordInfo {
  QString Word;  // tokens of the word share this text
  float Width = 0;
  THtmlItemFontMetrics Metrics;
  THtmlSharedRecord<THtmlTokenShaping> Shaping;  // handed to the word's tokens
  int ClusterCount = 0;
  bool HasComplexClusters = false;
};

// Past this many words the memo starts again (a few hundred bytes each).
constexpr size_t kMaxMemoWords = 1000000;

thread_local uint64_t GMeasuredWords = 0;

// The words in order of arrival (a deque: what was handed out stays in place) and an open
// addressed index over them. A slot holds 32 bits of the hash and the word's number + 1 (0:
// empty), so a probe reads one small array and then only the word it names; the memo of a
// large document is far bigger than the caches, and each lookup of a chained table paid
// several misses.
struct THtmlLineLayoutMemo::TImpl {
  const IHtmlShapedTextMeasure* Measure = nullptr;
  const IHtmlTextLayoutMetrics* Metrics = nullptr;
  struct TEntry {
    TWordKey Key;
    size_t Hash;
    THtmlLineLayoutWordInfo Info;
  };
  std::deque<TEntry> Entries;
  std::vector<uint64_t> Slots;  // a power of two long, at most half full

  static uint64_t Mix(size_t AHash) { return uint64_t(AHash) * 0x9E3779B97F4A7C15ull; }
  size_t Size() const { return Entries.size(); }
  void Clear()
  {
    Entries.clear();
    Slots.clear();
  }
  const THtmlLineLayoutWordInfo* Find(const TWordProbe& AProbe, size_t AHash) const
  {
    if (Slots.empty()) return nullptr;
    const uint64_t M = Mix(AHash);
    const size_t Mask = Slots.size() - 1;
    for (size_t I = size_t(M >> 32) & Mask;; I = (I + 1) & Mask) {
      const uint64_t S = Slots[I];
      if (S == 0) return nullptr;
      if (uint32_t(S >> 32) == uint32_t(M)) {
        const TEntry& E = Entries[size_t(uint32_t(S)) - 1];
        if (AProbe.Matches(E.Key)) return &E.Info;
      }
    }
  }
  void Place(size_t AHash, size_t AIndex)
  {
    const uint64_t M = Mix(AHash);
    const size_t Mask = Slots.size() - 1;
    size_t I = size_t(M >> 32) & Mask;
    while (Slots[I] != 0) I = (I + 1) & Mask;
    Slots[I] = (uint64_t(uint32_t(M)) << 32) | uint64_t(AIndex + 1);
  }
  const THtmlLineLayoutWordInfo& Add(TWordKey&& AKey, size_t AHash, THtmlLineLayoutWordInfo&& AInfo)
  {
    if ((Entries.size() + 1) * 2 > Slots.size()) {
      // Small at first: a layout given no memo has one of its own, for a cell's few words.
      Slots.assign(std::max<size_t>(32, Slots.size() * 2), 0);
      for (size_t I = 0; I < Entries.size(); ++I) Place(Entries[I].Hash, I);
    }
    Entries.push_back({std::move(AKey), AHash, std::move(AInfo)});
    Place(AHash, Entries.size() - 1);
    return Entries.back().Info;
  }
};

THtmlLineLayoutMemo::THtmlLineLayoutMemo() : FImpl(std::make_unique<TImpl>()) {}
THtmlLineLayoutMemo::~THtmlLineLayoutMemo() = default;
void THtmlLineLayoutMemo::Clear() { FImpl->Clear(); }
size_t THtmlLineLayoutMemo::Size() const { return FImpl->Size(); }

namespace {

// How a word is shaped and where its clusters fall, kept on the thread from one word memo to the
// next while the font set and the chooser stand: a table solved again at another width lays out
// the same words in a new memo, and finding a word's shaping runs costs more than the rest of
// what the layout learns of it. Past its limits it starts over.
struct TWordShapingKey {
  QString Word, Family;
  int Direction = 0;
  bool operator==(const TWordShapingKey& K) const { return Direction == K.Direction && Word == K.Word && Family == K.Family; }
};

size_t qHash(const TWordShapingKey& K, size_t ASeed = 0) { return qHashMulti(ASeed, K.Word, K.Family, K.Direction); }

struct TWordShaping {
  THtmlSharedRecord<THtmlTokenShaping> Shaping;
  int ClusterCount = 0;
  bool HasComplexClusters = false;
};

struct TWordShapingMemo {
  unsigned FontSet = 0, ChooserGeneration = 0;
  const void* Chooser = nullptr;
  qsizetype Chars = 0;  // of the words and families held
  QHash<TWordShapingKey, TWordShaping> Words;
};

constexpr qsizetype kWordShapingLimit = 65536;
constexpr qsizetype kWordShapingChars = qsizetype(1) << 21;

const TWordShaping& KeptWordShaping(const QString& AWord, const QString& AFamily, THtmlTextDirectionKind ADirection)
{
  thread_local TWordShapingMemo Memo;
  const void* chooser = &HtmlShapingFontChooser();
  const unsigned fontSet = HtmlFontSetGeneration(), generation = HtmlShapingFontChooserGeneration();
  if (Memo.FontSet != fontSet || Memo.ChooserGeneration != generation || Memo.Chooser != chooser) {
    Memo.Words.clear();
    Memo.Chars = 0;
    Memo.FontSet = fontSet;
    Memo.ChooserGeneration = generation;
    Memo.Chooser = chooser;
  }
  TWordShapingKey Key{AWord, AFamily, int(ADirection)};
  const auto It = Memo.Words.constFind(Key);
  if (It != Memo.Words.constEnd()) return It.value();
  TWordShaping W;
  W.Shaping.Edit() = ResolveTokenShaping(AWord, AFamily, ADirection);
  W.ClusterCount = CountGraphemeClusters(AWord);
  W.HasComplexClusters = HasComplexClusters(AWord);
  const qsizetype chars = AWord.size() + AFamily.size();
  if (Memo.Words.size() >= kWordShapingLimit || Memo.Chars + chars > kWordShapingChars) {
    Memo.Words.clear();
    Memo.Chars = 0;
  }
  Memo.Chars += chars;
  return Memo.Words.insert(std::move(Key), std::move(W)).value();
}

}  // namespace

uint64_t LineLayoutMeasuredWordCount() { return GMeasuredWords; }

namespace {

// Quick answers for the common word of plain text, before the general tests.
bool HasEmbeddingControl(QStringView AText)
{
  for (const QChar C : AText) {
    const char16_t U = C.unicode();
    if ((U >= 0x202A && U <= 0x202E) || (U >= 0x2066 && U <= 0x2069)) return true;
  }
  return false;
}

bool CollapsibleSpaceOnly(QStringView AText)
{
  for (const QChar C : AText)
    if (C != u' ' && C != u'\t' && C != u'\n' && C != u'\r' && C != u'\f') return false;
  return true;
}

bool WhitespaceOnly(QStringView AText)
{
  if (AText.isEmpty()) return false;
  const char16_t U = AText[0].unicode();
  if (U > 0x20 && U < 0x7F) return false;
  if (AText.size() == 1 && U == u' ') return true;
  return IsWhitespaceOnlyText(AText);
}

// ASCII letters with neutral or separator punctuation and no digits: one run class only, so
// the direction split has nothing to cut.
bool IsPlainLatinWord(QStringView AText)
{
  for (const QChar C : AText) {
    const char16_t U = C.unicode();
    if ((U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z')) continue;
    switch (U) {
      case u'.': case u',': case u';': case u':': case u'!': case u'?': case u'\'': case u'"': case u'-': continue;
      default: return false;
    }
  }
  return true;
}

// A character a browser shapes in one run with a space beside it and this font: Latin, Greek,
// Cyrillic and their punctuation and digits; no marks, no scripts shaped on their own.
bool ShapesWithSpace(QChar AChar)
{
  const char16_t U = AChar.unicode();
  if (U <= u' ' || (U >= 0x7F && U <= 0xA0) || (U >= 0x0300 && U <= 0x036F) || (U >= 0x0483 && U <= 0x0489)) return false;
  return U < 0x0530 || (U >= 0x1E00 && U <= 0x1FFF);
}

// Text without right-to-left characters (nothing from U+0590 on that is not CJK or Latin
// presentation): in a left-to-right line it resolves to level 0 as it stands.
bool MayBeRightToLeft(QStringView AText)
{
  for (const QChar C : AText) {
    const char16_t U = C.unicode();
    if (U >= 0x0590 && (U <= 0x08FF || (U >= 0x200E && U <= 0x200F) || (U >= 0x202A && U <= 0x202E) ||
                        (U >= 0x2066 && U <= 0x2069) || (U >= 0xFB1D && U <= 0xFDFF) || (U >= 0xFE70 && U <= 0xFEFF) ||
                        C.isSurrogate() || U == 0x061C))
      return true;
  }
  return false;
}

// The next word as NextLayoutWord and the direction split give it. A no-wrap text comes back
// whole from NextLayoutWord and is then cut after its first white space; reading only that far
// gives the same word without walking the rest of the text for every word.
QString NextWord(QString& AText, const THtmlParagraphFragment& AFragment)
{
  if (!AFragment.NoWrapText || AText.isEmpty()) return NextLayoutWord(AText, AFragment);
  int Pos = GraphemeClusterEnd(AText, 1);
  const QStringView First = QStringView(AText).left(Pos - 1);
  if (First.isEmpty() || IsOnlyBidiControls(First) || IsWhitespaceCluster(First)) return NextLayoutWord(AText, AFragment);
  while (Pos <= AText.size() && Pos - 1 < kMaxLayoutWordLength) {
    const int Next = GraphemeClusterEnd(AText, Pos);
    if (Next == Pos) break;
    const QStringView N = QStringView(AText).mid(Pos - 1, Next - Pos);
    Pos = Next;
    if (IsWhitespaceCluster(N)) break;
  }
  const QString W = AText.left(Pos - 1);
  AText.remove(0, Pos - 1);
  return W;
}

THtmlBidiToken BidiTokenOf(const THtmlTextLayoutToken& T)
{
  THtmlBidiToken B;
  B.Text = T.Text;
  B.IsText = T.Kind == mlrText && !T.IsTabStop && !T.IsStructuralBreak;
  B.TextDirection = T.TextDirection;
  B.UnicodeBidiKind = T.UnicodeBidiKind;
  B.EmbeddingLevelHint = T.EmbeddingLevelHint;
  B.BidiContextDepth = T.BidiContextDepth;
  return B;
}

// About the number of tokens the paragraphs from AFrom give: a run of spaces or of other
// characters each, one per image, control and break. Reserving that once spares moving every
// token at each growth of the list, and most of the list's unused room.
size_t EstimateTokenCount(const std::vector<THtmlParagraph>& AParagraphs, int AFrom)
{
  size_t N = 0;
  for (size_t P = size_t(AFrom); P < AParagraphs.size(); ++P) {
    const THtmlParagraph& Para = AParagraphs[P];
    if (Para.BreakSourceNodeId != 0) ++N;
    for (const THtmlParagraphFragment& F : Para.Fragments) {
      if (F.Kind != mlrText) {
        ++N;
        continue;
      }
      bool WasSpace = true, First = true;
      for (const QChar C : F.Text) {
        const char16_t U = C.unicode();
        const bool Space = U == u' ' || U == u'\t' || U == u'\n' || U == u'\r' || U == u'\f';
        if (First || Space != WasSpace) ++N;
        WasSpace = Space;
        First = false;
      }
    }
  }
  return N;
}

class TLineLayout {
public:
  TLineLayout(const std::vector<THtmlParagraph>& AParagraphs, const THtmlLineLayoutParams& AParams)
      : FParagraphs(AParagraphs), FP(AParams), FMeasure(AParams.Measure ? *AParams.Measure : HtmlTextMeasure()),
        FMemo(AParams.Memo ? AParams.Memo->Impl() : FOwnMemo.emplace())
  {
    if (FMemo.Measure != &FMeasure || FMemo.Metrics != FP.Metrics || FMemo.Size() > kMaxMemoWords) {
      FMemo.Clear();
      FMemo.Measure = &FMeasure;
      FMemo.Metrics = FP.Metrics;
    }
    // Lines reuse this room; growing it token by token moved every token several times.
    FLine.LineTokens.reserve(16);
  }

  THtmlLineLayoutResult Run();

private:
  float LineHeightOrDefault(float H) const
  {
    if (H > 0) return H;
    if (FP.DefaultLineHeight > 0) return FP.DefaultLineHeight;
    return DefaultTextLineHeight(FP.DefaultFontSize);
  }
  void ResetLineState()
  {
    FLineDirection = mtdAuto;
    FLineDirectionScanned = 0;
    FLine.LineTokens.clear();
    FLine.LineWidth = 0;
    FItems.clear();
    FLinePrefix = {};
    FMaxLineHeight = FMaxAscent = FMaxDescent = 0;
    FLineHasText = false;
    FLineHasEdgeBoxes = false;
    FHasFirstItem = false;
    FFirstItem.FragmentTextLength = 0;
    FFirstItem.TextDirection = mtdAuto;
    FFirstItem.EmbeddingLevelHint = 0;
    FFirstItem.BidiContextDepth = 0;
  }
  void Refresh(float H)
  {
    // Every word asks; without floats the room depends only on whether the line is the first.
    if (FP.Exclusions.LeftRects.empty() && FP.Exclusions.RightRects.empty()) {
      float& Room = FRoomWithoutFloats[FFirstLine ? 1 : 0];
      if (Room < 0) {
        const QRectF R = ComputeLineBox(FP.Bounds, FY, LineHeightOrDefault(H), FP.TextIndent, FFirstLine, FP.Exclusions);
        Room = std::max(20.0f, float(R.width()));
      }
      FAvailableWidth = Room;
      return;
    }
    const QRectF R = ComputeLineBox(FP.Bounds, FY, LineHeightOrDefault(H), FP.TextIndent, FFirstLine, FP.Exclusions);
    FAvailableWidth = std::max(20.0f, float(R.width()));
  }
  void DropBelowFloats(float H)
  {
    const float Band = LineHeightOrDefault(H);
    if (FAvailableWidth <= 24 && IsBandBlocked(FY, Band, FP.Exclusions)) {
      // The pending items move down with the line: dropping them would lose text.
      FY = NextClearTop(FY, Band, FP.Exclusions) + 2;
      FFirstLine = false;
      Refresh(H);
    }
  }
  // An item that starts a line and is wider than the room beside the floats goes down, float
  // bottom by float bottom, until it fits or no float is beside it, as browsers place it.
  void MoveBelowFloatsUntilFits(float AAdvance, float H)
  {
    const float Band = LineHeightOrDefault(H);
    while (AAdvance > FitRoom() && IsBandBlocked(FY, Band, FP.Exclusions)) {
      const float Next = NextClearTop(FY, Band, FP.Exclusions);
      if (Next <= FY) break;
      FY = Next;
      Refresh(H);
    }
  }
  // The line's base direction; each token is classed once, the first strong one decides.
  THtmlTextDirectionKind LineDirection()
  {
    if (FBaseDirection == mtdLtr || FBaseDirection == mtdRtl) return FBaseDirection;
    if (FLineDirection != mtdAuto) return FLineDirection;
    // The last token again: a merge may have made it strong.
    for (size_t I = FLineDirectionScanned > 0 ? FLineDirectionScanned - 1 : 0; I < FLine.LineTokens.size(); ++I) {
      const THtmlBidiTokenClass C = TokenBidiClass(BidiTokenOf(FLine.LineTokens[I]));
      if (C == hbtcStrongLtr) return FLineDirection = mtdLtr;
      if (C == hbtcStrongRtl || C == hbtcArabicLetter) return FLineDirection = mtdRtl;
    }
    FLineDirectionScanned = FLine.LineTokens.size();
    return mtdLtr;
  }
  // False when the height limit stopped the call.
  bool BreakBeforeBox(float AAdvance, float ABand)
  {
    if (FLine.LineWidth > 0 &&
        ProjectedLineWidth(FLine, FMeasure, LineDirection(), false, QStringView(), AAdvance, 0, 0, QString(), 0, mtdLtr,
                           &FLinePrefix) >
            FitRoom()) {
      if (!FlushLine(false)) return false;
      Refresh(ABand);
    }
    if (FLine.LineTokens.empty()) MoveBelowFloatsUntilFits(AAdvance, ABand);
    return true;
  }
  void RecordFirstItem(int AOffset, int ALength, THtmlTextDirectionKind ADirection, int AHint, int ADepth)
  {
    FItemStart = {FPara, FFrag, AOffset, ALength, ADirection, AHint, ADepth};
    if (FHasFirstItem) return;
    FFirstItem = FItemStart;
    FHasFirstItem = true;
  }
  void Append(THtmlTextLayoutToken&& AToken, float AAdvance, float AHeight, float AAscent, float ADescent)
  {
    FLine.LineTokens.push_back(std::move(AToken));
    Appended(AAdvance, AHeight, AAscent, ADescent);
  }
  // The line's last token was made in place; ABreakBefore: the line may end before it.
  void Appended(float AAdvance, float AHeight, float AAscent, float ADescent, bool ABreakBefore = true)
  {
    FItems.push_back({FLine.LineWidth, AHeight, AAscent, ADescent, ABreakBefore, FItemStart});
    const THtmlTextLayoutToken& T = FLine.LineTokens.back();
    FLineHasText = FLineHasText || T.Kind == mlrText;
    FLineHasEdgeBoxes = FLineHasEdgeBoxes || (T.Kind == mlrImage && (T.Object().ImageVerticalAlign == mivaTop ||
                                                                      T.Object().ImageVerticalAlign == mivaBottom));
    FLine.LineWidth += AAdvance;
    FMaxLineHeight = std::max(FMaxLineHeight, AHeight);
    FMaxAscent = std::max(FMaxAscent, AAscent);
    FMaxDescent = std::max(FMaxDescent, ADescent);
  }
  float FitRoom() const { return FAvailableWidth + kHtmlLineFitSlack; }
  // Whether AAdvance overflows the room, noted for the result's NarrowestOverflow and WidestFit.
  bool Overflows(float AAdvance)
  {
    if (AAdvance > FitRoom()) {
      FResult.NarrowestOverflow = std::min(FResult.NarrowestOverflow, AAdvance);
      return true;
    }
    FResult.WidestFit = std::max(FResult.WidestFit, AAdvance);
    return false;
  }
  bool BreakOpportunityBefore(const THtmlParagraphFragment& AFragment, int AOffset, const QString& AWord) const;
  const THtmlParagraphFragment* SourceFragment(const THtmlTextLayoutToken& AToken) const;
  bool CarryLineTail(float AWidth, float AHeight, bool AFlushAnyway);
  const THtmlLineLayoutWordInfo& WordInfo(const THtmlParagraphFragment& AFragment, const QString& AFamily, float ASize,
                                          const QString& AWord, THtmlTextDirectionKind ADirection);
  bool LayoutText(const THtmlParagraphFragment& AFragment, int AStartOffset);
  bool LayoutImage(const THtmlParagraphFragment& AFragment);
  bool LayoutFormControl(const THtmlParagraphFragment& AFragment);
  void AddStructuralBreak(const THtmlParagraph& AParagraph);
  void TrimTrailingLineWhitespace();
  bool FlushLine(bool AIsParagraphEnd);
  void Stop()
  {
    FResult.Truncated = FHasFirstItem;
    if (FHasFirstItem) FResult.BreakToken = FFirstItem;
    FResult.ContentHeight = std::max(0.0f, FY - float(FP.Bounds.top()));
  }

  const std::vector<THtmlParagraph>& FParagraphs;
  const THtmlLineLayoutParams& FP;
  const IHtmlShapedTextMeasure& FMeasure;
  std::optional<THtmlLineLayoutMemo::TImpl> FOwnMemo;  // only without a memo given: a deque allocates
  THtmlLineLayoutMemo::TImpl& FMemo;
  THtmlLineLayoutResult FResult;
  float FY = 0;
  bool FFirstLine = true;
  float FAvailableWidth = 20;
  float FRoomWithoutFloats[2] = {-1, -1};  // Refresh's width by FFirstLine; below 0: not known yet
  THtmlPendingLine FLine;
  THtmlLinePrefixAdvance FLinePrefix;  // only the last token of a pending line changes before it is placed
  float FMaxLineHeight = 0, FMaxAscent = 0, FMaxDescent = 0;
  // What each pending token added to its line, so that the line's tail can move to the next.
  struct TLineItem {
    float WidthBefore;  // the line's width before the token
    float Height, Ascent, Descent;
    bool BreakBefore;  // the line may end before the token
    THtmlTextLayoutBreakToken Start;
  };
  std::vector<TLineItem> FItems;
  THtmlTextLayoutBreakToken FItemStart;  // the last RecordFirstItem's item
  bool FLineHasText = false;
  // A text token of the line in the box's own font size and line height: text outside any inline
  // box of another size, whose strut a quirks line keeps.
  // A line break counts only on a line of nothing else: "a<br>" in a small <font> keeps no strut.
  bool LineHasTextInDefaultFont() const
  {
    bool OnlyBreaks = true;
    for (const THtmlTextLayoutToken& T : FLine.LineTokens)
      if (T.Kind == mlrText && !T.IsStructuralBreak) OnlyBreaks = false;
    for (const THtmlTextLayoutToken& T : FLine.LineTokens)
      if (T.Kind == mlrText && (OnlyBreaks || !T.IsStructuralBreak) && std::fabs(T.FontSize - FP.DefaultFontSize) < 0.01f &&
          std::fabs(T.LineHeight - FP.DefaultLineHeight) < 0.01f)
        return true;
    return false;
  }
  bool FLineHasEdgeBoxes = false;  // a picture at the line box's top or bottom is on the line
  std::optional<THtmlItemFontMetrics> FStrut;  // the block's own font and line height, found at first use
  bool FHasFirstItem = false;
  THtmlTextLayoutBreakToken FFirstItem;
  THtmlBidiStack FBidi;
  THtmlTextDirectionKind FBaseDirection = mtdAuto;
  THtmlTextDirectionKind FLineDirection = mtdAuto;  // cached LineDirection(); mtdAuto: not known yet
  size_t FLineDirectionScanned = 0;
  int FPara = 0, FFrag = 0;
  // The family last hashed for the memo; the paragraphs stay unchanged during the call.
  const QString* FHashedFamily = nullptr;
  size_t FFamilyHash = 0;
  unsigned FMemoClears = 0;  // counts the memo's restarts, which drop every entry
};

THtmlLineLayoutResult TLineLayout::Run()
{
  FY = float(FP.Bounds.top());
  FFirstLine = true;
  // Only plain words are followed through the room's decisions.
  FResult.RoomShaped = FP.TextIndent != 0 || !FP.Exclusions.LeftRects.empty() || !FP.Exclusions.RightRects.empty();
  const int RP = FP.Resume ? std::max(0, FP.ResumeToken.ParagraphIndex) : 0;
  const int RF = FP.Resume ? std::max(0, FP.ResumeToken.FragmentIndex) : 0;
  const int RO = FP.Resume ? std::max(0, FP.ResumeToken.FragmentTextOffset) : 0;
  const int Count = int(FParagraphs.size());
  // A height limit may stop early: there the list grows as it goes.
  if (FP.MaxHeight <= 0) FResult.Tokens.reserve(EstimateTokenCount(FParagraphs, RP));
  for (FPara = RP; FPara < Count; ++FPara) {
    const THtmlParagraph& Para = FParagraphs[size_t(FPara)];
    ResetLineState();
    FBaseDirection = Para.Direction;
    FBidi.Reset(Para.Direction);
    const bool Last = FPara == Count - 1;
    if (Para.Fragments.empty() && Para.BreakSourceNodeId == 0) {
      // An empty line (a blank line of a pre) is as tall as the block's strut: its set line
      // height when it has one.
      FY += LineHeightOrDefault(0);
      if (Para.BreakKind == mpbParagraph && !Last) FY += ParagraphGapHeight(FP.DefaultFontSize);
      if (!Last) FY += Para.GapAfter;
      continue;
    }
    for (FFrag = 0; FFrag < int(Para.Fragments.size()); ++FFrag) {
      if (FPara == RP && FFrag < RF) continue;
      const THtmlParagraphFragment& Frag = Para.Fragments[size_t(FFrag)];
      bool Ok;
      if (Frag.Kind != mlrText || Frag.IsTabStop || Frag.NoWrapText || !Frag.InlineBoxes.isEmpty() ||
          CanBreakAnywhere(Frag) || (Frag.PreserveWhitespace && Frag.Text.contains(u'\t')))
        FResult.RoomShaped = true;
      if (Frag.Kind == mlrFormControl) Ok = LayoutFormControl(Frag);
      else if (Frag.Kind == mlrImage) Ok = LayoutImage(Frag);
      else Ok = LayoutText(Frag, FPara == RP && FFrag == RF ? RO : 0);
      if (!Ok) return std::move(FResult);
    }
    if (Para.BreakSourceNodeId != 0) AddStructuralBreak(Para);
    if (!FlushLine(true)) return std::move(FResult);
    if (Para.BreakKind == mpbParagraph && !Last) FY += ParagraphGapHeight(FP.DefaultFontSize);
    if (!Last) FY += Para.GapAfter;
  }
  FResult.ContentHeight = std::max(0.0f, FY - float(FP.Bounds.top()));
  return std::move(FResult);
}

const THtmlLineLayoutWordInfo& TLineLayout::WordInfo(const THtmlParagraphFragment& AFragment, const QString& AFamily,
                                                   float ASize, const QString& AWord, THtmlTextDirectionKind ADirection)
{
  if (&AFamily != FHashedFamily) {
    FHashedFamily = &AFamily;
    FFamilyHash = qHash(AFamily);
  }
  const TWordProbe Probe{AWord, AFamily, FFamilyHash, ASize, AFragment.LetterSpacing, AFragment.LineHeight, AFragment.FontStyles,
                         ADirection};
  const size_t Hash = Probe.Hash();
  if (const THtmlLineLayoutWordInfo* Found = FMemo.Find(Probe, Hash)) return *Found;
  ++GMeasuredWords;
  THtmlLineLayoutWordInfo Info;
  Info.Word = AWord;
  Info.Width = FMeasure.MeasureShapedTextWidth(AWord, ASize, AFragment.FontStyles, AFamily, AFragment.LetterSpacing, ADirection);
  Info.Metrics = ResolveItemFontMetrics(FP.Metrics, AFragment, FP.DefaultFontSize, FP.DefaultFontFamily, AWord);
  const TWordShaping& Shaping = KeptWordShaping(AWord, AFamily, ADirection);
  Info.Shaping = Shaping.Shaping;
  Info.ClusterCount = Shaping.ClusterCount;
  Info.HasComplexClusters = Shaping.HasComplexClusters;
  if (FMemo.Size() > kMaxMemoWords) {
    FMemo.Clear();
    ++FMemoClears;
  }
  TWordKey Key{AWord, AFamily, FFamilyHash, ASize, AFragment.LetterSpacing, AFragment.LineHeight, AFragment.FontStyles, ADirection};
  return FMemo.Add(std::move(Key), Hash, std::move(Info));
}

bool TLineLayout::LayoutText(const THtmlParagraphFragment& AFragment, int AStartOffset)
{
  const THtmlBidiFragment BidiFragment{AFragment.Text, AFragment.TextDirection, AFragment.UnicodeBidiKind};
  QString Text = AFragment.Text;
  Text.remove(0, std::min<qsizetype>(AStartOffset, Text.size()));
  int Offset = int(AFragment.Text.size() - Text.size());
  const TAlphaColor Colour = (AFragment.FontColor >> 24) == 0 ? FP.DefaultFontColor : AFragment.FontColor;
  const float FontSize = AFragment.FontSize > 0 ? AFragment.FontSize : FP.DefaultFontSize > 0 ? FP.DefaultFontSize : 13;
  const QString& FontFamily = AFragment.FontFamily.trimmed().isEmpty() ? FP.DefaultFontFamily : AFragment.FontFamily;
  const THtmlLineLayoutWordInfo* SpaceInfo[3] = {nullptr, nullptr, nullptr};  // by direction
  unsigned SpaceClears = 0;
  // An inline-block's margins, padding and border stand above and below each of its words.
  const float RoomAbove = HtmlInlineBoxesRoomAbove(AFragment.InlineBoxes), RoomBelow = HtmlInlineBoxesRoomBelow(AFragment.InlineBoxes);
  while (!Text.isEmpty()) {
    const qsizetype Before = Text.size();
    const QString Raw = NextWord(Text, AFragment);
    QString Word = Raw;
    int Consumed = int(Before - Text.size());
    if (Consumed < 1) Consumed = int(Raw.size());
    if (Consumed < 1) {
      // Nothing was read: never loop on the same text.
      Consumed = int(Text.size());
      Text.clear();
    }
    if (Word.isEmpty()) {
      Offset += Consumed;
      continue;
    }
    const bool Controls = HasEmbeddingControl(Word);
    if (Controls && IsOnlyEmbeddingControls(Word)) {
      FBidi.ApplyBidiControl(Word, Text);
      Offset += Consumed;
      continue;
    }
    if (Controls) Word = StripEmbeddingControls(Word);
    if (Word.isEmpty()) {
      Offset += Consumed;
      continue;
    }
    THtmlTextDirectionKind Dir = FBidi.ResolveTokenDirection(BidiFragment, &Word);
    if (!IsPlainLatinWord(Word) && SplitMixedDirectionWord(Raw, Word, Text, Consumed, Dir)) Dir = FBidi.ResolveTokenDirection(BidiFragment, &Word);
    // A preserved tab character advances to the next multiple of eight spaces, as in a browser;
    // it goes alone, the text around it in tokens of their own.
    float CssTabInterval = 0;
    if (AFragment.PreserveWhitespace && !AFragment.IsTabStop && Word.contains(u'\t')) {
      const qsizetype Tab = Word.indexOf(u'\t');
      const qsizetype Keep = Tab > 0 ? Tab : 1;
      if (Keep < Word.size()) {
        Text.prepend(Word.mid(Keep));
        Word.truncate(Keep);
        Consumed = int(Keep);
      }
      if (Tab == 0) CssTabInterval = 8 * WordInfo(AFragment, FontFamily, FontSize, QStringLiteral(" "), Dir).Width;
    }
    // Every other token is a single space in the fragment's font: looked up once per fragment.
    const bool Space = Word.size() == 1 && Word[0] == u' ';
    const THtmlLineLayoutWordInfo* Info;
    if (Space && SpaceInfo[Dir] && SpaceClears == FMemoClears) {
      Info = SpaceInfo[Dir];
    } else {
      Info = &WordInfo(AFragment, FontFamily, FontSize, Word, Dir);
      if (Space) {
        SpaceInfo[Dir] = Info;
        SpaceClears = FMemoClears;
      }
    }
    float W = CssTabInterval > 0 || AFragment.IsTabStop ? 0 : Info->Width;
    const float TextH = Info->Metrics.LineHeight, H = TextH + RoomAbove + RoomBelow;
    Refresh(H);
    DropBelowFloats(H);
    if (CssTabInterval > 0) {
      W = NextTabStop(FLine.LineWidth, 0, CssTabInterval) - FLine.LineWidth;
      if (W < CssTabInterval / 16) W += CssTabInterval;  // less than half a space: the stop after
    }
    if (AFragment.IsTabStop) {
      if (!FLine.LineTokens.empty()) RealignTabStops(FLine, FMeasure, LineDirection());
      const float Interval = AFragment.TabIntervalPx < 8 ? kHtmlDefaultTabIntervalPx : AFragment.TabIntervalPx;
      W = NextTabStop(FLine.LineWidth, AFragment.TabPositionPx, Interval) - FLine.LineWidth;
      if (FLine.LineWidth > 0 && FLine.LineWidth + W > FitRoom()) {
        if (!FlushLine(false)) return false;
        Refresh(H);
        W = std::min(FAvailableWidth, NextTabStop(0, AFragment.TabPositionPx, Interval));
      }
    }
    const bool WhiteOnly = WhitespaceOnly(Word);
    // Only document white space collapses; an en, em or ideographic space is text that keeps
    // its place at a line's start, and a line of it alone stands.
    const bool Collapses = WhiteOnly && !AFragment.PreserveWhitespace && CollapsibleSpaceOnly(Word);
    if (FLine.LineTokens.empty() && Collapses) {
      Offset += Consumed;
      continue;
    }
    // A browser shapes a space with the letters beside it, and the font's pairs with the space
    // (" T", "A ") narrow it; words measured alone would make a full line overflow by those
    // fractions. The space of the fragment takes the pair on each side, whatever the rest of
    // the word ("PDF/A "). Letter spacing widens each letter alike and leaves the pair as it is.
    if (!FLine.LineTokens.empty() && CssTabInterval <= 0 && !AFragment.IsTabStop && Dir != mtdRtl) {
      THtmlTextLayoutToken& Prev = FLine.LineTokens.back();
      const QString& PrevText = Prev.Text;  // read only: the token shares the memo's text
      const bool SameFragment = Prev.Kind == mlrText && Prev.SourceParagraphIndex == FPara && Prev.SourceFragmentIndex == FFrag &&
                                !Prev.IsTabStop && Prev.TextDirection != mtdRtl;
      const bool PrevSpace = SameFragment && Prev.IsCollapsibleWhitespace && PrevText == u" ";
      const auto Pair = [&](const QString& AFirst, const QString& ASecond) {
        return WordInfo(AFragment, FontFamily, FontSize, AFirst + ASecond, Dir).Width -
               WordInfo(AFragment, FontFamily, FontSize, AFirst, Dir).Width -
               WordInfo(AFragment, FontFamily, FontSize, ASecond, Dir).Width;
      };
      const auto Small = [&](float AKern) { return std::isfinite(AKern) && std::abs(AKern) < 0.25f * FontSize; };
      if (Word == u" " && !AFragment.PreserveWhitespace && SameFragment && !Prev.IsCollapsibleWhitespace &&
          !PrevText.isEmpty() && ShapesWithSpace(PrevText.back())) {
        const float Kern = Pair(PrevText.right(1), Word);
        if (Small(Kern)) W = std::max(0.0f, W + Kern);
      } else if (PrevSpace && !WhiteOnly && ShapesWithSpace(Word.front())) {
        const float Kern = Pair(PrevText, Word.left(1));
        if (Small(Kern) && Prev.Rect.width() + Kern > 0) {
          Prev.Rect.setWidth(Prev.Rect.width() + Kern);
          FLine.LineWidth += Kern;
        }
      }
    }
    auto SplitTo = [&](float ALimit) {
      QString Head, Tail;
      if (!SplitWordToWidth(FMeasure, Word, ALimit, FontSize, AFragment.FontStyles, FontFamily,
                            AFragment.LetterSpacing, Dir, Head, Tail) ||
          Tail.isEmpty())
        return false;
      Word = Head;
      Text.prepend(Tail);
      Consumed = int(Head.size());
      Dir = FBidi.ResolveTokenDirection(BidiFragment, &Word);
      Info = &WordInfo(AFragment, FontFamily, FontSize, Word, Dir);
      W = AFragment.IsTabStop ? 0 : Info->Width;
      return true;
    };
    if (!WhiteOnly && CanBreakAnywhere(AFragment) && W > std::max(8.0f, FAvailableWidth - FLine.LineWidth))
      SplitTo(std::max(8.0f, FAvailableWidth - FLine.LineWidth));
    // The sides of inline boxes this word opens or closes advance the line beside it.
    auto ChromeOf = [&](THtmlInlineBoxes& ABoxes) {
      ABoxes = HtmlInlineBoxesOfPiece(AFragment.InlineBoxes, Offset, Consumed, int(AFragment.Text.size()));
      return std::pair{HtmlInlineBoxesStartAdvance(ABoxes), HtmlInlineBoxesEndAdvance(ABoxes)};
    };
    auto ChromeWidth = [&]() {
      if (AFragment.InlineBoxes.isEmpty()) return 0.0f;
      THtmlInlineBoxes Boxes;
      const auto [S, E] = ChromeOf(Boxes);
      return S + E;
    };
    auto FillToken = [&](THtmlTextLayoutToken& T) {
      if (!AFragment.InlineBoxes.isEmpty()) std::tie(T.InlineStartAdvance, T.InlineEndAdvance) = ChromeOf(T.InlineBoxes);
      T.Kind = mlrText;
      T.Rect = QRectF(0, 0, W, TextH);
      // Repeated words and the spaces between them share one text: Info is always Word's entry.
      T.Text = Info->Word;
      T.SourceParagraphIndex = FPara;
      T.SourceFragmentIndex = FFrag;
      T.SourceNodeId = AFragment.SourceNodeId;
      T.SourceTextOffset = AFragment.SourceTextOffset + Offset;
      T.SourceTextLength = Consumed;
      T.IsEditorPlaceholder = AFragment.IsEditorPlaceholder;
      T.IsTabStop = AFragment.IsTabStop;
      T.TabIntervalPx = AFragment.TabIntervalPx;
      T.TabPositionPx = AFragment.TabPositionPx;
      T.TabAlignment = AFragment.TabAlignment;
      T.TabLeader = AFragment.TabLeader;
      T.TextDirection = Dir;
      T.UnicodeBidiKind = FBidi.ResolveTokenUnicodeBidi(BidiFragment);
      T.EmbeddingLevelHint = FBidi.ResolveEmbeddingLevelHint(BidiFragment, &Word);
      T.BidiContextDepth = FBidi.ResolveBidiContextDepth(BidiFragment);
      T.PreserveWhitespace = AFragment.PreserveWhitespace;
      T.IsCollapsibleWhitespace = Collapses;
      T.ClusterCount = Info->ClusterCount;
      T.HasComplexClusters = Info->HasComplexClusters;
      T.HasBidiControls = Raw.size() != Word.size() && StripBidiControls(Raw) != Raw;
      T.ShapingValues = Info->Shaping;
      const THtmlTokenShaping& S = Info->Shaping.Get();
      T.NeedsComplexShaping = S.NeedsComplexShaping || S.ShapingRunCount >= 2;
      T.FontSize = FontSize;
      T.FontStyles = AFragment.FontStyles;
      T.FontFamily = FontFamily;
      T.FontColor = Colour;
      T.BackgroundColor = AFragment.BackgroundColor;
      T.StrikeThrough = AFragment.StrikeThrough;
      T.DecorationColor = AFragment.DecorationColor;
      T.LineHeight = AFragment.LineHeight;
      T.LetterSpacing = AFragment.LetterSpacing;
      T.LinkHref = AFragment.LinkHref;
      T.BaselineOffset = Info->Metrics.Ascent;
      T.BaselineShift = AFragment.BaselineShift;
    };
    auto MakeToken = [&]() {
      THtmlTextLayoutToken T;
      FillToken(T);
      return T;
    };
    // Text that must not wrap may still move to the next line at a space before it.
    const bool MayBreakBefore = !AFragment.NoWrapText || (Offset == 0 && !FLine.LineTokens.empty() &&
                                                         FLine.LineTokens.back().IsCollapsibleWhitespace);
    // An inline-block goes to the next line whole; only one wider than the line breaks inside.
    const bool InsideAtomic = !AFragment.InlineBoxes.isEmpty() && !FLine.LineTokens.empty() &&
                              InSameAtomicInlineBox(FLine.LineTokens.back().InlineBoxes, AFragment.InlineBoxes);
    const bool BreakBefore = MayBreakBefore && !WhiteOnly && !InsideAtomic && BreakOpportunityBefore(AFragment, Offset, Word);
    if (MayBreakBefore && !WhiteOnly && FLine.LineWidth > 0 &&
        Overflows(ProjectedLineWidth(FLine, FMeasure, LineDirection(), true, Word, W + ChromeWidth(), FontSize,
                                     AFragment.FontStyles, FontFamily, AFragment.LetterSpacing, Dir, &FLinePrefix))) {
      bool Asked = false;
      const bool Merged = TryMergeIntoLastToken(FLine, FMeasure, MakeToken(), FAvailableWidth, &Asked);
      if (Asked) FResult.RoomShaped = true;
      if (Merged) {
        FMaxLineHeight = std::max(FMaxLineHeight, H);
        FItems.back().Height = std::max(FItems.back().Height, H);
        Offset += Consumed;
        continue;
      }
      if (!BreakBefore) {
        // A word split over inline elements stays whole and overflows, as in browsers, unless
        // overflow-wrap or word-break lets it break between its letters. An inline-block wider
        // than the line still breaks at its own opportunities.
        const THtmlParagraphFragment* Prev = FLine.LineTokens.empty() ? nullptr : SourceFragment(FLine.LineTokens.back());
        const bool FlushAnyway = CanBreakLongWord(AFragment) || (Prev && CanBreakLongWord(*Prev)) ||
                                 (InsideAtomic && BreakOpportunityBefore(AFragment, Offset, Word));
        if (!CarryLineTail(W + ChromeWidth(), H, FlushAnyway)) return false;
      } else {
        if (!FlushLine(false)) return false;
        Refresh(H);
      }
    } else if (!MayBreakBefore && !WhiteOnly && FLine.LineWidth > 0 &&
               ProjectedLineWidth(FLine, FMeasure, LineDirection(), true, Word, W + ChromeWidth(), FontSize,
                                  AFragment.FontStyles, FontFamily, AFragment.LetterSpacing, Dir, &FLinePrefix) >
                   FitRoom()) {
      // Text that must not wrap goes on to the next line with the text glued to it.
      if (!CarryLineTail(W + ChromeWidth(), H, false)) return false;
    }
    if (FLine.LineTokens.empty() && !WhiteOnly && Overflows(W)) {
      MoveBelowFloatsUntilFits(W, H);
      if (CanBreakLongWord(AFragment) && W > FitRoom()) {
        FResult.RoomShaped = true;
        SplitTo(FAvailableWidth);
      }
    }
    // Made where it stays until its line is placed: a token is large to move.
    THtmlTextLayoutToken& T = FLine.LineTokens.emplace_back();
    FillToken(T);
    if (CssTabInterval > 0) {
      T.IsTabStop = true;
      T.TabIntervalPx = CssTabInterval;
    }
    RecordFirstItem(Offset, Consumed, Dir, T.EmbeddingLevelHint, T.BidiContextDepth);
    const float Chrome = T.InlineStartAdvance + T.InlineEndAdvance;
    // A raised or lowered run's box moves with it and may reach beyond the line's own.
    const float Shift = AFragment.BaselineShift;
    Appended(W + Chrome, H, Info->Metrics.Ascent + RoomAbove + Shift, Info->Metrics.Descent + RoomBelow - Shift, BreakBefore);
    Offset += Consumed;
  }
  return true;
}

// Whether a line may end between the line's last token and AWord, which starts at AOffset of
// AFragment: after white space, a tab or an atomic item, and where the word segmentation cuts.
// Where one run of text ends and the next begins, only the segmentation of both texts joined
// decides: no line ends between "(" and the code chip after it.
bool TLineLayout::BreakOpportunityBefore(const THtmlParagraphFragment& AFragment, int AOffset, const QString& AWord) const
{
  if (FLine.LineTokens.empty()) return true;
  const THtmlTextLayoutToken& P = FLine.LineTokens.back();
  if (P.Kind != mlrText || P.IsTabStop || P.IsStructuralBreak || P.Text.isEmpty() || WhitespaceOnly(P.Text)) return true;
  if (AOffset > 0 && P.SourceParagraphIndex == FPara && P.SourceFragmentIndex == FFrag) return true;
  if (CanBreakAnywhere(AFragment)) return true;
  if (const THtmlParagraphFragment* F = SourceFragment(P); F && CanBreakAnywhere(*F)) return true;
  QString Joined = P.Text + AWord;
  return NextLayoutWord(Joined, AFragment).size() <= P.Text.size();
}

// The fragment AToken was cut from, null for tokens made without one.
const THtmlParagraphFragment* TLineLayout::SourceFragment(const THtmlTextLayoutToken& AToken) const
{
  if (AToken.SourceParagraphIndex < 0 || size_t(AToken.SourceParagraphIndex) >= FParagraphs.size()) return nullptr;
  const std::vector<THtmlParagraphFragment>& Fragments = FParagraphs[size_t(AToken.SourceParagraphIndex)].Fragments;
  if (AToken.SourceFragmentIndex < 0 || size_t(AToken.SourceFragmentIndex) >= Fragments.size()) return nullptr;
  return &Fragments[size_t(AToken.SourceFragmentIndex)];
}

// The next item does not fit and no line may end before it: the tokens glued to it since the
// line's last break opportunity go on to the next line with it. Without such an opportunity the
// line ends before the item when AFlushAnyway, else the item stays on the line. False when the
// height limit stopped the call.
bool TLineLayout::CarryLineTail(float AWidth, float AHeight, bool AFlushAnyway)
{
  FResult.RoomShaped = true;
  size_t From = FItems.size() == FLine.LineTokens.size() ? FItems.size() : 0;
  while (From > 0 && !FItems[From - 1].BreakBefore) --From;
  if (From <= 1) {
    if (!AFlushAnyway) return true;
    if (!FlushLine(false)) return false;
    Refresh(AHeight);
    return true;
  }
  --From;
  std::vector<THtmlTextLayoutToken> Tokens(std::make_move_iterator(FLine.LineTokens.begin() + From),
                                           std::make_move_iterator(FLine.LineTokens.end()));
  std::vector<TLineItem> Items(FItems.begin() + From, FItems.end());
  std::vector<float> Advances(Items.size());
  for (size_t I = 0; I < Items.size(); ++I)
    Advances[I] = (I + 1 < Items.size() ? Items[I + 1].WidthBefore : FLine.LineWidth) - Items[I].WidthBefore;
  FLine.LineTokens.erase(FLine.LineTokens.begin() + From, FLine.LineTokens.end());
  FItems.erase(FItems.begin() + From, FItems.end());
  FLine.LineWidth = Items.front().WidthBefore;
  FMaxLineHeight = FMaxAscent = FMaxDescent = 0;
  FLineHasText = false;
  for (size_t I = 0; I < FItems.size(); ++I) {
    FMaxLineHeight = std::max(FMaxLineHeight, FItems[I].Height);
    FMaxAscent = std::max(FMaxAscent, FItems[I].Ascent);
    FMaxDescent = std::max(FMaxDescent, FItems[I].Descent);
    FLineHasText = FLineHasText || FLine.LineTokens[I].Kind == mlrText;
  }
  FLinePrefix = {};
  FLineDirection = mtdAuto;
  FLineDirectionScanned = 0;
  if (!FlushLine(false)) return false;
  float Height = AHeight, Width = AWidth;
  for (size_t I = 0; I < Items.size(); ++I) {
    Height = std::max(Height, Items[I].Height);
    Width += Advances[I];
  }
  Refresh(Height);
  MoveBelowFloatsUntilFits(Width, Height);
  const THtmlTextLayoutBreakToken Start = FItemStart;
  for (size_t I = 0; I < Items.size(); ++I) {
    FItemStart = Items[I].Start;
    if (!FHasFirstItem) {
      FFirstItem = FItemStart;
      FHasFirstItem = true;
    }
    FLine.LineTokens.push_back(std::move(Tokens[I]));
    Appended(Advances[I], Items[I].Height, Items[I].Ascent, Items[I].Descent, Items[I].BreakBefore);
  }
  FItemStart = Start;
  return true;
}

bool TLineLayout::LayoutImage(const THtmlParagraphFragment& AFragment)
{
  float w = 0, h = 0;
  if (FP.Metrics) {
    FP.Metrics->ResolveInlineImageDimensions(AFragment.ImageKey, AFragment.ImageWidth, AFragment.ImageHeight, w, h);
  } else {
    // Without metrics the hints stand, a missing side taking the other.
    w = AFragment.ImageWidth > 0 ? AFragment.ImageWidth : AFragment.ImageHeight > 0 ? AFragment.ImageHeight : 16;
    h = AFragment.ImageHeight > 0 ? AFragment.ImageHeight : w;
    w = std::clamp(w, 1.0f, 32768.0f);
    h = std::clamp(h, 1.0f, 32768.0f);
  }
  if (AFragment.ImageMaxHeightPx > 0 && h > AFragment.ImageMaxHeightPx && h > 0) {
    w = w * AFragment.ImageMaxHeightPx / h;
    h = AFragment.ImageMaxHeightPx;
  }
  Refresh(h);
  float Limit = FAvailableWidth;
  if (FP.Metrics && FP.Metrics->GetDocumentViewportWidth() > 0) Limit = std::min(Limit, FP.Metrics->GetDocumentViewportWidth());
  float Target = w;
  if (AFragment.ImageWidthPercent > 0) Target = Limit * AFragment.ImageWidthPercent / 100;
  if (AFragment.ImageMaxWidthPx > 0) Target = std::min(Target, AFragment.ImageMaxWidthPx);
  if (AFragment.ImageMaxWidthPercent > 0) Target = std::min(Target, Limit * AFragment.ImageMaxWidthPercent / 100);
  if (Target > 0 && w > 0 && std::fabs(Target - w) > 0.01f) {
    h = h * Target / w;
    w = Target;
  }
  // Its border and padding (and those of boxes it opens or closes) come beside it; above the
  // baseline too, since the box's bottom edge sits on it.
  const float Start = HtmlInlineBoxesStartAdvance(AFragment.InlineBoxes), End = HtmlInlineBoxesEndAdvance(AFragment.InlineBoxes);
  const float Above = HtmlInlineBoxesRoomAbove(AFragment.InlineBoxes), Below = HtmlInlineBoxesRoomBelow(AFragment.InlineBoxes);
  const float A = w + std::max(0.0f, AFragment.ImageOffsetX) + Start + End;
  const float B = h + std::fabs(AFragment.ImageOffsetY) + Above + Below;
  const float Box = h + Above + Below;
  // How far the box's bottom sits above the baseline: its shift, or what its place on the
  // text's font gives. At the line box's top or bottom it takes no part in the line's ascent and
  // descent; the line places it once they are known.
  const THtmlInlineVerticalAlign Align = AFragment.ImageVerticalAlign;
  const bool AtLineEdge = Align == mivaTop || Align == mivaBottom;
  float Raise = AFragment.BaselineShift - (Align == mivaBaselineMiddle ? Box * 0.5f : 0.0f);
  if (Align == mivaMiddle || Align == mivaTextTop || Align == mivaTextBottom) {
    const float Size = AFragment.FontSize > 0 ? AFragment.FontSize : FP.DefaultFontSize > 0 ? FP.DefaultFontSize : 16;
    const QString& Family = AFragment.FontFamily.trimmed().isEmpty() ? FP.DefaultFontFamily : AFragment.FontFamily;
    const THtmlFontExtent E = FP.Metrics ? FP.Metrics->MeasureFontExtent(QStringLiteral("x"), Size, AFragment.FontStyles, Family)
                                         : HtmlFontExtent(QStringLiteral("x"), Size, AFragment.FontStyles, Family);
    const bool Known = E.Ascent + E.Descent > 0;
    if (Align == mivaMiddle) Raise += (E.XHeight > 0 ? E.XHeight : Size * 0.5f) * 0.5f - Box * 0.5f;
    else if (Align == mivaTextTop) Raise += (Known ? E.Ascent : Size * 0.8f) - Box;
    else Raise -= Known ? E.Descent : Size * 0.2f;
  }
  const float Ascent = AtLineEdge ? 0 : Box + std::max(0.0f, -AFragment.ImageOffsetY) + Raise;
  const float Descent = AtLineEdge ? 0 : std::max(0.0f, AFragment.ImageOffsetY) - Raise;
  DropBelowFloats(B);
  if (!BreakBeforeBox(A, B)) return false;
  const THtmlBidiFragment BidiFragment{AFragment.Text, AFragment.TextDirection, AFragment.UnicodeBidiKind};
  THtmlTextLayoutToken T;
  T.Kind = mlrImage;
  T.Rect = QRectF(0, 0, w, h);
  T.SourceParagraphIndex = FPara;
  T.SourceFragmentIndex = FFrag;
  T.SourceNodeId = AFragment.SourceNodeId;
  T.SourceTextLength = AFragment.SourceNodeId != 0 ? 1 : 0;
  T.TextDirection = FBidi.ResolveTokenDirection(BidiFragment, &AFragment.ImageAlt);
  T.UnicodeBidiKind = FBidi.ResolveTokenUnicodeBidi(BidiFragment);
  T.EmbeddingLevelHint = FBidi.ResolveEmbeddingLevelHint(BidiFragment, &AFragment.ImageAlt);
  T.BidiContextDepth = FBidi.ResolveBidiContextDepth(BidiFragment);
  T.PreserveWhitespace = true;
  T.ClusterCount = 1;
  T.ShapingValues = HtmlCommonScriptShaping();
  T.LinkHref = AFragment.LinkHref;
  THtmlTextLayoutTokenObject& O = T.EditObject();
  O.ImageKey = AFragment.ImageKey;
  O.ImageAlt = AFragment.ImageAlt;
  O.ImageBorderRadius = AFragment.ImageBorderRadius;
  O.ImageOffsetX = AFragment.ImageOffsetX;
  O.ImageOffsetY = AFragment.ImageOffsetY;
  O.ImageVerticalAlign = Align;
  O.ImageIsGenerated = AFragment.ImageIsGenerated;
  O.ImageBoxHeight = Box;
  T.BaselineOffset = h + Below;
  T.BaselineShift = AtLineEdge ? 0 : Raise;
  T.InlineBoxes = AFragment.InlineBoxes;
  T.InlineStartAdvance = Start;
  T.InlineEndAdvance = End;
  RecordFirstItem(0, 0, T.TextDirection, T.EmbeddingLevelHint, T.BidiContextDepth);
  Append(std::move(T), A, AtLineEdge ? 0 : B, Ascent, Descent);
  return true;
}

bool TLineLayout::LayoutFormControl(const THtmlParagraphFragment& AFragment)
{
  float Width = AFragment.FormControlWidth;
  // A percentage is of the paragraph's width, its containing block's, whatever floats narrow the line.
  const float Block = float(FP.Bounds.width());
  if (AFragment.FormControlWidthPercent > 0 && std::isfinite(AFragment.FormControlWidthPercent) && Block > 0 && std::isfinite(Block))
    Width = std::min(Block * std::min(AFragment.FormControlWidthPercent, 1000.0f) / 100 + std::max(0.0f, AFragment.FormControlWidthInset), 1.0e6f);
  const float W = std::max(1.0f, Width + std::max(0.0f, AFragment.FormControlMarginLeft) + std::max(0.0f, AFragment.FormControlMarginRight));
  const float H = std::max(1.0f, AFragment.FormControlHeight + std::max(0.0f, AFragment.FormControlMarginTop) +
                                     std::max(0.0f, AFragment.FormControlMarginBottom));
  const float Normal = AFragment.LineHeight > 0 ? 0.0f : HtmlNormalLineHeight(QStringLiteral("Mg"), AFragment.FontSize, AFragment.FontStyles, AFragment.FontFamily);
  const float LineH = std::max(1.0f, AFragment.LineHeight > 0 ? AFragment.LineHeight : Normal > 0 ? Normal : 15.0f);
  float Ascent, Descent;
  if (AFragment.FormControlBaseline > 0) {
    // On its label's baseline, as an inline block sits.
    Ascent = std::max(0.0f, AFragment.FormControlMarginTop) + std::clamp(AFragment.FormControlBaseline, 1.0f, AFragment.FormControlHeight);
    Descent = std::max(0.0f, H - Ascent);
  } else {
    const float D = std::min(AFragment.FormControlHeight - 1,
                             std::max(1.0f, std::max(1.0f, AFragment.FontSize * 0.2f) +
                                                std::max(0.0f, (AFragment.FormControlHeight - LineH) * 0.5f)));
    Ascent = std::max(0.0f, AFragment.FormControlMarginTop) + AFragment.FormControlHeight - D;
    Descent = D + std::max(0.0f, AFragment.FormControlMarginBottom) +
              std::min(2.0f, std::max(0.0f, (std::max(LineH, FP.DefaultLineHeight) - AFragment.FormControlHeight) * 0.5f));
  }
  Refresh(H);
  DropBelowFloats(H);
  if (!BreakBeforeBox(W, H)) return false;
  const THtmlBidiFragment BidiFragment{AFragment.Text, AFragment.TextDirection, AFragment.UnicodeBidiKind};
  THtmlTextLayoutToken T;
  T.Kind = mlrFormControl;
  T.Rect = QRectF(0, 0, W, H);
  T.SourceParagraphIndex = FPara;
  T.SourceFragmentIndex = FFrag;
  T.SourceNodeId = AFragment.SourceNodeId;
  T.SourceTextLength = AFragment.SourceNodeId != 0 ? 1 : 0;
  T.TextDirection = FBidi.ResolveTokenDirection(BidiFragment, nullptr);
  T.UnicodeBidiKind = FBidi.ResolveTokenUnicodeBidi(BidiFragment);
  T.EmbeddingLevelHint = FBidi.ResolveEmbeddingLevelHint(BidiFragment, nullptr);
  T.BidiContextDepth = FBidi.ResolveBidiContextDepth(BidiFragment);
  T.PreserveWhitespace = true;
  T.ClusterCount = 1;
  T.ShapingValues = HtmlCommonScriptShaping();
  T.FontSize = AFragment.FontSize;
  T.FontStyles = AFragment.FontStyles;
  T.FontFamily = AFragment.FontFamily;
  T.FontColor = AFragment.FontColor;
  T.BackgroundColor = AFragment.BackgroundColor;
  T.StrikeThrough = AFragment.StrikeThrough;
  T.DecorationColor = AFragment.DecorationColor;
  T.LineHeight = AFragment.LineHeight;
  T.FormControlKind = AFragment.FormControlKind;
  THtmlTextLayoutTokenObject& O = T.EditObject();
  O.FormControlKey = AFragment.FormControlKey;
  O.FormControlMarginLeft = AFragment.FormControlMarginLeft;
  O.FormControlMarginTop = AFragment.FormControlMarginTop;
  O.FormControlMarginRight = AFragment.FormControlMarginRight;
  O.FormControlMarginBottom = AFragment.FormControlMarginBottom;
  O.FormControlBorderColor = AFragment.FormControlBorderColor;
  O.FormControlBorderSideColors = AFragment.FormControlBorderSideColors;
  O.FormControlBorderWidth = AFragment.FormControlBorderWidth;
  O.FormControlBorderRadius = AFragment.FormControlBorderRadius;
  O.FormControlHasLinearGradient = AFragment.FormControlHasLinearGradient;
  O.FormControlLinearGradientAngleDeg = AFragment.FormControlLinearGradientAngleDeg;
  O.FormControlLinearGradientStops = AFragment.FormControlLinearGradientStops;
  O.FormControlHasShadow = AFragment.FormControlHasShadow;
  O.FormControlPaddingLeft = AFragment.FormControlPaddingLeft;
  O.FormControlPaddingTop = AFragment.FormControlPaddingTop;
  O.FormControlPaddingRight = AFragment.FormControlPaddingRight;
  O.FormControlPaddingBottom = AFragment.FormControlPaddingBottom;
  O.FormControlTextAlign = AFragment.FormControlTextAlign;
  O.FormControlLetterSpacing = AFragment.FormControlLetterSpacing;
  T.BaselineOffset = Ascent;
  RecordFirstItem(0, 0, T.TextDirection, T.EmbeddingLevelHint, T.BidiContextDepth);
  Append(std::move(T), W, H, Ascent, Descent);
  return true;
}

void TLineLayout::AddStructuralBreak(const THtmlParagraph& AParagraph)
{
  const THtmlParagraphFragment& S = AParagraph.BreakStyle;
  const THtmlItemFontMetrics M = ResolveItemFontMetrics(FP.Metrics, S, FP.DefaultFontSize, FP.DefaultFontFamily, QStringLiteral("Mg"));
  THtmlTextLayoutToken T;
  T.Kind = mlrText;
  T.Rect = QRectF(0, 0, 0, M.LineHeight);
  T.SourceParagraphIndex = FPara;
  T.SourceFragmentIndex = int(AParagraph.Fragments.size());
  T.SourceNodeId = AParagraph.BreakSourceNodeId;
  T.SourceTextLength = std::max(1, AParagraph.BreakSourceTextLength);
  T.IsStructuralBreak = true;
  T.TextDirection = AParagraph.Direction == mtdLtr || AParagraph.Direction == mtdRtl ? AParagraph.Direction : mtdLtr;
  T.ShapingValues = HtmlCommonScriptShaping();
  T.FontSize = M.FontSize;
  T.FontStyles = S.FontStyles;
  T.FontFamily = M.FontFamily;
  T.FontColor = (S.FontColor >> 24) == 0 ? FP.DefaultFontColor : S.FontColor;
  T.BackgroundColor = S.BackgroundColor;
  T.StrikeThrough = S.StrikeThrough;
  T.DecorationColor = S.DecorationColor;
  T.LineHeight = M.LineHeight;
  T.LetterSpacing = S.LetterSpacing;
  T.LinkHref = S.LinkHref;
  T.BaselineOffset = M.Ascent;
  FItemStart = {FPara, int(AParagraph.Fragments.size()), 0, T.SourceTextLength, T.TextDirection, 0, 0};
  if (!FHasFirstItem) {
    FFirstItem = FItemStart;
    FHasFirstItem = true;
  }
  Append(std::move(T), 0, M.LineHeight, M.Ascent, M.Descent);
}

void TLineLayout::TrimTrailingLineWhitespace()
{
  std::vector<THtmlTextLayoutToken>& Tokens = FLine.LineTokens;
  while (!Tokens.empty()) {
    THtmlTextLayoutToken& T = Tokens.back();
    if (!T.IsCollapsibleWhitespace) return;
    const float Width = float(T.Rect.width());
    FLine.LineWidth = std::max(0.0f, FLine.LineWidth - Width - T.InlineStartAdvance - T.InlineEndAdvance);
    float Collapsed = Width;
    if (T.Text.size() > 0 && T.Text.size() < T.SourceTextLength) Collapsed = Collapsed * T.SourceTextLength / float(T.Text.size());
    if (Tokens.size() >= 2) {
      THtmlTextLayoutToken& P = Tokens[Tokens.size() - 2];
      if (P.Kind == mlrText && P.SourceNodeId != 0 && P.SourceNodeId == T.SourceNodeId &&
          P.SourceTextOffset + P.SourceTextLength == T.SourceTextOffset) {
        P.SourceTextLength += T.SourceTextLength;
        P.CollapsedTrailingWidth += Collapsed;
      }
    }
    if (Tokens.size() == 1) {
      T.CollapsedTrailingWidth = std::max(0.0f, Collapsed - Width);
      return;
    }
    Tokens.pop_back();
  }
}

bool TLineLayout::FlushLine(bool AIsParagraphEnd)
{
  if (FLine.LineTokens.empty()) return true;
  TrimTrailingLineWhitespace();
  const THtmlTextDirectionKind Direction = LineDirection();
  RealignTabStops(FLine, FMeasure, Direction);
  const QRectF LineRect =
      ComputeLineBox(FP.Bounds, FY, LineHeightOrDefault(FMaxLineHeight), FP.TextIndent, FFirstLine, FP.Exclusions, Direction == mtdRtl);
  FAvailableWidth = std::max(20.0f, float(LineRect.width()));
  const THtmlTextAlign Align = FP.TextAlign != mtaAuto ? FP.TextAlign : Direction == mtdRtl ? mtaRight : mtaLeft;
  // A left-to-right line of plain text without embeddings is level 0 in logical order.
  bool Plain = Direction == mtdLtr;
  for (size_t I = 0; Plain && I < FLine.LineTokens.size(); ++I) {
    const THtmlTextLayoutToken& T = FLine.LineTokens[I];
    Plain = T.UnicodeBidiKind == mubNormal && T.EmbeddingLevelHint == 0 && T.BidiContextDepth == 0 &&
            T.TextDirection != mtdRtl && !MayBeRightToLeft(T.Text);
  }
  std::vector<int> Order(FLine.LineTokens.size());
  if (Plain) {
    for (size_t I = 0; I < Order.size(); ++I) {
      Order[I] = int(I);
      FLine.LineTokens[I].BidiLevel = 0;
    }
  } else {
    std::vector<THtmlBidiToken> Bidi;
    Bidi.reserve(FLine.LineTokens.size());
    for (const THtmlTextLayoutToken& T : FLine.LineTokens) Bidi.push_back(BidiTokenOf(T));
    ResolveLineBidiLevels(Bidi, Direction);
    for (size_t I = 0; I < Bidi.size(); ++I) FLine.LineTokens[I].BidiLevel = Bidi[I].BidiLevel;
    Order = BuildVisualOrder(Bidi, Direction);
  }
  float Extra = 0;
  if (Align == mtaJustify && !AIsParagraphEnd) {
    const int Gaps = CountCollapsibleWhitespaceTokens(FLine.LineTokens);
    if (Gaps > 0) Extra = std::max(0.0f, FAvailableWidth - FLine.LineWidth) / float(Gaps);
  }
  float X = float(LineRect.left());
  if (Align == mtaCenter) X += std::max(0.0f, (FAvailableWidth - FLine.LineWidth) * 0.5f);
  else if (Align == mtaRight) X += std::max(0.0f, FAvailableWidth - FLine.LineWidth);
  // A line of text starts from the block's own font and line height, a normal one too: smaller
  // text inside neither shrinks it nor, shifted down to its baseline, stays within it.
  if (FLineHasText && (FP.DefaultLineHeight > 0 || (FP.NormalLineStrut && FP.DefaultFontSize > 0)) &&
      (!FP.QuirkyLineStrut || LineHasTextInDefaultFont())) {
    if (!FStrut) {
      THtmlParagraphFragment S;
      S.Kind = mlrText;
      S.FontSize = FP.DefaultFontSize;
      S.FontFamily = FP.DefaultFontFamily;
      S.LineHeight = FP.DefaultLineHeight;
      FStrut = ResolveItemFontMetrics(FP.Metrics, S, FP.DefaultFontSize, FP.DefaultFontFamily, QStringLiteral("Mg"));
    }
    FMaxLineHeight = std::max(FMaxLineHeight, FStrut->LineHeight);
    FMaxAscent = std::max(FMaxAscent, FStrut->Ascent);
    FMaxDescent = std::max(FMaxDescent, FStrut->Descent);
  }
  float LineBoxHeight = std::max(LineHeightOrDefault(FMaxLineHeight), FMaxAscent + FMaxDescent);
  float BaselineDepth = std::max(0.0f, (LineBoxHeight - (FMaxAscent + FMaxDescent)) * 0.5f) + FMaxAscent;
  if (FLineHasEdgeBoxes) {
    // A picture at the top or bottom taller than the line lengthens it away from that edge, in
    // line order; at the bottom the baseline moves down with the top.
    for (const THtmlTextLayoutToken& T : FLine.LineTokens) {
      if (T.Kind != mlrImage) continue;
      const THtmlInlineVerticalAlign Align = T.Object().ImageVerticalAlign;
      const float Box = T.Object().ImageBoxHeight;
      if ((Align != mivaTop && Align != mivaBottom) || Box <= LineBoxHeight) continue;
      if (Align == mivaBottom) BaselineDepth += Box - LineBoxHeight;
      LineBoxHeight = Box;
    }
  }
  if (FP.MaxHeight > 0 && FY - float(FP.Bounds.top()) + LineBoxHeight > FP.MaxHeight + 0.05f) {
    Stop();
    return false;
  }
  const float Baseline = FY + BaselineDepth;
  FResult.LineStarts.push_back(int(FResult.Tokens.size()));
  // On a plain line each run of text takes whole 1/64 px, rounded up, as Chromium sizes the
  // pieces of its text items: what follows a code chip starts where its box ends there.
  const bool SnapRuns = Plain && Extra == 0;
  const auto RunOf = [&](size_t AAt) {
    const THtmlTextLayoutToken& T = FLine.LineTokens[AAt];
    return T.Kind == mlrText && !T.IsTabStop ? std::pair{T.SourceParagraphIndex, T.SourceFragmentIndex} : std::pair{-1, -1};
  };
  float RunStart = X;
  for (size_t At = 0; At < Order.size(); ++At) {
    const int Index = Order[At];
    THtmlTextLayoutToken& T = FLine.LineTokens[size_t(Index)];
    T.LineOriginX = float(LineRect.left());
    T.LineAvailableWidth = FAvailableWidth;
    const qreal W = T.Rect.width(), H = T.Rect.height();
    // A box opens on the right of its text on a right-to-left line and around right-to-left
    // text, as browsers place the sides.
    const bool Rtl = Direction == mtdRtl || (T.BidiLevel & 1) != 0;
    T.InlineBoxesRtl = Rtl;
    X += Rtl ? T.InlineEndAdvance : T.InlineStartAdvance;
    const std::pair<int, int> Run = SnapRuns ? RunOf(size_t(Index)) : std::pair{-1, -1};
    if (SnapRuns && (At == 0 || RunOf(size_t(Order[At - 1])) != Run || T.InlineStartAdvance > 0)) RunStart = X;
    if (FLineHasEdgeBoxes && T.Kind == mlrImage && T.Object().ImageVerticalAlign == mivaTop)
      T.BaselineShift = BaselineDepth - T.Object().ImageBoxHeight;
    else if (FLineHasEdgeBoxes && T.Kind == mlrImage && T.Object().ImageVerticalAlign == mivaBottom)
      T.BaselineShift = BaselineDepth - LineBoxHeight;
    T.Rect = QRectF(X, Baseline - T.BaselineShift - T.BaselineOffset, W, H);
    if (T.Kind == mlrImage) {
      T.Rect.translate(T.Object().ImageOffsetX, T.Object().ImageOffsetY);
      X += float(W) + std::max(0.0f, T.Object().ImageOffsetX);
    } else {
      X += float(W);
    }
    if (Run.first >= 0 && (At + 1 == Order.size() || RunOf(size_t(Order[At + 1])) != Run || T.InlineEndAdvance > 0))
      X = RunStart + std::ceil((X - RunStart) * 64.0f - 0.001f) / 64.0f;
    X += Rtl ? T.InlineStartAdvance : T.InlineEndAdvance;
    FResult.Tokens.push_back(std::move(T));
    if (Extra > 0 && T.IsCollapsibleWhitespace) X += Extra;
  }
  FY += LineBoxHeight;
  FFirstLine = false;
  ResetLineState();
  return true;
}

}  // namespace

THtmlLineLayoutResult LayoutParagraphLines(const std::vector<THtmlParagraph>& AParagraphs, const THtmlLineLayoutParams& AParams)
{
  TLineLayout Layout(AParagraphs, AParams);
  return Layout.Run();
}
