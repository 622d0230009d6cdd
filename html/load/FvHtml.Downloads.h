#pragma once
// ---- Downloads and response capture ----
// A response body kept in memory up to a threshold and spilled into a temporary file of the
// download folder beyond it; file names from Content-Disposition or the URL made safe for the
// folder; placement under a name not yet taken; data: URL decoding. Temporary files are named
// ".ombbrowser-XXXXXXXX.XXX.part". A download folder reached through symbolic links is resolved
// once to its canonical path; the files written there never follow a link planted at their name
// (temporary files are created exclusively, placement never replaces an entry).

#include "html/load/FvHtml.BrowserResources.h"

#include <QBuffer>
#include <QFile>

class THtmlBrowserResponseCapture {
public:
  THtmlBrowserResponseCapture(const QString& ADirectory, int64_t AMemoryThreshold);
  // Deletes a temporary file it still owns.
  ~THtmlBrowserResponseCapture();
  THtmlBrowserResponseCapture(const THtmlBrowserResponseCapture&) = delete;
  THtmlBrowserResponseCapture& operator=(const THtmlBrowserResponseCapture&) = delete;

  // One block of the body; raises EhtmlLoadError "A download directory is required" when the
  // body must go to disk without a folder.
  void ReceiveData(const char* AChunk, int64_t ALength);
  void EnsureTemporaryFile();
  // False when the body is empty, larger than AMaxBytes or AMaxBytes is 0 or less.
  bool ReadBytes(int64_t AMaxBytes, QByteArray& ABytes);
  // The temporary file's path, with the body on disk and the file closed.
  QString PrepareFileForCommit();
  void DetachCommittedFile() { FTempPath.clear(); }
  int64_t Size() const;
  bool OnDisk() const { return FFileStream != nullptr; }
  // The folder as given, and once the body went to disk the resolved folder holding the file.
  const QString& Directory() const { return FDirectory; }

private:
  QString FDirectory;
  std::unique_ptr<QFile> FFileStream;
  QByteArray FMemory;
  int64_t FMemoryThreshold = 0;
  QString FTempPath;
};

// A new empty temporary download file in AFolder (created exclusively); its path.
QString CreateTemporaryDownloadFile(const QString& AFolder, std::unique_ptr<QFile>& AFile);

bool UnquoteHeaderValue(const QString& AText, QString& AResult);
bool DecodeRfc5987Value(const QString& AText, QString& AResult);
bool ContentDispositionFileName(const QString& AHeader, QString& AName);
QString FileNameFromUrl(const QString& AUrl);
QString SanitizeDownloadFileName(const QString& AText);
QString ChooseDownloadFileName(const QString& ACandidate, const QString& AFallback);
// The canonical form of a download folder (symbolic links on the way resolved), created when
// missing; raises EhtmlLoadError when it cannot be created or a link on its path leads nowhere.
QString PrepareDownloadFolder(const QString& AFolder);
// What placing may rely on. hdpsFull tries no-replace renames, then hard links, then a plain
// rename after a check, as the folder's file system allows; the others start further down that
// list, as on a file system without no-replace renames (or without hard links as well). Tests
// choose them; the program keeps hdpsFull. Any thread; set it while no download is placed.
enum THtmlDownloadPlacementSupport { hdpsFull, hdpsNoNoReplaceRename, hdpsNoHardLinks };
void SetDownloadPlacementSupport(THtmlDownloadPlacementSupport ASupport);
// Moves ASource into AFolder (a PrepareDownloadFolder result) under AName or "stem (n).ext",
// never replacing an existing entry nor following a link planted at a name; raises
// EhtmlLoadError "Unsafe download target path" for a name that is not one entry of the folder or
// a folder that is no longer canonical, and "No unused download target name available" after
// 10,000 names.
QString MoveToUniqueDownloadTarget(const QString& ASource, const QString& AFolder, const QString& AName);
// The one data: URL decoder of the program (loader, downloads, viewer images): false for a
// malformed URL or more than AMaxBytes bytes. ASCII white space inside Base64 is skipped.
bool DecodeDataUrl(const QString& AUrl, int64_t AMaxBytes, QByteArray& ABytes, QString& AMimeType);
