#pragma once
// The offline help packs: one ZIP archive per language (HELP_<CODE> of the language library)
// read once per process, looked up along the language chain (current, English, German), the
// merged topic list, pages prepared for display (style sheet and pictures of HELP_ASSETS from
// the resource library inlined) and the completeness check of the packs.
//
// Nothing here raises or reports to the user: a missing library, entry or a damaged archive
// gives fewer topics and pages; FvHelpProblems names the gaps. UI thread only.

#include "app/shell/FolvaneApp.Modules.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

struct TfvHelpTopic {
  QString Id;
  QString Titel;
  int32_t Reihenfolge = 999;
};

struct TfvHelpPage {
  QString Id;
  QString Title;
  QString Html;
};

class TfvHelpPack {
public:
  // Caps on what one pack may hold; the archive itself is read under the ZIP caps below.
  static constexpr int kMaxTopics = 2000;
  static constexpr int64_t kMaxPackBytes = int64_t(64) * 1024 * 1024;
  static constexpr int64_t kMaxEntryBytes = int64_t(8) * 1024 * 1024;
  static constexpr int64_t kMaxInflated = int64_t(128) * 1024 * 1024;

  // True when at least one topic was read.
  bool Load(const QString& ATag);

  bool Loaded = false;
  std::vector<TfvHelpTopic> Topics;
  QHash<QString, QString> Pages;
  QHash<QString, QString> Search;
  // What was refused or cut while loading (damaged archive, entries past a cap); empty
  // when the pack loaded whole or is simply missing.
  QString Problem;
};

// The entry reader the packs and assets use; FvLibraryRead unless a test sets another.
using TfvHelpLibraryReader = std::function<bool(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes)>;
void FvHelpSetLibraryReader(TfvHelpLibraryReader AReader);
// One entry through that reader.
bool FvHelpReadEntry(TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes);
// Forgets every cached pack and the assets (tests, and after the reader changed).
void FvHelpResetCache();

// The current interface language the help follows; FvLanguageCurrent unless a test sets
// another source.
void FvHelpSetLanguageSource(std::function<QString()> ASource);
QString FvHelpLanguage();
// The current language, then "en", then "de", each once.
QStringList FvHelpLanguageChain();
QStringList FvHelpLanguageChainOf(const QString& ALanguage);
TfvHelpPack& FvHelpPackFor(const QString& ATag);
bool FvHelpFindPage(const QString& APageId, QString& AHtml);
QString FvHelpFindSearchText(const QString& ATopicId);
std::vector<TfvHelpTopic> FvHelpTopics();
std::vector<TfvHelpPage> FvHelpPages();
// The same along the chain of another language.
std::vector<TfvHelpTopic> FvHelpTopicsOf(const QString& ALanguage);
std::vector<TfvHelpPage> FvHelpPagesOf(const QString& ALanguage);
void FvHelpLoadAssets();
// The page with the help style sheet and pictures inlined and, in the dark theme, the sheet of
// FvHelpThemeCss before its head ends.
QString FvHelpPrepareHtml(const QString& AHtml);
// The window theme's ground and text colours for the page; empty in the light theme, for which
// the help style sheet is written.
QString FvHelpThemeCss();
// Empty when the packs and assets are complete; otherwise one line per gap, CR LF between.
QString FvHelpProblems();
