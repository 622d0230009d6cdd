/*
 * Turns German source texts into the chosen language by using the German text itself as the lookup
 * key. Init settles on one language code, checks it against the packs that Languages can read, and
 * has ReadPack fill a table pair for that language and, where useful, a second pair for its
 * fallback. Lookups then go from the language's table to the fallback's and end at the German
 * text, so a missing entry never yields an empty string. The free functions at the end pass
 * through one process-wide translator, which must be initialised before its lookups give anything
 * but German.
 */
#include "app/shell/FolvaneApp.I18n.h"

#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>

namespace {

const QString kGerman = QStringLiteral("de");
const QString kEnglish = QStringLiteral("en");

// A pack member read as text: strings, numbers and booleans convert; null, arrays and
// objects yield the default.
QString MemberText(const QJsonObject& AObject, const QString& AKey, const QString& ADefault)
{
  const QJsonValue v = AObject.value(AKey);
  if (v.isString()) return v.toString();
  if (v.isDouble() || v.isBool()) return v.toVariant().toString();
  return ADefault;
}

}  // namespace

TfvTranslator::TfvTranslator(TfvLibraryBinder* ABinder) : FBinder(ABinder) {}

// Both out parameters are reset first, so a failed read leaves them empty. The tables are only
// inserted into, never cleared, and a failed read returns before touching them; emptying them
// beforehand is up to the caller.
bool TfvTranslator::ReadPack(const QString& ACode, TfvLanguage& ALanguage, QString& AFallback,
                             QHash<QString, QString>* AMessages, QHash<QString, TPluralForms>* APlurals) const
{
  ALanguage = {};
  AFallback.clear();
  QByteArray bytes;
  if (!FBinder->Read(lkLanguages, QStringLiteral("LANG_") + ACode.toUpper(), bytes)) return false;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject o = doc.object();
  ALanguage.Tag = MemberText(o, QStringLiteral("locale"), ACode);
  ALanguage.Name = MemberText(o, QStringLiteral("name"), ACode);
  // The names fall back in a chain: without "nativeName" the value of "name" is used, and without
  // that the code passed in.
  ALanguage.NativeName = MemberText(o, QStringLiteral("nativeName"), ALanguage.Name);
  AFallback = MemberText(o, QStringLiteral("fallback"), QString());
  if (AMessages || APlurals) {
    const QJsonValue m = o.value(QStringLiteral("messages"));
    if (m.isObject()) {
      const QJsonObject mo = m.toObject();
      for (auto it = mo.begin(); it != mo.end(); ++it) {
        QString t;
        if (it.value().isObject()) {
          TPluralForms forms;
          const QJsonObject fo = it.value().toObject();
          for (auto f = fo.begin(); f != fo.end(); ++f)
            if (f.value().isString() && !f.value().toString().isEmpty()) forms.insert(f.key(), f.value().toString());
          // The "other" form doubles as the plain message, so Tr also finds texts that have plural
          // forms. An object without "other" still lands in the plural table but adds no plain
          // message.
          t = forms.value(QStringLiteral("other"));
          if (APlurals && !forms.isEmpty()) APlurals->insert(it.key(), forms);
        } else if (it.value().isString()) {
          t = it.value().toString();
        }
        if (AMessages && !t.isEmpty()) AMessages->insert(it.key(), t);
      }
    }
  }
  return true;
}

std::vector<TfvLanguage> TfvTranslator::Languages()
{
  // The list is built on first use, which Init itself triggers, and later calls return a copy of
  // the same list. Packs that become readable afterwards are not picked up.
  std::call_once(FListOnce, [this] {
    static const QString kPrefix = QStringLiteral("LANG_");
    for (const QString& name : FBinder->Names(lkLanguages)) {
      if (!name.startsWith(kPrefix)) continue;
      TfvLanguage lang;
      QString fallback;
      // The entry "LANG_FR" gives the code "fr", which ReadPack turns into upper case again. An
      // unreadable pack is left out, so Init cannot choose it.
      if (ReadPack(name.mid(kPrefix.size()).toLower(), lang, fallback, nullptr)) FList.push_back(lang);
    }
    if (FList.empty()) FList.push_back({kGerman, QStringLiteral("German"), QStringLiteral("Deutsch")});
    QCollator coll{QLocale::system()};
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(FList.begin(), FList.end(), [&coll](const TfvLanguage& A, const TfvLanguage& B) {
      return coll.compare(A.NativeName, B.NativeName) < 0;
    });
  });
  return FList;
}

void TfvTranslator::Init(const QStringList& AArgs, const QString& ASaved, const QString& ASystem)
{
  if (FInitDone) return;
  FInitDone = true;

  static const QString kLangSwitch = QStringLiteral("--sprache=");
  QString code;
  // The last --sprache= wins and beats the German of the test switches in either order, since
  // those only fill an empty code. "--sprache=" without a value leaves the code empty, and the
  // saved setting is tried next.
  for (const QString& a : AArgs) {
    if (a.startsWith(kLangSwitch, Qt::CaseInsensitive)) {
      code = a.mid(kLangSwitch.size()).toLower();
    } else if (code.isEmpty() && (a.startsWith(QStringLiteral("--selftest"), Qt::CaseInsensitive) ||
                                  a.startsWith(QStringLiteral("--screenshots"), Qt::CaseInsensitive))) {
      code = kGerman;
    }
  }
  if (code.isEmpty()) code = ASaved;
  if (code.isEmpty()) code = ASystem;
  const std::vector<TfvLanguage> langs = Languages();
  const bool known = std::any_of(langs.begin(), langs.end(), [&code](const TfvLanguage& L) {
    return L.Tag.compare(code, Qt::CaseInsensitive) == 0;
  });
  // English is taken without checking that its pack exists; if it cannot be read, the failure
  // branch below switches to German.
  if (!known) code = kEnglish;

  FCurrent = code;
  FMessages.clear();
  FFallback.clear();
  FPlurals.clear();
  FFallbackPlurals.clear();
  TfvLanguage lang;
  QString fallback;
  // German texts are the sources themselves; only their plural forms come from the pack.
  if (code == kGerman) {
    if (!ReadPack(code, lang, fallback, nullptr, &FPlurals)) FPlurals.clear();
    return;
  }
  if (!ReadPack(code, lang, fallback, &FMessages, &FPlurals)) {
    FMessages.clear();
    FPlurals.clear();
    // FCurrent must change together with the tables, because Tr and the plural category both
    // depend on it.
    FCurrent = kGerman;
    if (!ReadPack(kGerman, lang, fallback, nullptr, &FPlurals)) FPlurals.clear();
    return;
  }
  // A German fallback needs no table, as Tr ends at the German source anyway, and a pack naming
  // itself would only be loaded twice. The fallback's own fallback is ignored, so the chain is one
  // step deep.
  if (!fallback.isEmpty() && fallback.compare(kGerman, Qt::CaseInsensitive) != 0 &&
      fallback.compare(code, Qt::CaseInsensitive) != 0) {
    TfvLanguage fbLang;
    QString ignored;
    if (!ReadPack(fallback, fbLang, ignored, &FFallback, &FFallbackPlurals)) {
      FFallback.clear();
      FFallbackPlurals.clear();
    }
  }
}

QString TfvTranslator::TrPlural(const QString& AText, int64_t ACount) const
{
  // The category follows the current language even when the form comes from the fallback's table.
  // With French current and a count of 0 it is "one"; a missing "one" form gives way to "other",
  // then to Tr.
  const QString category = FvPluralCategory(FCurrent, ACount);
  for (const QHash<QString, TPluralForms>* table : {&FPlurals, &FFallbackPlurals}) {
    const auto it = table->constFind(AText);
    if (it == table->constEnd()) continue;
    const QString form = it->value(category);
    return form.isEmpty() ? it->value(QStringLiteral("other"), Tr(AText)) : form;
  }
  return Tr(AText);
}

QString FvPluralCategory(const QString& ALanguage, int64_t ACount)
{
  // Region and script are cut off at the first hyphen or underscore: "pt-BR" and "pt_BR" both
  // become "pt".
  const QString lang = ALanguage.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
  if (lang == u"fr" || lang == u"pt") return (ACount == 0 || ACount == 1) ? QStringLiteral("one") : QStringLiteral("other");
  return ACount == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString TfvTranslator::Tr(const QString& AText) const
{
  if (FCurrent == kGerman || AText.isEmpty()) return AText;
  if (auto it = FMessages.constFind(AText); it != FMessages.constEnd()) return *it;
  if (auto it = FFallback.constFind(AText); it != FFallback.constEnd()) return *it;
  return AText;
}

namespace {

// Returns a reference to the pointer itself, so that the test reset can swap the translator behind
// FvTranslator.
TfvTranslator*& ProcessTranslator()
{
  static TfvTranslator* translator = new TfvTranslator(&FvLibraries());
  return translator;
}

}  // namespace

TfvTranslator& FvTranslator() { return *ProcessTranslator(); }

void FvLanguageResetForTests(TfvLibraryBinder* ABinder, const QString& ALanguage)
{
  // The old translator is kept: texts it handed out may still be referenced by its tables.
  static TfvLibraryBinder noLibrary{QStringLiteral("/nonexistent-folvane-languages")};
  // A fresh object is needed because Init works only once per translator.
  ProcessTranslator() = new TfvTranslator(ABinder ? ABinder : &noLibrary);
  ProcessTranslator()->Init({QStringLiteral("--sprache=") + ALanguage}, QString(), QString());
}

void FvLanguageInit()
{
  FvTranslator().Init(FvArguments(), FvLanguageSaved(), FvSystemLanguage());
}

QString FvLanguageCurrent()
{
  return FvTranslator().Current();
}

std::vector<TfvLanguage> FvLanguages()
{
  return FvTranslator().Languages();
}

QString FvLanguageSaved()
{
  return FvSettings().GetString(QStringLiteral("ui.sprache"), QString());
}

void FvLanguageSave(const QString& ACode)
{
  FvSettings().SetString(QStringLiteral("ui.sprache"), ACode);
  FvSettings().Save();
}

QString FvSystemLanguageOf(const QString& ALocaleName)
{
  // The whole language part: three-letter codes such as "cnr" must not lose a letter.
  qsizetype end = 0;
  while (end < ALocaleName.size() && ALocaleName[end].isLetter()) ++end;
  // "de_DE.UTF-8" gives "de" and "cnr_ME" gives "cnr"; "C.UTF-8" stops at the dot, gives "c" and
  // so ends as English.
  const QString c = ALocaleName.left(end).toLower();
  if (c == QStringLiteral("no")) return QStringLiteral("nb");
  if (c.isEmpty() || c == QStringLiteral("c") || c == QStringLiteral("posix")) return kEnglish;
  return c;
}

QString FvSystemLanguage()
{
  // The message locale as the environment names it: Qt maps locales it does not know (cnr_ME)
  // to "C", which would lose the language.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable that is not empty decides, even if its value is "C"; the later ones are
    // then not consulted.
    const QString name = qEnvironmentVariable(var);
    if (!name.isEmpty()) return FvSystemLanguageOf(name);
  }
  return FvSystemLanguageOf(QLocale::system().name());
}

QString FvTr(const QString& AText)
{
  return FvTranslator().Tr(AText);
}

QString FvTrFmt(const QString& AFormat, std::initializer_list<TFvFormatArg> AArgs)
{
  // The format is translated before the arguments go in, since the table key is the text with its
  // placeholders still unfilled.
  return FvFormat(FvTr(AFormat), AArgs);
}

QString FvTrPlural(const QString& AFormat, int64_t ACount, std::initializer_list<TFvFormatArg> AArgs)
{
  return FvFormat(FvTranslator().TrPlural(AFormat, ACount), AArgs);
}
