#pragma once
// The preflight: checks a document against a print standard (or general print rules) and
// returns findings with a rule code, a severity, the page, a repetition count, a German message
// and whether the PDF/X conversion can repair it. It only reads the document.
//
// The content scan follows the matrix and line width, descends into forms and tiling patterns
// and hands colour spaces, graphics states, fonts, groups, shadings and images to focused
// checks. A page has a work budget (operators over all the streams it draws, forms and patterns
// at every use): past it the page's scan ends with the CONTENT warning, so forms that fan out
// into millions of uses end in bounded time.
//
// Errors: reading failures of a page become CONTENT warnings and the run goes on; errors of the
// document checks (an unreadable catalog) and of the plate raster reach the caller.
// Threads: as the document (one thread at a time).

#include "pdf/prepress/Folvane.Inks.h"
#include "pdf/prepress/Folvane.XVersion.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum TpdfPreflightSeverity { psError, psWarning, psInfo };

struct TpdfPreflightIssue {
  TpdfPreflightSeverity Severity = psError;
  QString Code;
  int32_t Page = -1;  // zero-based; -1 for the document
  int32_t Count = 0;
  QString Text;
  bool Fixable = false;
};

// Operators a page's scan may handle, over all the streams it draws.
inline constexpr int64_t kPdfPreflightPageWork = 2000000;
// Nesting of forms and patterns scanned.
inline constexpr int32_t kPdfPreflightMaxDepth = 10;

class TPreflight {
public:
  TPreflight(TpdfDocument& ADocument, const TpdfPreflightOptions& AOptions);
  ~TPreflight();
  TPreflight(const TPreflight&) = delete;
  TPreflight& operator=(const TPreflight&) = delete;

  // Document checks, then every page; with a raster and MaxInk > 0 the total ink per page.
  std::vector<TpdfPreflightIssue> Run(const TpdfPlateRaster& ARaster);
  void CheckDocument();
  void CheckPage(int32_t APage);
  const std::vector<TpdfPreflightIssue>& Issues() const { return FIssues; }
  // APage -2: the page being examined.
  void AddIssue(TpdfPreflightSeverity ASeverity, const QString& ACode, const QString& AText, bool AFixable,
                int32_t APage = -2);
  // Lowers the page budget (tests of the budget).
  void SetPageWork(int64_t AWork) { FPageWorkLimit = AWork; }

  // Content checks (the current page).
  void CheckContent(const QByteArray& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix, int32_t ADepth);
  void CheckColorFlags(uint16_t AFlags, const QString& ALabel);
  void CheckColorSpace(TpdfObject* AObject, TpdfDict* AResources, const QString& ALabel);
  void CheckExtGState(TpdfDict* AState);
  void CheckFont(TpdfDict* AFont);
  void CheckGroup(TpdfDict* AGroup);
  void CheckShading(TpdfDict* AShading, TpdfDict* AResources);
  void CheckImage(TpdfStream* AImage, const TpdfMatrix& AMatrix, TpdfDict* AResources);

private:
  void CheckOutputIntents();
  void CheckPdfE();
  void CheckXDocument();
  void CheckBoxes(TpdfPage* APage);
  void CheckAnnotations(TpdfPage* APage, const TpdfRect& ATrim);
  bool IsX() const { return PdfIsXVersion(FOpt.Version); }
  bool IsX1a3() const { return FOpt.Version == pxX1a || FOpt.Version == pxX3; }
  QString Name() const { return PdfXVersionName(FOpt.Version); }
  // Counts one unit of page work; false once the budget is spent (reported once).
  bool Work();
  const QByteArray& FormData(TpdfStream* AStream);

  TpdfDocument& FDoc;
  TpdfPreflightOptions FOpt;
  std::vector<TpdfPreflightIssue> FIssues;
  int32_t FPage = -1;
  std::unordered_set<const TpdfObject*> FFontDone;
  int64_t FPageWork = 0;
  int64_t FPageWorkLimit = kPdfPreflightPageWork;
  bool FPageOut = false;
  // Decoded content of the forms and patterns of the current page.
  std::unordered_map<const TpdfStream*, QByteArray> FFormData;
  QHash<QString, int32_t> FIssueIndex;
};

std::vector<TpdfPreflightIssue> PdfPreflight(TpdfDocument& ADocument, const TpdfPreflightOptions& AOptions,
                                             const TpdfPlateRaster& ARaster);
