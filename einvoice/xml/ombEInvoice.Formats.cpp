// Profile table, syntax detection and the dispatch to registered readers and writers.
#include "einvoice/xml/ombEInvoice.Formats.h"

#include "einvoice/xml/ombEInvoice.Identifiers.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "platform/rtl/FvRtl.Format.h"

#include <array>
#include <mutex>

// Maps profiles to syntaxes and identifiers, recognises the syntax of a parsed document, and hands
// reading and writing to functions registered per syntax. Reading goes from bytes to a document,
// through syntax detection to the handler pair, and then to the reader. Writing starts from a
// profile, whose row supplies the syntax for the same lookup and the identifiers to write. The
// handler table is the shared mutable state, guarded by one mutex. Registration must come before
// the first read or write, because an empty slot makes both directions throw.
static QString EiCompliant(const QString& AIdentifier) { return EiSpecEN16931 + EiSpecCompliant + AIdentifier; }

struct TeiProfileRow {
  const char* ValueName;  // enumeration value without "ep"
  TeiProfileInfo Info;
};

// The position of a row is the numeric value of its TeiProfile, so rows must stay in the order of
// the enumeration. A row too many does not compile, but a missing or swapped one does and gives
// profiles the wrong identifiers.
static const std::array<TeiProfileRow, EiProfileCount>& EiProfileRows()
{
  static const std::array<TeiProfileRow, EiProfileCount> rows = {{
      {"EN16931Ubl", {"EN 16931 UBL", "EU", esUbl, EiSpecEN16931, ""}},
      {"EN16931Cii", {"EN 16931 CII", "EU", esCii, EiSpecEN16931, ""}},
      {"XRechnungUbl", {"XRechnung 3.0 UBL", "DE", esUbl, EiCompliant(EiSpecXRechnung30), EiProcessPeppolBilling}},
      {"XRechnungCii", {"XRechnung 3.0 CII", "DE", esCii, EiCompliant(EiSpecXRechnung30), EiProcessPeppolBilling}},
      {"Peppol", {"Peppol BIS Billing 3.0", "EU", esUbl, EiCompliant(EiSpecPeppolBilling30), EiProcessPeppolBilling}},
      {"FacturXMinimum", {"Factur-X/ZUGFeRD MINIMUM", "DE/FR", esCii, EiSpecFacturXMinimum, ""}},
      {"FacturXBasicWL", {"Factur-X/ZUGFeRD BASIC WL", "DE/FR", esCii, EiSpecFacturXBasicWL, ""}},
      {"FacturXBasic", {"Factur-X/ZUGFeRD BASIC", "DE/FR", esCii, EiCompliant(EiSpecFacturXBasic), ""}},
      {"FacturXEN16931", {"Factur-X/ZUGFeRD EN 16931 (COMFORT)", "DE/FR", esCii, EiSpecEN16931, ""}},
      {"FacturXExtended", {"Factur-X/ZUGFeRD EXTENDED", "DE/FR", esCii,
                           EiSpecEN16931 + EiSpecConformant + EiSpecFacturXExtended, ""}},
      {"NLCius", {"SI-UBL 2.0 / NLCIUS", "NL", esUbl, EiCompliant(EiSpecNLCius), EiProcessPeppolBilling}},
      {"CiusRO", {"CIUS-RO (RO e-Factura)", "RO", esUbl, EiCompliant(EiSpecCiusRO), ""}},
      {"CiusPT", {"CIUS-PT", "PT", esUbl, EiCompliant(EiSpecCiusPT), ""}},
      {"CiusHR", {QStringLiteral("CIUS-HR (eRačun)"), "HR", esUbl, EiCompliant(EiSpecCiusHR), "P1"}},
      {"Oioubl3", {"OIOUBL 3.0 (Peppol-basiert)", "DK", esUbl, EiCompliant(EiSpecOioubl3), EiProcessPeppolBilling}},
      {"Oioubl21", {"OIOUBL 2.1", "DK", esOioubl, "OIOUBL-2.1", "Procurement-BilSim-1.0"}},
      {"FatturaPA", {"FatturaPA 1.2.2", "IT", esFatturaPA, EiCompliant(EiSpecCiusIT), ""}},
      {"Facturae", {"Facturae 3.2.2", "ES", esFacturae, "facturae:3.2.2", ""}},
      {"EbInterface", {"ebInterface 6.1", "AT", esEbInterface, "ebinterface:6.1", ""}},
      {"KSeF", {"KSeF FA(3)", "PL", esKSeF, "ksef:FA(3)", ""}},
      {"Isdoc", {"ISDOC 6.0.2", "CZ", esIsdoc, "isdoc:6.0.2", ""}},
      {"Finvoice", {"Finvoice 3.0", "FI", esFinvoice, "finvoice:3.0", ""}},
  }};
  return rows;
}

TeiProfileInfo EiProfileInfo(TeiProfile AProfile)
{
  // The range check guards the array index, since a cast can produce a value outside the
  // enumeration. The fallback's esUnknown makes EiWriteInvoice find no writer and throw.
  if (int(AProfile) < 0 || int(AProfile) >= EiProfileCount) return TeiProfileInfo{QStringLiteral("?"), {}, esUnknown, {}, {}};
  return EiProfileRows()[size_t(AProfile)].Info;
}

// Reduces a name to its comparison form: "Factur-X EN 16931" becomes "facturxen16931". Other
// punctuation, such as the dot in "3.0", stays and prevents a match.
static QString EiProfileKey(const QString& AText)
{
  QString r;
  r.reserve(AText.size());
  for (const QChar c : AText)
    if (c != u' ' && c != u'-' && c != u'_') r += c;
  return r.toLower();
}

bool EiProfileOfName(const QString& AName, TeiProfile& AProfile)
{
  const QString key = EiProfileKey(AName);
  // A name of nothing but separators, such as " - ", ends here. AProfile is written only on a
  // match, so the caller's value survives a false result.
  if (key.isEmpty()) return false;
  // The value names contain no separators, so lower-casing them is enough to compare with the key.
  // "facturxen16931" matches row 8, epFacturXEN16931.
  for (int i = 0; i < EiProfileCount; ++i)
    if (QString::fromLatin1(EiProfileRows()[size_t(i)].ValueName).toLower() == key) {
      AProfile = TeiProfile(i);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Detection

// Beginnings shared by every published version of each national schema's namespace.
static const char kEiEbInterfaceBase[] = "http://www.ebinterface.at/schema/";
static const char kEiKSeFBase[] = "http://crd.gov.pl/wzor/";
static const char kEiIsdocBase[] = "http://isdoc.cz/namespace/";

TeiSyntax EiDetectSyntax(const TeiXmlDocument* ADocument)
{
  const TeiXmlNode* root = ADocument ? ADocument->Root() : nullptr;
  if (!root) return esUnknown;
  const QString& name = root->LocalName();
  const QString& ns = root->NamespaceURI();
  if (EiIsUbl(ADocument)) {
    const QString customization = root->ChildText(EiNsUblCbc, QStringLiteral("CustomizationID"));
    // OIOUBL 2 shares the UBL root, so only its CustomizationID sets it apart: "OIOUBL-2.1" gives
    // esOioubl. The OIOUBL 3.0 identifier starts with "urn:cen.eu:en16931:2017" and is therefore
    // read as plain esUbl.
    return customization.startsWith(u"OIOUBL-2") ? esOioubl : esUbl;
  }
  if (name == u"CrossIndustryInvoice" && ns == EiNsCiiRsm) return esCii;
  if (name == u"FatturaElettronica" && ns.startsWith(EiNsStemFatturaPA, Qt::CaseInsensitive))
    return esFatturaPA;
  if (name == u"Facturae" && ns.startsWith(EiNsStemFacturae)) return esFacturae;
  // ebInterface and ISDOC both name their root "Invoice", so the namespace has to decide. Matching
  // its beginning accepts any schema version.
  if (name == u"Invoice" && ns.startsWith(QLatin1StringView(kEiEbInterfaceBase))) return esEbInterface;
  if (name == u"Faktura" && ns.startsWith(QLatin1StringView(kEiKSeFBase))) return esKSeF;
  if (name == u"Invoice" && ns.startsWith(QLatin1StringView(kEiIsdocBase))) return esIsdoc;
  // Finvoice and CrossIndustryDocument are accepted by local name alone, whatever their namespace.
  if (name == u"Finvoice") return esFinvoice;
  if (name == u"CrossIndustryDocument") return esZugferd1;
  return esUnknown;
}

// ---------------------------------------------------------------------------------------------
// Registry and dispatch

struct TeiFormatHandlers {
  TeiInvoiceReader Reader;
  TeiInvoiceWriter Writer;
};

static std::mutex& EiFormatMutex()
{
  static std::mutex m;
  return m;
}

// Indexed directly by TeiSyntax, with slot 0 (esUnknown) never filled. The size and the range
// checks rely on esZugferd1 being the last enumerator, so a syntax added after it needs all of
// them changed.
static std::array<TeiFormatHandlers, esZugferd1 + 1>& EiFormatTable()
{
  static std::array<TeiFormatHandlers, esZugferd1 + 1> table;
  return table;
}

// Returns a copy made under the lock, so the reader or writer later runs without holding the mutex
// and conversions can run in parallel. An unknown or unregistered syntax yields two empty
// functions, which callers must test.
static TeiFormatHandlers EiHandlersOf(TeiSyntax ASyntax)
{
  if (int(ASyntax) <= esUnknown || int(ASyntax) > esZugferd1) return {};
  std::scoped_lock lock(EiFormatMutex());
  return EiFormatTable()[size_t(ASyntax)];
}

void EiAddNote(QStringList* ANotes, const QString& AText)
{
  if (ANotes && !ANotes->contains(AText)) ANotes->append(AText);
}

void EiRegisterFormat(TeiSyntax ASyntax, TeiInvoiceReader AReader, TeiInvoiceWriter AWriter)
{
  if (int(ASyntax) <= esUnknown || int(ASyntax) > esZugferd1)
    throw EInternalError(QStringLiteral("EiRegisterFormat: keine Syntax"));
  std::scoped_lock lock(EiFormatMutex());
  // The pair is replaced as a whole: registering a reader with an empty writer also removes a
  // writer registered earlier.
  EiFormatTable()[size_t(ASyntax)] = TeiFormatHandlers{std::move(AReader), std::move(AWriter)};
}

std::unique_ptr<TeiInvoice> EiReadInvoice(const TeiXmlDocument& ADocument)
{
  const TeiFormatHandlers h = EiHandlersOf(EiDetectSyntax(&ADocument));
  // Covers both an unrecognised document and a known syntax without a reader. Calling the empty
  // function would raise std::bad_function_call instead of the message below.
  if (!h.Reader) {
    const TeiXmlNode* root = ADocument.Root();
    throw EeiXmlError(FvFormat("Format wird nicht unterstützt: %s (%s)",
                               {root ? root->LocalName() : QString(), root ? root->NamespaceURI() : QString()}));
  }
  return h.Reader(ADocument);
}

std::unique_ptr<TeiInvoice> EiReadInvoiceBytes(const QByteArray& AData)
{
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(AData);
  // The parsed document is destroyed on return, so the invoice a reader builds must not keep
  // pointers into it.
  return EiReadInvoice(*doc);
}

std::unique_ptr<TeiXmlDocument> EiWriteInvoice(const TeiInvoice& AInvoice, TeiProfile AProfile, QStringList* ANotes,
                                               bool ASetIdentifiers)
{
  const TeiProfileInfo info = EiProfileInfo(AProfile);
  TeiWriteIdentifiers ids{AInvoice.Specification, AInvoice.BusinessProcess};
  if (ASetIdentifiers) {
    ids.Specification = info.Specification;
    // A profile without a process keeps the invoice's own: epCiusHR writes "P1", while
    // epEN16931Ubl leaves BusinessProcess as the invoice has it. The specification is replaced in
    // either case.
    if (!info.Process.isEmpty()) ids.BusinessProcess = info.Process;
  }
  const TeiFormatHandlers h = EiHandlersOf(info.Syntax);
  if (!h.Writer)
    throw EeiXmlError(QStringLiteral("Schreiben im Profil ") + info.Name + QStringLiteral(" wird noch nicht unterstützt."));
  return h.Writer(AInvoice, ids, ANotes);
}

QByteArray EiWriteInvoiceBytes(const TeiInvoice& AInvoice, TeiProfile AProfile, QStringList* ANotes)
{
  const std::unique_ptr<TeiXmlDocument> doc = EiWriteInvoice(AInvoice, AProfile, ANotes, true);
  return doc->SaveToBytes(true);
}
