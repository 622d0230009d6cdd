#include "html/kernel/FvHtml.Kernel.Fonts.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TextClasses.h"
#include "html/kernel/FvHtml.Kernel.WebFonts.h"
#include "platform/fonts/FvFonts.SystemFonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

struct TScriptChain {
  const char* Script;
  QStringList Families;
};

const std::vector<TScriptChain>& ScriptChains()
{
  static const std::vector<TScriptChain> Chains = {
      {"cjk", {"Yu Gothic UI", "Microsoft YaHei UI", "Malgun Gothic", "Segoe UI"}},
      {"indic", {"Nirmala UI", "Segoe UI", "Arial"}},
      {"thai", {"Leelawadee UI", "Segoe UI", "Tahoma"}},
      {"lao", {"Lao UI", "Segoe UI", "Tahoma"}},
      {"myanmar", {"Myanmar Text", "Segoe UI", "Tahoma"}},
      {"khmer", {"Khmer UI", "Leelawadee UI", "Segoe UI"}},
      {"arabic", {"Segoe UI", "Tahoma", "Arial"}},
      {"hebrew", {"Segoe UI", "Tahoma", "Arial"}},
  };
  return Chains;
}

// Families our own choices name that only a look-alike stands in for (system-ui's, monospace's,
// the emoji and script fallbacks): they choose themselves again.
bool IsOwnLookAlikeChoice(const QString& AName)
{
  const QString Key = AName.toLower();
  if (Key == u"segoe ui" || Key == u"consolas" || Key == u"segoe ui emoji" || Key == u"segoe ui symbol") return true;
  for (const TScriptChain& C : ScriptChains())
    for (const QString& F : C.Families)
      if (F.compare(AName, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Popular web fonts a document names without bringing them.
bool IsPopularWebFont(const QString& AKey)
{
  static const QStringList Names = {"source sans 3", "source sans pro", "open sans", "inter",
                                    "roboto",        "lato",            "nunito sans"};
  return Names.contains(AKey);
}

QStringList LookAlikes(const QString& AKey)
{
  if (AKey == u"aptos" || AKey == u"aptos display") return {"Aptos", "Calibri", "Segoe UI", "Arial"};
  if (AKey == u"calibri") return {"Calibri", "Segoe UI", "Arial"};
  if (AKey == u"cambria" || AKey == u"cambria math") return {"Cambria", "Times New Roman", "Georgia"};
  if (AKey == u"quicksand") return {"Quicksand", "Segoe UI", "Arial"};
  if (AKey == u"helvetica") return {"Helvetica", "Arial", "Segoe UI"};
  return {};
}

// Plain system families that give way to a script's fallback.
bool YieldsToScriptFallback(QStringView AName)
{
  // Lower-casing never turns a name of another length into one of these ASCII names, so most
  // names are settled without a lower-case copy.
  const qsizetype N = AName.size();
  if (N != 5 && N != 6 && N != 8 && N != 15) return false;
  const QString Key = AName.toString().toLower();
  return Key == u"segoe ui" || Key == u"arial" || Key == u"tahoma" || Key == u"times new roman" ||
         Key == u"consolas";
}

// Faces a browser takes for a family it does not find under that name: metric-compatible twins
// only (the other stand-ins, e.g. Noto Sans for Segoe UI, differ in their widths).
QStringList MetricTwins(const QString& AKey)
{
  if (AKey == u"arial") return {"Liberation Sans", "Arimo"};
  if (AKey == u"times new roman") return {"Liberation Serif", "Tinos"};
  if (AKey == u"courier new") return {"Liberation Mono", "Cousine"};
  if (AKey == u"calibri") return {"Carlito"};
  if (AKey == u"cambria") return {"Caladea"};
  return {};
}

// Names a browser tries again under their usual twin when it does not find them.
QString AlternateFamily(const QString& AKey)
{
  if (AKey == u"helvetica") return QStringLiteral("Arial");
  if (AKey == u"times") return QStringLiteral("Times New Roman");
  if (AKey == u"courier") return QStringLiteral("Courier New");
  return {};
}

struct TAvailability {
  std::mutex Lock;
  QHash<QString, bool> Cache;
  // NamedFamilyFont's answers by lower-case name: found under its own name, else the family
  // it is found as (empty when not found).
  struct TNamed {
    bool Itself = false;
    QString Family;
  };
  QHash<QString, TNamed> Named;
};

TAvailability& Availability()
{
  static TAvailability* A = new TAvailability;  // used until the last thread ends
  return *A;
}

bool TextHasEmoji(QStringView AText)
{
  // Every emoji cluster holds a code unit from U+00A9 on (keycaps their U+20E3 or U+FE0F), so
  // the common plain texts are not split at all.
  if (std::all_of(AText.begin(), AText.end(), [](QChar C) { return C.unicode() < 0xA9; })) return false;
  // An emoji cluster holds an emoji-presentation code point, U+20E3 or U+FE0F; every one of those
  // has a code unit in these ranges. Texts without any (Greek, Hebrew, CJK...) are not split.
  const auto MayStartEmoji = [](QChar C) {
    const char16_t U = C.unicode();
    return U == 0x20E3 || U == 0xFE0F || (U >= 0x2300 && U <= 0x27BF) || (U >= 0x2B00 && U <= 0x2BFF) ||
           U == 0x3030 || U == 0x303D || U == 0x3297 || U == 0x3299 || (U >= 0xD83C && U <= 0xD83E);
  };
  if (std::none_of(AText.begin(), AText.end(), MayStartEmoji)) return false;
  for (const QString& Cluster : SplitGraphemeClusters(AText))
    if (IsEmojiCluster(Cluster)) return true;
  return false;
}

}  // namespace

QString UnquoteFontFamily(QStringView AEntry)
{
  QStringView S = AEntry.trimmed();
  if (S.size() > 1 && (S.front() == u'\'' || S.front() == u'"') && S.back() == S.front())
    S = S.mid(1, S.size() - 2).trimmed();
  return S.toString();
}

QString GenericFamilyFont(QStringView AName)
{
  const QString Lower = AName.toString().toLower();
  if (Lower == u"sans-serif") return QStringLiteral("Arial");
  if (Lower == u"system-ui") {
    const QString F = FirstAvailableFamily({QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
    return F.isEmpty() ? QStringLiteral("Arial") : F;
  }
  if (Lower == u"serif") return QStringLiteral("Times New Roman");
  if (Lower == u"monospace") return QStringLiteral("Consolas");
  return {};
}

bool IsSystemFontFamilyInstalled(const QString& AName)
{
  if (AName.trimmed().isEmpty()) return false;
  return FvSystemFonts().HasFamily(AName);
}

bool IsFontFamilyAvailable(const QString& AName)
{
  const QString Key = AName.trimmed().toLower();
  if (Key.isEmpty()) return false;
  // Web fonts are asked every time: they come and go with their documents.
  if (Key.startsWith(u"fvweb") && IsWebFontFamily(Key)) return true;
  TAvailability& A = Availability();
  {
    std::scoped_lock Guard(A.Lock);
    if (const auto It = A.Cache.constFind(Key); It != A.Cache.constEnd()) return It.value();
  }
  const bool Installed = IsSystemFontFamilyInstalled(AName);
  std::scoped_lock Guard(A.Lock);
  A.Cache.insert(Key, Installed);
  return Installed;
}

QString NamedFamilyFont(const QString& AName)
{
  const QString Name = AName.trimmed();
  const QString Key = Name.toLower();
  if (Key.isEmpty()) return {};
  if (Key.startsWith(u"fvweb") && IsWebFontFamily(Key)) return Name;
  TAvailability& A = Availability();
  {
    std::scoped_lock Guard(A.Lock);
    if (const auto It = A.Named.constFind(Key); It != A.Named.constEnd())
      return It->Itself ? Name : It->Family;
  }
  TAvailability::TNamed R;
  TFvFontFace Face;
  R.Itself = FvSystemFonts().Find(Name, false, false, Face);
  for (const QString& Twin : MetricTwins(Key))
    if (!R.Itself && FvSystemFonts().Find(Twin, false, false, Face)) R.Itself = true;
  if (const QString Alt = AlternateFamily(Key); !R.Itself && !Alt.isEmpty()) R.Family = NamedFamilyFont(Alt);
  std::scoped_lock Guard(A.Lock);
  A.Named.insert(Key, R);
  return R.Itself ? Name : R.Family;
}

QString FirstAvailableFamily(const QStringList& AFamilies)
{
  for (const QString& F : AFamilies)
    if (IsFontFamilyAvailable(F)) return F;
  return {};
}

namespace {

QString SelectUncached(const QString& AFamilyList, QStringView AText);

}  // namespace

QString SelectFontFamily(const QString& AFamilyList, QStringView AText)
{
  // Without web fonts the choice depends on the list alone (presence is fixed for the process),
  // so each thread remembers it for the lists it met last.
  thread_local QHash<QString, QString> Chosen;
  if (const auto It = Chosen.constFind(AFamilyList); It != Chosen.constEnd()) return It.value();
  if (AFamilyList.contains(u"fvweb", Qt::CaseInsensitive)) return SelectUncached(AFamilyList, AText);
  if (Chosen.size() >= 256) Chosen.clear();
  const QString R = SelectUncached(AFamilyList, AText);
  Chosen.insert(AFamilyList, R);
  return R;
}

namespace {

QString SelectUncached(const QString& AFamilyList, QStringView AText)
{
  QStringList Entries;
  for (const QString& Raw : AFamilyList.split(u',')) {
    const QString E = UnquoteFontFamily(Raw);
    if (!E.isEmpty()) Entries << E;
  }
  // A family only a look-alike stands in for gives way to a later family found by name or twin,
  // as in a browser, and else to the default face (a lone Verdana is set in Times New Roman);
  // one of our own choices stays, so that it chooses itself again.
  const auto LaterFound = [&](qsizetype AFrom) {
    for (qsizetype J = AFrom; J < Entries.size(); ++J)
      if (!GenericFamilyFont(Entries[J]).isEmpty() || !NamedFamilyFont(Entries[J]).isEmpty()) return true;
    return false;
  };
  for (qsizetype I = 0; I < Entries.size(); ++I) {
    const QString& E = Entries[I];
    if (const QString G = GenericFamilyFont(E); !G.isEmpty()) return G;
    if (const QString F = NamedFamilyFont(E); !F.isEmpty()) {
      if (WebFontCoversText(F, AText)) return F;
    } else if (IsOwnLookAlikeChoice(E) && IsFontFamilyAvailable(E) && !LaterFound(I + 1)) {
      return E;
    }
  }
  for (const QString& E : Entries) {
    const QString Key = E.toLower();
    if (IsPopularWebFont(Key)) {
      if (const QString F = FirstAvailableFamily({QStringLiteral("Segoe UI"), QStringLiteral("Arial")}); !F.isEmpty())
        return F;
      continue;
    }
    if (const QStringList Row = LookAlikes(Key); !Row.isEmpty())
      if (const QString F = FirstAvailableFamily(Row); !F.isEmpty()) return F;
  }
  return Entries.isEmpty() ? QString() : QStringLiteral("Times New Roman");
}

}  // namespace

QString EmojiFontFamily()
{
  const QString F = FirstAvailableFamily({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Segoe UI Symbol")});
  return F.isEmpty() ? QStringLiteral("Segoe UI Emoji") : F;
}

QStringList ScriptFallbackChain(QStringView AScript)
{
  for (const TScriptChain& C : ScriptChains())
    if (AScript.compare(QLatin1String(C.Script), Qt::CaseInsensitive) == 0) return C.Families;
  return {};
}

QString ScriptFallbackFamily(QStringView AScript)
{
  if (AScript == u"latin" || AScript == u"common" || AScript == u"inherited") return {};
  // The chains name installed families only, whose presence is fixed for the process.
  thread_local QHash<QString, QString> Chosen;
  const QString Script = AScript.toString();
  if (const auto It = Chosen.constFind(Script); It != Chosen.constEnd()) return It.value();
  const QString F = AScript.compare(u"emoji", Qt::CaseInsensitive) == 0 ? EmojiFontFamily()
                                                                         : FirstAvailableFamily(ScriptFallbackChain(AScript));
  if (Chosen.size() < 64) Chosen.insert(Script, F);
  return F;
}

QString ChooseFontFamilyForText(const QString& AFamilyList, QStringView AText)
{
  // ASCII has no emoji and only Latin and common characters, which keep the list's choice.
  if (std::all_of(AText.begin(), AText.end(), [](QChar C) { return C.unicode() < 0x80; }))
    return SelectFontFamily(AFamilyList, AText);
  const QString R = SelectFontFamily(AFamilyList, AText);
  if (TextHasEmoji(AText) && (R.isEmpty() || (!R.contains(u"emoji", Qt::CaseInsensitive) &&
                                              !R.contains(u"symbol", Qt::CaseInsensitive))))
    return EmojiFontFamily();
  const QString F = ScriptFallbackFamily(TextScript(AText));
  if (!F.isEmpty() && (R.isEmpty() || YieldsToScriptFallback(QStringView(R).trimmed()))) return F;
  return R;
}

QString EffectiveFontFamily(const QString& AFamily) { return AFamily; }

QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView AText)
{
  return EffectiveFontFamily(ChooseFontFamilyForText(AFamilyList, AText));
}

namespace {

// The shaping runs' font choice: this unit's.
class THtmlFontChooser final : public IHtmlShapingFontChooser {
public:
  QString ResolveFontFamilyForText(const QString& AFamilyList, QStringView AText) const override
  {
    return ::ResolveFontFamilyForText(AFamilyList, AText);
  }
  QString ScriptFallbackFamily(QStringView AScript) const override { return ::ScriptFallbackFamily(AScript); }
};

const THtmlFontChooser kFontChooser;

}  // namespace

void InstallHtmlFontServices()
{
  SetHtmlShapingFontChooser(&kFontChooser);
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  static std::once_flag Once;
  std::call_once(Once, [] {
    for (const auto& [Family, Substitutes] : TFvSystemFonts::SubstituteTable())
      QFont::insertSubstitutions(Family, Substitutes);
    BumpHtmlFontSetGeneration();
  });
}

namespace {

std::atomic<unsigned> GFontSetGeneration{0};

}  // namespace

unsigned HtmlFontSetGeneration() { return GFontSetGeneration.load(std::memory_order_acquire); }
void BumpHtmlFontSetGeneration() { GFontSetGeneration.fetch_add(1, std::memory_order_acq_rel); }
