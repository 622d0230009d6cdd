// The field list: inheritance, refinement of the type, widgets and their pages, hostile trees,
// and the corpus forms against qpdf's acroform JSON.
#include "pdf/forms/Folvane.Fields.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>

namespace {

// Builds a two-page document in memory whose AcroForm starts with an empty Fields array. Tests
// make nodes by object number, link them with Kid and Top, and list widgets on pages with OnPage.
// Fields is a plain pointer into the array that the catalog's form holds, so it is usable only
// while Doc lives and that AcroForm entry stays in place.
struct TFormDoc {
  std::unique_ptr<TpdfDocument> Doc = std::make_unique<TpdfDocument>();
  TpdfArray* Fields = nullptr;

  TFormDoc()
  {
    Doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
    Doc->InsertPage(1, TpdfRect{0, 0, 612, 792});
    auto form = std::make_unique<TpdfDict>();
    Fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
    form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
    Doc->Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  }

  // Adds an indirect dictionary and returns its object number. The default argument is a null
  // string, which leaves T out altogether; a node without T can serve as a bare widget. An empty
  // but non-null name would still write a T entry.
  int32_t Node(const QString& AName = QString())
  {
    auto d = std::make_unique<TpdfDict>();
    if (!AName.isNull()) d->PutText(QStringLiteral("T"), AName);
    return Doc->AddObject(std::move(d));
  }
  TpdfDict* Dict(int32_t ANum) { return PdfAs<TpdfDict>(Doc->GetObject(ANum)); }
  // Creates Kids on first use, then appends a reference. The child gets no Parent entry, so full
  // names and inherited values in these tests can only come from walking down from Fields.
  void Kid(int32_t AParent, int32_t AKid)
  {
    TpdfDict* p = Dict(AParent);
    auto* kids = PdfAs<TpdfArray>(p->Get(u"Kids"));
    if (!kids) kids = p->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
    kids->Add(std::make_unique<TpdfRef>(AKid, 0));
  }
  void Top(int32_t ANum) { Fields->Add(std::make_unique<TpdfRef>(ANum, 0)); }
  // This is the only link between a widget and its page here, as no P entry is written. A widget
  // that is not passed through here is expected to report page index -1.
  void OnPage(int APage, int32_t AAnnot)
  {
    Doc->GetPage(APage)->Annotations(true)->Add(std::make_unique<TpdfRef>(AAnnot, 0));
  }
  // Writes an AP dictionary whose N entry has one key per state. The values are null objects
  // because only the key names matter: {"Off", "Ja"} should give the on state Ja.
  void Appearance(int32_t AWidget, std::initializer_list<const char*> AStates)
  {
    auto n = std::make_unique<TpdfDict>();
    for (const char* s : AStates) n->Put(QString::fromLatin1(s), std::make_unique<TpdfNull>());
    auto ap = std::make_unique<TpdfDict>();
    ap->Put(QStringLiteral("N"), std::move(n));
    Dict(AWidget)->Put(QStringLiteral("AP"), std::move(ap));
  }
};

const char* TypeName(TpdfFieldType AType)
{
  // Indexed directly by the enum value, so the order must follow TpdfFieldType, and a new field
  // type needs its name at the same position.
  static const char* const kNames[] = {"text", "check", "radio", "push", "combo", "list", "sig", "unknown"};
  return kNames[AType];
}

// Gives one line per field in the order read, such as "choice.r radio ff=32768 v=b [p0:a,p1:b]".
// Each widget appears as its zero-based page index and its on state, which is empty for fields
// without one.
QString Describe(const std::vector<TpdfField>& AFields)
{
  QStringList lines;
  for (const TpdfField& f : AFields) {
    QStringList widgets;
    for (const TpdfWidget& w : f.Widgets)
      widgets << QStringLiteral("p%1:%2").arg(w.PageIndex).arg(w.OnState);
    lines << QStringLiteral("%1 %2 ff=%3 v=%4 [%5]")
                 .arg(f.FullName, QLatin1String(TypeName(f.FieldType)))
                 .arg(f.Flags)
                 .arg(f.Value, widgets.join(u','));
  }
  return lines.join(u'\n');
}

TEST(Fields, InheritsRefinesAndFindsWidgetPages)
{
  TFormDoc f;
  // A radio group: flags on the group's parent, widgets without names on two pages.
  const int32_t group = f.Node(QStringLiteral("choice"));
  f.Dict(group)->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
  f.Dict(group)->PutInt(QStringLiteral("Ff"), kPdfFieldRadio);
  // This node carries neither FT nor Ff. The expected radio type and the flags 32768 must be
  // inherited from the group above it, and its name joins the group's as choice.r.
  const int32_t radio = f.Node(QStringLiteral("r"));
  f.Dict(radio)->PutName(QStringLiteral("V"), QStringLiteral("b"));
  f.Kid(group, radio);
  for (const char* state : {"a", "b"}) {
    // Without a T these kids count as widgets of choice.r rather than as fields, so the result is
    // one field with two widgets.
    const int32_t w = f.Node();
    f.Appearance(w, {"Off", state});
    f.Kid(radio, w);
    f.OnPage(state[0] == 'a' ? 0 : 1, w);
  }
  // A list box with V as an array and Opt pairs and single items; made a combo by its flag.
  const int32_t list = f.Node(QStringLiteral("list"));
  TpdfDict* l = f.Dict(list);
  l->PutName(QStringLiteral("FT"), QStringLiteral("Ch"));
  l->PutInt(QStringLiteral("Ff"), kPdfFieldCombo);
  auto v = std::make_unique<TpdfArray>();
  v->Add(TpdfString::CreateText(QStringLiteral("Zwei")));
  l->Put(QStringLiteral("V"), std::move(v));
  auto opt = std::make_unique<TpdfArray>();
  // A pair holds the export value first and the shown text second, so this one gives option Eins
  // with export value 1. The one-element array below has to supply the same text for both lists.
  auto pair = std::make_unique<TpdfArray>();
  pair->Add(TpdfString::CreateText(QStringLiteral("1")));
  pair->Add(TpdfString::CreateText(QStringLiteral("Eins")));
  opt->Add(std::move(pair));
  auto single = std::make_unique<TpdfArray>();
  single->Add(TpdfString::CreateText(QStringLiteral("Zwei")));
  opt->Add(std::move(single));
  l->Put(QStringLiteral("Opt"), std::move(opt));
  // The corners are given in reverse order to check that the rectangle is normalised: x 200 and
  // 100 must come back as Left 100, and y 300 and 280 as Top 300.
  auto rect = TpdfArray::FromNumbers({200, 300, 100, 280});
  l->Put(QStringLiteral("Rect"), std::move(rect));
  // A check box whose V is the name Off and that no page lists.
  const int32_t check = f.Node(QStringLiteral("ok"));
  f.Dict(check)->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
  f.Dict(check)->PutName(QStringLiteral("V"), QStringLiteral("Off"));
  f.Appearance(check, {"Off", "Ja"});
  f.Top(group);
  f.Top(list);
  f.Top(check);
  f.OnPage(1, list);

  const auto fields = PdfReadFields(*f.Doc);
  EXPECT_EQ(Describe(fields).toStdString(),
            "choice.r radio ff=32768 v=b [p0:a,p1:b]\n"
            "list combo ff=131072 v=Zwei [p1:]\n"
            "ok check ff=0 v=Off [p-1:Ja]");
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[1].Options, (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
  EXPECT_EQ(fields[1].ExportValues, (QStringList{QStringLiteral("1"), QStringLiteral("Zwei")}));
  EXPECT_EQ(fields[1].Widgets[0].Rect.Left, 100);
  EXPECT_EQ(fields[1].Widgets[0].Rect.Top, 300);
  // The list's dictionary is field and widget in one, so the widget's object number is the field's
  // own.
  EXPECT_EQ(fields[1].Widgets[0].Num, list);
  // The list has no DA entry; the expected string is the default set on the form dictionary by
  // TFormDoc.
  EXPECT_EQ(fields[1].DA, QStringLiteral("/Helv 0 Tf 0 g"));
  EXPECT_FALSE(fields[2].Checked());
  EXPECT_TRUE(fields[0].Checked());
  EXPECT_TRUE(PdfHasFormFields(*f.Doc));
}

// A nameless kid is normally a widget of its parent. Here its sibling has a name, so the nameless
// one is expected as a field of its own under the parent's name p, with the inherited type text.
// The node without any FT must still be listed, as unknown.
TEST(Fields, MixedKidsMakeUnnamedKidsFieldsWithTheParentsName)
{
  TFormDoc f;
  const int32_t parent = f.Node(QStringLiteral("p"));
  f.Dict(parent)->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
  f.Kid(parent, f.Node(QStringLiteral("a")));
  f.Kid(parent, f.Node());
  f.Top(parent);
  f.Top(f.Node(QStringLiteral("none")));
  EXPECT_EQ(Describe(PdfReadFields(*f.Doc)).toStdString(),
            "p.a text ff=0 v= [p-1:]\np text ff=0 v= [p-1:]\nnone unknown ff=0 v= [p-1:]");
}

TEST(Fields, CyclesAndDepthAreBounded)
{
  TFormDoc f;
  // A chain 40 levels deep whose last node refers back to the first.
  std::vector<int32_t> chain;
  // Every node in this chain has a kid, so there is no terminal field to report and the result
  // must be empty, as well as the walk ending.
  for (int i = 0; i < 40; ++i) chain.push_back(f.Node(QStringLiteral("n%1").arg(i)));
  for (int i = 0; i + 1 < 40; ++i) f.Kid(chain[i], chain[i + 1]);
  f.Kid(chain.back(), chain.front());
  f.Top(chain.front());
  f.Top(chain[3]);  // already reached: read once only
  EXPECT_TRUE(PdfReadFields(*f.Doc).empty());

  TFormDoc g;
  std::vector<int32_t> shallow;
  // Makes one node more than the limit, which puts the last one exactly kPdfFieldMaxDepth levels
  // below the top. It must still be read, and its full name has one dot per level: three nodes
  // would give x.x.x with two dots.
  for (int i = 0; i <= kPdfFieldMaxDepth; ++i) shallow.push_back(g.Node(QStringLiteral("x")));
  for (int i = 0; i + 1 < static_cast<int>(shallow.size()); ++i) g.Kid(shallow[i], shallow[i + 1]);
  g.Top(shallow.front());
  const auto fields = PdfReadFields(*g.Doc);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].FullName.count(u'.'), kPdfFieldMaxDepth);
}

TEST(Fields, MissingOrEmptyFieldsGiveNothing)
{
  TFormDoc f;
  EXPECT_FALSE(PdfHasFormFields(*f.Doc));
  EXPECT_TRUE(PdfReadFields(*f.Doc).empty());
  // Replaces the form dictionary by a number, which must read as no form at all. The old form held
  // the array behind f.Fields, so Top must not be called after this.
  f.Doc->Catalog()->Put(QStringLiteral("AcroForm"), TpdfNumber::CreateInt(3));
  EXPECT_TRUE(PdfReadFields(*f.Doc).empty());
}

// --- Corpus against qpdf ----------------------------------------------------------------------

QString QpdfType(TpdfFieldType AType)
{
  switch (AType) {
  case ftText: return QStringLiteral("/Tx");
  case ftCheckBox:
  case ftRadio:
  case ftPushButton: return QStringLiteral("/Btn");
  case ftCombo:
  case ftList: return QStringLiteral("/Ch");
  case ftSignature: return QStringLiteral("/Sig");
  default: return QString();
  }
}

// qpdf writes text strings as "u:text" and names as "/Name"; other values are not compared.
bool QpdfValue(const QJsonValue& AValue, QString& AText)
{
  if (!AValue.isString()) return false;
  const QString s = AValue.toString();
  // Strips the marker so the rest compares with TpdfField::Value: "u:Zwei" gives Zwei and "/Off"
  // gives Off. On a false return AText is left as it was.
  if (s.startsWith(u"u:")) AText = s.mid(2);
  else if (s.startsWith(u'/')) AText = s.mid(1);
  else return false;
  return true;
}

TEST(FieldsCorpus, FieldsEqualQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  QStringList files;
  for (const char* dir : {"pdfjs-test-pdfs", "qpdf-qtest"}) {
    QDirIterator it(FvTestCorpusDir() + u'/' + QLatin1String(dir), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // A plain byte search in the raw file. A document whose catalog sits in a compressed object
      // stream does not match and is not compared.
      if (FvTestReadFile(path).contains("/AcroForm")) files << path;
    }
  }
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  files.sort();
  int compared = 0;
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    // Radio widgets there carry the group's T again: named kids make them fields of their own
    // here, while qpdf counts them as widgets of the group.
    if (path.endsWith(u"/issue15096.pdf")) continue;
    const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"),
                                          QStringLiteral("--json-key=acroform"), path});
    // qpdf exits with 3 when it succeeded with warnings, so its JSON is still used. Other failures
    // skip the file, as does a load error below, because the comparison needs both readers.
    if (r.ExitCode != 0 && r.ExitCode != 3) continue;
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const EpdfError&) {
      continue;
    }
    // Finds a field by its widget's object number, the key both sides share. The pointers lead
    // into the vector read below, which must stay unchanged while the map is in use. Widgets
    // without a positive number are left out, and emplace keeps the first entry if a number occurs
    // twice.
    std::map<int32_t, std::pair<const TpdfField*, const TpdfWidget*>> byWidget;
    const auto fields = PdfReadFields(*doc);
    for (const TpdfField& f : fields)
      for (const TpdfWidget& w : f.Widgets)
        if (w.Num > 0) byWidget.emplace(w.Num, std::make_pair(&f, &w));
    const QJsonArray expected =
        QJsonDocument::fromJson(r.Stdout).object().value(u"acroform").toObject().value(u"fields").toArray();
    for (const auto& item : expected) {
      const QJsonObject o = item.toObject();
      // The reference is text such as "12 0 R", whose first part gives 12. A missing entry turns
      // into 0, which the map cannot contain.
      const int32_t num = o.value(u"annotation").toObject().value(u"object").toString().section(u' ', 0, 0).toInt();
      const auto it = byWidget.find(num);
      // qpdf also lists widgets that hang outside the field tree; we list fields only.
      if (it == byWidget.end()) continue;
      const TpdfField& f = *it->second.first;
      const TpdfWidget& w = *it->second.second;
      SCOPED_TRACE(f.FullName.toStdString());
      EXPECT_EQ(f.FullName, o.value(u"fullname").toString());
      EXPECT_EQ(QpdfType(f.FieldType), o.value(u"fieldtype").toString());
      EXPECT_EQ(f.Flags, o.value(u"fieldflags").toInt());
      // A V on a widget below the field is not the field's value; qpdf takes the widget's.
      const bool widgetValue = w.Dict != f.Dict && w.Dict->Has(u"V");
      QString value;
      if (!widgetValue && QpdfValue(o.value(u"value"), value)) {
        EXPECT_EQ(f.Value, value);
      }
      // qpdf counts pages from 1, so its 3 is our 2. A missing position reads as 0 and becomes -1,
      // the index of a widget on no page.
      EXPECT_EQ(w.PageIndex, o.value(u"pageposfrom1").toInt() - 1);
    }
    ++compared;
  }
  // Skipped files fail nothing, so this floor keeps the test from passing when hardly any file got
  // through both readers.
  EXPECT_GT(compared, 20);
}

}  // namespace

namespace {

// The words pdftk prints after FieldType. An unknown type gives an empty part, matching a record
// in which PdftkFields found no type line.
QString PdftkType(TpdfFieldType AType)
{
  switch (AType) {
  case ftText: return QStringLiteral("Text");
  case ftCheckBox:
  case ftRadio:
  case ftPushButton: return QStringLiteral("Button");
  case ftCombo:
  case ftList: return QStringLiteral("Choice");
  case ftSignature: return QStringLiteral("Signature");
  default: return QString();
  }
}

// "name|type|flags" per terminal field from pdftk's dump, sorted (pdftk's order of siblings can
// differ). pdftk lists the inner nodes too; a node whose name heads another's is left out.
QStringList PdftkFields(const QByteArray& ADump)
{
  QStringList out;
  QStringList names;
  for (const QString& block : QString::fromUtf8(ADump).split(QStringLiteral("---\n"), Qt::SkipEmptyParts)) {
    QString name, type, flags;
    for (const QString& line : block.split(u'\n')) {
      // The offsets are the lengths of the prefixes including the blank: 11 for the name and type
      // lines, 12 for the flags.
      if (line.startsWith(u"FieldName: ")) name = line.mid(11);
      else if (line.startsWith(u"FieldType: ")) type = line.mid(11);
      else if (line.startsWith(u"FieldFlags: ")) flags = line.mid(12);
    }
    // out and names grow together, so one index serves both in the filter below.
    if (!name.isEmpty() || !type.isEmpty()) {
      out << name + u'|' + type + u'|' + flags;
      names << name;
    }
  }
  QStringList terminal;
  for (qsizetype i = 0; i < out.size(); ++i) {
    // The dot keeps the test to whole name parts: choice is dropped when choice.r exists, but p
    // stays beside price. Repeated names do not remove each other.
    const QString prefix = names[i] + u'.';
    if (std::none_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(prefix); }))
      terminal << out[i];
  }
  terminal.sort();
  return terminal;
}

// Compares the complete sorted field lists, so a field found by only one side fails the test. The
// qpdf comparison looks only at widgets both sides know.
TEST(FieldsCorpus, NamesTypesAndFlagsEqualPdftk)
{
  FV_REQUIRE_TOOL("pdftk");
  QStringList files;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs"), {QStringLiteral("*.pdf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    if (FvTestReadFile(path).contains("/AcroForm")) files << path;
  }
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  files.sort();
  int compared = 0;
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    if (path.endsWith(u"/issue15096.pdf")) continue;  // see FieldsEqualQpdf
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftk"), {path, QStringLiteral("dump_data_fields_utf8")});
    if (r.ExitCode != 0) continue;
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const EpdfError&) {
      continue;
    }
    QStringList ours;
    // One entry per field however many widgets it has, in the form PdftkFields builds, for example
    // "choice.r|Button|32768".
    for (const TpdfField& f : PdfReadFields(*doc))
      ours << f.FullName + u'|' + PdftkType(f.FieldType) + u'|' + QString::number(f.Flags);
    ours.sort();
    EXPECT_EQ(ours.join(u'\n').toStdString(), PdftkFields(r.Stdout).join(u'\n').toStdString());
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

}  // namespace
