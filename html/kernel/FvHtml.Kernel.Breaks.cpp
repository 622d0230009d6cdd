/*
 * Cuts paragraph text into the pieces that lines are built from and decides where those pieces may
 * part. NextLayoutWord takes the next piece off the front of a text, SplitMixedDirectionWord can
 * cut that piece at a change of direction and push the rest back, SplitWordToWidth cuts a piece
 * that is too wide, and TryMergeIntoLastToken joins a piece to the token before it. They walk by
 * grapheme cluster with 1-based UTF-16 positions, an end being the position after the last unit;
 * IsMinContentBreakBetween instead takes a 0-based index and looks at single units. The only
 * shared state is a table of ASCII answers, filled on first use and read-only afterwards.
 */
#include "html/kernel/FvHtml.Kernel.Breaks.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Bidi.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <QChar>

#include <cmath>

namespace {

// True when every code point of a non-empty text satisfies APred; a lone surrogate reads as
// itself.
template <typename TPred> bool AllCodePoints(QStringView AText, TPred APred)
{
  char32_t C;
  int L;
  bool Any = false;
  for (int I = 1; TryReadCodePoint(AText, I, C, L); I += L) {
    if (!APred(C)) return false;
    Any = true;
  }
  return Any;
}

}  // namespace

// A unit that is no surrogate and no carriage return, followed by one below the combining
// marks or among the letters between them and the next block of extenders, is a cluster
// alone: answered without building the cluster's string.
int GraphemeClusterEnd(QStringView AText, int APosition)
{
  // A position outside the text comes back unchanged, which NextCluster turns into an empty view;
  // loops over clusters test for that, since the index has not moved.
  if (APosition < 1 || APosition > AText.size()) return APosition;
  const char16_t U = AText[APosition - 1].unicode();
  if (U != 0x0D && !QChar::isSurrogate(U)) {
    if (APosition == AText.size()) return APosition + 1;
    const char16_t V = AText[APosition].unicode();
    if (V < 0x0300 || (V >= 0x0370 && V < 0x1AB0)) return APosition + 1;
  }
  int End = APosition;
  NextGraphemeCluster(AText, End);
  return End;
}

namespace {

// The cluster at AIndex as a view into AText; AIndex moves past it. Empty outside the text.
QStringView NextCluster(QStringView AText, int& AIndex)
{
  const int Start = AIndex;
  AIndex = GraphemeClusterEnd(AText, Start);
  return AText.mid(Start - 1, AIndex - Start);
}

// An empty cluster is no control, because AllCodePoints needs at least one code point.
bool IsBidiControlCluster(QStringView ACluster)
{
  if (ACluster.size() == 1 && ACluster[0].unicode() < 0x80) return false;
  return AllCodePoints(ACluster, [](char32_t C) { return IsBidiControl(C); });
}

// The answers for a cluster of one ASCII unit, the common case, found once by the general
// functions.
struct TAsciiClasses {
  THtmlTextDirectionKind Direction[128];
  THtmlRunClass Run[128];
  bool Space[128];
  bool Opening[128];
};

// Sorts by Unicode bidi class. Signs such as '+', '%', ',' and '.' are separators, which
// SplitLeadingDirectionalRun joins to a number or a word by what follows; brackets, marks and
// other neutrals give hrcNone.
THtmlRunClass RunClassOfCodePoint(char32_t C)
{
  switch (QChar::direction(C)) {
    case QChar::DirL: return hrcLtrLetter;
    case QChar::DirR:
    case QChar::DirAL: return hrcRtlLetter;
    case QChar::DirEN: return hrcEuropeanNumber;
    case QChar::DirAN: return hrcArabicNumber;
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS: return hrcNumberSeparator;
    default: return hrcNone;
  }
}

const TAsciiClasses& AsciiClasses()
{
  // A function-local static, so the language guarantees one initialization even when several
  // threads arrive at once.
  static const TAsciiClasses Table = [] {
    TAsciiClasses T;
    for (char16_t U = 0; U < 128; ++U) {
      const QStringView One(&U, 1);
      int Pair = 0;
      bool Opening = false;
      T.Direction[U] = FirstStrongTextDirection(One);
      // The code point function is called here, and the white space test below is spelled out,
      // because RunClassOfCluster and IsWhitespaceCluster read this very table and would re-enter
      // its initialization.
      T.Run[U] = RunClassOfCodePoint(U);
      T.Space[U] = QChar::isSpace(char32_t(U)) && !IsNoBreakSpace(U);
      T.Opening[U] = LookupBidiBracket(U, Pair, Opening) && Opening;
    }
    return T;
  }();
  return Table;
}

// The unit of a one-unit ASCII cluster, or -1.
inline int AsciiUnit(QStringView ACluster)
{
  return ACluster.size() == 1 && ACluster[0].unicode() < 0x80 ? int(ACluster[0].unicode()) : -1;
}

THtmlTextDirectionKind ClusterDirection(QStringView ACluster)
{
  const int A = AsciiUnit(ACluster);
  return A >= 0 ? AsciiClasses().Direction[A] : FirstStrongTextDirection(ACluster);
}

bool IsLetterAt(QStringView AText, int APosition)
{
  char32_t C;
  int L;
  return TryReadCodePoint(AText, APosition, C, L) && QChar::isLetter(C);
}

// The class of the next cluster from APosition (1-based) that satisfies AWanted; 0 when white
// space or the end of the text comes first.
template <typename TWanted>
THtmlRunClass RunClassAhead(QStringView AText, int APosition, TWanted AWanted)
{
  for (int I = APosition; I <= AText.size();) {
    const QStringView C = NextCluster(AText, I);
    // Looking ahead stops at white space, so a decision about one word never depends on the next.
    if (C.isEmpty() || IsWhitespaceCluster(C)) return hrcNone;
    const THtmlRunClass R = RunClassOfCluster(C);
    if (AWanted(R)) return R;
  }
  return hrcNone;
}

// Relies on the order of the THtmlRunClass enumerators: whatever is declared from hrcLtrLetter to
// hrcArabicNumber counts as strong, so a new enumerator placed between them would count too.
bool IsStrongClass(THtmlRunClass R) { return R >= hrcLtrLetter && R <= hrcArabicNumber; }
bool IsLetterClass(THtmlRunClass R) { return R == hrcLtrLetter || R == hrcRtlLetter; }

}  // namespace

// These glue their neighbours together, so the white space tests below leave them out and they
// stay inside a word.
bool IsNoBreakSpace(char32_t ACodePoint)
{
  return ACodePoint == 0x00A0 || ACodePoint == 0x202F || ACodePoint == 0x2060;
}

// Every code point must be white space: a space carrying a combining mark is one cluster and
// counts as text. An empty cluster gives false.
bool IsWhitespaceCluster(QStringView ACluster)
{
  if (const int A = AsciiUnit(ACluster); A >= 0) return AsciiClasses().Space[A];
  return AllCodePoints(ACluster, [](char32_t C) { return QChar::isSpace(C) && !IsNoBreakSpace(C); });
}

// Empty text gives false, so "nothing" and "only spaces" stay distinct for callers.
bool IsWhitespaceOnlyText(QStringView AText)
{
  if (AText.isEmpty()) return false;
  for (int I = 1; I <= AText.size();)
    if (!IsWhitespaceCluster(NextCluster(AText, I))) return false;
  return true;
}

bool HasWhitespaceCluster(QStringView AText)
{
  for (int I = 1; I <= AText.size();)
    if (IsWhitespaceCluster(NextCluster(AText, I))) return true;
  return false;
}

// Judged by the first UTF-16 unit alone, which also lets IsCjkUnit ask about a single unit. The
// ranges take in Hangul syllables, kana and fullwidth forms besides ideographs, and NextLayoutWord
// gives each such cluster a token of its own.
bool IsCjkCluster(QStringView ACluster)
{
  if (ACluster.isEmpty()) return false;
  const char16_t U = ACluster[0].unicode();
  return (U >= 0x2E80 && U <= 0x9FFF) || (U >= 0xAC00 && U <= 0xD7AF) || (U >= 0xF900 && U <= 0xFAFF) ||
         (U >= 0xFF01 && U <= 0xFF60) || (U >= 0x3040 && U <= 0x30FF);
}

bool IsOpeningBracketCluster(QStringView ACluster)
{
  if (const int A = AsciiUnit(ACluster); A >= 0) return AsciiClasses().Opening[A];
  char32_t C;
  int L;
  int pair = 0;
  bool opening = false;
  // The bracket must be the whole cluster; one that carries a mark is not treated as an opening
  // bracket.
  return TryReadCodePoint(ACluster, 1, C, L) && L == ACluster.size() && LookupBidiBracket(C, pair, opening) && opening;
}

// No-wrap wins over both break settings: a no-wrap fragment with mwbBreakAll still gives false.
bool CanBreakAnywhere(const THtmlParagraphFragment& AFragment)
{
  return AFragment.Kind == mlrText && !AFragment.NoWrapText &&
         (AFragment.WordBreakKind == mwbBreakAll || AFragment.OverflowWrapKind == mowAnywhere);
}

// AWord ends with ALastCluster, and APosition is the 1-based position in AText right after that
// word. For "well-known" the word is "well-" and APosition is 6: 'l' stands before the hyphen and
// 'k' after it, so the line may break there. "3-4" stays whole, as neither neighbour is a letter.
bool IsHyphenBreakAfter(QStringView AWord, QStringView ALastCluster, QStringView AText, int APosition)
{
  if (ALastCluster != u"-" && ALastCluster != u"\u2010") return false;
  const int Before = AWord.size() - ALastCluster.size();
  if (Before < 1) return false;
  // The code point right before the hyphen, a surrogate pair read whole.
  int P = Before;
  // Before, the count of units ahead of the hyphen, is also the 1-based position of the last of
  // them; for a surrogate pair P steps back to the high half so that IsLetterAt reads the full
  // code point.
  if (P >= 2 && AWord[P - 1].isLowSurrogate() && AWord[P - 2].isHighSurrogate()) --P;
  // After a run of hyphens too ("--pdfa" of a command line's switch); only a lone hyphen that
  // starts the word keeps its letter.
  const bool AfterHyphen = AWord[P - 1] == u'-' || AWord[P - 1] == u'\u2010';
  return (IsLetterAt(AWord, P) || AfterHyphen) && IsLetterAt(AText, APosition);
}

// The first code point with a class decides, so a letter followed by marks keeps the letter's
// class.
THtmlRunClass RunClassOfCluster(QStringView ACluster)
{
  if (const int A = AsciiUnit(ACluster); A >= 0) return AsciiClasses().Run[A];
  char32_t C;
  int L;
  for (int I = 1; TryReadCodePoint(ACluster, I, C, L); I += L)
    if (const THtmlRunClass R = RunClassOfCodePoint(C); R != hrcNone) return R;
  return hrcNone;
}

// Removes the returned piece from the front of AText, and at least one cluster whenever AText is
// not empty, so a loop until it is empty ends. The result can differ from what was removed: a
// collapsible tab or CR LF comes back as one space. Count consumed source units by how much AText
// shrank, not by the length of the result.
QString NextLayoutWord(QString& AText, const THtmlParagraphFragment& AFragment)
{
  if (AText.isEmpty()) return QString();
  if (!AFragment.NoWrapText && !CanBreakAnywhere(AFragment)) {
    // Printable ASCII other than the hyphen, up to white space that no mark follows: one
    // cluster per unit, one direction and no break inside, so the word is read as it stands.
    const qsizetype N = AText.size();
    qsizetype I = 0;
    while (I < N && I < kMaxLayoutWordLength) {
      const char16_t U = AText[I].unicode();
      if (U <= 0x20 || U >= 0x7F || U == u'-') break;
      ++I;
    }
    auto AsciiSpace = [](char16_t U) { return U == 0x20 || (U >= 0x09 && U <= 0x0D); };
    // "foo bar" gives "foo" here and leaves " bar". "foo-bar" stops at the hyphen and falls
    // through to the cluster loop, which knows the hyphen rule. The unit after the space is
    // checked because a mark there would join the space into a cluster that is no longer white
    // space.
    if (I > 0 && (I == N || (AsciiSpace(AText[I].unicode()) && (I + 1 == N || AText[I + 1].unicode() < 0x0300)))) {
      const QString W = AText.left(I);
      AText.remove(0, I);
      return W;
    }
  }
  int Pos = 1;
  const QStringView C = NextCluster(AText, Pos);
  // AEnd is the 1-based position after the piece. Take changes AText, so views into it such as C
  // must not be read afterwards.
  auto Take = [&](int AEnd) {
    const QString W = AText.left(AEnd - 1);
    AText.remove(0, AEnd - 1);
    return W;
  };
  if (C.isEmpty()) {
    const QString W = AText;
    AText.clear();
    return W;
  }
  // Controls become tokens of their own; the word loop below stops before one for the same reason.
  if (IsBidiControlCluster(C)) return Take(Pos);
  if (IsWhitespaceCluster(C)) {
    if (!AFragment.PreserveWhitespace) {
      // Only document white space collapses to a space; the typographic spaces (em, thin,
      // ideographic) keep their own widths.
      if (const char16_t U = C[0].unicode(); U != 0x20 && (U < 0x09 || U > 0x0D)) return Take(Pos);
      // The whole cluster is dropped and one space stands for it. Only this one cluster is
      // handled, so three spaces in a row come back as three separate spaces over three calls.
      Take(Pos);
      return QStringLiteral(" ");
    }
    // Preserved white space comes back as one piece, tabs and line feeds included, whatever its
    // length.
    for (int Next = Pos; Next <= AText.size();) {
      const QStringView N = NextCluster(AText, Next);
      if (!IsWhitespaceCluster(N)) break;
      Pos = Next;
    }
    return Take(Pos);
  }
  if (AFragment.NoWrapText) {
    // The rest of the text, in pieces of at most the word limit: a no-wrap text never breaks
    // between its tokens, so the pieces only bound the work of the direction split.
    while (Pos <= AText.size() && Pos - 1 < kMaxLayoutWordLength) {
      int Next = Pos;
      // The limit is tested before a cluster is added, so a piece may pass it by the rest of its
      // last cluster but never cuts a cluster in two.
      if (NextCluster(AText, Next).isEmpty()) break;
      Pos = Next;
    }
    if (Pos > AText.size()) {
      const QString W = AText;
      AText.clear();
      return W;
    }
    return Take(Pos);
  }
  if (CanBreakAnywhere(AFragment) || IsCjkCluster(C)) return Take(Pos);
  // The word takes the direction of its first cluster that has one; mtdAuto clusters fit either
  // way. A Latin letter followed by a Hebrew one therefore ends the word between them.
  THtmlTextDirectionKind WordDir = ClusterDirection(C);
  while (Pos <= AText.size()) {
    int Next = Pos;
    const QStringView N = NextCluster(AText, Next);
    if (N.isEmpty() || IsBidiControlCluster(N) || IsWhitespaceCluster(N) || IsCjkCluster(N)) break;
    if (Next - 1 > kMaxLayoutWordLength) break;
    const THtmlTextDirectionKind NDir = ClusterDirection(N);
    if (WordDir != mtdAuto && NDir != mtdAuto && WordDir != NDir) break;
    if (WordDir == mtdAuto) WordDir = NDir;
    // The position moves on before the hyphen test, so the hyphen stays at the end of the word it
    // closes.
    Pos = Next;
    if (IsHyphenBreakAfter(QStringView(AText).left(Pos - 1), N, AText, Pos)) break;
  }
  return Take(Pos);
}

// Takes the leading run of one class off AText and returns it: "abc12" gives "abc" and leaves
// "12". Neutrals join the run before them, and neutrals or separators at the very start join the
// first run that follows.
QString SplitLeadingDirectionalRun(QString& AText, THtmlTextDirectionKind ADirection)
{
  Q_UNUSED(ADirection);  // the run classes alone decide the cut
  THtmlRunClass Run = hrcNone;
  int Taken = 1;  // 1-based position after the run
  for (int I = 1; I <= AText.size();) {
    int Next = I;
    const QStringView C = NextCluster(AText, Next);
    if (C.isEmpty()) break;
    if (IsWhitespaceCluster(C)) {
      // White space ends the run and is kept in it.
      Taken = Next;
      break;
    }
    const THtmlRunClass R = RunClassOfCluster(C);
    if (R == hrcNone) {
      if (IsLetterClass(Run) && IsOpeningBracketCluster(C)) {
        // A bracket belongs with what it encloses: "abc(12)" is cut before the bracket, while in
        // "abc(def)" the class ahead equals the run's and nothing is cut.
        const THtmlRunClass Ahead = RunClassAhead(AText, Next, IsStrongClass);
        if (Ahead != hrcNone && Ahead != Run) break;
      }
    } else if (R == hrcNumberSeparator) {
      if (IsLetterClass(Run)) {
        // A separator after letters goes to a number that follows it, so "abc-12" gives "abc" and
        // "-12", while "a.b" stays whole. After a number it stays with that number, which keeps
        // "12.5" together.
        const THtmlRunClass Ahead = RunClassAhead(AText, Next, [](THtmlRunClass A) { return A != hrcNone; });
        if (Ahead == hrcEuropeanNumber || Ahead == hrcArabicNumber) break;
      }
    } else if (Run == hrcNone) {
      Run = R;
    } else if (R != Run) {
      break;
    }
    Taken = Next;
    I = Next;
  }
  // Taken is still 1 only if no cluster was read; handing over the whole text keeps a calling loop
  // from repeating without progress.
  if (Taken <= 1) {
    const QString All = AText;
    AText.clear();
    return All;
  }
  const QString Head = AText.left(Taken - 1);
  AText.remove(0, Taken - 1);
  return Head;
}

namespace {

// Below U+0590 without digits, right-to-left letters or white space every cluster is a
// left-to-right letter, a separator or a neutral: one run, nothing to cut.
bool IsOneRunText(QStringView AText)
{
  for (const QChar C : AText) {
    if (C.unicode() >= 0x0590 || C.isSpace()) return false;
    switch (C.direction()) {
      case QChar::DirR: case QChar::DirAL: case QChar::DirEN: case QChar::DirAN: return false;
      default: break;
    }
  }
  return true;
}

}  // namespace

// Cuts AWord to its first directional run and puts the rest back in front of AText for the next
// read: "abc12" leaves "abc" in AWord, "12" at the front of AText and 3 in AConsumed. A word that
// differs from its source ARaw, such as collapsed white space, is refused, because the cut could
// not be counted in source units. On false the arguments are unchanged.
bool SplitMixedDirectionWord(QStringView ARaw, QString& AWord, QString& AText, int& AConsumed,
                             THtmlTextDirectionKind ADirection)
{
  if (AWord.isEmpty() || AWord != ARaw || IsOneRunText(AWord) || IsWhitespaceOnlyText(AWord)) return false;
  QString Rest = AWord;
  const QString Head = SplitLeadingDirectionalRun(Rest, ADirection);
  if (Head.isEmpty() || Rest.isEmpty() || Head.size() >= AWord.size()) return false;
  AWord = Head;
  AText.prepend(Rest);
  AConsumed = Head.size();
  return true;
}

// Finds the longest run of leading clusters that fits. With clusters 10 wide and a limit of 25,
// "abcd" gives head "ab" and tail "cd", since "abc" measures 30. False, with both parts empty,
// means the word fits, is empty, or the limit is 2 or less.
bool SplitWordToWidth(const IHtmlShapedTextMeasure& AMeasure, QStringView AWord, float AMaxWidth,
                      float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                      float ALetterSpacing, THtmlTextDirectionKind ADirection, QString& AHead,
                      QString& ATail)
{
  AHead.clear();
  ATail.clear();
  if (AWord.isEmpty() || AMaxWidth <= 2) return false;
  auto Width = [&](QStringView T) {
    return AMeasure.MeasureShapedTextWidth(T, AFontSize, AStyles, AFontFamily, ALetterSpacing, ADirection);
  };
  int Clusters = 0, FirstEnd = 1;
  for (int I = 1; I <= AWord.size();) {
    const int Start = I;
    if (NextCluster(AWord, I).isEmpty()) break;
    ++Clusters;
    if (Clusters == 1) FirstEnd = I;
    // Each prefix is measured whole, as shaped widths do not simply add up. The test starts at the
    // second cluster, so the head always holds at least one and a caller that goes on with the
    // tail makes progress.
    if (Clusters >= 2 && Width(AWord.left(I - 1)) > AMaxWidth) {
      AHead = AWord.left(Start - 1).toString();
      ATail = AWord.mid(Start - 1).toString();
      return true;
    }
  }
  if (Width(AWord) > AMaxWidth) {
    // Only a single cluster can be wider than the limit here: it goes alone.
    AHead = AWord.left(FirstEnd - 1).toString();
    // The tail is empty here although the result is true; callers must allow for that.
    ATail = AWord.mid(FirstEnd - 1).toString();
    return true;
  }
  return false;
}

// Joins the word to the line's last token when both look alike and adjoin in the source, so that
// the text is shaped across the seam. On false the line is untouched.
bool TryMergeIntoLastToken(THtmlPendingLine& ALine, const IHtmlShapedTextMeasure& AMeasure,
                           const THtmlTextLayoutToken& AWordToken, float AAvailableWidth, bool* AAskedRoom)
{
  if (ALine.LineTokens.empty()) return false;
  THtmlTextLayoutToken& T = ALine.LineTokens.back();
  const THtmlTextLayoutToken& W = AWordToken;
  auto Near = [](float A, float B) { return std::fabs(A - B) <= 0.05f; };
  if (T.Kind != mlrText || W.Kind != mlrText) return false;
  if (!Near(T.FontSize, W.FontSize) || !Near(T.LineHeight, W.LineHeight) || !Near(T.LetterSpacing, W.LetterSpacing)) return false;
  if (T.FontStyles != W.FontStyles || T.FontColor != W.FontColor || T.BackgroundColor != W.BackgroundColor ||
      T.StrikeThrough != W.StrikeThrough || T.DecorationColor != W.DecorationColor || T.TextDirection != W.TextDirection || T.UnicodeBidiKind != W.UnicodeBidiKind ||
      T.EmbeddingLevelHint != W.EmbeddingLevelHint || T.BidiContextDepth != W.BidiContextDepth ||
      T.PreserveWhitespace != W.PreserveWhitespace || T.SourceNodeId != W.SourceNodeId ||
      T.SourceParagraphIndex != W.SourceParagraphIndex || T.SourceFragmentIndex != W.SourceFragmentIndex)
    return false;
  if (T.FontFamily.compare(W.FontFamily, Qt::CaseInsensitive) != 0 || T.LinkHref.compare(W.LinkHref, Qt::CaseInsensitive) != 0)
    return false;
  // The word must start exactly where the token ends in the source: offset 10 and length 4 need a
  // word at 14. Otherwise the merged token's offset and length would not describe its text.
  if (T.SourceTextOffset + T.SourceTextLength != W.SourceTextOffset) return false;
  if (T.IsCollapsibleWhitespace || W.IsCollapsibleWhitespace) return false;
  // An edge between the two, or at the word's end, prevents the join; a start advance on the last
  // token does not, since it lies before the merged text.
  if (T.InlineEndAdvance > 0 || W.InlineStartAdvance > 0 || W.InlineEndAdvance > 0 || !HtmlSameInlineBoxes(T.InlineBoxes, W.InlineBoxes)) return false;
  if (HasWhitespaceCluster(T.Text) || HasWhitespaceCluster(W.Text)) return false;
  const QString Merged = T.Text + W.Text;
  const float MergedWidth = AMeasure.MeasureShapedTextWidth(Merged, T.FontSize, T.FontStyles, T.FontFamily,
                                                            T.LetterSpacing, T.TextDirection);
  // LineWidth must already include the last token's width, which is swapped for the merged one: a
  // line of 100 with a token of 30 that grows to 52 becomes 122.
  const float NewWidth = ALine.LineWidth - float(T.Rect.width()) + MergedWidth;
  // Set only once the two match in everything but room, so a caller can tell a full line from a
  // mismatch. It is never cleared here; the caller initializes it.
  if (AAskedRoom) *AAskedRoom = true;
  if (NewWidth > AAvailableWidth + 0.05f) return false;
  T.Text = Merged;
  T.SourceTextLength += W.SourceTextLength;
  T.Rect.setWidth(MergedWidth);
  ALine.LineWidth = NewWidth;
  return true;
}

namespace {

// The set ends at its terminating null, so a null unit never matches.
bool IsAsciiIn(char16_t U, const char* ASet)
{
  for (; *ASet; ++ASet)
    if (U == char16_t(*ASet)) return true;
  return false;
}

bool IsCjkUnit(char16_t U) { return IsCjkCluster(QStringView(&U, 1)); }

// CJK punctuation that never starts a line, and that never ends one.
bool IsCjkClosing(char16_t U)
{
  return U == 0x3001 || U == 0x3002 || U == 0xFF0C || U == 0xFF0E || U == 0xFF1A || U == 0xFF1B || U == 0xFF01 ||
         U == 0xFF1F || U == 0xFF09 || U == 0x300D || U == 0x300F || U == 0x3011 || U == 0x3015 || U == 0x3009 ||
         U == 0x300B || U == 0x30FC || U == 0x30FB;
}

bool IsCjkOpening(char16_t U)
{
  return U == 0xFF08 || U == 0x300C || U == 0x300E || U == 0x3010 || U == 0x3014 || U == 0x3008 || U == 0x300A;
}

}  // namespace

// Tells whether a line may break between AText[AIndex - 1] and AText[AIndex]. The tests run in
// order and the first that applies decides, so moving one changes results. Both ends of the text
// give false, and so does the place between a Latin word and a space.
bool IsMinContentBreakBetween(QStringView AText, qsizetype AIndex)
{
  if (AIndex <= 0 || AIndex >= AText.size()) return false;
  const char16_t P = AText[AIndex - 1].unicode(), N = AText[AIndex].unicode();
  // A break here would split a surrogate pair or part a mark from its base.
  if (QChar::isLowSurrogate(N) || QChar::isMark(N)) return false;
  if (P == 0x200B) return true;
  if (P == u'-') {
    // Before a digit the hyphen must follow a letter or number: "covid-19" may break after the
    // hyphen, while the minus of " -5" stays with its digit.
    if (N >= u'0' && N <= u'9') return AIndex >= 2 && AText[AIndex - 2].isLetterOrNumber();
    if (N < 0x80) return QChar::isLetter(N) || IsAsciiIn(N, "\"#%&'(*+-<=>@[\\^_`{|~");
    return QChar::isLetterOrNumber(N) || IsCjkUnit(N);
  }
  if (P == u'?') {
    if (N < 0x80) return QChar::isLetterOrNumber(N) || IsAsciiIn(N, "#$%&(*+-<=>@[\\^_`{|~");
    return QChar::isLetterOrNumber(N) || IsCjkUnit(N);
  }
  // A break is allowed on either side of an em dash, but two in a row fit neither this test nor
  // the next and stay together.
  if (P == 0x2014 && N != 0x2014) return !IsAsciiIn(N, ")]},.:;!?\"'");
  if (N == 0x2014 && P != 0x2014) return true;
  if (P == 0x2010 || P == 0x2013) return N != P && !IsAsciiIn(N, ")]},.:;!?/\"'");
  // An opening bracket stays with a word before it, as in "f(x)", and may part only from the
  // punctuation listed, as in ")(".
  if (IsAsciiIn(N, "(<[{")) return IsAsciiIn(P, "!\"#%&)*+,.:;=>\\]|}~");
  // One CJK neighbour is enough for a break, unless closing punctuation would start the next line
  // or an opening bracket would end this one.
  if (IsCjkUnit(P) || IsCjkUnit(N)) {
    if (IsCjkClosing(N) || IsCjkOpening(P)) return false;
    return !IsAsciiIn(N, ")]},.:;!?") && !IsAsciiIn(P, "([{");
  }
  return false;
}
