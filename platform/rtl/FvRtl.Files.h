#pragma once
// Replacing a file atomically: the bytes go to a temporary file in the same folder, which
// takes the old file's place only when every byte was written. On any failure the old file is
// left as it was and no temporary file stays behind. A replaced file keeps its permissions.
// The one way the program writes a file: outside this unit nothing opens a QSaveFile.
//
// The device is unbuffered and every write is checked: a short write inside a buffered
// device's final flush would go unreported and commit a truncated file.
//
// Threads: any thread; two writers of the same file at once leave one of the two results.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Replaces the file with AData; false on failure, with the system's reason in AReason when
// given. Never raises.
bool FvTryWriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AReason = nullptr) noexcept;

// The streaming form, for writers that produce their bytes piecewise (an image encoder, a
// text in parts): AWrite writes to the temporary file's device and returns false when it
// could not. The file is replaced only when AWrite returned true and every byte it wrote
// reached the file. An exception from AWrite discards the temporary file and passes on.
using TFvFileWriter = std::function<bool(QIODevice& ADevice)>;
bool FvTryWriteFileAtomic(const QString& AFileName, const TFvFileWriter& AWrite, QString* AReason = nullptr);

// The message of a failed save: the file and the system's reason.
QString FvFileWriteMessage(const QString& AFileName, const QString& AReason);

// Replaces the file with AData; on failure raises TError (the caller's area error) with
// FvFileWriteMessage.
template <typename TError = Exception>
void FvWriteFileAtomic(const QString& AFileName, const QByteArray& AData)
{
  QString reason;
  if (!FvTryWriteFileAtomic(AFileName, AData, &reason)) throw TError(FvFileWriteMessage(AFileName, reason));
}

// The streaming form; on failure raises TError with FvFileWriteMessage.
template <typename TError = Exception>
void FvWriteFileAtomic(const QString& AFileName, const TFvFileWriter& AWrite)
{
  QString reason;
  if (!FvTryWriteFileAtomic(AFileName, AWrite, &reason)) throw TError(FvFileWriteMessage(AFileName, reason));
}
