#pragma once
// The CII and ZUGFeRD 1.0 invoices of the public corpora, for the reader, writer and benchmark
// tests: plain XML files, and PDF invoices whose embedded XML is taken out with pdfdetach.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <string>

// Paths relative to the corpus folder: every CII invoice of the XRechnung test suite, of the
// ZUGFeRD/Factur-X corpus (its valid folders, XML and PDF) and the EN 16931 CII examples.
QStringList EiTestCiiCorpusFiles();
// The ZUGFeRD 1.0 PDF invoices of the valid folder of the ZUGFeRD corpus.
QStringList EiTestZugferd1CorpusFiles();

// The invoice XML of a corpus file: the file itself, or for a PDF the first embedded file whose
// root is CrossIndustryInvoice or CrossIndustryDocument (or the only embedded file). Empty
// with AError set when there is none or pdfdetach fails.
QByteArray EiTestInvoiceXml(const QString& ARelative, QString& AError);

// A gtest parameter name from a corpus path: letters and digits, the rest "_".
std::string EiTestParamName(const QString& ARelative);

// Corpus paths as text in gtest's messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << AText.toStdString(); }
