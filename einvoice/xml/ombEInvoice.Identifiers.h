#pragma once
// Namespaces, specification identifiers and profile markers of the published e-invoice
// standards, exactly as the standards publish them, in one place. The tests check each against
// the public schemas and sample invoices.

#include <QString>

// UN/CEFACT Cross Industry Invoice D16B, as Factur-X / ZUGFeRD 2.x and XRechnung CII use it.
inline const QString EiNsCiiRsm = QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
inline const QString EiNsCiiRam =
    QStringLiteral("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
inline const QString EiNsCiiQdt = QStringLiteral("urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
inline const QString EiNsCiiUdt = QStringLiteral("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");

// ZUGFeRD 1.0: the document namespace, and the stems (up to the colon before the version) of
// the UN/CEFACT schemas whose older versions it uses.
inline const QString EiNsZugferd1 = QStringLiteral("urn:ferd:CrossIndustryDocument:invoice:1p0");
inline const QString EiNsStemRam =
    QStringLiteral("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:");
inline const QString EiNsStemUdt = QStringLiteral("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:");
inline const QString EiNsStemQdt = QStringLiteral("urn:un:unece:uncefact:data:standard:QualifiedDataType:");
// Guideline identifiers of the three ZUGFeRD 1.0 profiles.
inline const QString EiSpecZugferd1Basic = QStringLiteral("urn:ferd:CrossIndustryDocument:invoice:1p0:basic");
inline const QString EiSpecZugferd1Comfort = QStringLiteral("urn:ferd:CrossIndustryDocument:invoice:1p0:comfort");
inline const QString EiSpecZugferd1Extended = QStringLiteral("urn:ferd:CrossIndustryDocument:invoice:1p0:extended");

// OASIS UBL 2.1.
inline const QString EiNsUblInvoice = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
inline const QString EiNsUblCreditNote = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2");
inline const QString EiNsUblCbc =
    QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");
inline const QString EiNsUblCac =
    QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");

// Specification identifiers (BT-24). A CIUS writes the core identifier, "#compliant#" and its
// own; an extension "#conformant#".
inline const QString EiSpecEN16931 = QStringLiteral("urn:cen.eu:en16931:2017");
inline const QString EiSpecCompliant = QStringLiteral("#compliant#");
inline const QString EiSpecConformant = QStringLiteral("#conformant#");
inline const QString EiSpecXRechnung30 = QStringLiteral("urn:xeinkauf.de:kosit:xrechnung_3.0");
inline const QString EiSpecPeppolBilling30 = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:3.0");
inline const QString EiSpecFacturXMinimum = QStringLiteral("urn:factur-x.eu:1p0:minimum");
inline const QString EiSpecFacturXBasicWL = QStringLiteral("urn:factur-x.eu:1p0:basicwl");
inline const QString EiSpecFacturXBasic = QStringLiteral("urn:factur-x.eu:1p0:basic");
inline const QString EiSpecFacturXExtended = QStringLiteral("urn:factur-x.eu:1p0:extended");
// ZUGFeRD 2.0 wrote its own identifiers for the two profiles below EN 16931.
inline const QString EiSpecZugferd2Minimum = QStringLiteral("urn:zugferd.de:2p0:minimum");
inline const QString EiSpecZugferd2BasicWL = QStringLiteral("urn:zugferd.de:2p0:basicwl");
inline const QString EiSpecNLCius = QStringLiteral("urn:fdc:nen.nl:nlcius:v1.0");
inline const QString EiSpecCiusRO = QStringLiteral("urn:efactura.mfinante.ro:CIUS-RO:1.0.1");
inline const QString EiSpecCiusPT = QStringLiteral("urn:feap.gov.pt:CIUS-PT:2.1.1");
inline const QString EiSpecCiusHR = QStringLiteral("urn:mfin.gov.hr:cius-2025:1.0");
inline const QString EiSpecOioubl3 = QStringLiteral("urn:fdc:oioubl.dk:trns:billing:invoice:3.0");
inline const QString EiSpecCiusIT = QStringLiteral("urn:fatturapa.gov.it:CIUS-IT:2.0.0");

// Business process of Peppol BIS Billing 3.0 (billing process 01, version 1.0).
inline const QString EiProcessPeppolBilling = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// Profile markers inside a Factur-X / ZUGFeRD 2.x identifier, looked for in lower case to
// choose the CII scope. ":basic" is also the start of ":basicwl", so that one is tested first.
inline const QString EiProfileMarkMinimum = QStringLiteral(":minimum");
inline const QString EiProfileMarkBasicWL = QStringLiteral(":basicwl");
inline const QString EiProfileMarkBasic = QStringLiteral(":basic");
inline const QString EiProfileMarkExtended = QStringLiteral(":extended");

// FatturaPA 1.2 (Italy) and Facturae 3.2.2 (Spain). Each stem is the beginning that every
// published version of the schema's namespace shares.
inline const QString EiNsFatturaPA12 = QStringLiteral("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2");
inline const QString EiNsStemFatturaPA = QStringLiteral("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/");
inline const QString EiNsFacturae322 = QStringLiteral("http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml");
// facturae.es (3.0 to 3.2) and facturae.gob.es (3.2.1, 3.2.2)
inline const QString EiNsStemFacturae = QStringLiteral("http://www.facturae.");

// XMP extension schemas of hybrid invoices (the document properties of the embedded XML).
inline const QString EiXmpNsFacturX = QStringLiteral("urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#");
inline const QString EiXmpNsZugferd2 = QStringLiteral("urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#");
inline const QString EiXmpNsZugferd1 = QStringLiteral("urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#");
