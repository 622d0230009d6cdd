/*
 * Builds the small text in memory and hands it over in a single atomic write, and derives the name
 * of a second file from the first.
 */
#include "app/shell/FolvaneApp.MacMenuInfo.h"

#include "platform/rtl/FvRtl.Files.h"

bool FvWriteMacMenuInfo(const QString& AFileName, const QDateTime& ANow)
{
  if (AFileName.isEmpty()) return false;
  const QByteArray text = QByteArrayLiteral("\xEF\xBB\xBF") +
                          ANow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() +
                          QByteArrayLiteral("\r\nnicht macOS\r\n");
  return FvTryWriteFileAtomic(AFileName, text);
}

QString FvMacMenuInfoSecondName(const QString& AFileName)
{
  const qsizetype slash = std::max(AFileName.lastIndexOf(u'/'), AFileName.lastIndexOf(u'\\'));
  const qsizetype dot = AFileName.lastIndexOf(u'.');
  // In "a.b/info" the dot (1) lies before the slash (3), so the suffix goes to the end; "info.txt"
  // gives "info-2.txt".
  if (dot <= slash + 1) return AFileName + QStringLiteral("-2");  // no extension (or a dot file)
  return AFileName.left(dot) + QStringLiteral("-2") + AFileName.mid(dot);
}
