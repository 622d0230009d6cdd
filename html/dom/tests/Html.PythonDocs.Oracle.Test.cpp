// Real pages: every HTML page of Debian's python3.11-doc parses to the tree npm parse5 builds;
// the unedited document gives back its file; one random edit per page (text, attribute,
// insertion, removal) serialises to HTML that parses back to the edited tree; the lean tree and
// the document agree on every node id they share.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/FvHtml.Serializer.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <random>

namespace {

const char* const kDocs = "/usr/share/doc/python3.11/html";

QStringList Pages()
{
  QStringList Out;
  QDirIterator It(QString::fromLatin1(kDocs), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) Out << It.next();
  // QDirIterator promises no order. The seeded generator is consumed page by page, so a sorted
  // list is what gives the same page the same edit on the next run.
  Out.sort();
  return Out;
}

// Lists ARoot and its descendants in document order, with a stack of its own instead of recursion.
// The pointers are borrowed from the tree and go stale once a node is removed.
std::vector<THtmlNode*> AllNodes(THtmlNode* ARoot)
{
  std::vector<THtmlNode*> Out;
  std::vector<THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    Out.push_back(N);
    // Pushed last to first, so that the first child is popped next. For children a, b the stack
    // takes b, then a, and a comes out first.
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out;
}

// Tests the ancestors of N, not N itself. Script and style hold text that isn't escaped, and a
// parser moves stray content of a table out in front of it, so an edit there could parse back to
// another tree.
bool InsideRawText(const THtmlNode* N)
{
  for (const THtmlNode* P = N->Parent; P; P = P->Parent)
    if (P->Kind == hnElement && (P->Namespace != hnsHtml || P->TagName == u"script" || P->TagName == u"style" ||
                                 P->TagName == u"title" || P->TagName == u"textarea" || P->TagName == u"pre" ||
                                 P->TagName == u"head" || P->TagName == u"table"))
      return true;
  return false;
}

// One edit the editing model could make; returns what it did.
QString EditOnce(THtmlDomDocument& ADoc, std::mt19937& ARandom)
{
  std::vector<THtmlNode*> Texts, Elements;
  for (THtmlNode* N : AllNodes(ADoc.Root())) {
    if (InsideRawText(N)) continue;
    if (N->Kind == hnText && !N->Text.trimmed().isEmpty()) Texts.push_back(N);
    // A void element can't hold the inserted span, and html, head and body are recreated by the
    // parser when their tags are gone, so removing one would not survive the round trip.
    if (N->Kind == hnElement && N->Namespace == hnsHtml && !N->SourceOpenToken.isEmpty() &&
        !IsVoidElement(N->TagName) && N->TagName != u"html" && N->TagName != u"body" && N->TagName != u"head")
      Elements.push_back(N);
  }
  // The empty string tells the caller that nothing was edited. It also keeps the modulo below from
  // dividing by zero.
  if (Texts.empty() || Elements.empty()) return QString();
  switch (ARandom() % 4) {
  case 0: {
    THtmlNode* T = Texts[ARandom() % Texts.size()];
    // The angle brackets, ampersand and quotes make the serializer escape; written raw, "<text>"
    // would come back as an element.
    T->Text = QStringLiteral("edited <text> & \"more\" ") + T->Text;
    T->SyntaxModified = true;
    ADoc.MarkModified();
    return QStringLiteral("text");
  }
  case 1: {
    THtmlNode* E = Elements[ARandom() % Elements.size()];
    E->Attributes.push_back({QStringLiteral("data-edit"), QStringLiteral("a\"b&c")});
    E->SyntaxModified = true;
    ADoc.MarkModified();
    return QStringLiteral("attribute on ") + E->TagName;
  }
  case 2: {
    THtmlNode* E = Elements[ARandom() % Elements.size()];
    auto Span = std::make_unique<THtmlNode>(hnElement);
    Span->TagName = QStringLiteral("span");
    Span->SyntaxModified = true;
    auto Text = std::make_unique<THtmlNode>(hnText);
    Text->Text = QStringLiteral("new");
    Text->SyntaxModified = true;
    Span->AppendChild(std::move(Text));
    // Span is empty after the move, so the ids are assigned through the raw pointer that
    // AppendChild returns; the tree owns the node now.
    THtmlNode* S = E->AppendChild(std::move(Span));
    ADoc.AssignNodeIds(S);
    ADoc.MarkModified();
    return QStringLiteral("insertion into ") + E->TagName;
  }
  default: {
    THtmlNode* E = Elements[ARandom() % Elements.size()];
    // Copied before the removal, since E may not outlive its place in the parent's list.
    const QString Tag = E->TagName;
    E->Parent->RemoveChild(E);
    ADoc.MarkModified();
    return QStringLiteral("removal of ") + Tag;
  }
  }
}

// Adjacent text nodes become one, as they do when HTML is parsed (a removal can leave two
// texts side by side).
void MergeAdjacentTexts(THtmlNode* ARoot)
{
  // Each parent merges its children before they are visited, so no merged node is visited.
  std::vector<THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    auto& C = N->Children;
    // The index stays put after a merge, so longer runs collapse too: with texts a, b, c, b joins
    // a at I = 1, c slides down to index 1 and joins as well, leaving "abc".
    for (size_t I = 1; I < C.size();) {
      if (C[I]->Kind == C[I - 1]->Kind && (C[I]->Kind == hnText || C[I]->Kind == hnRawText)) {
        C[I - 1]->Text += C[I]->Text;
        C.erase(C.begin() + qsizetype(I));
      } else {
        ++I;
      }
    }
    for (auto& Child : C) Stack.push_back(Child.get());
  }
}

TEST(HtmlPythonDocsOracle, TreesSourceEditsAndIds)
{
  if (!QFile::exists(QString::fromLatin1(kDocs))) {
    if (FvTestStrict()) FAIL() << "needs Debian python3.11-doc";
    GTEST_SKIP() << "needs Debian python3.11-doc";
  }
  FV_REQUIRE_TOOL("node");
  const QString Npm = FvTestNpmRoot();
  if (!QFile::exists(Npm + QStringLiteral("/parse5/package.json"))) {
    if (FvTestStrict()) FAIL() << "needs npm parse5";
    GTEST_SKIP() << "needs npm parse5";
  }
  const QStringList Files = Pages();
  ASSERT_GT(Files.size(), 300);
  QProcess Node;
  Node.start(QStringLiteral("node"), QStringList{QStringLiteral(FV_SOURCE_DIR "/html/dom/tests/data/parse5-tree.mjs"), Npm} + Files);
  ASSERT_TRUE(Node.waitForFinished(300000));
  ASSERT_EQ(Node.exitCode(), 0) << Node.readAllStandardError().constData();
  // A marker at the very end of the output leaves an empty last piece, so there may be more pieces
  // than pages; fewer would put the indexing below out of range.
  const QStringList Expected = QString::fromUtf8(Node.readAllStandardOutput()).split(QStringLiteral("#end\n"));
  ASSERT_GE(Expected.size(), Files.size());

  int TreeMisses = 0, SourceMisses = 0, EditMisses = 0, IdMisses = 0;
  std::mt19937 Random(125);
  for (qsizetype I = 0; I < Files.size(); ++I) {
    QFile F(Files[I]);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Html = QString::fromUtf8(F.readAll());
    const QString Name = Files[I].mid(int(strlen(kDocs)) + 1);
    auto Doc = THtmlDomDocument::Parse(Html);
    if (HtmlTreeToTestFormat(*Doc->Root()) != Expected[I]) {
      ++TreeMisses;
      ADD_FAILURE() << "tree differs from parse5: " << qPrintable(Name);
    }
    if (Doc->ToHtml() != Html) {
      ++SourceMisses;
      ADD_FAILURE() << "source not given back: " << qPrintable(Name);
    }
    const auto Lean = ParseHtmlTree(Html);
    for (THtmlNode* L : AllNodes(Lean.get())) {
      // An id of 0 counts as none and isn't looked up. The loop stops at a page's first mismatch,
      // so IdMisses counts pages, not nodes.
      if (L->NodeId == 0) continue;
      const THtmlNode* D = Doc->FindNodeById(L->NodeId);
      if (!D || D->Kind != L->Kind || D->TagName != L->TagName) {
        ++IdMisses;
        ADD_FAILURE() << "id " << L->NodeId << " differs in " << qPrintable(Name);
        break;
      }
    }
    const QString Edit = EditOnce(*Doc, Random);
    if (Edit.isEmpty()) continue;
    // Written before the merge below, which rewrites Text and erases nodes without marking
    // anything modified. The merged tree serves just for the comparison.
    const QString Written = Doc->ToHtml();
    const auto Again = ParseHtmlNodes(Written, true);
    MergeAdjacentTexts(Doc->Root());
    if (HtmlTreeToTestFormat(*Again) != HtmlTreeToTestFormat(*Doc->Root())) {
      ++EditMisses;
      ADD_FAILURE() << "after " << qPrintable(Edit) << " the written page parses differently: " << qPrintable(Name);
    }
  }
  std::printf("python3.11-doc: %lld pages; tree misses %d, source misses %d, edit misses %d, id misses %d\n",
              static_cast<long long>(Files.size()), TreeMisses, SourceMisses, EditMisses, IdMisses);
}

}  // namespace
