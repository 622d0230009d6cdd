// Layers: the Order walk on built documents (nesting, labels, OCGs-only groups, visibility
// rules, hostile self-holding arrays), writing one layer's default, and the corpus and ocgx2
// documents against pdf.js's optional-content configuration.
#include "pdf/navigate/Folvane.Layers.h"

#include "pdf/annot/tests/AnnotTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Objects 1 catalog, 2 pages, 3 OCProperties; groups 5, 6, 7, 8 named G5 … G8; object 4 is
// AObject4 (an array for Order to refer to, or null).
std::unique_ptr<TpdfDocument> LayerDoc(const QByteArray& AProps, const QByteArray& AObject4 = "null")
{
  QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R /OCProperties 3 0 R >>",
                            "<< /Type /Pages /Kids [] /Count 0 >>", AProps, AObject4};
  // Object numbers follow the place in the list: four entries stand before the loop, so the first
  // one added is object 5. That is why object 4 is filled with null when a case does not need it.
  for (int n = 5; n <= 8; ++n) objects << "<< /Type /OCG /Name (G" + QByteArray::number(n) + ") >>";
  return TpdfDocument::LoadFromBytes(AnnotTestPdf(objects));
}

// Puts the whole list into one string, so a single comparison covers order, numbers, names,
// levels, visibility and locks. A hidden group 6 at the top reads "6/G6:0-", and a group without a
// name reads "99/:0".
QString Describe(const std::vector<TpdfLayer>& ALayers)
{
  QStringList parts;
  for (const TpdfLayer& l : ALayers)
    parts << QStringLiteral("%1%2:%3%4%5")
                 .arg(l.IsLabel ? QStringLiteral("L") : QString::number(l.Num), QStringLiteral("/") + l.Name)
                 .arg(l.Level)
                 .arg(l.DefaultVisible ? QString() : QStringLiteral("-"), l.Locked ? QStringLiteral("!") : QString());
  return parts.join(u' ');
}

struct TLayerCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* Name;
  // Text of object 3, the catalog's OCProperties.
  const char* Props;
  const char* Object4;
  const char* Expected;  // Num/Name:Level, "-" when hidden by default, "!" when locked; L for a label
};

// Some rows rest on details. In GenerationNotCompared, 5 1 R in OFF hides group 5 0 R. In
// WrongTypesSkipped, 99 0 R has no object behind it and is still listed, with an empty name. In
// DeeperThanTenNotRead, group 6 lies ten arrays below Order and keeps level 10, while group 5 lies
// one deeper, is not read there, and comes from OCGs at level 0.
const TLayerCase kLayerCases[] = {
    {"NestedLabel", "<< /OCGs [5 0 R 6 0 R 7 0 R] /D << /Order [5 0 R [(Sub) 6 0 R 7 0 R]] >> >>", "null",
     "5/G5:0 L/Sub:1 6/G6:1 7/G7:1"},
    {"GroupOnlyInOCGsComesLast", "<< /OCGs [8 0 R 5 0 R 6 0 R] /D << /Order [6 0 R 5 0 R] >> >>", "null",
     "6/G6:0 5/G5:0 8/G8:0"},
    {"ListedTwiceKeepsFirstPlace", "<< /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R [6 0 R 5 0 R]] >> >>", "null",
     "5/G5:0 6/G6:1"},
    {"NoOrder", "<< /OCGs [5 0 R 6 0 R] >>", "null", "5/G5:0 6/G6:0"},
    {"OffList", "<< /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] /Locked [5 0 R] >> >>", "null", "5/G5:0! 6/G6:0-"},
    {"BaseStateOff", "<< /OCGs [5 0 R 6 0 R 7 0 R] /D << /BaseState /OFF /ON [6 0 R] /OFF [7 0 R] >> >>", "null",
     "5/G5:0- 6/G6:0 7/G7:0-"},
    {"GenerationNotCompared", "<< /OCGs [5 0 R 6 0 R] /D << /OFF [5 1 R] >> >>", "null", "5/G5:0- 6/G6:0"},
    {"OrderArrayByReference", "<< /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R 4 0 R] >> >>", "[(Ref) 6 0 R]",
     "5/G5:0 L/Ref:1 6/G6:1"},
    {"WrongTypesSkipped", "<< /OCGs [5 0 R /X 3 (s) 99 0 R] /D << /Order [7 /N 5 0 R] /ON 3 >> >>", "null",
     "5/G5:0 99/:0"},
    {"DeeperThanTenNotRead",
     "<< /OCGs [5 0 R 6 0 R] /D << /Order [[[[[[[[[[[6 0 R]]]]]]]]]] [[[[[[[[[[[5 0 R]]]]]]]]]]] >> >>", "null",
     "6/G6:10 5/G5:0"},
    // An Order array holding itself: each level would walk it again (k^10 items).
    {"SelfHoldingOrder", "<< /OCGs [5 0 R 6 0 R] /D << /Order 4 0 R >> >>", "[5 0 R 4 0 R 4 0 R 4 0 R 4 0 R 6 0 R]",
     "5/G5:0 6/G6:0"},
    {"NoProperties", "null", "null", ""},
};

class LayerRead : public testing::TestWithParam<TLayerCase> {};

TEST_P(LayerRead, Lists)
{
  auto doc = LayerDoc(GetParam().Props, GetParam().Object4);
  EXPECT_EQ(Describe(PdfReadLayers(*doc)), QString::fromLatin1(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Annot, LayerRead, testing::ValuesIn(kLayerCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The SelfHoldingOrder row checks the exact list for a few self-references; here the point is that
// the read ends and its result stays within kPdfLayerWalkBudget.
TEST(Layers, SelfHoldingOrderWalkIsBounded)
{
  // Twenty references to itself: without the path check this would be 20^10 items.
  QByteArray order = "[5 0 R";
  for (int i = 0; i < 20; ++i) order += " 4 0 R";
  auto doc = LayerDoc("<< /OCGs [5 0 R] /D << /Order 4 0 R >> >>", order + " (x)]");
  const auto layers = PdfReadLayers(*doc);
  // Stops the test before layers[0] would be read from an empty list.
  ASSERT_FALSE(layers.empty());
  EXPECT_EQ(layers[0].Num, 5);
  EXPECT_LE(static_cast<int64_t>(layers.size()), kPdfLayerWalkBudget);
}

TEST(Layers, SaveMovesGroupBetweenOnAndOff)
{
  // Group 5 stands in OFF twice, under generations 0 and 1. Showing it must remove both entries,
  // because either one would hide it again on reading.
  auto doc = LayerDoc("<< /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R 6 0 R 5 1 R] /ON [] >> >>");
  PdfSaveLayerVisibility(*doc, 5, true);
  // Looks at the raw arrays as well as the list read back, so an entry left over in OFF shows up
  // even where the visibility comes out right.
  TpdfDict* d = PdfAs<TpdfDict>(PdfResolveDict(*doc, doc->Catalog()->Get(u"OCProperties"))->Get(u"D"));
  EXPECT_EQ(d->Get(u"OFF")->ToPdfString(), QStringLiteral("[6 0 R]"));
  EXPECT_EQ(d->Get(u"ON")->ToPdfString(), QStringLiteral("[5 0 R]"));
  EXPECT_EQ(Describe(PdfReadLayers(*doc)), QStringLiteral("5/G5:0 6/G6:0-"));
  PdfSaveLayerVisibility(*doc, 5, false);
  EXPECT_EQ(Describe(PdfReadLayers(*doc)), QStringLiteral("5/G5:0- 6/G6:0-"));
}

TEST(Layers, SaveCreatesDefaultConfiguration)
{
  auto doc = LayerDoc("<< /OCGs [5 0 R 6 0 R] >>");
  PdfSaveLayerVisibility(*doc, 6, false);
  TpdfDict* props = PdfResolveDict(*doc, doc->Catalog()->Get(u"OCProperties"));
  // Without a D dictionary, saving has to create one. The text is compared literally, so the empty
  // ON array and the order of the keys are part of the expectation.
  EXPECT_EQ(props->Get(u"D")->ToPdfString(), QStringLiteral("<</ON []/OFF [6 0 R]>>"));
}

TEST(Layers, SaveWritesTheGroupsOwnGeneration)
{
  // The last list gives the generations per object, so object 4 is written as generation 2.
  const QByteArray pdf = AnnotTestPdf({"<< /Type /Catalog /Pages 2 0 R /OCProperties 3 0 R >>",
                                       "<< /Type /Pages /Kids [] /Count 0 >>",
                                       "<< /OCGs [4 2 R] /D << /OFF [4 2 R] >> >>", "<< /Type /OCG /Name (A) >>"},
                                      {}, {0, 0, 0, 2});
  auto doc = TpdfDocument::LoadFromBytes(pdf);
  // Only the number 4 is passed in; generation 2 has to come from the document. A reference
  // written as 4 0 R would fail the last check.
  PdfSaveLayerVisibility(*doc, 4, true);
  // Saving incrementally and loading again tests the bytes written, not the objects still in
  // memory.
  auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes(TpdfSaveOptions::Incremental()));
  const auto layers = PdfReadLayers(*again);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_TRUE(layers[0].DefaultVisible);
  TpdfDict* props = PdfResolveDict(*again, again->Catalog()->Get(u"OCProperties"));
  EXPECT_EQ(PdfDictDict(*again, props, u"D")->Get(u"ON")->ToPdfString(), QStringLiteral("[4 2 R]"));
}

TEST(Layers, SaveWithoutLayersRaises)
{
  auto doc = std::make_unique<TpdfDocument>();
  // Caught by hand because the message is compared too; a missing error ends in FAIL.
  try {
    PdfSaveLayerVisibility(*doc, 5, true);
    FAIL() << "no error";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Das Dokument hat keine Ebenen."));
  }
}

// --- Against pdf.js ----------------------------------------------------------------------------

QString PdfjsRoot()
{
  // npm root -g prints the folder of globally installed packages with a line end, hence the
  // trimming. The result is empty when the expected build file is not there, and the caller then
  // reports pdfjs-dist as missing.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString root = QDir(QString::fromUtf8(r.Stdout).trimmed()).filePath(QStringLiteral("pdfjs-dist"));
  return QFileInfo::exists(root + QStringLiteral("/legacy/build/pdf.mjs")) ? root : QString();
}

// pdf.js's answer per file: one JSON object (see tests/tools/pdfjs-layers.mjs).
QHash<QString, QJsonObject> PdfjsConfigs(const QString& ARoot, const QStringList& AFiles)
{
  QStringList args{QStringLiteral(FV_SOURCE_DIR "/pdf/navigate/tests/tools/pdfjs-layers.mjs"), ARoot};
  args += AFiles;
  // One node run answers for all files, so the script's output has to be split by line.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), args, {}, 600000);
  QHash<QString, QJsonObject> result;
  for (const QByteArray& line : r.Stdout.split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // Lines that are not a JSON object, such as the empty rest after the last line end, give an
    // empty object and are left out. The key must equal the path passed in, since the test looks
    // answers up by it.
    if (!o.isEmpty()) result.insert(o.value(u"file").toString(), o);
  }
  return result;
}

// pdf.js's Order tree flattened the way our list reads: a named nested order is a label one
// level down followed by its items there; the unnamed tail holds the groups Order leaves out.
void FlattenPdfjs(const QJsonArray& AOrder, int ALevel, const QJsonObject& AGroups, QSet<QString>& ASeen,
                  QStringList& AOut)
{
  // ASeen is shared by all levels of the walk, so a group listed twice keeps its first place, as
  // in our list. An order of group 5 and a nested "Sub" holding group 6 becomes "5/G5:0 L/Sub:1
  // 6/G6:1".
  for (const QJsonValue& v : AOrder) {
    if (v.isString()) {
      const QString id = v.toString();
      if (ASeen.contains(id)) continue;
      ASeen.insert(id);
      const QJsonObject g = AGroups.value(id).toObject();
      AOut << QStringLiteral("%1/%2:%3%4")
                  .arg(id.section(u'R', 0, 0), g.value(u"name").toString())
                  .arg(ALevel)
                  .arg(g.value(u"visible").toBool() ? QString() : QStringLiteral("-"));
    } else {
      const QJsonObject nested = v.toObject();
      if (nested.value(u"name").isNull()) {
        // Starts again at level 0 whatever the current level, because our list puts groups missing
        // from Order at the top.
        FlattenPdfjs(nested.value(u"order").toArray(), 0, AGroups, ASeen, AOut);
      } else {
        AOut << QStringLiteral("L/%1:%2").arg(nested.value(u"name").toString()).arg(ALevel + 1);
        FlattenPdfjs(nested.value(u"order").toArray(), ALevel + 1, AGroups, ASeen, AOut);
      }
    }
  }
}

QString DescribeForPdfjs(const std::vector<TpdfLayer>& ALayers)
{
  QStringList parts;
  for (const TpdfLayer& l : ALayers)
    parts << (l.IsLabel ? QStringLiteral("L/%1:%2").arg(l.Name).arg(l.Level)
                        : QStringLiteral("%1/%2:%3%4").arg(l.Num).arg(l.Name).arg(l.Level).arg(
                              l.DefaultVisible ? QString() : QStringLiteral("-")));
  return parts.join(u' ');
}

// Corpus files whose bytes name OCProperties, and two ocgx2 documents built with pdflatex.
QStringList LayerFiles(QString& AMissing)
{
  QStringList files;
  for (const QString& sub : {QStringLiteral("pdfjs-test-pdfs"), QStringLiteral("veraPDF-corpus")}) {
    QDirIterator it(FvTestCorpusDir() + u'/' + sub, {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      // Searches the raw bytes, so a file that has the name only inside a compressed stream is not
      // picked.
      if (FvTestReadFile(f).contains("/OCProperties")) files << f;
    }
  }
  if (files.isEmpty()) AMissing = QStringLiteral("corpus missing");
  // Without pdflatex AMissing stays as it is, so the comparison still runs on the corpus files
  // alone.
  if (!FvTestHaveTool(QStringLiteral("pdflatex"))) return files;
  const QString dir = FvTestTempDir();
  // The last braces of each ocg hold its initial visibility, so g2 and h1 start hidden. The
  // options in square brackets add layers with their own print and toolbar settings.
  const QByteArray tex[] = {
      "\\documentclass{article}\\usepackage{ocgx2}\\begin{document}\n"
      "\\begin{ocg}{Grundriss}{g1}{1}Erdgeschoss\\end{ocg}\n"
      "\\begin{ocg}{Leitungen}{g2}{0}Wasser\\end{ocg}\n"
      "\\begin{ocg}[printocg=never]{Notizen}{g3}{1}Text\\end{ocg}\n\\end{document}\n",
      "\\documentclass{article}\\usepackage{ocgx2}\\begin{document}\n"
      "\\begin{ocg}[listintoolbar=never]{Versteckt}{h1}{0}A\\end{ocg}\n"
      "\\begin{ocg}{Sichtbar oben}{h2}{1}B\\end{ocg}\n\\end{document}\n"};
  for (int i = 0; i < 2; ++i) {
    const QString name = QStringLiteral("ocgx2-%1").arg(i + 1);
    FvTestWriteFile(dir + u'/' + name + QStringLiteral(".tex"), tex[i]);
    FvTestRunTool(QStringLiteral("pdflatex"), {QStringLiteral("-interaction=batchmode"),
                                               QStringLiteral("-output-directory=") + dir, dir + u'/' + name + ".tex"});
    const QString pdf = dir + u'/' + name + QStringLiteral(".pdf");
    // Success is judged by the PDF being there, not by pdflatex's exit code; batch mode keeps it
    // from waiting for input after an error.
    if (QFileInfo::exists(pdf))
      files << pdf;
    else
      AMissing = QStringLiteral("pdflatex could not build ") + name;
  }
  return files;
}

QString WithoutLevels(const QString& AList)
{
  QString s = AList;
  // Turns "6/G6:10-" into "6/G6:-", so the hidden sign still counts. Digits after a colon inside a
  // name go too, but equally on both sides.
  s.replace(QRegularExpression(QStringLiteral(":\\d+")), QStringLiteral(":"));
  return s;
}

// Whether the file's default Order holds a nested array whose first item is not a string.
bool HasUnlabelledNestedOrder(const QString& AFile)
{
  auto doc = TpdfDocument::LoadFromFile(AFile);
  TpdfDict* props = PdfDictDict(*doc, doc->Catalog(), u"OCProperties");
  TpdfArray* order = PdfDictArray(*doc, PdfDictDict(*doc, props, u"D"), u"Order");
  // Looks only at the direct items of Order. A file without Order gives false, and empty nested
  // arrays do not count. The first item is resolved, so a label given by reference is still a
  // label.
  for (int32_t i = 0; order && i < order->Count(); ++i)
    if (TpdfArray* nested = PdfResolveArray(*doc, order->GetItem(i)))
      if (nested->Count() > 0 && !PdfAs<TpdfString>(doc->Resolve(nested->GetItem(0)))) return true;
  return false;
}

TEST(LayersOracle, ListsEqualPdfjs)
{
  FV_REQUIRE_TOOL("node");
  const QString root = PdfjsRoot();
  if (root.isEmpty()) FV_TEST_MISSING("pdfjs-dist missing (npm install -g pdfjs-dist)");
  QString missing;
  const QStringList files = LayerFiles(missing);
  if (!missing.isEmpty()) FV_TEST_MISSING(missing.toStdString());

  // Each file once as it is and once with its first group's default flipped by us.
  const QString dir = FvTestTempDir();
  // Grows by the saved copies, while files keeps the originals; the counts printed at the end
  // depend on that difference.
  QStringList all = files;
  QHash<QString, QString> ours;
  for (int i = 0; i < files.size(); ++i) {
    auto doc = TpdfDocument::LoadFromFile(files[i]);
    const auto layers = PdfReadLayers(*doc);
    // The list is recorded before the flip below changes the document in memory.
    ours.insert(files[i], DescribeForPdfjs(layers));
    for (const TpdfLayer& l : layers) {
      // Labels have no visibility of their own to flip. The loop ends after the first real group,
      // so a file without groups gets no saved copy.
      if (l.IsLabel) continue;
      PdfSaveLayerVisibility(*doc, l.Num, !l.DefaultVisible);
      const QString saved = QStringLiteral("%1/saved-%2.pdf").arg(dir).arg(i);
      doc->SaveToFile(saved);
      auto back = TpdfDocument::LoadFromFile(saved);
      ours.insert(saved, DescribeForPdfjs(PdfReadLayers(*back)));
      // The address difference is the group's index in the list. The copy is read at the same
      // index, so flipping a default must not move any entry.
      EXPECT_EQ(PdfReadLayers(*back).at(static_cast<size_t>(&l - layers.data())).DefaultVisible, !l.DefaultVisible)
          << files[i].toStdString();
      all << saved;
      break;
    }
  }
  const auto configs = PdfjsConfigs(root, all);
  int agreed = 0, unlabelled = 0;
  for (const QString& f : all) {
    const QJsonObject c = configs.value(f);
    // Also catches files for which the script gave no answer, since value() then returns an empty
    // object.
    ASSERT_FALSE(c.isEmpty() || c.contains(u"error")) << f.toStdString() << " " << c.value(u"error").toString().toStdString();
    QStringList theirs;
    QSet<QString> seen;
    FlattenPdfjs(c.value(u"order").toArray(), 0, c.value(u"groups").toObject(), seen, theirs);
    if (ours.value(f) == theirs.join(u' ')) {
      ++agreed;
      continue;
    }
    // pdf.js drops a nested Order array that does not begin with a label and lists its groups
    // at the top instead; there only the levels may differ, never the groups, names, order or
    // visibility.
    EXPECT_EQ(WithoutLevels(ours.value(f)).toStdString(), WithoutLevels(theirs.join(u' ')).toStdString())
        << f.toStdString();
    // A difference in levels is accepted only if the file really has such an array; anywhere else
    // it is a failure.
    EXPECT_TRUE(HasUnlabelledNestedOrder(f)) << f.toStdString();
    ++unlabelled;
  }
  // The casts fit the list sizes to %lld, as their type varies by platform.
  std::printf("layers: %d of %lld files (%lld from the corpus, %lld saved by us) agree with pdf.js; %d differ only "
              "in the levels of an unlabelled nested Order array, which pdf.js drops\n",
              agreed, static_cast<long long>(all.size()), static_cast<long long>(files.size()),
              static_cast<long long>(all.size() - files.size()), unlabelled);
}

}  // namespace
