// The schema stage: choice of the shipped schema, its compilation (once per process) and the
// validation of an invoice's bytes with libxml2.

#include "einvoice/xml/ombEInvoice.Schema.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Validation.Checker.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace {

constexpr char kResourceRoot[] = ":/einvoice/schemas/";
// libxml2 sees the shipped schemas under this URL form, so relative imports resolve among them.
constexpr char kUrlRoot[] = "folvane-schema:/";

struct TRootSchema {
  const char* Namespace;
  const char* LocalName;
  const char* Path;  // below kResourceRoot
};

const TRootSchema kRootSchemas[] = {
  {"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2", "Invoice", "ubl/maindoc/UBL-Invoice-2.1.xsd"},
  {"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2", "CreditNote", "ubl/maindoc/UBL-CreditNote-2.1.xsd"},
  {"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2", "FatturaElettronica", "fatturapa/FatturaPA_v1.2.2.xsd"},
  {"http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml", "Facturae", "facturae/facturaev3_2_2.xsd"},
  {"http://crd.gov.pl/wzor/2025/06/25/13775/", "Faktura", "ksef/FA3.xsd"},
  {"http://crd.gov.pl/wzor/2023/06/29/12648/", "Faktura", "ksef/FA2.xsd"},
  {"http://isdoc.cz/namespace/2013", "Invoice", "isdoc/isdoc-invoice-6.0.1.xsd"},
  {"http://www.ebinterface.at/schema/6p1/", "Invoice", "ebinterface/6p1/Invoice.xsd"},
  {"http://www.ebinterface.at/schema/6p0/", "Invoice", "ebinterface/6p0/Invoice.xsd"},
  {"http://www.ebinterface.at/schema/5p0/", "Invoice", "ebinterface/5p0/Invoice.xsd"},
  {"http://www.ebinterface.at/schema/4p3/", "Invoice", "ebinterface/4p3/Invoice.xsd"},
  {"http://www.ebinterface.at/schema/4p2/", "Invoice", "ebinterface/4p2/Invoice.xsd"},
  {"http://www.ebinterface.at/schema/4p1/", "Invoice", "ebinterface/4p1/Invoice.xsd"},
};

// CII: the Factur-X profile schema named by the guideline identifier; every other CIUS of
// EN 16931 (XRechnung, Peppol, …) is judged by the full D16B schema, as its validator does.
QString CiiSchemaPath(const QString& AGuideline)
{
  const QString g = AGuideline.trimmed().toLower();
  const auto fx = [](const char* AProfile) { return QStringLiteral("facturx/Factur-X_1.07.3_%1.xsd").arg(QLatin1StringView(AProfile)); };
  if (g.contains(u"factur-x.eu:1p0:extended") || g.contains(u"zugferd.de:2p0:extended")) return fx("EXTENDED");
  if (g.contains(u"factur-x.eu:1p0:basicwl") || g.contains(u"zugferd.de:2p0:basicwl")) return fx("BASICWL");
  if (g.contains(u"factur-x.eu:1p0:minimum") || g.contains(u"zugferd.de:2p0:minimum")) return fx("MINIMUM");
  if (g.contains(u"factur-x.eu:1p0:basic") || g.contains(u"zugferd.de:2p0:basic")) return fx("BASIC");
  if (g == EiSpecEN16931) return fx("EN16931");
  return QStringLiteral("cii/CrossIndustryInvoice_100pD16B.xsd");
}

// Resource bytes for a libxml2 URL of the shipped schemas; empty for anything else.
QByteArray ResourceOfUrl(const char* AUrl)
{
  if (!AUrl || std::strncmp(AUrl, kUrlRoot, sizeof(kUrlRoot) - 1) != 0) return {};
  const QString path = QString::fromUtf8(AUrl + sizeof(kUrlRoot) - 1);
  if (path.contains(u"..")) return {};
  QFile file(QLatin1StringView(kResourceRoot) + path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The only way libxml2 may load anything in this process: the shipped schemas. Every other
// URL (files, the network, DTDs, external entities) is refused.
xmlParserInputPtr SchemaEntityLoader(const char* AUrl, const char* /*AId*/, xmlParserCtxtPtr ACtxt)
{
  const QByteArray data = ResourceOfUrl(AUrl);
  if (data.isEmpty()) return nullptr;
  xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(data.constData(), int(data.size()), XML_CHAR_ENCODING_NONE);
  if (!buffer) return nullptr;
  xmlParserInputPtr input = xmlNewIOInputStream(ACtxt, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) {
    xmlFreeParserInputBuffer(buffer);
    return nullptr;
  }
  input->filename = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(AUrl)));
  return input;
}

void IgnoreGenericError(void*, const char*, ...) {}

void InitLibxml()
{
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&SchemaEntityLoader);
    // Messages go to the structured handlers of each run, never to stderr.
    xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
  });
}

struct TCompiled {
  xmlSchemaPtr Schema = nullptr;
  QString Error;
};

void CollectCompileError(void* AUser, xmlErrorPtr AError)
{
  auto* text = static_cast<QString*>(AUser);
  if (AError && AError->level >= XML_ERR_ERROR && text->isEmpty())
    *text = QString::fromUtf8(AError->message ? AError->message : "").trimmed();
}

xmlSchemaPtr CompiledSchema(const QString& AResource)
{
  static std::mutex mutex;
  static QHash<QString, TCompiled> cache;
  std::scoped_lock lock(mutex);
  auto it = cache.find(AResource);
  if (it == cache.end()) {
    TCompiled compiled;
    const QByteArray url = QByteArray(kUrlRoot) + AResource.mid(int(sizeof(kResourceRoot)) - 1).toUtf8();
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(url.constData());
    if (parser) {
      xmlSchemaSetParserStructuredErrors(parser, &CollectCompileError, &compiled.Error);
      compiled.Schema = xmlSchemaParse(parser);
      xmlSchemaFreeParserCtxt(parser);
    }
    it = cache.insert(AResource, compiled);
  }
  if (!it->Schema)
    throw EInternalError(FvFormat("XML-Schema %s lässt sich nicht übersetzen: %s", {AResource, it->Error}));
  return it->Schema;
}

struct TRun {
  std::vector<TeiSchemaError>* Errors;
  int Max;
  xmlParserCtxtPtr Parser;
};

void AddError(TRun& ARun, int ALine, int AColumn, const char* AMessage)
{
  if (int(ARun.Errors->size()) >= ARun.Max) return;
  QString message = QString::fromUtf8(AMessage ? AMessage : "").trimmed();
  // A repeated message at the same place (libxml2 reports some faults twice) is kept once.
  for (const TeiSchemaError& e : *ARun.Errors)
    if (e.Line == ALine && e.Message == message) return;
  ARun.Errors->push_back(TeiSchemaError{ALine, AColumn, message});
}

void CollectValidationError(void* AUser, xmlErrorPtr AError)
{
  auto& run = *static_cast<TRun*>(AUser);
  if (!AError || AError->level < XML_ERR_ERROR) return;
  int line = AError->line, column = AError->int2;
  // In streaming validation the parser knows where it stands.
  if (run.Parser && run.Parser->input && (line <= 0 || column <= 0)) {
    if (line <= 0) line = run.Parser->input->line;
    column = run.Parser->input->col;
  }
  AddError(run, line, column, AError->message);
}

void RefuseDoctype(void* ACtx, const xmlChar*, const xmlChar*, const xmlChar*)
{
  auto* parser = static_cast<xmlParserCtxtPtr>(ACtx);
  auto& run = *static_cast<TRun*>(parser->_private);
  AddError(run, parser->input ? parser->input->line : 0, parser->input ? parser->input->col : 0,
           "Eine Dokumenttypdeklaration (DOCTYPE) ist in einer E-Rechnung nicht erlaubt.");
  xmlStopParser(parser);
}

}  // namespace

QString EiSchemaFor(const TeiXmlDocument& ADocument)
{
  const TeiXmlNode* root = ADocument.Root();
  if (!root) return {};
  const QString prefix = QLatin1StringView(kResourceRoot);
  if (root->LocalName() == u"CrossIndustryInvoice" && root->NamespaceURI() == EiNsCiiRsm) {
    const TeiXmlNode* context = root->Find(EiNsCiiRsm, QStringLiteral("ExchangedDocumentContext"));
    const TeiXmlNode* guideline = EiXmlFind(context, EiNsCiiRam, QStringLiteral("GuidelineSpecifiedDocumentContextParameter"));
    return prefix + CiiSchemaPath(EiXmlChildText(guideline, EiNsCiiRam, QStringLiteral("ID")));
  }
  for (const TRootSchema& row : kRootSchemas)
    if (root->LocalName() == QLatin1StringView(row.LocalName) && root->NamespaceURI() == QLatin1StringView(row.Namespace))
      return prefix + QLatin1StringView(row.Path);
  return {};
}

std::vector<TeiSchemaError> EiSchemaValidate(const QByteArray& AXml, const QString& AResource, int AMaxErrors)
{
  InitLibxml();
  xmlSchemaPtr schema = CompiledSchema(AResource);
  std::vector<TeiSchemaError> errors;
  if (AXml.size() > INT_MAX) {
    errors.push_back(TeiSchemaError{0, 0, QStringLiteral("Dokument zu groß")});
    return errors;
  }
  xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
  if (!valid) throw EInternalError(QStringLiteral("libxml2: kein Speicher für die Schemaprüfung"));
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(AXml.constData(), int(AXml.size()));
  if (!parser) {
    xmlSchemaFreeValidCtxt(valid);
    errors.push_back(TeiSchemaError{0, 0, QStringLiteral("Dokument ist leer")});
    return errors;
  }
  TRun run{&errors, AMaxErrors, parser};
  // No DTD is loaded, no entity substituted, nothing fetched (the entity loader refuses all but
  // the shipped schemas anyway). A document type declaration ends the parse: e-invoices have
  // none, and its entities are the door to expansion bombs.
  xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOWARNING);
  parser->_private = &run;
  xmlSAXHandler* sax = parser->sax;
  sax->internalSubset = &RefuseDoctype;
  // The document is streamed through the validator; no tree is built, and the parser's
  // position gives line and column of each fault.
  sax->startElementNs = nullptr;
  sax->endElementNs = nullptr;
  sax->startElement = nullptr;
  sax->endElement = nullptr;
  sax->characters = nullptr;
  sax->ignorableWhitespace = nullptr;
  sax->cdataBlock = nullptr;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  sax->reference = nullptr;
  xmlSAXHandlerPtr plugSax = sax;
  void* plugUser = parser->userData;
  xmlSchemaSetValidStructuredErrors(valid, &CollectValidationError, &run);
  xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(valid, &plugSax, &plugUser);
  if (!plug) {
    xmlFreeParserCtxt(parser);
    xmlSchemaFreeValidCtxt(valid);
    throw EInternalError(QStringLiteral("libxml2: Schemaprüfung lässt sich nicht anschließen"));
  }
  parser->sax = plugSax;
  parser->userData = plugUser;
  // Parser faults go to this thread's structured handler (libxml2 keeps it per thread).
  xmlSetStructuredErrorFunc(&run, &CollectValidationError);
  xmlParseDocument(parser);
  const bool wellFormed = parser->wellFormed;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlSchemaSAXUnplug(plug);
  parser->sax = plugSax;
  parser->userData = plugUser;
  if (parser->myDoc) {
    xmlFreeDoc(parser->myDoc);
    parser->myDoc = nullptr;
  }
  if (!wellFormed && errors.empty()) errors.push_back(TeiSchemaError{0, 0, QStringLiteral("XML ist nicht wohlgeformt")});
  xmlFreeParserCtxt(parser);
  xmlSchemaFreeValidCtxt(valid);
  return errors;
}

void EiAddSchemaFindings(const QByteArray& AXml, const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  const QString schema = EiSchemaFor(ADocument);
  if (schema.isEmpty()) {
    AResult.Add(QStringLiteral("XSD"), svInfo,
                QStringLiteral("Für dieses Format ist kein XML-Schema hinterlegt; geprüft wurden nur die Regeln."), QString(),
                QString());
    return;
  }
  for (const TeiSchemaError& e : EiSchemaValidate(AXml, schema)) {
    QString where;
    if (e.Line > 0) where = e.Column > 0 ? FvFormat("Zeile %d, Spalte %d", {e.Line, e.Column}) : FvFormat("Zeile %d", {e.Line});
    AResult.Add(QStringLiteral("XSD"), svError, e.Message, QString(), where);
  }
}

std::unique_ptr<TeiValidationResult> EiValidateDocument(const QByteArray& AXml, const TeiXmlDocument& ADocument,
                                                        const TeiInvoice& AInvoice)
{
  auto result = std::make_unique<TeiValidationResult>();
  const TeiRuleSets sets = EiRuleSetsOf(AInvoice.Specification);
  result->SetRuleSets(sets);
  EiAddSchemaFindings(AXml, ADocument, *result);
  // MINIMUM and BASIC WL, ZUGFeRD 1.0 and the national formats are outside the CEN rules.
  if (sets.Has(rsEN16931)) EiAddSyntaxFindings(ADocument, *result);
  TChecker checker;
  checker.Run(AInvoice, sets, *result);
  return result;
}
