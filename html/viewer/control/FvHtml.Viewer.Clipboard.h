#pragma once
// What a copy of the viewer puts on the clipboard: the plain text of a DOM with one source
// position per character (so a copied text can be found again in the document), white-space
// normalisation with its index map, the CF_HTML payload ("HTML Format") with its byte offsets,
// and the writers that offer text/plain, text/html and image/png through QClipboard. The
// payload functions are pure; only the writers touch the clipboard (UI thread).

#include "html/dom/FvHtml.Dom.h"
#include "html/scene/FvHtml.Scene.Selection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

// The DOM positions before and after one character of a clipboard source text.
struct THtmlClipboardSourceCharacter {
  uint64_t StartNodeId = 0;
  int32_t StartOffset = 0;
  uint64_t EndNodeId = 0;
  int32_t EndOffset = 0;
};

// Text nodes as the DOM holds them, blocks and "br" as one CR LF between two pieces of text,
// images as U+FFFC; head-only elements are skipped. False without a document or root.
bool BuildClipboardSourceText(const THtmlDomDocument* ADocument, QString& AText,
                              std::vector<THtmlClipboardSourceCharacter>& ACharacters);
// Leading and trailing white space dropped, every inner run one space.
QString NormalizeClipboardText(const QString& AText);
// The same; AMap gives the input index of every output character (a space: its run's first).
QString NormalizeClipboardTextWithMap(const QString& AText, std::vector<int32_t>& AMap);
// True when the fragment's own clipboard text equals the selected text, both normalised.
bool ClipboardFragmentMatchesText(const QString& AFragmentHtml, const QString& ASelectedText);
// True when they are equal with all white space left out (the selected text puts no separator
// between the cells of a row, the fragment's own text a line break).
bool ClipboardFragmentHoldsText(const QString& AFragmentHtml, const QString& ASelectedText);
// The first occurrence of the selected text in the document's clipboard text, exact or else
// normalised; ARange is zeroed first.
bool TryFindClipboardTextRange(const THtmlDomDocument* ADocument, const QString& ASelectedText,
                               THtmlTextSourceRange& ARange);
// The ids the layout gave the nodes of a parse of the prepared HTML, each mapped to the node's
// own id in that parse: a text node's is named by the source-id comment before it, an element's
// by its source-id attribute, any other node keeps its own.
std::unordered_map<uint64_t, uint64_t> BuildLayoutSourceIdMap(const THtmlNode* ARoot);
// ALayout with both ends' node ids taken through AMap (offsets unchanged); false, and ADocument
// zero, when either end has no entry.
bool MapLayoutSourceRange(const std::unordered_map<uint64_t, uint64_t>& AMap, const THtmlTextSourceRange& ALayout,
                          THtmlTextSourceRange& ADocument);
// The description header; 105 bytes while every number has at most ten digits.
QString BuildCfHtmlHeader(int32_t AStartHtml, int32_t AEndHtml, int32_t AStartFragment, int32_t AEndFragment);
// Header and document (the source's style blocks in the head, the fragment between the
// StartFragment/EndFragment comments) as UTF-8; every offset counts UTF-8 bytes. The style
// blocks and the body of a whole-document copy come from the document preparation's readers
// (ExtractStyleBlocks, ExtractBodyInnerHtml), the one implementation of each.
QByteArray BuildCfHtmlPayload(const QString& AFragmentHtml, const QString& ASourceHtml);
// The HTML document a payload carries after its header (what text/html offers).
QByteArray CfHtmlDocumentOf(const QByteArray& APayload);

// Plain text and HTML onto the system clipboard; False when there is no clipboard.
bool WriteHtmlToClipboard(const QString& AFragmentHtml, const QString& APlainText, const QString& ASourceHtml);
// Empty text, HTML and the PNG onto the system clipboard; False without a clipboard or PNG.
bool WriteImageToClipboard(const QString& AFragmentHtml, const QString& ASourceHtml, const QByteArray& APngData);
// PNG bytes as a data URL, Base64 in lines of 76 characters separated by CR LF.
QString PngDataUrl(const QByteArray& APngData);

// What a copy puts on the clipboard: the plain text (no object characters), the HTML fragment
// and, for a selected image, its PNG.
struct THtmlClipboardContent {
  QString Text;
  QString FragmentHtml;
  QByteArray PngData;
};
// The fragment of ARange (node ids of that parse: see MapLayoutSourceRange) in a fresh parse of
// the document's HTML, accepted when it holds the selected text (ClipboardFragmentHoldsText);
// otherwise, as a last resort, the selected text is found again in that parse. Empty when
// neither gives a fragment.
QString SelectionClipboardFragment(const QString& ADocumentHtml, const THtmlTextSourceRange& ARange,
                                   const QString& ASelectedText);
// The same over a parse of that HTML the caller keeps (borrowed, only read; null: empty).
QString SelectionClipboardFragment(THtmlDomDocument* ADocument, const THtmlTextSourceRange& ARange,
                                   const QString& ASelectedText);
