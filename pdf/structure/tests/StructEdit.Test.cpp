// Edits of a tagged LibreOffice export, saved in full and judged by outside tools: qpdf --check
// accepts the file, pdfinfo -struct shows the change, and a checker over qpdf --json finds every
// marked-content id of the pages mapped by the parent tree to the element whose K names it.
// The real content canvas tags new text through the tree.
#include "StructOracle.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/testing/FvTestUtil.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kStructurePdf = QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/libreoffice/structure.pdf");
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// The objects of qpdf --json (version 2), by "N 0 R".
class TQpdfObjects {
public:
  // In version 2 "qpdf" holds an array of a header and the object map, so at(1) needs that second
  // item to be there. The page list is separate and keeps page order.
  explicit TQpdfObjects(const QByteArray& AJson)
  {
    const QJsonObject root = QJsonDocument::fromJson(AJson).object();
    const QJsonObject objects = root.value(u"qpdf").toArray().at(1).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      QString key = it.key();
      // Keys read "obj:12 0 R", references in values read "12 0 R". With the prefix cut, a
      // reference string is itself the key of its object; "trailer" has no prefix and stays.
      if (key.startsWith(u"obj:")) key = key.mid(4);
      FObjects.insert(key, it.value().toObject());
    }
    for (const QJsonValue& p : root.value(u"pages").toArray()) Pages << p.toObject().value(u"object").toString();
  }
  // The dictionary of an object (of a stream: its dictionary).
  QJsonObject Dict(const QString& ARef) const
  {
    const QJsonObject o = FObjects.value(ARef);
    if (o.contains(u"stream")) return o.value(u"stream").toObject().value(u"dict").toObject();
    return o.value(u"value").toObject();
  }
  QJsonValue Value(const QString& ARef) const { return FObjects.value(ARef).value(u"value"); }
  // A value, with a reference followed once.
  QJsonValue Resolve(const QJsonValue& AValue) const
  {
    // qpdf writes text strings with a "u:" or "b:" prefix and names with a slash, so a string
    // matching the whole pattern can only be a reference.
    static const QRegularExpression ref(QStringLiteral("^\\d+ \\d+ R$"));
    if (AValue.isString() && ref.match(AValue.toString()).hasMatch()) {
      const QJsonObject o = FObjects.value(AValue.toString());
      // An unknown reference gives an undefined value, which toArray() and toObject() turn into
      // empty ones, so callers can chain lookups without checking each step.
      return o.contains(u"stream") ? QJsonValue(o.value(u"stream").toObject().value(u"dict")) : o.value(u"value");
    }
    return AValue;
  }
  QByteArray StreamData(const QString& ARef) const
  {
    // Undoes only the base64 of the JSON. Filters such as Flate must already be gone, hence
    // --decode-level=generalized in the qpdf calls.
    return QByteArray::fromBase64(FObjects.value(ARef).value(u"stream").toObject().value(u"data").toString().toLatin1());
  }
  QStringList Pages;

private:
  QHash<QString, QJsonObject> FObjects;
};

// Flattens a number tree into AOut, going down through /Kids. The depth limit ends a chain of
// /Kids that leads back to itself. Of a key met twice, the last value stays.
void NumberTree(const TQpdfObjects& AObjects, const QJsonObject& ANode, QHash<int, QJsonValue>& AOut, int ADepth = 0)
{
  if (ADepth > 32) return;
  const QJsonArray nums = AObjects.Resolve(ANode.value(u"/Nums")).toArray();
  // Keys and values alternate: [0 "5 0 R" 4 "9 0 R"] gives 0 → "5 0 R" and 4 → "9 0 R", still
  // unresolved. A last key without a value is skipped.
  for (qsizetype i = 0; i + 1 < nums.size(); i += 2) AOut.insert(nums[i].toInt(), nums[i + 1]);
  for (const QJsonValue& kid : AObjects.Resolve(ANode.value(u"/Kids")).toArray())
    NumberTree(AObjects, AObjects.Resolve(kid).toObject(), AOut, ADepth + 1);
}

// Whether the element's K names MCID AMcid of the page APage.
bool KNames(const TQpdfObjects& AObjects, const QJsonObject& AElement, const QString& APage, int AMcid)
{
  QJsonValue k = AObjects.Resolve(AElement.value(u"/K"));
  // /K may be one kid or an array; a single one is wrapped so one loop serves both. A missing /K
  // becomes a null item, which matches nothing below.
  const QJsonArray items = k.isArray() ? k.toArray() : QJsonArray{k};
  const QString elementPage = AElement.value(u"/Pg").toString();
  for (const QJsonValue& raw : items) {
    const QJsonValue item = AObjects.Resolve(raw);
    if (item.isDouble() && item.toInt() == AMcid && elementPage == APage) return true;
    if (item.isObject()) {
      const QJsonObject mcr = item.toObject();
      const QString pg = mcr.contains(u"/Pg") ? mcr.value(u"/Pg").toString() : elementPage;
      // Child elements and object references have no /MCID, so they read as -1 and never equal a
      // content id. With /Stm the id counts inside another stream, such as a form, where the same
      // number means other content than on the page.
      if (mcr.value(u"/MCID").toInt(-1) == AMcid && pg == APage && !mcr.contains(u"/Stm")) return true;
    }
  }
  return false;
}

}  // namespace

// Every MCID shown in a page's content, mapped through the page's parent-tree entry to an
// element whose K names it; an empty list when all agree. MCIDs without an entry (null: content
// whose element was removed) are counted in AUnmapped.
QStringList ParentTreeProblems(const QByteArray& AQpdfJson, int* AUnmapped = nullptr)
{
  if (AUnmapped) *AUnmapped = 0;
  QStringList problems;
  const TQpdfObjects objects(AQpdfJson);
  const QJsonObject trailer = objects.Value(QStringLiteral("trailer")).toObject();
  const QJsonObject catalog = objects.Resolve(trailer.value(u"/Root")).toObject();
  const QJsonObject root = objects.Resolve(catalog.value(u"/StructTreeRoot")).toObject();
  QHash<int, QJsonValue> parents;
  NumberTree(objects, objects.Resolve(root.value(u"/ParentTree")).toObject(), parents);
  static const QRegularExpression mcidRe(QStringLiteral("/MCID\\s+(\\d+)"));
  for (const QString& page : objects.Pages) {
    const QJsonObject dict = objects.Dict(page);
    QByteArray content;
    const QJsonValue contents = dict.value(u"/Contents");
    // /Contents is one reference or an array. The line break keeps the last token of a stream
    // apart from the first of the next.
    for (const QJsonValue& c : contents.isArray() ? contents.toArray() : QJsonArray{contents})
      content += objects.StreamData(c.toString()) + '\n';
    const int key = dict.value(u"/StructParents").toInt(-1);
    const QJsonArray list = objects.Resolve(parents.value(key)).toArray();
    for (auto it = mcidRe.globalMatch(QString::fromLatin1(content)); it.hasNext();) {
      const int mcid = it.next().captured(1).toInt();
      // With the list ["8 0 R", null], id 0 goes on to the check of its element, while ids 1 and 7
      // have no owner. Those two are counted when the caller passed AUnmapped and are problems
      // when it did not. A page without /StructParents always yields problems.
      if (key < 0 || mcid >= list.size() || !list[mcid].isString()) {
        if (AUnmapped && key >= 0 && (mcid >= list.size() || list[mcid].isNull()))
          ++*AUnmapped;
        else
          problems << QStringLiteral("page %1 MCID %2: no parent-tree entry").arg(page).arg(mcid);
        continue;
      }
      // Runs from content to element only: an id in some /K that no content shows is not reported.
      if (!KNames(objects, objects.Resolve(list[mcid]).toObject(), page, mcid))
        problems << QStringLiteral("page %1 MCID %2: %3 does not name it").arg(page).arg(mcid).arg(list[mcid].toString());
    }
  }
  return problems;
}

namespace {

struct TEditContext {
  TpdfDocument* Doc;
  TpdfStructTree* Tree;
  // Compares the raw type, not the role-mapped one, which is why paragraphs are found as
  // "Standard". ANth drops only on a match of the type: with 1, the first match lowers it to 0 and
  // the second is returned. Too few matches give nullptr.
  TpdfStructElement* Find(const QString& AType, int ANth = 0) const
  {
    for (TpdfStructElement* e : Tree->AllElements())
      if (e->StructType() == AType && ANth-- == 0) return e;
    return nullptr;
  }
};

// One edit and what the saved file must show. Name serves as test name and as file name, so it
// must be unique and use only letters, digits and underscores.
struct TEditCase {
  const char* Name;
  std::function<void(TEditContext&)> Edit;
  const char* Outline;   // types of the Document's kids in pdfinfo -struct after the save
  // Several wanted lines are separated by "|".
  const char* Contains;  // a line pdfinfo -struct-text shows after the save, or ""
  const char* Entry;     // "/Key" that the first P's dictionary must have ("!/Key": must not)
  int Orphans = 0;       // MCIDs left without element
};

class PdfStructEditTest : public testing::TestWithParam<TEditCase> {};

const char* kOriginal = "H1 P H2 P L Table H2 P";

// Lists the kids of the first top-level element only; a change further down does not show here.
QString Outline(const TStructNode& ARoot)
{
  QStringList types;
  if (ARoot.Kids.empty()) return QString();
  for (const auto& k : ARoot.Kids.front()->Kids)
    if (k->Kind == TStructNode::nkElement) types << k->Type;
  return types.join(u' ');
}

}  // namespace

TEST_P(PdfStructEditTest, SavedFileSatisfiesQpdfAndPdfinfo)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdfinfo");
  if (!QFileInfo::exists(kDejaVu)) FV_TEST_MISSING("DejaVu Sans missing");
  const TEditCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromFile(kStructurePdf);
  QByteArray saved;
  {
    // Save() puts the tree's state into the document's objects, so it must come before
    // SaveToBytes(), or the bytes would lack the edit. The block also ends the tree and the
    // element pointers before the saved file is judged.
    TpdfStructTree tree(doc.get());
    ASSERT_NE(tree.AllElements().size(), 0u);
    TEditContext ctx{doc.get(), &tree};
    c.Edit(ctx);
    tree.Save();
    saved = doc->SaveToBytes();
  }
  const QString file = FvTestTempDir() + QStringLiteral("/") + QString::fromUtf8(c.Name) + QStringLiteral(".pdf");
  ASSERT_TRUE(FvTestWriteFile(file, saved));

  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();

  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct-text"), file});
  ASSERT_EQ(info.ExitCode, 0);
  const auto expected = ParsePdfinfoStruct(info.Stdout);
  EXPECT_EQ(Outline(*expected).toStdString(), c.Outline);
  for (const QString& line : QString::fromUtf8(c.Contains).split(u'|', Qt::SkipEmptyParts))
    EXPECT_TRUE(info.Stdout.contains(line.toUtf8())) << line.toStdString() << " missing in\n" << info.Stdout.toStdString();

  // Our reading of the saved file agrees with poppler's.
  auto reloaded = TpdfDocument::LoadFromBytes(saved);
  TpdfStructTree tree(reloaded.get());
  EXPECT_EQ(CompareStruct(*expected, *OurStructNodes(tree), true).toStdString(), "");
  if (*c.Entry) {
    TEditContext ctx{reloaded.get(), &tree};
    const TpdfStructElement* p = ctx.Find(QStringLiteral("Standard"));
    ASSERT_TRUE(p);
    const QString entry = QString::fromUtf8(c.Entry);
    const bool must = !entry.startsWith(u'!');
    const auto* dict = PdfAs<TpdfDict>(reloaded->GetObject(p->ObjNum()));
    ASSERT_TRUE(dict);
    // Cuts "/" or "!/": "/Alt" and "!/Alt" both ask for the key Alt, once present and once absent.
    EXPECT_EQ(dict->Has(entry.mid(must ? 1 : 2)), must) << c.Entry;
  }

  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-stream-data=inline"),
                                                                    QStringLiteral("--decode-level=generalized"), file});
  ASSERT_EQ(json.ExitCode, 0);
  int unmapped = 0;
  EXPECT_EQ(ParentTreeProblems(json.Stdout, &unmapped).join(u'\n').toStdString(), "");
  EXPECT_EQ(unmapped, c.Orphans);
}

// Removing L with its kids leaves the six content ids below it without an element, hence 6
// orphans. Removing it but keeping the kids puts its three LI in its place and orphans nothing. An
// index of -1 appends, so the new P comes last.
INSTANTIATE_TEST_SUITE_P(
    Struct, PdfStructEditTest,
    testing::ValuesIn(std::vector<TEditCase>{
        {"Unchanged", [](TEditContext&) {}, kOriginal, "", ""},
        {"SetAlt", [](TEditContext& C) { C.Find(QStringLiteral("Standard"))->SetAlt(QStringLiteral("Ein Absatz")); }, kOriginal,
         "", "/Alt"},
        {"ClearAlt",
         [](TEditContext& C) {
           TpdfStructElement* p = C.Find(QStringLiteral("Standard"));
           p->SetAlt(QStringLiteral("Ein Absatz"));
           // Writes /Alt into the element's dictionary, so the second Save() has to take an
           // existing entry out, not merely leave it unwritten.
           C.Tree->Save();
           p->SetHasAlt(false);
         },
         kOriginal, "", "!/Alt"},
        {"RemoveWithKids", [](TEditContext& C) { C.Find(QStringLiteral("L"))->Remove(false); }, "H1 P H2 P Table H2 P", "", "", 6},
        {"RemoveKeepKids", [](TEditContext& C) { C.Find(QStringLiteral("L"))->Remove(true); },
         "H1 P H2 P LI LI LI Table H2 P", "", ""},
        {"MoveTableFirst",
         [](TEditContext& C) {
           TpdfStructElement* table = C.Find(QStringLiteral("Table"));
           table->MoveTo(table->Parent(), 0);
         },
         "Table H1 P H2 P L H2 P", "", ""},
        {"AddWithContent",
         [](TEditContext& C) {
           TpdfStructElement* p = C.Find(QStringLiteral("Document"))->AddElement(QStringLiteral("P"), -1);
           TpdfWriterFonts fonts;
           TpdfCanvas canvas(&fonts, C.Doc->GetPage(0));
           canvas.SetFont(fonts.FromFile(kDejaVu), 11);
           canvas.BeginTag(p->TagTarget());
           canvas.Text(60, 100, QStringLiteral("Neu getaggt"));
           canvas.EndTag();
           canvas.Finish();
           fonts.Finish();
           // Asked before Save(): the tree has to know the freshly drawn text at once, not only
           // after a reload.
           EXPECT_EQ(C.Tree->ElementText(p), QStringLiteral("Neu getaggt"));
         },
         "H1 P H2 P L Table H2 P P", "\"Neu getaggt\"", ""},
        {"TwoAttributeOwners",
         [](TEditContext& C) {
           TpdfStructElement* l = C.Find(QStringLiteral("L"));
           l->SetAttribute(QStringLiteral("Layout"), QStringLiteral("Placement"), std::make_unique<TpdfName>(QStringLiteral("Start")));
           l->SetAttribute(QStringLiteral("List"), QStringLiteral("ListNumbering"), std::make_unique<TpdfName>(QStringLiteral("Decimal")));
         },
         kOriginal, "/Placement /Start|/ListNumbering /Decimal", ""},
    }),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfStructParentTreeCheckerTest, FindsASwappedEntry)
{
  FV_REQUIRE_TOOL("qpdf");
  // Two paragraphs whose parent-tree entries are swapped.
  auto doc = TpdfDocument::LoadFromFile(kStructurePdf);
  TpdfStructTree tree(doc.get());
  // Rewrites the parent tree first, so that /Nums can be read from its root node, where item 1 is
  // the list of the first key.
  tree.Save();
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"StructTreeRoot");
  TpdfArray* nums = PdfDictArray(*doc, PdfDictDict(*doc, root, u"ParentTree"), u"Nums");
  TpdfArray* list = PdfResolveArray(*doc, nums->GetItem(1));
  ASSERT_GE(list->Count(), 3);
  // MCID 0 is the heading, 3 the second heading.
  std::unique_ptr<TpdfObject> first = list->GetItem(0)->Clone();
  list->Put(0, list->GetItem(3)->Clone());
  list->Put(3, std::move(first));
  const QString file = FvTestTempDir() + QStringLiteral("/swapped.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
  const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-stream-data=inline"),
                                                                    QStringLiteral("--decode-level=generalized"), file});
  // Each swapped id now leads to an element whose /K lacks it, which makes two problems; the exact
  // count shows that the other ids pass.
  EXPECT_EQ(ParentTreeProblems(json.Stdout).size(), 2);
}
