#pragma once
// The printer hand-over watcher: the program run as "folvane --druckerwache", without a
// window. Two cups-pdf queues (one for documents, one for invoices, set up by
// scripts/printer-queues.sh) write each job as a PDF into a folder of the user; the
// watcher takes each complete file, copies it into the user's private hand-over folder and
// starts the program with "--gedruckt=<copy>" or "--gedruckt-rechnung=<copy>".
//
// One watcher per user session (a lock file in the runtime folder); it ends on a stop file
// there or SIGTERM. Nothing here raises; the watcher shows nothing and prints nothing.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The user's spool folder (created with owner-only permissions): "Folvane/Drucker" in the
// data location. Empty when it cannot be created.
QString FvPrinterSpoolDir();
// The folders the document queue and the invoice queue write into, inside the spool folder.
QString FvPrinterSpoolFile();
QString FvPrinterInvoiceSpoolFile();
// The names of the two cups-pdf queues.
QString FvPrinterQueueName(bool AInvoice);
// Whether CUPS has both queues.
bool FvPrinterCupsInstalled();
// Starts "folvane --druckerwache" when both queues exist and no watcher runs yet.
void FvPrinterStartWatcher();
// The file that stops every watcher of the session, and the session lock.
QString FvPrinterStopFile();
QString FvPrinterLockFile();

// The completeness check of one spool file at time ANow: a regular file (not a link, FIFO or
// device) of the user or root, untouched for at least a second, of 8 bytes up to the size
// cap, beginning with "%PDF-" and holding "%%EOF" in its last 1024 bytes, unchanged while it
// was read. Head and tail are looked at before the whole file is read. True with its bytes.
bool FvPrinterFileComplete(const QString& AFile, const QDateTime& ANow, QByteArray& ABytes);
// Test seam: called with the file's name after its bytes were read, before the check that it
// is unchanged and still under that name. Empty (the default): nothing.
void FvPrinterSetAfterReadHook(std::function<void(const QString& AFile)> AHook);

struct TfvPrinterWatchOptions {
  QString SpoolDir;      // empty: FvPrinterSpoolDir()
  QString RuntimeDir;    // lock and stop file; empty: the user's runtime folder
  QString HandoverDir;   // the copies; empty: FvUserTempDir()
  QString Program;       // started with the switch; empty: this program
  std::function<QDateTime()> Now;           // empty: the clock
  // Waits up to AMs for a stop; true when the watcher is to end. Empty: the stop file and
  // SIGTERM, looked at every 50 ms.
  std::function<bool(int AMs)> Wait;
};

// One look at both queue folders at ANow: takes every complete file. Answers the arguments
// the program was started with.
QStringList FvPrinterPoll(const TfvPrinterWatchOptions& AOptions, const QDateTime& ANow);
// The watcher loop: polls every 700 ms until stopped. False at once when another watcher
// holds the session lock.
bool FvPrinterWatchRun(const TfvPrinterWatchOptions& AOptions);
// The watcher with the default options (the "--druckerwache" mode of the program).
void FvPrinterWatch();
