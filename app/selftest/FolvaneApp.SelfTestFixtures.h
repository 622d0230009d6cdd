#pragma once
// The self-test's own test data and the small probes with which cases look at the window.
// Every fixture is generated afresh on every call; the cases' checks rely on the texts,
// places and values written here.
//
// Threads: UI thread (the probes read widgets); the writers raise the area's error when a
// file cannot be written.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QListWidget;
class QWidget;
class TeiInvoice;
class TfvDocument;
class TfvPageView;

// The three-page test PDF (A4, Helvetica texts, a stroked rectangle, a link on page 1 to page 3).
QByteArray FvSelfTestPdfBytes();
void FvWriteSelfTestPdf(const QString& APath);
// The test invoice (XRechnung 3.0, one line, totals computed); the caller owns it.
std::unique_ptr<TeiInvoice> FvSelfTestInvoice();
// The test invoice as XRechnung UBL, written to APath and returned.
QByteArray FvWriteSelfTestInvoiceXml(const QString& APath);
// An 80 x 60 PNG, blue (12 64 A3) with a white circle of radius 20 around (40, 30).
void FvWriteSelfTestImage(const QString& APath);

// A minimal PDF from object bodies numbered 1, 2, ... with an exact cross-reference table.
QByteArray BuildPdf(const QStringList& AObjects);
// A stream object body: "<< " entries " /Length n >>", the data.
QString PdfStream(const QString& AEntries, const QString& AData);
// One page with a red square inside an optional-content group "Selbsttest-Ebene".
QByteArray LayerTestPdf();
// One page with an XFA form (template and data) and an empty AcroForm.
QByteArray XfaTestPdf();

// Page 1 rendered at scale 1 without annotations: its centre pixel is red.
bool CenterIsRed(TfvDocument& ADoc);

// --- Window probes ---
QString ControlText(const QWidget* AControl);
bool ControlTreeHasText(const QWidget* AControl, const QString& AText);
QCheckBox* FindCheckBox(QWidget* AControl);
QListWidget* FindListBox(QWidget* AControl);
QWidget* FindVisibleForm(const QString& AClassName);
int VisibleFormCount();
bool HelpFormVisible();
int CountOccurrences(const QString& AText, const QString& APart);
bool HasString(const QStringList& AList, const QString& AText);
bool SameInts(const std::vector<int>& A, const std::vector<int>& B);
// Mean brightness sum (0..765) of two background points of the view; -1 when it is smaller
// than 8 pixels either way.
int BackgroundLevel(TfvPageView& AView);
// Dark and green pixels of the view's picture inside ARect (view coordinates).
void CountPixels(TfvPageView& AView, const QRectF& ARect, int& ADark, int& AGreen);
