#pragma once
// The small value types through which the program talks to the PDF/A engine: a flavour (part
// and conformance level), the finding record of a validation, the conversion options of the
// simple front end, and the text form of findings.
//
// Errors: nothing here raises except what reading the document raises
// (PdfAFlavourOfDocument). Threads: plain values; the free routines are pure apart from
// PdfAFlavourOfDocument, which reads the document on the calling thread.

#include <QChar>
#include <QString>

#include <cstdint>
#include <vector>

class TpdfDocument;

struct TpdfAFlavour {
  int32_t Part = 0;  // 1 to 4; 0 unset
  QChar Level;       // A, B, U (parts 1 to 3), E, F (part 4); null for plain PDF/A-4

  // A letter a to z becomes its capital.
  static TpdfAFlavour Make(int32_t APart, QChar ALevel);
  // "PDF/A-3b", "pdfa-3b", "PDFA3B", "3b", "3-B" and "PDF/A-4" are read; on false AFlavour
  // holds what was read so far.
  static bool TryParse(const QString& AText, TpdfAFlavour& AFlavour);
  bool IsValid() const;
  // "3b", "4".
  QString Code() const;
  // "PDF/A-3b".
  QString Name() const;
  bool operator==(const TpdfAFlavour& AOther) const = default;
};

// One finding of a validation.
struct TpdfAIssue {
  QString Clause;    // e.g. 6.2.11.4.1 or 7.21.4.1
  QString Message;   // German text of the first occurrence
  int32_t Test = 0;  // number after the clause in the rule identifier; 0 none
  int32_t Count = 1; // how often the rule was violated

  // "6.1.3-1", or the clause alone when Test is 0.
  QString Rule() const;
};

// Conversion options of the simple front end.
struct TpdfAOptions {
  int32_t Part = 3;
  QString Conformance;  // a letter, or empty
  QString XmpExtra;     // further rdf:Description elements for the generated packet
  QString Producer;

  static TpdfAOptions Default();
};

// The eleven supported flavours: 1a 1b 2a 2b 2u 3a 3b 3u 4 4e 4f.
std::vector<TpdfAFlavour> PdfAFlavours();
// Whether the document's XMP claims a valid flavour (pdfaid:part and pdfaid:conformance).
bool PdfAFlavourOfDocument(TpdfDocument& ADocument, TpdfAFlavour& AFlavour);
// One line "clause: message" ending in CR LF per finding.
QString PdfAIssuesText(const std::vector<TpdfAIssue>& AIssues);
