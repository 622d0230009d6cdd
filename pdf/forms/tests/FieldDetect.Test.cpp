// Field detection: drawn pages with boxes, squares, lines, leaders and circles; hostile pages
// within the work budget; real forms with their widgets removed against the rectangles pdf.js
// reports for them.
#include "pdf/forms/Folvane.FieldDetect.h"

#include "pdf/core/Folvane.Filters.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

std::unique_ptr<TpdfDocument> PageWith(const QByteArray& AContent)
{
  auto doc = std::make_unique<TpdfDocument>();
  TpdfPage* page = doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
  auto font = std::make_unique<TpdfDict>();
  font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
  font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
  font->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
  auto fonts = std::make_unique<TpdfDict>();
  fonts->Put(QStringLiteral("F1"), PdfAddRef(*doc, std::move(font)));
  page->ResourcesForWrite()->Put(QStringLiteral("Font"), std::move(fonts));
  page->SetContentData(AContent, false);
  return doc;
}

QString Num(double V) { return QString::number(std::round(V * 10) / 10); }

QString Describe(const std::vector<TpdfNewField>& AFields)
{
  static const char* const kTypes[] = {"text", "check", "radio", "push", "combo", "list", "sig", "unknown"};
  QStringList r;
  for (const TpdfNewField& f : AFields) {
    QString s = QStringLiteral("%1 %2 [%3 %4 %5 %6]")
                    .arg(QLatin1String(kTypes[f.FieldType]), f.Name, Num(f.Rect.Left), Num(f.Rect.Bottom), Num(f.Rect.Right),
                         Num(f.Rect.Top));
    if (f.MaxLen > 0) s += QStringLiteral(" comb%1").arg(f.MaxLen);
    if (!f.ExportValue.isEmpty()) s += QStringLiteral(" =") + f.ExportValue;
    if (!f.Value.isEmpty()) s += QStringLiteral(" v=") + f.Value;
    if (f.Multiline) s += QStringLiteral(" multi");
    r << s;
  }
  return r.join(u'\n');
}

QByteArray Circle(double X, double Y, double R)
{
  const double k = 0.5523 * R;
  return QByteArray() + Num(X + R).toLatin1() + ' ' + Num(Y).toLatin1() + " m " + Num(X + R).toLatin1() + ' ' +
         Num(Y + k).toLatin1() + ' ' + Num(X + k).toLatin1() + ' ' + Num(Y + R).toLatin1() + ' ' + Num(X).toLatin1() + ' ' +
         Num(Y + R).toLatin1() + " c " + Num(X - k).toLatin1() + ' ' + Num(Y + R).toLatin1() + ' ' + Num(X - R).toLatin1() +
         ' ' + Num(Y + k).toLatin1() + ' ' + Num(X - R).toLatin1() + ' ' + Num(Y).toLatin1() + " c " + Num(X - R).toLatin1() +
         ' ' + Num(Y - k).toLatin1() + ' ' + Num(X - k).toLatin1() + ' ' + Num(Y - R).toLatin1() + ' ' + Num(X).toLatin1() +
         ' ' + Num(Y - R).toLatin1() + " c " + Num(X + k).toLatin1() + ' ' + Num(Y - R).toLatin1() + ' ' +
         Num(X + R).toLatin1() + ' ' + Num(Y - k).toLatin1() + ' ' + Num(X + R).toLatin1() + ' ' + Num(Y).toLatin1() +
         " c h S\n";
}

struct TDetectCase {
  const char* Name;
  QByteArray Content;
  const char* Expected;
};

class FieldDetectPage : public testing::TestWithParam<TDetectCase> {};

TEST_P(FieldDetectPage, Proposals)
{
  std::unique_ptr<TpdfDocument> doc = PageWith(GetParam().Content);
  const QByteArray before = doc->GetPage(0)->ContentData();
  const uint64_t edits = doc->EditCount();
  EXPECT_EQ(Describe(PdfDetectFormFields(*doc, 0)).toStdString(), GetParam().Expected);
  EXPECT_EQ(doc->EditCount(), edits) << "detection changes nothing";
  EXPECT_EQ(doc->GetPage(0)->ContentData(), before);
}

QByteArray Squares(int ACount, double AGap)
{
  QByteArray r;
  for (int i = 0; i < ACount; ++i) r += Num(100 + i * (12 + AGap)).toLatin1() + " 600 12 12 re S\n";
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FieldDetectPage,
    testing::Values(
        TDetectCase{"EmptyBox", "50 700 200 20 re S", "text Feld [51 701 249 719]"},
        TDetectCase{"BoxWithLabelAtLeft", "50 700 250 20 re S BT /F1 10 Tf 54 706 Td (Name:) Tj ET",
                    "text Name [86.5 701 299 719]"},
        TDetectCase{"BoxWithTextInside", "50 700 250 20 re S BT /F1 10 Tf 120 706 Td (Muster) Tj ET", ""},
        TDetectCase{"TwoSquares", Squares(2, 10), "check Kontrollkaestchen [100 600 112 612]\ncheck Kontrollkaestchen_2 [122 600 134 612]"},
        TDetectCase{"EightSquaresMakeAComb", Squares(8, 0), "text Feld [100 600 196 612] comb8"},
        TDetectCase{"WholePageFrame", "5 5 602 782 re S", ""},
        TDetectCase{"WhiteFillIsBackground", "1 g 50 700 200 20 re f", ""},
        TDetectCase{"GreyFillGivesEdges", "0.5 g 50 700 200 20 re f", "text Feld [51 701 249 719]"},
        TDetectCase{"OpenCell", "50 700 m 250 700 l S 50 720 m 250 720 l S 50 700 m 50 720 l S", ""},
        TDetectCase{"LineWithLabel", "100 500 m 400 500 l S BT /F1 10 Tf 40 502 Td (Unterschrift) Tj ET",
                    "text Unterschrift [100 500 400 516]"},
        TDetectCase{"UnderlinedWord", "100 500 m 130 500 l S BT /F1 12 Tf 100 502 Td (Wortlaut) Tj ET", ""},
        TDetectCase{"FullWidthRule", "20 500 m 592 500 l S", ""},
        TDetectCase{"LineUnderLine", "100 500 m 400 500 l S 100 512 m 400 512 l S",
                    "text Feld [100 512 400 528]\ntext Feld_2 [100 500 400 511]"},
        TDetectCase{"UnderscoreLeader", "BT /F1 10 Tf 50 600 Td (Name ______) Tj ET", "text Name [79.5 598 112.8 613]"},
        TDetectCase{"FourDotsStayText", "BT /F1 10 Tf 50 600 Td (Ende....) Tj ET", ""},
        TDetectCase{"CirclesWithWords",
                    Circle(105, 405, 5) + Circle(205, 405, 5) + "BT /F1 10 Tf 114 401 Td (Ja) Tj 100 0 Td (Nein) Tj ET",
                    "radio Auswahl [100 400 110 410] =Ja\nradio Auswahl [200 400 210 410] =Nein"},
        TDetectCase{"BigCircleIsNoRadio", Circle(105, 405, 15), ""},
        TDetectCase{"TwoUnlabelledRowsTwoGroups", Circle(105, 405, 5) + Circle(135, 405, 5) + Circle(105, 375, 5),
                    "radio Auswahl [100 400 110 410] =1\nradio Auswahl [130 400 140 410] =2\nradio Auswahl_2 [100 370 110 380] =1"},
        TDetectCase{"TallBoxIsMultiline", "50 600 200 40 re S", "text Feld [51 601 249 639] multi"}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FieldDetect, NamesAvoidExistingFieldsAndWidgetsAreLeftOut)
{
  std::unique_ptr<TpdfDocument> doc = PageWith("50 700 200 20 re S 50 600 200 20 re S");
  auto form = std::make_unique<TpdfDict>();
  TpdfArray* fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  doc->Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  auto w = std::make_unique<TpdfDict>();
  w->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
  w->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
  w->PutText(QStringLiteral("T"), QStringLiteral("Feld"));
  w->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({51, 701, 249, 719}));
  const int32_t num = doc->AddObject(std::move(w));
  fields->Add(std::make_unique<TpdfRef>(num, 0));
  doc->GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  EXPECT_EQ(Describe(PdfDetectFormFields(*doc, 0)).toStdString(), "text Feld_2 [51 601 249 619]");
}

struct TLabelCase {
  const char* Input;
  const char* Clean;
  const char* Name;
};

class FieldDetectLabels : public testing::TestWithParam<TLabelCase> {};

TEST_P(FieldDetectLabels, CleanAndName)
{
  const QString clean = PdfCleanLabel(QString::fromUtf8(GetParam().Input));
  EXPECT_EQ(clean.toStdString(), GetParam().Clean);
  EXPECT_EQ(PdfLabelToFieldName(clean).toStdString(), GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldDetectLabels,
                         testing::Values(TLabelCase{"Name:", "Name", "Name"}, TLabelCase{"Datum / Ort", "Datum / Ort", "Datum_Ort"},
                                         TLabelCase{"Straße, Nr.", "Straße, Nr", "Straße_Nr"},
                                         TLabelCase{"  Betrag (*", "Betrag", "Betrag"},
                                         TLabelCase{"Bitte tragen Sie hier Ihre vollständige Anschrift ein",
                                                    "vollständige Anschrift ein", "vollständige_Anschrift_ein"},
                                         TLabelCase{"Angaben zur Person gemäß Formblatt: Vorname", "Vorname", "Vorname"}));

// --- A LaTeX page ------------------------------------------------------------------------------

// The pdf.js module installed for node, or empty.
QString PdfjsModule()
{
  if (!FvTestToolOnPath(QStringLiteral("npm")) || !FvTestToolOnPath(QStringLiteral("node"))) return QString();
  const TFvToolResult r = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString path = QString::fromUtf8(r.Stdout).trimmed() + QStringLiteral("/pdfjs-dist/legacy/build/pdf.mjs");
  return QFile::exists(path) ? path : QString();
}

std::unique_ptr<TpdfStream> Appearance(const TpdfRect& R, const QByteArray& AContent)
{
  auto s = std::make_unique<TpdfStream>();
  s->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  s->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
  s->Dict()->Put(QStringLiteral("BBox"), TpdfArray::FromNumbers({0, 0, R.Width(), R.Height()}));
  PdfSetStreamData(s.get(), AContent, false);
  return s;
}

// The proposals as plain AcroForm fields, made here: creating fields belongs to the form
// designer, not to the detection.
void CreateFields(TpdfDocument& ADoc, const std::vector<TpdfNewField>& AFields)
{
  auto form = std::make_unique<TpdfDict>();
  TpdfArray* top = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
  ADoc.Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
  QHash<QString, std::pair<int32_t, TpdfArray*>> groups;
  for (const TpdfNewField& f : AFields) {
    TpdfPage* page = ADoc.GetPage(f.PageIndex);
    auto w = std::make_unique<TpdfDict>();
    w->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
    w->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
    w->PutInt(QStringLiteral("F"), 4);
    w->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({f.Rect.Left, f.Rect.Bottom, f.Rect.Right, f.Rect.Top}));
    w->PutRef(QStringLiteral("P"), page->Num(), 0);
    TpdfArray* kids = nullptr;
    if (f.FieldType == ftText) {
      w->PutName(QStringLiteral("FT"), QStringLiteral("Tx"));
      w->PutInt(QStringLiteral("Ff"), (f.Multiline ? kPdfFieldMultiline : 0) | (f.Comb ? kPdfFieldComb : 0));
      if (f.MaxLen > 0) w->PutInt(QStringLiteral("MaxLen"), f.MaxLen);
    } else {
      const QString on = f.FieldType == ftRadio ? f.ExportValue : QStringLiteral("Yes");
      auto n = std::make_unique<TpdfDict>();
      n->Put(on, PdfAddRef(ADoc, Appearance(f.Rect, "0 g 2 2 4 4 re f")));
      n->Put(QStringLiteral("Off"), PdfAddRef(ADoc, Appearance(f.Rect, "")));
      w->Put(QStringLiteral("AP"), std::make_unique<TpdfDict>())->Put(QStringLiteral("N"), std::move(n));
      w->PutName(QStringLiteral("AS"), QStringLiteral("Off"));
      if (f.FieldType == ftCheckBox) w->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
    }
    if (f.FieldType == ftRadio) {
      auto group = groups.value(f.Name);
      if (!group.second) {
        auto g = std::make_unique<TpdfDict>();
        g->PutName(QStringLiteral("FT"), QStringLiteral("Btn"));
        g->PutText(QStringLiteral("T"), f.Name);
        g->PutInt(QStringLiteral("Ff"), kPdfFieldRadio);
        g->PutName(QStringLiteral("V"), QStringLiteral("Off"));
        TpdfArray* groupKids = g->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
        const int32_t groupNum = ADoc.AddObject(std::move(g));
        top->Add(std::make_unique<TpdfRef>(groupNum, 0));
        group = {groupNum, groupKids};
        groups.insert(f.Name, group);
      }
      kids = group.second;
      w->PutRef(QStringLiteral("Parent"), group.first, 0);
    } else {
      w->PutText(QStringLiteral("T"), f.Name);
      if (!f.Tooltip.isEmpty()) w->PutText(QStringLiteral("TU"), f.Tooltip);
    }
    const int32_t num = ADoc.AddObject(std::move(w));
    page->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
    if (kids)
      kids->Add(std::make_unique<TpdfRef>(num, 0));
    else
      top->Add(std::make_unique<TpdfRef>(num, 0));
  }
}

const char* const kLatexForm = R"(\documentclass[11pt]{article}
\usepackage[a4paper,margin=2cm]{geometry}
\usepackage{amssymb}
\usepackage{tikz}
\pagestyle{empty}
\setlength{\parindent}{0pt}
\begin{document}
\renewcommand{\arraystretch}{2}
\begin{tabular}{|p{7cm}|p{7cm}|}
\hline
Vorname: & Nachname: \\
\hline
Straße: & Ort: \\
\hline
\end{tabular}

\vspace{1cm}
Unterschrift \rule{8cm}{0.4pt}

\vspace{1cm}
Telefon ........................................

\vspace{1cm}
$\square$ Ja \qquad $\square$ Nein

\vspace{1cm}
Kennziffer \begin{tikzpicture}[baseline=0pt]
\foreach \i in {0,...,5} \draw[line width=0.4pt] (\i*0.45cm,0) rectangle ++(0.45cm,0.45cm);
\end{tikzpicture}

\vspace{1cm}
Zahlung \begin{tikzpicture}[baseline=0pt]
\draw (0.15cm,0.15cm) circle (0.15cm); \node[anchor=west] at (0.35cm,0.15cm) {bar};
\draw (2.15cm,0.15cm) circle (0.15cm); \node[anchor=west] at (2.35cm,0.15cm) {Karte};
\end{tikzpicture}
\end{document}
)";

TEST(FieldDetectLatex, RuledTableLinesLeadersGlyphsSquaresAndCircles)
{
  FV_REQUIRE_TOOL("pdflatex");
  const QString dir = FvTestTempDir() + QStringLiteral("/latex");
  QDir().mkpath(dir);
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/form.tex"), kLatexForm));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdflatex"), {QStringLiteral("-interaction=batchmode"), QStringLiteral("-halt-on-error"),
                                                                     QStringLiteral("-output-directory=") + dir, dir + QStringLiteral("/form.tex")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.toStdString();
  std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(dir + QStringLiteral("/form.pdf"));
  const std::vector<TpdfNewField> fields = PdfDetectFormFields(*doc, 0);
  EXPECT_EQ(Describe(fields).toStdString(),
            "text Vorname [111.2 758.5 266.1 784]\n"
            "text Nachname [328.8 758.5 476.5 784]\n"
            "text Straße [99 731 266.1 756.5]\n"
            "text Ort [296.1 731 476.5 756.5]\n"
            "text Unterschrift [117.4 693.1 344.2 709.1]\n"
            "text Telefon [94.9 648.8 216.1 665.2]\n"
            "check Ja [56.7 608 65.2 616.5]\n"
            "check Nein [105.3 608 113.8 616.5]\n"
            "text Kennziffer [109.3 567.2 185.9 580] comb6\n"
            "radio Zahlung [99.3 525.3 107.8 533.8] =bar\n"
            "radio Zahlung [156 525.3 164.5 533.8] =Karte");
  for (const TpdfNewField& f : fields) {
    EXPECT_TRUE(f.Borderless);
    if (f.FieldType != ftRadio) {
      EXPECT_EQ(f.Tooltip, f.Name);
    }
  }

  // The proposals made into fields pass qpdf's check and read back in pdf.js.
  CreateFields(*doc, fields);
  const QString created = dir + QStringLiteral("/created.pdf");
  doc->SaveToFile(created);
  FV_REQUIRE_TOOL("qpdf");
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), created});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
  const QString pdfjs = PdfjsModule();
  if (pdfjs.isEmpty()) FV_TEST_MISSING("node with pdfjs-dist missing");
  const QString script = QStringLiteral(
      "const pdfjs = await import('%1');"
      "const data = new Uint8Array((await import('fs')).readFileSync(process.argv[1]));"
      "const doc = await pdfjs.getDocument({data, verbosity: 0}).promise;"
      "const f = await doc.getFieldObjects(); const out = [];"
      "for (const [n, arr] of Object.entries(f || {})) for (const w of arr) if (w.rect)"
      " out.push([n, w.type, w.page, w.exportValues || '', ...w.rect.map(v => Math.round(v * 10) / 10)]);"
      "console.log(out.map(o => o.join(' ')).join('\\n'));").arg(pdfjs);
  const TFvToolResult back = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"), script, created});
  ASSERT_EQ(back.ExitCode, 0) << back.Stderr.toStdString();
  EXPECT_EQ(QString::fromUtf8(back.Stdout).trimmed().toStdString(),
            "Vorname text 0  111.2 758.5 266.1 784\n"
            "Nachname text 0  328.8 758.5 476.5 784\n"
            "Straße text 0  99 731 266.1 756.5\n"
            "Ort text 0  296.1 731 476.5 756.5\n"
            "Unterschrift text 0  117.4 693.1 344.2 709.1\n"
            "Telefon text 0  94.9 648.8 216.1 665.2\n"
            "Ja checkbox 0 Yes 56.7 608 65.2 616.5\n"
            "Nein checkbox 0 Yes 105.3 608 113.8 616.5\n"
            "Kennziffer text 0  109.3 567.2 185.9 580\n"
            "Zahlung radiobutton 0 bar 99.3 525.3 107.8 533.8\n"
            "Zahlung radiobutton 0 Karte 156 525.3 164.5 533.8");
}

// --- Hostile pages ----------------------------------------------------------------------------

TEST(FieldDetectHostile, FormsDrawingFormsEndWithinTheBudget)
{
  std::unique_ptr<TpdfDocument> doc = PageWith("/X Do");
  // One form that draws itself a hundred times: 100^4 scans without a budget.
  auto form = std::make_unique<TpdfStream>();
  form->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
  QByteArray body = "10 10 100 20 re S\n";
  for (int i = 0; i < 100; ++i) body += "/X Do\n";
  PdfSetStreamData(form.get(), body, false);
  const int32_t num = doc->AddObject(std::move(form));
  auto xobjects = std::make_unique<TpdfDict>();
  xobjects->PutRef(QStringLiteral("X"), num, 0);
  auto res = std::make_unique<TpdfDict>();
  res->Put(QStringLiteral("XObject"), std::move(xobjects));
  PdfAs<TpdfStream>(doc->GetObject(num))->Dict()->Put(QStringLiteral("Resources"), res->Clone());
  doc->GetPage(0)->ResourcesForWrite()->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>())->PutRef(QStringLiteral("X"), num, 0);
  QStringList notes;
  EXPECT_TRUE(PdfDetectFormFields(*doc, 0, &notes).empty());
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0], u"Seite 1: zu aufwendig für die Felderkennung, keine Vorschläge.");
}

TEST(FieldDetectHostile, NonFiniteAndHugeCoordinatesAreDropped)
{
  // PDF numbers have no exponent: write them out. Two such matrices overflow to infinity.
  const QByteArray big = "1" + QByteArray(200, '0');
  std::unique_ptr<TpdfDocument> doc = PageWith("q " + big + " 0 0 " + big + " 0 0 cm " + big + " 0 0 " + big +
                                               " 0 0 cm 0 0 10 10 re S 0 0 m 5 5 l S Q\n"
                                               "q 1000000000000 0 0 1 0 0 cm 0 700 200 20 re S Q\n"
                                               "50 700 200 20 re S BT /F1 10 Tf " + big + " 0 0 " + big +
                                               " 0 0 Tm (x) Tj ET");
  TFieldDetector d(doc.get(), 0);
  const std::vector<TDetCand> cands = d.Run();
  for (const TDetSeg& s : d.Segs()) EXPECT_TRUE(std::isfinite(s.Pos + s.A + s.B) && std::abs(s.B) <= 1e9);
  ASSERT_EQ(cands.size(), 1u);
  EXPECT_EQ(cands[0].Field.Rect.Left, 51);
}

TEST(FieldDetectHostile, AMillionSegmentsEndWithinTheBudget)
{
  QByteArray content;
  content.reserve(24 << 20);
  // Half horizontal, half vertical, too far apart to merge: every line meets every other in
  // the line finder.
  for (int i = 0; i < 500000; ++i) {
    const QByteArray p = QByteArray::number(2 * i);
    content += "0 " + p + " m 25 " + p + " l " + p + " 0 m " + p + " 25 l S\n";
  }
  std::unique_ptr<TpdfDocument> doc = PageWith(content);
  TFieldDetector d(doc.get(), 0);
  d.Run();
  EXPECT_TRUE(d.OverBudget());
}

// --- Real forms against pdf.js ----------------------------------------------------------------

struct TTruth {
  int32_t Page;
  TpdfRect Rect;
};

double IoU(const TpdfRect& A, const TpdfRect& B)
{
  const double w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const double h = std::min(A.Top, B.Top) - std::max(A.Bottom, B.Bottom);
  if (w <= 0 || h <= 0) return 0;
  const double i = w * h;
  return i / (A.Width() * A.Height() + B.Width() * B.Height() - i);
}

struct TCorpusForm {
  const char* Path;
  int Proposals;
  int Matched;
  int Truth;
};

TEST(FieldDetectCorpus, PrecisionAndRecallAgainstPdfjsWidgets)
{
  const QString pdfjs = PdfjsModule();
  if (pdfjs.isEmpty()) FV_TEST_MISSING("node with pdfjs-dist missing");
  const QString script = QStringLiteral(
      "const pdfjs = await import('%1');"
      "const data = new Uint8Array((await import('fs')).readFileSync(process.argv[1]));"
      "const doc = await pdfjs.getDocument({data, verbosity: 0}).promise;"
      "const f = await doc.getFieldObjects(); const out = [];"
      "for (const arr of Object.values(f || {})) for (const w of arr) if (w.rect && w.page >= 0) out.push([w.page, ...w.rect]);"
      "console.log(JSON.stringify(out));").arg(pdfjs);
  // Pinned figures: proposals, matched proposals, widgets.
  const std::vector<TCorpusForm> files = {
      {"qpdf-qtest/qpdf/qtest/qpdf/field-resource-conflict.pdf", 2, 2, 2},
      {"qpdf-qtest/qpdf/qtest/qpdf/kept-some-fields.pdf", 1, 1, 5},
      {"qpdf-qtest/qpdf/qtest/qpdf/fields-split-1.pdf", 1, 1, 5},
      {"qpdf-qtest/qpdf/qtest/qpdf/field-parse-errors.pdf", 2, 2, 2},
      {"qpdf-qtest/qpdf/qtest/qpdf/dr-with-indirect-item.pdf", 0, 0, 1},
      {"qpdf-qtest/qpdf/qtest/qpdf/annotation-no-resources.pdf", 3, 3, 3},
      {"pdfjs-test-pdfs/annotation-text-widget.pdf", 6, 6, 7},
      {"pdfjs-test-pdfs/annotation-button-widget.pdf", 3, 3, 9},
  };
  int allProposals = 0, allMatched = 0, allTruth = 0;
  for (const TCorpusForm& form : files) {
    const QString path = FvTestCorpusDir() + u'/' + QString::fromUtf8(form.Path);
    if (!QFile::exists(path)) FV_TEST_MISSING("corpus file missing: " << path.toStdString());
    const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"), script, path});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    std::vector<TTruth> truth;
    for (const QJsonValue v : QJsonDocument::fromJson(r.Stdout).array()) {
      const QJsonArray a = v.toArray();
      truth.push_back({a[0].toInt(), TpdfRect::Create(std::min(a[1].toDouble(), a[3].toDouble()), std::min(a[2].toDouble(), a[4].toDouble()),
                                                      std::max(a[1].toDouble(), a[3].toDouble()), std::max(a[2].toDouble(), a[4].toDouble()))});
    }
    // The bare pages: widgets and the form removed.
    std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(path);
    doc->Catalog()->Remove(u"AcroForm");
    for (const auto& page : doc->Pages()) {
      TpdfArray* annots = PdfDictArray(*doc, page->Dict(), u"Annots");
      for (int32_t i = annots ? annots->Count() - 1 : -1; i >= 0; --i)
        if (PdfResolveName(*doc, PdfDictGet(*doc, PdfResolveDict(*doc, annots->GetItem(i)), u"Subtype"), {}) == u"Widget")
          annots->Delete(i);
    }
    int proposals = 0, matched = 0;
    std::vector<bool> used(truth.size());
    for (int32_t p = 0; p < doc->PageCount(); ++p) {
      for (const TpdfNewField& f : PdfDetectFormFields(*doc, p)) {
        ++proposals;
        for (size_t t = 0; t < truth.size(); ++t) {
          if (used[t] || truth[t].Page != p || IoU(f.Rect, truth[t].Rect) < 0.5) continue;
          used[t] = true;
          ++matched;
          break;
        }
      }
    }
    std::printf("%-60s proposals %3d matched %3d widgets %3d precision %.2f recall %.2f\n", form.Path, proposals, matched,
                int(truth.size()), proposals ? double(matched) / proposals : 1.0, truth.empty() ? 1.0 : double(matched) / truth.size());
    if (form.Proposals >= 0) {
      EXPECT_EQ(proposals, form.Proposals) << form.Path;
      EXPECT_EQ(matched, form.Matched) << form.Path;
      EXPECT_EQ(int(truth.size()), form.Truth) << form.Path;
    }
    allProposals += proposals;
    allMatched += matched;
    allTruth += int(truth.size());
  }
  std::printf("all: proposals %d matched %d widgets %d precision %.2f recall %.2f\n", allProposals, allMatched, allTruth,
              allProposals ? double(allMatched) / allProposals : 1.0, allTruth ? double(allMatched) / allTruth : 1.0);
}

}  // namespace
