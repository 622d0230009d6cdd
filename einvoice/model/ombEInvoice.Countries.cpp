#include "einvoice/model/ombEInvoice.Countries.h"

#include "platform/rtl/FvRtl.StringPool.h"

#include <QStringView>
#include <iterator>

namespace {

// Three cells a row (alpha-2, alpha-3, name), read by the compiler only.
constexpr const char16_t* kCountryCells[] = {
#define FV_EI_COUNTRY(A2, A3, NAME) A2, A3, NAME,
#include "einvoice/model/ombEInvoice.CountryTable.inc"
#undef FV_EI_COUNTRY
};
static_assert(std::size(kCountryCells) == 3 * size_t(EiCountryCount), "country table out of step with its count");
// The cells without pointers, so the table needs no relocation at start.
constexpr auto kCountries = FV_STRING_POOL(kCountryCells);

QStringView CellView(int ARow, int AColumn)
{
  const size_t cell = 3 * size_t(ARow) + size_t(AColumn);
  return QStringView(kCountries[cell], qsizetype(kCountries.Length(cell)));
}

QString CellOf(int ARow, int AColumn)
{
  return CellView(ARow, AColumn).toString();
}

}  // namespace

QString EiCountryCell(int ARow, int AColumn)
{
  if (ARow < 0 || ARow >= EiCountryCount || AColumn < 0 || AColumn > 2) return QString();
  return CellOf(ARow, AColumn);
}

int EiCountryIndex(int AColumn, const QString& AText)
{
  if (AColumn < 0 || AColumn > 1) return -1;
  const QString code = AText.toUpper();
  for (int row = 0; row < EiCountryCount; ++row)
    if (code == CellView(row, AColumn)) return row;
  return -1;
}

QString EiCountryAlpha3(const QString& AAlpha2)
{
  const int row = EiCountryIndex(0, AAlpha2);
  return row < 0 ? QString() : CellOf(row, 1);
}

QString EiCountryAlpha2(const QString& AAlpha3)
{
  const int row = EiCountryIndex(1, AAlpha3);
  return row < 0 ? QString() : CellOf(row, 0);
}

QString EiCountryName(const QString& AAlpha2)
{
  const int row = EiCountryIndex(0, AAlpha2);
  return row < 0 ? QString() : CellOf(row, 2);
}
