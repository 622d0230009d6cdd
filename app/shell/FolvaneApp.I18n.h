#pragma once
// Translation of the German interface texts. Every text the program shows is a German literal
// passed through FvTr at the point of display. FvLanguageInit chooses one language for the
// whole run (--sprache=, the setting "ui.sprache", the user's locale; "en" when that language
// is not available) and loads its pack and its fallback's pack (LANG_<CODE> entries of the
// language library). Without the library, or before FvLanguageInit, texts stay German.
//
// Threads: FvLanguageInit runs on the main thread before any worker exists; afterwards the
// tables are only read, so FvTr and FvTrFmt may be called from any thread. Nothing raises
// except FvTrFmt with a format that does not fit its arguments (a programming fault).

#include "platform/rtl/FvRtl.Format.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <mutex>
#include <vector>

class TfvLibraryBinder;

struct TfvLanguage {
  QString Tag;         // the code as the pack's "locale" gives it
  QString Name;        // English name
  QString NativeName;  // name in the language itself
  bool operator==(const TfvLanguage&) const = default;
};

// One set of translation state over one library binder. The program uses the process-wide
// instance behind the free functions below; tests build their own.
class TfvTranslator {
public:
  explicit TfvTranslator(TfvLibraryBinder* ABinder);  // borrowed; must outlive the translator

  // Chooses the language and loads its packs; does nothing after its first call.
  void Init(const QStringList& AArgs, const QString& ASaved, const QString& ASystem);
  const QString& Current() const noexcept { return FCurrent; }
  // The available languages sorted by native name (the user's locale, case ignored); only
  // German when no pack can be read. Built once.
  std::vector<TfvLanguage> Languages();
  QString Tr(const QString& AText) const;
  // The pack's form of AText for the count (see FvTrPlural); Tr(AText) without forms.
  QString TrPlural(const QString& AText, int64_t ACount) const;

  // Plural forms of one text: CLDR category ("one", "other", …) to the text.
  using TPluralForms = QHash<QString, QString>;
  // Reads LANG_<ACODE>; false when the entry is missing or is not a JSON object. Messages
  // are filled only when AMessages is given (non-string and empty translations skipped; of a
  // text with plural forms its "other" form), plural forms only when APlurals is given.
  bool ReadPack(const QString& ACode, TfvLanguage& ALanguage, QString& AFallback,
                QHash<QString, QString>* AMessages, QHash<QString, TPluralForms>* APlurals = nullptr) const;

private:
  TfvLibraryBinder* FBinder;
  bool FInitDone = false;
  QString FCurrent = QStringLiteral("de");
  QHash<QString, QString> FMessages;
  QHash<QString, QString> FFallback;
  QHash<QString, TPluralForms> FPlurals;
  QHash<QString, TPluralForms> FFallbackPlurals;
  std::once_flag FListOnce;
  std::vector<TfvLanguage> FList;
};

// The process-wide translator over FvLibraries().
TfvTranslator& FvTranslator();
// Tests only: a new process-wide translator over ABinder (nullptr: none, so German) set to
// ALanguage. UI thread, with no worker running.
void FvLanguageResetForTests(TfvLibraryBinder* ABinder, const QString& ALanguage);

void FvLanguageInit();
QString FvLanguageCurrent();
std::vector<TfvLanguage> FvLanguages();
// The setting "ui.sprache" (empty when not set).
QString FvLanguageSaved();
// Stores "ui.sprache" and saves the settings at once; the running program keeps its language.
void FvLanguageSave(const QString& ACode);
// The language part of the user's locale in lower case, two or three letters ("no" → "nb";
// empty, "C" and "POSIX" → "en").
QString FvSystemLanguage();
QString FvSystemLanguageOf(const QString& ALocaleName);

QString FvTr(const QString& AText);
// FvTr of the format, then FvFormat with the arguments.
QString FvTrFmt(const QString& AFormat, std::initializer_list<TFvFormatArg> AArgs);
// A text with a count: the pack gives its forms by the CLDR plural category of ACount in the
// current language (German included: "1 Signatur", "2 Signaturen"); without forms it is FvTr.
// Then FvFormat with the arguments.
QString FvTrPlural(const QString& AFormat, int64_t ACount, std::initializer_list<TFvFormatArg> AArgs);
// The CLDR plural category of a whole number in a language: "one" or "other" for the
// languages of the packs ("one" for 0 and 1 in French and Portuguese, for 1 elsewhere).
QString FvPluralCategory(const QString& ALanguage, int64_t ACount);
