// The English language case: the localisation machinery checked in English, with samples
// taken from the English pack itself.

#include "app/selftest/FolvaneApp.SelfTest.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.TrControls.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

void LanguageCase(TfvSelfTest& T)
{
  T.Check(FvLanguageCurrent() == u"en", QStringLiteral("Sprache aus --sprache=en: ") + FvLanguageCurrent());
  FvLanguageInit();
  T.Check(FvLanguageCurrent() == u"en", QStringLiteral("FvLanguageInit wirkt nur einmal"));
  QByteArray bytes;
  const bool found = FvLibraryRead(lkLanguages, QStringLiteral("LANG_EN"), bytes);
  T.Check(found, QStringLiteral("Sprachpaket Englisch vorhanden"));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  const bool readable = doc.isObject() && doc.object().value(QStringLiteral("messages")).isObject();
  T.Check(readable, QStringLiteral("Sprachpaket lesbar"));
  if (!readable) return;
  // QJsonObject sorts its keys; the pack's own order is taken from the bytes.
  const QJsonObject messages = doc.object().value(QStringLiteral("messages")).toObject();
  QStringList keys;
  {
    const TFvJsonValue ordered = FvJsonParse(bytes);
    if (const TFvJsonValue* m = ordered.Find(QStringLiteral("messages")))
      for (const TFvJsonMember& member : m->Members()) keys << member.Key;
  }
  QStringList k, t;
  QString kf, tf;
  bool haveFormat = false;
  for (const QString& key : keys) {
    const QString tr = messages.value(key).toString();
    if (tr.isEmpty() || tr == key || key.contains(u'\n') || key.contains(u'\r') || key.contains(u'&')) continue;
    if (!key.contains(u'%') && !tr.contains(u'%')) {
      if (k.size() < 4) {
        k << key;
        t << tr;
      }
    } else if (!haveFormat && key.count(u'%') == 1 && key.contains(QLatin1String("%s")) && tr.count(u'%') == 1 &&
               tr.contains(QLatin1String("%s"))) {
      kf = key;
      tf = tr;
      haveFormat = true;
    }
  }
  T.Check(k.size() == 4, QStringLiteral("Übersetzungen zum Prüfen gefunden"));
  if (k.size() != 4) return;
  T.Check(FvTr(k[0]) == t[0], QStringLiteral("FvTr: ") + k[0] + QStringLiteral(" -> ") + FvTr(k[0]));
  const QString none = QStringLiteral("Text ohne Übersetzung aus dem Selbsttest");
  T.Check(FvTr(none) == none, QStringLiteral("ohne Übersetzung bleibt der Quelltext"));
  T.Check(haveFormat && FvTrFmt(kf, {QStringLiteral("XYZ")}) == FvFormat(tf, {QStringLiteral("XYZ")}),
          QStringLiteral("FvTrFmt: ") + kf);
  {
    QWidget window;
    window.setWindowTitle(k[0]);
    auto* label = new QLabel(k[1], &window);
    auto* button = new QPushButton(k[2], &window);
    button->setToolTip(k[3]);
    auto* edit = new QLineEdit(&window);
    edit->setPlaceholderText(k[3]);
    FvTrControls(&window);
    T.Check(window.windowTitle() == t[0], QStringLiteral("Fenstertitel übersetzt"));
    T.Check(label->text() == t[1], QStringLiteral("Beschriftung übersetzt"));
    T.Check(button->text() == t[2] && button->toolTip() == t[3], QStringLiteral("Knopf und Hinweis übersetzt"));
    T.Check(edit->placeholderText() == t[3], QStringLiteral("Platzhalter übersetzt"));
  }
  QString native;
  const std::vector<TfvLanguage> languages = FvLanguages();
  for (const TfvLanguage& l : languages)
    if (l.Tag == u"en") native = l.NativeName;
  T.Check(!native.isEmpty() && native == FvStartupLanguageName(),
          QStringLiteral("Name der aktiven Sprache: ") + FvStartupLanguageName());
  T.Check(languages.size() >= 40, QStringLiteral("alle Sprachen auch in Englisch verfügbar"));
}

}  // namespace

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
