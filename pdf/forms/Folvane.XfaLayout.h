#pragma once
// Opening dynamic XFA forms: the template is laid out with its data into ordinary pages (texts,
// rectangles, lines and images as page content) and an AcroForm field for every fillable
// field; the XFA description is then removed. Scripts are never run.
//
// Geometry is in points, y growing downwards from the top of the enclosing box; the
// conversion to PDF coordinates happens only when a page is written.
//
// Ownership: the layouter borrows the document and both trees and owns its font set.
// Errors: EpdfError from the XML reader (no root element), the font set, pictures that cannot
// be read, and the caps on nesting depth and items. All of them are raised before the document
// changes.
// Threads: one thread at a time.

#include "pdf/forms/Folvane.Fields.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TpdfDocument;
class TpdfWriterFont;
class TpdfWriterFonts;
class TpdfXmlNode;

// Caps on hostile templates: repetitions of one subform, items of one run, container nesting
// and pages made.
inline constexpr int kXfaMaxInstances = 1000;
inline constexpr int kXfaMaxItems = 200000;
inline constexpr int kXfaMaxLayoutDepth = 64;
inline constexpr int kXfaMaxPages = 5000;

enum TXfaItemKind { ikText, ikRect, ikLine, ikImage, ikField };

struct TXfaItem {
  TXfaItemKind Kind = ikText;
  double X = 0, Y = 0, W = 0, H = 0;
  QString Text;
  QString Font;
  double Size = 10;
  bool Bold = false, Italic = false;
  std::vector<double> Color, Fill, Stroke;
  double LineW = 0;
  QChar HAlign, VAlign, Slope;
  QByteArray Image;
  TpdfFieldType FieldType = ftText;
  QString FieldName;
  bool Multiline = false;
  QStringList Options;
  QString ExportValue;
  bool Checked = false;
  bool ReadOnly = false;
};

class TXfaBlock {
public:
  std::vector<TXfaItem> Items;
  double H = 0;
  bool PageBreak = false;
  void Shift(double DX, double DY, size_t AFrom = 0);
};

struct TXfaContentArea {
  double X = 0, Y = 0, W = 0, H = 0;
};

struct TXfaPageArea {
  const TpdfXmlNode* Node = nullptr;
  double W = 612, H = 792;
  std::vector<TXfaContentArea> Areas;
};

struct TXfaSize {
  double W = 0, H = 0;
};

double XfaMeasure(const QString& AText, double ADefault);
QString XfaAttr(const TpdfXmlNode* ANode, const QString& AName, const QString& ADefault = QString());
const TpdfXmlNode* XfaChild(const TpdfXmlNode* ANode, const QString& ALocal);
std::vector<double> XfaColor(const TpdfXmlNode* AColor);
const TpdfXmlNode* XfaNthChild(const TpdfXmlNode* ANode, const QString& ALocal, int N);
const TpdfXmlNode* XfaFindDescendant(const TpdfXmlNode* ANode, const QString& ALocal);
bool XfaBreaksBefore(const TpdfXmlNode* AElement);
void XfaRichText(const TpdfXmlNode* ANode, QString& AText);
QString XfaValueText(const TpdfXmlNode* AValue);

class TXfaLayouter {
public:
  TXfaLayouter(TpdfDocument* ADocument, const TpdfXmlNode* ATemplate, const TpdfXmlNode* AData);
  ~TXfaLayouter();
  TXfaLayouter(const TXfaLayouter&) = delete;
  TXfaLayouter& operator=(const TXfaLayouter&) = delete;

  // Number of pages made; 0 (document untouched) without a root subform.
  int Run();

  TpdfWriterFont* FontFor(const QString& ATypeface, bool ABold, bool AItalic);
  double TextHeight(const QString& AText, const QString& ATypeface, double ASize, bool ABold, bool AItalic,
                    double AWidth);
  QString UniqueName(const QString& AName);

  const TpdfXmlNode* BindData(const TpdfXmlNode* ANode, const TpdfXmlNode* AParentData, int AIndex);
  std::vector<const TpdfXmlNode*> Instances(const TpdfXmlNode* ANode, const TpdfXmlNode* AParentData);
  TXfaSize LayoutSubform(const TpdfXmlNode* ANode, const TpdfXmlNode* AData, double AX, double AY,
                         double ADefaultW, TXfaBlock& ATarget);
  std::unique_ptr<TXfaBlock> LayoutElement(const TpdfXmlNode* AElement, const TpdfXmlNode* AData, double AWidth);
  void FlowChildren(const TpdfXmlNode* AContainer, const TpdfXmlNode* AData, double AWidth,
                    std::vector<std::unique_ptr<TXfaBlock>>& AList);
  QString FieldValue(const TpdfXmlNode* AField, const TpdfXmlNode* AParentData);
  void AddBorder(const TpdfXmlNode* ANode, double X, double Y, double W, double H, TXfaBlock& ABlock);
  TXfaSize LayoutDraw(const TpdfXmlNode* ADraw, double AX, double AY, TXfaBlock& ABlock);
  TXfaSize LayoutField(const TpdfXmlNode* AField, const TpdfXmlNode* AParentData, double AX, double AY,
                       double ADefaultW, TXfaBlock& ABlock);
  TXfaSize LayoutExclGroup(const TpdfXmlNode* AGroup, const TpdfXmlNode* AParentData, double AX, double AY,
                           TXfaBlock& ABlock);

  const std::vector<TXfaPageArea>& PageAreas() const { return FPageAreas; }
  // The laid-out pages of the last Run, in page coordinates.
  const std::vector<std::vector<TXfaItem>>& Pages() const { return FPages; }

private:
  void ReadPageAreas(const TpdfXmlNode* ARoot);
  void NewPage();
  std::unique_ptr<TXfaBlock> LayoutRow(const TpdfXmlNode* ARow, const TpdfXmlNode* AData,
                                       const std::vector<double>& AColumns);
  void CountItems(size_t AAdded);
  void Enter();
  void Leave() { --FDepth; }
  void Prepare(std::vector<TXfaItem>& AItems);
  void RenderPage(int APageIndex, const std::vector<TXfaItem>& AItems);

  TpdfDocument* FDoc;
  const TpdfXmlNode* FTemplate;
  const TpdfXmlNode* FData;
  std::unique_ptr<TpdfWriterFonts> FFonts;
  QHash<QString, TpdfWriterFont*> FFontCache;
  QHash<QString, int> FNames;
  QSet<QString> FIssued;
  std::vector<TXfaPageArea> FPageAreas;
  std::vector<std::vector<TXfaItem>> FPages;
  int FDepth = 0;
  size_t FItems = 0;
};

// Lays a dynamic XFA form out into pages; the number of pages made, 0 when nothing was done.
int PdfLayoutDynamicXfa(TpdfDocument& ADocument);
