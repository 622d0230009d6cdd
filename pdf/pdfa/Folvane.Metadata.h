#pragma once
// Document metadata: the one description of a document's title, author, dates and PDF/A and
// PDF/UA identification, read from the Info dictionary and the XMP packet and written back to
// both. Reading merges Info and XMP with Info first; writing updates Info and replaces the XMP
// packet by one generated from the fields (XMP content the fields do not hold is lost, except
// what the caller puts into XmpExtra). The unit also holds the conversions between PDF dates,
// XMP dates and date-time values.
//
// Date-time values are days since 30 December 1899 in a double (the fraction is the time of
// day), always UTC; 0 means "not set".
//
// Errors: reading never raises on bad data (unreadable dates are ignored, an unreadable packet
// counts as empty). Save raises only what the document's operations raise.
// Threads: TpdfMetadata is a plain value; the document it reads or writes is used by one
// thread at a time. The free routines are pure and may be called from any thread.

#include <QDateTime>
#include <QString>

#include <cstdint>

class TpdfDocument;

class TpdfMetadata {
public:
  QString Title;            // Info Title, XMP dc:title
  QString Author;           // Info Author, XMP dc:creator
  QString Subject;          // Info Subject, XMP dc:description
  QString Keywords;         // Info Keywords, XMP pdf:Keywords
  QString Creator;          // Info Creator, XMP xmp:CreatorTool
  QString Producer;         // Info Producer, XMP pdf:Producer
  double CreationDate = 0;  // UTC; 0 unset
  double ModDate = 0;       // UTC; 0 unset
  int32_t PdfAPart = 0;     // pdfaid:part; 0 none
  QString PdfAConformance;  // pdfaid:conformance, e.g. "B"; empty none
  int32_t PdfUAPart = 0;    // pdfuaid:part; 0 none
  QString XmpExtra;         // complete rdf:Description elements, inserted verbatim

  // Fills the fields from Info, then fills what is still empty (or 0) from the XMP packet;
  // the PDF/A and PDF/UA identification comes from XMP only, whenever a packet exists. Fields
  // for which nothing is found keep their values.
  void Load(TpdfDocument& ADocument);
  // Writes Info (creating it when missing) and a new uncompressed Metadata stream; with
  // AUpdateModDate the modification date becomes now. A creation date of 0 takes ModDate.
  void Save(TpdfDocument& ADocument, bool AUpdateModDate);
  // The XMP packet generated from the fields.
  QString BuildXmp() const;

  // The text of the catalog's Metadata stream (UTF-8, or one character per byte when the data
  // is no UTF-8); empty when there is none or it cannot be decoded.
  static QString XmpOf(TpdfDocument& ADocument);
  // The value of one property such as "pdfaid:part" found by a text search of the packet
  // (element form first, then attribute form); empty when absent.
  static QString XmpValue(const QString& AXmp, const QString& AQName);
};

// "D:yyyymmddhhnnss" with an optional zone (+hh'mm', -hh'mm', Z) to a UTC date-time; missing
// trailing fields take their defaults. False for unreadable or impossible dates.
bool PdfDateToDateTime(const QString& AText, double& AResult);
// "D:yyyymmddhhnnssZ"; the value is written as given (callers pass UTC).
QString DateTimeToPdfDate(double AValue);
// "yyyy-mm-ddThh:nn:ssZ", without fraction of a second.
QString DateTimeToXmpDate(double AValue);
// An ISO 8601 date or date-time (date alone; time with optional fraction; zone "Z" or an
// offset) to UTC. A time without a zone is taken as UTC. False for anything else.
bool XmpDateToDateTime(const QString& AText, double& AResult);

// Whether XML 1.0 allows the character in a document (tab, line feed, carriage return and
// U+0020 to U+10FFFF except the surrogates, U+FFFE and U+FFFF).
bool XmlCharAllowed(char32_t ACode);
// The text without the characters XML forbids (lone surrogates included).
QString XmlDropForbidden(const QString& AText);
// &, <, > and " escaped (& first), characters XML forbids dropped; the apostrophe is left.
QString XmlEscape(const QString& AText);
// Numeric character references, then &lt; &gt; &quot; &apos; &amp; decoded; invalid
// references (unreadable, negative, above U+10FFFF, surrogates) stay as written.
QString XmpUnescape(const QString& AText);

// The XMP text with the PDF/A extension schema of the PDF/UA identification added when the
// text uses that namespace and does not declare the schema yet.
QString PdfUAExtensionSchema(const QString& AXmp);
