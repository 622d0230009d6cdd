// Matching supplier templates against a layout, and the template store.

#include "einvoice/model/ombEInvoice.Parse.h"
#include "einvoice/model/ombEInvoice.Template.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace {

// Measures templates against a document and keeps them in a storage or, when none is given, in a
// folder. EiMatchTemplate counts the markers and labels found and derives from them whether a
// template applies or its layout has changed. FindBest runs this over everything List can read and
// returns a copy of the highest scorer. Ids are checked before they become a key or path in Save,
// Load and Delete. MigrateFiles is the one method that uses folder and storage together.
QString MarkerKey(const QString& AText)
{
  QString key = QLocale().toUpper(AText);
  key.remove(u' ').remove(u'.').remove(u'-');
  return key;
}

bool IsTotalKey(TeiFieldKey AKey)
{
  // Totals are left out of the label check because their place on the page shifts with the number
  // of line items.
  return AKey == fkNetTotal || AKey == fkAllowanceTotal || AKey == fkChargeTotal || AKey == fkTaxTotal || AKey == fkGrossTotal ||
         AKey == fkPrepaid || AKey == fkRounding || AKey == fkPayable;
}

// A-Z case-insensitive, otherwise by code unit.
bool NameLess(const QString& A, const QString& B)
{
  const auto fold = [](QChar C) { return (C >= u'A' && C <= u'Z') ? QChar(C.unicode() + 32) : C; };
  const qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    const QChar a = fold(A[i]), b = fold(B[i]);
    if (a != b) return a < b;
  }
  // When one name is the start of the other, the shorter sorts first, which keeps the strict
  // ordering std::sort requires.
  return A.size() < B.size();
}

const QString kNotATemplate = QStringLiteral("Keine gültige Lieferantenvorlage.");

}  // namespace

TeiTemplateMatch EiMatchTemplate(const TeiTemplate& ATemplate, const TeiDocumentLayout& ALayout)
{
  TeiTemplateMatch m;
  // Blanks, dots and hyphens vanish on both sides, so an IBAN printed in groups of four still
  // matches the stored one without blanks.
  const QString document = MarkerKey(ALayout.Text());
  const std::vector<TeiTextLine*> lines = ALayout.AllLines();
  for (const TeiTemplateMarker& marker : ATemplate.Markers()) {
    ++m.Total;
    bool found = false;
    if (marker.Kind == mkVatId || marker.Kind == mkIban) {
      const QString key = MarkerKey(marker.Value);
      // An empty key is contained in any text, so without this test a blank marker would count as
      // found everywhere.
      found = !key.isEmpty() && document.contains(key);
    } else {
      const QString key = EiRepeatKeyText(marker.Value);
      found = std::any_of(lines.begin(), lines.end(), [&](const TeiTextLine* L) { return EiRepeatKeyText(L->Text) == key; });
    }
    m.Found += found ? 1 : 0;
  }
  const int pages = int(ALayout.Pages().size());
  for (const TeiTemplateFieldRule& rule : ATemplate.Rules()) {
    if (!rule.Enabled || rule.LabelText.isEmpty() || rule.Page < 0 || rule.Page >= pages || IsTotalKey(rule.Key)) continue;
    ++m.LabelsTotal;
    // Labels stand left of their values, or above, seldom a little below.
    TeiRect box = rule.Region;
    box.Left = std::max(0.0, box.Left - 0.35);
    // Bottom is the upper edge in normalised coordinates, so this reaches 0.06 above the value and
    // the next step 0.03 below it. A region starting at 0.50 is searched from 0.15 on the left.
    // Clamping keeps the box on the page.
    box.Bottom = std::max(0.0, box.Bottom - 0.06);
    box.Top = std::min(1.0, box.Top + 0.03);
    const TeiPageLayout& page = *ALayout.Pages()[size_t(rule.Page)];
    for (const TeiTextLine* line : page.LinesIn(page.Denormalize(box)))
      if (EiNormalizeLabel(line->Text, false).contains(rule.LabelText)) {
        ++m.LabelsOk;
        break;
      }
  }
  // A template with one marker needs that one; with two or more, two must be found. Without
  // markers n is 1 and Found stays 0, so it never applies.
  const int n = std::clamp(m.Total, 1, 2);
  // Three quarters of the labels must be in place, in whole numbers: 3 of 4 gives 12 >= 12 and
  // fits, 2 of 3 gives 8 < 9 and does not. Without countable labels the markers decide alone.
  m.Applicable = m.Found >= n && m.Found >= 1 && (m.LabelsTotal == 0 || 4 * m.LabelsOk >= 3 * m.LabelsTotal);
  // One marker is enough here, so a document with one of several markers and all labels in place
  // is neither applicable nor changed.
  m.LayoutChanged = m.Found >= 1 && m.LabelsTotal > 0 && 4 * m.LabelsOk < 3 * m.LabelsTotal;
  return m;
}

TeiTemplateStore::TeiTemplateStore(const QString& ADirectory, std::shared_ptr<IeiTemplateStorage> AStorage)
    : FDirectory(ADirectory), FStorage(std::move(AStorage))
{
}

QString TeiTemplateStore::FileNameOf(const QString& AId) const
{
  // The id becomes a path: only a GUID keeps it inside the folder.
  if (!EiIsTemplateId(AId)) throw Exception(kNotATemplate);
  return QDir(FDirectory).filePath(AId + QStringLiteral(".json"));
}

int32_t TeiTemplateStore::MigrateFiles()
{
  if (!FStorage || FDirectory.isEmpty() || !QDir(FDirectory).exists()) return 0;
  int32_t moved = 0;
  const QDir dir(FDirectory);
  for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
    try {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly)) continue;
      QByteArray data = file.readAll();
      file.close();
      if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
      const QString text = QString::fromUtf8(data);
      TeiTemplate t;
      // Parsing comes before writing, so a bad file raises here and nothing reaches the storage.
      t.LoadFromString(text);
      // The key is the id inside the text, not the file name. The file is removed only after the
      // write, so a failed write loses nothing; if removal fails, the template exists in both
      // places and is not counted.
      FStorage->Write(t.Id, text);
      if (!QFile::remove(dir.filePath(name))) continue;
      ++moved;
    } catch (const std::exception&) {
      // One bad file stays where it is; the others still move.
    }
  }
  return moved;
}

std::vector<std::unique_ptr<TeiTemplate>> TeiTemplateStore::List() const
{
  std::vector<std::unique_ptr<TeiTemplate>> list;
  // With a storage the folder is not read, so files there stay invisible until MigrateFiles has
  // moved them.
  if (FStorage) {
    for (const QString& key : FStorage->Keys()) {
      QString text;
      if (!FStorage->Read(key, text)) continue;
      auto t = std::make_unique<TeiTemplate>();
      try {
        t->LoadFromString(text);
      } catch (const std::exception&) {
        continue;
      }
      list.push_back(std::move(t));
    }
  } else if (!FDirectory.isEmpty() && QDir(FDirectory).exists()) {
    const QDir dir(FDirectory);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
      auto t = std::make_unique<TeiTemplate>();
      try {
        t->LoadFromFile(dir.filePath(name));
      } catch (const std::exception&) {
        continue;
      }
      list.push_back(std::move(t));
    }
  }
  std::sort(list.begin(), list.end(), [](const auto& A, const auto& B) { return NameLess(A->Name, B->Name); });
  return list;
}

void TeiTemplateStore::Save(TeiTemplate& ATemplate)
{
  if (!EiIsTemplateId(ATemplate.Id)) throw Exception(kNotATemplate);
  if (FStorage) {
    QString old;
    // The count starts from the version in the object passed in, not from the stored text. Version
    // and Modified change in the caller's object and must be set before it is serialised.
    if (FStorage->Read(ATemplate.Id, old)) ++ATemplate.Version;
    ATemplate.Modified = QDateTime::currentDateTime();
    FStorage->Write(ATemplate.Id, ATemplate.SaveToString());
    return;
  }
  if (!QDir().mkpath(FDirectory)) throw Exception(QStringLiteral("Ordner „%1“ kann nicht angelegt werden.").arg(FDirectory));
  const QString file = FileNameOf(ATemplate.Id);
  if (QFile::exists(file)) ++ATemplate.Version;
  ATemplate.Modified = QDateTime::currentDateTime();
  ATemplate.SaveToFile(file);
}

void TeiTemplateStore::Delete(const QString& AId)
{
  if (!EiIsTemplateId(AId)) throw Exception(kNotATemplate);
  if (FStorage) {
    FStorage->Delete(AId);
    return;
  }
  const QString file = FileNameOf(AId);
  // A missing file is no error; only a failed removal raises.
  if (QFile::exists(file) && !QFile::remove(file)) throw Exception(QStringLiteral("Vorlage „%1“ kann nicht gelöscht werden.").arg(AId));
}

std::unique_ptr<TeiTemplate> TeiTemplateStore::Load(const QString& AId) const
{
  auto t = std::make_unique<TeiTemplate>();
  if (FStorage) {
    QString text;
    // The id is tested first, so the storage is not asked for a malformed key; both cases give the
    // same message.
    if (!EiIsTemplateId(AId) || !FStorage->Read(AId, text)) throw Exception(QStringLiteral("Vorlage „%1“ nicht gefunden.").arg(AId));
    t->LoadFromString(text);
  } else {
    t->LoadFromFile(FileNameOf(AId));
  }
  return t;
}

std::unique_ptr<TeiTemplate> TeiTemplateStore::FindBest(const TeiDocumentLayout& ALayout, TeiTemplateMatch& AMatch) const
{
  AMatch = TeiTemplateMatch();
  std::unique_ptr<TeiTemplate> best;
  int bestScore = 0;
  QDateTime bestTime;
  for (const auto& t : List()) {
    const TeiTemplateMatch m = EiMatchTemplate(*t, ALayout);
    if (m.Found == 0) continue;
    // The bonus ranks applicable before changed before merely recognised: 2 markers and 3 labels,
    // applicable, give 1023, while 5 markers and 4 labels with a changed layout give 154. Within a
    // rank a marker weighs as much as ten labels.
    const int score = 10 * m.Found + m.LabelsOk + (m.Applicable ? 1000 : (m.LayoutChanged ? 100 : 0));
    // On equal scores the later Modified wins; if that is equal too, the first in name order
    // stays.
    if (score > bestScore || (score == bestScore && (!bestTime.isValid() || t->Modified > bestTime))) {
      bestScore = score;
      bestTime = t->Modified;
      AMatch = m;
      auto copy = std::make_unique<TeiTemplate>();
      // The list and its templates end with the loop, so the winner is rebuilt from its own text.
      copy->LoadFromString(t->SaveToString());
      best = std::move(copy);
    }
  }
  return best;
}
