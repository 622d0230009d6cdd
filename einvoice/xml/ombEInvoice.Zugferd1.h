#pragma once
// ZUGFeRD 1.0 (root CrossIndustryDocument), read only: the 1.0 tree is copied with its
// namespaces and a fixed set of element names renamed to UN/CEFACT CII D16B, and the copy is
// read by the CII reader. Text and attribute values stay as they are, so the invoice keeps the
// 1.0 guideline identifier as its specification.
//
// Ownership: returned documents and invoices belong to the caller; the input is not changed.
// Errors: EeiXmlError "Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)" for another root;
// errors of the CII reader pass through. Threads: any thread.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <memory>

// Root named CrossIndustryDocument, in any namespace.
bool EiIsZugferd1(const TeiXmlDocument* ADocument);
// The 1.0 tree in D16B vocabulary; meant for reading only (no prefixes are declared).
std::unique_ptr<TeiXmlDocument> EiZugferd1ToCii(const TeiXmlDocument& ADocument);
std::unique_ptr<TeiInvoice> EiReadZugferd1(const TeiXmlDocument& ADocument);
