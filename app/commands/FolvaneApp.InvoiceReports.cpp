// E-invoice conversion, validation reports and folder validation.

#include "app/commands/FolvaneApp.InvoiceReports.h"

#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "einvoice/pdf/ombEInvoice.HybridPdf.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "pdf/core/Folvane.Progress.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cctype>
#include <deque>
#include <future>
#include <memory>

namespace {

// Gives an empty text for 0, the value the drafts use for "no date", and also for a count FvDateOf
// cannot turn into a valid date, so a report line shows a gap instead of a wrong day. The format
// follows the default locale, unlike the fixed pattern of the creation time.
QString DateText(double ADays)
{
  if (ADays == 0) return QString();
  const QDate d = FvDateOf(ADays);
  return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString();
}

// Largest XML file the folder check reads; e-invoices stay far below it.
constexpr qint64 kMaxInvoiceXmlBytes = EiMaxInvoiceXmlBytes;

QString Esc(const QString& AText) { return EiXmlEscape(AText, false); }

// Local name of the first element of an XML text that may be broken: the first "<" not
// followed by "?" or "!".
QString FirstElementName(const QByteArray& AData)
{
  // Traced with <?xml version="1.0"?><rsm:CrossIndustryInvoice xmlns:rsm=...>: the first "<" is
  // followed by "?" and skipped, the second starts a name that ends at the space, and the cut
  // behind the colon leaves "CrossIndustryInvoice". Without a colon indexOf returns -1, so mid(0)
  // keeps the whole name.
  qsizetype i = 0;
  while ((i = AData.indexOf('<', i)) >= 0) {
    if (i + 1 < AData.size() && AData[i + 1] != '?' && AData[i + 1] != '!') {
      qsizetype end = i + 1;
      while (end < AData.size() && !std::isspace(uchar(AData[end])) && AData[end] != '>' && AData[end] != '/') ++end;
      QString name = QString::fromUtf8(AData.mid(i + 1, end - i - 1));
      return name.mid(name.indexOf(u':') + 1);
    }
    ++i;
  }
  return QString();
}

// Root names of the invoice syntaxes: a broken file with one of them is a broken invoice.
bool InvoiceRootName(const QString& AName)
{
  // Compared exactly, upper and lower case included, and without prefix, so names must come from
  // FirstElementName.
  static const QStringList roots{QStringLiteral("Invoice"), QStringLiteral("CreditNote"),
                                 QStringLiteral("CrossIndustryInvoice"), QStringLiteral("CrossIndustryDocument"),
                                 QStringLiteral("FatturaElettronica"), QStringLiteral("Facturae"),
                                 QStringLiteral("Faktura"), QStringLiteral("Finvoice")};
  return roots.contains(AName);
}

}  // namespace

QString FvTrimEnd(QString AText)
{
  while (!AText.isEmpty() && AText.back() <= u' ') AText.chop(1);
  return AText;
}

QByteArray FvConvertInvoice(const TeiInvoice& AInvoice, TeiProfile AProfile, QStringList* ANotes)
{
  // Must run before the first reader or writer call. FvEmbedInvoice and FvBatchValidateInvoices do
  // the same, so repeated calls have to stay harmless.
  FvRegisterInvoiceFormats();
  // A UBL invoice has at least one line in its schema; BASIC WL and MINIMUM carry none.
  const TeiSyntax syntax = EiProfileInfo(AProfile).Syntax;
  // Only the UBL syntaxes are stopped here; a CII profile passes with an empty line list and the
  // writer decides.
  if ((syntax == esUbl || syntax == esOioubl) && AInvoice.Lines().empty())
    throw Exception(FvTrFmt("Die Rechnung hat keine Positionen; %s verlangt mindestens eine.", {EiProfileInfo(AProfile).Name}));
  return EiWriteInvoiceBytes(AInvoice, AProfile, ANotes);
}

QString FvSchemaCheckOfWritten(const QByteArray& AXml)
{
  // Text that is not well-formed raises here instead of being returned as a report.
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(AXml);
  TeiValidationResult result;
  EiAddSchemaFindings(AXml, *doc, result);
  // Findings that still leave the result valid are dropped, so callers can treat any non-empty
  // text as a rejection.
  if (result.IsValid()) return QString();
  return result.Report();
}

void FvEmbedInvoice(TfvDocument& ADoc, const QByteArray& AXml, QStringList* ANotes)
{
  // A document without a PDF raises the same message. The dereferences of Pdf() further down rely
  // on this check.
  if (!ADoc.Pdf() || ADoc.Pdf()->IsEncrypted())
    throw Exception(FvTr("Verschlüsselte Dateien können keine ZUGFeRD-Rechnung werden."));
  FvRegisterInvoiceFormats();
  // Everything is read before the document changes.
  const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(AXml);
  const TeiSyntax syntax = EiDetectSyntax(xml.get());
  if (syntax == esUnknown) throw Exception(FvTr("Die Datei ist keine bekannte E-Rechnung."));
  // The invoice is needed for CII too, where only its specification is used, to choose the
  // conformance level.
  const std::unique_ptr<TeiInvoice> invoice = EiReadInvoice(*xml);

  {
    // A failure inside still closes the change, so its undo step stays; the refresh is skipped.
    struct TEnd {
      TfvDocument& D;
      ~TEnd() { D.EndChange(); }
    };
    // BeginChange comes before the guard exists: if it raises, no EndChange follows that would
    // lack its counterpart.
    ADoc.BeginChange();
    const TEnd end{ADoc};
    if (syntax == esCii) {
      EiEmbedXml(*ADoc.Pdf(), AXml, EiHybridConformance(invoice->Specification), hfFacturX);
    } else {
      if (ANotes)
        *ANotes << FvTrFmt("Die Rechnung wurde aus %s nach UN/CEFACT CII (EN 16931) umgewandelt.",
                           {FvInvoiceSyntaxName(syntax)});
      // The writer is given an EN 16931 specification. One that already contains "en16931", such
      // as urn:cen.eu:en16931:2017 with a suffix, is kept; a different one is replaced by the
      // plain identifier.
      if (!invoice->Specification.contains(QLatin1String("en16931"))) invoice->Specification = EiSpecEN16931;
      EiAttachInvoice(*ADoc.Pdf(), *invoice, hfFacturX, ANotes);
    }
  }
  // Stands outside the block on purpose: the guard has called EndChange by then, so the invoice is
  // read anew from the finished change.
  ADoc.RefreshInvoice();
}

QString FvValidationReport(const TfvDocument& ADoc)
{
  QStringList lines;
  lines << FvTrFmt("Prüfbericht Folvane – %s", {ADoc.Title()});
  lines << FvTrFmt("Erstellt: %s", {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
  if (const TeiInvoice* inv = ADoc.Invoice()) {
    lines << FvTrFmt("Format: %s", {FvInvoiceSyntaxName(ADoc.InvoiceSyntax())});
    lines << FvTrFmt("Spezifikation (BT-24): %s", {inv->Specification});
    const TeiHybridInfo& h = ADoc.Hybrid();
    if (h.Found)
      lines << FvTrFmt("Anlage: %s (%s), XMP %s %s, PDF/A-%d%s",
                       {h.FileName, h.Relationship, h.XmpConformance, h.XmpVersion, h.PdfAPart, h.PdfAConformance});
    // An amount without value is printed as zero, so the line keeps its shape even for an
    // incomplete invoice.
    lines << FvTrFmt("Rechnung %s vom %s, %s %s",
                     {inv->Id, DateText(inv->IssueDate), inv->PayableAmount.OrZero().ToString(2), inv->CurrencyCode});
    lines << QString();
    const TeiValidationResult* v = ADoc.Validation();
    const int errors = v ? v->ErrorCount() : 0, warnings = v ? v->WarningCount() : 0;
    if (errors == 0)
      lines << FvTrFmt("Ergebnis: gültig (%d Warnungen)", {warnings});
    else
      lines << FvTrFmt("Ergebnis: UNGÜLTIG (%d Fehler, %d Warnungen)", {errors, warnings});
    if (v)
      for (const TeiFinding& f : v->Findings()) lines << QStringLiteral("  ") + f.ToString();
    // Comparing the visible page with the XML makes sense only for a hybrid PDF; for a plain XML
    // invoice this part is left out.
    if (h.Found) {
      const TeiConsistencyReport consistency = ADoc.Consistency();
      lines << QString() << FvConsistencySummary(consistency);
      for (const QString& line : FvConsistencyLines(consistency)) lines << QStringLiteral("  ") + line;
    }
  } else if (!ADoc.InvoiceError().isEmpty()) {
    lines << FvTrFmt("Rechnung nicht lesbar: %s", {ADoc.InvoiceError()});
  } else {
    lines << FvTr(QStringLiteral("Keine E-Rechnung gefunden."));
  }
  // join puts the line break only between lines, so the last one gets its own here.
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString FvValidationReportHtml(const TfvDocument& ADoc)
{
  // The style sheet sits in the head, so the page can be saved or mailed as a single file. Titles,
  // invoice fields, findings and translations all pass through Esc, because a "<" or "&" in one of
  // them would otherwise break the markup. New texts added here must do the same.
  QString s = QStringLiteral("<!doctype html><html lang=\"") + Esc(FvLanguageCurrent()) +
              QStringLiteral("\"><head><meta charset=\"utf-8\"><title>") + Esc(FvTr(QStringLiteral("Prüfbericht"))) +
              u' ' + Esc(ADoc.Title()) +
              QStringLiteral("</title><style>body{font-family:Ombrel Sans,Arial,sans-serif;color:#14263B;margin:24px}"
                             "h1{color:#1264A3;font-weight:400}table{border-collapse:collapse}td,th{border:1px solid "
                             "#BFD0E2;padding:4px 8px;text-align:left}th{background:#EEF3F8}.f{color:#B00020}"
                             ".w{color:#8A6D00}</style></head><body>");
  s += QStringLiteral("<h1>") + Esc(FvTr(QStringLiteral("Prüfbericht"))) + QStringLiteral(" – ") + Esc(ADoc.Title()) +
       QStringLiteral("</h1>");
  if (const TeiInvoice* inv = ADoc.Invoice()) {
    const TeiValidationResult* v = ADoc.Validation();
    const int errors = v ? v->ErrorCount() : 0, warnings = v ? v->WarningCount() : 0;
    s += QStringLiteral("<p>") + Esc(FvTrFmt("Format: %s", {FvInvoiceSyntaxName(ADoc.InvoiceSyntax())})) +
         QStringLiteral("<br>") + Esc(FvTrFmt("Spezifikation: %s", {inv->Specification})) + QStringLiteral("<br>") +
         Esc(FvTrFmt("Rechnung %s", {inv->Id})) + QStringLiteral("</p>");
    if (errors == 0)
      s += QStringLiteral("<p><b>") + Esc(FvTr(QStringLiteral("Gültig"))) + QStringLiteral("</b>");
    else
      s += QStringLiteral("<p class=\"f\"><b>") + Esc(FvTr(QStringLiteral("Ungültig"))) + QStringLiteral("</b>");
    // Ends the paragraph that either branch above has opened; both leave it open for the counts.
    s += QStringLiteral(" – ") + Esc(FvTrFmt("%d Fehler, %d Warnungen", {errors, warnings})) + QStringLiteral("</p>");
    s += QStringLiteral("<table><tr><th>") + Esc(FvTr(QStringLiteral("Regel"))) + QStringLiteral("</th><th>") +
         Esc(FvTr(QStringLiteral("Schwere"))) + QStringLiteral("</th><th>") + Esc(FvTr(QStringLiteral("Text"))) +
         QStringLiteral("</th><th>") + Esc(FvTr(QStringLiteral("Begriff"))) + QStringLiteral("</th><th>") +
         Esc(FvTr(QStringLiteral("Ort"))) + QStringLiteral("</th></tr>");
    if (v)
      for (const TeiFinding& f : v->Findings())
        s += QStringLiteral("<tr class=\"") + (f.Severity == svError ? u'f' : u'w') + QStringLiteral("\"><td>") +
             Esc(f.RuleId) + QStringLiteral("</td><td>") + Esc(FvTr(EiSeverityText(f.Severity))) +
             QStringLiteral("</td><td>") + Esc(f.Text) + QStringLiteral("</td><td>") + Esc(f.Term) +
             QStringLiteral("</td><td>") + Esc(f.Location) + QStringLiteral("</td></tr>");
    s += QStringLiteral("</table>");
    if (ADoc.Hybrid().Found) {
      const TeiConsistencyReport consistency = ADoc.Consistency();
      s += QStringLiteral("<h2>") + Esc(FvTr("Sichtdarstellung und XML")) + QStringLiteral("</h2><p") +
           (consistency.Differences() > 0 ? QStringLiteral(" class=\"f\"") : QString()) + u'>' +
           Esc(FvConsistencySummary(consistency)) + QStringLiteral("</p>");
      const QStringList details = FvConsistencyLines(consistency);
      if (!details.isEmpty()) {
        s += QStringLiteral("<ul>");
        for (const QString& line : details) s += QStringLiteral("<li>") + Esc(line) + QStringLiteral("</li>");
        s += QStringLiteral("</ul>");
      }
    }
  } else {
    s += QStringLiteral("<p>") + Esc(FvTr(QStringLiteral("Keine E-Rechnung gefunden."))) + QStringLiteral("</p>");
  }
  s += QStringLiteral("</body></html>");
  return s;
}

namespace {

// One checked file of the folder whose schema verdict may still be under way on a worker.
struct TBatchEntry {
  QString Name;     // as the report shows it
  QString Id;
  std::unique_ptr<TeiValidationResult> Rules;  // null after a failure
  // After a failure in the rules stage the verdict may still be running and is never fetched. A
  // future taken from a packaged_task does not block when destroyed, so dropping it costs no wait.
  std::future<TeiSchemaVerdict> Verdict;
  QString Failure;  // why the file could not be read
};

// Files whose verdicts may be pending at once: enough to keep the workers busy, few enough that
// a folder of thousands of invoices is never held in memory whole.
constexpr size_t kBatchWindow = 64;

}  // namespace

// Works in two passes over the sorted file list: the first has the likely schemas compiled, the
// second reads each file, starts its schema check on a worker, runs the rules here and queues the
// entry. Entries leave the queue in the order they came, and only finish changes the counts and
// the report text, on the calling thread.
QString FvBatchValidateInvoices(const QString& AFolder, bool ASubfolders, int& AValid, int& ACount)
{
  AValid = 0;
  ACount = 0;
  FvRegisterInvoiceFormats();
  const QDir dir(AFolder);
  if (!dir.exists()) throw Exception(FvTrFmt("Ordner „%s“ nicht gefunden.", {AFolder}));
  QStringList files;
  QDirIterator it(AFolder, QDir::Files | QDir::Hidden,
                  ASubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) files << it.next();
  // The directory iterator promises no order. Sorting here and finishing first in, first out makes
  // the report come out the same on each run.
  std::sort(files.begin(), files.end());

  // The schema stage (libxml2 alone) runs on workers while this thread reads the invoices and
  // runs the rules. Compiling a schema costs more than checking dozens of invoices, so the
  // schemas the files' first bytes point to are compiled on workers right away.
  QThreadPool pool;
  // One core still gives 2 workers, 16 cores give 8. The pool's destructor waits for running
  // tasks, which capture their data by value and never refer to locals of this function.
  pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 8));
  QSet<QString> guessed;
  for (const QString& file : files) {
    // The schema of a PDF's invoice is known only once the XML has been extracted, so PDFs take no
    // part in this pass.
    if (!file.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) continue;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString schema = EiSchemaGuess(f.read(4096));
    // Each schema is queued once, however many files point to it.
    if (schema.isEmpty() || guessed.contains(schema)) continue;
    guessed.insert(schema);
    pool.start([schema] {
      try {
        EiSchemaPrepare(schema);
      } catch (const Exception&) {
        // Reported by the verdict of the first file that needs the schema.
      }
    });
  }

  QString lines;
  std::deque<TBatchEntry> pending;
  // Turns one entry into its report lines. Unreadable files raise ACount too, but never AValid.
  const auto finish = [&](TBatchEntry& AEntry) {
    ++ACount;
    std::unique_ptr<TeiValidationResult> r;
    if (AEntry.Failure.isEmpty()) {
      try {
        // get waits for the worker and rethrows what the check raised there, so a schema failure
        // ends up as this file's failure and does not stop the batch. It may be called only once
        // for each entry.
        r = EiJoinVerdict(AEntry.Verdict.get(), *AEntry.Rules);
      } catch (const Exception& e) {
        AEntry.Failure = e.Message();
      }
    }
    // Reached for a failure while reading as well as for one from the join just above.
    if (!r) {
      lines += QFileInfo(AEntry.Name).fileName() + QStringLiteral(" – ") + FvTr(QStringLiteral("nicht lesbar")) +
               QStringLiteral(": ") + AEntry.Failure + QStringLiteral("\r\n");
      return;
    }
    QString status;
    if (r->ErrorCount() == 0) {
      ++AValid;
      status = FvTrFmt("gültig (%d Warnungen)", {r->WarningCount()});
    } else {
      status = FvTrFmt("UNGÜLTIG: %d Fehler, %d Warnungen", {r->ErrorCount(), r->WarningCount()});
    }
    lines += AEntry.Name + QStringLiteral(" – ") + AEntry.Id + QStringLiteral(" – ") + status + QStringLiteral("\r\n");
    // Indents the report below its file. "A\r\nB\r\n" becomes "A\r\n    B\r\n    ", and FvTrimEnd
    // removes the last break with the indent behind it, so exactly one line break follows.
    if (r->ErrorCount() > 0)
      lines += QStringLiteral("    ") + FvTrimEnd(r->Report().replace(QStringLiteral("\r\n"), QStringLiteral("\r\n    "))) +
               QStringLiteral("\r\n");
  };
  for (qsizetype i = 0; i < files.size(); ++i) {
    PdfProgress(int32_t(i), int32_t(files.size()));
    const QString& file = files[i];
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext != u"pdf" && ext != u"xml") continue;
    TBatchEntry entry;
    entry.Name = dir.relativeFilePath(file);
    try {
      std::unique_ptr<TeiInvoice> inv;
      std::unique_ptr<TeiXmlDocument> xml;
      QByteArray data;
      std::unique_ptr<TpdfDocument> pdf;
      TeiHybridInfo info;
      if (ext == u"xml") {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        // A folder may hold anything: an XML file far beyond any invoice is reported, not read.
        if (f.size() > kMaxInvoiceXmlBytes)
          throw Exception(FvTrFmt("Datei zu groß (%d MB).", {int(f.size() >> 20)}));
        data = f.readAll();
        try {
          xml = TeiXmlDocument::Parse(data);
        } catch (const EeiXmlError&) {
          // Not well-formed: with an invoice's root it is a broken invoice, otherwise some
          // other file; a broken invoice must not vanish from the count.
          if (!InvoiceRootName(FirstElementName(data))) continue;
          throw;
        }
        // Well-formed XML of another kind is no invoice and leaves no trace in the report.
        if (EiDetectSyntax(xml.get()) == esUnknown) continue;
        inv = EiReadInvoice(*xml);
      } else {
        pdf = TpdfDocument::LoadFromFile(file);
        inv = EiInvoiceFromPdf(*pdf, info);
        // A PDF without an invoice is skipped uncounted, whereas one that fails to load raises and
        // is counted.
        if (!inv) continue;
        data = info.Xml;
        xml = TeiXmlDocument::Parse(data);
      }
      // The task is held by a shared pointer because a packaged_task can only be moved, while the
      // pool's function object must be copyable. EiSchemaFor is evaluated here, in the capture, so
      // the worker gets only the bytes and the schema and never touches xml, which this thread
      // goes on using.
      auto task = std::make_shared<std::packaged_task<TeiSchemaVerdict()>>(
          [data, schema = EiSchemaFor(*xml)] { return EiSchemaVerdict(data, schema); });
      entry.Verdict = task->get_future();
      // Started before the rules, so both stages of a file overlap.
      pool.start([task] { (*task)(); });
      entry.Rules = EiValidateRules(*xml, *inv);
      // Added to the same result, so PDF findings count like those of the rules.
      if (pdf) EiAddHybridFindings(*pdf, info, inv->Specification, *entry.Rules);
      entry.Id = inv->Id;
    } catch (const Exception& e) {
      // Partial findings are discarded, so finish sees a failure and not half a result.
      entry.Rules.reset();
      entry.Failure = e.Message();
    }
    pending.push_back(std::move(entry));
    // Finishes the oldest entry, waiting for its verdict if need be. This both limits memory and
    // keeps the sorted order.
    if (pending.size() >= kBatchWindow) {
      finish(pending.front());
      pending.pop_front();
    }
  }
  // The summary below needs the final counts, so the rest is finished first.
  for (TBatchEntry& entry : pending) finish(entry);
  return FvTrFmt("%d von %d Rechnungen gültig.", {AValid, ACount}) + QStringLiteral("\r\n\r\n") + lines;
}
