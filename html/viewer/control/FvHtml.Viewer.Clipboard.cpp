/*
 * Turns a selection into clipboard data. Its text is looked up in a source text built from the
 * parsed document, where each character remembers the node and offsets it came from; the range
 * found this way is serialised to an HTML fragment, which is wrapped in the CF_HTML layout with
 * its byte offsets. The viewport methods at the end read the selected text or image from the
 * selection tokens, and a copy offers the text to the owning viewer before writing it as plain
 * text. Source text and character list share their indexes, so both must grow together.
 */
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"

#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Selection.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include "html/dom/FvHtml.EditorFragments.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/load/FvHtml.PrepareText.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace {

// Tag names are compared without regard to case; text, comments and other non-elements never
// match.
bool TagIn(const THtmlNode* ANode, std::initializer_list<QStringView> ATags)
{
  if (ANode->Kind != hnElement) return false;
  return std::ranges::any_of(ATags, [&](QStringView T) { return ANode->TagName.compare(T, Qt::CaseInsensitive) == 0; });
}

// These elements put a line break before and after their text in the source text.
bool IsClipboardBlock(const THtmlNode* ANode)
{
  return TagIn(ANode, {u"address", u"article", u"aside", u"blockquote", u"dd", u"div", u"dl", u"dt", u"fieldset",
                       u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
                       u"header", u"hgroup", u"hr", u"li", u"main", u"nav", u"ol", u"p", u"pre", u"section",
                       u"table", u"tbody", u"td", u"tfoot", u"th", u"thead", u"tr", u"ul"});
}

// Elements whose content is not part of the readable text; both tree walks skip them together with
// their children.
bool IsHeadOnly(const THtmlNode* ANode)
{
  return TagIn(ANode, {u"head", u"style", u"script", u"title", u"meta", u"link", u"base", u"template", u"noscript"});
}

// Collects the text and holds line breaks back: a break is only noted, and written as CR LF once
// more content follows. Several breaks in a row thus become one, and none stands at the start or
// end. Two paragraphs "a" and "b" give a, CR, LF, b.
struct TBuilder {
  QString& Text;
  std::vector<THtmlClipboardSourceCharacter>* Chars;  // null: the text alone
  bool PendingBreak = false;
  // Node and end offset of the last content written; a line break uses them as its start position.
  uint64_t LastNode = 0;
  int32_t LastCount = 0;

  void MarkBreak()
  {
    if (!Text.isEmpty()) PendingBreak = true;
  }
  void Flush(uint64_t ANextNode)
  {
    if (!PendingBreak || Text.isEmpty()) return;
    for (QChar C : {QChar(u'\r'), QChar(u'\n')}) {
      Text.append(C);
      // Both characters of a break run from the end of the content before to the start of the
      // content after, so a range that starts or ends on a break still names real nodes.
      if (Chars) Chars->push_back({LastNode, LastCount, ANextNode, 0});
    }
    PendingBreak = false;
  }
};

// isSpace also covers the no-break space, so such blanks are folded and skipped like ordinary
// ones.
bool IsWhite(QChar AChar) { return AChar.isSpace(); }

// False only when there is no document or no root; a document without text succeeds with an empty
// string. Pass null for the characters to skip the position list.
bool BuildSourceText(const THtmlDomDocument* ADocument, QString& AText,
                     std::vector<THtmlClipboardSourceCharacter>* ACharacters)
{
  AText.clear();
  if (ACharacters) ACharacters->clear();
  if (!ADocument || !ADocument->Root()) return false;
  TBuilder B{AText, ACharacters};
  // Iterative, for trees of any depth: a frame is a node and the text length when it was entered.
  struct TFrame {
    const THtmlNode* Node;
    qsizetype Entered;
    bool Leaving;
  };
  std::vector<TFrame> Stack{{ADocument->Root(), 0, false}};
  while (!Stack.empty()) {
    const TFrame F = Stack.back();
    Stack.pop_back();
    const THtmlNode* N = F.Node;
    if (F.Leaving) {
      // Only a block that added text asks for a break behind it.
      if (AText.size() > F.Entered) B.MarkBreak();
      continue;
    }
    if (N->Kind == hnText) {
      // Has to come before Flush: an empty text node would otherwise use up the pending break and
      // become its end position.
      if (N->Text.isEmpty()) continue;
      B.Flush(N->NodeId);
      // One entry per UTF-16 unit, the end offset exclusive: in node 7 with the text "abc", the b
      // becomes 7,1 to 7,2.
      if (ACharacters)
        for (qsizetype I = 0; I < N->Text.size(); ++I)
          ACharacters->push_back({N->NodeId, int32_t(I), N->NodeId, int32_t(I + 1)});
      AText.append(N->Text);
      B.LastNode = N->NodeId;
      B.LastCount = int32_t(N->Text.size());
      continue;
    }
    if (N->Kind == hnComment || N->Kind == hnDoctype || N->Kind == hnRawText) continue;
    if (N->Kind == hnElement && IsHeadOnly(N)) {
      // The skipped element still separates the text on its two sides.
      B.MarkBreak();
      continue;
    }
    if (N->Kind == hnElement && IsEditableAtomNode(N)) {
      if (TagIn(N, {u"br", u"hr"})) {
        B.MarkBreak();
        continue;
      }
      // Other atoms, such as an image, stand as one placeholder character that covers offsets 0 to
      // 1 of their node.
      B.Flush(N->NodeId);
      AText.append(kHtmlObjectReplacementChar);
      if (ACharacters) ACharacters->push_back({N->NodeId, 0, N->NodeId, 1});
      B.LastNode = N->NodeId;
      B.LastCount = 1;
      continue;
    }
    const bool block = N->Kind == hnElement && IsClipboardBlock(N);
    if (block) {
      B.MarkBreak();
      // Pushed before the children and therefore popped after the last of them, when the text
      // length shows whether the block held anything.
      Stack.push_back({N, AText.size(), true});
    }
    // Pushed in reverse so that the first child is popped first and the text comes out in document
    // order.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back({N->Children[I].get(), 0, false});
  }
  return true;
}

}  // namespace

bool BuildClipboardSourceText(const THtmlDomDocument* ADocument, QString& AText,
                              std::vector<THtmlClipboardSourceCharacter>& ACharacters)
{
  return BuildSourceText(ADocument, AText, &ACharacters);
}

// Folds each run of white space into one space and drops it at both ends. AMap holds, for each
// character of the result, its index in AText; a folded space points to the start of its run. Two
// blanks, a, blank, tab, blank, b become "a b" with the map 2, 3, 6.
QString NormalizeClipboardTextWithMap(const QString& AText, std::vector<int32_t>& AMap)
{
  AMap.clear();
  QString Out;
  Out.reserve(AText.size());
  qsizetype I = 0;
  while (I < AText.size() && IsWhite(AText[I])) ++I;
  while (I < AText.size()) {
    if (IsWhite(AText[I])) {
      const qsizetype RunStart = I;
      while (I < AText.size() && IsWhite(AText[I])) ++I;
      if (I == AText.size()) break;  // trailing white space
      Out.append(u' ');
      AMap.push_back(int32_t(RunStart));
      continue;
    }
    Out.append(AText[I]);
    AMap.push_back(int32_t(I));
    ++I;
  }
  return Out;
}

QString NormalizeClipboardText(const QString& AText)
{
  std::vector<int32_t> Map;
  return NormalizeClipboardTextWithMap(AText, Map);
}

// Stricter than ClipboardFragmentHoldsText: the amount of white space does not matter but its
// presence does, so "a b" and "ab" differ here and agree there.
bool ClipboardFragmentMatchesText(const QString& AFragmentHtml, const QString& ASelectedText)
{
  const std::unique_ptr<THtmlDomDocument> Doc = ParseHtmlDocument(AFragmentHtml);
  if (!Doc) return false;
  // The text alone: a fragment as large as the document needs no position per character.
  QString Text;
  if (!BuildSourceText(Doc.get(), Text, nullptr)) return false;
  return NormalizeClipboardText(Text) == NormalizeClipboardText(ASelectedText);
}

bool ClipboardFragmentHoldsText(const QString& AFragmentHtml, const QString& ASelectedText)
{
  const std::unique_ptr<THtmlDomDocument> Doc = ParseHtmlDocument(AFragmentHtml);
  if (!Doc || !Doc->Root()) return false;
  // The characters the source text would hold, compared with the selection as the walk meets
  // them, white space left out on both sides: every copy checks its fragment, and building both
  // texts cost as much as the parse. Breaks are white space, so only text and atoms count.
  const QChar* Want = ASelectedText.constData();
  const QChar* const WantEnd = Want + ASelectedText.size();
  const auto Take = [&](QChar AChar) {
    // White space in the fragment is accepted without moving on in the selection; blanks in the
    // selection are passed over just before a comparison.
    if (IsWhite(AChar)) return true;
    while (Want != WantEnd && IsWhite(*Want)) ++Want;
    // Fails when the fragment holds more than the selection as well as when a character differs.
    if (Want == WantEnd || *Want != AChar) return false;
    ++Want;
    return true;
  };
  // Must skip and count the same nodes as BuildSourceText; a change to the rules in one walk has
  // to be made in the other.
  std::vector<const THtmlNode*> Stack{Doc->Root()};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnText) {
      for (const QChar C : N->Text)
        if (!Take(C)) return false;
      continue;
    }
    if (N->Kind == hnComment || N->Kind == hnDoctype || N->Kind == hnRawText) continue;
    if (N->Kind == hnElement && IsHeadOnly(N)) continue;
    if (N->Kind == hnElement && IsEditableAtomNode(N)) {
      if (!TagIn(N, {u"br", u"hr"}) && !Take(kHtmlObjectReplacementChar)) return false;
      continue;
    }
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  while (Want != WantEnd && IsWhite(*Want)) ++Want;
  // The selection must be used up too: a fragment that holds only its beginning is refused.
  return Want == WantEnd;
}

// Looks for the exact text first and then for the text with white space folded on both sides.
// Either way the first occurrence is taken, so repeated text resolves to its earliest place.
// ARange stays empty on failure.
bool TryFindClipboardTextRange(const THtmlDomDocument* ADocument, const QString& ASelectedText,
                               THtmlTextSourceRange& ARange)
{
  ARange = {};
  QString Text;
  std::vector<THtmlClipboardSourceCharacter> Chars;
  if (!BuildClipboardSourceText(ADocument, Text, Chars) || qsizetype(Chars.size()) != Text.size()) return false;
  qsizetype First = -1;
  qsizetype Last = -1;
  if (!ASelectedText.isEmpty()) {
    const qsizetype At = Text.indexOf(ASelectedText, 0, Qt::CaseSensitive);
    if (At >= 0) {
      First = At;
      Last = At + ASelectedText.size() - 1;
    }
  }
  if (First < 0) {
    std::vector<int32_t> Map;
    const QString Normal = NormalizeClipboardTextWithMap(Text, Map);
    const QString Wanted = NormalizeClipboardText(ASelectedText);
    if (Wanted.isEmpty()) return false;
    const qsizetype At = Normal.indexOf(Wanted, 0, Qt::CaseSensitive);
    if (At < 0) return false;
    // The map leads from the folded text back to the source text. Looking for "a b" in "x a  b",
    // with two blanks before the b, finds it at 2 in the folded text; the map 0, 1, 2, 3, 5 then
    // gives First 2 and Last 5.
    First = Map[size_t(At)];
    Last = Map[size_t(At + Wanted.size() - 1)];
  }
  if (First < 0 || First > Last || Last > qsizetype(Chars.size()) - 1) return false;
  const THtmlClipboardSourceCharacter& A = Chars[size_t(First)];
  const THtmlClipboardSourceCharacter& Z = Chars[size_t(Last)];
  // Start of the first character and end of the last one, so the end of the range is exclusive.
  ARange = {A.StartNodeId, A.StartOffset, Z.EndNodeId, Z.EndOffset};
  // Node id 0 stands for no source node, and a range with such an end cannot be serialised.
  if (ARange.StartNodeId == 0 || ARange.EndNodeId == 0) {
    ARange = {};
    return false;
  }
  return true;
}

// Maps the ids that layout markers carry to the node ids of this tree. An element is named by its
// attribute, a text node by a comment directly before it; a node without a marker is entered under
// its own id.
std::unordered_map<uint64_t, uint64_t> BuildLayoutSourceIdMap(const THtmlNode* ARoot)
{
  static const QString kTextPrefix = QStringLiteral("ombmail-layout-text-source-id=");
  std::unordered_map<uint64_t, uint64_t> Named, Own;
  if (!ARoot) return Named;
  const auto ParseId = [](QStringView AText) {
    bool Ok = false;
    const uint64_t Id = AText.trimmed().toULongLong(&Ok);
    // Text that is not a number gives 0, which is treated below as no marker at all.
    return Ok ? Id : 0;
  };
  // Each node travels with the sibling before it: no parent's children are searched.
  std::vector<std::pair<const THtmlNode*, const THtmlNode*>> Stack{{ARoot, nullptr}};
  while (!Stack.empty()) {
    const auto [N, Before] = Stack.back();
    Stack.pop_back();
    uint64_t Id = 0;
    if (N->Kind == hnText && Before && Before->Kind == hnComment) {
      const QString T = Before->Text.trimmed();
      if (T.startsWith(kTextPrefix)) Id = ParseId(QStringView(T).mid(kTextPrefix.size()));
    } else if (N->Kind == hnElement) {
      Id = ParseId(N->Attr(u"data-omb-layout-source-id"));
    }
    // emplace keeps the first entry, so when an id occurs twice the earlier node in document order
    // wins. A node with a marker is not entered under its own id as well.
    if (Id != 0)
      Named.emplace(Id, N->NodeId);
    else if (N->NodeId != 0)
      Own.emplace(N->NodeId, N->NodeId);
    for (size_t I = N->Children.size(); I-- > 0;)
      Stack.push_back({N->Children[I].get(), I > 0 ? N->Children[I - 1].get() : nullptr});
  }
  // A named id wins over a node's own id of the same value.
  Named.merge(Own);
  return Named;
}

// Translates only the node ids; the text offsets are carried over unchanged. If either end is zero
// or not in the map, the result is false and ADocument is empty.
bool MapLayoutSourceRange(const std::unordered_map<uint64_t, uint64_t>& AMap, const THtmlTextSourceRange& ALayout,
                          THtmlTextSourceRange& ADocument)
{
  ADocument = {};
  const auto Start = AMap.find(ALayout.StartNodeId), End = AMap.find(ALayout.EndNodeId);
  if (ALayout.StartNodeId == 0 || ALayout.EndNodeId == 0 || Start == AMap.end() || End == AMap.end()) return false;
  ADocument = {Start->second, ALayout.StartTextOffset, End->second, ALayout.EndTextOffset};
  return true;
}

QString BuildCfHtmlHeader(int32_t AStartHtml, int32_t AEndHtml, int32_t AStartFragment, int32_t AEndFragment)
{
  // Ten digits with leading zeros keep the header the same length for any offset that is not
  // negative; BuildCfHtmlPayload relies on this.
  return QStringLiteral("Version:1.0\r\n") + QString::asprintf("StartHTML:%.10d\r\n", AStartHtml) +
         QString::asprintf("EndHTML:%.10d\r\n", AEndHtml) + QString::asprintf("StartFragment:%.10d\r\n", AStartFragment) +
         QString::asprintf("EndFragment:%.10d\r\n", AEndFragment);
}

QByteArray BuildCfHtmlPayload(const QString& AFragmentHtml, const QString& ASourceHtml)
{
  // The offsets in the header count bytes, so the parts are turned into UTF-8 before they are
  // measured.
  const QByteArray Prefix = (QStringLiteral("<html><head>") + ExtractStyleBlocks(ASourceHtml) +
                             QStringLiteral("</head><body><!--StartFragment-->"))
                                .toUtf8();
  const QByteArray Fragment = AFragmentHtml.toUtf8();
  const QByteArray Document = Prefix + Fragment + QByteArrayLiteral("<!--EndFragment--></body></html>");
  // Measured with zeros, as the real offsets depend on this length: 105 bytes. With a prefix of 45
  // and a fragment of 20 bytes, the document starts at 105 and the fragment runs from 150 to 170.
  const auto H = int32_t(BuildCfHtmlHeader(0, 0, 0, 0).toUtf8().size());
  const auto P = int32_t(Prefix.size());
  const auto L = int32_t(Fragment.size());
  const auto D = int32_t(Document.size());
  return BuildCfHtmlHeader(H, H + D, H + P, H + P + L).toUtf8() + Document;
}

// Cuts the header off again by reading the offset it states. A missing label, an unreadable number
// or an offset beyond the data gives an empty array.
QByteArray CfHtmlDocumentOf(const QByteArray& APayload)
{
  const qsizetype At = APayload.indexOf("StartHTML:");
  if (At < 0) return {};
  bool Ok = false;
  // The label is 10 characters long, and the number after it has 10 digits.
  const qsizetype Start = APayload.mid(At + 10, 10).toLongLong(&Ok);
  return Ok && Start >= 0 && Start <= APayload.size() ? APayload.mid(Start) : QByteArray();
}

QString PngDataUrl(const QByteArray& APngData)
{
  const QByteArray B64 = APngData.toBase64();
  QByteArray Lines;
  // Breaks the Base64 text into lines of 76 characters with none after the last: 100 characters
  // become lines of 76 and 24.
  for (qsizetype I = 0; I < B64.size(); I += 76) {
    if (I > 0) Lines += "\r\n";
    Lines += B64.mid(I, 76);
  }
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Lines);
}

namespace {

QClipboard* SystemClipboard()
{
  // A program with only a QCoreApplication, or with no application object, has no clipboard; the
  // writers then return false.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

bool WriteHtmlToClipboard(const QString& AFragmentHtml, const QString& APlainText, const QString& ASourceHtml)
{
  QClipboard* Clipboard = SystemClipboard();
  if (!Clipboard) return false;
  auto* Data = new QMimeData;
  Data->setText(APlainText);
  // text/html in QMimeData is a bare document, so the CF_HTML header is removed; the fragment
  // markers inside the document remain.
  Data->setData(QStringLiteral("text/html"), CfHtmlDocumentOf(BuildCfHtmlPayload(AFragmentHtml, ASourceHtml)));
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  Clipboard->setMimeData(Data);
  return true;
}

bool WriteImageToClipboard(const QString& AFragmentHtml, const QString& ASourceHtml, const QByteArray& APngData)
{
  QClipboard* Clipboard = SystemClipboard();
  if (!Clipboard || APngData.isEmpty()) return false;
  auto* Data = new QMimeData;
  Data->setText(QString());
  Data->setData(QStringLiteral("text/html"), CfHtmlDocumentOf(BuildCfHtmlPayload(AFragmentHtml, ASourceHtml)));
  Data->setData(QStringLiteral("image/png"), APngData);
  // All formats go in one object because setMimeData replaces the whole clipboard content; a
  // second call would drop the first format.
  Clipboard->setMimeData(Data);
  return true;
}

QString SelectionClipboardFragment(THtmlDomDocument* ADocument, const THtmlTextSourceRange& ARange,
                                   const QString& ASelectedText)
{
  if (!ADocument) return {};
  try {
    QString Fragment;
    // The selection's own range comes first, but its fragment counts only if it holds the selected
    // text. If the ids belong to other content, the text search below takes over.
    if (ARange.StartNodeId != 0 && ARange.EndNodeId != 0 &&
        SerializeEditorRangeFragmentById(*ADocument, ARange.StartNodeId, ARange.StartTextOffset, ARange.EndNodeId,
                                         ARange.EndTextOffset, Fragment, false) &&
        ClipboardFragmentHoldsText(Fragment, ASelectedText))
      return Fragment;
    THtmlTextSourceRange Found;
    // Not compared again, since this range was found through the text itself.
    if (TryFindClipboardTextRange(ADocument, ASelectedText, Found) &&
        SerializeEditorRangeFragmentById(*ADocument, Found.StartNodeId, Found.StartTextOffset, Found.EndNodeId,
                                         Found.EndTextOffset, Fragment, false))
      return Fragment;
  } catch (const std::exception&) {
    // A range the serialiser refuses has no fragment; the copy stays plain text.
  }
  return {};
}

QString SelectionClipboardFragment(const QString& ADocumentHtml, const THtmlTextSourceRange& ARange,
                                   const QString& ASelectedText)
{
  std::unique_ptr<THtmlDomDocument> Doc;
  try {
    Doc = THtmlDomDocument::Parse(ADocumentHtml);
  } catch (const std::exception&) {
    // A document the parser refuses has no fragment; the copy stays plain text.
  }
  // After a failed parse the pointer is null, and the other overload answers that with an empty
  // fragment.
  return SelectionClipboardFragment(Doc.get(), ARange, ASelectedText);
}

// ---- Viewport side ----

namespace {

// 16 MiB, compared with the PNG bytes; the data URL made from them is about a third longer.
constexpr qsizetype kMaxClipboardPngBytes = 16 * 1024 * 1024;

THtmlViewer* ClipboardOwner(QWidget* AViewport) { return dynamic_cast<THtmlViewer*>(AViewport->parentWidget()); }

}  // namespace

bool THtmlViewerViewport::TryGetSelectedImageClipboardData(QString& ADataUrl, QByteArray& APngData)
{
  // Cleared at once and filled only after the last test, so both outputs are empty whenever the
  // result is false.
  ADataUrl.clear();
  APngData.clear();
  EnsureSelectionTokens();
  uint64_t NodeId = 0;
  QRectF Bounds;
  if (!TryGetSelectedImageToken(FSelectionState.Tokens, FSelectionState.Selection, NodeId, Bounds)) return false;
  // The lookup above gives only the node id and bounds, so the token is searched again for its
  // image address.
  const auto It = std::ranges::find_if(FSelectionState.Tokens, [&](const THtmlSelectableTextToken& T) {
    return T.IsImage && T.SourceNodeId == NodeId;
  });
  if (It == FSelectionState.Tokens.end() || It->ImageUrl.isEmpty()) return false;
  // Only a decoded image is copied; a copy never starts a load.
  QImage Bitmap;
  if (!TryGetCachedBitmap(It->ImageUrl, Bitmap) || Bitmap.isNull()) return false;
  QByteArray Png;
  QBuffer Stream(&Png);
  if (!Stream.open(QIODevice::WriteOnly) || !Bitmap.save(&Stream, "PNG")) return false;
  if (Png.isEmpty() || Png.size() > kMaxClipboardPngBytes) return false;
  APngData = Png;
  ADataUrl = PngDataUrl(Png);
  return true;
}

void THtmlViewerViewport::CopySelectionToClipboard()
{
  EnsureSelectionTokens();
  const THtmlTextSelection& S = FSelectionState.Selection;
  // Nothing selected leaves the clipboard as it was.
  if (!IsSelectionValid(S, qsizetype(FSelectionState.Tokens.size())) || IsSelectionCollapsed(S)) return;
  const QString Selected = GetSelectedText();
  if (THtmlViewer* Viewer = ClipboardOwner(this)) {
    THtmlTextSourceRange Range;
    // A selection without a source position is still offered to the viewer, with a default range;
    // the selected text alone may be enough for it.
    if (!TryGetSelectionSourceRange(Range)) Range = THtmlTextSourceRange{};
    bool Handled = false;
    Viewer->DoCopySelectionToClipboard(Range, Selected, Handled);
    if (Handled) return;
  }
  // Reached without a viewer, or when the viewer did not handle the copy: only plain text is
  // written, and an empty text does not replace what the clipboard holds.
  const QString Text = SelectionClipboardText(Selected);
  QClipboard* Clipboard = SystemClipboard();
  if (!Text.isEmpty() && Clipboard) Clipboard->setText(Text);
}
