// Whole pages judged by headless Chromium: `fvhtml render --width W` of help-like fixtures
// (headings, lists, quotes, code, tables, data-URI images, floats, buttons, backgrounds,
// borders, rounded corners, shadows, transforms), the program's help pages, the newsletter
// fixtures and Debian's python3.11-doc pages (one in four) against Chromium's screenshot of the same file at
// the same width, both scaled down 4x, by ImageMagick's PSNR; all newsletters also at 600 px as
// the mail viewer prepares them (`fvhtml render --mail`). The pages of the fixed list must
// reach 30 dB and are kept as PNGs in the build tree (html-viewer-pictures/render); pages that
// fall short have floors that may only rise; the share of all pages above 25 dB is printed.
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"

#include <QDirIterator>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <map>
#include <vector>

namespace {

constexpr int kFactor = 4;
constexpr double kPass = 30, kGood = 25;
// Long pages are compared over their top part: enough for every kind of block they hold.
constexpr int kMaxHeight = 3000;

const char* const kDocs = "/usr/share/doc/python3.11/html";
// One page in so many, which keeps the run within the long tests' time; FV_RENDER_EVERY_PAGE=1
// compares them all.
int PythonStep() { return qEnvironmentVariableIntValue("FV_RENDER_EVERY_PAGE") == 1 ? 1 : 4; }

struct TRenderPage {
  QString Name;  // as printed and as named in the lists below
  QString File;  // the file both renderers read
  int Width = 800;
  bool Mail = false;  // ours prepared as the mail viewer does
};

// Names of the newsletters rendered as mails start so.
const char* const kMailPrefix = "mail/";

// Must reach kPass.
const char* const kFixed[] = {
    "help-headings.html@800", "help-chat.html@800", "help-background.html@800", "help-code.html@800",
    "help-quote.html@800",    "help-text.html@800", "help-table.html@800", "help-rules.html@800",
    "help-chips.html@800",    "inky-newsletter.html@800", "help-float.html@800", "mjml-newsletter.html@800",
    // Its pictures alone on their lines keep the strut's descent below them, as in Chromium.
    "help-picture.html@800",
    // Content-box heights hold padding and border outside them; a transform turns the box about
    // its own border box and leaves the flow where it was.
    "help-sizes.html@800", "help-transforms.html@800",
    // A shadow without blur is drawn crisp at its offset and spread, outside its box only.
    "help-shadows.html@800",
    // Its inline-block boxes share one line, as in Chromium.
    "help-boxes.html@800",
    // A border attribute raises its tables and sinks their cells in shades of the text colour.
    "help-table-border.html@800",
    // Its line ending at the column's edge keeps its last code chip, whose glyphs are scaled at
    // the cut size as in Chromium, and its table's column of no-wrap paths is as wide as the
    // longest path.
    "help-wraps.html@800",
    "python/library/functional.html@800",
    "python/tutorial/index.html@800", "python/c-api/concrete.html@800", "python/library/__main__.html@800",
    "python/library/asyncio-sync.html@800", "python/c-api/gcsupport.html@800",
    "python/about.html@800", "python/tutorial/controlflow.html@800", "python/whatsnew/2.7.html@800",
    "python/library/allos.html@800", "python/library/errno.html@800", "python/library/python.html@800",
    "python/library/operator.html@800", "python/library/superseded.html@800", "python/library/debug.html@800",
    "python/library/text.html@800", "python/library/asyncio-queue.html@800", "python/library/unix.html@800",
    "python/library/contextlib.html@800", "python/library/zipimport.html@800", "python/tutorial/introduction.html@800",
    "python/c-api/structures.html@800", "python/library/modulefinder.html@800", "python/library/graphlib.html@800",
    "python/library/pprint.html@800", "python/library/timeit.html@800", "python/library/concurrent.futures.html@800",
    "python/library/tkinter.font.html@800", "python/library/stat.html@800", "python/library/dialog.html@800",
    "python/whatsnew/2.3.html@800", "python/library/xml.dom.pulldom.html@800", "python/c-api/bytearray.html@800",
    "python/library/getopt.html@800",
    "python/c-api/cell.html@800", "python/c-api/datetime.html@800", "python/c-api/file.html@800",
    "python/c-api/init.html@800", "python/c-api/iterator.html@800", "python/c-api/marshal.html@800",
    "python/c-api/module.html@800", "python/c-api/sequence.html@800", "python/c-api/veryhigh.html@800",
    "python/distributing/index.html@800", "python/library/ast.html@800", "python/library/atexit.html@800",
    "python/library/bdb.html@800", "python/library/cgitb.html@800", "python/library/distutils.html@800",
    "python/library/email.iterators.html@800", "python/library/filecmp.html@800", "python/library/heapq.html@800",
    "python/library/html.parser.html@800", "python/library/importlib.metadata.html@800",
    "python/library/ipaddress.html@800", "python/library/keyword.html@800", "python/library/math.html@800",
    "python/library/nis.html@800", "python/library/py_compile.html@800", "python/library/rlcompleter.html@800",
    "python/library/shlex.html@800", "python/library/smtpd.html@800", "python/library/stringprep.html@800",
    "python/library/telnetlib.html@800", "python/library/tomllib.html@800", "python/library/tty.html@800",
    "python/library/wsgiref.html@800", "python/library/xml.sax.html@800", "python/tutorial/venv.html@800",
    "python/whatsnew/3.5.html@800", "python/whatsnew/3.9.html@800",
    "python/c-api/typehints.html@800", "python/library/imaplib.html@800", "python/library/multiprocessing.html@800",
    "python/howto/ipaddress.html@800", "python/whatsnew/3.11.html@800", "python/library/dataclasses.html@800",
    "python/reference/introduction.html@800", "python/distutils/index.html@800", "python/library/fnmatch.html@800",
    "python/c-api/apiabiversion.html@800", "python/library/collections.html@800", "python/library/venv.html@800",
    // Its superscripts raise their lines as in Chromium.
    "python/library/crypt.html@800",
    "help/en/aktionen.html@800", "help/en/anhaenge.html@800", "help/en/druckvorstufe.html@800", "help/en/pdfa.html@800",
    "help/en/erechnung-pruefen.html@800", "help/en/formate.html@800", "help/en/formulare.html@800",
    "help/en/lumio.html@800", "help/en/optimieren.html@800", "help/en/schwaerzen.html@800",
    "help/en/stempel.html@800", "help/en/updates.html@800", "help/en/vergleichen.html@800",
    "help/en/datenschutz.html@800", "help/en/optionen.html@800", "help/en/signaturen.html@800",
    "help/en/texterkennung.html@800", "help/en/umwandeln.html@800", "help/en/versionen.html@800",
    "help/en/bearbeiten.html@800", "help/en/drucken.html@800", "help/en/eigenschaften.html@800",
    "help/en/erste-schritte.html@800", "help/en/lesezeichen.html@800", "help/en/navigieren.html@800",
    "help/en/oeffnen.html@800", "help/en/problemloesung.html@800", "help/en/speichern.html@800",
    "help/en/tastenkuerzel.html@800", "help/en/oberflaeche.html@800", "help/en/barrierefreiheit.html@800",
    "help/en/erechnung.html@800", "help/en/kennwort.html@800", "help/en/kommentieren.html@800",
    "help/en/seiten.html@800", "help/en/zugferd-erzeugen.html@800",
    // Their text, painted into a layer whose bitmap began at the first heading's fractional
    // margin, sat a row above Chromium's; the bitmap now starts on a whole pixel.
    "help/en/kommandozeile.html@800", "help/en/start.html@800", "help/en/erechnung-erstellen.html@800",
    // Its footnote's label floats beside the note as in Chromium, and the quote before its note
    // keeps its 1em margin below, which outweighs the note's own.
    "python/library/email.contentmanager.html@800",
    "python/c-api/object.html@800",
    "python/library/email.policy.html@800",
    "python/library/curses.ascii.html@800",
    "python/distutils/sourcedist.html@800",
    "python/library/inspect.html@800",
    "python/py-modindex.html@800",
    // Their lines, margins and code blocks' blank lines keep Chromium's 1/64 px steps, so they
    // no longer drift from its lines down the page.
    "python/library/pickle.html@800", "python/library/mailbox.html@800", "python/library/re.html@800",
    "python/library/urllib.request.html@800", "python/howto/pyporting.html@800", "python/howto/unicode.html@800",
    "python/library/asyncio-eventloop.html@800", "python/library/code.html@800",
    "python/library/email.generator.html@800", "python/library/sysconfig.html@800",
    "python/library/tkinter.tix.html@800", "python/library/platform.html@800",
    // Their cells sit in the middle of taller rows and their columns take their col elements'
    // shares, as in Chromium.
    "python/library/asyncio-llapi-index.html@800", "python/distutils/commandref.html@800",
    "python/reference/expressions.html@800", "python/library/ossaudiodev.html@800", "python/library/http.html@800",
    // The page's relatively positioned document box paints over the footer's first line, which
    // its negative top margin pulls up into the box, as in Chromium.
    "python/genindex.html@800", "python/library/xmlrpc.html@800", "python/using/editors.html@800",
    "python/library/security_warnings.html@800", "python/library/webbrowser.html@800",
    // Its field lists' grid cells hold their nested lists' last margins, and the empty paragraph
    // a stray end tag makes keeps the theme's last-child rule off the list before it; the
    // index's nested entries keep their indents.
    "python/library/logging.config.html@800", "python/genindex-R.html@800",
    // Its search field is as wide as Chromium's and drawn with the same thin ring.
    "python/search.html@800",
    // Their code blocks keep the indents a highlighter writes as spans of spaces after each
    // break; footnote labels float beside their notes, as wide as their text.
    "python/extending/embedding.html@800", "python/extending/newtypes_tutorial.html@800",
    "python/howto/enum.html@800", "python/library/unicodedata.html@800", "python/library/builtins.html@800",
    // Its bordered float takes its border, and the paragraph clearing it starts at its bottom.
    "help-images.html@800",
    // Its index columns clear the floats before them without a gap, as in Chromium.
    "python/genindex-Y.html@800",
    // Its code chips are as wide as Chromium's, so the line ending in fork() keeps it; its
    // installer table's column of no-wrap paths is as wide as the longest path.
    "python/library/socketserver.html@800", "python/using/windows.html@800",
    // Their links take the colour of the rule through the body around the index table.
    "python/genindex-B.html@800", "python/genindex-J.html@800",
    // Their index columns are as wide as their longest entries, nested ones past their list's
    // indent, and share the rest by their percentages, as in Chromium.
    "python/genindex-N.html@800", "python/genindex-U.html@800",
    // Their contents box (a nav element) paints its colour and border round its lists.
    "python/faq/general.html@800", "python/faq/library.html@800", "python/howto/clinic.html@800",
    // Its tables' paths, each of several no-wrap pieces, keep their columns as wide as the whole
    // path, so the first table overflows its box as in Chromium.
    "python/install/index.html@800",
    // Header bars of flex rows: a border-box height holds its padding and border, the generated
    // cells have no padding of their own, margins keep their width beside a growing field, and a
    // button sits in the middle of its row.
    "help-forms.html@800", "help-header.html@800",
    // Its pictures among words sit at each vertical-align Chromium gives them, and a picture
    // floated in a table cell has the cell's words beside it.
    "help-pictures.html@800",
    // Its boxes round boxes paint their colour and border, a clipping box and a float keep their
    // paragraphs' margins inside, and a float in a padded box stands within the padding.
    "help-folded.html@800",
    // Its buttons' columns hold the buttons' paddings, so their labels are whole.
    "inky-newsletter.html@600",
    // Newsletters as mails at 600 px; the button pages among them have their labels whole and
    // their cells' paint and width.
    "mail/hand-aligned-tables.html@600", "mail/hand-calendar-reminder.html@600", "mail/hand-coupon-card.html@600",
    "mail/hand-digest.html@600", "mail/hand-event-invite.html@600", "mail/hand-foundation-like.html@600",
    "mail/hand-invoice-mail.html@600", "mail/hand-long-changelog.html@600", "mail/hand-mjml-like.html@600",
    "mail/hand-password-reset.html@600", "mail/hand-percent-columns.html@600", "mail/hand-plain-text-like.html@600",
    "mail/hand-podcast-episodes.html@600", "mail/hand-receipt.html@600", "mail/hand-social-footer.html@600",
    "mail/hand-survey-scale.html@600", "mail/inky-buttons.html@600", "mail/inky-callout.html@600",
    "mail/inky-center.html@600", "mail/inky-juiced-digest.html@600", "mail/inky-juiced-order.html@600",
    "mail/inky-menu-horizontal.html@600", "mail/inky-menu-vertical.html@600", "mail/inky-newsletter.html@600",
    "mail/inky-rows-columns.html@600", "mail/inky-spacer-wrapper.html@600", "mail/inky-visibility.html@600",
    "mail/mjml-buttons.html@600", "mail/mjml-divider-spacer.html@600", "mail/mjml-hero-bg.html@600",
    "mail/mjml-hero.html@600", "mail/mjml-table.html@600", "mail/mjml-three-columns.html@600",
    "mail/mjml-wrapper-border.html@600",
    // Its text wraps in its set-width cell where the whole line is wider than the cell.
    "mail/mjml-full-width.html@600",
    // Their inline-block columns' cells have no padding of their own, their link buttons are as
    // wide and tall as label and padding, and their empty boxes and divider rules as tall as
    // their sides, as in Chromium.
    "mjml-newsletter.html@600", "mail/hand-abandoned-cart.html@600", "mail/hand-bulletproof-buttons.html@600",
    "mail/hand-dark-mode.html@600", "mail/hand-flex-cards.html@600", "mail/hand-shipping-notice.html@600",
    "mail/mjml-breakpoint.html@600", "mail/mjml-four-columns.html@600", "mail/mjml-navbar.html@600",
    "mail/mjml-newsletter.html@600",
    // Its small font text, alone on its lines in a page without a doctype, takes no strut of its
    // cell's font, as in Chromium's quirks mode.
    "mail/hand-old-school-font.html@600",
    // Its hybrid columns, inline blocks by a rule through their cell, stand centred one a line.
    "mail/hand-hybrid-ghost.html@600",
    // Its lone Verdana is set in the default face, as Chromium sets a family it has not got.
    "mail/hand-bgcolor-font-tags.html@600",
    // Each card's small link under its price stands on a line of the cell's strut.
    "mail/hand-product-grid.html@600",
    // Its icons' cells are as narrow as their icon tables, its inline-table icons sit side by side
    // as wide as icon and label, and its icon squares stand once in their rows' middle.
    "mail/mjml-social.html@600",
    // Its two columns, inline blocks by a class rule in a row of no font size, are as tall as
    // their text, which a class rule sizes, and their cells have no padding the boxes have not.
    "mail/hand-outlook-conditional.html@600",
};

// Newsletters as mails that must reach kGood (none today; those that reach kPass are in kFixed).
const std::vector<const char*> kMailFixed = {};

// Pages that fall short, with the figure they must keep (dB; none today); may only rise, and a page
// whose floor reaches kPass joins the fixed list. What keeps them short is layout more than
// painting: buttons and inline blocks, table column widths, presentation tables
// that do not fill their width.
const std::map<QString, double> kFloors = {};

QString FixtureDir()
{
  return QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/");
}

std::vector<TRenderPage> OwnPages()
{
  std::vector<TRenderPage> out;
  for (const QString& f : QDir(FixtureDir()).entryList({QStringLiteral("help-*.html")}, QDir::Files, QDir::Name))
    out.push_back({f + QStringLiteral("@800"), FixtureDir() + f, 800});
  const QString news = QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/");
  for (const char* n : {"mjml-newsletter.html", "inky-newsletter.html"})
    for (int w : {600, 800})
      out.push_back({QString::fromLatin1(n) + QStringLiteral("@%1").arg(w), news + QString::fromLatin1(n), w});
  const QString help = QStringLiteral(FV_SOURCE_DIR "/langpack/help/en/");
  for (const QString& f : QDir(help).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
    out.push_back({QStringLiteral("help/en/") + f + QStringLiteral("@800"), help + f, 800});
  return out;
}

// Every fourth python docs page (in name order, so always the same ones) or every page, its sheets inline,
// written to ADir; a base element keeps its pictures where they are.
std::vector<TRenderPage> PythonPages(const QString& ADir)
{
  std::vector<TRenderPage> out;
  QStringList files;
  QDirIterator it(QString::fromLatin1(kDocs), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  for (qsizetype i = 0; i < files.size(); i += PythonStep()) {
    const QString& f = files[i];
    const QString rel = QDir(QString::fromLatin1(kDocs)).relativeFilePath(f);
    QString html = FvViewerInlineSheets(QString::fromUtf8(FvTestReadFile(f)), QFileInfo(f).path());
    const qsizetype head = html.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    // The viewer runs no page script, so Chromium is kept from running them too: the theme's
    // menu.js wraps every table in a scrolling box, which moves all that follows.
    if (head >= 0)
      html.insert(head + 6, QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"
                                           "<base href=\"%1/\">")
                                .arg(QUrl::fromLocalFile(QFileInfo(f).path()).toString()));
    const QString copy = ADir + QLatin1Char('/') + QString(rel).replace(u'/', u'_');
    if (FvTestWriteFile(copy, html.toUtf8())) out.push_back({QStringLiteral("python/") + rel + QStringLiteral("@800"), copy, 800});
  }
  return out;
}

bool IsListed(const QString& AName, const char* const* AList, size_t ACount)
{
  for (size_t i = 0; i < ACount; ++i)
    if (AName == QLatin1String(AList[i])) return true;
  return false;
}
bool IsFixed(const QString& AName) { return IsListed(AName, kFixed, std::size(kFixed)); }
bool IsMailFixed(const QString& AName) { return IsListed(AName, kMailFixed.data(), kMailFixed.size()); }

struct TRenderFigures {
  int Pages = 0, Good = 0, Failed = 0;
  QSet<QString> Names;
};

// Every page of the fixed list and of the floors that belongs to this run (by its name's
// prefix: python/, mail/ or neither) was compared: a renamed page must not drop out of its
// check unseen.
void ExpectListedPagesSeen(const TRenderFigures& AFigures, const QString& APrefix)
{
  QStringList listed;
  for (const char* f : kFixed) listed << QString::fromLatin1(f);
  for (const char* f : kMailFixed) listed << QString::fromLatin1(f);
  for (const auto& [name, floor] : kFloors) listed << name;
  auto prefix = [](const QString& AName) {
    for (const char* p : {"python/", kMailPrefix})
      if (AName.startsWith(QLatin1String(p))) return QString::fromLatin1(p);
    return QString();
  };
  for (const QString& name : listed)
    if (prefix(name) == APrefix) {
      EXPECT_TRUE(AFigures.Names.contains(name)) << qPrintable(name) << " is listed but was not compared";
    }
}

// Compares the pages, four at a time; the fixed list and the floors are checked here.
TRenderFigures ComparePages(const std::vector<TRenderPage>& APages, const QString& AKeep, const QString& AScratch)
{
  TRenderFigures figures;
  std::vector<std::future<TFvViewerPicture>> running(APages.size());
  auto stem = [&](size_t I) {
    QString name = APages[I].Name;
    name.replace(u'/', u'_').replace(u'@', u'-');
    const bool listed = IsFixed(APages[I].Name) || IsMailFixed(APages[I].Name) || kFloors.count(APages[I].Name);
    return (listed ? AKeep : AScratch) + QLatin1Char('/') + name;
  };
  auto start = [&](size_t I) {
    running[I] = std::async(std::launch::async, FvViewerComparePage, APages[I].File, APages[I].Width, kFactor, kMaxHeight, stem(I),
                            APages[I].Mail);
  };
  const size_t ahead = 4;
  for (size_t i = 0; i < APages.size() && i < ahead; ++i) start(i);
  for (size_t i = 0; i < APages.size(); ++i) {
    const TFvViewerPicture p = running[i].get();
    if (i + ahead < APages.size()) start(i + ahead);
    const TRenderPage& page = APages[i];
    const bool fixed = IsFixed(page.Name), mailFixed = IsMailFixed(page.Name);
    const auto floor = kFloors.find(page.Name);
    ++figures.Pages;
    figures.Names.insert(page.Name);
    if (!p.Error.isEmpty()) {
      ++figures.Failed;
      std::printf("  %-48s  failed: %s\n", qPrintable(page.Name), qPrintable(p.Error));
      EXPECT_FALSE(fixed || mailFixed || floor != kFloors.end()) << qPrintable(page.Name) << ": " << qPrintable(p.Error);
      continue;
    }
    figures.Good += p.Psnr >= kGood;
    std::printf("  %-48s %6.2f dB  height ours %d, chromium content to %d%s\n", qPrintable(page.Name), p.Psnr, p.OurHeight,
                p.TheirHeight, fixed || mailFixed ? "  (fixed list)" : floor != kFloors.end() ? "  (floor)" : "");
    if (fixed) {
      EXPECT_GE(p.Psnr, kPass) << qPrintable(page.Name) << ": see " << qPrintable(stem(i)) << "-ours.png and -chromium.png";
    }
    if (mailFixed) {
      EXPECT_GE(p.Psnr, kGood) << qPrintable(page.Name) << ": see " << qPrintable(stem(i)) << "-ours.png and -chromium.png";
    }
    if (floor != kFloors.end()) {
      EXPECT_GE(p.Psnr, floor->second) << qPrintable(page.Name) << " fell below its floor";
    }
    if (!fixed && !mailFixed && floor == kFloors.end()) {
      QFile::remove(stem(i) + QStringLiteral("-ours.png"));
      QFile::remove(stem(i) + QStringLiteral("-chromium.png"));
    }
  }
  std::fflush(stdout);
  return figures;
}

bool ToolsReady()
{
  if (!QFileInfo::exists(FvViewerOracleTool())) return false;
  return FvTestToolOnPath(QStringLiteral("chromium")) && FvTestToolOnPath(QStringLiteral("convert")) &&
         FvTestToolOnPath(QStringLiteral("compare"));
}

TEST(ViewerRenderOracle, HelpPagesAndNewslettersLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  if (!ToolsReady()) FV_TEST_MISSING("fvhtml not built at " << FvViewerOracleTool().toStdString());
  const std::vector<TRenderPage> pages = OwnPages();
  ASSERT_GE(pages.size(), 9u);
  std::printf("whole pages against chromium (PSNR after %dx down-scaling, top %d px at most):\n", kFactor, kMaxHeight);
  const TRenderFigures f = ComparePages(pages, FvViewerOraclePictureDir(QStringLiteral("render")), FvTestTempDir());
  std::printf("help pages and newsletters: %d of %d above %.0f dB (%.1f %%), %d failed to render\n", f.Good, f.Pages, kGood,
              f.Pages ? 100.0 * f.Good / f.Pages : 0.0, f.Failed);
  ExpectListedPagesSeen(f, QString());
}

// All newsletter fixtures at 600 px, ours as the mail viewer prepares them.
TEST(ViewerRenderOracle, NewslettersAsMailLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  if (!ToolsReady()) FV_TEST_MISSING("fvhtml not built at " << FvViewerOracleTool().toStdString());
  const QString news = QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/");
  std::vector<TRenderPage> pages;
  for (const QString& f : QDir(news).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
    pages.push_back({QString::fromLatin1(kMailPrefix) + f + QStringLiteral("@600"), news + f, 600, true});
  ASSERT_GE(pages.size(), 50u);
  std::printf("newsletters as mail against chromium at 600 px (PSNR after %dx down-scaling, top %d px at most):\n", kFactor,
              kMaxHeight);
  const TRenderFigures f = ComparePages(pages, FvViewerOraclePictureDir(QStringLiteral("render")), FvTestTempDir());
  std::printf("newsletters as mail: %d of %d above %.0f dB (%.1f %%), %d failed to render\n", f.Good, f.Pages, kGood,
              f.Pages ? 100.0 * f.Good / f.Pages : 0.0, f.Failed);
  ExpectListedPagesSeen(f, QString::fromLatin1(kMailPrefix));
}

TEST(ViewerRenderOracle, PythonDocsPagesLikeChromium)
{
  if (!QDir(QString::fromLatin1(kDocs)).exists()) {
    if (FvTestStrict()) FAIL() << "needs Debian python3.11-doc";
    GTEST_SKIP() << "needs Debian python3.11-doc";
  }
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  if (!ToolsReady()) FV_TEST_MISSING("fvhtml not built at " << FvViewerOracleTool().toStdString());
  const QString scratch = FvTestTempDir() + QStringLiteral("/python");
  QDir().mkpath(scratch);
  const std::vector<TRenderPage> pages = PythonPages(scratch);
  ASSERT_GT(pages.size(), 100u);
  std::printf("python3.11-doc pages against chromium (PSNR after %dx down-scaling, top %d px at most):\n", kFactor, kMaxHeight);
  const TRenderFigures f = ComparePages(pages, FvViewerOraclePictureDir(QStringLiteral("render")), scratch);
  std::printf("python3.11-doc: %d of %d pages above %.0f dB (%.1f %%), %d failed to render\n", f.Good, f.Pages, kGood,
              f.Pages ? 100.0 * f.Good / f.Pages : 0.0, f.Failed);
  ExpectListedPagesSeen(f, QStringLiteral("python/"));
}

}  // namespace
