#pragma once
// Batch actions: named recipes of document steps (text recognition, removing hidden data,
// redaction, page numbers, watermark, tagging, PDF/A, invoice check, optimisation, password,
// output format), kept as small JSON files in the "actions" folder of the settings folder and
// run over many files at once.
//
// Errors: Exception with the German messages below; one failing file of a run is a line of
// its summary, not an exception. Threads: not bound to one; a run makes its own documents.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct TfvAction {
  QString Name;
  QString Ocr;
  bool Sanitize = false;
  QString RedactTerms;
  bool RedactEmail = false;
  bool RedactIban = false;
  bool RedactPhone = false;
  bool PageNumbers = false;
  QString Watermark;
  bool Accessible = false;
  QString PdfA;
  bool Optimize = false;
  int32_t OptimizeDpi = 150;
  QString Password;  // never stored
  bool ValidateInvoice = false;
  QString OutputFormat = QStringLiteral("pdf");
  QString Suffix;

  static TfvAction Default() { return TfvAction(); }
  int32_t StepCount() const;
  QString ToJson() const;
  // "Ungültige Aktionsdatei." for a text that is no JSON object.
  static TfvAction FromJson(const QString& AText);
};

// Called before each file; setting ACancel stops the run.
using TfvActionProgress = std::function<void(const QString& AFile, int32_t AIndex, int32_t ACount, bool& ACancel)>;

// The nine characters " * / : < > ? \ | become "_".
QString FvActionFileName(const QString& AName);
QString FvActionDir();
// The names stored in the readable action files, in ordinal order.
QStringList FvActionNames();
// By name (in the actions folder) or by path; "Aktion "%s" nicht gefunden.".
TfvAction FvLoadAction(const QString& ANameOrPath);
// "Bitte einen Namen für die Aktion angeben." for a blank name.
void FvSaveAction(const TfvAction& AAction);
void FvDeleteAction(const QString& AName);
// Folders give their files of the listed types (all subfolders); existing files are taken as
// they are; anything else is dropped.
QStringList FvActionInputs(const QStringList& APaths);
// Runs the steps on one file and writes the result into AOutDir; the step notes and the
// target's file name.
QString FvRunActionOnFile(const TfvAction& AAction, const QString& AFile, const QString& AOutDir);
// "--aktion <name|file> <file|folder> <output folder>": exit 1 when a file failed.
int FvCliAction();
// The summary: a head line, a blank line and one line per file.
QString FvRunAction(const TfvAction& AAction, const QStringList& AFiles, const QString& AOutDir,
                    const TfvActionProgress& AProgress = {});
