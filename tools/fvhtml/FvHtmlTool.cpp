// fvhtml: developer command of the HTML engine.
//   fvhtml tree [--lean] [--fragment CONTEXT] [FILE]   the tree in html5lib's test format
//   fvhtml select SELECTOR FILE                       the matched elements, one path a line
//   fvhtml style --width W FILE                       every element's computed style, a JSON line each
//     (a path names each element from the root with its position among its element
//     siblings: /html[1]/body[2]/p[3])
//   fvhtml blocks --width W FILE                      the layout blocks as a JSON array (kind,
//     text, marker, href, nestedHtml; table rows: table, presentation, cells with text,
//     colSpan, rowSpan, image, href and html)
//   fvhtml prepare [--mail|--profile mail|generic] [--width W] [--hints|--extract|--blocks] FILE
//     the prepared HTML of the viewer's pipeline (generic profile unless mail; width 800 unless
//     given); --hints: the preload hints, "kind URL" a line (relative to the file); --extract:
//     the primary content the lenient preparation keeps; --blocks: the pipeline's layout blocks
//     as `blocks` prints them
//   fvhtml bidi                                       for each line of BidiCharacterTest.txt's
//     format on standard input, "level;levels;order": paragraph level, the level of every code
//     point, the visual order as code-point indexes, one token per code point
//   fvhtml measure                                    for each line "family<TAB>px<TAB>ltr|rtl|auto<TAB>
//     styles<TAB>letter spacing px<TAB>text" on standard input (styles: "-", "b", "i" or "bi"), "width<TAB>family used":
//     the engine's measured width in CSS px and the installed family it measured with
//   fvhtml kernel --width W FILE                      the layout kernel's fragment tree as JSON: constraint
//     spaces, and per fragment kind, id (of the block's element), x, y, w, h (border box), parent, block
//   fvhtml lines --width W FILE                       every text block's laid-out tokens, a JSON line
//     each: "block", "line", "text", "x", "y", "w", "h", "level"
//   fvhtml scene [--rects] --width W FILE             the paint scene as JSON; --rects: one JSON line per
//     item: "kind", "id" (of the item's source element, or empty), "x", "y", "w", "h" (document px)
//     --cells: one JSON line per table (nested ones too): "depth", "key", its rectangle, "columns"
//     (widths), "rows" (heights) and "cells" ("id" of the cell's element or empty, "row", "col",
//     "rowSpan", "colSpan", "x", "y", "w", "h" in document px)
//   fvhtml fetch [--kind K] URL                       the body through the viewer's resource loader on
//     standard output, {"status", "finalUrl", "mime"} on standard error (K: document, image, font,
//     stylesheet or text; document unless given)
//   fvhtml browse URL                                 the page as the browser loads it: sheets and
//     imports inlined, URLs absolute, a base element
//   fvhtml render [--mail] [--remote-images [--image-cache DIR]] --width W FILE OUT.png   the page as the
//     viewer paints it, whole, W px wide, prepared as a page (its form controls kept), or with
//     --mail as the mail viewer prepares it (render, dump and copy); images from data URIs and
//     local files loaded first, remote ones too with --remote-images, kept in and served from
//     the disk cache DIR
//   fvhtml dump [--mail] --width W FILE               the viewer's scene dump with its paint layers (JSON)
//   fvhtml copy [--mail] --width W (--all | --from X,Y --to X,Y) FILE   the selection a drag between two
//                                                     document points (or select-all) makes: {"text", "html"}
//   fvhtml js [FILE]                                  runs a page script; its print(...) lines on
//     standard output; exit 0 completed, 1 threw or stopped, 2 rejected (error on standard error)
//   fvhtml script --width W FILE                    the page after the static script pass (scripts on,
//     internal engine) on standard output, its diagnostic on standard error
//   fvhtml event FILE TYPE SELECTOR                 loads the page's scripts into the event runtime and
//     dispatches TYPE (bubbling, cancelable) at the first element SELECTOR matches ("window" and
//     "document" name those); the result record as JSON (node ids as numbers, the window as "window")
//   fvhtml edit FILE OPS.json                        ToHtml after a JSON list of editing operations
//     (FvHtmlEdit.cpp)
//   fvhtml form FILE [--set SELECTOR=VALUE ...] [--check SELECTOR ...] [--submit N [--submitter SELECTOR]]
//                                                     the form state's snapshots and submission (JSON)
//     after the changes (FvHtmlForm.cpp)
// Input from FILE (UTF-8) or standard input.

#include "html/css/FvHtml.CssComputed.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/kernel/FvHtml.Kernel.Bidi.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/load/FvHtml.BrowserDocument.h"
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.BlockLines.h"
#include "html/scene/FvHtml.Scene.Json.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.TableItems.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/load/FvHtml.PrimaryContent.h"
#include "html/dom/FvHtml.Selectors.h"
#include "html/script/FvHtml.Script.Run.h"
#include "html/binding/FvHtml.ScriptPass.h"
#include "html/binding/FvHtml.ScriptHost.h"
#include "html/binding/FvHtml.ScriptQueries.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/dom/FvHtml.EditorFragments.h"
#include "tools/fvhtml/FvHtmlEdit.h"
#include "tools/fvhtml/FvHtmlForm.h"
#include "tools/fvhtml/FvHtmlPng.h"
#include "platform/rtl/FvRtl.Files.h"
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int Usage()
{
  std::fputs("usage: fvhtml tree [--lean] [--fragment CONTEXT] [FILE]\n"
             "       fvhtml select SELECTOR FILE\n"
             "       fvhtml style --width W FILE\n"
             "       fvhtml blocks --width W FILE\n"
             "       fvhtml prepare [--mail|--profile mail|generic] [--width W] [--hints|--extract|--blocks] FILE\n"
             "       fvhtml bidi < BidiCharacterTest.txt\n"
             "       fvhtml measure < LINES\n"
             "       fvhtml lines --width W FILE\n"
             "       fvhtml kernel --width W FILE\n"
             "       fvhtml scene [--rects | --cells] --width W FILE\n"
             "       fvhtml fetch [--kind document|image|font|stylesheet|text] URL\n"
             "       fvhtml browse URL\n"
             "       fvhtml render [--mail] [--remote-images [--image-cache DIR]] --width W FILE OUT.png\n"
             "       fvhtml dump [--mail] --width W FILE\n"
             "       fvhtml copy [--mail] --width W (--all | --from X,Y --to X,Y) FILE\n"
             "       fvhtml js [FILE]\n"
             "       fvhtml script --width W FILE\n"
             "       fvhtml event FILE TYPE SELECTOR\n"
             "       fvhtml edit FILE OPS.json\n"
             "       fvhtml form FILE [--set SELECTOR=VALUE ...] [--check SELECTOR ...] [--submit N [--submitter SELECTOR]]\n", stderr);
  return 2;
}

bool ReadInput(const QString& APath, QByteArray& AData)
{
  QFile F;
  if (APath.isEmpty()) {
    if (!F.open(stdin, QIODevice::ReadOnly)) return false;
  } else {
    F.setFileName(APath);
    if (!F.open(QIODevice::ReadOnly)) return false;
  }
  AData = F.readAll();
  return true;
}

int Tree(const QStringList& AArgs)
{
  bool Lean = false;
  QString Context, Path;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--lean") Lean = true;
    else if (AArgs[I] == u"--fragment" && I + 1 < AArgs.size()) Context = AArgs[++I];
    else if (AArgs[I].startsWith(u"--")) return Usage();
    else Path = AArgs[I];
  }
  QByteArray Data;
  if (!ReadInput(Path, Data)) {
    std::fprintf(stderr, "fvhtml: cannot read %s\n", qPrintable(Path.isEmpty() ? QStringLiteral("standard input") : Path));
    return 1;
  }
  const QString Html = QString::fromUtf8(Data);
  const std::unique_ptr<THtmlNode> Root =
      Context.isEmpty() ? ParseHtmlNodes(Html, !Lean) : ParseHtmlFragment(Html, Context, !Lean);
  const QByteArray Out = HtmlTreeToTestFormat(*Root).toUtf8();
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

QString PathOf(const THtmlNode* N)
{
  QString Path;
  for (; N && N->Kind == hnElement; N = N->Parent) {
    int Index = 0;
    if (N->Parent)
      for (const auto& C : N->Parent->Children) {
        if (C->Kind == hnElement) ++Index;
        if (C.get() == N) break;
      }
    Path.prepend(QStringLiteral("/%1[%2]").arg(N->TagName).arg(Index));
  }
  return Path;
}

int Select(const QStringList& AArgs)
{
  if (AArgs.size() != 2) return Usage();
  QByteArray Data;
  if (!ReadInput(AArgs[1], Data)) {
    std::fprintf(stderr, "fvhtml: cannot read %s\n", qPrintable(AArgs[1]));
    return 1;
  }
  const std::unique_ptr<THtmlNode> Root = ParseHtmlNodes(QString::fromUtf8(Data), true);
  QString Out;
  std::vector<const THtmlNode*> Stack{Root.get()};
  while (!Stack.empty()) {
    const THtmlNode* N = Stack.back();
    Stack.pop_back();
    if (N->Kind == hnElement && MatchesCssSelector(AArgs[0], N)) Out += PathOf(N) + u'\n';
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  const QByteArray Bytes = Out.toUtf8();
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stdout);
  return 0;
}

// Reads "--width W FILE" (FILE may be absent: standard input); false when the call is wrong.
bool WidthAndInput(const QStringList& AArgs, float& AWidth, QString& AHtml, int& AExit)
{
  AWidth = 0;
  QString Path;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--width" && I + 1 < AArgs.size()) {
      bool Ok = false;
      AWidth = AArgs[++I].toFloat(&Ok);
      if (!Ok || AWidth <= 0) AWidth = 0;
    } else if (AArgs[I].startsWith(u"--")) {
      AWidth = 0;
      break;
    } else {
      Path = AArgs[I];
    }
  }
  if (AWidth <= 0) {
    AExit = Usage();
    return false;
  }
  QByteArray Data;
  if (!ReadInput(Path, Data)) {
    std::fprintf(stderr, "fvhtml: cannot read %s\n", qPrintable(Path.isEmpty() ? QStringLiteral("standard input") : Path));
    AExit = 1;
    return false;
  }
  AHtml = QString::fromUtf8(Data);
  return true;
}

int Blocks(const QStringList& AArgs)
{
  float Width = 0;
  QString Html;
  int Exit = 0;
  if (!WidthAndInput(AArgs, Width, Html, Exit)) return Exit;
  const QList<THtmlLayoutBlock> Built = BuildHtmlLayout(Html, Width, 0, QString());
  Html.clear();
  WriteHtmlLayoutBlocksJson(Built, [](const QByteArray& APiece) { std::fwrite(APiece.constData(), 1, size_t(APiece.size()), stdout); });
  return 0;
}

int Kernel(const QStringList& AArgs)
{
  float Width = 0;
  QString Html;
  int Exit = 0;
  if (!WidthAndInput(AArgs, Width, Html, Exit)) return Exit;
  const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(Html, Width, 0, QString());
  QByteArray Out = HtmlLayoutKernelJson(RunLayoutKernel(Blocks, Width), HtmlLayoutBlockIds(Html, Blocks));
  Out += '\n';
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

int Lines(const QStringList& AArgs)
{
  float Width = 0;
  QString Html;
  int Exit = 0;
  if (!WidthAndInput(AArgs, Width, Html, Exit)) return Exit;
  const QByteArray Out = HtmlBlockLinesJson(LayoutBlockLines(BuildHtmlLayout(Html, Width, 0, QString()), Width));
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

int Scene(QStringList AArgs)
{
  const bool Rects = AArgs.removeAll(QStringLiteral("--rects")) > 0;
  const bool Cells = AArgs.removeAll(QStringLiteral("--cells")) > 0;
  if (Rects && Cells) return Usage();
  float Width = 0;
  QString Html;
  int Exit = 0;
  if (!WidthAndInput(AArgs, Width, Html, Exit)) return Exit;
  QByteArray Out;
  try {
    if (Cells) {
      Out = HtmlTableCellsJsonLines(Html, Width);
      std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
      return 0;
    }
    QList<QString> BlockIds;
    const THtmlPaintScene S = BuildHtmlPaintScene(Html, Width, &BlockIds);
    Out = Rects ? PaintSceneRectsJsonLines(S, HtmlElementIdsByNodeId(Html), BlockIds) : PaintSceneJsonText(S) + '\n';
  } catch (const Exception& E) {
    std::fprintf(stderr, "fvhtml: %s\n", qPrintable(E.Message()));
    return 1;
  }
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

int Style(const QStringList& AArgs)
{
  float Width = 0;
  QString Path;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--width" && I + 1 < AArgs.size()) {
      bool Ok = false;
      Width = AArgs[++I].toFloat(&Ok);
      if (!Ok || Width <= 0) return Usage();
    } else if (AArgs[I].startsWith(u"--")) {
      return Usage();
    } else {
      Path = AArgs[I];
    }
  }
  if (Width <= 0) return Usage();
  QByteArray Data;
  if (!ReadInput(Path, Data)) {
    std::fprintf(stderr, "fvhtml: cannot read %s\n", qPrintable(Path.isEmpty() ? QStringLiteral("standard input") : Path));
    return 1;
  }
  const QByteArray Out = HtmlComputedStylesOfDocument(QString::fromUtf8(Data), Width).toUtf8();
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

QByteArray JoinInts(const std::vector<int>& AValues)
{
  QByteArray Out;
  for (size_t I = 0; I < AValues.size(); ++I) {
    if (I) Out += ' ';
    Out += QByteArray::number(AValues[I]);
  }
  return Out;
}

int Prepare(const QStringList& AArgs)
{
  THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(800);
  Options.ContentProfile = hvcpGeneric;
  QString Path;
  enum { pmPrepare, pmHints, pmExtract, pmBlocks } Mode = pmPrepare;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--mail") {
      Options.ContentProfile = hvcpEmail;
    } else if (AArgs[I] == u"--profile" && I + 1 < AArgs.size()) {
      const QString P = AArgs[++I];
      if (P != u"mail" && P != u"generic") return Usage();
      Options.ContentProfile = P == u"mail" ? hvcpEmail : hvcpGeneric;
    } else if (AArgs[I] == u"--hints") {
      Mode = pmHints;
    } else if (AArgs[I] == u"--extract") {
      Mode = pmExtract;
    } else if (AArgs[I] == u"--blocks") {
      Mode = pmBlocks;
    } else if (AArgs[I] == u"--width" && I + 1 < AArgs.size()) {
      bool Ok = false;
      Options.ViewportWidth = AArgs[++I].toFloat(&Ok);
      if (!Ok || Options.ViewportWidth <= 0) return Usage();
    } else if (AArgs[I].startsWith(u"--") || !Path.isEmpty()) {
      return Usage();
    } else {
      Path = AArgs[I];
    }
  }
  if (Path.isEmpty()) return Usage();
  QByteArray Data;
  if (!ReadInput(Path, Data)) {
    std::fprintf(stderr, "fvhtml: cannot read %s\n", qPrintable(Path));
    return 1;
  }
  try {
    const QString Text = QString::fromUtf8(Data);
    QByteArray Out;
    if (Mode == pmHints) {
      static const char* const kKinds[] = {"unknown", "stylesheet", "image", "script", "font"};
      const QString Base = Path == u"-" ? QString() : QUrl::fromLocalFile(QFileInfo(Path).absoluteFilePath()).toString();
      for (const THtmlBrowserPreloadHint& H : DiscoverPreloadHints(Text, Base))
        Out += QByteArray(kKinds[H.Kind]) + ' ' + H.Url.toUtf8() + '\n';
    } else if (Mode == pmExtract) {
      Out = ExtractPrimaryContent(Text).toUtf8();
    } else if (Mode == pmBlocks) {
      Out = HtmlLayoutBlocksJson(PrepareHtmlDocument(Text, Options).Blocks).toUtf8();
    } else {
      Out = PrepareHtmlDocument(Text, Options).PreparedHtml.toUtf8();
    }
    std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  } catch (const Exception& E) {
    std::fprintf(stderr, "fvhtml: %s: %s\n", E.ClassName(), E.what());
    return 1;
  }
  return 0;
}

// Comment and empty lines are skipped; a line that cannot be read prints "error".
int Bidi(const QStringList& AArgs)
{
  if (!AArgs.isEmpty()) return Usage();
  QFile In;
  if (!In.open(stdin, QIODevice::ReadOnly)) return 1;
  while (!In.atEnd()) {
    const QByteArray Line = In.readLine().trimmed();
    if (Line.isEmpty() || Line.startsWith('#')) continue;
    const QList<QByteArray> Fields = Line.split(';');
    std::u32string Cps;
    bool Ok = Fields.size() >= 2;
    if (Ok)
      for (const QByteArray& Hex : Fields[0].simplified().split(' ')) {
        const uint Cp = Hex.toUInt(&Ok, 16);
        if (!Ok || Cp > 0x10FFFF) {
          Ok = false;
          break;
        }
        Cps += char32_t(Cp);
      }
    const int Direction = Ok ? Fields[1].trimmed().toInt(&Ok) : -1;
    if (!Ok || Direction < 0 || Direction > 2) {
      std::fputs("error\n", stdout);
      continue;
    }
    const THtmlTextDirectionKind Para = Direction == 0 ? mtdLtr : Direction == 1 ? mtdRtl : mtdAuto;
    const THtmlBidiCodePointResult R = ResolveBidiPerCodePoint(Cps, Para);
    const QByteArray Out = QByteArray::number(R.ParagraphLevel) + ';' + JoinInts(R.Levels) + ';' + JoinInts(R.Order) + '\n';
    std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  }
  return 0;
}

int Measure(const QStringList& AArgs)
{
  if (!AArgs.isEmpty()) return Usage();
  QByteArray Data;
  if (!ReadInput(QString(), Data)) return 1;
  for (const QByteArray& Raw : Data.split('\n')) {
    const QStringList F = QString::fromUtf8(Raw).split(u'\t');
    if (F.size() < 6) continue;
    const THtmlTextDirectionKind Dir = F[2] == u"rtl" ? mtdRtl : F[2] == u"ltr" ? mtdLtr : mtdAuto;
    const bool Bold = F[3].contains(u'b'), Italic = F[3].contains(u'i');
    const QString Text = F.mid(5).join(u'\t');
    const THtmlFontStyles Styles = THtmlFontStyles((Bold ? hfsBold : 0) | (Italic ? hfsItalic : 0));
    const float W = HtmlTextMeasure().MeasureShapedTextWidth(Text, F[1].toFloat(), Styles, F[0], F[4].toFloat(), Dir);
    const QString Used = HtmlResolvedMeasureFamily(F[0], Bold, Italic, Text);
    const QByteArray Out = QByteArray::number(W, 'f', 3) + '\t' + Used.toUtf8() + '\n';
    std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  }
  return 0;
}

int Fetch(const QStringList& AArgs)
{
  THtmlBrowserResourceKind Kind = hbrkDocument;
  QString Url;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--kind" && I + 1 < AArgs.size()) {
      const QString K = AArgs[++I];
      if (K == u"document") Kind = hbrkDocument;
      else if (K == u"image") Kind = hbrkImage;
      else if (K == u"font") Kind = hbrkBinary;
      else if (K == u"stylesheet") Kind = hbrkStylesheet;
      else if (K == u"text") Kind = hbrkText;
      else return Usage();
    } else if (AArgs[I].startsWith(u"--") || !Url.isEmpty()) {
      return Usage();
    } else {
      Url = AArgs[I];
    }
  }
  if (Url.isEmpty()) return Usage();
  QByteArray Body;
  QString FinalUrl, Mime;
  int32_t Status = 0;
  bool Ok = false;
  try {
    Ok = SharedBrowserResourceLoader().FetchBytes(Url, Body, FinalUrl, Mime, Kind, {}, {}, {}, &Status);
  } catch (const Exception& E) {
    std::fprintf(stderr, "fvhtml: %s\n", qPrintable(E.Message()));
    return 1;
  }
  std::fwrite(Body.constData(), 1, size_t(Body.size()), stdout);
  const QJsonObject Info{{QStringLiteral("status"), Status}, {QStringLiteral("finalUrl"), FinalUrl}, {QStringLiteral("mime"), Mime}};
  std::fprintf(stderr, "%s\n", QJsonDocument(Info).toJson(QJsonDocument::Compact).constData());
  return Ok ? 0 : 1;
}

int Browse(const QStringList& AArgs)
{
  if (AArgs.size() != 1 || AArgs[0].startsWith(u"--")) return Usage();
  THtmlBrowserDocumentLoadResult Result;
  try {
    if (!LoadBrowserDocumentUrl(AArgs[0], Result)) {
      std::fprintf(stderr, "fvhtml: %s could not be loaded\n", qPrintable(AArgs[0]));
      return 1;
    }
  } catch (const Exception& E) {
    std::fprintf(stderr, "fvhtml: %s\n", qPrintable(E.Message()));
    return 1;
  }
  const QByteArray Html = Result.Html.toUtf8();
  std::fwrite(Html.constData(), 1, size_t(Html.size()), stdout);
  return 0;
}

// ---- render, dump: the page in a viewer ----

// Loads FILE (the one positional argument of AArgs) into AViewer at --width and runs it to
// completion: the lifecycle, the image loads that layout and painting ask for and the
// refreshes they cause (a bounded number of rounds, so a load that never ends cannot hang the
// command), then capture snapshot mode. False (with AExit set) when the call is wrong.
bool LoadPageIntoViewer(THtmlViewer& AViewer, QStringList AArgs, int& AExit, bool AAllowRemoteImages = false)
{
  // --mail prepares the file as the mail viewer does (its forms become text).
  const bool Mail = AArgs.removeAll(QStringLiteral("--mail")) > 0;
  float Width = 0;
  QString Html;
  if (!WidthAndInput(AArgs, Width, Html, AExit)) return false;
  QString Path;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--width") ++I;
    else Path = AArgs[I];
  }
  if (!Path.isEmpty()) {
    const QFileInfo Info(Path);
    // Relative image paths resolve against the page's own address.
    AViewer.SetJavaScriptBaseUrl(QUrl::fromLocalFile(Info.absoluteFilePath()).toString());
  }
  AViewer.resize(int(std::lround(Width)), 800);
  THtmlViewerViewport* V = AViewer.Viewport();
  // The whole page is painted at once: no scroll bar takes columns from its width.
  V->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Nothing shows a first pass here: only the exact scene is built.
  V->SetSkipFastFirstPass(true);
  AViewer.show();
  // A file is a page unless told it is a mail: its form controls stay controls, as a browser
  // shows them.
  AViewer.SetContentProfile(Mail ? hvcpEmail : hvcpGeneric);
  if (AAllowRemoteImages) V->SetAllowRemoteImages(true);
  AViewer.LoadHtml(Html);
  // Capture mode queues no image loads, so the images are settled first; switching it on then
  // makes the document final.
  constexpr int kMaxImageRounds = 16;
  V->SettleDocumentImages(kMaxImageRounds);
  V->SetCaptureSnapshotMode(true);
  return true;
}

int Render(QStringList AArgs)
{
  bool RemoteImages = false;
  for (qsizetype I = 0; I < AArgs.size();) {
    if (AArgs[I] == u"--remote-images") {
      RemoteImages = true;
      AArgs.removeAt(I);
    } else if (AArgs[I] == u"--image-cache" && I + 1 < AArgs.size()) {
      SetPersistentImageCacheFolder(AArgs[I + 1]);
      AArgs.remove(I, 2);
    } else {
      ++I;
    }
  }
  // Exactly FILE and OUT.png besides the width: a forgotten OUT must not overwrite FILE.
  qsizetype Positional = 0;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--width") ++I;
    else if (!AArgs[I].startsWith(u"--")) ++Positional;
  }
  if (Positional != 2 || AArgs.last().startsWith(u"--")) return Usage();
  const QString Out = QFileInfo(AArgs.takeLast()).absoluteFilePath();
  THtmlViewer Viewer;
  int Exit = 0;
  if (!LoadPageIntoViewer(Viewer, AArgs, Exit, RemoteImages)) return Exit;
  // Band by band into the file: a page of any height needs one band's memory (about 32 MB).
  // Each band paints only the items that meet it (the layers' item index).
  THtmlViewerViewport* V = Viewer.Viewport();
  constexpr int64_t kBandBytes = int64_t(32) << 20;
  const int64_t RowBytes = int64_t(std::max(1.0f, std::ceil(V->DocumentViewportWidth()))) * 4;
  const int BandRows = int(std::clamp<int64_t>(kBandBytes / RowBytes, 256, 16384));
  bool Unpainted = false;  // nothing to paint, as against a failed write
  QString Reason;
  const bool Saved = FvTryWriteFileAtomic(
      Out,
      [&](QIODevice& ADevice) {
        TFvHtmlPngBandWriter Png(ADevice);
        bool Written = true;
        const bool Painted = V->RenderDocumentBands(BandRows, [&](const QImage& ABand, int ATop) {
          if (ATop == 0) Written = Png.Begin(ABand.width(), int(V->GetDocumentHeight()));
          Written = Written && Png.AddBand(ABand);
          return Written;
        });
        Unpainted = !Painted && Written;
        return Painted && Written && Png.Finish();
      },
      &Reason);
  if (Unpainted) {
    std::fprintf(stderr, "fvhtml: the page could not be painted\n");
    return 1;
  }
  if (!Saved) {
    std::fprintf(stderr, "fvhtml: cannot write %s (%s)\n", qPrintable(Out), qPrintable(Reason));
    return 1;
  }
  return 0;
}

int Dump(const QStringList& AArgs)
{
  THtmlViewer Viewer;
  int Exit = 0;
  if (!LoadPageIntoViewer(Viewer, AArgs, Exit)) return Exit;
  QByteArray Out;
  try {
    Out = FvJsonWrite(Viewer.BuildSceneDumpJson(), TFvJsonWriteOptions{1, false}) + '\n';
  } catch (const Exception& E) {
    std::fprintf(stderr, "fvhtml: %s\n", qPrintable(E.Message()));
    return 1;
  }
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

// The selection a pointer drag between two document points (or select-all) makes, as the
// clipboard gets it: {"text": plain text without object characters, "html": the DOM fragment of
// the selected range, empty when the range does not map onto the document's nodes}.
int Copy(QStringList AArgs)
{
  bool All = false, HaveFrom = false, HaveTo = false;
  QPointF From, To;
  const auto ReadPoint = [](const QString& AText, QPointF& APoint) {
    const QStringList Parts = AText.split(u',');
    bool OkX = false, OkY = false;
    if (Parts.size() == 2) APoint = QPointF(Parts[0].toDouble(&OkX), Parts[1].toDouble(&OkY));
    return OkX && OkY;
  };
  QStringList Rest;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--all") All = true;
    else if (AArgs[I] == u"--from" && I + 1 < AArgs.size()) HaveFrom = ReadPoint(AArgs[++I], From);
    else if (AArgs[I] == u"--to" && I + 1 < AArgs.size()) HaveTo = ReadPoint(AArgs[++I], To);
    else Rest << AArgs[I];
  }
  if (All == (HaveFrom || HaveTo) || (!All && !(HaveFrom && HaveTo))) return Usage();
  THtmlViewer Viewer;
  int Exit = 0;
  if (!LoadPageIntoViewer(Viewer, Rest, Exit)) return Exit;
  THtmlViewerViewport* V = Viewer.Viewport();
  if (All) V->SelectAll();
  else V->SelectDragBetween(From, To);
  // The viewer's own copy decides text and fragment (image, whole body or range).
  THtmlClipboardContent Content;
  Viewer.TryGetSelectionClipboardContent(Content);
  const QString& Text = Content.Text;
  const QString& Html = Content.FragmentHtml;
  TFvJsonValue O = TFvJsonValue::Object();
  O.Add(QStringLiteral("text"), TFvJsonValue::String(Text));
  O.Add(QStringLiteral("html"), TFvJsonValue::String(Html));
  const QByteArray Out = FvJsonWrite(O) + '\n';
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

int Js(const QStringList& AArgs)
{
  if (AArgs.size() > 1 || (!AArgs.isEmpty() && AArgs[0].startsWith(u"--"))) return Usage();
  QByteArray Data;
  if (!ReadInput(AArgs.value(0), Data)) return Usage();
  const TPageScriptResult R = RunPageScript(QString::fromUtf8(Data));
  for (const QString& Line : R.Printed) std::printf("%s\n", Line.toUtf8().constData());
  if (R.Outcome == psoCompleted) return 0;
  QString Error = R.DiagnosticText;
  if (R.Outcome == psoThrown) Error = R.ErrorName.isEmpty() ? R.ErrorMessage : R.ErrorName + QStringLiteral(": ") + R.ErrorMessage;
  if (R.Outcome == psoRejected) Error = QStringLiteral("SyntaxError: ") + R.DiagnosticText;
  if (R.Outcome == psoFailed) Error = QStringLiteral("InternalError: ") + R.DiagnosticText;
  std::fprintf(stderr, "%s\n", Error.toUtf8().constData());
  return R.Outcome == psoRejected ? 2 : 1;
}

int Script(const QStringList& AArgs)
{
  THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(800);
  Options.EnableJavaScriptEngine = true;
  Options.JavaScriptEngine = hjseInternal;
  QString Path;
  for (qsizetype I = 0; I < AArgs.size(); ++I) {
    if (AArgs[I] == u"--width" && I + 1 < AArgs.size()) {
      bool Ok = false;
      Options.ViewportWidth = AArgs[++I].toFloat(&Ok);
      if (!Ok || Options.ViewportWidth <= 0) return Usage();
    } else if (AArgs[I].startsWith(u"--") || !Path.isEmpty()) {
      return Usage();
    } else {
      Path = AArgs[I];
    }
  }
  QByteArray Data;
  if (Path.isEmpty() || !ReadInput(Path, Data)) return Usage();
  InstallHtmlViewerScriptRuntime();
  THtmlViewerJavaScriptResult R;
  ApplyHtmlViewerJavaScript(QString::fromUtf8(Data), Options, R);
  const QByteArray Out = R.OutputHtml.toUtf8();
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  std::fprintf(stderr, "%s\n", R.DiagnosticText.toUtf8().constData());
  return 0;
}

TFvJsonValue EventNodeJson(uint64_t ANodeId)
{
  return ANodeId == WindowNodeId ? TFvJsonValue::String(QStringLiteral("window"))
                                 : TFvJsonValue::NumberText(QString::number(ANodeId));
}

int Event(const QStringList& AArgs)
{
  if (AArgs.size() != 3) return Usage();
  QByteArray Data;
  if (!ReadInput(AArgs[0], Data)) return Usage();
  const QString Html = QString::fromUtf8(Data);
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(Html);
  THtmlViewerJavaScriptEventRuntime Runtime(&HtmlPageScriptHost());
  Runtime.LoadDocument(Html, Doc->Root());
  uint64_t Target = 0;
  if (AArgs[2] == u"window") Target = WindowNodeId;
  else if (AArgs[2] == u"document") Target = Doc->Root()->NodeId;
  else if (const std::vector<THtmlNode*> Nodes = QuerySelectorAllNodes(Doc->Root(), AArgs[2]); !Nodes.empty())
    Target = Nodes.front()->NodeId;
  THtmlViewerDomEventResult R;
  Runtime.DispatchEvent(AArgs[1], Target, true, true, R);
  static const char* const kPhases[] = {"capturing", "at-target", "bubbling"};
  TFvJsonValue Invocations = TFvJsonValue::Array();
  for (const THtmlViewerDomEventInvocation& I : R.Invocations) {
    TFvJsonValue O = TFvJsonValue::Object();
    O.Add(QStringLiteral("currentTarget"), EventNodeJson(I.CurrentTargetNodeId));
    O.Add(QStringLiteral("phase"), TFvJsonValue::String(QString::fromLatin1(kPhases[I.Phase])));
    O.Add(QStringLiteral("listener"), TFvJsonValue::Number(int64_t(I.ListenerSequence)));
    O.Add(QStringLiteral("capture"), TFvJsonValue::Bool(I.Capture));
    Invocations.Append(std::move(O));
  }
  TFvJsonValue Validity = TFvJsonValue::Array();
  for (const THtmlViewerDomCustomValidityChange& C : R.CustomValidityChanges) {
    TFvJsonValue O = TFvJsonValue::Object();
    O.Add(QStringLiteral("target"), EventNodeJson(C.TargetNodeId));
    O.Add(QStringLiteral("message"), TFvJsonValue::String(C.MessageText));
    Validity.Append(std::move(O));
  }
  TFvJsonValue O = TFvJsonValue::Object();
  O.Add(QStringLiteral("type"), TFvJsonValue::String(R.EventType));
  O.Add(QStringLiteral("target"), EventNodeJson(R.TargetNodeId));
  O.Add(QStringLiteral("defaultPrevented"), TFvJsonValue::Bool(R.DefaultPrevented));
  O.Add(QStringLiteral("propagationStopped"), TFvJsonValue::Bool(R.PropagationStopped));
  O.Add(QStringLiteral("immediatePropagationStopped"), TFvJsonValue::Bool(R.ImmediatePropagationStopped));
  O.Add(QStringLiteral("invocations"), std::move(Invocations));
  O.Add(QStringLiteral("customValidity"), std::move(Validity));
  O.Add(QStringLiteral("diagnostic"), TFvJsonValue::String(R.DiagnosticText));
  const QByteArray Out = FvJsonWrite(O) + '\n';
  std::fwrite(Out.constData(), 1, size_t(Out.size()), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  // Text is measured with the program's fonts; no window is ever shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  InstallHtmlTextServices();
  QStringList Args;
  for (int I = 1; I < argc; ++I) Args << QString::fromLocal8Bit(argv[I]);
  if (Args.isEmpty()) return Usage();
  const QString Command = Args.takeFirst();
  if (Command == u"tree") return Tree(Args);
  if (Command == u"select") return Select(Args);
  if (Command == u"style") return Style(Args);
  if (Command == u"blocks") return Blocks(Args);
  if (Command == u"prepare") return Prepare(Args);
  if (Command == u"bidi") return Bidi(Args);
  if (Command == u"measure") return Measure(Args);
  if (Command == u"lines") return Lines(Args);
  if (Command == u"kernel") return Kernel(Args);
  if (Command == u"scene") return Scene(Args);
  if (Command == u"fetch") return Fetch(Args);
  if (Command == u"browse") return Browse(Args);
  if (Command == u"render") return Render(Args);
  if (Command == u"dump") return Dump(Args);
  if (Command == u"copy") return Copy(Args);
  if (Command == u"js") return Js(Args);
  if (Command == u"script") return Script(Args);
  if (Command == u"event") return Event(Args);
  if (Command == u"edit") return FvHtmlEditCommand(Args);
  if (Command == u"form") return FvHtmlFormCommand(Args);
  return Usage();
}
