/*
 * Turns a list of form entries into the three body formats and reads the texts that name a form's
 * method and encoding. The URL-encoded and plain-text builders write a QString, while the
 * multipart builder writes bytes, so file data passes through untouched. In all three, entries
 * keep their order and the line breaks in a value become CR LF before any encoding.
 * MultipartBodySize repeats the layout of BuildMultipartBody as a sum of lengths, so a change to
 * the literals of one must be made in the other too.
 */
#include "html/binding/FvHtml.FormData.h"

#include <QUuid>

namespace {

// Cuts code units up to U+0020, control characters included, from both ends. For a text of nothing
// else b stops at e and the result is empty.
QString Trimmed32(const QString& AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 32) ++b;
  while (e > b && AText[e - 1].unicode() <= 32) --e;
  return AText.mid(b, e - b);
}

QString TrimmedLow(const QString& AText)
{
  // Lowers A to Z alone, so the comparisons in the two parsers below don't depend on locale or
  // Unicode case rules.
  QString t = Trimmed32(AText);
  for (QChar& c : t)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
  return t;
}

// A disposition name or file name: CR and LF dropped, double quotes as %22.
QByteArray EscapeDispositionName(const QString& AText)
{
  QString t;
  t.reserve(AText.size());
  for (QChar c : AText) {
    // A line break left in would end the header line early, and a bare quote would close the
    // quoted parameter.
    if (c == u'\r' || c == u'\n') continue;
    if (c == u'"')
      t += u"%22";
    else
      t += c;
  }
  return t.toUtf8();
}

QByteArray FileContentType(const QString& AType)
{
  QString t;
  t.reserve(AType.size());
  for (QChar c : AType)
    if (c != u'\r' && c != u'\n') t += c;
  // The trimmed text serves the blank test alone; a type that isn't blank keeps its surrounding
  // spaces.
  if (Trimmed32(t).isEmpty()) return QByteArrayLiteral("application/octet-stream");
  return t.toUtf8();
}

const QByteArray kDisposition = QByteArrayLiteral("Content-Disposition: form-data; name=\"");

}  // namespace

QString NormalizeFormNewlines(const QString& AText)
{
  if (!AText.contains(u'\r') && !AText.contains(u'\n')) return AText;
  QString out;
  out.reserve(AText.size() + AText.size() / 8 + 2);
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == u'\r') {
      // Skips the LF of a CR LF pair so that it counts as one break: a CR LF b LF gives two
      // breaks, not three.
      if (i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

QString FormUrlEncode(const QString& AText)
{
  static const char kHex[] = "0123456789ABCDEF";
  // Line breaks are normalised before the bytes are made, so a lone LF is sent as %0D%0A.
  const QByteArray bytes = NormalizeFormNewlines(AText).toUtf8();
  QString out;
  // Three characters per byte is the worst case, so the loop doesn't outgrow this.
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // With a signed char, bytes from 0x80 up would be negative and the shift below would index in
    // front of kHex.
    const unsigned char b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
        b == '.' || b == '_') {
      out += QChar(b);
    } else if (b == ' ') {
      out += u'+';
    } else {
      out += u'%';
      out += QChar(kHex[b >> 4]);
      out += QChar(kHex[b & 15]);
    }
  }
  return out;
}

QString BuildUrlEncodedBody(const std::vector<THtmlViewerFormEntry>& AEntries)
{
  QString out;
  for (const THtmlViewerFormEntry& e : AEntries) {
    // The equals sign is written even for an empty name and value, so out is no longer empty after
    // the first entry.
    if (!out.isEmpty()) out += u'&';
    out += FormUrlEncode(e.Name);
    out += u'=';
    // This format has no room for file contents; a file entry sends its name.
    out += FormUrlEncode(e.IsFile ? e.FileName : e.Value);
  }
  return out;
}

QString BuildTextPlainBody(const std::vector<THtmlViewerFormEntry>& AEntries)
{
  QString out;
  for (const THtmlViewerFormEntry& e : AEntries) {
    out += NormalizeFormNewlines(e.Name);
    out += u'=';
    out += NormalizeFormNewlines(e.IsFile ? e.FileName : e.Value);
    out += u"\r\n";
  }
  return out;
}

qint64 MultipartBodySize(const std::vector<THtmlViewerFormEntry>& AEntries)
{
  // The fixed prefix of 21 characters and the 32 hex digits of the UUID.
  const qint64 boundary = 21 + 32;
  qint64 size = 2 + boundary + 2 + 2;  // closing line
  for (const THtmlViewerFormEntry& e : AEntries) {
    // One text entry a with the value b takes 2 + 53 + 2 + 38 + 1 + 1 here, 4 + 1 for the value
    // and 2 for its line end, 104 in all; with the closing line of 59 the body has 163 bytes.
    size += 2 + boundary + 2 + kDisposition.size() + EscapeDispositionName(e.Name).size() + 1;
    // The numbers are the builder's literals in order: 12 for the filename parameter up to its
    // opening quote, 1 for the closing quote, 2 for CR LF, 14 for the Content-Type label with its
    // space, 4 for the blank line.
    if (e.IsFile)
      size += 12 + EscapeDispositionName(e.FileName).size() + 1 + 2 + 14 + FileContentType(e.ContentType).size() + 4 +
              e.Data.size();
    else
      size += 4 + NormalizeFormNewlines(e.Value).toUtf8().size();
    size += 2;
  }
  return size;
}

QByteArray BuildMultipartBody(const std::vector<THtmlViewerFormEntry>& AEntries, QString& AContentType)
{
  // The boundary is new on each call, so AContentType belongs to this one body. The data isn't
  // searched for it; its randomness makes a clash practically impossible.
  const QString boundary =
      QStringLiteral("----ombHtmlViewerForm") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
  AContentType = QStringLiteral("multipart/form-data; boundary=") + boundary;
  const QByteArray b = boundary.toLatin1();
  QByteArray out;
  // The limit applies to the reservation alone. A larger set is still written in full; refusing it
  // is up to the caller.
  out.reserve(qsizetype(std::min<qint64>(MultipartBodySize(AEntries), HtmlFormMaxBodyBytes)));
  for (const THtmlViewerFormEntry& e : AEntries) {
    out += "--";
    out += b;
    out += "\r\n";
    out += kDisposition;
    out += EscapeDispositionName(e.Name);
    out += '"';
    if (e.IsFile) {
      out += "; filename=\"";
      out += EscapeDispositionName(e.FileName);
      out += "\"\r\nContent-Type: ";
      out += FileContentType(e.ContentType);
      out += "\r\n\r\n";
      out += e.Data;
    } else {
      out += "\r\n\r\n";
      out += NormalizeFormNewlines(e.Value).toUtf8();
    }
    out += "\r\n";
  }
  out += "--";
  out += b;
  out += "--\r\n";
  return out;
}

THtmlViewerFormMethod ParseFormMethod(const QString& AText)
{
  const QString t = TrimmedLow(AText);
  if (t == u"post") return hfmPost;
  if (t == u"dialog") return hfmDialog;
  // An empty or unknown text means GET, as in HTML.
  return hfmGet;
}

THtmlViewerFormEncoding ParseFormEncoding(const QString& AText)
{
  const QString t = TrimmedLow(AText);
  if (t == u"multipart/form-data") return hfeMultipart;
  if (t == u"text/plain") return hfeTextPlain;
  return hfeUrlEncoded;
}

// Replaces an existing query and keeps the fragment last: page?a=1#top with b=2 gives
// page?b=2#top. An empty AQuery still leaves the question mark.
QString AppendQueryToUrl(const QString& AUrl, const QString& AQuery)
{
  QString url = Trimmed32(AUrl);
  QString fragment;
  // The fragment comes off first because a question mark behind the hash belongs to it, as in
  // p#x?y.
  const qsizetype hash = url.indexOf(u'#');
  if (hash >= 0) {
    fragment = url.mid(hash);
    url.truncate(hash);
  }
  const qsizetype q = url.indexOf(u'?');
  if (q >= 0) url.truncate(q);
  return url + u'?' + AQuery + fragment;
}
