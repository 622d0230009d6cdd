#pragma once
// XFA form descriptions inside an AcroForm: a small lossless XML tree (comments, processing
// instructions, CDATA, attribute text and white space come back as read), the named packets in
// array and whole-XDP form, the kind of XFA form, and keeping the data of a static XFA form in
// step with its AcroForm fields.
//
// The tree is bounded: elements nest at most kXfaMaxDepth deep; deeper tags are kept as raw
// text, so every walk over the tree (freeing, writing, inner text) stays shallow.
//
// Ownership: a node owns its children; the routines returning a node hand ownership to the
// caller. Parsing never raises. The synchronisation routines raise what the field filler and
// the object model raise. Threads: as the document.

#include "pdf/core/Folvane.Document.h"

#include <QString>

#include <memory>
#include <vector>

enum TXKind { xnElement, xnText, xnRaw };

constexpr int32_t kXfaMaxDepth = 256;

class TXNode {
public:
  explicit TXNode(TXKind AKind) : Kind(AKind) {}
  TXNode(const TXNode&) = delete;
  TXNode& operator=(const TXNode&) = delete;

  TXKind Kind;
  QString Name;   // qualified name as written
  QString Attrs;  // the rest of the start tag, verbatim
  QString Text;   // decoded character data, or the raw construct
  bool SelfClosing = false;
  // False for an element the text never closed (the opening half of an XDP split over
  // packets): it is written back without an end tag.
  bool Closed = true;
  QString EndTag;  // the end tag as read ("</a:b >"); empty for the plain form
  std::vector<std::unique_ptr<TXNode>> Children;
  TXNode* Parent = nullptr;

  QString LocalName() const;
  std::vector<TXNode*> ElementChildren() const;
  QString InnerText() const;
  void SetInnerText(const QString& AValue);
  void WriteTo(QString& AOut) const;
  // The value of an attribute in Attrs (either quote), empty when absent.
  QString Attribute(const QString& AName) const;
};

// Scoped: the cross-reference kinds of the document model use the same short names.
enum class TpdfXfaKind { xkNone, xkStatic, xkDynamic };

struct TSeg {
  QString Name;
  int32_t Index = 0;
};

std::unique_ptr<TXNode> XfaParseXml(const QString& AText);
QString XfaXmlText(const TXNode& ANode);
QString XfaDecodeEntities(const QString& AText);
QString XfaEscapeText(const QString& AText);

// The XFA entry of the AcroForm, resolved; nullptr without one.
TpdfObject* PdfXfaObject(TpdfDocument& ADocument);
QString PdfXfaStreamText(TpdfDocument& ADocument, TpdfStream* AStream);
// The named packet's text; empty when missing.
QString PdfXfaPacket(TpdfDocument& ADocument, const QString& AName);
// Stores the packet's new text (UTF-8, Flate); in an XDP stream only the packet's own range
// is replaced. Nothing happens when the packet is not found.
void PdfSetXfaPacket(TpdfDocument& ADocument, const QString& AName, const QString& AText);
TpdfXfaKind PdfXfaKind(TpdfDocument& ADocument);
void PdfRemoveXfa(TpdfDocument& ADocument);

std::vector<TSeg> XfaSplitPath(const QString& AFullName);
TXNode* XfaDataRoot(TXNode* ADocumentNode);
TXNode* XfaFindNode(TXNode* ARoot, const std::vector<TSeg>& ASegments);

// Data values into the fields; the number of fields changed.
int32_t PdfXfaDataToFields(TpdfDocument& ADocument);
// Field values into the data; the number of data nodes changed (the PDF is untouched at 0).
int32_t PdfFieldsToXfaData(TpdfDocument& ADocument);
