/*
 * Turns element fields into rows of text and reads text back into the fields, both by property
 * key. GetProperties runs from the base class outwards, so the general rows lead the sheet;
 * SetProperty runs the other way, each class taking its own keys and passing the rest down until
 * TzrElement answers false. Inheritance snapshots, override lists and copying between objects work
 * on those rows alone, so a field without both a row and a SetProperty branch is lost to them. New
 * values are parsed before they are assigned, and an accepted change goes to the report through
 * NotifyChanged or a setter that calls it.
 */
#include "app/report/ombReport.Core.Model.Report.h"

#include "platform/rtl/FvRtl.Format.h"

namespace {

const QString kGeneral = QStringLiteral("Allgemein");
const QString kPosition = QStringLiteral("Position");

// Rows that inheritance and copying carry.
bool TakesPart(const TzrProperty& ARow) { return ARow.Kind != pkReadOnly && ARow.Kind != pkName; }

// Parsing and range check both finish before the caller assigns, so when either throws the field
// keeps its old value. AMin and AMax repeat the limits given to the matching row in GetProperties;
// change the two together.
TzrLength ReadRange(const QString& AValue, TzrLength AMin, TzrLength AMax, const QString& ACaption)
{
  return ZrCheckRange(ZrReadLength(AValue, ACaption), AMin, AMax, ACaption);
}

// Used by the direct setters, which clamp instead of raising: SetWidth(-5) stores 0, whereas
// SetProperty puts the value through ReadRange first.
TzrLength NotNegative(TzrLength A) { return A < 0 ? 0 : A; }

// Shared by the text border and the line object, so both offer the same styles. Keys and captions
// are parallel lists: entry i of one belongs to entry i of the other.
void LineStyleRow(TzrPropertyList& AList, const QString& ACategory, const QString& AKey, TzrLineStyle AStyle)
{
  QStringList keys, captions;
  ZrLineStyleOptions(keys, captions);
  AList.push_back(TzrProperty::Enum(ACategory, AKey, QStringLiteral("Stil"), ZrLineStyleKey(AStyle), keys, captions));
}

}  // namespace

// ---- TzrElement ----

TzrElement::~TzrElement() = default;

// These two rows have the kinds that TakesPart leaves out, so neither name nor type gets into a
// snapshot, an override list or a copy.
void TzrElement::GetProperties(TzrPropertyList& AList) const
{
  AList.push_back(TzrProperty::Name(kGeneral, QStringLiteral("name"), QStringLiteral("Name"), FName));
  AList.push_back(TzrProperty::ReadOnly(kGeneral, QStringLiteral("type"), QStringLiteral("Typ"), TypeCaption()));
}

bool TzrElement::SetProperty(const QString& AKey, const QString& AValue)
{
  // End of the chain: a key that no derived class took comes back to the caller as false, with
  // nothing changed and nothing reported.
  if (AKey != u"name") return false;
  // Uniqueness is checked across the whole report, so a name can't be set before AssignName has
  // tied the element to one.
  if (!FReport) throw EzrError(QStringLiteral("Das Element gehört zu keinem Report."));
  const QString name = AValue.trimmed();
  // Writing the current name back is let through, surrounding blanks included, because
  // RenameElement then returns without doing anything.
  if (IsInherited() && name != FName)
    throw EzrError(FvFormat("\"%s\" ist aus dem Basisbericht geerbt: der Name verbindet es mit dem Basisbericht und "
                            "kann nicht geändert werden.",
                            {FName}));
  // RenameElement checks validity and uniqueness and reports the change itself, so no
  // NotifyChanged follows here.
  FReport->RenameElement(this, name);
  return true;
}

QString TzrElement::DisplayText() const { return FName; }

// Builds the full sheet to read one value, which is costly in a loop over many keys. An unknown
// key and an empty value both give an empty string.
QString TzrElement::GetPropertyValue(const QString& AKey) const
{
  TzrPropertyList rows;
  GetProperties(rows);
  for (const TzrProperty& row : rows) {
    if (row.Key == AKey) return row.Value;
  }
  return {};
}

// An element that has no report yet changes silently.
void TzrElement::NotifyChanged()
{
  if (FReport) FReport->Changed();
}

// Stores the current row texts as the base state. A second call replaces the snapshot, so what
// counted as an override before then becomes the base value. The map is filled locally and moved
// in at the end, so a throw while collecting rows keeps the old snapshot.
void TzrElement::MarkInherited()
{
  auto values = std::make_unique<std::map<QString, QString>>();
  TzrPropertyList rows;
  GetProperties(rows);
  for (const TzrProperty& row : rows) {
    if (TakesPart(row)) (*values)[row.Key] = row.Value;
  }
  FBaseValues = std::move(values);
}

// IsInherited only tests this pointer, so dropping the snapshot also lifts the ban on renaming.
// The current values stay as they are.
void TzrElement::ClearInheritance() { FBaseValues.reset(); }

// False means that the element is not inherited or that the snapshot lacks the key; AValue is then
// empty. An empty base value gives true, so test the result and not the text.
bool TzrElement::BaseValue(const QString& AKey, QString& AValue) const
{
  AValue.clear();
  if (!FBaseValues) return false;
  const auto it = FBaseValues->find(AKey);
  if (it == FBaseValues->end()) return false;
  AValue = it->second;
  return true;
}

// Compares row texts, not fields. With a base font size of 10, setting 12 makes fontSize
// overridden, and setting 10 again ends that without any flag to reset.
bool TzrElement::IsOverridden(const QString& AKey) const
{
  QString base;
  return BaseValue(AKey, base) && GetPropertyValue(AKey) != base;
}

void TzrElement::GetOverrides(TzrKeyValueList& AList) const
{
  AList.clear();
  // An element of the report's own has no overrides; the list stays empty instead of naming all
  // its rows.
  if (!FBaseValues) return;
  TzrPropertyList rows;
  GetProperties(rows);
  for (const TzrProperty& row : rows) {
    if (!TakesPart(row)) continue;
    const auto it = FBaseValues->find(row.Key);
    // A row that the snapshot doesn't know counts as an override here, although IsOverridden
    // answers false for its key. That keeps a value whose row appeared only after MarkInherited.
    if (it == FBaseValues->end() || it->second != row.Value) AList.emplace_back(row.Key, row.Value);
  }
}

// The base text takes the normal SetProperty path, with its checks and its notification. The
// snapshot stays, so the element is still inherited afterwards. False also comes back when the
// element no longer takes the key.
bool TzrElement::ResetToBase(const QString& AKey)
{
  QString base;
  if (!BaseValue(AKey, base)) return false;
  return SetProperty(AKey, base);
}

// ---- TzrObject ----

void TzrObject::SetLeft(TzrLength A)
{
  FLeft = A;
  NotifyChanged();
}

void TzrObject::SetTop(TzrLength A)
{
  FTop = A;
  NotifyChanged();
}

void TzrObject::SetWidth(TzrLength A)
{
  FWidth = NotNegative(A);
  NotifyChanged();
}

void TzrObject::SetHeight(TzrLength A)
{
  FHeight = NotNegative(A);
  NotifyChanged();
}

void TzrObject::SetVisible(bool A)
{
  FVisible = A;
  NotifyChanged();
}

// Sets the four values with one notification, where the single setters would send four and show
// the listener bounds that are half old and half new.
void TzrObject::SetBounds(TzrLength ALeft, TzrLength ATop, TzrLength AWidth, TzrLength AHeight)
{
  FLeft = ALeft;
  FTop = ATop;
  FWidth = NotNegative(AWidth);
  FHeight = NotNegative(AHeight);
  NotifyChanged();
}

// The onBeforePrint row is missing here on purpose of order: derived classes add it through
// AddBeforePrintProperty after their own rows. SetProperty below still handles its key for all of
// them.
void TzrObject::GetProperties(TzrPropertyList& AList) const
{
  TzrElement::GetProperties(AList);
  AList.push_back(TzrProperty::Bool(kGeneral, QStringLiteral("visible"), QStringLiteral("Sichtbar"), FVisible));
  AList.push_back(TzrProperty::Length(kPosition, QStringLiteral("left"), QStringLiteral("Links"), FLeft,
                                      -kZrMaxModelLength, kZrMaxModelLength));
  AList.push_back(TzrProperty::Length(kPosition, QStringLiteral("top"), QStringLiteral("Oben"), FTop,
                                      -kZrMaxModelLength, kZrMaxModelLength));
  AList.push_back(
      TzrProperty::Length(kPosition, QStringLiteral("width"), QStringLiteral("Breite"), FWidth, 0, kZrMaxModelLength));
  AList.push_back(
      TzrProperty::Length(kPosition, QStringLiteral("height"), QStringLiteral("Höhe"), FHeight, 0, kZrMaxModelLength));
}

// To be called last in a derived GetProperties, so that the event ends the sheet. A class that
// leaves the call out also keeps its routine name out of copies and snapshots.
void TzrObject::AddBeforePrintProperty(TzrPropertyList& AList) const
{
  AList.push_back(TzrProperty::Event(QStringLiteral("Ereignisse"), QStringLiteral("onBeforePrint"),
                                     QStringLiteral("Vor der Ausgabe"), FOnBeforePrint));
}

bool TzrObject::SetProperty(const QString& AKey, const QString& AValue)
{
  if (AKey == u"visible") {
    SetVisible(ZrReadBool(AValue, QStringLiteral("Sichtbar")));
  } else if (AKey == u"left") {
    SetLeft(ReadRange(AValue, -kZrMaxModelLength, kZrMaxModelLength, QStringLiteral("Links")));
  } else if (AKey == u"top") {
    SetTop(ReadRange(AValue, -kZrMaxModelLength, kZrMaxModelLength, QStringLiteral("Oben")));
  } else if (AKey == u"width") {
    SetWidth(ReadRange(AValue, 0, kZrMaxModelLength, QStringLiteral("Breite")));
  } else if (AKey == u"height") {
    SetHeight(ReadRange(AValue, 0, kZrMaxModelLength, QStringLiteral("Höhe")));
  } else if (AKey == u"onBeforePrint") {
    // Neither a plain write nor SetOnBeforePrint notifies, unlike the other setters used in this
    // chain, hence the explicit call that follows.
    FOnBeforePrint = ZrReadRoutineName(AValue, QStringLiteral("Vor der Ausgabe"));
    NotifyChanged();
  } else {
    return TzrElement::SetProperty(AKey, AValue);
  }
  return true;
}

// Works across classes, since a key unknown to the target only returns false and is passed over.
// From a text to a line object, position and the shared key "color" arrive, while "fontFamily" is
// dropped. Each accepted row sends its own notification, so callers with a listener should wrap
// the call in BeginUpdate and EndUpdate. A throw leaves the rows before it assigned.
void TzrObject::AssignProperties(const TzrObject& ASource)
{
  TzrPropertyList rows;
  ASource.GetProperties(rows);
  for (const TzrProperty& row : rows) {
    if (TakesPart(row)) SetProperty(row.Key, row.Value);
  }
}

// ---- TzrTextObject ----

namespace {

// One table serves both directions: GetProperties writes a row per entry and SetProperty looks the
// key up in it, so a side can't be shown without being editable. The order of entries is the order
// of rows.
struct TSideKey {
  const char16_t* Key;
  TzrBorderSide Side;
};
constexpr TSideKey kSideKeys[] = {
    {u"borderLeft", bsLeft}, {u"borderTop", bsTop}, {u"borderRight", bsRight}, {u"borderBottom", bsBottom}};

}  // namespace

// The text is private because its setter must notify. The other fields of this class are public,
// and code that writes them directly has to report the change itself.
void TzrTextObject::SetText(const QString& A)
{
  FText = A;
  NotifyChanged();
}

void TzrTextObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString text = QStringLiteral("Text");
  const QString font = QStringLiteral("Schrift");
  const QString align = QStringLiteral("Ausrichtung");
  const QString border = QStringLiteral("Rahmen");
  const QString padding = QStringLiteral("Innenabstand");
  AList.push_back(TzrProperty::Text(text, QStringLiteral("text"), QStringLiteral("Text"), FText));
  AList.push_back(TzrProperty::Bool(text, QStringLiteral("html"), QStringLiteral("HTML-Formatierung"), Html));
  AList.push_back(TzrProperty::Bool(text, QStringLiteral("wordWrap"), QStringLiteral("Zeilenumbruch"), WordWrap));
  AList.push_back(TzrProperty::Text(text, QStringLiteral("displayFormat"), QStringLiteral("Anzeigeformat"), DisplayFormat));
  AList.push_back(TzrProperty::Bool(text, QStringLiteral("canGrow"), QStringLiteral("Wächst mit"), CanGrow));
  AList.push_back(TzrProperty::Bool(text, QStringLiteral("canShrink"), QStringLiteral("Schrumpft"), CanShrink));
  // Any value other than tdRightToLeft is shown as "ltr"; SetProperty accepts just these two keys.
  AList.push_back(TzrProperty::Enum(text, QStringLiteral("textDirection"), QStringLiteral("Textrichtung"),
                                    TextDirection == tdRightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"),
                                    {QStringLiteral("ltr"), QStringLiteral("rtl")},
                                    {QStringLiteral("Links nach rechts"), QStringLiteral("Rechts nach links")}));
  AList.push_back(TzrProperty::Text(text, QStringLiteral("hyperlink"), QStringLiteral("Hyperlink (PDF)"), Hyperlink));
  AList.push_back(TzrProperty::Text(text, QStringLiteral("anchor"), QStringLiteral("Sprungziel"), Anchor));
  AList.push_back(TzrProperty::Font(font, QStringLiteral("fontFamily"), QStringLiteral("Schriftart"), FontFamily));
  // The limits 1 and 400 only describe the row; SetProperty has its own check with the same
  // numbers.
  AList.push_back(TzrProperty::Number(font, QStringLiteral("fontSize"), QStringLiteral("Größe"), FontSize, 1, 400,
                                      QStringLiteral("pt")));
  AList.push_back(TzrProperty::Bool(font, QStringLiteral("bold"), QStringLiteral("Fett"), Bold));
  AList.push_back(TzrProperty::Bool(font, QStringLiteral("italic"), QStringLiteral("Kursiv"), Italic));
  AList.push_back(TzrProperty::Bool(font, QStringLiteral("underline"), QStringLiteral("Unterstrichen"), Underline));
  AList.push_back(TzrProperty::Color(font, QStringLiteral("color"), QStringLiteral("Farbe"), Color));
  // Filled in step, one key and one caption per option, because the row matches the two lists by
  // index.
  QStringList keys, captions;
  for (TzrHAlign a : {haLeft, haCenter, haRight, haJustify}) {
    keys << ZrHAlignKey(a);
    captions << ZrHAlignCaption(a);
  }
  AList.push_back(
      TzrProperty::Enum(align, QStringLiteral("align"), QStringLiteral("Waagerecht"), ZrHAlignKey(Align), keys, captions));
  // The lists are reused; without clearing them the vertical row would also offer the four
  // horizontal options.
  keys.clear();
  captions.clear();
  for (TzrVAlign a : {vaTop, vaCenter, vaBottom}) {
    keys << ZrVAlignKey(a);
    captions << ZrVAlignCaption(a);
  }
  AList.push_back(
      TzrProperty::Enum(align, QStringLiteral("vAlign"), QStringLiteral("Senkrecht"), ZrVAlignKey(VAlign), keys, captions));
  AList.push_back(TzrProperty::Color(QStringLiteral("Füllung"), QStringLiteral("fillColor"), QStringLiteral("Hintergrund"),
                                     FillColor));
  for (const TSideKey& side : kSideKeys)
    AList.push_back(TzrProperty::Bool(border, QString::fromUtf16(side.Key), ZrBorderSideCaption(side.Side),
                                      BorderSides.Contains(side.Side)));
  AList.push_back(TzrProperty::Color(border, QStringLiteral("borderColor"), QStringLiteral("Farbe"), BorderColor));
  // Lengths count 1000 to the millimetre, so the border ends at 10 mm and the paddings below at
  // 100 mm.
  AList.push_back(TzrProperty::Length(border, QStringLiteral("borderWidth"), QStringLiteral("Stärke"), BorderWidth, 0, 10000));
  LineStyleRow(AList, border, QStringLiteral("borderStyle"), BorderStyle);
  AList.push_back(TzrProperty::Length(padding, QStringLiteral("paddingLeft"), QStringLiteral("Links"), PaddingLeft, 0, 100000));
  AList.push_back(TzrProperty::Length(padding, QStringLiteral("paddingTop"), QStringLiteral("Oben"), PaddingTop, 0, 100000));
  AList.push_back(
      TzrProperty::Length(padding, QStringLiteral("paddingRight"), QStringLiteral("Rechts"), PaddingRight, 0, 100000));
  AList.push_back(
      TzrProperty::Length(padding, QStringLiteral("paddingBottom"), QStringLiteral("Unten"), PaddingBottom, 0, 100000));
  // Only the wording for the sheet: 0 rules read "(keine)", 1 reads "1 Regel", 3 read "3 Regeln".
  // What SetProperty takes back under this key is the JSON.
  const size_t rules = Highlights.size();
  const QString display = rules == 0   ? QStringLiteral("(keine)")
                          : rules == 1 ? QStringLiteral("1 Regel")
                                       : FvFormat("%d Regeln", {qulonglong(rules)});
  AList.push_back(TzrProperty::Dialog(QStringLiteral("Hervorhebung"), QStringLiteral("highlights"),
                                      QStringLiteral("Bedingte Formatierung"), ZrHighlightsToJson(Highlights), display));
  AddBeforePrintProperty(AList);
}

// Three ways out: "text" returns early because SetText has already notified, the other keys of
// this class meet at the single NotifyChanged below, and foreign keys return what the base class
// answers.
bool TzrTextObject::SetProperty(const QString& AKey, const QString& AValue)
{
  if (AKey == u"text") {
    SetText(AValue);
    return true;
  }
  if (AKey == u"html") Html = ZrReadBool(AValue, QStringLiteral("HTML-Formatierung"));
  else if (AKey == u"wordWrap") WordWrap = ZrReadBool(AValue, QStringLiteral("Zeilenumbruch"));
  else if (AKey == u"displayFormat") DisplayFormat = AValue;
  else if (AKey == u"canGrow") CanGrow = ZrReadBool(AValue, QStringLiteral("Wächst mit"));
  else if (AKey == u"canShrink") CanShrink = ZrReadBool(AValue, QStringLiteral("Schrumpft"));
  else if (AKey == u"textDirection") {
    // Case doesn't matter, so "RTL" is accepted; anything else, an empty value included, raises
    // and leaves the direction alone.
    if (AValue.compare(u"rtl", Qt::CaseInsensitive) == 0) TextDirection = tdRightToLeft;
    else if (AValue.compare(u"ltr", Qt::CaseInsensitive) == 0) TextDirection = tdLeftToRight;
    else throw EzrError(FvFormat("Textrichtung: unbekannter Wert \"%s\".", {AValue}));
  } else if (AKey == u"hyperlink") Hyperlink = AValue.trimmed();
  else if (AKey == u"anchor") Anchor = AValue.trimmed();
  else if (AKey == u"fontFamily") {
    // Checked after trimming, so a value of blanks is refused as well and the previous font stays.
    const QString family = AValue.trimmed();
    if (family.isEmpty()) throw EzrError(QStringLiteral("Schriftart: bitte eine Schrift angeben."));
    FontFamily = family;
  } else if (AKey == u"fontSize") {
    // Held in a local until the check has passed: 400 is accepted, 0.5 and 401 raise with FontSize
    // unchanged.
    const double size = ZrReadNumber(AValue, QStringLiteral("Schriftgröße"));
    if (size < 1 || size > 400) throw EzrError(FvFormat("Schriftgröße: erlaubt sind %d bis %d pt.", {1, 400}));
    FontSize = size;
  } else if (AKey == u"bold") Bold = ZrReadBool(AValue, QStringLiteral("Fett"));
  else if (AKey == u"italic") Italic = ZrReadBool(AValue, QStringLiteral("Kursiv"));
  else if (AKey == u"underline") Underline = ZrReadBool(AValue, QStringLiteral("Unterstrichen"));
  else if (AKey == u"color") Color = ZrReadColor(AValue, QStringLiteral("Schriftfarbe"));
  else if (AKey == u"align") {
    // Parsed into a local, so a failed parse can't leave a half-set alignment behind.
    TzrHAlign h;
    if (!ZrParseHAlign(AValue, h)) throw EzrError(FvFormat("Ausrichtung: unbekannter Wert \"%s\".", {AValue}));
    Align = h;
  } else if (AKey == u"vAlign") {
    TzrVAlign v;
    if (!ZrParseVAlign(AValue, v)) throw EzrError(FvFormat("Senkrechte Ausrichtung: unbekannter Wert \"%s\".", {AValue}));
    VAlign = v;
  } else if (AKey == u"fillColor") FillColor = ZrReadColor(AValue, QStringLiteral("Hintergrund"));
  else if (AKey == u"borderColor") BorderColor = ZrReadColor(AValue, QStringLiteral("Rahmenfarbe"));
  else if (AKey == u"borderWidth") BorderWidth = ReadRange(AValue, 0, 10000, QStringLiteral("Rahmenstärke"));
  else if (AKey == u"borderStyle") BorderStyle = ZrReadLineStyle(AValue, QStringLiteral("Rahmenstil"));
  else if (AKey == u"paddingLeft") PaddingLeft = ReadRange(AValue, 0, 100000, QStringLiteral("Innenabstand links"));
  else if (AKey == u"paddingTop") PaddingTop = ReadRange(AValue, 0, 100000, QStringLiteral("Innenabstand oben"));
  else if (AKey == u"paddingRight") PaddingRight = ReadRange(AValue, 0, 100000, QStringLiteral("Innenabstand rechts"));
  else if (AKey == u"paddingBottom") PaddingBottom = ReadRange(AValue, 0, 100000, QStringLiteral("Innenabstand unten"));
  else if (AKey == u"highlights") Highlights = ZrHighlightsFromJson(AValue);
  else {
    // Tells a handled border key from a foreign one. The value is read before the set is touched,
    // so a bad boolean leaves BorderSides as it was.
    bool side = false;
    for (const TSideKey& s : kSideKeys) {
      if (AKey != s.Key) continue;
      side = true;
      if (ZrReadBool(AValue, QStringLiteral("Rahmen ") + ZrBorderSideCaption(s.Side))) BorderSides.Include(s.Side);
      else BorderSides.Exclude(s.Side);
    }
    // Returns past the NotifyChanged below: TzrObject has already notified for a key it took, and
    // a refused key is no change.
    if (!side) return TzrObject::SetProperty(AKey, AValue);
  }
  NotifyChanged();
  return true;
}

// With text set, text_1 reads like "text_1: Summe"; without text only the name is left, with no
// dangling colon.
QString TzrTextObject::DisplayText() const
{
  return FText.isEmpty() ? Name() : Name() + QStringLiteral(": ") + FText;
}

// ---- TzrLineObject ----

void TzrLineObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString line = QStringLiteral("Linie");
  AList.push_back(TzrProperty::Length(line, QStringLiteral("thickness"), QStringLiteral("Stärke"), Thickness, 0, 20000));
  AList.push_back(TzrProperty::Color(line, QStringLiteral("color"), QStringLiteral("Farbe"), Color));
  LineStyleRow(AList, line, QStringLiteral("style"), Style);
  // Added after the line's own rows, so the event closes the sheet as it does for text objects.
  AddBeforePrintProperty(AList);
}

bool TzrLineObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // The limit of 20 mm repeats the one in the row above. The three own keys share the notification
  // below; the last branch returns before it, as the base class notifies for itself.
  if (AKey == u"thickness") Thickness = ReadRange(AValue, 0, 20000, QStringLiteral("Linienstärke"));
  else if (AKey == u"color") Color = ZrReadColor(AValue, QStringLiteral("Linienfarbe"));
  else if (AKey == u"style") Style = ZrReadLineStyle(AValue, QStringLiteral("Linienstil"));
  else return TzrObject::SetProperty(AKey, AValue);
  NotifyChanged();
  return true;
}
