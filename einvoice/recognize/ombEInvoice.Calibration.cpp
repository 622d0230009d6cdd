// Confidence calibration: the table, its JSON form and the look-up.

#include "einvoice/recognize/ombEInvoice.Calibration.h"

#include "platform/rtl/FvRtl.Json.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Keeps one table of 11 cells per field key and turns a raw confidence into the matching cell's
// probability, as a percentage. Loading empties the table before filling it from JSON. A look-up
// finds its cell through EiConfidenceBucket and hands the raw value back while nothing is loaded
// or the cell is negative. Raw values 0 to 99 use the first ten cells, 100 and above the eleventh.
constexpr int kBuckets = 11;

struct TCalibration {
  std::array<std::array<double, kBuckets>, kEiFieldKeyCount> Cells;
  bool Loaded = false;

  void Clear() {
    for (auto& row : Cells) row.fill(-1);
    Loaded = false;
  }
};

TCalibration& Table() {
  static TCalibration table = [] {
    TCalibration t;
    t.Clear();
    return t;
  }();
  return table;
}

}  // namespace

bool EiLoadCalibration(const QString& AJson) {
  TCalibration& table = Table();
  table.Clear();
  if (AJson.trimmed().isEmpty()) return true;
  QString text = AJson;
  while (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  TFvJsonValue doc;
  try {
    doc = FvJsonParse(text.toUtf8());
  } catch (const EFvJsonError&) {
    return false;
  }
  if (!doc.IsObject()) return false;
  const TFvJsonValue* schema = doc.Find(QStringLiteral("schema"));
  const TFvJsonValue* fields = doc.Find(QStringLiteral("fields"));
  if (!schema || schema->AsString() != QLatin1String(EiCalibrationSchema) || !schema->IsString() || !fields ||
      !fields->IsObject())
    return false;
  for (const TFvJsonMember& m : fields->Members()) {
    TeiFieldKey key;
    // Unknown names and non-array values are skipped, so a document without a usable field returns
    // true yet leaves Loaded false.
    if (!EiFieldKeyOfName(m.Key, key) || !m.Value.IsArray()) continue;
    table.Loaded = true;
    // Elements past the eleventh are ignored; a shorter array leaves its remaining cells at -1, so
    // those tenths stay uncalibrated.
    for (int i = 0; i < std::min(m.Value.Count(), kBuckets); ++i) {
      const TFvJsonValue& v = m.Value.At(i);
      if (!v.IsNumber())
        throw EFvJsonError(QStringLiteral("Kalibrierung: „%1“ enthält einen Wert, der keine Zahl ist.").arg(m.Key));
      table.Cells[key][size_t(i)] = v.AsDouble();
    }
  }
  return true;
}

bool EiCalibrationLoaded() { return Table().Loaded; }

int EiConfidenceBucket(int AConfidence) { return std::clamp(AConfidence / 10, 0, 10); }

int EiCalibratedConfidence(TeiFieldKey AKey, int AConfidence) {
  const TCalibration& table = Table();
  if (!table.Loaded || int(AKey) >= kEiFieldKeyCount) return AConfidence;
  const double cell = table.Cells[AKey][size_t(EiConfidenceBucket(AConfidence))];
  if (cell < 0) return AConfidence;
  // A cell of 0.87 gives 87; 1.0 gives 100, cut to 99, and 0.0 is raised to 5.
  return std::clamp(int(std::nearbyint(cell * 100)), 5, 99);
}
