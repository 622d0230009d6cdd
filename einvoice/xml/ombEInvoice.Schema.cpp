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
#include <libxml/globals.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlschemastypes.h>

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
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
    xmlThrDefSetGenericErrorFunc(nullptr, &IgnoreGenericError);
    // The built-in types are set up once here: their lazy set-up is not safe when two threads
    // compile schemas at the same time.
    xmlSchemaInitTypes();
  });
}

struct TCompiled {
  std::once_flag Once;
  xmlSchemaPtr Schema = nullptr;
  QString Error;
};

void CollectCompileError(void* AUser, xmlErrorPtr AError)
{
  auto* text = static_cast<QString*>(AUser);
  if (AError && AError->level >= XML_ERR_ERROR && text->isEmpty())
    *text = QString::fromUtf8(AError->message ? AError->message : "").trimmed();
}

// Each schema has its own slot, so that two schemas compile on two threads at once while a
// third thread needing one of them waits for just that one.
TCompiled& CompiledSlot(const QString& AResource)
{
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<TCompiled>> cache;
  std::scoped_lock lock(mutex);
  std::unique_ptr<TCompiled>& slot = cache[AResource];
  if (!slot) slot = std::make_unique<TCompiled>();
  return *slot;
}

xmlSchemaPtr CompiledSchema(const QString& AResource)
{
  TCompiled& compiled = CompiledSlot(AResource);
  std::call_once(compiled.Once, [&] {
    const QByteArray url = QByteArray(kUrlRoot) + AResource.mid(int(sizeof(kResourceRoot)) - 1).toUtf8();
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(url.constData());
    if (parser) {
      xmlSchemaSetParserStructuredErrors(parser, &CollectCompileError, &compiled.Error);
      compiled.Schema = xmlSchemaParse(parser);
      xmlSchemaFreeParserCtxt(parser);
    }
  });
  if (!compiled.Schema)
    throw EInternalError(FvFormat("XML-Schema %s lässt sich nicht übersetzen: %s", {AResource, compiled.Error}));
  return compiled.Schema;
}

// Binary attachments are most of the bytes of many invoices, and libxml2 checks base64 slowly.
// The content of a binary-object element that is plainly valid base64 is therefore left out of
// what the validator reads; its line breaks stay, so lines keep their numbers, and a column
// behind it on the same line is mapped back with these shifts.
struct TShift {
  int Line;    // line of the validator's input
  int Column;  // columns after this one (validator's input) …
  int Width;   // … lie this many characters further right in the document
};

bool IsXmlSpace(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r'; }

// Per byte: its base64 digit value (0 to 63), or one of these. A table, since the digits of an
// attachment are megabytes of letters in no order, which range tests mispredict.
constexpr signed char kB64Bad = -1, kB64Space = 64, kB64Pad = 65;
constexpr std::array<signed char, 256> kB64 = [] {
  std::array<signed char, 256> t{};
  t.fill(kB64Bad);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<signed char>(i);
    t['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  t['='] = kB64Pad;
  for (const char c : {' ', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] = kB64Space;
  return t;
}();

// True for xs:base64Binary text that any validator accepts: the alphabet and white space only,
// whole quanta, "=" padding only at the end with zero bits before it. Anything else (even what
// a lenient validator might let pass) is left for the validator to judge.
bool PlainBase64(const char* ABegin, const char* AEnd)
{
  qsizetype digits = 0;
  int pad = 0, last = 0;
  for (const char* p = ABegin; p < AEnd; ++p) {
    const int v = kB64[static_cast<unsigned char>(*p)];
    if (v < kB64Space) {
      if (v < 0 || pad > 0) return false;
      last = v;
      ++digits;
    } else if (v == kB64Pad) {
      ++pad;
    }
  }
  if (digits == 0 || pad > 2 || (digits + pad) % 4 != 0) return false;
  if (pad == 1) return (last & 0x03) == 0;
  if (pad == 2) return (last & 0x0F) == 0;
  return true;
}

bool IsBinaryObjectName(QByteArrayView ALocalName)
{
  return ALocalName == "EmbeddedDocumentBinaryObject" || ALocalName == "AttachmentBinaryObject";
}

QByteArray ElideBinaryContent(const QByteArray& AXml, std::vector<TShift>& AShifts)
{
  constexpr qsizetype kMinElided = 256;
  if (AXml.size() < kMinElided) return AXml;
  QByteArray out;
  const char* data = AXml.constData();
  const qsizetype n = AXml.size();
  qsizetype copied = 0;   // bytes of AXml already in out
  qsizetype counted = 0;  // bytes of out whose line breaks are in line
  int line = 1;
  qsizetype i = 0;
  const auto startsAt = [&](qsizetype AAt, QByteArrayView AText) {
    return QByteArrayView(data + AAt, n - AAt).startsWith(AText);
  };
  const auto skipTo = [&](qsizetype AFrom, const char* AEnd) {
    const qsizetype at = AXml.indexOf(AEnd, AFrom);
    return at < 0 ? n : at + qsizetype(std::strlen(AEnd));
  };
  while ((i = AXml.indexOf('<', i)) >= 0) {
    if (startsAt(i, "<!--")) { i = skipTo(i + 4, "-->"); continue; }
    if (startsAt(i, "<![CDATA[")) { i = skipTo(i + 9, "]]>"); continue; }
    if (startsAt(i, "<?")) { i = skipTo(i + 2, "?>"); continue; }
    if (startsAt(i, "<!")) return AXml;  // a document type: the validator refuses it whole
    qsizetype nameEnd = i + 1;
    while (nameEnd < n && !IsXmlSpace(data[nameEnd]) && data[nameEnd] != '>' && data[nameEnd] != '/') ++nameEnd;
    const QByteArrayView qname(data + i + 1, nameEnd - i - 1);
    const qsizetype colon = qname.indexOf(':');
    if (qname.isEmpty() || qname.front() == '/' || !IsBinaryObjectName(qname.sliced(colon + 1))) {
      i = nameEnd;
      continue;
    }
    // The end of the start tag; a quoted attribute value may hold ">".
    qsizetype tagEnd = nameEnd;
    char quote = 0;
    for (; tagEnd < n; ++tagEnd) {
      if (quote) { if (data[tagEnd] == quote) quote = 0; }
      else if (data[tagEnd] == '"' || data[tagEnd] == '\'') quote = data[tagEnd];
      else if (data[tagEnd] == '>') break;
    }
    if (tagEnd >= n) return AXml;
    i = tagEnd + 1;
    if (data[tagEnd - 1] == '/') continue;
    const qsizetype contentEnd = AXml.indexOf('<', i);
    if (contentEnd < 0) return AXml;
    const QByteArray endTag = "</" + qname.toByteArray();
    if (contentEnd - i < kMinElided || !startsAt(contentEnd, endTag)) continue;
    qsizetype after = contentEnd + endTag.size();
    while (after < n && IsXmlSpace(data[after])) ++after;
    if (after >= n || data[after] != '>' || !PlainBase64(data + i, data + contentEnd)) continue;
    out.append(data + copied, i - copied);
    qsizetype lastBreak = -1;
    for (qsizetype k = i; k < contentEnd; ++k)
      if (data[k] == '\n' || data[k] == '\r') {
        out.append(data[k]);
        lastBreak = k;
      }
    // Where the end tag now starts in the validator's input, and how far right it really is.
    for (; counted < out.size(); ++counted)
      line += out[counted] == '\n' || (out[counted] == '\r' && (counted + 1 >= out.size() || out[counted + 1] != '\n'));
    qsizetype lineStart = out.size();
    while (lineStart > 0 && out[lineStart - 1] != '\n' && out[lineStart - 1] != '\r') --lineStart;
    int column = 1;
    for (qsizetype k = lineStart; k < out.size(); ++k) column += (uchar(out[k]) & 0xC0) != 0x80;
    const int width = int(contentEnd - (lastBreak >= 0 ? lastBreak + 1 : i));
    AShifts.push_back(TShift{line, column, width});
    copied = contentEnd;
    i = contentEnd;
  }
  if (copied == 0) return AXml;
  out.append(data + copied, n - copied);
  return out;
}

struct TRun {
  std::vector<TeiSchemaError>* Errors;
  int Max;
  xmlParserCtxtPtr Parser;
  const std::vector<TShift>* Shifts;
};

void AddError(TRun& ARun, int ALine, int AColumn, const char* AMessage)
{
  if (int(ARun.Errors->size()) >= ARun.Max) return;
  const int column = AColumn;
  for (const TShift& s : *ARun.Shifts)
    if (s.Line == ALine && column > s.Column) AColumn += s.Width;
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
  std::vector<TShift> shifts;
  const QByteArray xml = ElideBinaryContent(AXml, shifts);
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(xml.constData(), int(xml.size()));
  if (!parser) {
    xmlSchemaFreeValidCtxt(valid);
    errors.push_back(TeiSchemaError{0, 0, QStringLiteral("Dokument ist leer")});
    return errors;
  }
  TRun run{&errors, AMaxErrors, parser, &shifts};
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

QString EiSchemaGuess(const QByteArray& AHead)
{
  qsizetype i = 0;
  while ((i = AHead.indexOf('<', i)) >= 0 && i + 1 < AHead.size() && (AHead[i + 1] == '?' || AHead[i + 1] == '!')) ++i;
  if (i < 0) return {};
  const qsizetype tagEnd = AHead.indexOf('>', i);
  if (tagEnd < 0) return {};
  const QByteArray tag = AHead.mid(i + 1, tagEnd - i - 1);
  qsizetype nameEnd = 0;
  while (nameEnd < tag.size() && !IsXmlSpace(tag[nameEnd]) && tag[nameEnd] != '/') ++nameEnd;
  const QByteArray qname = tag.left(nameEnd);
  const qsizetype colon = qname.indexOf(':');
  const QByteArray localName = qname.mid(colon + 1);
  const QByteArray attribute = colon < 0 ? QByteArray("xmlns=") : "xmlns:" + qname.left(colon) + '=';
  const qsizetype at = tag.indexOf(attribute);
  if (at < 0 || at + attribute.size() >= tag.size()) return {};
  const char quote = tag[at + attribute.size()];
  const qsizetype valueEnd = tag.indexOf(quote, at + attribute.size() + 1);
  if (valueEnd < 0) return {};
  const QString ns = QString::fromUtf8(tag.mid(at + attribute.size() + 1, valueEnd - at - attribute.size() - 1));
  const QString prefix = QLatin1StringView(kResourceRoot);
  if (localName == "CrossIndustryInvoice" && ns == EiNsCiiRsm) {
    const qsizetype context = AHead.indexOf("GuidelineSpecifiedDocumentContextParameter");
    const qsizetype idTag = context < 0 ? -1 : AHead.indexOf("ID>", context);
    const qsizetype idEnd = idTag < 0 ? -1 : AHead.indexOf('<', idTag);
    if (idEnd < 0) return {};
    return prefix + CiiSchemaPath(QString::fromUtf8(AHead.mid(idTag + 3, idEnd - idTag - 3)));
  }
  for (const TRootSchema& row : kRootSchemas)
    if (localName == row.LocalName && ns == QLatin1StringView(row.Namespace)) return prefix + QLatin1StringView(row.Path);
  return {};
}

void EiSchemaPrepare(const QString& AResource)
{
  InitLibxml();
  CompiledSchema(AResource);
}

TeiSchemaVerdict EiSchemaVerdict(const QByteArray& AXml, const QString& ASchema)
{
  TeiSchemaVerdict verdict;
  verdict.Schema = ASchema;
  if (!ASchema.isEmpty()) verdict.Errors = EiSchemaValidate(AXml, ASchema);
  return verdict;
}

void EiAddSchemaVerdict(const TeiSchemaVerdict& AVerdict, TeiValidationResult& AResult)
{
  if (AVerdict.Schema.isEmpty()) {
    AResult.Add(QStringLiteral("XSD"), svInfo,
                QStringLiteral("Für dieses Format ist kein XML-Schema hinterlegt; geprüft wurden nur die Regeln."), QString(),
                QString());
    return;
  }
  for (const TeiSchemaError& e : AVerdict.Errors) {
    QString where;
    if (e.Line > 0) where = e.Column > 0 ? FvFormat("Zeile %d, Spalte %d", {e.Line, e.Column}) : FvFormat("Zeile %d", {e.Line});
    AResult.Add(QStringLiteral("XSD"), svError, e.Message, QString(), where);
  }
}

void EiAddSchemaFindings(const QByteArray& AXml, const TeiXmlDocument& ADocument, TeiValidationResult& AResult)
{
  EiAddSchemaVerdict(EiSchemaVerdict(AXml, EiSchemaFor(ADocument)), AResult);
}

std::unique_ptr<TeiValidationResult> EiValidateRules(const TeiXmlDocument& ADocument, const TeiInvoice& AInvoice)
{
  auto result = std::make_unique<TeiValidationResult>();
  const TeiRuleSets sets = EiRuleSetsOf(AInvoice.Specification);
  result->SetRuleSets(sets);
  // MINIMUM and BASIC WL, ZUGFeRD 1.0 and the national formats are outside the CEN rules.
  if (sets.Has(rsEN16931)) EiAddSyntaxFindings(ADocument, *result);
  if (sets.Has(rsPeppol)) EiAddPeppolDocumentFindings(ADocument, *result);
  if (sets.Has(rsXRechnungExtension)) EiAddXRechnungSchemeFindings(ADocument, *result);
  // Rules that the document answers better than the model: the model's findings of them give way.
  QStringList replaced;
  if (sets.Has(rsXRechnung)) replaced << EiXRechnungPaymentRuleIds();
  if (sets.Has(rsEN16931)) replaced << EiSyntaxFormRuleIds(ADocument) << EiRulesWithoutContext(ADocument);
  TChecker checker;
  checker.SetSumSubLines(ADocument.Root() && ADocument.Root()->LocalName() == u"CrossIndustryInvoice" &&
                         ADocument.Root()->NamespaceURI() == EiNsCiiRsm);
  if (replaced.isEmpty()) {
    checker.Run(AInvoice, sets, *result);
    return result;
  }
  TeiValidationResult model;
  checker.Run(AInvoice, sets, model);
  for (const TeiFinding& f : model.Findings())
    if (!replaced.contains(f.RuleId)) result->Add(f.RuleId, f.Severity, f.Text, f.Term, f.Location);
  if (sets.Has(rsXRechnung)) EiAddXRechnungPaymentFindings(ADocument, *result);
  if (sets.Has(rsEN16931)) EiAddSyntaxFormFindings(ADocument, *result);
  return result;
}

std::unique_ptr<TeiValidationResult> EiJoinVerdict(const TeiSchemaVerdict& AVerdict, const TeiValidationResult& ARules)
{
  auto result = std::make_unique<TeiValidationResult>();
  result->SetRuleSets(ARules.RuleSets());
  EiAddSchemaVerdict(AVerdict, *result);
  for (const TeiFinding& f : ARules.Findings()) result->Add(f.RuleId, f.Severity, f.Text, f.Term, f.Location);
  return result;
}

std::unique_ptr<TeiValidationResult> EiValidateDocument(const QByteArray& AXml, const TeiXmlDocument& ADocument,
                                                        const TeiInvoice& AInvoice)
{
  const TeiSchemaVerdict verdict = EiSchemaVerdict(AXml, EiSchemaFor(ADocument));
  return EiJoinVerdict(verdict, *EiValidateRules(ADocument, AInvoice));
}
