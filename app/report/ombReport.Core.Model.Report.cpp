/*
 * Keeps a report together: it owns the page tree, names its elements, gates change messages and
 * resolves data sources, parameters and fonts by name. Each element gets its name and its back
 * pointer in AssignName, and names are unique over pages, bands and objects together. Changes end
 * in Changed, which stays quiet while an update is open; EndUpdate then sends one message. A data
 * source is looked up among the registered objects first, then among the SQL sources, then among
 * the CSV files. CreateRenderCopy rebuilds the tree through the same methods and property rows
 * that editing uses.
 */
#include "app/report/ombReport.Core.Model.Report.h"

#include "app/report/ombReport.Core.FontInfo.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QCollator>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace {

// Braces and upper case match the form in which SetIdentity stores an id, so ids from both compare
// equal as text.
QString NewGuidText() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Name lower-casing of source and connection keys: every letter, not only ASCII ones.
QString SourceKey(const QString& AName) { return AName.toLower(); }

// Changes A to Z only, by adding 32 ('A' is 65, 'a' is 97); 'Ä' stays as it is. It forms the keys
// of FParameterValues, so storing and reading a value must both go through it.
QString AsciiLower(const QString& AText)
{
  QString result = AText;
  for (QChar& c : result) {
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  }
  return result;
}

// Letters of any script and "_" may stand anywhere, ASCII digits anywhere but first: "Größe_2"
// passes, "2Größe" and an empty text don't.
bool IsIdentifier(const QString& AText)
{
  if (AText.isEmpty()) return false;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText.at(i);
    const bool ok = c.isLetter() || c == u'_' || (i > 0 && c.isDigit() && c.unicode() < 128);
    if (!ok) return false;
  }
  return true;
}

// An entry is "name=file" and splits at the first "=", so the file part may contain more of them:
// "kunden=daten=1.csv" gives "kunden" and "daten=1.csv".
QString CsvEntryName(const QString& AEntry) { return AEntry.left(AEntry.indexOf(u'=')); }
QString CsvEntryFile(const QString& AEntry) { return AEntry.mid(AEntry.indexOf(u'=') + 1); }

}  // namespace

// FModifiedUtc reads FCreatedUtc, so the class must declare FCreatedUtc first: members are
// initialised in declaration order. A new report therefore starts with two equal stamps.
TzrReport::TzrReport() : FId(NewGuidText()), FCreatedUtc(ZrNowIso()), FModifiedUtc(FCreatedUtc) {}

TzrReport::~TzrReport()
{
  // The handler goes first, so nothing that happens while the pages are destroyed can call out
  // with a report that is half gone.
  OnChange = nullptr;
  FPages.clear();
}

std::unique_ptr<TzrReport> TzrReport::CreateDefault()
{
  auto report = std::make_unique<TzrReport>();
  report->BeginUpdate();
  TzrPage* page = report->AddPage();
  // Default page: 210 mm less two margins of 15 mm gives a content width of 180 mm, to which the
  // line and the page number below are fitted.
  const TzrLength width = page->ContentWidth();

  TzrBand* title = page->AddBand(bkReportTitle, ZrMmToLength(22));
  auto* heading = title->AddObject<TzrTextObject>();
  heading->SetBounds(0, ZrMmToLength(4), ZrMmToLength(120), ZrMmToLength(10));
  heading->SetText(QStringLiteral("Neuer Bericht"));
  heading->FontSize = 18;
  heading->Bold = true;

  TzrBand* header = page->AddBand(bkPageHeader, ZrMmToLength(10));
  // A height of 0 makes the line horizontal; it runs 1 mm above the lower edge of the 10 mm band.
  header->AddObject<TzrLineObject>()->SetBounds(0, ZrMmToLength(9), width, 0);

  TzrBand* data = page->AddBand(bkMasterData, ZrMmToLength(7));
  auto* row = data->AddObject<TzrTextObject>();
  row->SetBounds(0, ZrMmToLength(1), ZrMmToLength(80), ZrMmToLength(5));
  row->SetText(QStringLiteral("Datenzeile"));

  TzrBand* footer = page->AddBand(bkPageFooter, ZrMmToLength(10));
  auto* pageNo = footer->AddObject<TzrTextObject>();
  // Right-aligned block: 180 - 60 puts its left edge at 120 mm, so it ends exactly at the right
  // margin.
  pageNo->SetBounds(width - ZrMmToLength(60), ZrMmToLength(3), ZrMmToLength(60), ZrMmToLength(5));
  pageNo->SetText(QStringLiteral("Seite [Page] von [TotalPages]"));
  pageNo->Align = haRight;
  report->EndUpdate();
  return report;
}

// Destroys the pages with their bands and objects, so pointers handed out earlier are dead. The
// counters go too, and the next page is named page_1 again. Title, parameters, data sources and
// fonts stay.
void TzrReport::Clear()
{
  FPages.clear();
  FCounters.clear();
  Changed();
}

void TzrReport::EndUpdate()
{
  // A surplus call is ignored; a negative count would otherwise swallow the effect of the next
  // BeginUpdate.
  if (FUpdateCount <= 0) return;
  // Nested updates report once, when the outermost one ends, and do so even if nothing was changed
  // in between.
  if (--FUpdateCount == 0) Changed();
}

// A change during an open update isn't queued; the closing EndUpdate calls this again and stands
// for all of them.
void TzrReport::Changed()
{
  if (FUpdateCount <= 0 && OnChange) OnChange(this);
}

// The id is strict and the stamps are lenient: a malformed id raises before anything is written,
// while a stamp that is no ISO time ending in "Z" is passed over and the present one kept. Hex
// digits of either case are accepted and stored in upper case.
void TzrReport::SetIdentity(const QString& AId, const QString& ACreatedUtc, const QString& AModifiedUtc)
{
  static const QRegularExpression guid(
      QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
  if (!guid.match(AId).hasMatch()) throw EzrFormatError(FvFormat("Ungültige Report-Id \"%s\" (GUID erwartet).", {AId}));
  FId = AId.toUpper();
  if (ACreatedUtc.endsWith(u'Z') && ZrIsIsoUtc(ACreatedUtc)) FCreatedUtc = ACreatedUtc;
  if (AModifiedUtc.endsWith(u'Z') && ZrIsIsoUtc(AModifiedUtc)) FModifiedUtc = AModifiedUtc;
}

void TzrReport::NewIdentity()
{
  FId = NewGuidText();
  FCreatedUtc = ZrNowIso();
  FModifiedUtc = FCreatedUtc;
}

// Moves the stamp without calling Changed, so touching a report doesn't itself count as an edit.
void TzrReport::Touch() { FModifiedUtc = ZrNowIso(); }

void TzrReport::SetTitle(const QString& A)
{
  FTitle = A;
  Changed();
}

// ---- Pages ----

TzrPage* TzrReport::GetPage(int AIndex) const
{
  if (AIndex < 0 || AIndex >= PageCount()) throw EzrError(FvFormat("Seite Nr. %d gibt es im Report nicht.", {AIndex}));
  return FPages[size_t(AIndex)].get();
}

TzrPage* TzrReport::AddPage(const QString& AName)
{
  auto page = std::make_unique<TzrPage>();
  // Named before it joins the list: if the name is refused, the page is dropped and the report
  // still has its old pages.
  AssignName(page.get(), AName);
  FPages.push_back(std::move(page));
  Changed();
  return FPages.back().get();
}

// Takes over size, paper, orientation and margins only; bands and watermark are not copied. A null
// template gives a plain default page.
TzrPage* TzrReport::AddPageLike(const TzrPage* ATemplate)
{
  // Holds back the message from AddPage until the page has its final size, so a listener never
  // sees it in the default format.
  BeginUpdate();
  TzrPage* page = nullptr;
  try {
    page = AddPage();
    if (ATemplate) {
      // Written to the fields directly, because the template's values already fit together. Going
      // through the setters one by one would pass through mixed states, such as a new size with
      // old margins.
      page->FWidth = ATemplate->FWidth;
      page->FHeight = ATemplate->FHeight;
      page->FPaper = ATemplate->FPaper;
      page->FOrientation = ATemplate->FOrientation;
      page->FMarginLeft = ATemplate->FMarginLeft;
      page->FMarginTop = ATemplate->FMarginTop;
      page->FMarginRight = ATemplate->FMarginRight;
      page->FMarginBottom = ATemplate->FMarginBottom;
    }
  } catch (...) {
    // The count must come down on a throw as well; left raised, it would silence later changes for
    // good.
    EndUpdate();
    throw;
  }
  EndUpdate();
  return page;
}

// Null or a page of another report is not found and changes nothing. Otherwise the page is
// destroyed with its bands and objects, and borrowed pointers into it end here.
void TzrReport::RemovePage(TzrPage* APage)
{
  const int at = IndexOf(APage);
  if (at < 0) return;
  FPages.erase(FPages.begin() + at);
  Changed();
}

int TzrReport::IndexOf(const TzrPage* APage) const
{
  for (size_t i = 0; i < FPages.size(); ++i) {
    if (FPages[i].get() == APage) return int(i);
  }
  return -1;
}

bool TzrReport::MovePage(TzrPage* APage, int ADelta)
{
  const int at = IndexOf(APage);
  if (at < 0) return false;
  // Added in 64 bits, so a very large ADelta is refused by the range check instead of overflowing.
  const int64_t target = int64_t(at) + ADelta;
  if (target < 0 || target >= PageCount()) return false;
  // The page is taken out before it is put back, so target counts in the shortened list: moving A
  // by 1 in A, B, C leaves B, C, and inserting at 1 gives B, A, C. A target at the last position
  // appends.
  std::unique_ptr<TzrPage> page = std::move(FPages[size_t(at)]);
  FPages.erase(FPages.begin() + at);
  FPages.insert(FPages.begin() + std::ptrdiff_t(target), std::move(page));
  Changed();
  return true;
}

// ---- Names ----

void TzrReport::ForEachElement(const std::function<void(TzrElement*)>& AVisit) const
{
  // Visits a page, then each of its bands followed by that band's objects. The loops run over the
  // live lists, so AVisit must not add, remove or move elements.
  for (const auto& page : FPages) {
    AVisit(page.get());
    for (const auto& band : page->FBands) {
      AVisit(band.get());
      for (const auto& object : band->FObjects) AVisit(object.get());
    }
  }
}

// Compares exactly, case included, and searches pages, bands and objects alike, which is what
// makes a name unique across element types. The cost grows with the number of elements.
TzrElement* TzrReport::FindElement(const QString& AName) const
{
  for (const auto& page : FPages) {
    if (page->Name() == AName) return page.get();
    for (const auto& band : page->FBands) {
      if (band->Name() == AName) return band.get();
      for (const auto& object : band->FObjects) {
        if (object->Name() == AName) return object.get();
      }
    }
  }
  return nullptr;
}

// Starts one above the highest number noted for the type and skips names in use: with the counter
// at 3 and text_4 taken, it returns text_5 and stores 5. The counter isn't lowered on removal, so
// the number of a deleted element isn't handed out again until Clear.
QString TzrReport::NewName(const QString& ATypeKey)
{
  const auto it = FCounters.find(ATypeKey);
  // Counted in 64 bits so that a counter at INT32_MAX can still be raised; the stored value is
  // capped at that limit, and the loop then looks for a free name above it.
  int64_t n = it == FCounters.end() ? 1 : int64_t(it->second) + 1;
  QString name;
  for (;; ++n) {
    name = ATypeKey + u'_' + QString::number(n);
    if (!FindElement(name)) break;
  }
  FCounters[ATypeKey] = int32_t(std::min<int64_t>(n, INT32_MAX));
  return name;
}

// Keeps NewName ahead of names given from outside: after "text_12" the next generated one is
// text_13. The last "_" decides, so "order_item_3" counts 3 for the stem "order_item".
void TzrReport::NoteName(const QString& AName)
{
  const qsizetype at = AName.lastIndexOf(u'_');
  if (at <= 0) return;
  bool ok = false;
  const int n = AName.mid(at + 1).toInt(&ok);
  // A suffix that is no number, or one too large for an int, leaves the counters alone. NewName
  // still can't collide with such a name, as it checks each candidate with FindElement.
  if (!ok) return;
  const QString stem = AName.left(at);
  const auto it = FCounters.find(stem);
  if (it == FCounters.end() || it->second < n) FCounters[stem] = n;
}

// The place where an element gets its name and its report; from then on it can be renamed and its
// changes are reported. An empty AName asks for a generated one, built from the type key, such as
// band_1.
void TzrReport::AssignName(TzrElement* AElement, const QString& AName)
{
  QString name;
  if (!AName.isEmpty()) {
    if (!ZrIsValidName(AName))
      throw EzrError(FvFormat("Ungültiger Schlüssel \"%s\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.", {AName}));
    if (FindElement(AName)) throw EzrError(FvFormat("Der Schlüssel \"%s\" ist im Report bereits vergeben.", {AName}));
    // Noted only after both checks, so a refused name doesn't push the numbering forward.
    NoteName(AName);
    name = AName;
  } else {
    name = NewName(AElement->TypeKey());
  }
  AElement->FName = name;
  AElement->FReport = this;
}

void TzrReport::RenameElement(TzrElement* AElement, const QString& ANewName)
{
  // No change, no message: this also lets the property sheet write an unchanged name back.
  if (ANewName == AElement->FName) return;
  if (!ZrIsValidName(ANewName))
    throw EzrError(FvFormat("Ungültiger Name \"%s\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.", {ANewName}));
  const TzrElement* holder = FindElement(ANewName);
  if (holder && holder != AElement) throw EzrError(FvFormat("Der Name \"%s\" ist im Report bereits vergeben.", {ANewName}));
  // The counter follows the new name, and the number in the old one is not given back.
  NoteName(ANewName);
  AElement->FName = ANewName;
  Changed();
}

// ---- The report's sheet ----

void TzrReport::GetProperties(TzrPropertyList& AList) const
{
  const QString general = QStringLiteral("Allgemein");
  const QString info = QStringLiteral("Info");
  const QString print = QStringLiteral("Druck");
  AList.push_back(TzrProperty::Text(general, QStringLiteral("title"), QStringLiteral("Titel"), FTitle));
  AList.push_back(TzrProperty::Text(general, QStringLiteral("author"), QStringLiteral("Autor"), Author));
  AList.push_back(TzrProperty::Text(general, QStringLiteral("description"), QStringLiteral("Beschreibung"), Description));
  // Only the file name is shown, not the folder.
  AList.push_back(TzrProperty::ReadOnly(general, QStringLiteral("baseReport"), QStringLiteral("Basisbericht"),
                                        FBaseFile.isEmpty() ? QStringLiteral("(keiner)") : QFileInfo(FBaseFile).fileName()));
  AList.push_back(TzrProperty::ReadOnly(info, QStringLiteral("id"), QStringLiteral("Id"), FId));
  AList.push_back(TzrProperty::ReadOnly(info, QStringLiteral("createdUtc"), QStringLiteral("Angelegt (UTC)"), FCreatedUtc));
  AList.push_back(TzrProperty::ReadOnly(info, QStringLiteral("modifiedUtc"), QStringLiteral("Geändert (UTC)"), FModifiedUtc));
  AList.push_back(TzrProperty::ReadOnly(info, QStringLiteral("pages"), QStringLiteral("Seiten"), QString::number(PageCount())));
  QStringList families;
  for (const auto& font : FFonts) families << font->Family;
  AList.push_back(TzrProperty::ReadOnly(info, QStringLiteral("embeddedFonts"), QStringLiteral("Eingebettete Schriften"),
                                        families.isEmpty() ? QStringLiteral("(keine)") : families.join(QStringLiteral(", "))));
  AList.push_back(TzrProperty::Text(print, QStringLiteral("printerName"), QStringLiteral("Drucker"), PrinterName));
  AList.push_back(
      TzrProperty::Text(print, QStringLiteral("paperSourceFirst"), QStringLiteral("Fach erstes Blatt"), PaperSourceFirst));
  AList.push_back(
      TzrProperty::Text(print, QStringLiteral("paperSourceOther"), QStringLiteral("Fach Folgeblätter"), PaperSourceOther));
  AList.push_back(TzrProperty::Enum(
      print, QStringLiteral("duplex"), QStringLiteral("Duplex"), PrintDuplex,
      {QStringLiteral("none"), QStringLiteral("longEdge"), QStringLiteral("shortEdge")},
      {QStringLiteral("Einseitig"), QStringLiteral("Beidseitig, lange Kante"), QStringLiteral("Beidseitig, kurze Kante")}));
  // The limits 1 and 999 are checked again in SetProperty; keep the two in step.
  AList.push_back(TzrProperty::Number(print, QStringLiteral("copies"), QStringLiteral("Kopien"), PrintCopies, 1, 999, {}));
  // Summary for the sheet: no parameter reads "(keine)", a single one shows its name, more show
  // their count. SetProperty expects the JSON.
  const QString parameters = Parameters.empty()       ? QStringLiteral("(keine)")
                             : Parameters.size() == 1 ? Parameters.front().Name
                                                      : FvFormat("%d Parameter", {qulonglong(Parameters.size())});
  AList.push_back(TzrProperty::Dialog(QStringLiteral("Parameter"), QStringLiteral("parameters"), QStringLiteral("Parameter"),
                                      ZrParametersToJson(Parameters), parameters));
  // Lines are line breaks plus one, so "a\nb" counts 2, and a closing line break adds one more.
  // The row is a read-only summary: GetPropertyValue("script") returns this wording, while
  // SetProperty under the same key replaces the real script.
  const QString script = Script.isEmpty()
                             ? QStringLiteral("(keines – Fenster „Skript“)")
                             : FvFormat("%d Zeilen – Fenster „Skript“", {qlonglong(Script.count(u'\n') + 1)});
  AList.push_back(TzrProperty::ReadOnly(QStringLiteral("Ereignisse"), QStringLiteral("script"), QStringLiteral("Skript"), script));
}

QString TzrReport::GetPropertyValue(const QString& AKey) const
{
  TzrPropertyList rows;
  GetProperties(rows);
  for (const TzrProperty& row : rows) {
    if (row.Key == AKey) return row.Value;
  }
  return {};
}

bool TzrReport::SetProperty(const QString& AKey, const QString& AValue)
{
  // Returns early because SetTitle has already reported the change; the other keys share the
  // Changed call at the end.
  if (AKey == u"title") {
    SetTitle(AValue);
    return true;
  }
  if (AKey == u"author") Author = AValue;
  else if (AKey == u"description") Description = AValue;
  else if (AKey == u"script") Script = AValue;
  else if (AKey == u"parameters") Parameters = ZrParametersFromJson(AValue);
  else if (AKey == u"printerName") PrinterName = AValue.trimmed();
  else if (AKey == u"paperSourceFirst") PaperSourceFirst = AValue.trimmed();
  else if (AKey == u"paperSourceOther") PaperSourceOther = AValue.trimmed();
  else if (AKey == u"duplex") {
    // Stores the spelling of the table rather than the input, so "LONGEDGE" is kept as "longEdge"
    // and later comparisons can be exact. If nothing matches, the text stays empty and the value
    // is refused.
    QString found;
    for (const char16_t* key : {u"none", u"longEdge", u"shortEdge"}) {
      if (AValue.compare(QStringView(key), Qt::CaseInsensitive) == 0) found = QString::fromUtf16(key);
    }
    if (found.isEmpty()) throw EzrError(FvFormat("Duplex: unbekannter Wert \"%s\".", {AValue}));
    PrintDuplex = found;
  } else if (AKey == u"copies") {
    const double n = ZrReadNumber(AValue, QStringLiteral("Kopien"));
    // Refuses 0, 1000 and 2.5 alike. A NaN passes the first two tests but is unequal to itself in
    // the third, so the cast below only ever sees a whole number from 1 to 999.
    if (n < 1 || n > 999 || n != std::floor(n)) throw EzrError(FvFormat("Kopien: ganze Zahl von 1 bis %d erwartet.", {999}));
    PrintCopies = int32_t(n);
  } else {
    return false;
  }
  Changed();
  return true;
}

// ---- Parameters ----

bool TzrReport::FindParameter(const QString& AName, TzrReportParameter& AParam) const
{
  // Names match regardless of case, and the first hit wins. AParam receives a copy, so changing it
  // doesn't alter the report.
  for (const TzrReportParameter& p : Parameters) {
    if (p.Name.compare(AName, Qt::CaseInsensitive) == 0) {
      AParam = p;
      return true;
    }
  }
  // Cleared on a miss, so a caller that reuses the variable can't go on with the previous
  // parameter.
  AParam = {};
  return false;
}

// The value is normalised for the parameter's type before it is stored, so a throw keeps the
// earlier one. The key comes from the declared name, not from the spelling of the caller. Changed
// isn't called: a value for a run is no edit of the definition.
void TzrReport::SetParameterValue(const QString& AName, const QString& AValue)
{
  TzrReportParameter param;
  if (!FindParameter(AName, param)) throw EzrError(FvFormat("Unbekannter Parameter \"%s\".", {AName}));
  FParameterValues[AsciiLower(param.Name)] = ZrNormalizeParameterValue(param, AValue);
}

bool TzrReport::HasParameterValue(const QString& AName) const { return FParameterValues.count(AsciiLower(AName)) > 0; }

// A value that was set wins over the default even when it is empty; HasParameterValue tells the
// two apart. An unknown name gives an empty text.
QString TzrReport::ParameterText(const QString& AName) const
{
  const auto it = FParameterValues.find(AsciiLower(AName));
  if (it != FParameterValues.end()) return it->second;
  TzrReportParameter param;
  return FindParameter(AName, param) ? param.DefaultValue : QString();
}

// ---- Base report ----

void TzrReport::MarkAllInherited(const QString& ABaseFile)
{
  // Call this while the report holds exactly what came from the base: whatever is present now, in
  // elements, CSV sources and fonts, counts as inherited from here on, and later differences count
  // as overrides.
  FBaseFile = ABaseFile;
  ForEachElement([](TzrElement* AElement) { AElement->MarkInherited(); });
  FBaseCsv = FCsvSources;
  FBaseFonts.clear();
  for (const auto& font : FFonts) FBaseFonts << font->FileName;
}

// Forgets where things came from but removes nothing: elements, sources and fonts stay with their
// current values and become the report's own, so inherited elements can be renamed again.
void TzrReport::DetachBase()
{
  FBaseFile.clear();
  FBaseCsv.clear();
  FBaseFonts.clear();
  ForEachElement([](TzrElement* AElement) { AElement->ClearInheritance(); });
  Changed();
}

bool TzrReport::IsBaseCsvSource(const QString& AName) const
{
  // Rebuilds the entry with its present file, so redirecting a source ends its inheritance: with
  // "kunden=a.csv" in the base and b.csv set now, the text "kunden=b.csv" isn't found.
  return FBaseCsv.contains(AName + u'=' + CsvSourceFile(AName), Qt::CaseInsensitive);
}

bool TzrReport::IsBaseFont(const QString& AFileName) const { return FBaseFonts.contains(AFileName, Qt::CaseInsensitive); }

// ---- Render copy ----

std::unique_ptr<TzrReport> TzrReport::CreateRenderCopy() const
{
  // The copy has its own pages, bands, objects and fonts and no handler. The link to the base
  // report is left behind, so none of its elements count as inherited.
  auto copy = std::make_unique<TzrReport>();
  copy->BeginUpdate();
  copy->FId = FId;
  copy->FTitle = FTitle;
  copy->Author = Author;
  copy->Description = Description;
  copy->Script = Script;
  copy->PrinterName = PrinterName;
  copy->PrintDuplex = PrintDuplex;
  copy->PrintCopies = PrintCopies;
  copy->PaperSourceFirst = PaperSourceFirst;
  copy->PaperSourceOther = PaperSourceOther;
  copy->FCreatedUtc = FCreatedUtc;
  copy->FModifiedUtc = FModifiedUtc;
  copy->Parameters = Parameters;
  copy->FParameterValues = FParameterValues;
  copy->FDataSources = FDataSources;
  copy->FConnections = FConnections;
  copy->FSqlSources = FSqlSources;
  // Goes through AddCsvSource, which splits and joins each entry again and keeps the order.
  for (const QString& entry : FCsvSources) copy->AddCsvSource(CsvEntryName(entry), CsvEntryFile(entry));
  for (const auto& font : FFonts) copy->FFonts.push_back(std::make_unique<TzrEmbeddedFont>(*font));

  for (const auto& page : FPages) {
    // Passing the name keeps it identical in the copy and also raises the copy's counters through
    // NoteName.
    TzrPage* p = copy->AddPage(page->Name());
    // Margins go to 0 before the size changes, because the new page still has its default ones: a
    // page 25 mm wide with 15 mm on either side would have a content width of -5 mm in between.
    // The real margins follow once the size is set.
    p->SetMargins(0, 0, 0, 0);
    p->SetSize(page->Width(), page->Height());
    p->SetMargins(page->MarginLeft(), page->MarginTop(), page->MarginRight(), page->MarginBottom());
    for (const QString& key : page->StoredExtKeys()) p->SetProperty(key, page->GetPropertyValue(key));
    // The size sets paper and orientation from the size; a square page keeps the source's.
    p->FPaper = page->FPaper;
    p->FOrientation = page->FOrientation;
    for (const auto& band : page->FBands) {
      // Bands are added in source order. Since a new band goes behind the last one of the same
      // kind, the copy ends up in the same sequence.
      TzrBand* b = p->AddBand(band->Kind(), band->Height(), band->Name());
      TzrPropertyList rows;
      band->GetProperties(rows);
      for (const TzrProperty& row : rows) {
        // The kind is already set by AddBand. Writing it again would run SetKind, which resets
        // values and moves the band; name and read-only rows have no place here either.
        if (row.Kind == pkReadOnly || row.Kind == pkName || row.Key == u"kind") continue;
        b->SetProperty(row.Key, row.Value);
      }
      for (const auto& object : band->FObjects) {
        // ClassRef recreates the object in its own class, so the target knows the same keys as the
        // source and AssignProperties drops none of them.
        TzrObject* o = b->AddObject(object->ClassRef(), object->Name());
        o->AssignProperties(*object);
      }
    }
  }
  // Set straight to 0 instead of calling EndUpdate, which ends the quiet phase without reporting a
  // change.
  copy->FUpdateCount = 0;
  return copy;
}

// ---- Data sources ----

void TzrReport::RegisterDataSource(const TzrDataSourceRef& ASource)
{
  // Sources are held under their lower-case name, so registering "Kunden" after "KUNDEN" replaces
  // the first. Registration reports no change, unlike adding a CSV or SQL source.
  if (!ASource || ASource->GetName().trimmed().isEmpty()) throw EzrError(QStringLiteral("Datenquelle ohne Namen."));
  FDataSources[SourceKey(ASource->GetName())] = ASource;
}

void TzrReport::UnregisterDataSource(const QString& AName) { FDataSources.erase(SourceKey(AName)); }

void TzrReport::AddCsvSource(const QString& AName, const QString& AFileName)
{
  if (AName.trimmed().isEmpty()) throw EzrError(QStringLiteral("Datenquelle ohne Namen."));
  if (AName.contains(u'.')) throw EzrError(FvFormat("Name der Datenquelle \"%s\" darf keinen Punkt enthalten.", {AName}));
  // Names are unique regardless of case. A replaced source is removed and appended, so it moves to
  // the end of the list.
  for (qsizetype i = 0; i < FCsvSources.size(); ++i) {
    if (CsvEntryName(FCsvSources[i]).compare(AName, Qt::CaseInsensitive) == 0) {
      FCsvSources.removeAt(i);
      break;
    }
  }
  FCsvSources << AName + u'=' + AFileName;
  Changed();
}

void TzrReport::RemoveCsvSource(const QString& AName)
{
  for (qsizetype i = 0; i < FCsvSources.size(); ++i) {
    if (CsvEntryName(FCsvSources[i]).compare(AName, Qt::CaseInsensitive) == 0) {
      FCsvSources.removeAt(i);
      // Reported only when something was removed; returning at once is enough because AddCsvSource
      // keeps a name from occurring twice.
      Changed();
      return;
    }
  }
}

// Empty for an unknown name as well as for a source without a file.
QString TzrReport::CsvSourceFile(const QString& AName) const
{
  for (const QString& entry : FCsvSources) {
    if (CsvEntryName(entry).compare(AName, Qt::CaseInsensitive) == 0) return CsvEntryFile(entry);
  }
  return {};
}

QStringList TzrReport::CsvSourceNames() const
{
  QStringList names;
  for (const QString& entry : FCsvSources) names << CsvEntryName(entry);
  return names;
}

void TzrReport::RegisterConnection(const TzrSqlConnectionRef& AConnection)
{
  // A null connection is passed over here, whereas RegisterDataSource raises for a null source.
  if (AConnection) FConnections[SourceKey(AConnection->GetName())] = AConnection;
}

void TzrReport::UnregisterConnection(const QString& AName) { FConnections.erase(SourceKey(AName)); }

TzrSqlConnectionRef TzrReport::FindConnection(const QString& AName) const
{
  const auto it = FConnections.find(SourceKey(AName));
  return it == FConnections.end() ? nullptr : it->second;
}

// Returns the names as the connections spell them, not the lower-case keys. Plain string order
// puts capitals first: "Zeta" comes before "alpha".
QStringList TzrReport::ConnectionNames() const
{
  QStringList names;
  for (const auto& [key, connection] : FConnections) names << connection->GetName();
  std::sort(names.begin(), names.end());
  return names;
}

// Checks come first, so a refused source leaves the list alone. The connection name isn't looked
// up here: it may be registered later, and TryFindDataSource reports it when it is missing.
void TzrReport::AddSqlSource(const QString& AName, const QString& AConnection, const QString& ASql)
{
  const QString name = AName.trimmed();
  if (name.isEmpty()) throw EzrError(QStringLiteral("Datenquelle ohne Namen."));
  if (!IsIdentifier(name)) throw EzrError(FvFormat("Name der Datenquelle \"%s\": nur Buchstaben, Ziffern und _.", {AName}));
  if (ASql.trimmed().isEmpty()) throw EzrError(QStringLiteral("Bitte eine Abfrage angeben."));
  const TzrSqlSource source{name, AConnection.trimmed(), ASql};
  bool replaced = false;
  for (TzrSqlSource& s : FSqlSources) {
    if (s.Name.compare(name, Qt::CaseInsensitive) == 0) {
      // Replaced in place, so the source keeps its position, unlike a CSV source.
      s = source;
      replaced = true;
      break;
    }
  }
  if (!replaced) FSqlSources.push_back(source);
  Changed();
}

void TzrReport::RemoveSqlSource(const QString& AName)
{
  for (size_t i = 0; i < FSqlSources.size();) {
    if (FSqlSources[i].Name.compare(AName, Qt::CaseInsensitive) == 0) {
      // The next entry moves into slot i after erasing, so i advances only in the other branch.
      FSqlSources.erase(FSqlSources.begin() + std::ptrdiff_t(i));
      Changed();
    } else {
      ++i;
    }
  }
}

QStringList TzrReport::SqlSourceNames() const
{
  QStringList names;
  for (const TzrSqlSource& s : FSqlSources) names << s.Name;
  return names;
}

bool TzrReport::FindSqlSource(const QString& AName, TzrSqlSource& ASource) const
{
  for (const TzrSqlSource& s : FSqlSources) {
    if (s.Name.compare(AName, Qt::CaseInsensitive) == 0) {
      ASource = s;
      return true;
    }
  }
  // Cleared on a miss, as in FindParameter.
  ASource = {};
  return false;
}

QStringList TzrReport::DataSourceNames() const
{
  QStringList all;
  for (const auto& [key, source] : FDataSources) all << source->GetName();
  all << CsvSourceNames() << SqlSourceNames();
  QStringList names;
  for (const QString& name : all) {
    // The first spelling wins, in the order registered, CSV, SQL: a registered "Kunden" hides a
    // CSV source "KUNDEN".
    if (!names.contains(name, Qt::CaseInsensitive)) names << name;
  }
  // Sorts by the rules of the locale, so umlauts fall where a reader expects them; the stable sort
  // keeps names that compare equal in the order found.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& A, const QString& B) { return collator.compare(A, B) < 0; });
  return names;
}

// Cheap test that opens nothing: a CSV source counts when its file exists, an SQL source when its
// connection is registered. Reading the file or running the query can still fail afterwards.
bool TzrReport::HasDataSource(const QString& AName) const
{
  if (FDataSources.count(SourceKey(AName))) return true;
  for (const QString& entry : FCsvSources) {
    if (CsvEntryName(entry).compare(AName, Qt::CaseInsensitive) == 0) {
      const QString file = CsvEntryFile(entry);
      return !file.isEmpty() && QFileInfo::exists(file);
    }
  }
  TzrSqlSource sql;
  if (FindSqlSource(AName, sql)) return FindConnection(sql.Connection) != nullptr;
  return false;
}

// Gives one entry per name that ZrSqlParamNames finds, in the same order. A name without a
// parameter, or one whose text is empty, stays Null instead of being left out.
std::vector<TzrSqlParam> TzrReport::SqlParamsFor(const QString& ASql) const
{
  std::vector<TzrSqlParam> params;
  for (const QString& name : ZrSqlParamNames(ASql)) {
    TzrSqlParam p{name, TzrValue::Null()};
    TzrReportParameter def;
    const QString text = FindParameter(name, def) ? ParameterText(name) : QString();
    if (!text.isEmpty()) {
      bool ok = false;
      switch (def.ParamType) {
      case ptInteger: {
        const qlonglong n = text.toLongLong(&ok);
        // Text that is no whole number, such as "3.5", becomes 0 and not Null.
        p.Value = TzrValue::FromInt(ok ? n : 0);
        break;
      }
      case ptNumber: {
        const double d = text.toDouble(&ok);
        // Infinity and NaN are readable as double but are replaced by 0, like unreadable text.
        p.Value = TzrValue::FromFloat(ok && std::isfinite(d) ? d : 0);
        break;
      }
      case ptDate: {
        QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!when.isValid()) {
          const QDate day = QDate::fromString(text, Qt::ISODate);
          if (day.isValid()) when = QDateTime(day, QTime(0, 0), QTimeZone::utc());
        }
        // An unreadable date leaves the value Null, whereas the number types fall back to 0.
        if (when.isValid()) p.Value = TzrValue::FromDate(FvDateTimeFromQt(when.toUTC()));
        break;
      }
      case ptBoolean:
        // Only "true", in any case, is true; other text, "1" included, gives false.
        p.Value = TzrValue::FromBool(text.compare(u"true", Qt::CaseInsensitive) == 0);
        break;
      case ptText:
        p.Value = TzrValue::FromString(text);
        break;
      }
    }
    params.push_back(std::move(p));
  }
  return params;
}

// Returns null on failure; AError then explains a missing connection or a failed query, and stays
// empty for an unknown name or a CSV file that is absent or unreadable. A registered source is
// handed back as it is, while SQL and CSV sources are opened anew on each call, so callers should
// keep the result.
TzrDataSourceRef TzrReport::TryFindDataSource(const QString& AName, QString& AError) const
{
  AError.clear();
  const auto it = FDataSources.find(SourceKey(AName));
  if (it != FDataSources.end()) return it->second;
  TzrSqlSource sql;
  // Once an SQL source has the name, the search ends here: a failure isn't covered up by a CSV
  // source of the same name.
  if (FindSqlSource(AName, sql)) {
    const TzrSqlConnectionRef connection = FindConnection(sql.Connection);
    if (!connection) {
      AError = FvFormat("Verbindung \"%s\" ist nicht angemeldet.", {sql.Connection});
      return nullptr;
    }
    // Turns a failed query into a message, so a report with a broken source can still be handled.
    // Both handlers are needed because the two exception types deliver their text differently.
    try {
      return connection->OpenQuery(AName, sql.Sql, SqlParamsFor(sql.Sql));
    } catch (const Exception& e) {
      AError = e.Message();
      return nullptr;
    } catch (const std::exception& e) {
      AError = QString::fromUtf8(e.what());
      return nullptr;
    }
  }
  const QString file = CsvSourceFile(AName);
  if (!file.isEmpty() && QFileInfo::exists(file)) {
    try {
      return TzrCsvDataSource::CreateFromFile(AName, file);
    } catch (const Exception&) {
      return nullptr;
    }
  }
  return nullptr;
}

// For callers that need no reason: the error text is dropped and only null remains.
TzrDataSourceRef TzrReport::FindDataSource(const QString& AName) const
{
  QString error;
  return TryFindDataSource(AName, error);
}

// ---- Embedded fonts ----

const TzrEmbeddedFont* TzrReport::EmbedFont(const QString& AFileName, const QByteArray& AData)
{
  // Only the bare file name is kept, because it identifies the font within the report whatever
  // folder it came from.
  const QString fileName = QFileInfo(AFileName).fileName();
  TzrFontInfo info;
  if (!ZrReadFontInfo(AData, info))
    throw EzrError(FvFormat("\"%s\" ist keine lesbare TrueType/OpenType-Schrift.", {fileName}));
  QString message;
  if (!ZrCheckFontEmbedding(info, message)) throw EzrError(message);
  // Runs after both checks, so a refused file leaves the font already embedded under that name in
  // place. A replaced font is destroyed, and pointers to it end here.
  std::erase_if(FFonts, [&](const auto& f) { return f->FileName.compare(fileName, Qt::CaseInsensitive) == 0; });
  FFonts.push_back(std::make_unique<TzrEmbeddedFont>(TzrEmbeddedFont{fileName, info.Family, AData}));
  Changed();
  // Each font sits in its own allocation, so this pointer survives a growing list and lasts until
  // the font is removed or replaced.
  return FFonts.back().get();
}

void TzrReport::RemoveEmbeddedFont(const QString& AFamily)
{
  // Matches family or file name, so one call can drop several fonts, such as the regular and bold
  // files of one family. The change is reported even when nothing matched.
  std::erase_if(FFonts, [&](const auto& f) {
    return f->Family.compare(AFamily, Qt::CaseInsensitive) == 0 || f->FileName.compare(AFamily, Qt::CaseInsensitive) == 0;
  });
  Changed();
}

const TzrEmbeddedFont* TzrReport::EmbeddedFont(int AIndex) const
{
  if (AIndex < 0 || AIndex >= EmbeddedFontCount())
    throw EzrError(FvFormat("Eingebettete Schrift Nr. %d gibt es nicht.", {AIndex}));
  return FFonts[size_t(AIndex)].get();
}
