/*
 * Turns the settings of shape, check-box and barcode objects into property rows and back, and
 * keeps the list of report object classes with their groups. GetProperties writes a setting out
 * under a key and SetProperty reads it back under the same key, so the two must change together.
 * Choice settings pass through shared key tables in which the position of an entry is the enum
 * value. Keys that an object doesn't know go on to TzrObject. The class list is one shared object,
 * built on first access and then extended by registration.
 */
#include "app/report/ombReport.Core.Objects.h"

#include "app/report/ombReport.Core.DataObjects.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>

// The position in this table is cast straight to TzrShapeKind, so the entries must stay in enum
// order: "star" is at index 7, which is skStar. A new shape needs an enumerator at the same
// position, and the size 12 also appears in the header and in DisplayText.
const TzrChoice kZrShapeKinds[12] = {
    {"ellipse", "Ellipse"},         {"triangle", "Dreieck"},
    {"rightTriangle", "Rechtwinkliges Dreieck"}, {"diamond", "Raute"},
    {"pentagon", "Fünfeck"},        {"hexagon", "Sechseck"},
    {"octagon", "Achteck"},         {"star", "Stern"},
    {"arrowRight", "Pfeil nach rechts"}, {"arrowLeft", "Pfeil nach links"},
    {"arrowUp", "Pfeil nach oben"}, {"arrowDown", "Pfeil nach unten"}};
const TzrChoice kZrCheckStyles[3] = {{"check", "Haken"}, {"cross", "Kreuz"}, {"filled", "Gefüllt"}};
// Same rule with TzrBarcodeType: "ean13" is at index 3, which is btEan13. Keys are read as Latin-1
// and captions as UTF-8, so umlauts belong in captions only.
const TzrChoice kZrBarcodeTypes[9] = {{"code128", "Code 128"}, {"gs1-128", "GS1-128"},
                                      {"code39", "Code 39"},   {"ean13", "EAN-13"},
                                      {"ean8", "EAN-8"},       {"upca", "UPC-A"},
                                      {"itf", "Interleaved 2 of 5"}, {"itf14", "ITF-14"},
                                      {"qr", "QR-Code"}};
const TzrChoice kZrQrLevels[4] = {{"L", "L (7 %)"}, {"M", "M (15 %)"}, {"Q", "Q (25 %)"}, {"H", "H (30 %)"}};

namespace {

// Used for reading only, where ZrReadChoice looks at nothing but the key, so the captions can be
// null. The captions for the row come from ZrLineStyleOptions instead. The index is cast to
// TzrLineStyle, so the order matters here too.
const TzrChoice kLineStyles[4] = {{"solid", nullptr}, {"dash", nullptr}, {"dot", nullptr}, {"dashDot", nullptr}};

TzrLength ReadClamped(const QString& AValue, const QString& ALabel, TzrLength AMin, TzrLength AMax)
{
  // A readable length outside the bounds is moved to the nearer one without an error, unlike
  // ZrCheckRange, which raises one. With bounds 0 and 20000, a length of 25000 is stored as 20000.
  // Unreadable text still raises EzrError from ZrReadLength.
  return std::clamp(ZrReadLength(AValue, ALabel), AMin, AMax);
}

TzrProperty LineStyleRow(const QString& ACategory, const QString& AKey, TzrLineStyle AStyle)
{
  QStringList keys, captions;
  ZrLineStyleOptions(keys, captions);
  return TzrProperty::Enum(ACategory, AKey, QStringLiteral("Stil"), ZrLineStyleKey(AStyle), keys, captions);
}

QString CaptionOf(const TzrChoice* AChoices, int ACount, int AValue)
{
  // A value outside the table gives an empty caption instead of reading past the array, so
  // DisplayText still returns the rest of its text.
  return AValue >= 0 && AValue < ACount ? QString::fromUtf8(AChoices[AValue].Caption) : QString();
}

}  // namespace

int ZrReadChoice(const QString& AText, const TzrChoice* AChoices, int ACount, const QString& ALabel)
{
  const QString text = AText.trimmed();
  for (int i = 0; i < ACount; ++i) {
    const QString key = QString::fromLatin1(AChoices[i].Key);
    // Equal length is checked first, which keeps the character access below within both strings.
    // It also rules out prefixes: "arrow" doesn't match "arrowUp".
    if (key.size() != text.size()) continue;
    bool same = true;
    for (qsizetype c = 0; c < key.size() && same; ++c) {
      const char16_t a = text.at(c).unicode();
      const char16_t b = key.at(c).unicode();
      // Only A to Z are folded, by adding 32, so "STAR" matches "star" while every other character
      // must be identical.
      const auto lower = [](char16_t x) { return x >= 'A' && x <= 'Z' ? char16_t(x + 32) : x; };
      same = lower(a) == lower(b);
    }
    if (same) return i;
  }
  // Empty text ends here as well, since no table has an empty key. The message quotes the text as
  // it was entered, before trimming.
  throw EzrError(FvFormat("%s: unbekannter Wert \"%s\".", {ALabel, AText}));
}

TzrProperty ZrChoiceRow(const QString& ACategory, const QString& AKey, const QString& ACaption, int AValue,
                        const TzrChoice* AChoices, int ACount)
{
  QStringList keys, captions;
  for (int i = 0; i < ACount; ++i) {
    keys << QString::fromLatin1(AChoices[i].Key);
    captions << QString::fromUtf8(AChoices[i].Caption);
  }
  // An index outside the table leaves the row's value empty while all options are still offered.
  const QString value = AValue >= 0 && AValue < ACount ? keys[AValue] : QString();
  return TzrProperty::Enum(ACategory, AKey, ACaption, value, keys, captions);
}

// ---- Shape ----

void TzrShapeObject::GetProperties(TzrPropertyList& AList) const
{
  // The inherited rows come first, then the object's own, and the before-print row closes the
  // list. The other two objects keep this order.
  TzrObject::GetProperties(AList);
  AList.push_back(ZrChoiceRow(QStringLiteral("Allgemein"), QStringLiteral("shape"), QStringLiteral("Form"), Kind, kZrShapeKinds));
  AList.push_back(TzrProperty::Color(QStringLiteral("Füllung"), QStringLiteral("fillColor"), QStringLiteral("Füllfarbe"), FillColor));
  const QString frame = QStringLiteral("Rahmen");
  AList.push_back(TzrProperty::Color(frame, QStringLiteral("strokeColor"), QStringLiteral("Farbe"), StrokeColor));
  // The bounds 0 and 20000 are repeated in SetProperty, where they clamp the value; change both
  // places together.
  AList.push_back(TzrProperty::Length(frame, QStringLiteral("strokeWidth"), QStringLiteral("Stärke"), StrokeWidth, 0, 20000));
  AList.push_back(LineStyleRow(frame, QStringLiteral("strokeStyle"), StrokeStyle));
  AddBeforePrintProperty(AList);
}

bool TzrShapeObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // Each reader raises its error before the assignment happens, so a rejected text leaves the
  // field as it was and skips the notification. The labels name the frame in full, as in
  // "Rahmenfarbe", because the row caption "Farbe" relies on its category to be understood. For a
  // key not listed here, the result of TzrObject is returned directly and NotifyChanged isn't
  // called from this method.
  if (AKey == u"shape") Kind = TzrShapeKind(ZrReadChoice(AValue, kZrShapeKinds, QStringLiteral("Form")));
  else if (AKey == u"fillColor") FillColor = ZrReadColor(AValue, QStringLiteral("Füllfarbe"));
  else if (AKey == u"strokeColor") StrokeColor = ZrReadColor(AValue, QStringLiteral("Rahmenfarbe"));
  else if (AKey == u"strokeWidth") StrokeWidth = ReadClamped(AValue, QStringLiteral("Rahmenstärke"), 0, 20000);
  else if (AKey == u"strokeStyle") StrokeStyle = TzrLineStyle(ZrReadChoice(AValue, kLineStyles, QStringLiteral("Rahmenstil")));
  else return TzrObject::SetProperty(AKey, AValue);
  // Reached after every accepted value, even when it equals the old one.
  NotifyChanged();
  return true;
}

QString TzrShapeObject::DisplayText() const
{
  return Name() + QStringLiteral(": ") + CaptionOf(kZrShapeKinds, 12, Kind);
}

// ---- Check box ----

void TzrCheckBoxObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString general = QStringLiteral("Allgemein");
  AList.push_back(TzrProperty::Text(general, QStringLiteral("value"), QStringLiteral("Wert"), Value));
  AList.push_back(ZrChoiceRow(general, QStringLiteral("checkStyle"), QStringLiteral("Zeichen"), CheckStyle, kZrCheckStyles));
  AList.push_back(TzrProperty::Color(general, QStringLiteral("markColor"), QStringLiteral("Zeichenfarbe"), MarkColor));
  AList.push_back(TzrProperty::Color(QStringLiteral("Füllung"), QStringLiteral("fillColor"), QStringLiteral("Hintergrund"), FillColor));
  const QString frame = QStringLiteral("Rahmen");
  AList.push_back(TzrProperty::Color(frame, QStringLiteral("borderColor"), QStringLiteral("Farbe"), BorderColor));
  AList.push_back(TzrProperty::Length(frame, QStringLiteral("borderWidth"), QStringLiteral("Stärke"), BorderWidth, 0, 5000));
  AddBeforePrintProperty(AList);
}

bool TzrCheckBoxObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // The value is kept exactly as given, without trimming or checking, and DisplayText shows it
  // unchanged.
  if (AKey == u"value") Value = AValue;
  else if (AKey == u"checkStyle") CheckStyle = TzrCheckStyle(ZrReadChoice(AValue, kZrCheckStyles, QStringLiteral("Zeichen")));
  else if (AKey == u"markColor") MarkColor = ZrReadColor(AValue, QStringLiteral("Zeichenfarbe"));
  else if (AKey == u"fillColor") FillColor = ZrReadColor(AValue, QStringLiteral("Hintergrund"));
  else if (AKey == u"borderColor") BorderColor = ZrReadColor(AValue, QStringLiteral("Rahmenfarbe"));
  else if (AKey == u"borderWidth") BorderWidth = ReadClamped(AValue, QStringLiteral("Rahmenstärke"), 0, 5000);
  else return TzrObject::SetProperty(AKey, AValue);
  NotifyChanged();
  return true;
}

QString TzrCheckBoxObject::DisplayText() const { return Name() + QStringLiteral(": ") + Value; }

// ---- Barcode ----

void TzrBarcodeObject::GetProperties(TzrPropertyList& AList) const
{
  TzrObject::GetProperties(AList);
  const QString general = QStringLiteral("Allgemein");
  AList.push_back(ZrChoiceRow(general, QStringLiteral("barcodeType"), QStringLiteral("Codeart"), BarcodeType, kZrBarcodeTypes));
  AList.push_back(TzrProperty::Text(general, QStringLiteral("text"), QStringLiteral("Inhalt"), Text));
  // The QR level is listed for every barcode type, so its setting stays visible and is kept when
  // the type changes.
  AList.push_back(ZrChoiceRow(general, QStringLiteral("qrLevel"), QStringLiteral("Fehlerkorrektur (QR)"), QrLevel, kZrQrLevels));
  AList.push_back(TzrProperty::Bool(general, QStringLiteral("showText"), QStringLiteral("Klarschrift"), ShowText));
  AList.push_back(TzrProperty::Bool(general, QStringLiteral("quietZone"), QStringLiteral("Ruhezone"), QuietZone));
  AList.push_back(TzrProperty::Color(general, QStringLiteral("barColor"), QStringLiteral("Strichfarbe"), BarColor));
  AList.push_back(TzrProperty::Color(QStringLiteral("Füllung"), QStringLiteral("fillColor"), QStringLiteral("Hintergrund"), FillColor));
  const QString font = QStringLiteral("Schrift");
  AList.push_back(TzrProperty::Font(font, QStringLiteral("fontFamily"), QStringLiteral("Schriftart"), FontFamily));
  AList.push_back(TzrProperty::Number(font, QStringLiteral("fontSize"), QStringLiteral("Größe"), FontSize, 1, 400, QStringLiteral("pt")));
  AddBeforePrintProperty(AList);
}

bool TzrBarcodeObject::SetProperty(const QString& AKey, const QString& AValue)
{
  // The content isn't checked against the barcode type, so both keys can be set in either order.
  // The font family is trimmed, and the font size is clamped to the bounds its row shows: 0.5
  // becomes 1 and 500 becomes 400.
  if (AKey == u"barcodeType") BarcodeType = TzrBarcodeType(ZrReadChoice(AValue, kZrBarcodeTypes, QStringLiteral("Codeart")));
  else if (AKey == u"text") Text = AValue;
  else if (AKey == u"qrLevel") QrLevel = TzrQrLevel(ZrReadChoice(AValue, kZrQrLevels, QStringLiteral("Fehlerkorrektur")));
  else if (AKey == u"showText") ShowText = ZrReadBool(AValue, QStringLiteral("Klarschrift"));
  else if (AKey == u"quietZone") QuietZone = ZrReadBool(AValue, QStringLiteral("Ruhezone"));
  else if (AKey == u"barColor") BarColor = ZrReadColor(AValue, QStringLiteral("Strichfarbe"));
  else if (AKey == u"fillColor") FillColor = ZrReadColor(AValue, QStringLiteral("Hintergrund"));
  else if (AKey == u"fontFamily") FontFamily = AValue.trimmed();
  else if (AKey == u"fontSize") FontSize = std::clamp(ZrReadNumber(AValue, QStringLiteral("Schriftgröße")), 1.0, 400.0);
  else return TzrObject::SetProperty(AKey, AValue);
  NotifyChanged();
  return true;
}

QString TzrBarcodeObject::DisplayText() const
{
  // With the default settings this gives the name followed by ": EAN-13 4006381333931".
  return Name() + QStringLiteral(": ") + CaptionOf(kZrBarcodeTypes, 9, BarcodeType) + u' ' + Text;
}

// ---- Registry ----

namespace {

// Two parallel lists: the group at an index belongs to the class at the same index. Add is the one
// place that extends them, and it always appends to both.
struct TRegistry {
  std::vector<TzrObjectClass> Classes;
  std::vector<QString> Groups;
};

void Add(TRegistry& ARegistry, TzrObjectClass AClass, const QString& AGroup)
{
  // Leaving before either append keeps the two lists the same length when a class is added twice.
  if (std::find(ARegistry.Classes.begin(), ARegistry.Classes.end(), AClass) != ARegistry.Classes.end()) return;
  ARegistry.Classes.push_back(AClass);
  ARegistry.Groups.push_back(AGroup);
}

// The built-in classes are there from the first use on, in their fixed order.
TRegistry& Registry()
{
  // The static is initialised once, on the first call. The lambda fills a local object and passes
  // it to Add, because calling Registry() from in here would re-enter the unfinished
  // initialisation. For the same reason, ZrDataObjectClasses must not use TzrObjectRegistry.
  static TRegistry registry = [] {
    TRegistry r;
    Add(r, ZrObjectClass<TzrShapeObject>(), QStringLiteral("Formen"));
    Add(r, ZrObjectClass<TzrCheckBoxObject>(), QStringLiteral("Formular"));
    Add(r, ZrObjectClass<TzrBarcodeObject>(), QStringLiteral("Strichcodes"));
    for (TzrObjectClass c : ZrDataObjectClasses()) Add(r, c, QStringLiteral("Daten"));
    return r;
  }();
  return registry;
}

}  // namespace

void TzrObjectRegistry::RegisterClass(TzrObjectClass AClass, const QString& AGroup)
{
  // A null class is ignored, since FindByKey dereferences every entry. Going through Registry()
  // puts the built-in classes in first, so a later registration can't move them or change their
  // groups.
  if (AClass) Add(Registry(), AClass, AGroup);
}

TzrObjectClass TzrObjectRegistry::FindByKey(const QString& AKey)
{
  for (TzrObjectClass c : Registry().Classes) {
    // The comparison is exact, so "Shape" doesn't match "shape", unlike the choice keys above. Add
    // compares classes and not keys, so if two classes share a key, the one registered first is
    // found.
    if (c->TypeKey == AKey) return c;
  }
  return nullptr;
}

bool TzrObjectRegistry::IsRegistered(TzrObjectClass AClass)
{
  const auto& classes = Registry().Classes;
  return std::find(classes.begin(), classes.end(), AClass) != classes.end();
}

// Returns a copy, so a caller can register further classes while going through the result.
std::vector<TzrObjectClass> TzrObjectRegistry::Classes() { return Registry().Classes; }

QString TzrObjectRegistry::GroupOf(TzrObjectClass AClass)
{
  const TRegistry& r = Registry();
  for (size_t i = 0; i < r.Classes.size(); ++i) {
    if (r.Classes[i] == AClass) return r.Groups[i];
  }
  // An unregistered class gives an empty group.
  return {};
}
