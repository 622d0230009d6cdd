// deps: fv_einvoice_xml
// What the schema stage costs a folder check: every XML invoice under the folder is parsed,
// read and judged by the syntax rules and the rules alone, then by its schema as well, the way
// --rechnungen does it: the schemas the files' first bytes name start compiling on workers at
// once, each file's schema verdict runs on a worker while this thread runs the rules. The pass
// with the stage runs once, in a process where no schema is compiled yet, so its time includes
// compiling. Prints a summary on stderr and "with_s without_s ratio" on stdout, without_s being
// the best of three passes without the stage.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <future>
#include <memory>
#include <vector>

namespace {

struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};

double Seconds(clockid_t AClock)
{
  timespec t{};
  clock_gettime(AClock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One pass over all invoices by the rules alone; AErrors counts the errors found, so that no
// work is left out.
TTimes RulesPass(const std::vector<QByteArray>& AFiles, long& AErrors)
{
  const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  AErrors = 0;
  for (const QByteArray& data : AFiles) {
    const auto xml = TeiXmlDocument::Parse(data);
    const auto invoice = EiReadInvoice(*xml);
    AErrors += EiValidateRules(*xml, *invoice)->ErrorCount();
  }
  return {Seconds(CLOCK_MONOTONIC) - wall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

// The pass with the schema stage, laid out as the folder check lays it out.
TTimes SchemaPass(const std::vector<QByteArray>& AFiles, long& AErrors, QStringList& ASchemas)
{
  const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  AErrors = 0;
  QThreadPool pool;
  pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 8));
  QSet<QString> guessed;
  for (const QByteArray& data : AFiles) {
    const QString schema = EiSchemaGuess(data.left(4096));
    if (schema.isEmpty() || guessed.contains(schema)) continue;
    guessed.insert(schema);
    ASchemas << schema;
    pool.start([schema] {
      try {
        EiSchemaPrepare(schema);
      } catch (const Exception&) {
        // The first verdict that needs the schema reports it.
      }
    });
  }
  struct TPending {
    std::future<TeiSchemaVerdict> Verdict;
    std::unique_ptr<TeiValidationResult> Rules;
  };
  std::vector<TPending> pending;
  pending.reserve(AFiles.size());
  for (const QByteArray& data : AFiles) {
    const auto xml = TeiXmlDocument::Parse(data);
    const auto invoice = EiReadInvoice(*xml);
    auto task = std::make_shared<std::packaged_task<TeiSchemaVerdict()>>(
        [data, schema = EiSchemaFor(*xml)] { return EiSchemaVerdict(data, schema); });
    TPending entry;
    entry.Verdict = task->get_future();
    pool.start([task] { (*task)(); });
    entry.Rules = EiValidateRules(*xml, *invoice);
    pending.push_back(std::move(entry));
  }
  for (TPending& entry : pending) AErrors += EiJoinVerdict(entry.Verdict.get(), *entry.Rules)->ErrorCount();
  return {Seconds(CLOCK_MONOTONIC) - wall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

TTimes Best(const TTimes& A, const TTimes& B) { return {std::min(A.Wall, B.Wall), std::min(A.Cpu, B.Cpu)}; }

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: ValidateSchemaStage folder\n");
    return 2;
  }
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  std::vector<QByteArray> files;
  try {
    QStringList names;
    QDirIterator it(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) names << it.next();
    names.sort();
    for (const QString& name : names) {
      QFile file(name);
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
        return 2;
      }
      QByteArray data = file.readAll();
      if (EiDetectSyntax(TeiXmlDocument::Parse(data).get()) != esUnknown) files.push_back(std::move(data));
    }
    long plainErrors = 0, schemaErrors = 0;
    RulesPass(files, plainErrors);  // the rules' own first-use work, outside the measure
    TTimes plain = RulesPass(files, plainErrors);
    for (int i = 0; i < 2; ++i) plain = Best(plain, RulesPass(files, plainErrors));
    QStringList schemas;
    const TTimes with = SchemaPass(files, schemaErrors, schemas);
    // Compiled now: what a pass costs once the schemas are there.
    QStringList again;
    const TTimes compiled = SchemaPass(files, schemaErrors, again);
    std::fprintf(stderr,
                 "%zu invoices; without the schema stage %.3f s (cpu %.3f s, %ld errors); with it, compiling %lld "
                 "schemas (%s) included, %.3f s (cpu %.3f s, %ld errors)\n"
                 "ratio with/without: %.2f (cpu %.2f); schemas already compiled: %.2f (cpu %.2f)\n",
                 files.size(), plain.Wall, plain.Cpu, plainErrors, qlonglong(schemas.size()),
                 qPrintable(schemas.join(u' ')), with.Wall, with.Cpu, schemaErrors, with.Wall / plain.Wall,
                 with.Cpu / plain.Cpu, compiled.Wall / plain.Wall, compiled.Cpu / plain.Cpu);
    std::printf("%.3f %.3f %.2f\n", with.Wall, plain.Wall, with.Wall / plain.Wall);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
