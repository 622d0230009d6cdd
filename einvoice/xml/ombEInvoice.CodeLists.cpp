// Code lists: constant texts, sets built lazily and installed with a compare-and-swap.

#include "einvoice/xml/ombEInvoice.CodeLists.h"

#include <QStringTokenizer>
#include <QStringView>
#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <vector>

namespace {

struct TCodeListRow {
  const char16_t* Codes;
  int Count;
};

#define FV_EI_CODE_LIST(NAME, COUNT, CODES) TCodeListRow{CODES, COUNT},
constexpr TCodeListRow kLists[] = {
#include "einvoice/xml/ombEInvoice.CodeListTable.inc"
};
#undef FV_EI_CODE_LIST
static_assert(std::size(kLists) == EiCodeListCount);

const char16_t* const kNames[EiCodeListCount] = {
    u"UNTDID 1001 Rechnungsarten (BT-3)",
    u"ISO 4217 Währungen (currencyID)",
    u"UNTDID 2005 Steuerdatum (BT-8, UBL)",
    u"UNTDID 1153 Kennungsschema (BT-18-1, BT-128-1)",
    u"UNTDID 4451 Betreffcodes (BT-21)",
    u"ISO 6523 ICD (BT-29-1, BT-30-1, BT-46-1 …)",
    u"UNTDID 7143 Artikelklassifikation (BT-158-1)",
    u"ISO 3166-1 alpha-2 Länder",
    u"UNTDID 4461 Zahlungsarten (BT-81)",
    u"UNTDID 5305 USt-Kategorien (Teilmenge EN 16931)",
    u"UNTDID 5189 Abschlagsgründe",
    u"UNTDID 7161 Zuschlagsgründe",
    u"VATEX Befreiungsgründe (BT-121)",
    u"UN/ECE Rec. 20 und 21 Mengeneinheiten (BT-130, BT-150)",
    u"MIME-Typen für Anhänge (BT-125-1)",
    u"EAS Elektronische Adresse (BT-34-1, BT-49-1)",
    u"UNTDID 2475 Steuerdatum (BT-8, CII)",
};

// Filled at most once each; freed when the program ends.
template <typename T>
struct TCache {
  std::array<std::atomic<T*>, EiCodeListCount> Slots{};
  ~TCache()
  {
    for (auto& s : Slots) delete s.exchange(nullptr);
  }
  // The slot's value, built by AMake on first use; a thread that loses the race frees its own.
  template <typename F>
  const T& Get(TeiCodeList AList, F AMake)
  {
    std::atomic<T*>& slot = Slots[AList];
    if (T* s = slot.load(std::memory_order_acquire)) return *s;
    auto* fresh = new T(AMake(QStringView(kLists[AList].Codes)));
    T* expected = nullptr;
    if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
    return *expected;
  }
};
TCache<QSet<QString>> gSets;
// The membership test searches views into the compiled-in text: a set of strings would copy
// every code of a list (thousands of units) to the heap for the few a document uses. The
// generator writes each list in code-unit order, so the index is usually taken as it stands.
TCache<std::vector<std::u16string_view>> gSorted;

bool InRange(TeiCodeList AList) { return AList >= 0 && AList < EiCodeListCount; }

}  // namespace

QString EiCodeListCodes(TeiCodeList AList)
{
  if (!InRange(AList)) return QString();
  return QString::fromUtf16(kLists[AList].Codes);
}

const QSet<QString>& EiCodeListSet(TeiCodeList AList)
{
  return gSets.Get(AList, [&](QStringView AText) {
    QSet<QString> set;
    set.reserve(kLists[AList].Count);
    for (QStringView code : AText.split(u' ', Qt::SkipEmptyParts)) set.insert(code.toString());
    return set;
  });
}

bool EiInCodeList(TeiCodeList AList, const QString& ACode)
{
  if (ACode.isEmpty()) return false;
  const std::vector<std::u16string_view>& codes = gSorted.Get(AList, [&](QStringView AText) {
    std::vector<std::u16string_view> sorted;
    sorted.reserve(size_t(kLists[AList].Count));
    for (QStringView code : AText.tokenize(u' ', Qt::SkipEmptyParts))
      sorted.emplace_back(code.utf16(), size_t(code.size()));
    if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
    return sorted;
  });
  const std::u16string_view code(QStringView(ACode).utf16(), size_t(ACode.size()));
  return std::binary_search(codes.begin(), codes.end(), code);
}

QString EiCodeListName(TeiCodeList AList)
{
  if (!InRange(AList)) return QString();
  return QString::fromUtf16(kNames[AList]);
}
