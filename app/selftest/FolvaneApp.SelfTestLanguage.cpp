// The English language case: the localisation machinery checked in English, with samples
// taken from the English pack itself.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.TrControls.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// Picks from a language pack the texts the case can test: up to four plain entries and one with a
// single %s. Keys and Translations grow together, so equal indexes belong together. If the JSON
// cannot be parsed or has no "messages" object, Readable stays unset and the result holds no
// samples.
TfvLanguageSamples FvLanguageSamples(const QByteArray& APack)
{
  TfvLanguageSamples r;
  TFvJsonValue pack;
  try {
    pack = FvJsonParse(APack);
  } catch (const Exception&) {
    return r;
  }
  const TFvJsonValue* messages = pack.IsObject() ? pack.Find(QStringLiteral("messages")) : nullptr;
  if (!messages || !messages->IsObject()) return r;
  r.Readable = true;
  // The pack's own order: the first suitable entries are the samples.
  for (const TFvJsonMember& m : messages->Members()) {
    const QString& key = m.Key;
    const QString tr = m.Value.IsString() ? m.Value.AsString() : QString();
    // An entry whose translation equals its key could not show whether anything was translated.
    // Keys with "&" are left out because widgets take it as a shortcut mark.
    if (tr.isEmpty() || tr == key || key.contains(u'\n') || key.contains(u'\r') || key.contains(u'&')) continue;
    if (!key.contains(u'%') && !tr.contains(u'%')) {
      // Further plain entries are passed over without ending the loop, since the entry with %s may
      // come later in the pack.
      if (r.Keys.size() < 4) {
        r.Keys << key;
        r.Translations << tr;
      }
    } else if (!r.HaveFormat && key.count(u'%') == 1 && key.contains(QLatin1String("%s")) && tr.count(u'%') == 1 &&
               tr.contains(QLatin1String("%s"))) {
      r.FormatKey = key;
      r.FormatTranslation = tr;
      r.HaveFormat = true;
    }
  }
  return r;
}

namespace {

// Goes from the language setting to the pack, to single texts, to widgets and last to the list of
// languages. It stops early where the samples are missing, because the later checks index into
// them.
void LanguageCase(TfvSelfTest& T)
{
  T.Check(FvLanguageCurrent() == u"en", QStringLiteral("Sprache aus --sprache=en: ") + FvLanguageCurrent());
  // Called again while a language is already set: the current one must still be English
  // afterwards.
  FvLanguageInit();
  T.Check(FvLanguageCurrent() == u"en", QStringLiteral("FvLanguageInit wirkt nur einmal"));
  QByteArray bytes;
  const bool found = FvLibraryRead(lkLanguages, QStringLiteral("LANG_EN"), bytes);
  T.Check(found, QStringLiteral("Sprachpaket Englisch vorhanden"));
  const TfvLanguageSamples samples = FvLanguageSamples(bytes);
  T.Check(samples.Readable, QStringLiteral("Sprachpaket lesbar"));
  if (!samples.Readable) return;
  const QStringList& k = samples.Keys;
  const QStringList& t = samples.Translations;
  const QString& kf = samples.FormatKey;
  const QString& tf = samples.FormatTranslation;
  const bool haveFormat = samples.HaveFormat;
  T.Check(k.size() == 4, QStringLiteral("Übersetzungen zum Prüfen gefunden"));
  // The checks below use the indexes 0 to 3 without asking again.
  if (k.size() != 4) return;
  T.Check(FvTr(k[0]) == t[0], QStringLiteral("FvTr: ") + k[0] + QStringLiteral(" -> ") + FvTr(k[0]));
  // A text with no entry in the pack has to come back unchanged, not empty.
  const QString none = QStringLiteral("Text ohne Übersetzung aus dem Selbsttest");
  T.Check(FvTr(none) == none, QStringLiteral("ohne Übersetzung bleibt der Quelltext"));
  T.Check(haveFormat && FvTrFmt(kf, {QStringLiteral("XYZ")}) == FvFormat(tf, {QStringLiteral("XYZ")}),
          QStringLiteral("FvTrFmt: ") + kf);
  {
    // The window is never shown; it serves as the root for FvTrControls and deletes its children
    // at the end of the block.
    QWidget window;
    window.setWindowTitle(k[0]);
    auto* label = new QLabel(k[1], &window);
    auto* button = new QPushButton(k[2], &window);
    // The fourth sample is used twice, as tooltip here and as placeholder below, so four samples
    // cover five texts.
    button->setToolTip(k[3]);
    auto* edit = new QLineEdit(&window);
    edit->setPlaceholderText(k[3]);
    FvTrControls(&window);
    T.Check(window.windowTitle() == t[0], QStringLiteral("Fenstertitel übersetzt"));
    T.Check(label->text() == t[1], QStringLiteral("Beschriftung übersetzt"));
    T.Check(button->text() == t[2] && button->toolTip() == t[3], QStringLiteral("Knopf und Hinweis übersetzt"));
    T.Check(edit->placeholderText() == t[3], QStringLiteral("Platzhalter übersetzt"));
  }
  // Stays empty if no language with the tag "en" is listed, which makes the next check fail.
  QString native;
  const std::vector<TfvLanguage> languages = FvLanguages();
  for (const TfvLanguage& l : languages)
    if (l.Tag == u"en") native = l.NativeName;
  T.Check(!native.isEmpty() && native == FvStartupLanguageName(),
          QStringLiteral("Name der aktiven Sprache: ") + FvStartupLanguageName());
  // The packs this system ships (German and English), each with its name; not a count of
  // packs of another product.
  bool german = false;
  // Starts as false for an empty list; the loop alone would let "every language has a name" pass
  // with no language at all.
  bool named = !languages.empty();
  for (const TfvLanguage& l : languages) {
    german = german || l.Tag == u"de";
    named = named && !l.NativeName.isEmpty();
  }
  T.Check(german && !native.isEmpty() && named, QStringLiteral("alle Sprachen auch in Englisch verfügbar"));
}

}  // namespace

// The function names are plain strings that the compiler does not compare with the code, so a
// renamed function has to be changed here by hand.
void TfvSelfTest::RunLanguage()
{
  RunCase(QStringLiteral("Sprache Englisch: Übersetzung und Oberfläche"),
          {QStringLiteral("FolvaneApp.I18n.FvLanguageInit()"), QStringLiteral("FolvaneApp.I18n.FvLanguageCurrent()"),
           QStringLiteral("FolvaneApp.I18n.FvLanguages()"), QStringLiteral("FolvaneApp.I18n.FvTr(string)"),
           QStringLiteral("FolvaneApp.I18n.FvTrFmt(string,array of const)"),
           QStringLiteral("FolvaneApp.I18n.FvTrControls(TFmxObject)"),
           QStringLiteral("FolvaneApp.Startup.FvStartupLanguageName()")},
          [this] { LanguageCase(*this); }, QStringLiteral("Folvane-Sprachtest"));
}
