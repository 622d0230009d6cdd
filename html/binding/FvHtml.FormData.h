#pragma once
// Form data sets on the wire: URL-encoded and plain-text serialisation, multipart bodies with a
// random boundary, the method and encoding texts, and putting a query into a URL. Free routines
// without state; any thread; nothing raises. Bytes on the wire are UTF-8.

#include <QByteArray>
#include <QString>

#include <vector>

struct THtmlViewerFormEntry {
  QString Name;
  QString Value;  // for a file entry the file's name
  bool IsFile = false;
  QString FileName;
  QString ContentType;
  QByteArray Data;
};

struct THtmlViewerFormFile {
  QString FileName;  // a base name without folders
  QString ContentType;
  QByteArray Data;
};

enum THtmlViewerFormMethod { hfmGet, hfmPost, hfmDialog };
enum THtmlViewerFormEncoding { hfeUrlEncoded, hfeMultipart, hfeTextPlain };

// The largest request body a submission may carry; bigger form data sets are refused.
inline constexpr qint64 HtmlFormMaxBodyBytes = qint64(256) * 1024 * 1024;

QString NormalizeFormNewlines(const QString& AText);
QString FormUrlEncode(const QString& AText);
QString BuildUrlEncodedBody(const std::vector<THtmlViewerFormEntry>& AEntries);
QString BuildTextPlainBody(const std::vector<THtmlViewerFormEntry>& AEntries);
QByteArray BuildMultipartBody(const std::vector<THtmlViewerFormEntry>& AEntries, QString& AContentType);
// The bytes BuildMultipartBody would write, without building them (for the size cap).
qint64 MultipartBodySize(const std::vector<THtmlViewerFormEntry>& AEntries);
THtmlViewerFormMethod ParseFormMethod(const QString& AText);
THtmlViewerFormEncoding ParseFormEncoding(const QString& AText);
QString AppendQueryToUrl(const QString& AUrl, const QString& AQuery);
