#pragma once
// The case procedures of the main run and what they share. Each procedure drives the live
// main window through the driver; checks are counted by the driver, an exception ends the
// case. UI thread only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TfvSelfTest;

// What every case of one run shares: the driver and the paths of the shared fixtures.
struct TfvCaseContext {
  TfvSelfTest* Self = nullptr;  // not owned
  QString LXml;
  QString LPng;
  QString LPdf;
};

using TfvCaseProc = std::function<void(TfvCaseContext& AContext)>;

// The procedures of the main cases in run order; an empty one is a case whose procedure is
// not part of the program yet.
std::vector<TfvCaseProc> FvSelfTestMainCases();
// The catalogue: number of main cases and their titles.
int32_t FvSelfTestCaseCount();
QString FvSelfTestCaseTitle(int32_t AIndex);

// The samples the language case takes from a language pack: the first four plain entries and
// the first entry with exactly one "%s" on both sides, in the pack's order, passing over empty
// and unchanged translations and keys with line breaks or "&".
struct TfvLanguageSamples {
  bool Readable = false;  // a JSON object whose "messages" is an object
  QStringList Keys, Translations;
  QString FormatKey, FormatTranslation;
  bool HaveFormat = false;
};
TfvLanguageSamples FvLanguageSamples(const QByteArray& APack);

// The window cases: interface, opening, navigation, resizing, search and dropping a file.
void FvCaseInterface(TfvCaseContext& C);
void FvCaseOpen(TfvCaseContext& C);
void FvCaseNavigate(TfvCaseContext& C);
void FvCaseResize(TfvCaseContext& C);
void FvCaseSearch(TfvCaseContext& C);
void FvCaseDropFile(TfvCaseContext& C);

// The desktop-service cases: single instance, printer watcher, scanner, reading aloud, brand font.
void FvCaseSingleInstance(TfvCaseContext& C);
void FvCaseVirtualPrinter(TfvCaseContext& C);
void FvCaseScanner(TfvCaseContext& C);
void FvCaseSpeech(TfvCaseContext& C);
void FvCaseBrandFont(TfvCaseContext& C);

// The key-binding case.
void FvCaseKeys(TfvCaseContext& C);

// The feedback case and the update case.
void FvCaseFeedback(TfvCaseContext& C);
void FvCaseUpdate(TfvCaseContext& C);

// The brand and resources case, the start-up screen case and the legal-texts case.
void FvCaseBrand(TfvCaseContext& C);
void FvCaseStartupScreen(TfvCaseContext& C);
void FvCaseLegal(TfvCaseContext& C);

// The learning cases: sharing learning data, the assistant and shared models, the learning store.
void FvCaseLearnShare(TfvCaseContext& C);
void FvCaseLearnModels(TfvCaseContext& C);
void FvCaseLearnStore(TfvCaseContext& C);

// The printing case.
void FvCasePrint(TfvCaseContext& C);

// The file-menu looks case.
void FvCaseBackstageLooks(TfvCaseContext& C);
