#pragma once
// Helpers shared by the document tests: a builder of small PDF files with correct offsets, and
// comparisons of an opened document with what qpdf reports for the same file.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <set>

// Writes objects one after another and finishes with a classic cross-reference table.
class TTestPdf {
public:
  explicit TTestPdf(const QByteArray& AVersion = "1.7");
  // "num gen obj\n", the body, "\nendobj\n"; remembers the offset.
  TTestPdf& Obj(int ANum, const QByteArray& ABody, int AGen = 0);
  // A stream object with the given extra dictionary entries and exactly ALength in /Length
  // (-1: the real length).
  TTestPdf& Stream(int ANum, const QByteArray& ADictEntries, const QByteArray& AData, int ALength = -1);
  // Raw bytes as they stand.
  TTestPdf& Raw(const QByteArray& ABytes);
  qint64 Pos() const { return FData.size(); }
  qint64 OffsetOf(int ANum) const { return FOffsets.at(ANum); }
  // Table 0..max for every object written, the trailer (Size and Root 1 0 R added), startxref.
  QByteArray Finish(const QByteArray& ATrailerExtra = QByteArray());
  const QByteArray& Data() const { return FData; }

private:
  QByteArray FData;
  std::map<int, qint64> FOffsets;
};

// qpdf's encryption samples carry their passwords in the file name (U=user, O=owner): the
// user password when the name has one, else the owner password, else empty.
QString TestPasswordFromName(const QString& AName);

// Every top-level "n g obj" of a file by object number (later definitions win), parsed without
// the document: for comparing with files qpdf wrote without object streams.
std::map<int, std::unique_ptr<TpdfObject>> TestParseAllObjects(const QByteArray& AFile);

// A document of a few pages with text strings, names, numbers, shared resources and
// compressed and plain streams, written with a classic table.
QByteArray TestBasePdf();

// Writes bytes to a file in a fresh temporary folder; returns its path.
QString TestWriteTemp(const QByteArray& AData, const QString& AName);

// Runs qpdf; the output or an empty array when qpdf failed (exit codes 0 and 3 count as run).
QByteArray TestRunQpdf(const QStringList& AArgs, bool* AOk = nullptr);
// qpdf ARGS IN OUT and the bytes of OUT.
QByteArray TestQpdfConvert(const QByteArray& AInput, const QStringList& AArgs);

// Compares the slot table with `qpdf --show-xref`; returns a description of the differences
// (empty when equal).
QString TestCompareXref(const TpdfDocument& ADoc, const QString& AFile, const QString& APassword = QString());
// Loads every object qpdf knows of the file and compares it (and the trailer's Root) with
// qpdf's JSON of the same file: values, strings (as text or bytes), names, references and the
// raw (decrypted) stream data. Returns the differences, empty when equal.
// AIgnoreStreamData names streams whose data is not compared.
QString TestCompareObjects(TpdfDocument& ADoc, const QString& AFile, const QString& APassword = QString(),
                           const std::set<int>& AIgnoreStreamData = {});
