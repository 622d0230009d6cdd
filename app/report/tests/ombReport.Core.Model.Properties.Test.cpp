/*
 * Checks how property rows are built for display and how text typed into them is read back. The
 * row makers run under a German and then an English default locale, because Display follows the
 * user's number format while Value keeps a neutral form. The readers run through one table: each
 * case holds a callable, and its result or the message of its exception becomes text and is
 * compared with one expected string. The default locale is state of the whole process, so a scope
 * object sets it and puts the old one back.
 */
#include "app/report/ombReport.Core.Model.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs with the user's number format set to a language, restored afterwards.
class LocaleScope {
public:
  // QLocale() yields the current default, so FOld must be filled in the initialiser list, before
  // the body replaces that default.
  explicit LocaleScope(QLocale::Language ALanguage) : FOld(QLocale()) { QLocale::setDefault(QLocale(ALanguage)); }
  ~LocaleScope() { QLocale::setDefault(FOld); }

private:
  QLocale FOld;
};

TEST(PropertyRows, LengthsAndNumbersShowInTheUsersFormat)
{
  {
    // Ends with the inner block, so the English scope further down starts from the original
    // default.
    LocaleScope german(QLocale::German);
    const TzrProperty l = TzrProperty::Length("Lage", "left", "Links", 12500, 0, 100000);
    EXPECT_EQ(l.Kind, pkLength);
    // Lengths count thousandths of a millimetre: 12500 shows as 12,5 mm, while Value keeps the
    // bare integer.
    EXPECT_EQ(l.Value, "12500");
    EXPECT_EQ(l.Display, "12,5 mm");
    EXPECT_EQ(l.MinValue, 0);
    EXPECT_EQ(l.MaxValue, 100000);
    EXPECT_EQ(TzrProperty::Number("Schrift", "fontSize", "Größe", 10, 1, 500, "pt").Display, "10 pt");
    EXPECT_EQ(TzrProperty::Number("Schrift", "fontSize", "Größe", 12.5, 1, 500, "pt").Value, "12.5");
    EXPECT_EQ(TzrProperty::Number("Schrift", "fontSize", "Größe", 12.5, 1, 500, "pt").Display, "12,5 pt");
    // Display rounds to two decimals, 1.126 to 1,13, and adds no trailing zeros, as "10 pt" above
    // shows.
    EXPECT_EQ(TzrProperty::Number("Schrift", "fontSize", "Größe", 1.126, 1, 500, "pt").Display, "1,13 pt");
    // Digits are not grouped, although German would write 12.345,5, and an empty unit leaves no
    // trailing blank.
    EXPECT_EQ(TzrProperty::Number("Schrift", "scale", "Maß", 12345.5, 0, 1e6, "").Display, "12345,5");
    EXPECT_EQ(TzrProperty::Number("Schrift", "scale", "Maß", 1e20, 0, 1e30, "").Value, "1E20");
    EXPECT_EQ(ZrLengthText(-500), "-0,5 mm");
  }
  LocaleScope english(QLocale::English);
  EXPECT_EQ(TzrProperty::Length("Lage", "left", "Links", 12500, 0, 100000).Display, "12.5 mm");
  EXPECT_EQ(TzrProperty::Number("Schrift", "fontSize", "Größe", 12.5, 1, 500, "pt").Display, "12.5 pt");
}

TEST(PropertyRows, MakersFillOnlyTheirFields)
{
  // The short maker takes neither category nor kind: the row lands in "Allgemein" and is
  // read-only.
  const TzrProperty m = TzrProperty::Make("typeCaption", "Typ", "Text");
  EXPECT_EQ(m.Category, "Allgemein");
  EXPECT_EQ(m.Kind, pkReadOnly);
  EXPECT_EQ(m.Display, "Text");
  EXPECT_TRUE(m.Options.isEmpty());
  const TzrProperty b = TzrProperty::Bool("Allgemein", "visible", "Sichtbar", true);
  EXPECT_EQ(b.Value, "true");
  EXPECT_EQ(b.Display, "Ja");
  EXPECT_EQ(TzrProperty::Bool("Allgemein", "visible", "Sichtbar", false).Display, "Nein");
  const TzrProperty c = TzrProperty::Color("Farbe", "color", "Farbe", 0x80FF0000u);
  EXPECT_EQ(c.Value, "#80FF0000");
  EXPECT_EQ(c.Display, "#80FF0000");
  QStringList keys, captions;
  // Fills two parallel lists; Enum finds the value among the keys and shows the caption at the
  // same index.
  ZrLineStyleOptions(keys, captions);
  ASSERT_EQ(keys.size(), 4);
  const TzrProperty e = TzrProperty::Enum("Rahmen", "lineStyle", "Linienstil", "dash", keys, captions);
  EXPECT_EQ(e.Display, "Gestrichelt");
  EXPECT_EQ(e.Options, keys);
  // The key lookup respects case: "Dash" matches no key, so the raw value is shown instead of a
  // caption.
  EXPECT_EQ(TzrProperty::Enum("Rahmen", "lineStyle", "Linienstil", "Dash", keys, captions).Display, "Dash");
  EXPECT_EQ(TzrProperty::Image("Bild", "picture", "Bild", "", "(keines)").Display, "(keines)");
  EXPECT_EQ(TzrProperty::Dialog("Daten", "highlights", "Hervorhebungen", "[]", "0 Regeln").Kind, pkDialog);
  EXPECT_EQ(TzrProperty::Expression("Daten", "filter", "Filter", "a > 1").Value, "a > 1");
  EXPECT_EQ(TzrProperty::Event("Ereignisse", "onPrint", "Beim Drucken", "Summe").Kind, pkEvent);
  EXPECT_EQ(TzrProperty::Font("Schrift", "fontName", "Schriftart", "Arial").Display, "Arial");
  EXPECT_EQ(TzrProperty::Name("Allgemein", "name", "Name", "Text1").Kind, pkName);
  EXPECT_EQ(TzrProperty::Text("Allgemein", "text", "Text", "x").Kind, pkText);
}

struct TReadCase {
  // Becomes the suffix of the test name, so it must be unique and use only letters, digits and
  // underscores.
  const char* Name;
  std::function<QString()> Read;  // the result as text
  const char* Expected;           // a result, or the whole message
};

class PropertyReaders : public testing::TestWithParam<TReadCase> {};

TEST_P(PropertyReaders, ReadOrNameTheRow)
{
  // A parser that followed this locale would accept "12,5", so the comma cases prove that the
  // readers take only the neutral form.
  LocaleScope german(QLocale::German);
  QString got;
  // Readers refuse input by throwing EzrError; its message takes the place of the result, so good
  // and bad input share one comparison.
  try {
    got = GetParam().Read();
  } catch (const EzrError& e) {
    got = e.Message();
  }
  EXPECT_EQ(got, QString::fromUtf8(GetParam().Expected));
}

QString B(bool A) { return A ? "true" : "false"; }

// The cases fix where blanks are tolerated: lengths, numbers, colours and routine names are
// trimmed, booleans are not. Lengths must be whole numbers, so "1500.0" fails, and "1e999" fails
// because it overflows to infinity. A refused routine name is quoted trimmed, a refused boolean as
// typed. The lower range limit is inclusive: 2000 passes, 0 fails with the limits given in
// millimetres.
INSTANTIATE_TEST_SUITE_P(
    Model, PropertyReaders,
    testing::Values(
        TReadCase{"LengthWithBlanks", [] { return QString::number(ZrReadLength(" 1500 ", "Breite")); }, "1500"},
        TReadCase{"LengthComma", [] { return QString::number(ZrReadLength("1,5", "Breite")); },
                  "Breite: \"1,5\" ist keine gültige Länge."},
        TReadCase{"LengthPoint", [] { return QString::number(ZrReadLength("1500.0", "Breite")); },
                  "Breite: \"1500.0\" ist keine gültige Länge."},
        TReadCase{"NumberPoint", [] { return QString::number(ZrReadNumber("12.5", "Größe")); }, "12.5"},
        TReadCase{"NumberExponent", [] { return QString::number(ZrReadNumber(" 1e3", "Größe")); }, "1000"},
        TReadCase{"NumberComma", [] { return QString::number(ZrReadNumber("12,5", "Größe")); },
                  "Größe: \"12,5\" ist keine gültige Zahl."},
        TReadCase{"NumberInfinite", [] { return QString::number(ZrReadNumber("1e999", "Größe")); },
                  "Größe: \"1e999\" ist keine gültige Zahl."},
        TReadCase{"BoolUpper", [] { return B(ZrReadBool("TRUE", "Sichtbar")); }, "true"},
        TReadCase{"BoolMixed", [] { return B(ZrReadBool("False", "Sichtbar")); }, "false"},
        TReadCase{"BoolJa", [] { return B(ZrReadBool("Ja", "Sichtbar")); }, "Sichtbar: \"Ja\" ist kein Ja/Nein-Wert."},
        TReadCase{"BoolOne", [] { return B(ZrReadBool("1", "Sichtbar")); }, "Sichtbar: \"1\" ist kein Ja/Nein-Wert."},
        TReadCase{"BoolBlank", [] { return B(ZrReadBool(" true", "Sichtbar")); },
                  "Sichtbar: \" true\" ist kein Ja/Nein-Wert."},
        TReadCase{"Color", [] { return ZrColorToText(ZrReadColor(" #ff00ff00 ", "Farbe")); }, "#FF00FF00"},
        TReadCase{"ColorShort", [] { return ZrColorToText(ZrReadColor("#FFF", "Farbe")); },
                  "Farbe: \"#FFF\" ist keine gültige Farbe (#AARRGGBB)."},
        TReadCase{"LineStyle", [] { return ZrLineStyleKey(ZrReadLineStyle("dot", "Linie")); }, "dot"},
        TReadCase{"LineStyleUnknown", [] { return ZrLineStyleKey(ZrReadLineStyle("wavy", "Linie")); },
                  "Linie: unbekannter Linienstil \"wavy\"."},
        TReadCase{"RoutineBlanks", [] { return ZrReadRoutineName("   ", "Beim Drucken"); }, ""},
        TReadCase{"RoutineTrimmed", [] { return ZrReadRoutineName(" Summe_1 ", "Beim Drucken"); }, "Summe_1"},
        TReadCase{"RoutineUmlaut", [] { return ZrReadRoutineName("_Größe2", "Beim Drucken"); }, "_Größe2"},
        TReadCase{"RoutineDigitFirst", [] { return ZrReadRoutineName(" 1abc", "Beim Drucken"); },
                  "Beim Drucken: \"1abc\" ist kein gültiger Routinenname."},
        TReadCase{"RoutineDash", [] { return ZrReadRoutineName("a-b", "Beim Drucken"); },
                  "Beim Drucken: \"a-b\" ist kein gültiger Routinenname."},
        TReadCase{"RangeInside", [] { return QString::number(ZrCheckRange(2000, 2000, 5000000, "Bandhöhe")); }, "2000"},
        TReadCase{"RangeBelow", [] { return QString::number(ZrCheckRange(0, 2000, 5000000, "Bandhöhe")); },
                  "Bandhöhe: erlaubt sind 2,0 mm bis 5000,0 mm."}),
    [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
