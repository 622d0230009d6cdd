#pragma once
// The code lists the e-invoice validator checks coded values against. Each list is compiled in
// as one text of blank-separated codes; the lookup searches a sorted index of views into that
// text, and the hash set of EiCodeListSet is built only when asked for. Both are built on first
// use and kept for the program's life. Membership is exact and case-sensitive (no trimming, no
// case change).
//
// Threads: any thread may call; an index or set is built at most once per winner of an atomic
// install and only read afterwards. Nothing raises.

#include <QSet>
#include <QString>

enum TeiCodeList {
  clInvoiceType,
  clCurrency,
  clVatDate2005,
  clIdScheme,
  clNoteSubject,
  clIcd,
  clItemClass,
  clCountry,
  clPaymentMeans,
  clVatCategory,
  clAllowanceReason,
  clChargeReason,
  clVatex,
  clUnit,
  clMime,
  clEas,
  clVatDate2475,
};
constexpr int EiCodeListCount = clVatDate2475 + 1;

// The list's text (a blank before the first and after the last code); empty outside the range.
QString EiCodeListCodes(TeiCodeList AList);
// The list's set, owned by the cache. Only the enumeration's values may be passed.
const QSet<QString>& EiCodeListSet(TeiCodeList AList);
// False for an empty code; otherwise whether the list holds the code.
bool EiInCodeList(TeiCodeList AList, const QString& ACode);
// German display name quoted by the code-list messages; empty outside the range.
QString EiCodeListName(TeiCodeList AList);
