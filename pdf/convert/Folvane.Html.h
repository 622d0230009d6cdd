#pragma once
// HTML files as PDF pages: the bytes become text (BOM, declared charset), the text tokens, and
// one pass over the tokens builds a flow document (paragraphs, headings, lists, tables, rules,
// pictures) that the typesetter sets. No style sheets, no scripts, no network.
//
// Links become link annotations only for http, https and mailto targets. Local pictures are
// read only from files below the base folder (symbolic links resolved), so an untrusted page
// cannot pull the user's other files into the PDF; without a base folder no local file is read.
//
// Ownership: PdfHtmlToFlow hands the flow to the caller. Errors: nothing in the lexical layer
// raises; font and document errors of the typesetter propagate. Threads: no shared state.

#include "pdf/convert/Folvane.Flow.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TpdfDocument;

struct THtmlTok {
  bool IsTag = false;
  bool IsEnd = false;
  bool SelfClose = false;
  QString Name;
  QHash<QString, QString> Attrs;
  QString Text;
};

// Largest local picture file read (larger ones are left out).
constexpr int64_t HtmlMaxImageFile = int64_t(64) * 1024 * 1024;
// Largest picture decoded from a data: URL, the HTML viewer's cap for remote pictures.
constexpr int64_t HtmlMaxDataImage = int64_t(32) * 1024 * 1024;

QString HtmlBytesToString(const QByteArray& AData);
// The character references of AText decoded as the HTML standard decodes text (html/dom).
QString HtmlDecodeEntities(const QString& AText);
// {r, g, b} in 0..1, empty when the text is no colour.
std::vector<double> HtmlCssColor(const QString& AText);
double HtmlCssLength(const QString& AText, double ABase);

class THtmlReader {
public:
  THtmlReader(const QString& AHtml, const QString& ABase);
  ~THtmlReader();
  THtmlReader(const THtmlReader&) = delete;
  THtmlReader& operator=(const THtmlReader&) = delete;

  // Once per reader; the caller owns the flow.
  std::unique_ptr<TpdfFlowDocument> Read();
  // The next token of the HTML standard's tokenizer (text merged into one token, comments and
  // declarations left out); afterwards the reader's position is the end of that token.
  bool NextToken(THtmlTok& ATok);
  // AAlign: -1 when not given, else 0 left, 1 center, 2 right, 3 justify.
  void ApplyInlineStyle(const QString& AStyle, TpdfFlowStyle& AFlowStyle, int32_t& AAlign,
                        std::vector<double>& ABackground);
  QByteArray ImageBytes(const QString& ASrc);

private:
  struct TListState {
    bool Ordered = false;
    int32_t Counter = 0;
  };
  using TBlocks = std::vector<std::unique_ptr<TpdfFlowBlock>>;
  // An open table with the depths of the cell, style and alignment stacks at its start.
  struct TOpenTable {
    TpdfFlowBlock* Table;
    size_t Cells, Styles, Aligns;
  };
  // An open row by index (a table's row list may move when it grows).
  struct TOpenRow {
    TpdfFlowBlock* Table;
    size_t Row, Cells;
    int Used;  // columns its cells span so far
  };

  TpdfFlowAlign CurrentAlign() const;
  void FlushBlock();
  TpdfFlowBlock* NewBlock(double ASpaceBefore, double ASpaceAfter);
  TpdfFlowBlock* EnsureBlock();
  void AddText(const QString& AText);
  void StartTag(const THtmlTok& ATok);
  void EndTag(const QString& AName);
  // Whether the innermost open row belongs to the innermost open table.
  bool InRow() const;
  // Ends the open cells down to ADepth entries of FBlocks.
  void CloseCellsTo(size_t ADepth);

  void Tokenize();

  QString FSrc;
  int32_t FPos = 1;  // 1-based position after the last token handed out
  std::vector<THtmlTok> FTokens;
  std::vector<qsizetype> FTokenEnds;
  size_t FNextToken = 0;
  bool FTokenized = false;
  QString FBase;
  std::unique_ptr<TpdfFlowDocument> FFlow;
  std::vector<TpdfFlowStyle> FStyles;
  TpdfFlowStyle FStyle;
  TpdfFlowBlock* FBlock = nullptr;
  TBlocks* FBlockOwner = nullptr;  // the list FBlock lives in
  std::vector<TBlocks*> FBlocks;
  TBlocks* FTargets = nullptr;
  std::vector<TListState> FLists;
  std::vector<TpdfFlowAlign> FAlign;
  int32_t FPre = 0;
  double FIndent = 0;
  std::vector<TOpenTable> FTable;
  std::vector<TOpenRow> FRow;
  int32_t FSkip = 0;
  int32_t FOverflow = 0;  // start tags passed over past the nesting cap
};

std::unique_ptr<TpdfFlowDocument> PdfHtmlToFlow(const QString& AHtml, const QString& ABase);
// Appends the page's pages to ADocument; ABase is the folder relative pictures are read from.
void PdfImportHtml(TpdfDocument& ADocument, const QString& AHtml, const QString& ABase);
