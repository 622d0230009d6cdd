// "--umwandeln" run through the built program: every target format written, announced with
// "geschrieben: ", and judged by the tool that reads that format.
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Runs the folvane program as a child process and judges it from outside: by exit code, by what it
// prints, and by the files it leaves behind. One parameterised test converts a PDF to a row of
// targets, and three plain tests go the other way, from pictures, text, office files and HTML to
// PDF. A test first makes its own folder under the test temp folder, puts any inputs it builds
// there, runs the program and then reads the results back through outside tools. The tests share
// only the two paths below, so they can run in any order.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");
// The page count matters: the table below expects two PNG and two JPEG files, and the TIFF check
// counts two directories, so a replacement must also have two pages.
const QString kTwoPages = QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/twins/twins-untagged.pdf");

struct TTargetCase {
  const char* Name;
  const char* Ext;
  // Names are relative to the case's folder, and their order is compared with the order of the
  // printed lines.
  QStringList Written;  // file names expected, in order
  // Compared up to the terminating zero, so a signature has to stop before a zero byte: "II*"
  // leaves out the zero that ends the TIFF mark.
  const char* Magic;    // how each written file starts
  const char* Tool;     // a reader that must accept each file, or empty
};

class CliExport : public testing::TestWithParam<TTargetCase> {};

TEST_P(CliExport, WritesAndAnnounces) {
  // The case name is also the folder name, which keeps cases with equal file names apart.
  const QString dir = FvTestTempDir() + u'/' + QString::fromLatin1(GetParam().Name);
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString out = dir + QStringLiteral("/bericht.") + QString::fromLatin1(GetParam().Ext);
  const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--umwandeln"), kTwoPages, out, QStringLiteral("72")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
  QStringList expected;
  // The announced names can differ from the requested one: for Png the program is given
  // bericht.png and must announce bericht_001.png, then bericht_002.png.
  for (const QString& name : GetParam().Written) expected << QStringLiteral("geschrieben: ") + dir + u'/' + name;
  // The whole output is compared, so an additional line fails the case. Without trimming, the
  // final line break would add an empty entry to the split list.
  EXPECT_EQ(QString::fromUtf8(r.Stdout).trimmed().split(u'\n'), expected);
  for (const QString& name : GetParam().Written) {
    const QByteArray data = FvTestReadFile(dir + u'/' + name);
    EXPECT_TRUE(data.startsWith(GetParam().Magic)) << name.toStdString();
    const QString tool = QString::fromLatin1(GetParam().Tool);
    if (tool.isEmpty()) continue;
    // Asked only here, after the announcement and the signature have been checked, so those checks
    // run even where the reader is not installed.
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(GetParam().Tool << " missing");
    QStringList args{dir + u'/' + name};
    if (tool == u"qpdf") args.prepend(QStringLiteral("--check"));
    // The HTML parser is needed because an HTML page need not be well-formed XML; --noout keeps
    // the parsed tree out of the output.
    if (tool == u"xmllint") args = QStringList{QStringLiteral("--html"), QStringLiteral("--noout")} + args;
    // With -D tiffinfo also reads and decompresses the image data; without it only the directory
    // tags would be looked at.
    if (tool == u"tiffinfo") args.prepend(QStringLiteral("-D"));
    if (tool == u"unzip") args.prepend(QStringLiteral("-t"));
    const TFvToolResult t = FvTestRunTool(tool, args);
    EXPECT_EQ(t.ExitCode, 0) << name.toStdString() << ": " << t.Stderr.toStdString();
    if (tool == u"qpdf") {
      EXPECT_TRUE(t.Stdout.contains("No syntax or stream encoding errors"));
    }
    if (tool == u"tiffinfo") {
      // A TIFF holds one directory per page, so two pages in one file give a count of 2.
      EXPECT_EQ(t.Stdout.count("TIFF Directory"), 2);
    }
  }
}

// The last argument turns the case name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Targets, CliExport,
    testing::Values(
        TTargetCase{"Text", "txt", {QStringLiteral("bericht.txt")}, "\xEF\xBB\xBF", ""},
        TTargetCase{"Html", "html", {QStringLiteral("bericht.html")}, "\xEF\xBB\xBF<!DOCTYPE html>", "xmllint"},
        TTargetCase{"Docx", "docx", {QStringLiteral("bericht.docx")}, "PK\x03\x04", "unzip"},
        TTargetCase{"Xlsx", "xlsx", {QStringLiteral("bericht.xlsx")}, "PK\x03\x04", "unzip"},
        TTargetCase{"Pptx", "pptx", {QStringLiteral("bericht.pptx")}, "PK\x03\x04", "unzip"},
        TTargetCase{"Tiff", "tiff", {QStringLiteral("bericht.tiff")}, "II*", "tiffinfo"},
        TTargetCase{"Png", "png", {QStringLiteral("bericht_001.png"), QStringLiteral("bericht_002.png")}, "\x89PNG", ""},
        TTargetCase{"Jpeg", "jpeg", {QStringLiteral("bericht_001.jpeg"), QStringLiteral("bericht_002.jpeg")}, "\xFF\xD8", ""},
        // The document itself, not a page picture under a PDF name.
        TTargetCase{"Pdf", "pdf", {QStringLiteral("bericht.pdf")}, "%PDF-", "qpdf"}),
    [](const testing::TestParamInfo<TTargetCase>& I) { return std::string(I.param.Name); });

// Non-PDF inputs: pictures by signature (a PNG named .txt stays a picture), text by extension,
// written unchanged to a PDF target; unknown data is read as PDF and fails.
TEST(CliConvert, PicturesAndTextBecomePdf) {
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdfinfo");
  FV_REQUIRE_TOOL("convert");
  const QString dir = FvTestTempDir() + QStringLiteral("/convert");
  ASSERT_TRUE(QDir().mkpath(dir));
  // At 96 pixels per inch a pixel is 0.75 points: 960 x 480 pixels give the 720 x 360 points
  // expected below.
  ASSERT_EQ(FvTestRunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("960x480"), QStringLiteral("xc:red"),
                                                      dir + QStringLiteral("/bild.png")}).ExitCode, 0);
  // The same PNG bytes under a text name. Read as text they would give the A4 page of notiz.log,
  // so the picture's page size shows that content decided.
  QFile::copy(dir + QStringLiteral("/bild.png"), dir + QStringLiteral("/bild.txt"));
  FvTestWriteFile(dir + QStringLiteral("/notiz.log"), QByteArray("Erste Zeile\nZweite Zeile mit \xC3\xA4\n"));
  struct TRow {
    const char* In;
    const char* Size;  // pdfinfo's page size
  };
  for (const TRow& row : {TRow{"bild.png", "720 x 360 pts"}, TRow{"bild.txt", "720 x 360 pts"}, TRow{"notiz.log", "595.28 x 841.89 pts"}}) {
    // The suffix is added to the full input name, so bild.png and bild.txt get separate outputs.
    const QString out = dir + u'/' + QString::fromLatin1(row.In) + QStringLiteral(".pdf");
    const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--umwandeln"), dir + u'/' + QString::fromLatin1(row.In), out});
    ASSERT_EQ(r.ExitCode, 0) << row.In << r.Stdout.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.Stdout).trimmed(), QStringLiteral("geschrieben: ") + out);
    const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {out});
    // A substring match, because pdfinfo puts a label before the size and may add a paper name
    // after it.
    EXPECT_TRUE(info.Stdout.contains(row.Size)) << row.In << info.Stdout.toStdString();
  }
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {dir + QStringLiteral("/notiz.log.pdf"), QStringLiteral("-")});
  EXPECT_TRUE(QString::fromUtf8(text.Stdout).contains(QStringLiteral("Zweite Zeile mit ä")));
  FvTestWriteFile(dir + QStringLiteral("/x.bin"), QByteArray("no importer takes this"));
  EXPECT_NE(FvTestRunTool(kProgram, {QStringLiteral("--umwandeln"), dir + QStringLiteral("/x.bin"), dir + QStringLiteral("/x.pdf")}).ExitCode, 0);
}

// A workbook named .xlsx becomes a PDF of its sheet through the spreadsheet importer.
TEST(CliConvert, WorkbookBecomesPdf) {
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir() + QStringLiteral("/convert-xlsx");
  ASSERT_TRUE(QDir().mkpath(dir));
  // The two lists pair up by position. The sheet is found through a chain: r:id rId1 in the
  // workbook, the relationship with that Id, then its target, relative to xl/. A1 carries its text
  // inline, so no shared string table is needed, and B1 is a plain number.
  FvTestWriteFile(dir + QStringLiteral("/tabelle.xlsx"),
                  ZipWrite({QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/worksheets/s.xml")},
                           {QByteArray("<workbook xmlns:r=\"r\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>"),
                            QByteArray("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/></Relationships>"),
                            QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Umsatz</t></is></c>"
                                       "<c r=\"B1\"><v>42</v></c></row></sheetData></worksheet>")}));
  const QString out = dir + QStringLiteral("/tabelle.pdf");
  const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--umwandeln"), dir + QStringLiteral("/tabelle.xlsx"), out});
  ASSERT_EQ(r.ExitCode, 0) << r.Stdout.toStdString() << r.Stderr.toStdString();
  const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).Stdout);
  EXPECT_TRUE(text.contains(QStringLiteral("Umsatz")) && text.contains(QStringLiteral("42"))) << text.toStdString();
}

// A Word file (by extension, and by content under another name) and an HTML page become PDFs;
// the page's picture comes from its own folder, a script link stays text and a picture outside
// the folder is left out.
TEST(CliConvert, WordAndHtmlBecomePdf) {
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdfimages");
  const QString dir = FvTestTempDir() + QStringLiteral("/convert-docx");
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/seite")));
  const QByteArray docx = ZipWrite({QStringLiteral("word/document.xml")},
                                   {QByteArray("<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Angebot</w:t></w:r></w:p>"
                                               "<w:p><w:r><w:t>Seite zwei</w:t></w:r></w:p></w:body></w:document>")});
  FvTestWriteFile(dir + QStringLiteral("/brief.docx"), docx);
  // The same bytes as brief.docx, so only the content can identify it as a Word file.
  FvTestWriteFile(dir + QStringLiteral("/brief.zip"), docx);
  const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
  FvTestWriteFile(dir + QStringLiteral("/seite/bild.png"), png);
  // One level above the page's folder, so the page can reach it only through "../".
  FvTestWriteFile(dir + QStringLiteral("/fremd.png"), png);
  FvTestWriteFile(dir + QStringLiteral("/seite/index.html"),
                  "<html><body><h1>Willkommen</h1><p><a href=\"JavaScript:alert(1)\">Klick</a></p>"
                  "<img src=\"bild.png\" width=\"20\" height=\"20\"><img src=\"../fremd.png\" alt=\"fehlt\"></body></html>");
  for (const char* in : {"brief.docx", "brief.zip", "seite/index.html"}) {
    // The slash becomes a hyphen, so seite/index.html is written as seite-index.html.pdf directly
    // in the test folder.
    const QString out = dir + u'/' + QString::fromLatin1(in).replace(u'/', u'-') + QStringLiteral(".pdf");
    const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--umwandeln"), dir + u'/' + QString::fromLatin1(in), out});
    ASSERT_EQ(r.ExitCode, 0) << in << r.Stdout.toStdString() << r.Stderr.toStdString();
    const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}).Stdout);
    if (QByteArray(in).endsWith(".html")) {
      // The picture that was left out shows as its alt text in brackets.
      EXPECT_TRUE(text.contains(QStringLiteral("Willkommen")) && text.contains(QStringLiteral("Klick")) &&
                  text.contains(QStringLiteral("[fehlt]")))
          << text.toStdString();
      // A PDF web link stores its target under the /URI key, and the script link is the only link
      // on the page.
      EXPECT_FALSE(FvTestReadFile(out).contains("/URI"));
      const TFvToolResult images = FvTestRunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out});
      // pdfimages prints two heading lines and then one line per image: 3 lines mean one image,
      // and a fourth would mean that fremd.png was embedded too.
      EXPECT_EQ(images.Stdout.count('\n'), 3) << images.Stdout.toStdString();
    } else {
      EXPECT_TRUE(text.contains(QStringLiteral("Angebot")) && text.contains(QStringLiteral("Seite zwei"))) << text.toStdString();
    }
  }
}

}  // namespace
