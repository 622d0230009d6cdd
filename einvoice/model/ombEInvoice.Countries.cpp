#include "einvoice/model/ombEInvoice.Countries.h"

#include <QStringView>
#include <iterator>

namespace {

struct TeiCountryRow {
  const char16_t* Cells[3];
};

constexpr TeiCountryRow kCountries[] = {
#define FV_EI_COUNTRY(A2, A3, NAME) {{A2, A3, NAME}},
#include "einvoice/model/ombEInvoice.CountryTable.inc"
#undef FV_EI_COUNTRY
};
static_assert(std::size(kCountries) == EiCountryCount, "country table out of step with its count");

QString CellOf(int ARow, int AColumn)
{
  return QString::fromUtf16(kCountries[ARow].Cells[AColumn]);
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
    if (code == QStringView(kCountries[row].Cells[AColumn])) return row;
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
