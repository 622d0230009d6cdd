// libxml2 is loaded at the first schema check, not with the program: it and the compression
// libraries it pulls in would cost every start, and most commands check no schema. The schema
// stage calls the entry points below by their libxml2 names; each forwards to the library's
// own, bound at its first call. The program is not linked with libxml2, so these names stay
// inside it and a library that brings its own libxml2 still calls the real one.

#include "platform/rtl/FvRtl.Exception.h"
#include "platform/rtl/FvRtl.LateLibrary.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlschemastypes.h>

#include <QString>

namespace {

constexpr char kLibxmlFile[] = "libxml2.so.2";

// The library, loaded once.
const TFvLateLibrary& Libxml()
{
  static const TFvLateLibrary libxml = FvOpenLateLibrary(kLibxmlFile);
  return libxml;
}

// The library's entry point AName; raises Exception when the library cannot be loaded or lacks it.
template <typename F>
F Entry(const char* AName)
{
  return FvLateEntry<F, Exception>(Libxml(), kLibxmlFile, AName, QStringLiteral("Schemaprüfung nicht verfügbar: "));
}

}  // namespace

#define FV_LIBXML(RET, NAME, PARAMS, ARGS) FV_LATE_FORWARD(Entry, RET, NAME, PARAMS, ARGS)

FV_LIBXML(int, xmlCtxtUseOptions, (xmlParserCtxtPtr ctxt, int options), (ctxt, options))
FV_LIBXML(xmlParserCtxtPtr, xmlCreateMemoryParserCtxt, (const char* buffer, int size), (buffer, size))
FV_LIBXML(void, xmlFreeDoc, (xmlDocPtr cur), (cur))
FV_LIBXML(void, xmlFreeParserCtxt, (xmlParserCtxtPtr ctxt), (ctxt))
FV_LIBXML(void, xmlFreeParserInputBuffer, (xmlParserInputBufferPtr in), (in))
FV_LIBXML(void, xmlInitParser, (void), ())
FV_LIBXML(xmlParserInputPtr, xmlNewIOInputStream,
          (xmlParserCtxtPtr ctxt, xmlParserInputBufferPtr input, xmlCharEncoding enc), (ctxt, input, enc))
FV_LIBXML(int, xmlParseDocument, (xmlParserCtxtPtr ctxt), (ctxt))
FV_LIBXML(xmlParserInputBufferPtr, xmlParserInputBufferCreateMem, (const char* mem, int size, xmlCharEncoding enc),
          (mem, size, enc))
FV_LIBXML(void, xmlSchemaFreeParserCtxt, (xmlSchemaParserCtxtPtr ctxt), (ctxt))
FV_LIBXML(void, xmlSchemaFreeValidCtxt, (xmlSchemaValidCtxtPtr ctxt), (ctxt))
FV_LIBXML(void, xmlSchemaInitTypes, (void), ())
FV_LIBXML(xmlSchemaParserCtxtPtr, xmlSchemaNewParserCtxt, (const char* URL), (URL))
FV_LIBXML(xmlSchemaValidCtxtPtr, xmlSchemaNewValidCtxt, (xmlSchemaPtr schema), (schema))
FV_LIBXML(xmlSchemaPtr, xmlSchemaParse, (xmlSchemaParserCtxtPtr ctxt), (ctxt))
FV_LIBXML(xmlSchemaSAXPlugPtr, xmlSchemaSAXPlug, (xmlSchemaValidCtxtPtr ctxt, xmlSAXHandlerPtr* sax, void** user_data),
          (ctxt, sax, user_data))
FV_LIBXML(int, xmlSchemaSAXUnplug, (xmlSchemaSAXPlugPtr plug), (plug))
FV_LIBXML(void, xmlSchemaSetParserStructuredErrors,
          (xmlSchemaParserCtxtPtr ctxt, xmlStructuredErrorFunc serror, void* ctx), (ctxt, serror, ctx))
FV_LIBXML(void, xmlSchemaSetValidStructuredErrors,
          (xmlSchemaValidCtxtPtr ctxt, xmlStructuredErrorFunc serror, void* ctx), (ctxt, serror, ctx))
FV_LIBXML(void, xmlSetExternalEntityLoader, (xmlExternalEntityLoader f), (f))
FV_LIBXML(void, xmlSetGenericErrorFunc, (void* ctx, xmlGenericErrorFunc handler), (ctx, handler))
FV_LIBXML(void, xmlSetStructuredErrorFunc, (void* ctx, xmlStructuredErrorFunc handler), (ctx, handler))
FV_LIBXML(void, xmlStopParser, (xmlParserCtxtPtr ctxt), (ctxt))
FV_LIBXML(xmlChar*, xmlStrdup, (const xmlChar* cur), (cur))
FV_LIBXML(void, xmlThrDefSetGenericErrorFunc, (void* ctx, xmlGenericErrorFunc handler), (ctx, handler))

#undef FV_LIBXML
