/*
 * Cuts text into runs that share script, font family and direction, and derives from them the
 * cache key and the summary of a single word. Text is first split into grapheme clusters and
 * classified, through a table for plain ASCII and cluster by cluster otherwise; one template then
 * builds the runs for both, so their rules cannot drift apart. Font families come from a
 * process-wide chooser that can be replaced at run time, with a generation counter that tells when
 * it was.
 */
#include "html/kernel/FvHtml.Kernel.Runs.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <QVarLengthArray>

#include <array>
#include <atomic>

namespace {

// Stands in while no chooser is set: the family list is handed back unchanged, and only emoji has
// a fallback family.
class THtmlPlainFontChooser final : public IHtmlShapingFontChooser {
public:
  QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView) const override { return AFamilyList; }
  QString ScriptFallbackFamily(QStringView AScript) const override
  {
    return AScript.compare(u"emoji", Qt::CaseInsensitive) == 0 ? QStringLiteral("Noto Color Emoji") : QString();
  }
};

const THtmlPlainFontChooser kPlainChooser;
// Borrowed, not owned: a chooser has to outlive its registration and any call still using the
// reference taken from it.
std::atomic<const IHtmlShapingFontChooser*> GChooser{nullptr};
std::atomic<unsigned> GChooserGeneration{0};

bool IsStrong(THtmlTextDirectionKind D) { return D == mtdLtr || D == mtdRtl; }

// Equal views first: the run builder compares shared script and family names per cluster.
bool SameText(QStringView A, QStringView B)
{
  if (A.size() == B.size() && (A.data() == B.data() || A == B)) return true;
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

}  // namespace

void SetHtmlShapingFontChooser(const IHtmlShapingFontChooser* AChooser)
{
  // The pointer is stored before the counter moves, so a thread that reads the new generation also
  // finds the new chooser. Results kept under an older generation can thus be told apart.
  GChooser.store(AChooser);
  GChooserGeneration.fetch_add(1, std::memory_order_acq_rel);
}

unsigned HtmlShapingFontChooserGeneration() { return GChooserGeneration.load(std::memory_order_acquire); }

const IHtmlShapingFontChooser& HtmlShapingFontChooser()
{
  const IHtmlShapingFontChooser* C = GChooser.load();
  // A null pointer selects the plain chooser, so callers get a valid reference without a test of
  // their own.
  return C ? *C : kPlainChooser;
}

QString ClusterScript(QStringView ACluster)
{
  QString S = TextScript(ACluster);
  // Only Latin and common clusters can turn into emoji; a cluster of any other script keeps that
  // script.
  if ((S == u"latin" || S == u"common") && IsEmojiCluster(ACluster)) S = QStringLiteral("emoji");
  return S;
}

bool HasJoinerOrSelector(QStringView AText)
{
  for (qsizetype I = 0; I < AText.size();) {
    int Len = 1;
    const char32_t C = ReadCodePointAt(AText, I, Len);
    // U+200C and U+200D are the zero-width non-joiner and joiner. Each is a single UTF-16 unit, so
    // comparing unit and cluster counts could miss one standing alone.
    if (IsVariationSelector(C) || C == 0x200C || C == 0x200D) return true;
    I += Len;
  }
  return false;
}

bool HasMultiUnitClusters(QStringView AText)
{
  const int N = CountGraphemeClusters(AText);
  // Counts differ as soon as one cluster takes several UTF-16 units: an e with a combining accent
  // is 1 cluster in 2 units, and so is a character stored as a surrogate pair.
  return (N > 0 && N != AText.size()) || HasJoinerOrSelector(AText);
}

bool ClusterNeedsComplexShaping(QStringView ACluster)
{
  return IsComplexScript(TextScript(ACluster)) || HasMultiUnitClusters(ACluster);
}

QString ResolveClusterFontFamily(const QString& AFamilyList, QStringView ACluster, QStringView AClusterScript,
                                 QStringView ARunScript, const QString& ARunFamily)
{
  // A cluster stays with the run's family when the script is the same, and also when it holds a
  // joiner or selector, so that such a sequence is not split over two fonts.
  if (!ARunFamily.isEmpty() && (SameText(AClusterScript, ARunScript) || HasJoinerOrSelector(ACluster))) return ARunFamily;
  const IHtmlShapingFontChooser& Chooser = HtmlShapingFontChooser();
  const QString R = Chooser.ResolveFontFamilyForText(AFamilyList, ACluster);
  // Emoji takes the fallback family whatever the family list resolved to.
  if (SameText(AClusterScript, u"emoji")) return Chooser.ScriptFallbackFamily(u"emoji");
  // Covers a neutral cluster that borrowed its script. A space at the start of Arabic text takes
  // the Arabic fallback family if there is one, and the letters after it then inherit that family
  // through the first test above.
  if (IsNeutralScript(TextScript(ACluster)) && !IsNeutralScript(AClusterScript)) {
    const QString F = Chooser.ScriptFallbackFamily(AClusterScript);
    if (!F.isEmpty()) return F;
  }
  return R;
}

namespace {

// Printable ASCII, tab and line feed: each character is a grapheme cluster of its own and no bidi
// control, so the run builder reads its classes from a table (carriage returns join line feeds).
bool IsPlainAscii(QStringView AText)
{
  for (QChar C : AText) {
    const char16_t U = C.unicode();
    // DEL and the other control characters fail the test and send the whole text down the general
    // path. Empty text passes.
    if (!(U >= 0x20 && U < 0x7F) && U != u'\t' && U != u'\n') return false;
  }
  return true;
}

// One cluster's classes as the run builder reads them.
struct TClusterClass {
  QString Script;
  THtmlTextDirectionKind Dir = mtdAuto;
  bool Neutral = false;
  bool Complex = false;
  QString PointScript;  // of the code point alone, without the emoji test of a cluster
};

// The classes of the ASCII characters, found once by the same functions as for any cluster.
const std::array<TClusterClass, 128>& AsciiClasses()
{
  // Built on first use and read-only afterwards; C++ guarantees that concurrent first callers wait
  // for one initialisation.
  static const std::array<TClusterClass, 128> kTable = [] {
    std::array<TClusterClass, 128> T;
    for (char16_t U = 0; U < 128; ++U) {
      const QChar C(U);
      const QStringView V(&C, 1);
      T[U].Script = ClusterScript(V);
      T[U].Dir = FirstStrongDirection(V);
      T[U].Neutral = IsNeutralScript(T[U].Script);
      T[U].Complex = ClusterNeedsComplexShaping(V);
      T[U].PointScript = ScriptOfCodePoint(U);
    }
    return T;
  }();
  return kTable;
}

// The mask keeps the index in range but does not check the character: U+0141 would read the entry
// of A. Callers test IsPlainAscii first.
const TClusterClass& AsciiClass(char16_t AChar) { return AsciiClasses()[AChar & 0x7F]; }

// The clusters of a text, cut and classified.
class TGeneralClusters {
public:
  explicit TGeneralClusters(const QString& AText) : FClusters(SplitGraphemeClusters(AText))
  {
    // Complex and PointScript keep their defaults in these entries; complexity is asked through
    // Complex(), which works it out on demand.
    FClasses.resize(size_t(FClusters.size()));
    for (qsizetype I = 0; I < FClusters.size(); ++I) {
      TClusterClass& K = FClasses[size_t(I)];
      K.Script = ClusterScript(FClusters[I]);
      K.Dir = FirstStrongDirection(FClusters[I]);
      K.Neutral = IsNeutralScript(K.Script);
    }
  }
  qsizetype Size() const { return FClusters.size(); }
  QStringView Cluster(qsizetype I) const { return FClusters[I]; }
  const TClusterClass& Class(qsizetype I) const { return FClasses[size_t(I)]; }
  bool Complex(qsizetype I) const { return ClusterNeedsComplexShaping(FClusters[I]); }
  QString Family(const QString& AFamilyList, qsizetype I, const QString& AScript, const QString& ARunScript,
                 const QString& ARunFamily) const
  {
    return ResolveClusterFontFamily(AFamilyList, FClusters[I], AScript, ARunScript, ARunFamily);
  }

private:
  QStringList FClusters;
  std::vector<TClusterClass> FClasses;
};

// Treats each UTF-16 unit as a cluster, which holds only for text that passed IsPlainAscii. It
// keeps a view, so the text must outlive the object.
class TAsciiClusters {
public:
  explicit TAsciiClusters(QStringView AText) : FText(AText), FClasses(AsciiClasses()) { FSlots.fill(-1); }
  qsizetype Size() const { return FText.size(); }
  QStringView Cluster(qsizetype I) const { return FText.mid(I, 1); }
  const TClusterClass& Class(qsizetype I) const { return FClasses[FText[I].unicode() & 0x7F]; }
  bool Complex(qsizetype I) const { return Class(I).Complex; }
  // The chooser's answer for a character and script is asked once per text.
  QString Family(const QString& AFamilyList, qsizetype I, const QString& AScript, const QString& ARunScript,
                 const QString& ARunFamily) const
  {
    // The joiner test of ResolveClusterFontFamily can be left out, since ASCII has neither joiners
    // nor selectors. Past this line the answer depends on character, script and family list alone,
    // not on the run, which is what makes it fit to remember.
    if (!ARunFamily.isEmpty() && SameText(AScript, ARunScript)) return ARunFamily;
    const char16_t U = FText[I].unicode() & 0x7F;
    if (FSlots[U] < 0) {
      // The slot is taken before the push, so it equals the new entry's index. At most 128
      // characters are stored, so the largest index, 127, still fits int8_t.
      FSlots[U] = int8_t(FFamilies.size());
      FFamilies.push_back({AScript, ResolveClusterFontFamily(AFamilyList, Cluster(I), AScript, ARunScript, ARunFamily)});
    }
    TFamilyMemo& M = FFamilies[size_t(FSlots[U])];
    // A neutral character may borrow another script at a later place; its memo is then asked again
    // and replaced.
    if (M.Script != AScript) {
      M.Family = ResolveClusterFontFamily(AFamilyList, Cluster(I), AScript, ARunScript, ARunFamily);
      M.Script = AScript;
    }
    return M.Family;
  }

private:
  struct TFamilyMemo {
    QString Script, Family;
  };
  QStringView FText;
  const std::array<TClusterClass, 128>& FClasses;
  // Per character its memo's place, -1 before it is first asked: a text meets a few characters.
  mutable std::array<int8_t, 128> FSlots;
  mutable std::vector<TFamilyMemo> FFamilies;
};

// Goes through the clusters once, giving neutral ones a script and weak ones a direction, and
// closes a run when script, family or direction changes. For a Latin letter, a space and a Hebrew
// letter, the space takes the Latin script of the open run; its neighbours disagree on direction,
// so it takes the run's too. The result is a run of 2 clusters and a run of 1.
template <class TClusters>
std::vector<THtmlTextShapingRun> BuildRunsOfClusters(const TClusters& AClusters, const QString& AFamilyList,
                                                     THtmlTextDirectionKind ABase)
{
  std::vector<THtmlTextShapingRun> Runs;
  const qsizetype N = AClusters.Size();
  // The scripts and strong directions of every cluster and of its nearest neighbours that
  // have one, found in two passes so that long neutral stretches stay linear.
  // One list for the four: a solve builds the runs of every cell.
  struct TNeighbours {
    qsizetype PrevScript = -1, NextScript = -1;
    THtmlTextDirectionKind PrevDir = mtdAuto, NextDir = mtdAuto;
  };
  std::vector<TNeighbours> Around(static_cast<size_t>(N));
  // The forward pass carries the nearest earlier script and direction along; the first cluster has
  // none and keeps -1 and mtdAuto. The backward pass below mirrors it for later neighbours.
  for (qsizetype I = 1; I < N; ++I) {
    const TClusterClass& Before = AClusters.Class(I - 1);
    Around[size_t(I)].PrevScript = Before.Neutral ? Around[size_t(I - 1)].PrevScript : I - 1;
    Around[size_t(I)].PrevDir = IsStrong(Before.Dir) ? Before.Dir : Around[size_t(I - 1)].PrevDir;
  }
  for (qsizetype I = N - 2; I >= 0; --I) {
    const TClusterClass& After = AClusters.Class(I + 1);
    Around[size_t(I)].NextScript = After.Neutral ? Around[size_t(I + 1)].NextScript : I + 1;
    Around[size_t(I)].NextDir = IsStrong(After.Dir) ? After.Dir : Around[size_t(I + 1)].NextDir;
  }
  THtmlTextShapingRun Current;
  // Seeds the direction before any run exists, so a weak first cluster follows a strong base
  // rather than the text after it: an opening bracket before Hebrew is left-to-right under a
  // left-to-right base.
  Current.TextDirection = ABase;
  // The current run's text: clusters that follow each other in memory (all of an ASCII text) are
  // gathered as one view, appended to Spilled only where they do not.
  QString Spilled;
  QStringView Span;
  // Empty text means that no run is open yet; the first cluster therefore cannot join the seeded
  // Current.
  const auto HasText = [&] { return !Span.isEmpty() || !Spilled.isEmpty(); };
  const auto TakeText = [&] {
    QString T = Spilled.isEmpty() ? Span.toString() : Spilled.append(Span);
    Spilled.clear();
    Span = {};
    return T;
  };
  for (qsizetype I = 0; I < N; ++I) {
    const QStringView Cluster = AClusters.Cluster(I);
    const TClusterClass& K = AClusters.Class(I);
    static const QString kCommon = QStringLiteral("common");
    const QString* ScriptOf = &K.Script;
    if (K.Neutral) {
      // A neutral cluster prefers the open run's script, then the nearest earlier one, then the
      // nearest later one, so a space ends no run by itself.
      if (!Current.ScriptTag.isEmpty() && !IsNeutralScript(Current.ScriptTag)) ScriptOf = &Current.ScriptTag;
      else if (Around[size_t(I)].PrevScript >= 0) ScriptOf = &AClusters.Class(Around[size_t(I)].PrevScript).Script;
      else if (Around[size_t(I)].NextScript >= 0) ScriptOf = &AClusters.Class(Around[size_t(I)].NextScript).Script;
      else ScriptOf = &kCommon;
    }
    const QString& Script = *ScriptOf;
    // The open run's family is passed in, so clusters of the same script keep it and do not break
    // the run over a different answer for one character.
    const QString Family = AClusters.Family(AFamilyList, I, Script, Current.ScriptTag, Current.FontFamily);
    THtmlTextDirectionKind Dir = K.Dir;
    if (!IsStrong(Dir)) {
      const THtmlTextDirectionKind P = Around[size_t(I)].PrevDir, Nx = Around[size_t(I)].NextDir;
      // Agreeing neighbours win over the open run, so a space between two right-to-left words
      // stays right-to-left. Without any strong direction around, the base decides, and then
      // left-to-right.
      if (IsStrong(P) && P == Nx) Dir = P;
      else if (IsStrong(Current.TextDirection)) Dir = Current.TextDirection;
      else if (IsStrong(P)) Dir = P;
      else if (IsStrong(Nx)) Dir = Nx;
      else if (IsStrong(ABase)) Dir = ABase;
      else Dir = mtdLtr;
    }
    if (HasText() && SameText(Script, Current.ScriptTag) && SameText(Family, Current.FontFamily) &&
        Dir == Current.TextDirection) {
      if (Span.isEmpty()) Span = Cluster;
      else if (Cluster.data() == Span.data() + Span.size()) Span = QStringView(Span.data(), Span.size() + Cluster.size());
      else {
        Spilled += Span;
        Span = Cluster;
      }
      ++Current.ClusterCount;
      // Complexity only needs one positive cluster, so the costly test stops once the run is
      // marked.
      if (!Current.NeedsComplexShaping && AClusters.Complex(I)) Current.NeedsComplexShaping = true;
      continue;
    }
    if (HasText()) {
      Current.Text = TakeText();
      Runs.push_back(Current);
    }
    Span = Cluster;
    Current.ScriptTag = Script;
    Current.FontFamily = Family;
    Current.TextDirection = Dir;
    Current.ClusterCount = 1;
    Current.NeedsComplexShaping = AClusters.Complex(I);
  }
  // The loop closes a run only when the next one starts, so the last is pushed here.
  if (HasText()) {
    Current.Text = TakeText();
    Runs.push_back(Current);
  }
  return Runs;
}

}  // namespace

std::vector<THtmlTextShapingRun> BuildTextShapingRuns(QStringView AText, const QString& AFamilyList,
                                                      THtmlTextDirectionKind ABaseDirection)
{
  if (IsPlainAscii(AText)) {
    if (AText.isEmpty()) return {};
    // An automatic base becomes the first strong direction of the text. Text of digits or spaces
    // may have none, and the builder's own fallbacks then apply.
    const THtmlTextDirectionKind Base = ABaseDirection == mtdAuto ? FirstStrongDirection(AText) : ABaseDirection;
    return BuildRunsOfClusters(TAsciiClusters(AText), AFamilyList, Base);
  }
  return BuildTextShapingRunsByClusters(AText, AFamilyList, ABaseDirection);
}

std::vector<THtmlTextShapingRun> BuildTextShapingRunsByClusters(QStringView AText, const QString& AFamilyList,
                                                                THtmlTextDirectionKind ABaseDirection)
{
  // The runs carry the text without its bidi controls, so cluster counts and offsets taken from
  // them do not map straight onto AText. Text made only of controls gives no runs.
  const QString T = StripBidiControls(AText);
  if (T.isEmpty()) return {};
  const THtmlTextDirectionKind Base = ABaseDirection == mtdAuto ? FirstStrongDirection(AText) : ABaseDirection;
  return BuildRunsOfClusters(TGeneralClusters(T), AFamilyList, Base);
}

namespace {

// AText.trimmed().toLower(), without a copy for the usual printable lower-case ASCII names.
QString TrimmedLower(const QString& AText)
{
  const qsizetype n = AText.size();
  // Spaces inside a name are allowed; only one at either end, a capital or a character outside
  // printable ASCII forces the copy.
  bool plain = n == 0 || (AText[0] != u' ' && AText[n - 1] != u' ');
  for (qsizetype i = 0; plain && i < n; ++i) {
    const char16_t c = AText[i].unicode();
    plain = c >= 0x20 && c <= 0x7E && !(c >= u'A' && c <= u'Z');
  }
  return plain ? AText : AText.trimmed().toLower();
}

// The key text, gathered whole and digested in one piece: a table solve keys every cell's runs,
// and the digest's cost per piece outweighed its cost per character for pieces this short.
class TKeyText {
public:
  TKeyText& Add(QStringView AText)
  {
    FData.append(AText.utf16(), AText.size());
    return *this;
  }
  // TrimmedLower(AText); a printable ASCII name (trimmed of spaces only, lowered at A-Z only)
  // without a copy.
  TKeyText& AddTrimmedLower(const QString& AText)
  {
    qsizetype start = 0, end = AText.size();
    for (qsizetype i = 0; i < end; ++i)
      if (AText[i].unicode() < 0x20 || AText[i].unicode() > 0x7E) return Add(TrimmedLower(AText));
    while (start < end && AText[start] == u' ') ++start;
    while (end > start && AText[end - 1] == u' ') --end;
    for (qsizetype i = start; i < end; ++i) {
      const char16_t c = AText[i].unicode();
      FData.append(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return *this;
  }
  QStringView View() const { return QStringView(FData.constData(), FData.size()); }

private:
  // Keys of up to 512 units need no heap memory; longer ones grow onto it.
  QVarLengthArray<char16_t, 512> FData;
};

// The key text with a placeholder in a script or family name: filled by the later arguments, as
// QString::arg does.
QString PlaceholderRunsCacheKey(const std::vector<THtmlTextShapingRun>& ARuns, int ABase)
{
  QString D = QLatin1StringView("base=") + QString::number(ABase) + QLatin1StringView("|count=") +
              QString::number(ARuns.size());
  for (const THtmlTextShapingRun& R : ARuns) {
    const QString Script = TrimmedLower(R.ScriptTag), Family = TrimmedLower(R.FontFamily);
    // A family named a%4 shows the effect: the first arg call inserts it, and the next one, which
    // fills %4, also replaces the one in the name. Direction 2 thus gives a2:2.
    if (Script.contains(u'%') || Family.contains(u'%')) {
      D += QStringLiteral("|r=%1:%2:%3:%4:%5:%6")
               .arg(HtmlMd5Hex(R.Text), Script, Family)
               .arg(int(R.TextDirection))
               .arg(R.ClusterCount)
               .arg(R.NeedsComplexShaping ? 1 : 0);
      continue;
    }
    D += QLatin1StringView("|r=") + HtmlMd5Hex(R.Text) + u':' + Script + u':' + Family + u':' +
         QString::number(int(R.TextDirection)) + u':' + QString::number(R.ClusterCount) +
         (R.NeedsComplexShaping ? QLatin1StringView(":1") : QLatin1StringView(":0"));
  }
  return D;
}

// Decimal digits of AValue into ABuffer (20 wide), returned as a view.
QStringView Decimal(char16_t* ABuffer, qint64 AValue)
{
  const bool negative = AValue < 0;
  // Negating as unsigned keeps the smallest qint64 from overflowing. Its 19 digits and sign take
  // exactly the 20 places of the buffer.
  quint64 v = negative ? 0 - quint64(AValue) : quint64(AValue);
  int at = 20;
  // The do loop runs at least once, so 0 gives one digit. Digits are written from the end, and the
  // returned view lasts until the buffer is used again.
  do {
    ABuffer[--at] = char16_t(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) ABuffer[--at] = u'-';
  return QStringView(ABuffer + at, 20 - at);
}

}  // namespace

// The key digests a text such as base=1|count=1|r=MD5:latin:arial:1:3:0, with direction, cluster
// count and complexity last in each run. Names are trimmed and lowered, so spelling them in
// another case gives the same key.
QString ShapingRunsCacheKey(const std::vector<THtmlTextShapingRun>& ARuns, THtmlTextDirectionKind ABaseDirection)
{
  const int B = ABaseDirection == mtdAuto ? 1 : int(ABaseDirection);
  // One percent sign in any run's names sends the whole list to the QString version, which writes
  // the other runs in the same format as below.
  for (const THtmlTextShapingRun& R : ARuns)
    if (R.ScriptTag.contains(u'%') || R.FontFamily.contains(u'%')) return HtmlMd5Hex(PlaceholderRunsCacheKey(ARuns, B));
  char16_t number[20];
  TKeyText K;
  // The number buffer is shared by the chained calls. C++17 evaluates them left to right, and Add
  // copies the digits, so each number is stored before the next overwrites it.
  K.Add(u"base=").Add(Decimal(number, B)).Add(u"|count=").Add(Decimal(number, qint64(ARuns.size())));
  for (const THtmlTextShapingRun& R : ARuns) {
    char text[32];
    // A digest of fixed length stands for the run's text, so colons or bars in the text cannot be
    // mistaken for the key's separators.
    THtmlMd5().Add(R.Text).HexInto(text);
    char16_t wide[32];
    for (int k = 0; k < 32; ++k) wide[k] = char16_t(uchar(text[k]));
    K.Add(u"|r=").Add(QStringView(wide, 32)).Add(u":");
    K.AddTrimmedLower(R.ScriptTag).Add(u":");
    K.AddTrimmedLower(R.FontFamily).Add(u":").Add(Decimal(number, int(R.TextDirection))).Add(u":");
    K.Add(Decimal(number, R.ClusterCount)).Add(R.NeedsComplexShaping ? u":1" : u":0");
  }
  return HtmlMd5Hex(K.View());
}

bool HasComplexClusters(QStringView AText)
{
  if (IsPlainAscii(AText)) return false;
  for (int I = 1; I <= AText.size();)
    if (NextGraphemeCluster(AText, I).size() > 1) return true;
  // Catches a joiner or selector that forms a cluster of one unit, which the size test above lets
  // through.
  return HasJoinerOrSelector(AText);
}

QString PrimaryScriptOfText(QStringView AText)
{
  if (IsPlainAscii(AText)) {
    for (QChar C : AText)
      if (!IsNeutralScript(AsciiClass(C.unicode()).PointScript)) return AsciiClass(C.unicode()).PointScript;
    return QStringLiteral("common");
  }
  const QString S = StripBidiControls(AText);
  for (qsizetype I = 0; I < S.size();) {
    int Len = 1;
    const QString Script = ScriptOfCodePoint(ReadCodePointAt(S, I, Len));
    // The first script that is not neutral decides: digits and punctuation ahead of a word are
    // skipped, and later scripts are not looked at.
    if (!IsNeutralScript(Script)) return Script;
    I += Len;
  }
  return QStringLiteral("common");
}

bool TextNeedsComplexShaping(QStringView AText)
{
  return IsComplexScript(PrimaryScriptOfText(AText)) || HasComplexClusters(AText);
}

// Starts from answers for the whole word and then lets the runs refine them. For a word without
// runs, being empty or made of bidi controls, the first answers stand.
THtmlTokenShaping ResolveTokenShaping(QStringView AWord, const QString& AFontFamily, THtmlTextDirectionKind ADirection)
{
  THtmlTokenShaping S;
  S.PrimaryScript = PrimaryScriptOfText(AWord);
  S.ShapingFontFamily = HtmlShapingFontChooser().ResolveFontFamilyForText(AFontFamily, AWord);
  S.NeedsComplexShaping = TextNeedsComplexShaping(AWord);
  const std::vector<THtmlTextShapingRun> Runs = BuildTextShapingRuns(AWord, AFontFamily, ADirection);
  S.ShapingRunCount = int(Runs.size());
  // The key takes the direction as it was passed in, so an automatic one is keyed as 1 whatever
  // the runs resolved it to.
  S.ShapingRunSignature = ShapingRunsCacheKey(Runs, ADirection);
  if (!Runs.empty()) {
    for (const THtmlTextShapingRun& R : Runs)
      if (!R.ScriptTag.isEmpty() && !SameText(R.ScriptTag, u"common")) {
        S.PrimaryScript = R.ScriptTag;
        break;
      }
    S.ShapingFontFamily = Runs.front().FontFamily;
    for (const THtmlTextShapingRun& R : Runs) {
      // An empty family tells the caller that the runs do not share one, and the runs have to be
      // consulted. Once cleared it stays empty.
      if (!SameText(R.FontFamily, S.ShapingFontFamily)) S.ShapingFontFamily.clear();
      // The flag is only ever raised here, so a need found on the whole word is kept even if no
      // run reports it.
      if (R.NeedsComplexShaping) S.NeedsComplexShaping = true;
    }
  }
  return S;
}
