// The result log, the JUnit report and the case-to-function mapping, and the start-up
// mapping mode.

#include "app/selftest/FolvaneApp.SelfTest.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// The UTF-8 byte order mark, put in front of the log, the JUnit report and the mapping.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray CrLfText(const QStringList& ALines)
{
  QByteArray out = kBom;
  for (const QString& line : ALines) out += line.toUtf8() + "\r\n";
  return out;
}

TFvJsonValue StringArray(const QStringList& AItems)
{
  TFvJsonValue a = TFvJsonValue::Array();
  for (const QString& s : AItems) a.Append(TFvJsonValue::String(s));
  return a;
}

// ATest is wrapped into a list of one, because "tests" is an array just as "functions" is.
TFvJsonValue Entry(const QString& ATest, const QStringList& AFunctions)
{
  TFvJsonValue e = TFvJsonValue::Object();
  e.Add(QStringLiteral("tests"), StringArray({ATest}));
  e.Add(QStringLiteral("functions"), StringArray(AFunctions));
  return e;
}

}  // namespace

// Works in two passes: the first escapes markup and drops forbidden characters, the second drops
// surrogates without a partner. Quotes are escaped too, since the results stand inside quoted
// attributes: a<"b" becomes a&lt;&quot;b&quot;.
QString TfvSelfTest::XmlEscape(const QString& AText)
{
  QString out;
  out.reserve(AText.size());
  for (const QChar c : AText) {
    const char16_t u = c.unicode();
    if (u == u'&') out += QStringLiteral("&amp;");
    else if (u == u'<') out += QStringLiteral("&lt;");
    else if (u == u'>') out += QStringLiteral("&gt;");
    else if (u == u'"') out += QStringLiteral("&quot;");
    // Tabs and line breaks stay as they are; the other control characters and the
    // non-characters are not allowed in XML at all, so they are dropped.
    else if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
    else if (u == 0xFFFE || u == 0xFFFF) continue;
    else out += c;
  }
  // A lone surrogate is no character either.
  QString clean;
  clean.reserve(out.size());
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    // A valid pair is copied as a whole, and the inner ++i keeps its second half from being looked
    // at alone.
    if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
      clean += c;
      clean += out.at(++i);
    } else if (!c.isSurrogate()) {
      clean += c;
    }
  }
  return clean;
}

QString TfvSelfTest::SummaryLine() const
{
  return QStringLiteral("%1 Prüfungen bestanden, %2 fehlgeschlagen.").arg(FPassed).arg(FFailed);
}

void TfvSelfTest::SaveLog() const
{
  // A dry run leaves no log. Otherwise the result of the write is ignored, so a log that cannot be
  // written does not stop the run.
  if (FDryRun || FDir.isEmpty()) return;
  FvTryWriteFileAtomic(QDir(FDir).filePath(QStringLiteral("selftest.txt")), CrLfText(FLog));
}

QByteArray TfvSelfTest::JUnitXml() const
{
  // Counts cases, not single failures: a case with two failures adds one here but writes two
  // failure elements below.
  int failing = 0;
  for (const TfvCase& c : FCases)
    if (!c.Failures.isEmpty()) ++failing;
  QStringList lines;
  lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  lines << QStringLiteral("<testsuite name=\"Folvane-Selbsttest\" tests=\"%1\" failures=\"%2\">")
               .arg(FCases.size())
               .arg(failing);
  for (const TfvCase& c : FCases) {
    // Name and time go in with one arg call; chained calls would also replace a "%2" that happens
    // to be part of a case name.
    QString line = QStringLiteral("  <testcase classname=\"Folvane\" name=\"%1\" time=\"%2\">")
                       .arg(XmlEscape(c.Name), QString::number(c.Seconds, 'f', 3));
    for (const QString& f : c.Failures) line += QStringLiteral("<failure message=\"%1\"/>").arg(XmlEscape(f));
    line += QStringLiteral("</testcase>");
    lines << line;
  }
  lines << QStringLiteral("</testsuite>");
  return CrLfText(lines);
}

QByteArray TfvSelfTest::MappingJson() const
{
  TFvJsonValue map = TFvJsonValue::Array();
  // Cases that name no functions are left out of the mapping, though they still count in the JUnit
  // report.
  for (const TfvCase& c : FCases)
    if (!c.Ids.isEmpty()) map.Append(Entry(c.Step + u'/' + c.Name, c.Ids));
  // These three entries are fixed and do not come from FCases; a change to the named functions has
  // to be followed here by hand.
  map.Append(Entry(QStringLiteral("Kommandozeile"), {QStringLiteral("FolvaneApp.Cli.FvRunCli()")}));
  map.Append(Entry(QStringLiteral("Bildschirmfotos"), {QStringLiteral("FolvaneApp.Showcase.FvShowcaseWanted()"),
                                                       QStringLiteral("FolvaneApp.Showcase.FvShowcaseStart(TfvMainForm)")}));
  map.Append(Entry(QStringLiteral("Folvane-Endtest"), {QStringLiteral("FolvaneApp.Main.TfvMainForm.FormDestroy(TObject)")}));
  TFvJsonValue root = TFvJsonValue::Object();
  root.Add(QStringLiteral("schema"), TFvJsonValue::String(QStringLiteral("ombtest-mapping/1")));
  root.Add(QStringLiteral("generatedBy"), TFvJsonValue::String(QStringLiteral("Folvane --mapping (FolvaneApp.SelfTest)")));
  root.Add(QStringLiteral("map"), map);
  TFvJsonWriteOptions options;
  options.Indent = 2;
  return kBom + FvJsonWrite(root, options) + "\r\n";
}

void TfvSelfTest::WriteMapping(const QString& APath) const
{
  // A mistyped path must not leave new folders behind: the folder has to exist.
  const QString folder = QFileInfo(APath).absolutePath();
  if (!QFileInfo(folder).isDir()) throw EfvSelfTestSetup(FvTrFmt("Ordner „%s“ nicht gefunden.", {folder}));
  FvWriteFileAtomic<EfvSelfTestSetup>(APath, MappingJson());
}

void TfvSelfTest::WriteReports()
{
  // The log is saved before the other reports, so it is on disk even if one of them fails.
  FLog << QString() << SummaryLine();
  SaveLog();
  if (!FMapping.isEmpty()) {
    try {
      WriteMapping(FMapping);
    } catch (const Exception& e) {
      // A failed mapping becomes a line in the log, which is therefore saved again, and the JUnit
      // report is still written.
      FLog << QStringLiteral("Zuordnung nicht geschrieben: ") + e.Message();
      SaveLog();
    }
  }
  if (!FJUnit.isEmpty()) {
    const QString folder = QFileInfo(FJUnit).absolutePath();
    // Unlike WriteMapping, this creates a missing folder. An error in the write that follows is
    // not caught here and reaches the caller.
    QDir().mkpath(folder);
    FvWriteFileAtomic<EfvSelfTestSetup>(FJUnit, JUnitXml());
  }
}

// False means the arguments do not ask for this mode, and ACode is left alone. True means the work
// is done or has failed, with ACode 0 or 2.
bool FvSelfTestMapping(const QStringList& AArgs, int& ACode)
{
  QString file;
  for (const QString& a : AArgs) {
    // The self-test takes precedence wherever its argument stands, before or after --mapping.
    if (a.startsWith(QLatin1String("--selftest"), Qt::CaseInsensitive)) return false;
    if (a.startsWith(QLatin1String("--mapping="), Qt::CaseInsensitive)) {
      // Cuts off the 10 characters of "--mapping="; quotes around the path are removed next. If
      // the argument is repeated, the last one counts.
      file = a.mid(10);
      while (file.startsWith(u'"')) file.remove(0, 1);
      while (file.endsWith(u'"')) file.chop(1);
    }
  }
  if (file.isEmpty()) return false;
  try {
    // The dry run collects the cases and their function names, which WriteMapping needs, so Run
    // has to come first. A relative path is resolved against the start folder.
    std::unique_ptr<TfvSelfTest> dry = TfvSelfTest::CreateDry();
    dry->Run();
    dry->WriteMapping(QDir::cleanPath(QDir(FvStartDir()).absoluteFilePath(file)));
    ACode = 0;
  } catch (const Exception& e) {
    // Nothing else of the program has started yet: the reason goes to the console.
    std::fputs((FvTrFmt("Zuordnung nicht geschrieben: %s", {e.Message()}) + u'\n').toUtf8().constData(), stderr);
    ACode = 2;
  }
  return true;
}
