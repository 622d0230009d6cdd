/*
 * Keeps the bands of a page and the objects of a band in order, and turns the settings of both
 * into property lists and back from text. A page owns its bands and a band its objects through
 * unique_ptr, so pointers handed out survive reordering and end with the removal. FBands stays
 * sorted by band kind: AddBand and SetKind place a band through InsertIndexFor, and MoveBand
 * refuses to cross into another kind. New elements get their name from the report, so a page or
 * band must belong to one before it can be filled.
 */
#include "app/report/ombReport.Core.Model.Report.h"

#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Lengths count 1000 to the millimetre, as the 10 mm in the message of CheckMargins shows for
// kMinPageSize. A band is therefore at least 2 mm high.
constexpr TzrLength kMinBandHeight = 2000;
// Serves twice: as the smallest page side and as the smallest printable extent that SetSize and
// CheckMargins leave between two opposite margins.
constexpr TzrLength kMinPageSize = 10000;

// For fields that SetProperty assigns directly. Page sizes and margins do without it because their
// setters check the values themselves.
TzrLength ReadRange(const QString& AValue, TzrLength AMin, TzrLength AMax, const QString& ACaption)
{
  return ZrCheckRange(ZrReadLength(AValue, ACaption), AMin, AMax, ACaption);
}

// Millimetres with the pattern "0.#" in the user's format.
QString MmText(TzrLength A)
{
  // Group separators are left out so that 1234.5 mm does not read "1.234,5" in a German locale.
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = locale.toString(ZrLengthToMm(A), 'f', 1);
  const QString point = locale.decimalPoint();
  // The zero goes only together with the decimal point in front of it: with a decimal comma
  // "210,0" becomes "210", while "148,5" stays as it is.
  if (text.endsWith(point + u'0')) text.chop(point.size() + 1);
  return text;
}

// Moves an owned element within its list.
template <class T>
void MoveWithin(std::vector<std::unique_ptr<T>>& AList, size_t AFrom, size_t ATo)
{
  // ATo is the index the element has afterwards, in both directions, because the erase comes
  // before the insert. Moving B in A B C D from 1 to 3 leaves A C D, and inserting at 3 gives A C
  // D B. Only the pointer moves, so the address of the element stays the same.
  std::unique_ptr<T> item = std::move(AList[AFrom]);
  AList.erase(AList.begin() + std::ptrdiff_t(AFrom));
  AList.insert(AList.begin() + std::ptrdiff_t(ATo), std::move(item));
}

}  // namespace

// ---- TzrBand ----

TzrBand::~TzrBand() = default;

// Too small a height is raised to the minimum without an error, whereas the "height" property goes
// through ReadRange. No upper limit is applied here.
void TzrBand::SetHeight(TzrLength A)
{
  FHeight = std::max(A, kMinBandHeight);
  NotifyChanged();
}

// This and the next two predicates decide which settings a kind has. SetKind clears by them,
// GetProperties lists by them and SetProperty accepts by them, so a new band kind has to be sorted
// into each of them.
bool TzrBand::HasDataSource() const { return FKind == bkMasterData || FKind == bkDetailData; }
bool TzrBand::HasParentBand() const { return FKind == bkDetailHeader || FKind == bkDetailData || FKind == bkDetailFooter; }
bool TzrBand::CanStartNewPage() const
{
  return FKind != bkReportTitle && FKind != bkPageHeader && FKind != bkPageFooter;
}

// Changes the kind in place, drops settings the new kind does not have and moves the band to the
// place its kind demands. The objects of the band are untouched.
void TzrBand::SetKind(TzrBandKind AKind)
{
  if (AKind == FKind) return;
  FKind = AKind;
  if (!CanStartNewPage()) StartNewPage = false;
  // The values are lost for good: a master data band turned into a group header and back again
  // comes out without data source, filter and sort order, and with one column.
  if (!HasDataSource()) {
    DataSource.clear();
    Filter.clear();
    Sort.clear();
    Columns = 1;
    ColumnWidth = 0;
    ColumnGap = 0;
  }
  if (!HasParentBand()) ParentBand.clear();
  if (FKind != bkGroupHeader) {
    KeepTogether = false;
    Condition.clear();
  }
  if (FKind == bkPageHeader || FKind == bkPageFooter) AllowSplit = false;
  // A band without a page has no place in a list to correct, so the move is skipped.
  if (FPage) {
    auto& bands = FPage->FBands;
    const auto it = std::find_if(bands.begin(), bands.end(), [this](const auto& b) { return b.get() == this; });
    if (it != bands.end()) {
      // The band is held here while it is out of the list; erasing the entry without taking it
      // over first would destroy the very object this method runs on.
      std::unique_ptr<TzrBand> self = std::move(*it);
      bands.erase(it);
      // Asked after the erase, so that the search sees a list that is still sorted and the index
      // fits the shortened list. The band becomes the last of its new kind.
      const size_t at = FPage->InsertIndexFor(FKind);
      bands.insert(bands.begin() + std::ptrdiff_t(at), std::move(self));
    }
  }
  NotifyChanged();
}

TzrObject* TzrBand::GetObject(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) throw EzrError(FvFormat("Objekt Nr. %d gibt es im Band nicht.", {AIndex}));
  return FObjects[size_t(AIndex)].get();
}

// Appends a new object of the given class at the end of the list. The band owns it; the returned
// pointer is for use, not for deletion.
TzrObject* TzrBand::AddObject(TzrObjectClass AClass, const QString& AName)
{
  if (!Report()) throw EzrError(QStringLiteral("Das Band gehört zu keinem Report."));
  std::unique_ptr<TzrObject> object = AClass->Create();
  // Naming comes before the object enters the list: if it throws, the new object is freed and the
  // band is unchanged.
  Report()->AssignName(object.get(), AName);
  object->FBand = this;
  // The starting size is 40 mm by 6 mm.
  object->FWidth = 40000;
  object->FHeight = 6000;
  FObjects.push_back(std::move(object));
  NotifyChanged();
  return FObjects.back().get();
}

// Destroys the object, so AObject must not be used afterwards. An object of another band, or null,
// is not found and changes nothing, not even a notification.
void TzrBand::RemoveObject(TzrObject* AObject)
{
  const int at = IndexOf(AObject);
  if (at < 0) return;
  FObjects.erase(FObjects.begin() + at);
  NotifyChanged();
}

int TzrBand::IndexOf(const TzrObject* AObject) const
{
  for (size_t i = 0; i < FObjects.size(); ++i) {
    if (FObjects[i].get() == AObject) return int(i);
  }
  return -1;
}

// Shifts the object by ADelta places in the list; false, with nothing changed, when it is not in
// this band or the target lies outside the list. A delta of 0 counts as a move and notifies.
bool TzrBand::MoveObject(TzrObject* AObject, int ADelta)
{
  const int at = IndexOf(AObject);
  if (at < 0) return false;
  // Added in 64 bits, since a large ADelta could overflow an int.
  const int64_t target = int64_t(at) + ADelta;
  if (target < 0 || target >= Count()) return false;
  MoveWithin(FObjects, size_t(at), size_t(target));
  NotifyChanged();
  return true;
}

// Puts a copy at the end of this band, shifted right and down by AOffset. AObject must not be
// null, as its class is asked for at once.
TzrObject* TzrBand::DuplicateObject(TzrObject* AObject, TzrLength AOffset)
{
  TzrObject* copy = AddObject(AObject->ClassRef());
  // Not null here: AddObject has already refused a band without a report.
  TzrReport* report = Report();
  report->BeginUpdate();
  try {
    copy->AssignProperties(*AObject);
    // Set after the copied properties, so that the shifted position is the one that stays.
    copy->SetBounds(AObject->Left() + AOffset, AObject->Top() + AOffset, AObject->Width(), AObject->Height());
  } catch (...) {
    // Every BeginUpdate needs its EndUpdate, also on the way out through an exception; otherwise
    // the report would stay in its updating state.
    report->EndUpdate();
    throw;
  }
  report->EndUpdate();
  return copy;
}

// Lists the settings that apply to the present kind, so the list must be fetched again after a
// change of kind. The keys are the ones SetProperty understands, apart from the read-only object
// count.
void TzrBand::GetProperties(TzrPropertyList& AList) const
{
  TzrElement::GetProperties(AList);
  const QString general = QStringLiteral("Allgemein");
  const QString data = QStringLiteral("Daten");
  const QString columns = QStringLiteral("Spalten");
  const QString behaviour = QStringLiteral("Verhalten");
  QStringList keys, captions;
  // Relies on the band kinds being numbered without gaps from bkReportTitle to bkReportSummary; a
  // kind placed outside these two would not be offered.
  for (int k = bkReportTitle; k <= bkReportSummary; ++k) {
    keys << ZrBandKindKey(TzrBandKind(k));
    captions << ZrBandKindCaption(TzrBandKind(k));
  }
  AList.push_back(TzrProperty::Enum(general, QStringLiteral("kind"), QStringLiteral("Bandart"), ZrBandKindKey(FKind), keys,
                                    captions));
  AList.push_back(TzrProperty::Bool(general, QStringLiteral("visible"), QStringLiteral("Sichtbar"), Visible));
  AList.push_back(TzrProperty::Length(QStringLiteral("Position"), QStringLiteral("height"), QStringLiteral("Höhe"), FHeight,
                                      kMinBandHeight, kZrMaxModelLength));
  if (HasDataSource()) {
    // The first option is the empty text, which stands for a band printed once without data.
    QStringList options{QString()};
    QStringList optionCaptions{QStringLiteral("(keine – einmal ausgeben)")};
    if (Report()) {
      for (const QString& name : Report()->DataSourceNames()) {
        options << name;
        optionCaptions << name;
      }
    }
    // A source the report does not know is still offered, marked as unavailable, so that the
    // present value is among the options and does not get lost in the choice.
    if (!DataSource.isEmpty() && !options.contains(DataSource)) {
      options << DataSource;
      optionCaptions << DataSource + QStringLiteral(" (nicht verfügbar)");
    }
    AList.push_back(
        TzrProperty::Enum(data, QStringLiteral("dataSource"), QStringLiteral("Datenquelle"), DataSource, options, optionCaptions));
    AList.push_back(TzrProperty::Expression(
        data, QStringLiteral("filter"), FKind == bkDetailData ? QStringLiteral("Verknüpfung") : QStringLiteral("Filter"), Filter));
    AList.push_back(TzrProperty::Expression(data, QStringLiteral("sort"), QStringLiteral("Sortierung"), Sort));
    AList.push_back(TzrProperty::Number(columns, QStringLiteral("columns"), QStringLiteral("Anzahl"), Columns, 1, 50, {}));
    AList.push_back(TzrProperty::Length(columns, QStringLiteral("columnWidth"), QStringLiteral("Breite (0 = automatisch)"),
                                        ColumnWidth, 0, kZrMaxModelLength));
    AList.push_back(
        TzrProperty::Length(columns, QStringLiteral("columnGap"), QStringLiteral("Abstand"), ColumnGap, 0, kZrMaxModelLength));
  }
  // Detail data may hang below a master or another detail data band, while detail headers and
  // footers refer to detail data bands alone. The options follow the page order and hold the
  // band's name as value and its display text as caption.
  if (HasParentBand()) {
    const bool detailData = FKind == bkDetailData;
    QStringList options{QString()};
    QStringList optionCaptions{detailData ? QStringLiteral("(treibendes Datenband)") : QStringLiteral("(erstes Detailband)")};
    if (FPage) {
      for (const auto& band : FPage->FBands) {
        // Matters for detail data, which would otherwise be offered as its own parent.
        if (band.get() == this) continue;
        const bool fits = detailData ? band->FKind == bkMasterData || band->FKind == bkDetailData : band->FKind == bkDetailData;
        if (!fits) continue;
        options << band->Name();
        optionCaptions << band->DisplayText();
      }
    }
    // As with the data source, a reference to a band that no longer fits or exists stays visible.
    if (!ParentBand.isEmpty() && !options.contains(ParentBand)) {
      options << ParentBand;
      optionCaptions << ParentBand + QStringLiteral(" (fehlt)");
    }
    AList.push_back(TzrProperty::Enum(data, QStringLiteral("parentBand"),
                                      detailData ? QStringLiteral("Gehört zu") : QStringLiteral("Umschließt"), ParentBand,
                                      options, optionCaptions));
  }
  if (FKind == bkGroupHeader)
    AList.push_back(
        TzrProperty::Bool(behaviour, QStringLiteral("keepTogether"), QStringLiteral("Gruppe zusammenhalten"), KeepTogether));
  if (FKind == bkGroupHeader || FKind == bkDetailHeader)
    AList.push_back(TzrProperty::Bool(behaviour, QStringLiteral("keepWithData"), QStringLiteral("Nicht allein am Seitenende"),
                                      KeepWithData));
  if (FKind == bkGroupHeader)
    AList.push_back(TzrProperty::Expression(data, QStringLiteral("condition"), QStringLiteral("Gruppieren nach"), Condition));
  if (CanStartNewPage())
    AList.push_back(TzrProperty::Bool(behaviour, QStringLiteral("startNewPage"), QStringLiteral("Neue Seite davor"), StartNewPage));
  if (FKind != bkPageHeader && FKind != bkPageFooter)
    AList.push_back(TzrProperty::Bool(behaviour, QStringLiteral("allowSplit"), QStringLiteral("Teilen erlaubt"), AllowSplit));
  const QString events = QStringLiteral("Ereignisse");
  AList.push_back(TzrProperty::Event(events, QStringLiteral("onBeforePrint"), QStringLiteral("Vor der Ausgabe"), OnBeforePrint));
  AList.push_back(TzrProperty::Event(events, QStringLiteral("onAfterPrint"), QStringLiteral("Nach der Ausgabe"), OnAfterPrint));
  AList.push_back(TzrProperty::ReadOnly(QStringLiteral("Info"), QStringLiteral("objects"), QStringLiteral("Objekte"),
                                        QString::number(Count())));
}

// Each branch reads and checks the text before it assigns, so a text that raises leaves the
// setting as it was. A key that does not apply to the present kind falls through to TzrElement:
// "columns" on a page header is not taken here. When several settings are restored, the kind must
// therefore come first.
bool TzrBand::SetProperty(const QString& AKey, const QString& AValue)
{
  const bool data = HasDataSource();
  const bool group = FKind == bkGroupHeader;
  if (AKey == u"kind") {
    TzrBandKind kind;
    if (!ZrParseBandKind(AValue, kind)) throw EzrError(FvFormat("Bandart: unbekannter Wert \"%s\".", {AValue}));
    // SetKind notifies by itself, hence the return ahead of the common notification below.
    SetKind(kind);
    return true;
  }
  if (data && AKey == u"dataSource") DataSource = AValue.trimmed();
  else if (data && AKey == u"filter") Filter = AValue.trimmed();
  else if (data && AKey == u"sort") Sort = AValue.trimmed();
  else if (data && AKey == u"columns") {
    const double n = ZrReadNumber(AValue, QStringLiteral("Spalten"));
    // The comparison with floor turns away fractions such as 2.5 and also NaN, which passes both
    // range tests but is unequal to itself. The cast below then gets a whole number from 1 to 50.
    if (n < 1 || n > 50 || n != std::floor(n)) throw EzrError(QStringLiteral("Spalten: erlaubt sind 1 bis 50."));
    Columns = int32_t(n);
  } else if (data && AKey == u"columnWidth") ColumnWidth = ReadRange(AValue, 0, kZrMaxModelLength, QStringLiteral("Spaltenbreite"));
  else if (data && AKey == u"columnGap") ColumnGap = ReadRange(AValue, 0, kZrMaxModelLength, QStringLiteral("Spaltenabstand"));
  else if (HasParentBand() && AKey == u"parentBand") ParentBand = AValue.trimmed();
  else if (group && AKey == u"keepTogether") KeepTogether = ZrReadBool(AValue, QStringLiteral("Gruppe zusammenhalten"));
  else if ((group || FKind == bkDetailHeader) && AKey == u"keepWithData")
    KeepWithData = ZrReadBool(AValue, QStringLiteral("Nicht allein am Seitenende"));
  else if (FKind != bkPageHeader && FKind != bkPageFooter && AKey == u"allowSplit")
    AllowSplit = ZrReadBool(AValue, QStringLiteral("Teilen erlaubt"));
  else if (group && AKey == u"condition") Condition = AValue.trimmed();
  else if (AKey == u"visible") Visible = ZrReadBool(AValue, QStringLiteral("Sichtbar"));
  else if (AKey == u"height") FHeight = ReadRange(AValue, kMinBandHeight, kZrMaxModelLength, QStringLiteral("Bandhöhe"));
  else if (CanStartNewPage() && AKey == u"startNewPage") StartNewPage = ZrReadBool(AValue, QStringLiteral("Neue Seite davor"));
  else if (AKey == u"onBeforePrint") OnBeforePrint = ZrReadRoutineName(AValue, QStringLiteral("Vor der Ausgabe"));
  else if (AKey == u"onAfterPrint") OnAfterPrint = ZrReadRoutineName(AValue, QStringLiteral("Nach der Ausgabe"));
  else return TzrElement::SetProperty(AKey, AValue);
  // Reached by the branches that assigned a field here.
  NotifyChanged();
  return true;
}

// Caption and name, followed by the data source or, when there is none, by the group condition.
QString TzrBand::DisplayText() const
{
  QString text = ZrBandKindCaption(FKind) + QStringLiteral(" (") + Name() + u')';
  if (!DataSource.isEmpty()) text += QStringLiteral(" · ") + DataSource;
  else if (!Condition.isEmpty()) text += QStringLiteral(" · ") + Condition;
  return text;
}

// SetProperty takes these four keys only while the band has a data source.
QStringList TzrBand::StoredExtKeys() const
{
  return {QStringLiteral("sort"), QStringLiteral("columns"), QStringLiteral("columnWidth"), QStringLiteral("columnGap")};
}

// ---- TzrPage ----

TzrPage::~TzrPage() = default;

// Both sides are checked together before either is stored, so a refused size leaves the page as it
// was.
void TzrPage::SetSize(TzrLength AWidth, TzrLength AHeight)
{
  if (AWidth < kMinPageSize || AWidth > kZrMaxModelLength || AHeight < kMinPageSize || AHeight > kZrMaxModelLength)
    throw EzrError(
        FvFormat("Seitengröße: erlaubt sind %s bis %s.", {ZrLengthText(kMinPageSize), ZrLengthText(kZrMaxModelLength)}));
  // The margins must leave 10 mm in each direction: with 20 mm left and right a width of 50 mm is
  // just accepted and 49.9 mm is not. The subtraction cannot go below zero, because the minimum
  // was checked above.
  if (AWidth - kMinPageSize < FMarginLeft + FMarginRight || AHeight - kMinPageSize < FMarginTop + FMarginBottom)
    throw EzrError(QStringLiteral("Seitengröße zu klein für die eingestellten Ränder."));
  FWidth = AWidth;
  FHeight = AHeight;
  UpdatePaperFromSize();
  NotifyChanged();
}

// Derives the paper key and the orientation from the present size. A square page fits both
// orientations, so it keeps the one it has.
void TzrPage::UpdatePaperFromSize()
{
  bool landscape = false;
  FPaper = ZrPaperKeyForSize(FWidth, FHeight, landscape);
  if (FWidth != FHeight) FOrientation = FHeight < FWidth ? orLandscape : orPortrait;
}

// Takes a known paper format in the given orientation. "custom", in any case of letters, has no
// size of its own and keeps the present one, turned if the orientation asks for it.
void TzrPage::SetPaperSize(const QString& AKey, TzrOrientation AOrientation)
{
  if (AKey.compare(u"custom", Qt::CaseInsensitive) == 0) {
    FPaper = QStringLiteral("custom");
    SetOrientation(AOrientation);
    return;
  }
  TzrPaperSize paper;
  if (!ZrFindPaperSize(AKey, paper)) throw EzrError(FvFormat("Unbekanntes Papierformat \"%s\".", {AKey}));
  // The paper table is read as upright, so landscape swaps the sides.
  if (AOrientation == orLandscape) SetSize(paper.Height, paper.Width);
  else SetSize(paper.Width, paper.Height);
  // Set after SetSize, which derives both from the measurements: the key asked for wins over the
  // one found by size, and a square format gets its orientation this way.
  FPaper = paper.Key;
  FOrientation = AOrientation;
  NotifyChanged();
}

// Turns the page by swapping its sides. The margins stay with their edges and are checked against
// the swapped size, so turning can raise and then changes nothing.
void TzrPage::SetOrientation(TzrOrientation A)
{
  if (A == FOrientation) return;
  // The sides are swapped only when they contradict the new orientation; a square page just takes
  // over the value.
  if ((A == orLandscape && FWidth < FHeight) || (A == orPortrait && FHeight < FWidth)) {
    // SetSize looks the key up again from the size. Keeping the old one lets a page marked
    // "custom" stay custom after turning.
    const QString paper = FPaper;
    SetSize(FHeight, FWidth);
    FPaper = paper;
  }
  FOrientation = A;
  NotifyChanged();
}

// Takes all four margins at once, as opposite ones share the limit. On a page 210 mm wide, left
// and right may add up to 200 mm.
void TzrPage::CheckMargins(TzrLength ALeft, TzrLength ATop, TzrLength ARight, TzrLength ABottom) const
{
  if (ALeft < 0 || ATop < 0 || ARight < 0 || ABottom < 0)
    throw EzrError(QStringLiteral("Ränder dürfen nicht negativ sein."));
  // Each margin is at most 5 m here after the reader's range, so the sums cannot overflow.
  const auto tooLarge = [](TzrLength AExtent, TzrLength A, TzrLength B) {
    // The single limits are tested before the sum, so that the addition sees bounded values.
    return A > kZrMaxModelLength || B > kZrMaxModelLength || AExtent - kMinPageSize < A + B;
  };
  if (tooLarge(FWidth, ALeft, ARight) || tooLarge(FHeight, ATop, ABottom))
    throw EzrError(QStringLiteral("Ränder zu groß: der Druckbereich muss mindestens 10 mm breit und hoch bleiben."));
}

// Stores all four or none: the check raises before the first assignment.
void TzrPage::SetMargins(TzrLength ALeft, TzrLength ATop, TzrLength ARight, TzrLength ABottom)
{
  CheckMargins(ALeft, ATop, ARight, ABottom);
  FMarginLeft = ALeft;
  FMarginTop = ATop;
  FMarginRight = ARight;
  FMarginBottom = ABottom;
  NotifyChanged();
}

// A text of blanks alone does not count as a watermark.
bool TzrPage::HasWatermark() const { return !WatermarkText.trimmed().isEmpty() || !WatermarkImage.isEmpty(); }

TzrBand* TzrPage::GetBand(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) throw EzrError(FvFormat("Band Nr. %d gibt es auf der Seite nicht.", {AIndex}));
  return FBands[size_t(AIndex)].get();
}

// The index behind the last band whose kind is not greater. With kinds 0, 3, 3, 5 a new 3 goes to
// index 3, after its equals, and a 6 goes to the end. The result depends on the list being sorted
// already.
size_t TzrPage::InsertIndexFor(TzrBandKind AKind) const
{
  size_t at = FBands.size();
  while (at > 0 && FBands[at - 1]->FKind > AKind) --at;
  return at;
}

// Creates a band behind those of the same kind, raising its height to the minimum if need be. The
// page keeps ownership of the band returned.
TzrBand* TzrPage::AddBand(TzrBandKind AKind, TzrLength AHeight, const QString& AName)
{
  if (!Report()) throw EzrError(QStringLiteral("Die Seite gehört zu keinem Report."));
  auto band = std::make_unique<TzrBand>();
  // As in AddObject, a failure while naming leaves the page unchanged.
  Report()->AssignName(band.get(), AName);
  band->FPage = this;
  band->FKind = AKind;
  band->FHeight = std::max(AHeight, kMinBandHeight);
  // Taken before the move into the list, after which the local pointer is empty.
  TzrBand* result = band.get();
  FBands.insert(FBands.begin() + std::ptrdiff_t(InsertIndexFor(AKind)), std::move(band));
  NotifyChanged();
  return result;
}

// Destroys the band together with its objects; a band of another page is ignored.
void TzrPage::RemoveBand(TzrBand* ABand)
{
  const int at = IndexOf(ABand);
  if (at < 0) return;
  FBands.erase(FBands.begin() + at);
  NotifyChanged();
}

int TzrPage::IndexOf(const TzrBand* ABand) const
{
  for (size_t i = 0; i < FBands.size(); ++i) {
    if (FBands[i].get() == ABand) return int(i);
  }
  return -1;
}

// Shifts a band among those of its own kind; false, with nothing changed, at the ends of the list
// or at the border to another kind.
bool TzrPage::MoveBand(TzrBand* ABand, int ADelta)
{
  const int at = IndexOf(ABand);
  if (at < 0) return false;
  const int64_t target = int64_t(at) + ADelta;
  if (target < 0 || target >= Count()) return false;
  // Looking at the target alone is enough: in a sorted list everything between two bands of one
  // kind is of that kind too.
  if (FBands[size_t(target)]->FKind != ABand->FKind) return false;
  MoveWithin(FBands, size_t(at), size_t(target));
  NotifyChanged();
  return true;
}

// Lists the page settings under the keys of SetProperty; the printable area and the number of
// bands are for information.
void TzrPage::GetProperties(TzrPropertyList& AList) const
{
  TzrElement::GetProperties(AList);
  const QString paper = QStringLiteral("Papier");
  const QString margins = QStringLiteral("Ränder");
  const QString mark = QStringLiteral("Wasserzeichen");
  QStringList keys, captions;
  for (int i = 0; i < ZrPaperSizeCount(); ++i) {
    const TzrPaperSize size = ZrPaperSizeByIndex(i);
    keys << size.Key;
    captions << size.Caption;
  }
  // Not part of the paper table, so it is added by hand as the last choice.
  keys << QStringLiteral("custom");
  captions << QStringLiteral("Benutzerdefiniert");
  AList.push_back(TzrProperty::Enum(paper, QStringLiteral("paper"), QStringLiteral("Format"), FPaper, keys, captions));
  AList.push_back(TzrProperty::Enum(paper, QStringLiteral("orientation"), QStringLiteral("Ausrichtung"),
                                    ZrOrientationKey(FOrientation), {ZrOrientationKey(orPortrait), ZrOrientationKey(orLandscape)},
                                    {ZrOrientationCaption(orPortrait), ZrOrientationCaption(orLandscape)}));
  AList.push_back(TzrProperty::Length(paper, QStringLiteral("width"), QStringLiteral("Breite"), FWidth, kMinPageSize,
                                      kZrMaxModelLength));
  AList.push_back(TzrProperty::Length(paper, QStringLiteral("height"), QStringLiteral("Höhe"), FHeight, kMinPageSize,
                                      kZrMaxModelLength));
  // The upper limits of the four margins are a coarse bound for the list. CheckMargins is
  // stricter, as it counts the opposite margin and the 10 mm that must remain.
  AList.push_back(TzrProperty::Length(margins, QStringLiteral("marginLeft"), QStringLiteral("Links"), FMarginLeft, 0, FWidth));
  AList.push_back(TzrProperty::Length(margins, QStringLiteral("marginTop"), QStringLiteral("Oben"), FMarginTop, 0, FHeight));
  AList.push_back(TzrProperty::Length(margins, QStringLiteral("marginRight"), QStringLiteral("Rechts"), FMarginRight, 0, FWidth));
  AList.push_back(
      TzrProperty::Length(margins, QStringLiteral("marginBottom"), QStringLiteral("Unten"), FMarginBottom, 0, FHeight));
  AList.push_back(TzrProperty::Bool(QStringLiteral("Allgemein"), QStringLiteral("subreport"),
                                    QStringLiteral("Unterbericht (nur eingebettet)"), Subreport));
  AList.push_back(TzrProperty::Text(mark, QStringLiteral("watermarkText"), QStringLiteral("Text"), WatermarkText));
  AList.push_back(TzrProperty::Number(mark, QStringLiteral("watermarkFontSize"), QStringLiteral("Schriftgröße"),
                                      WatermarkFontSize, 4, 400, QStringLiteral("pt")));
  AList.push_back(TzrProperty::Color(mark, QStringLiteral("watermarkColor"), QStringLiteral("Farbe"), WatermarkColor));
  AList.push_back(TzrProperty::Number(mark, QStringLiteral("watermarkAngle"), QStringLiteral("Winkel"), WatermarkAngle, -90, 90,
                                      QStringLiteral("°")));
  // The value is the whole image as Base64, a form SetProperty reads back; the short text beside
  // it is for display.
  const QString image = QString::fromLatin1(WatermarkImage.toBase64());
  // The size is rounded up to full KB: 1 byte shows as 1 KB, 1024 bytes as 1 and 1025 as 2.
  const QString imageDisplay =
      WatermarkImage.isEmpty()
          ? QStringLiteral("(keines)")
          : FvFormat("%s, %d KB", {ZrImageFormat(WatermarkImage).toUpper(), (qlonglong(WatermarkImage.size()) + 1023) / 1024});
  AList.push_back(TzrProperty::Image(mark, QStringLiteral("watermarkImage"), QStringLiteral("Bild"), image, imageDisplay));
  AList.push_back(TzrProperty::Number(mark, QStringLiteral("watermarkOpacity"), QStringLiteral("Deckkraft Bild"),
                                      WatermarkOpacity, 0, 100, QStringLiteral("%")));
  AList.push_back(TzrProperty::Bool(mark, QStringLiteral("watermarkFront"), QStringLiteral("Vor dem Inhalt"), WatermarkFront));
  AList.push_back(TzrProperty::ReadOnly(QStringLiteral("Info"), QStringLiteral("contentSize"), QStringLiteral("Druckbereich"),
                                        FvFormat("%s × %s mm", {MmText(ContentWidth()), MmText(ContentHeight())})));
  AList.push_back(TzrProperty::ReadOnly(QStringLiteral("Info"), QStringLiteral("bands"), QStringLiteral("Bänder"),
                                        QString::number(Count())));
}

namespace {

// The bytes of a watermark file: only a regular file, and at most the image cap, so that a
// FIFO or a device cannot hang the caller.
QByteArray ReadWatermarkFile(const QString& APath)
{
  const QFileInfo info(APath);
  if (!info.exists() || !info.isFile())
    throw EzrError(FvFormat("Wasserzeichen: \"%s\" ist keine lesbare Bilddatei.", {APath}));
  if (info.size() > kZrMaxImageFileBytes)
    throw EzrError(FvFormat("Wasserzeichen: die Bilddatei ist größer als %d MB.", {kZrMaxImageFileBytes >> 20}));
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly))
    throw EzrError(FvFormat("Wasserzeichen: \"%s\" ist keine lesbare Bilddatei.", {APath}));
  // The file may have grown since the check: never take more than the cap.
  QByteArray data = file.read(kZrMaxImageFileBytes + 1);
  // One byte more than the cap was asked for, which tells a file of exactly the permitted size
  // from one that is larger.
  if (data.size() > kZrMaxImageFileBytes)
    throw EzrError(FvFormat("Wasserzeichen: die Bilddatei ist größer als %d MB.", {kZrMaxImageFileBytes >> 20}));
  return data;
}

}  // namespace

// Sizes, margins, paper and orientation go through their setters and obey the rules there. Each
// margin is checked against the present values of the other three, so when several change, the
// order can decide whether a step is accepted.
bool TzrPage::SetProperty(const QString& AKey, const QString& AValue)
{
  if (AKey == u"subreport") Subreport = ZrReadBool(AValue, QStringLiteral("Unterbericht"));
  else if (AKey == u"watermarkText") WatermarkText = AValue;
  else if (AKey == u"watermarkFontSize") {
    const double size = ZrReadNumber(AValue, QStringLiteral("Wasserzeichen, Schriftgröße"));
    WatermarkFontSize = std::clamp(size, 4.0, 400.0);
    if (size < 4 || size > 400) throw EzrError(QStringLiteral("Wasserzeichen, Schriftgröße: erlaubt sind 4 bis 400 pt."));
  } else if (AKey == u"watermarkColor") WatermarkColor = ZrReadColor(AValue, QStringLiteral("Wasserzeichen, Farbe"));
  else if (AKey == u"watermarkAngle") {
    const double angle = ZrReadNumber(AValue, QStringLiteral("Wasserzeichen, Winkel"));
    if (angle < -90 || angle > 90) throw EzrError(QStringLiteral("Wasserzeichen, Winkel: erlaubt sind -90 bis 90 Grad."));
    WatermarkAngle = angle;
  } else if (AKey == u"watermarkOpacity") {
    const double opacity = ZrReadNumber(AValue, QStringLiteral("Wasserzeichen, Deckkraft"));
    if (opacity < 0 || opacity > 100) throw EzrError(QStringLiteral("Wasserzeichen, Deckkraft: erlaubt sind 0 bis 100 %."));
    WatermarkOpacity = opacity;
  } else if (AKey == u"watermarkFront") WatermarkFront = ZrReadBool(AValue, QStringLiteral("Wasserzeichen vor dem Inhalt"));
  else if (AKey == u"watermarkImage") {
    // Three forms are read: blank text removes the image, "file:" followed by a path loads a file,
    // and anything else is taken as Base64. The old image stays until the new bytes have passed
    // the checks.
    QByteArray bytes;
    if (AValue.trimmed().isEmpty()) {
      // removes the image
    } else if (AValue.startsWith(u"file:")) {
      bytes = ReadWatermarkFile(AValue.mid(5));
    } else {
      // The option makes a foreign character an error; without it the decoder would skip such
      // characters and deliver other bytes.
      const auto decoded = QByteArray::fromBase64Encoding(AValue.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) throw EzrError(QStringLiteral("Wasserzeichen: das Bild ist kein gültiges Base64."));
      bytes = *decoded;
    }
    // Applies to file and Base64 alike. Empty bytes are let through, since they mean no image.
    if (!bytes.isEmpty() && ZrImageFormat(bytes).isEmpty())
      throw EzrError(QStringLiteral("Wasserzeichen: unbekanntes Bildformat (PNG, JPEG, GIF, BMP, WebP, SVG)."));
    WatermarkImage = bytes;
  } else if (AKey == u"paper") {
    SetPaper(AValue);
  } else if (AKey == u"orientation") {
    TzrOrientation orientation;
    if (!ZrParseOrientation(AValue, orientation)) throw EzrError(FvFormat("Ausrichtung: unbekannter Wert \"%s\".", {AValue}));
    SetOrientation(orientation);
  } else if (AKey == u"width") SetWidth(ZrReadLength(AValue, QStringLiteral("Seitenbreite")));
  else if (AKey == u"height") SetHeight(ZrReadLength(AValue, QStringLiteral("Seitenhöhe")));
  else if (AKey == u"marginLeft")
    SetMargins(ZrReadLength(AValue, QStringLiteral("Rand links")), FMarginTop, FMarginRight, FMarginBottom);
  else if (AKey == u"marginTop")
    SetMargins(FMarginLeft, ZrReadLength(AValue, QStringLiteral("Rand oben")), FMarginRight, FMarginBottom);
  else if (AKey == u"marginRight")
    SetMargins(FMarginLeft, FMarginTop, ZrReadLength(AValue, QStringLiteral("Rand rechts")), FMarginBottom);
  else if (AKey == u"marginBottom")
    SetMargins(FMarginLeft, FMarginTop, FMarginRight, ZrReadLength(AValue, QStringLiteral("Rand unten")));
  else return TzrElement::SetProperty(AKey, AValue);
  return true;
}

// A subreport shows its name alone. Other pages add the paper and the orientation, with the
// measurements in place of a name for custom paper.
QString TzrPage::DisplayText() const
{
  if (Subreport) return FvFormat("Unterbericht (%s)", {Name()});
  QString paper;
  if (FPaper == u"custom") {
    paper = MmText(FWidth) + QStringLiteral(" × ") + MmText(FHeight) + QStringLiteral(" mm");
  } else {
    paper = ZrPaperCaption(FPaper);
    // Cuts the caption at the first " (", so that an addition in brackets does not end up inside
    // the brackets of the page text.
    const qsizetype cut = paper.indexOf(QStringLiteral(" ("));
    if (cut >= 0) paper.truncate(cut);
  }
  return FvFormat("Seite (%s, %s %s)", {Name(), paper, ZrOrientationCaption(FOrientation)});
}

// Size, paper, orientation and margins are not among these keys.
QStringList TzrPage::StoredExtKeys() const
{
  return {QStringLiteral("subreport"),     QStringLiteral("watermarkText"),  QStringLiteral("watermarkFontSize"),
          QStringLiteral("watermarkColor"), QStringLiteral("watermarkAngle"), QStringLiteral("watermarkImage"),
          QStringLiteral("watermarkOpacity"), QStringLiteral("watermarkFront")};
}
