// What the German run leaves in its output and settings folders, read by outside tools: the
// feedback context (jq), the update manifests (openssl), the printed sheets (pdfinfo, pdfjam),
// the key bindings (jq), the notices, the printer hand-over and the scanner list with SANE's
// test device enabled.
#include "app/shell/FolvaneApp.Learn.h"
#include "einvoice/model/ombEInvoice.Template.h"
#include "einvoice/recognize/ombLearn.Client.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QTransform>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

QString GBase;
QString GOut;
QString GConfig;
QString GJUnit;
int GExit = -1;
QByteArray GStderr;
QProcess* GPulse = nullptr;

QString Jq(const QString& AFile, const QString& AExpr)
{
  return QString::fromUtf8(FvTestRunTool(QStringLiteral("jq"), {QStringLiteral("-r"), AExpr, AFile}).Stdout).trimmed();
}

QString XPath(const QString& AExpr)
{
  return QString::fromUtf8(FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), AExpr, GJUnit}).Stdout)
      .trimmed();
}

// One DER INTEGER of a big-endian unsigned value.
QByteArray DerInteger(QByteArray AValue)
{
  while (AValue.size() > 1 && AValue[0] == '\0' && !(uchar(AValue[1]) & 0x80)) AValue.remove(0, 1);
  if (uchar(AValue[0]) & 0x80) AValue.prepend('\0');
  return QByteArray(1, '\x02') + char(AValue.size()) + AValue;
}

QString PdfInfo(const QString& AFile, const char* AField)
{
  const QString text = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdfinfo"), {AFile}).Stdout);
  for (const QString& line : text.split(u'\n'))
    if (line.startsWith(QLatin1String(AField) + u':')) return line.section(u':', 1).simplified();
  return {};
}

class SelfTestOutputs : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    GBase = FvTestTempDir();
    GOut = GBase + QStringLiteral("/out");
    GConfig = GBase + QStringLiteral("/cfg");
    GJUnit = GBase + QStringLiteral("/run.xml");
    // SANE's test backend stands for a scanner; nothing else of the machine is asked.
    const QString sane = GBase + QStringLiteral("/sane");
    QDir().mkpath(sane);
    FvTestWriteFile(sane + QStringLiteral("/dll.conf"), "test\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A sound server with a null sink: the reading-aloud case then speaks instead of taking
    // its message branch.
    if (FvTestToolOnPath("pulseaudio")) {
      const QString runtime = GBase + QStringLiteral("/pulse");
      QDir().mkpath(runtime);
      QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      const QString socket = runtime + QStringLiteral("/native");
      QProcessEnvironment penv = env;
      penv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
      penv.insert(QStringLiteral("HOME"), runtime);
      GPulse = new QProcess;
      GPulse->setProcessEnvironment(penv);
      GPulse->setProcessChannelMode(QProcess::MergedChannels);
      GPulse->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--load=module-null-sink"),
                     QStringLiteral("--load=module-native-protocol-unix socket=") + socket + QStringLiteral(" auth-anonymous=1")});
      for (int i = 0; i < 3000 && GPulse->state() != QProcess::NotRunning && !QFile::exists(socket); ++i)
        GPulse->waitForFinished(10);  // hang guard only
      if (QFile::exists(socket)) env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    }
    QProcess run;
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SANE_CONFIG_DIR"), sane);
    run.setProcessEnvironment(env);
    run.start(kProgram, {QStringLiteral("--selftest=") + GOut, QStringLiteral("--config=") + GConfig,
                         QStringLiteral("--junit=") + GJUnit});
    run.waitForFinished(600000);  // hang guard only
    GExit = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    GStderr = run.readAllStandardError();
  }
  static void TearDownTestSuite()
  {
    if (GPulse) {
      GPulse->kill();
      GPulse->waitForFinished();
      delete GPulse;
      GPulse = nullptr;
    }
  }
};

TEST_F(SelfTestOutputs, RunEndedWithAReport)
{
  ASSERT_TRUE(GExit == 0 || GExit == 1) << GStderr.constData();
  EXPECT_TRUE(QFile::exists(GJUnit));
}

TEST_F(SelfTestOutputs, FeedbackContextIsJsonWithoutPathsOrArgumentsOracle)
{
  FV_REQUIRE_TOOL("jq");
  const QString file = GOut + QStringLiteral("/rueckmeldung-kontext.json");
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(Jq(file, QStringLiteral("type")), u"object");
  // No absolute path (the run opened files below its output folder) and no file name.
  EXPECT_EQ(Jq(file, QStringLiteral("[.. | strings | select(test(\"(^|[ =:])/[^ ]+/\") or contains(\".pdf\"))] | length")),
            u"0");
  EXPECT_EQ(FvTestReadFile(file).indexOf(GOut.toUtf8()), -1);
  const QString commands = Jq(file, QStringLiteral(".last_commands"));
  EXPECT_TRUE(commands.contains(QLatin1String("view.zoomin"))) << commands.toStdString();
  EXPECT_TRUE(commands.contains(QLatin1String("file.openpath"))) << commands.toStdString();
  EXPECT_FALSE(commands.contains(u':')) << commands.toStdString();
}

// What the learning case sent to the run's HTTPS stand-in of the learning service, one file
// per request named by its operation: JSON objects of the product with only the fields of the
// learning exchange, the participation as the user chose it, known model names, and neither a
// file path, a file name nor a remembered command with its argument.
TEST_F(SelfTestOutputs, LearningShareRequestsAreJsonWithoutPathsOrArgumentsOracle)
{
  FV_REQUIRE_TOOL("jq");
  const QString dir = GOut + QStringLiteral("/lernen-teilen");
  const QStringList files = QDir(dir).entryList({QStringLiteral("anfrage-*.json")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 3) << dir.toStdString();
  QStringList all, status, model;
  for (const QString& f : files) {
    all << dir + u'/' + f;
    if (f.endsWith(QLatin1String("-status.json"))) status << all.back();
    if (f.endsWith(QLatin1String("-model.json"))) model << all.back();
  }
  ASSERT_FALSE(status.isEmpty());
  ASSERT_FALSE(model.isEmpty());
  auto jq = [](const QString& AExpr, const QStringList& AFiles) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), QStringList{"-s", "-c", AExpr} + AFiles);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    return r.Stdout.trimmed().toStdString();
  };
  EXPECT_EQ(jq(QStringLiteral("[(map(type) | unique), (map(.product) | unique)]"), all), "[[\"object\"],[\"folvane\"]]");
  const QString allowed = QStringLiteral("[\"base_version\",\"confirmed_documents\",\"contribution_id\",\"delta\","
                                         "\"feature_version\",\"have_feature_version\",\"have_version\",\"model\",\"opt_in\",\"product\","
                                         "\"samples\",\"schema\",\"templates\"]");
  EXPECT_EQ(jq(QStringLiteral("[.[] | keys[]] | unique - ") + allowed, all), "[]");
  EXPECT_EQ(jq(QStringLiteral("[.[] | .. | strings | select(test(\"(^|[ =])/[^ ]+/\") or test(\"\\\\.(pdf|xml|json)$\") or "
                              "test(\"^[a-z]+\\\\.[a-z]+:\"))]"),
               all),
            "[]");
  // The share ran with the user's consent: some status request says so.
  EXPECT_EQ(jq(QStringLiteral("[(map(.opt_in | type) | unique), any(.[]; .opt_in == true)]"), status), "[[\"boolean\"],true]");
  EXPECT_EQ(jq(QStringLiteral("map(.model) | unique - [\"felder\",\"kalibrierung\",\"parteien\",\"spalten\"]"), model), "[]");
  for (const QString& f : all) EXPECT_EQ(FvTestReadFile(f).indexOf(GOut.toUtf8()), -1) << f.toStdString();
}

TEST_F(SelfTestOutputs, UpdateManifestsVerifyWithOpensslAndNoSetupStartedOracle)
{
  FV_REQUIRE_TOOL("openssl");
  const QByteArray point = QByteArray::fromHex(FvTestReadFile(GOut + QStringLiteral("/update-schluessel.hex")));
  ASSERT_EQ(point.size(), 64);
  // SubjectPublicKeyInfo of a P-256 point.
  const QByteArray spki = QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + '\x04' + point;
  const QString key = GBase + QStringLiteral("/release.der");
  ASSERT_TRUE(FvTestWriteFile(key, spki));
  for (const char* name : {"manifest-1", "manifest-2"}) {
    const QString manifest = GOut + u'/' + QLatin1String(name) + QStringLiteral(".json");
    const QByteArray raw = QByteArray::fromBase64(FvTestReadFile(GOut + u'/' + QLatin1String(name) + QStringLiteral(".sig")));
    ASSERT_EQ(raw.size(), 64) << name;
    const QByteArray body = DerInteger(raw.left(32)) + DerInteger(raw.mid(32));
    const QString sig = GBase + u'/' + QLatin1String(name) + QStringLiteral(".der");
    ASSERT_TRUE(FvTestWriteFile(sig, QByteArray(1, '\x30') + char(body.size()) + body));
    const TFvToolResult r = FvTestRunTool(QStringLiteral("openssl"),
                                          {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"), key,
                                           QStringLiteral("-keyform"), QStringLiteral("DER"), QStringLiteral("-signature"), sig,
                                           manifest});
    EXPECT_EQ(r.ExitCode, 0) << name << ": " << r.Stdout.constData() << r.Stderr.constData();
  }
  EXPECT_TRUE(QFile::exists(GOut + QStringLiteral("/setup-attrappe.sh")));
  EXPECT_FALSE(QFile::exists(GOut + QStringLiteral("/setup-gestartet.txt")));
}

TEST_F(SelfTestOutputs, KeyBindingsEndOnTheDefaultsOracle)
{
  FV_REQUIRE_TOOL("jq");
  const QString settings = GConfig + QStringLiteral("/settings.json");
  // Every stored override is empty: the default key.
  EXPECT_EQ(Jq(settings, QStringLiteral("[to_entries[] | select(.key | startswith(\"tasten.\")) | select(.value != \"\")] | length")),
            u"0");
  for (const char* id : {"file.open", "search.next", "view.zoomin", "view.zoomout"})
    EXPECT_EQ(Jq(settings, QStringLiteral(".\"tasten.%1\"").arg(QLatin1String(id))), u"") << id;
}

TEST_F(SelfTestOutputs, PrintedSheetsHaveTheirCountsAndSizesOracle)
{
  FV_REQUIRE_TOOL("pdfinfo");
  struct TRow {
    const char* File;
    const char* Pages;
    const char* Size;
  };
  // The test PDF has three A4 pages.
  const TRow rows[] = {
      {"druck-normal.pdf", "3", "595 x 842 pts (A4)"},
      {"druck-zwei.pdf", "2", "842 x 595 pts (A4)"},
      {"druck-poster.pdf", "9", "595 x 842 pts (A4)"},
      {"druck-alle-auf-einem.pdf", "1", "595 x 842 pts (A4)"},
      {"druck-vier.pdf", "1", "595 x 842 pts (A4)"},
      {"druck-broschuere.pdf", "2", "842 x 595 pts (A4)"},
  };
  for (const TRow& row : rows) {
    const QString file = GOut + u'/' + QLatin1String(row.File);
    EXPECT_EQ(PdfInfo(file, "Pages"), QLatin1String(row.Pages)) << row.File;
    EXPECT_EQ(PdfInfo(file, "Page size"), QLatin1String(row.Size)) << row.File;
  }
}

TEST_F(SelfTestOutputs, NoticesEntryEqualsTheBuildsFile)
{
  const QByteArray shipped = FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/resources/NOTICES.md"));
  ASSERT_FALSE(shipped.isEmpty());
  EXPECT_EQ(FvTestReadFile(GOut + QStringLiteral("/NOTICES.md")), shipped);
}

TEST_F(SelfTestOutputs, PrinterWatcherHandedTheJobOverOnce)
{
  const QStringList copies =
      QDir(GOut + QStringLiteral("/druckerwache/uebergabe")).entryList({QStringLiteral("Druck-*.pdf")}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(FvTestReadFile(GOut + QStringLiteral("/druckerwache/uebergabe/") + copies.first()).startsWith("%PDF-"));
  EXPECT_FALSE(QFile::exists(GOut + QStringLiteral("/druckerwache/ablage/Druck/auftrag.pdf")));
}

TEST_F(SelfTestOutputs, ScannerCaseSeesSanesTestDeviceOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString log = QString::fromUtf8(FvTestReadFile(GOut + QStringLiteral("/selftest.txt")));
  EXPECT_TRUE(log.contains(QStringLiteral("  Scannen verfügbar: True"))) << "SANE's test device not listed";
  EXPECT_EQ(XPath(QStringLiteral("count(//testcase[@name=\"Scanner: Verfügbarkeit und Scandialog (ohne Scan)\"]/failure)")),
            u"0");
}

}  // namespace

namespace {

// The grey level of every pixel (Rec. 601 weights).
int Gray(QRgb A) { return (qRed(A) * 299 + qGreen(A) * 587 + qBlue(A) * 114) / 1000; }

// The box around the ink (grey below 160) inside one cell of a cols × rows grid; null when none.
QRect InkBox(const QImage& AImage, int ACols, int ARows, int ACol, int ARow)
{
  const int w = AImage.width() / ACols, h = AImage.height() / ARows;
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = ARow * h; y < (ARow + 1) * h; ++y)
    for (int x = ACol * w; x < (ACol + 1) * w; ++x)
      if (Gray(AImage.pixel(x, y)) < 160) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// PSNR of the grey levels averaged over ABlock × ABlock squares: a page drawn from a raster and
// the same page drawn as vectors differ in their finest strokes, not in what they show.
double Psnr(const QImage& A, const QImage& B, int ABlock)
{
  double sum = 0;
  int n = 0;
  for (int y = 0; y + ABlock <= A.height(); y += ABlock)
    for (int x = 0; x + ABlock <= A.width(); x += ABlock) {
      double ga = 0, gb = 0;
      for (int dy = 0; dy < ABlock; ++dy)
        for (int dx = 0; dx < ABlock; ++dx) {
          ga += Gray(A.pixel(x + dx, y + dy));
          gb += Gray(B.pixel(x + dx, y + dy));
        }
      const double d = (ga - gb) / (ABlock * ABlock);
      sum += d * d;
      ++n;
    }
  const double mse = sum / std::max(1, n);
  return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage Render(const QString& APdf, int APage, const QString& AStem)
{
  FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                             QStringLiteral("-f"), QString::number(APage), QStringLiteral("-l"),
                                             QString::number(APage), QStringLiteral("-singlefile"), APdf, AStem});
  return QImage(AStem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Each page placed on our sheet matches the page pdfjam places in the same cell: the ink of a
// cell, cut out and brought to the same size, is the same picture (the margins may differ).
TEST_F(SelfTestOutputs, NupAndBookletSheetsMatchPdfjamOracle)
{
  FV_REQUIRE_TOOL("pdfjam");
  FV_REQUIRE_TOOL("pdftoppm");
  struct TRow {
    const char* Name;
    const char* Ours;
    QStringList Pdfjam;
    int Cols, Rows, Sheets;
  };
  const TRow rows[] = {
      {"nup", "druck-vier.pdf", {QStringLiteral("--nup"), QStringLiteral("2x2")}, 2, 2, 1},
      {"booklet", "druck-broschuere.pdf", {QStringLiteral("--booklet"), QStringLiteral("true"), QStringLiteral("--landscape")}, 2, 1, 2},
  };
  for (const TRow& row : rows) {
    const QString ref = GBase + u'/' + QLatin1String(row.Name) + QStringLiteral("-pdfjam.pdf");
    const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfjam"), row.Pdfjam + QStringList{QStringLiteral("--a4paper"),
                                          QStringLiteral("--outfile"), ref, GOut + QStringLiteral("/test.pdf")});
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    for (int sheet = 1; sheet <= row.Sheets; ++sheet) {
      QImage a = Render(ref, sheet, GBase + QStringLiteral("/%1-ref-%2").arg(QLatin1String(row.Name)).arg(sheet));
      const QImage b = Render(GOut + u'/' + QLatin1String(row.Ours), sheet,
                              GBase + QStringLiteral("/%1-ours-%2").arg(QLatin1String(row.Name)).arg(sheet));
      ASSERT_FALSE(a.isNull() || b.isNull()) << row.Name;
      // pdfjam turns some landscape sheets upside down (for printing on both sides); the pages
      // on them are what counts, so its sheet is turned back when its empty cells say so.
      bool turned = false;
      for (int cr = 0; cr < row.Cols * row.Rows; ++cr)
        turned = turned || InkBox(a, row.Cols, row.Rows, cr % row.Cols, cr / row.Cols).isNull() !=
                               InkBox(b, row.Cols, row.Rows, cr % row.Cols, cr / row.Cols).isNull();
      if (turned) a = a.transformed(QTransform().rotate(180));
      for (int cr = 0; cr < row.Cols * row.Rows; ++cr) {
        const QRect ra = InkBox(a, row.Cols, row.Rows, cr % row.Cols, cr / row.Cols);
        const QRect rb = InkBox(b, row.Cols, row.Rows, cr % row.Cols, cr / row.Cols);
        ASSERT_EQ(ra.isNull(), rb.isNull()) << row.Name << " sheet " << sheet << " cell " << cr;
        if (ra.isNull()) continue;
        const QImage ca = a.copy(ra);
        const QImage cb = b.copy(rb).scaled(ca.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double psnr = Psnr(ca, cb, 3);
        std::printf("%s sheet %d cell %d: PSNR %.1f dB\n", row.Name, sheet, cr, psnr);
        EXPECT_GE(psnr, 25.0) << row.Name << " sheet " << sheet << " cell " << cr;
      }
    }
  }
}

// The shared model the models case adopted from its signed delta artifact: model JSON of the
// base model's shape and classes under the shared version (jq), and every weight it changed
// changed by the artifact's decoded half-precision delta, nothing else (numpy).
TEST_F(SelfTestOutputs, AdoptedSharedModelIsTheBasePlusTheDecodedDeltaOracle)
{
  FV_REQUIRE_TOOL("jq");
  FV_REQUIRE_TOOL("python3");
  const QString base = GOut + QStringLiteral("/modell-parteien-grund.json");
  const QString artifact = GOut + QStringLiteral("/delta-parteien-artefakt.json");
  const QString adopted = GOut + QStringLiteral("/modell-parteien-gemeinsam.json");
  for (const QString& f : {base, artifact, adopted}) ASSERT_TRUE(QFile::exists(f)) << f.toStdString();
  auto jq = [&](const QString& AExpr) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("jq"), {"-n", "-c", "--slurpfile", "g", base, "--slurpfile", "a",
                                                                 artifact, "--slurpfile", "m", adopted, AExpr});
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
    return r.Stdout.trimmed().toStdString();
  };
  EXPECT_EQ(jq(QStringLiteral(
                "$m[0] as $m | $g[0] as $g | [$m.format, $m.name, ($m.version == $g.version + \"+ombreg/1\"), "
                "($m.classes == $g.classes and ($m.classes | length) > 0), "
                "([$m.dimension, $m.hidden] == [$g.dimension, $g.hidden]), "
                "($m.weights | type), ([$m.weights | keys[]] - $m.classes), ([$m.weights[][] | type] | unique)]")),
            R"(["ombLearn/1","parteien",true,true,true,"object",[],["number"]])");
  EXPECT_EQ(jq(QStringLiteral("$a[0] | [.signature_algorithm, (.artifact_base64 | @base64d | fromjson | "
                              ".schema, .encoding, .model, .version, .base_version)]")),
            R"(["ecdsa-p256-sha256-der","ombreg-learning-delta/1","sparse-f16-base64","parteien",1,0])");
  // Index space of the delta: hidden-layer weights, their biases, then one row per class of
  // the base model (hidden + 1 or dimension + 1 long).
  const TFvToolResult numpy = FvTestRunTool(QStringLiteral("/usr/bin/python3"), {"-c", R"(
import base64, hashlib, json, sys
import numpy as np
base, artifact, adopted = (json.load(open(f)) for f in sys.argv[1:4])
raw = base64.b64decode(artifact["artifact_base64"])
assert hashlib.sha256(raw).hexdigest() == artifact["sha256"] and len(raw) == artifact["size"], "payload is the signed one"
d = json.loads(raw)
i = np.frombuffer(base64.b64decode(d["indices"]), "<u4").astype(np.int64)
v = np.frombuffer(base64.b64decode(d["values"]), "<f2").astype(np.float64)
assert len(i) == len(v) > 0 and np.all(np.diff(i) > 0), "indices ascending, one value each"
dim, h, classes = base["dimension"], base["hidden"], base["classes"]
s = h + 1 if h > 0 else dim + 1
def flat(m):
    w = np.zeros(dim * h + h + len(classes) * s)
    if h > 0:
        for r, row in m.get("w1", {}).items():
            w[int(r) * h:(int(r) + 1) * h] = row
        w[dim * h:dim * h + h] = m["b1"]
    for c, name in enumerate(classes):
        for j, x in m["weights"].get(name, {}).items():
            w[dim * h + h + c * s + int(j)] = x
    return w
change = flat(adopted) - flat(base)
expected = np.zeros_like(change)
expected[i] = v
# The hidden layer is written to five decimals, the class rows to 15 digits: that tight, a
# change not rounded to half precision is off too.
tol = np.full(change.size, 1e-9)
tol[:dim * h + h] = 2e-5
bad = np.flatnonzero(np.abs(change - expected) > tol)
assert bad.size == 0, ("weights off the delta", bad[:5].tolist(), change[bad[:5]].tolist(), expected[bad[:5]].tolist())
print(len(i), np.count_nonzero(np.abs(change) > 2e-5))
)", base, artifact, adopted});
  EXPECT_EQ(numpy.ExitCode, 0) << numpy.Stderr.constData();
  const QStringList counts = QString::fromUtf8(numpy.Stdout).trimmed().split(u' ');
  ASSERT_EQ(counts.size(), 2) << numpy.Stdout.constData();
  EXPECT_GT(counts[0].toInt(), 0);
  EXPECT_EQ(counts[1].toInt(), counts[0].toInt()) << "every delta entry changes the model";
}

// The learning store as the learning case left it before its reset, opened in this process
// (not the run's) through the store's own reader: the examples learned from the confirmed
// capture and the supplier template are there.
TEST_F(SelfTestOutputs, LearningStoreHoldsTheLearnedExamplesAndTheTemplate)
{
  const QString copy = GOut + QStringLiteral("/lernablage-nach-lernen.bin");
  ASSERT_TRUE(QFile::exists(copy));
  const QString dir = GBase + QStringLiteral("/lernen-lesen");
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Learning")));
  ASSERT_TRUE(QFile::copy(GConfig + QStringLiteral("/learn.secret"), dir + QStringLiteral("/learn.secret")));
  ASSERT_TRUE(QFile::copy(copy, dir + QStringLiteral("/Learning/Folvane.learn")));
  OlSetLibraryPath(QStringLiteral(FV_BINARY_DIR "/libombLearn.so"));
  TfvLearning store(TfvLearning::TConfig{dir, [] { return true; }, {}});
  EXPECT_GT(store.ExampleCount(QStringLiteral("felder")), 0) << store.LastError().toStdString();
  const std::shared_ptr<IeiTemplateStorage> templates = store.TemplateStorage();
  ASSERT_TRUE(templates);
  const QStringList keys = templates->Keys();
  ASSERT_FALSE(keys.isEmpty());
  QString text;
  EXPECT_TRUE(templates->Read(keys.first(), text));
  EXPECT_FALSE(text.isEmpty());
}

// With a sound server (a null sink) the reading-aloud case speaks and stops again, and the
// ribbon command reads the page; the run without one takes the message branch.
TEST_F(SelfTestOutputs, SpeechCaseSpeaksOnANullSinkOracle)
{
  FV_REQUIRE_TOOL("pulseaudio");
  FV_REQUIRE_TOOL("xmllint");
  const QString log = QString::fromUtf8(FvTestReadFile(GOut + QStringLiteral("/selftest.txt")));
  EXPECT_TRUE(log.contains(QStringLiteral("  Sprachausgabe verfügbar: True"))) << "no sound server seen";
  EXPECT_EQ(XPath(QStringLiteral("count(//testcase[@name=\"Vorlesen: Sprachausgabe des Systems\"]/failure)")), u"0");
  // Only the speaking branch runs the command as a step of its own.
  const QString progress = QString::fromUtf8(FvTestReadFile(GOut + QStringLiteral("/progress.txt")));
  EXPECT_TRUE(progress.contains(QStringLiteral("  > view.speak\r\n")));
}
