#include "html/kernel/FvHtml.Kernel.Runs.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"

#include <atomic>

namespace {

class THtmlPlainFontChooser final : public IHtmlShapingFontChooser {
public:
  QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView) const override { return AFamilyList; }
  QString ScriptFallbackFamily(QStringView AScript) const override
  {
    return AScript.compare(u"emoji", Qt::CaseInsensitive) == 0 ? QStringLiteral("Noto Color Emoji") : QString();
  }
};

const THtmlPlainFontChooser kPlainChooser;
std::atomic<const IHtmlShapingFontChooser*> GChooser{nullptr};

bool IsStrong(THtmlTextDirectionKind D) { return D == mtdLtr || D == mtdRtl; }

bool SameText(QStringView A, QStringView B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

}  // namespace

void SetHtmlShapingFontChooser(const IHtmlShapingFontChooser* AChooser) { GChooser.store(AChooser); }

const IHtmlShapingFontChooser& HtmlShapingFontChooser()
{
  const IHtmlShapingFontChooser* C = GChooser.load();
  return C ? *C : kPlainChooser;
}

QString ClusterScript(QStringView ACluster)
{
  QString S = TextScript(ACluster);
  if ((S == u"latin" || S == u"common") && IsEmojiCluster(ACluster)) S = QStringLiteral("emoji");
  return S;
}

bool HasJoinerOrSelector(QStringView AText)
{
  for (qsizetype I = 0; I < AText.size();) {
    int Len = 1;
    const char32_t C = ReadCodePointAt(AText, I, Len);
    if (IsVariationSelector(C) || C == 0x200C || C == 0x200D) return true;
    I += Len;
  }
  return false;
}

bool HasMultiUnitClusters(QStringView AText)
{
  const int N = CountGraphemeClusters(AText);
  return (N > 0 && N != AText.size()) || HasJoinerOrSelector(AText);
}

bool ClusterNeedsComplexShaping(QStringView ACluster)
{
  return IsComplexScript(TextScript(ACluster)) || HasMultiUnitClusters(ACluster);
}

QString ResolveClusterFontFamily(const QString& AFamilyList, QStringView ACluster, QStringView AClusterScript,
                                 QStringView ARunScript, const QString& ARunFamily)
{
  if (!ARunFamily.isEmpty() && (SameText(AClusterScript, ARunScript) || HasJoinerOrSelector(ACluster))) return ARunFamily;
  const IHtmlShapingFontChooser& Chooser = HtmlShapingFontChooser();
  const QString R = Chooser.ResolveFontFamilyForText(AFamilyList, ACluster);
  if (SameText(AClusterScript, u"emoji")) return Chooser.ScriptFallbackFamily(u"emoji");
  if (IsNeutralScript(TextScript(ACluster)) && !IsNeutralScript(AClusterScript)) {
    const QString F = Chooser.ScriptFallbackFamily(AClusterScript);
    if (!F.isEmpty()) return F;
  }
  return R;
}

std::vector<THtmlTextShapingRun> BuildTextShapingRuns(QStringView AText, const QString& AFamilyList,
                                                      THtmlTextDirectionKind ABaseDirection)
{
  std::vector<THtmlTextShapingRun> Runs;
  const QString T = StripBidiControls(AText);
  if (T.isEmpty()) return Runs;
  THtmlTextDirectionKind Base = ABaseDirection == mtdAuto ? FirstStrongDirection(AText) : ABaseDirection;
  const QStringList Clusters = SplitGraphemeClusters(T);
  const qsizetype N = Clusters.size();
  // The scripts and strong directions of every cluster and of its nearest neighbours that
  // have one, found in two passes so that long neutral stretches stay linear.
  QStringList Scripts;
  Scripts.reserve(N);
  std::vector<THtmlTextDirectionKind> Dirs(static_cast<size_t>(N), mtdAuto);
  for (qsizetype I = 0; I < N; ++I) {
    Scripts << ClusterScript(Clusters[I]);
    Dirs[size_t(I)] = FirstStrongDirection(Clusters[I]);
  }
  std::vector<qsizetype> PrevScript(size_t(N), -1), NextScript(size_t(N), -1);
  std::vector<THtmlTextDirectionKind> PrevDir(size_t(N), mtdAuto), NextDir(size_t(N), mtdAuto);
  for (qsizetype I = 1; I < N; ++I) {
    PrevScript[size_t(I)] = IsNeutralScript(Scripts[I - 1]) ? PrevScript[size_t(I - 1)] : I - 1;
    PrevDir[size_t(I)] = IsStrong(Dirs[size_t(I - 1)]) ? Dirs[size_t(I - 1)] : PrevDir[size_t(I - 1)];
  }
  for (qsizetype I = N - 2; I >= 0; --I) {
    NextScript[size_t(I)] = IsNeutralScript(Scripts[I + 1]) ? NextScript[size_t(I + 1)] : I + 1;
    NextDir[size_t(I)] = IsStrong(Dirs[size_t(I + 1)]) ? Dirs[size_t(I + 1)] : NextDir[size_t(I + 1)];
  }
  THtmlTextShapingRun Current;
  Current.TextDirection = Base;
  for (qsizetype I = 0; I < N; ++I) {
    const QString& Cluster = Clusters[I];
    QString Script = Scripts[I];
    if (IsNeutralScript(Script)) {
      if (!Current.ScriptTag.isEmpty() && !IsNeutralScript(Current.ScriptTag)) Script = Current.ScriptTag;
      else if (PrevScript[size_t(I)] >= 0) Script = Scripts[PrevScript[size_t(I)]];
      else if (NextScript[size_t(I)] >= 0) Script = Scripts[NextScript[size_t(I)]];
      else Script = QStringLiteral("common");
    }
    const QString Family = ResolveClusterFontFamily(AFamilyList, Cluster, Script, Current.ScriptTag, Current.FontFamily);
    THtmlTextDirectionKind Dir = Dirs[size_t(I)];
    if (!IsStrong(Dir)) {
      const THtmlTextDirectionKind P = PrevDir[size_t(I)], Nx = NextDir[size_t(I)];
      if (IsStrong(P) && P == Nx) Dir = P;
      else if (IsStrong(Current.TextDirection)) Dir = Current.TextDirection;
      else if (IsStrong(P)) Dir = P;
      else if (IsStrong(Nx)) Dir = Nx;
      else if (IsStrong(Base)) Dir = Base;
      else Dir = mtdLtr;
    }
    if (!Current.Text.isEmpty() && SameText(Script, Current.ScriptTag) && SameText(Family, Current.FontFamily) &&
        Dir == Current.TextDirection) {
      Current.Text += Cluster;
      ++Current.ClusterCount;
      if (!Current.NeedsComplexShaping && ClusterNeedsComplexShaping(Cluster)) Current.NeedsComplexShaping = true;
      continue;
    }
    if (!Current.Text.isEmpty()) Runs.push_back(Current);
    Current.Text = Cluster;
    Current.ScriptTag = Script;
    Current.FontFamily = Family;
    Current.TextDirection = Dir;
    Current.ClusterCount = 1;
    Current.NeedsComplexShaping = ClusterNeedsComplexShaping(Cluster);
  }
  if (!Current.Text.isEmpty()) Runs.push_back(Current);
  return Runs;
}

QString ShapingRunsCacheKey(const std::vector<THtmlTextShapingRun>& ARuns, THtmlTextDirectionKind ABaseDirection)
{
  const int B = ABaseDirection == mtdAuto ? 1 : int(ABaseDirection);
  QString D = QStringLiteral("base=%1|count=%2").arg(B).arg(ARuns.size());
  for (const THtmlTextShapingRun& R : ARuns)
    D += QStringLiteral("|r=%1:%2:%3:%4:%5:%6")
             .arg(HtmlMd5Hex(R.Text), R.ScriptTag.trimmed().toLower(), R.FontFamily.trimmed().toLower())
             .arg(int(R.TextDirection))
             .arg(R.ClusterCount)
             .arg(R.NeedsComplexShaping ? 1 : 0);
  return HtmlMd5Hex(D);
}

bool HasComplexClusters(QStringView AText)
{
  for (int I = 1; I <= AText.size();)
    if (NextGraphemeCluster(AText, I).size() > 1) return true;
  return HasJoinerOrSelector(AText);
}

QString PrimaryScriptOfText(QStringView AText)
{
  const QString S = StripBidiControls(AText);
  for (qsizetype I = 0; I < S.size();) {
    int Len = 1;
    const QString Script = ScriptOfCodePoint(ReadCodePointAt(S, I, Len));
    if (!IsNeutralScript(Script)) return Script;
    I += Len;
  }
  return QStringLiteral("common");
}

bool TextNeedsComplexShaping(QStringView AText)
{
  return IsComplexScript(PrimaryScriptOfText(AText)) || HasComplexClusters(AText);
}

THtmlTokenShaping ResolveTokenShaping(QStringView AWord, const QString& AFontFamily, THtmlTextDirectionKind ADirection)
{
  THtmlTokenShaping S;
  S.PrimaryScript = PrimaryScriptOfText(AWord);
  S.ShapingFontFamily = HtmlShapingFontChooser().ResolveFontFamilyForText(AFontFamily, AWord);
  S.NeedsComplexShaping = TextNeedsComplexShaping(AWord);
  const std::vector<THtmlTextShapingRun> Runs = BuildTextShapingRuns(AWord, AFontFamily, ADirection);
  S.ShapingRunCount = int(Runs.size());
  S.ShapingRunSignature = ShapingRunsCacheKey(Runs, ADirection);
  if (!Runs.empty()) {
    for (const THtmlTextShapingRun& R : Runs)
      if (!R.ScriptTag.isEmpty() && !SameText(R.ScriptTag, u"common")) {
        S.PrimaryScript = R.ScriptTag;
        break;
      }
    S.ShapingFontFamily = Runs.front().FontFamily;
    for (const THtmlTextShapingRun& R : Runs) {
      if (!SameText(R.FontFamily, S.ShapingFontFamily)) S.ShapingFontFamily.clear();
      if (R.NeedsComplexShaping) S.NeedsComplexShaping = true;
    }
  }
  return S;
}
