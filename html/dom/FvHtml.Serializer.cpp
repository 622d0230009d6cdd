#include "html/dom/FvHtml.Serializer.h"

#include "html/dom/FvHtml.Parser.h"

#include <cstring>
#include <vector>

namespace {

struct TWriter {
  bool ForExport = false;
  bool ForDocumentExport = false;
  uint64_t SpanId = 0;
  qsizetype SpanStart = -1;
  qsizetype SpanLength = 0;
  QString Out;
};

// Appends AText in line while the output has room: an unchanged page is written as millions
// of short source tokens, and each library append costs more than its copy.
[[gnu::always_inline]] inline void Put(QString& AOut, QStringView AText)
{
  const qsizetype N = AText.size();
  QString::DataPointer& D = AOut.data_ptr();
  // Room for the text and the terminating NUL, in a buffer this string alone holds.
  if (N > 0 && D.d_ptr() && !D.needsDetach() && D.freeSpaceAtEnd() > N) {
    char16_t* P = D.data() + D.size;
    std::memcpy(P, AText.utf16(), size_t(N) * sizeof(char16_t));
    P[N] = 0;
    D.size += N;
    return;
  }
  AOut.append(AText);
}

bool IsRawTextParent(const THtmlNode* P)
{
  if (!P || P->Kind != hnElement || P->Namespace != hnsHtml) return false;
  static const QStringView kRaw[] = {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext"};
  for (QStringView R : kRaw)
    if (P->TagName == R) return true;
  return false;
}

// Raw text written from fields must not end its element early: "</tag" (any case) inside it
// becomes "<\/tag", which the parser reads as text and scripts and style sheets read as "</tag".
QString BreakEndTags(const QString& AText, const QString& ATag)
{
  if (!AText.contains(u"</")) return AText;
  QString Out;
  Out.reserve(AText.size() + 8);
  for (qsizetype I = 0; I < AText.size(); ++I) {
    if (AText[I] == u'<' && I + 1 < AText.size() && AText[I + 1] == u'/' &&
        HtmlSameText(QStringView(AText).mid(I + 2, ATag.size()), ATag)) {
      Out += QLatin1String("<\\/");
      ++I;
      continue;
    }
    Out += AText[I];
  }
  return Out;
}

bool Rebuilt(const THtmlNode& N)
{
  if (N.SyntaxModified) return true;
  return N.Kind == hnElement ? N.SourceOpenToken.isEmpty() : N.SourceText.isEmpty();
}

// An element the parser implied writes no start tag in the plain form while unchanged.
bool ImpliedInPlainForm(const TWriter& W, const THtmlNode& N)
{
  return !(W.ForExport || W.ForDocumentExport) && !N.SyntaxModified && N.SourceOpenToken.isEmpty();
}

// The parser drops a line feed right after the start tag of these, so a text that starts with
// one needs another in front (as browsers serialise it).
bool DropsLeadingLineFeed(const THtmlNode& N)
{
  if (N.Namespace != hnsHtml || N.Children.empty()) return false;
  const THtmlNode& First = *N.Children.front();
  return First.Kind == hnText && First.Text.startsWith(u'\n') &&
         (N.TagName == u"pre" || N.TagName == u"textarea" || N.TagName == u"listing");
}

// Writes an element's start tag; false when the element is left out with its content.
bool WriteStart(TWriter& W, const THtmlNode& N)
{
  const bool Export = W.ForExport || W.ForDocumentExport;
  if (Export && (N.Attr(u"data-omb-editor-placeholder") == u"1" || N.Attr(u"data-omb-editor-scaffold") == u"1"))
    return false;
  const bool Implied = ImpliedInPlainForm(W, N);
  const bool RebuildStart = Rebuilt(N) || (Export && N.FindAttribute(u"data-omb-editor-list-source-tag"));
  if (Implied) {
  } else if (RebuildStart) {
    W.Out += u'<';
    W.Out += N.TagName;
    for (const THtmlAttribute& A : N.Attributes) {
      if (A.Name.isEmpty()) continue;
      if (Export && HtmlSameText(A.Name, u"data-omb-editor-list-source-tag")) continue;
      if (W.ForExport && !W.ForDocumentExport && A.Name.startsWith(QLatin1String("data-omb-object-"), Qt::CaseInsensitive))
        continue;
      W.Out += u' ';
      W.Out += A.Name;
      if (!A.Value.isEmpty()) {
        W.Out += QLatin1String("=\"");
        W.Out += EscapeHtmlAttribute(A.Value);
        W.Out += u'"';
      }
    }
    W.Out += u'>';
  } else {
    // Source tokens go in as copies: an empty output would else take the token's string, a
    // view into the parsed source, and growing it would copy the source before it.
    Put(W.Out, N.SourceOpenToken);
  }
  if (!Implied && DropsLeadingLineFeed(N)) W.Out += u'\n';
  return true;
}

void WriteEnd(TWriter& W, const THtmlNode& N)
{
  if (ImpliedInPlainForm(W, N)) {
    // An end tag the source wrote for an implied element ("</p>" with no paragraph open).
    Put(W.Out, N.SourceCloseToken);
    return;
  }
  if (N.SyntaxModified || N.SourceCloseToken.isEmpty()) {
    W.Out += QLatin1String("</");
    W.Out += N.TagName;
    W.Out += u'>';
  } else {
    Put(W.Out, N.SourceCloseToken);
  }
}

void WriteLeaf(TWriter& W, const THtmlNode& N)
{
  switch (N.Kind) {
  case hnText: {
    const qsizetype Start = W.Out.size();
    if (!Rebuilt(N)) Put(W.Out, N.SourceText);
    else if (IsRawTextParent(N.Parent)) W.Out += BreakEndTags(N.Text, N.Parent->TagName);
    else W.Out += EscapeHtmlText(N.Text);
    if (W.SpanId != 0 && N.NodeId == W.SpanId) {
      W.SpanStart = Start + 1;
      W.SpanLength = W.Out.size() - Start;
    }
    return;
  }
  case hnComment:
    if (Rebuilt(N)) W.Out += QLatin1String("<!--") + N.Text + QLatin1String("-->");
    else Put(W.Out, N.SourceText);
    return;
  case hnDoctype:
    if (Rebuilt(N)) W.Out += u'<' + N.Text + u'>';
    else Put(W.Out, N.SourceText);
    return;
  case hnRawText:
    if (!Rebuilt(N)) Put(W.Out, N.SourceText);
    else W.Out += N.Parent ? BreakEndTags(N.Text, N.Parent->TagName) : N.Text;
    return;
  default: return;
  }
}

// Iterative, so that trees deeper than the parser builds (edits can nest without limit) cannot
// exhaust the stack.
void Write(TWriter& W, const THtmlNode& ARoot)
{
  struct TStep {
    const THtmlNode* Node;
    bool Close;
  };
  std::vector<TStep> Stack{{&ARoot, false}};
  while (!Stack.empty()) {
    const TStep Step = Stack.back();
    Stack.pop_back();
    const THtmlNode& N = *Step.Node;
    if (Step.Close) {
      WriteEnd(W, N);
      continue;
    }
    if (N.Kind != hnDocument && N.Kind != hnElement) {
      WriteLeaf(W, N);
      continue;
    }
    if (N.Kind == hnElement) {
      if (!WriteStart(W, N)) continue;
      if (N.Namespace == hnsHtml && IsVoidElement(N.TagName)) continue;
      Stack.push_back({&N, true});
    }
    for (size_t I = N.Children.size(); I-- > 0;) Stack.push_back({N.Children[I].get(), false});
    if (N.Kind == hnElement && N.TemplateContent)
      for (size_t I = N.TemplateContent->Children.size(); I-- > 0;)
        Stack.push_back({N.TemplateContent->Children[I].get(), false});
  }
}

}  // namespace

QString EscapeHtmlText(const QString& AText)
{
  QString R = AText;
  R.replace(u'&', QLatin1String("&amp;"));
  R.replace(u'<', QLatin1String("&lt;"));
  R.replace(u'>', QLatin1String("&gt;"));
  return R;
}

QString EscapeHtmlAttribute(const QString& AText)
{
  return EscapeHtmlText(AText).replace(u'"', QLatin1String("&quot;"));
}

QString SerializeHtml(const THtmlNode* ANode, bool AForExport, bool AForDocumentExport)
{
  if (!ANode) return QString();
  TWriter W;
  W.ForExport = AForExport;
  W.ForDocumentExport = AForDocumentExport;
  Write(W, *ANode);
  return W.Out;
}

QString NodeToHtml(const THtmlNode* ANode)
{
  return SerializeHtml(ANode, false, false);
}

bool TryGetSerializedTextNodeSpan(const THtmlNode* ARoot, uint64_t ANodeId, QString& AHtml, int& AStart, int& ALength)
{
  AHtml.clear();
  AStart = 0;
  ALength = 0;
  if (!ARoot || ANodeId == 0) return false;
  TWriter W;
  W.SpanId = ANodeId;
  Write(W, *ARoot);
  if (W.SpanStart <= 0) return false;
  AHtml = W.Out;
  AStart = int(W.SpanStart);
  ALength = int(W.SpanLength);
  return AHtml.size() >= AStart + ALength - 1;
}
