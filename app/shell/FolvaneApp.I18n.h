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

  // Reads LANG_<ACODE>; false when the entry is missing or is not a JSON object. Messages
  // are filled only when AMessages is given (non-string and empty translations skipped).
  bool ReadPack(const QString& ACode, TfvLanguage& ALanguage, QString& AFallback,
                QHash<QString, QString>* AMessages) const;

private:
  TfvLibraryBinder* FBinder;
  bool FInitDone = false;
  QString FCurrent = QStringLiteral("de");
  QHash<QString, QString> FMessages;
  QHash<QString, QString> FFallback;
  std::once_flag FListOnce;
  std::vector<TfvLanguage> FList;
};

// The process-wide translator over FvLibraries().
TfvTranslator& FvTranslator();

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
