// deps: fv_einvoice_xml
// What the schema stage costs a folder check: every XML invoice under the folder is parsed,
// read and judged by the syntax rules and the rules alone, then by its schema as well (the
// check --rechnungen makes, here on one thread). The schemas compile once per process, as in
// the program, so the time with the stage is that of compiling the schemas the folder needs plus
// the best of three passes. Prints a summary on stderr and "with_s without_s ratio" on stdout,
// without_s being the best of three passes without the stage.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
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

// One pass over all invoices; AErrors counts the errors found, so that no work is left out.
TTimes Pass(const std::vector<QByteArray>& AFiles, bool ASchema, long& AErrors)
{
  const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  AErrors = 0;
  for (const QByteArray& data : AFiles) {
    const auto xml = TeiXmlDocument::Parse(data);
    const auto invoice = EiReadInvoice(*xml);
    const auto result = ASchema ? EiValidateDocument(data, *xml, *invoice) : EiValidateRules(*xml, *invoice);
    AErrors += result->ErrorCount();
  }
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
    Pass(files, false, plainErrors);  // the rules' own first-use work, outside the measure
    TTimes plain = Pass(files, false, plainErrors);
    for (int i = 0; i < 2; ++i) plain = Best(plain, Pass(files, false, plainErrors));
    // The schemas the folder needs, compiled one after the other as the first files need them.
    const double compileWall = Seconds(CLOCK_MONOTONIC), compileCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    QStringList schemas;
    for (const QByteArray& data : files) {
      const QString schema = EiSchemaFor(*TeiXmlDocument::Parse(data));
      if (schema.isEmpty() || schemas.contains(schema)) continue;
      schemas << schema;
      EiSchemaPrepare(schema);
    }
    const TTimes compile{Seconds(CLOCK_MONOTONIC) - compileWall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - compileCpu};
    TTimes checked = Pass(files, true, schemaErrors);
    for (int i = 0; i < 2; ++i) checked = Best(checked, Pass(files, true, schemaErrors));
    const TTimes with{compile.Wall + checked.Wall, compile.Cpu + checked.Cpu};
    std::fprintf(stderr,
                 "%zu invoices; without the schema stage %.3f s (cpu %.3f s, %ld errors); with it %.3f s (cpu %.3f s, "
                 "%ld errors) plus %.3f s (cpu %.3f s) compiling %lld schemas (%s)\n"
                 "ratio with/without: %.2f (cpu %.2f); compiled schemas only: %.2f (cpu %.2f)\n",
                 files.size(), plain.Wall, plain.Cpu, plainErrors, checked.Wall, checked.Cpu, schemaErrors, compile.Wall,
                 compile.Cpu, qlonglong(schemas.size()), qPrintable(schemas.join(u' ')), with.Wall / plain.Wall,
                 with.Cpu / plain.Cpu, checked.Wall / plain.Wall, checked.Cpu / plain.Cpu);
    std::printf("%.3f %.3f %.2f\n", with.Wall, plain.Wall, with.Wall / plain.Wall);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
