// Identifier, address, unit, currency and document-type finders of the invoice capture.

#include "einvoice/model/ombEInvoice.Countries.h"
#include "einvoice/model/ombEInvoice.Parse.h"
#include "platform/regex/FvRegex.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Every match of ARe in AText replaced by nothing.
QString RemoveAll(const TFvRegex& ARe, const QString& AText)
{
  // The matches come from the unchanged AText, so their Start positions stay valid while the
  // result is put together from the gaps between them. Cutting out of the string during the loop
  // would shift each later match.
  const std::vector<TFvRegexMatch> all = ARe.MatchAll(AText);
  if (all.empty()) return AText;
  QString out;
  out.reserve(AText.size());
  qsizetype at = 0;
  for (const TFvRegexMatch& m : all) {
    out += QStringView(AText).mid(at, m.Start - at);
    at = m.Start + m.Length;
  }
  out += QStringView(AText).mid(at);
  return out;
}

// AText is taken by value because remove works in place. Tabs and line breaks go as well as
// blanks, so an IBAN broken over two lines still becomes one compact string.
QString WithoutBlanks(QString AText)
{
  AText.remove(QRegularExpression(u"\\s"_s));
  return AText;
}

// AOut is written only when ARe matches, so callers clear it first to return an empty string on
// failure. Group 0 stands for the whole match.
bool Captured(const TFvRegex& ARe, const QString& AText, int AGroup, QString& AOut)
{
  TFvRegexMatch m;
  if (!ARe.Match(AText, &m)) return false;
  AOut = m.Captured(AGroup);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Identifiers

FV_REGEX(ReDigitSeparator, u"(?<=\\d)[ .\\-](?=\\d)")
FV_REGEX(RePrefix3Separator, u"(?<=\\b[A-Z]{3})[ .\\-]+(?=\\d)")
FV_REGEX(RePrefix2Separator, u"(?<=\\b[A-Z]{2})[ .\\-]+(?=\\d)")
FV_REGEX(ReVatId, u"\\b(ATU\\d{8}|BE0?\\d{9,10}|BG\\d{9,10}|CY\\d{8}[A-Z]|CZ\\d{8,10}|DE\\d{9}|DK\\d{8}|EE\\d{9}|EL\\d{9}|"
               u"ES[A-Z0-9]\\d{7}[A-Z0-9]|FI\\d{8}|FR[A-Z0-9]{2}\\d{9}|HR\\d{11}|HU\\d{8}|IE\\d{7}[A-Z]{1,2}|IT\\d{11}|"
               u"LT\\d{9,12}|LU\\d{8}|LV\\d{11}|MT\\d{8}|NL\\d{9}B\\d{2}|PL\\d{10}|PT\\d{9}|RO\\d{2,10}|SE\\d{12}|SI\\d{8}|"
               u"SK\\d{10}|GB\\d{9}(\\d{3})?|CHE\\d{9}(MWST|TVA|IVA)?|XI\\d{9})\\b")
FV_REGEX(ReIban, u"\\b[A-Z]{2}\\s?\\d{2}(?:\\s?[A-Z0-9]{4}){2,7}(?:\\s?[A-Z0-9]{1,4})?\\b")
FV_REGEX(ReBicLabelled, u"(?i)\\b(?:BIC|SWIFT)(?:[\\s/-]*(?:BIC|SWIFT|Code))?\\s*[:.]?\\s*"
                     u"([A-Za-z]{4}\\s?[A-Za-z]{2}\\s?[A-Za-z0-9]{2}(?:\\s?[A-Za-z0-9]{3})?)\\b")
FV_REGEX(ReBicBare, u"\\b([A-Z]{4})\\s?([A-Z]{2})\\s?([A-Z0-9]{2})(?:\\s?([A-Z0-9]{3}))?\\b")
FV_REGEX(ReEmail, u"[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}")
FV_REGEX(ReTaxNumber, u"\\b(\\d{2,3}/\\d{3,4}/\\d{4,5}|\\d{3}/\\d{3}/\\d{5}|\\d{10,13})\\b")

bool Luhn(QStringView ADigits)
{
  // Runs from the right so that the last digit, the check digit, is counted once and each second
  // digit before it is doubled. Taking 9 off a two-digit product equals adding its digits: 7
  // doubled is 14, which counts as 5. The caller must pass digits only, since characters are not
  // tested here.
  int sum = 0;
  bool twice = false;
  for (qsizetype i = ADigits.size() - 1; i >= 0; --i) {
    int d = ADigits[i].unicode() - u'0';
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

// Reads one digit for each weight from the left and ignores what follows, so a shorter weight list
// leaves the check digit out of the sum. ADigits must hold at least as many digits as there are
// weights; the callers test the length first.
int Weighted(QStringView ADigits, std::initializer_list<int> AWeights)
{
  int sum = 0, i = 0;
  for (const int w : AWeights) sum += w * (ADigits[i++].unicode() - u'0');
  return sum;
}

}  // namespace

// Separators are removed before the search because ReVatId allows none. "DE 123 456 788" first
// becomes "DE 123456788", as blanks between digits go, and then "DE123456788", as the gap after
// the two-letter prefix goes. The three-letter pass does the same for "ATU" and "CHE". The number
// is only matched by its shape; its check digits are the business of EiVatIdCheckOk.
bool EiFindVatId(const QString& AText, QString& AVatId)
{
  AVatId.clear();
  QString text = RemoveAll(ReDigitSeparator(), AText);
  text = RemoveAll(RePrefix3Separator(), text);
  text = RemoveAll(RePrefix2Separator(), text);
  return Captured(ReVatId(), text, 1, AVatId);
}

// False means that a check digit rule was applied and failed. True also covers numbers that no
// rule here can judge: very short ones, ones with letters after the country, and countries or
// lengths without a branch below. The number must come without separators, as EiFindVatId delivers
// it.
bool EiVatIdCheckOk(const QString& AVatId)
{
  if (AVatId.size() <= 3) return true;
  const QString country = AVatId.left(2);
  QString number = AVatId.mid(2);
  // Austrian numbers carry a "U" after the country code; it has to go before the digit test below,
  // which would otherwise end with true and skip the Austrian rule.
  if (country == u"AT"_s) number = number.mid(1);
  for (const QChar c : number)
    if (c < u'0' || c > u'9') return true;
  // Holds number by reference, so it sees later changes to it, whereas n keeps the length from
  // before. The index is not checked; each branch fixes n before it reads digits.
  const auto digit = [&](qsizetype I) { return number[I].unicode() - u'0'; };
  const qsizetype n = number.size();
  if (country == u"DE"_s && n == 9) {
    // ISO 7064 MOD 11,10 over the first eight digits. A sum ending in 0 counts as 10, which keeps
    // p between 1 and 10. For 123456788 p runs 2, 8, 2, 1, 1, 3, 9, 3, and 11 - 3 gives the check
    // digit 8. With p equal to 1 the difference would be 10, which is no single digit, so 0 is
    // expected then.
    int p = 10;
    for (int i = 0; i < 8; ++i) {
      int s = (p + digit(i)) % 10;
      if (s == 0) s = 10;
      p = 2 * s % 11;
    }
    return (p == 1 ? 0 : 11 - p) == digit(8);
  }
  if (country == u"AT"_s && n == 8) {
    // Each second digit is doubled and its product reduced to its digit sum, then the constant 4
    // is added. For 12345675 the sum is 1+4+3+8+5+3+7 = 31; 35 ends in 5, and 10 - 5 gives the
    // check digit 5. The outer remainder turns a result of 10 into 0.
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
      if (i % 2 == 0) sum += digit(i);
      else {
        const int t = 2 * digit(i);
        sum += t / 10 + t % 10;
      }
    }
    return (10 - (sum + 4) % 10) % 10 == digit(7);
  }
  if (country == u"BE"_s && (n == 9 || n == 10)) {
    // A nine-digit number is the ten-digit form without its leading zero; with the zero put back,
    // the check digits sit at positions 8 and 9 for both. Example: 01234567 leaves 48 on division
    // by 97, so the last two digits must be 49. A remainder of 0 asks for 97, not 00.
    if (n == 9) number.prepend(u'0');
    return 97 - number.left(8).toLongLong() % 97 == number.mid(8, 2).toLongLong();
  }
  if (country == u"IT"_s && n == 11) return Luhn(number);
  // Here the check digit takes part with weight 1, so the complete sum must divide by 11. The
  // Finnish and Polish rules below leave it out and compare it with the remainder instead.
  if (country == u"DK"_s && n == 8) return Weighted(number, {2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
  if (country == u"FI"_s && n == 8) {
    // The check digit is 11 minus the remainder, so a remainder of 1 would need the digit 10 and
    // no such number exists. For 1234567 the sum is 153, the remainder 10 and the check digit 1.
    const int r = Weighted(number, {7, 9, 10, 5, 8, 4, 2}) % 11;
    if (r == 1) return false;
    return (r == 0 ? 0 : 11 - r) == digit(7);
  }
  if (country == u"PL"_s && n == 10) {
    // The remainder itself is the check digit, and a remainder of 10 fits no digit. The digits
    // 123456789 give the sum 230 and so the remainder 10: no tenth digit makes them valid.
    const int r = Weighted(number, {6, 5, 7, 2, 3, 4, 5, 6, 7}) % 11;
    return r != 10 && r == digit(9);
  }
  // The first ten digits carry their own Luhn check digit; the two after them are not part of that
  // sum and are accepted only as "01".
  if (country == u"SE"_s && n == 12) return Luhn(QStringView(number).left(10)) && number.mid(10) == u"01"_s;
  return true;
}

bool EiIbanCheckOk(const QString& AIban)
{
  // Expects the compact upper-case form: a blank or a lower-case letter makes the result false.
  // The length test is needed because ReIban also matches shorter strings, from twelve characters
  // on.
  if (AIban.size() < 15 || AIban.size() > 34) return false;
  // The check of ISO 7064 MOD 97-10: country and check digits move to the end, and the number so
  // formed must leave the remainder 1.
  const QString moved = AIban.mid(4) + AIban.left(4);
  int r = 0;
  // The remainder is taken at each character, so the number of up to 68 digits never has to be
  // held; the largest step is 100 * 96 + 35. A letter stands for two decimal digits, A for 10 up
  // to Z for 35, and therefore shifts by 100 where a digit shifts by 10.
  for (const QChar ch : moved) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') r = (10 * r + (c - u'0')) % 97;
    else if (c >= u'A' && c <= u'Z') r = (100 * r + (c - 55)) % 97;
    else return false;
  }
  return r == 1;
}

bool EiFindIban(const QString& AText, QString& AIban)
{
  AIban.clear();
  // Matches are cut from upper, not from AText: upper-casing can change the length ("ß" becomes
  // "SS"), so the positions hold for upper alone. A candidate that fails the checksum is passed
  // over and the next one tried, since other letter and digit groups have the same shape.
  const QString upper = QLocale().toUpper(AText);
  for (const TFvRegexMatch& m : ReIban().MatchAll(upper)) {
    const QString compact = WithoutBlanks(upper.mid(m.Start, m.Length));
    if (EiIbanCheckOk(compact)) {
      AIban = compact;
      return true;
    }
  }
  return false;
}

bool EiFindBic(const QString& AText, QString& ABic)
{
  ABic.clear();
  TFvRegexMatch m;
  // A labelled BIC is preferred, and next to its label it may be written in lower case or with
  // blanks. Characters 5 and 6 must be a known country. If the first labelled match fails this,
  // the search goes on with the unlabelled pattern.
  if (ReBicLabelled().Match(AText, &m)) {
    const QString bic = WithoutBlanks(m.Captured(1)).toUpper();
    if ((bic.size() == 8 || bic.size() == 11) && EiCountryIndex(0, bic.mid(4, 2)) >= 0) {
      ABic = bic;
      return true;
    }
  }
  // Without a label, words in capitals of eight or eleven letters have the same shape, so the
  // country letters in group 2 decide whether a match counts. The result is joined from the
  // groups, which drops the blanks between them; the last group, the branch, is optional.
  for (const TFvRegexMatch& b : ReBicBare().MatchAll(AText)) {
    const QString country = b.Group(AText, 2);
    if (EiCountryIndex(0, country) < 0) continue;
    ABic = b.Group(AText, 1) + country + b.Group(AText, 3) + b.Group(AText, 4);
    return true;
  }
  return false;
}

bool EiFindEmail(const QString& AText, QString& AEmail)
{
  AEmail.clear();
  return Captured(ReEmail(), AText, 0, AEmail);
}

// The first number of the right shape wins: three groups joined by slashes, such as 12/345/67890,
// or 10 to 13 digits in a row. No checksum is applied.
bool EiFindTaxNumber(const QString& AText, QString& ATaxNumber)
{
  ATaxNumber.clear();
  return Captured(ReTaxNumber(), AText, 1, ATaxNumber);
}

// ---------------------------------------------------------------------------------------------
// Addresses and countries

namespace {

#include "einvoice/model/ombEInvoice.CountryNames.inc"

// Name is compared exactly, so it must be written as the lookup delivers its key: in the form of
// EiNormalizeLabel for the two name lists ("oesterreich", not "Österreich"), in capitals for
// kShortCodes. Both pointers refer to string literals and need no release.
struct TNamePair {
  const char16_t* Name;
  const char16_t* Code;
};

constexpr TNamePair kFirstNames[] = {
  {u"deutschland", u"DE"}, {u"germany", u"DE"}, {u"oesterreich", u"AT"}, {u"austria", u"AT"}, {u"schweiz", u"CH"},
  {u"switzerland", u"CH"}, {u"suisse", u"CH"}, {u"frankreich", u"FR"}, {u"france", u"FR"}, {u"italien", u"IT"},
  {u"italy", u"IT"}, {u"italia", u"IT"}, {u"niederlande", u"NL"}, {u"netherlands", u"NL"}, {u"nederland", u"NL"},
  {u"belgien", u"BE"}, {u"belgium", u"BE"}, {u"spanien", u"ES"}, {u"spain", u"ES"}, {u"polen", u"PL"}, {u"poland", u"PL"}};
constexpr TNamePair kSecondNames[] = {
  {u"luxemburg", u"LU"}, {u"luxembourg", u"LU"}, {u"daenemark", u"DK"}, {u"denmark", u"DK"}, {u"schweden", u"SE"},
  {u"sweden", u"SE"}, {u"norwegen", u"NO"}, {u"norway", u"NO"}, {u"finnland", u"FI"}, {u"finland", u"FI"},
  {u"tschechien", u"CZ"}, {u"czech republic", u"CZ"}, {u"ungarn", u"HU"}, {u"hungary", u"HU"}, {u"portugal", u"PT"},
  {u"irland", u"IE"}, {u"ireland", u"IE"}, {u"united kingdom", u"GB"}, {u"great britain", u"GB"},
  {u"vereinigtes koenigreich", u"GB"}};
// One-letter and three-letter codes must be listed to be understood. A two-letter code needs an
// entry only where the result differs from it, as "UK" gives "GB"; others pass through
// EiCountryOfShortCode unchanged.
constexpr TNamePair kShortCodes[] = {
  {u"D", u"DE"}, {u"DEU", u"DE"}, {u"A", u"AT"}, {u"AUT", u"AT"}, {u"CH", u"CH"}, {u"CHE", u"CH"}, {u"F", u"FR"},
  {u"FRA", u"FR"}, {u"I", u"IT"}, {u"ITA", u"IT"}, {u"B", u"BE"}, {u"BEL", u"BE"}, {u"L", u"LU"}, {u"LUX", u"LU"},
  {u"NL", u"NL"}, {u"NLD", u"NL"}, {u"E", u"ES"}, {u"ESP", u"ES"}, {u"P", u"PT"}, {u"PRT", u"PT"}, {u"DK", u"DK"},
  {u"DNK", u"DK"}, {u"S", u"SE"}, {u"SWE", u"SE"}, {u"N", u"NO"}, {u"NOR", u"NO"}, {u"FIN", u"FI"}, {u"PL", u"PL"},
  {u"POL", u"PL"}, {u"CZ", u"CZ"}, {u"CZE", u"CZ"}, {u"SK", u"SK"}, {u"SVK", u"SK"}, {u"H", u"HU"}, {u"HUN", u"HU"},
  {u"GB", u"GB"}, {u"UK", u"GB"}, {u"GBR", u"GB"}, {u"IRL", u"IE"}, {u"IE", u"IE"}, {u"SLO", u"SI"}, {u"SVN", u"SI"},
  {u"HR", u"HR"}, {u"HRV", u"HR"}, {u"RO", u"RO"}, {u"ROU", u"RO"}, {u"BG", u"BG"}, {u"EST", u"EE"}, {u"GR", u"GR"}};

// A linear search in which the first equal entry wins. The empty string means "not found", and the
// callers use it to go on to their next source.
template <size_t N>
QString FindPair(const TNamePair (&AList)[N], QStringView AKey)
{
  for (const TNamePair& p : AList)
    if (AKey == QStringView(p.Name)) return QString::fromUtf16(p.Code);
  return {};
}

// Built once (a function-local static is initialised once even under concurrent first calls).
const QHash<QString, QString>& CountryNames()
{
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> out;
    // The definition is a list of groups split by "||", each made of a code, an equals sign and
    // names split by "|". A group without an equals sign, or with less than two characters before
    // it, is skipped.
    for (const QString& group : QString::fromUtf16(kCountryNameDefinition).split(u"||"_s)) {
      const qsizetype eq = group.indexOf(u'=');
      if (eq <= 1) continue;
      const QString code = group.left(eq);
      for (const QString& name : group.mid(eq + 1).split(u'|')) {
        if (name.trimmed().isEmpty()) continue;
        // Keys are stored in the normal form, so EiCountryNameLookup must be asked with a name
        // normalized the same way. A name that occurs twice keeps the code of its last group.
        out.insert(EiNormalizeLabel(name, false), code);
      }
    }
    return out;
  }();
  return names;
}

// RePostPrefix reads just the country letters before a postcode. The patterns from ReEircode to
// RePostBritishAlone, except ReDialPrefix, are tied to both ends of the line and so accept a line
// that holds nothing but postcode and city. RePostInText is not, and finds the pair inside longer
// text. Postcode and city change places between the patterns, so each call must pass the group
// numbers that fit its pattern.
FV_REGEX(RePostPrefix, u"^([A-Z]{1,3})[- ](\\d{4,5})\\s+\\S")
FV_REGEX(ReEircode, u"^(?:([\\p{L}][\\p{L} .\\-]{1,40}?(?:\\s\\d{1,2})?)[,]?\\s+)?((?:[AC-FHKNPRTV-Y]\\d{2}|D6W)\\s?[0-9AC-FHKNPRTV-Y]{4})$")
// A Dutch city may open with "'s-" ("'s-Hertogenbosch"); a Czech one ends with its district
// number ("Praha 13").
FV_REGEX(RePostLettered, u"^(\\d{4}\\s?[A-Z]{2}|\\d{2}-\\d{3}|\\d{4}-\\d{3}|\\d{3}\\s\\d{2})\\s+"
                        u"((?:['\\x{2019}][sS]-)?[\\p{L}][\\p{L} .\\-/()\\x{2019}']{1,60}(?:\\s\\d{1,2})?)$")
FV_REGEX(RePostUs, u"^([\\p{L}][\\p{L} .\\-/()\\x{2019}']{1,60}),?\\s+([A-Z]{2})\\s+(\\d{5}(?:-\\d{4})?)$")
FV_REGEX(ReDialPrefix, u"\\(\\+\\d{1,3}\\)")
FV_REGEX(ReCityFirst, u"^([\\p{L}][\\p{L} .\\-/()\\x{2019}']{1,60})\\s+(\\d{4,5})$")
FV_REGEX(RePostContinental, u"^(?:[A-Z]{1,3}(?:-\\s?|\\s))?(\\d{4,5})\\s+"
                           u"((?:['\\x{2019}][sS]-)?[\\p{L}][\\p{L} .\\-/()\\x{2019}']{1,60}(?:\\s\\d{1,2})?)$")
FV_REGEX(RePostBritish, u"^([\\p{L}][\\p{L} .\\-]{1,40}?)[,]?\\s+([A-Z]{1,2}\\d[A-Z\\d]?\\s*\\d[A-Z]{2})$")
FV_REGEX(RePostBritishAlone, u"^()([A-Z]{1,2}\\d[A-Z\\d]?\\s\\d[A-Z]{2})$")
FV_REGEX(RePostInText, u"(?:^|[,;\u00B7\u2022|]\\s*|\\s-\\s|\\s)(?:[A-Z]{1,3}[- ])?(\\d{4,5})\\s+"
                    u"([A-Za-z\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF][A-Za-z\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF.\\-/]*"
                    u"(?:\\s+[A-Za-z\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF.\\-/()]+){0,2})")
FV_REGEX(ReCityStop, u"^(tel|telefon|fax|e|email|mail|www|internet|iban|bic|ust|steuernr|eg|gmbh|ag|kg|ohg|bank|sparkasse|"
                  u"volksbank|raiffeisenbank|dresdner|deutsche|commerzbank|sitz|handelsregister|amtsgericht|"
                  u"geschaeftsfuehrer|inhaber)$")
FV_REGEX(ReCityNotCity, u"^(i\\.?\\s?Br\\.?|am|an|im)$")
FV_REGEX(ReLineBullet, u"[\u00B7\u2022|]")
FV_REGEX(ReStreetGerman, u"[a-z]{2,}(strasse|str|weg|platz|gasse|allee|ring|damm|ufer|chaussee|promenade|markt|steig|pfad|hof|graben|berg|tal)\\b")
// A house number or a range of them; the normal form has made "2-8" and "12/14" "2 8" and "12 14".
FV_REGEX(ReStreetHouseEnd, u"\\s\\d{1,4}[a-z]?(\\s*[-/\\s]\\s*\\d{1,4}[a-z]?)?$")
FV_REGEX(ReStreetPreposition, u"^(am|an der|an dem|im|in der|zum|zur|auf dem|auf der|unter den|hinter dem|vor dem)\\s+[a-z]+.*\\s\\d{1,4}[a-z]?$")
FV_REGEX(ReStreetEnglish, u"^(\\d{1,5}[a-z]?|one|two|three|four|five|six|seven|eight|nine|ten)\\s+[a-z][a-z .]*\\s(street|road|avenue|lane|"
                       u"drive|boulevard|square|st|rd|ave|blvd|ln|dr|way|court|ct|place|pl|terrace|gardens|crescent|close|row|"
                       u"quay|park|parade|walk|hill|green|mews)$")
FV_REGEX(ReStreetFrench, u"^\\d{1,4}\\s?(bis|ter)?,?\\s+(rue|avenue|boulevard|bd|place|chemin|allee|impasse|quai)\\s")
// The street word first and the number last, also in French as Belgium writes it: "Rue de la Loi 16".
FV_REGEX(ReStreetSouthern, u"^(via|viale|piazza|corso|calle|avenida|av|plaza|rua|largo|carrer|ulica|ul|straat|laan|plein|weg|gracht|"
                        u"rue|avenue|boulevard|chaussee|chemin|impasse|quai)\\s+.*\\d")
FV_REGEX(ReStreetNorthern, u"[a-z]{2,}(straat|laan|plein|gracht|kade|vej|gade|gatan|vagen|vaegen|katu|tie|gatve|iela|utca|ulice)\\s+\\d")
FV_REGEX(ReStreetPostBox, u"^(postfach|po box|p o box)\\s*\\d")
FV_REGEX(ReStreetNumber, u"^[a-z][a-z]+( [a-z]+){0,2}\\s\\d{1,4}[a-z]?(\\s*[-/\\s]\\s*\\d{1,4}[a-z]?)?$")
FV_REGEX(ReStreetNumberLabel, u"^(zahlungsart|zahlung|menge|anzahl|seite|page|pos|position|nr|nummer|tel|fax|kunde|konto|steuer|ust|"
                           u"mwst|vat|tax|total|summe|betrag|amount|invoice|rechnung|datum|date|art|code|iban|bic)\\b")

bool TakePair(const TFvRegex& ARe, const QString& ALine, int APostGroup, int ACityGroup, QString& APostCode, QString& ACity)
{
  // The outputs are written only on a match, so a failed attempt leaves them ready for the next
  // pattern.
  TFvRegexMatch m;
  if (!ARe.Match(ALine, &m)) return false;
  APostCode = m.Captured(APostGroup);
  ACity = m.Captured(ACityGroup).trimmed();
  return true;
}

}  // namespace

// The name must already be in the form of EiNormalizeLabel; an unknown name gives the empty
// string.
QString EiCountryNameLookup(const QString& ANormalizedName) { return CountryNames().value(ANormalizedName); }

QString EiCountryOfShortCode(const QString& ACode)
{
  // The table decides first: "D" gives "DE". A two-letter code that is not listed is returned as
  // it is, without a test that the country exists, while an unlisted code of one or three letters
  // gives the empty string.
  const QString code = ACode.trimmed().toUpper();
  if (code.isEmpty() || code.size() > 3) return {};
  for (const QChar c : code)
    if (!c.isLetter()) return {};
  const QString hit = FindPair(kShortCodes, code);
  if (!hit.isEmpty()) return hit;
  return code.size() == 2 ? code : QString();
}

QString EiCountryCodeOfName(const QString& AName)
{
  // The two short lists come before the large name table and so win where both know a name. Short
  // codes come last and are read from AName itself, because a text such as "D" or "AUT" is a code
  // and not a name.
  const QString n = EiNormalizeLabel(AName, false);
  if (n.isEmpty()) return {};
  QString code = FindPair(kFirstNames, n);
  if (code.isEmpty()) code = FindPair(kSecondNames, n);
  if (code.isEmpty()) code = EiCountryNameLookup(n);
  if (!code.isEmpty()) return code;
  if (n == u"usa"_s || n == u"united states"_s || n == u"united states of america"_s) return u"US"_s;
  if (n == u"uk"_s || n == u"england"_s) return u"GB"_s;
  return EiCountryOfShortCode(AName.trimmed());
}

QString EiCountryOfPostCodePrefix(const QString& ALine)
{
  // The letters must stand directly before a postcode of four or five digits with text after it:
  // "A-1010 Wien" gives "AT". A line without such a prefix gives the empty string.
  TFvRegexMatch m;
  if (!RePostPrefix().Match(ALine.trimmed(), &m)) return {};
  return EiCountryOfShortCode(m.Captured(1));
}

bool EiParsePostCodeCity(const QString& ALine, QString& APostCode, QString& ACity)
{
  APostCode.clear();
  ACity.clear();
  QString line = ALine.trimmed();
  // The city is optional in this pattern, so a line with just an Eircode succeeds with an empty
  // ACity. The callers must expect that.
  if (TakePair(ReEircode(), line, 2, 1, APostCode, ACity)) {
    APostCode = APostCode.toUpper();
    return true;
  }
  // Has to run before RePostContinental, which would also accept "1012 AB Amsterdam" but take
  // "1012" as the postcode and "AB Amsterdam" as the city.
  if (TakePair(RePostLettered(), line, 1, 2, APostCode, ACity)) return true;
  TFvRegexMatch m;
  // The state stays with the city, as there is no output for it: "Springfield, IL 62704" gives the
  // postcode "62704" and the city "Springfield, IL".
  if (RePostUs().Match(line, &m)) {
    APostCode = m.Captured(3);
    ACity = m.Captured(1).trimmed() + u", "_s + m.Captured(2);
    return true;
  }
  // Dialling prefixes and country words out; only a changed line may put the city first.
  QString cleaned = line;
  bool changed = false;
  const std::vector<TFvRegexMatch> dials = ReDialPrefix().MatchAll(cleaned);
  // Goes from the last match to the first, so that a replacement does not move the positions still
  // to be used. A blank is put in so that the words on both sides do not grow together.
  for (auto it = dials.rbegin(); it != dials.rend(); ++it) {
    cleaned.replace(it->Start, it->Length, u" "_s);
    changed = true;
  }
  QStringList kept;
  const QStringList words = cleaned.split(u' ', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < words.size(); ++i) {
    // The first word is kept even if it names a country. Example: "Berlin 10115 Germany" loses its
    // last word, which sets changed and lets ReCityFirst read "Berlin 10115".
    if (i > 0 && !EiCountryNameLookup(EiNormalizeLabel(words[i], false)).isEmpty()) {
      changed = true;
      continue;
    }
    kept << words[i];
  }
  cleaned = kept.join(u' ');
  if (changed) {
    // City before postcode is accepted only here because a street with a long house number, such
    // as "Musterweg 1234", has the same shape.
    if (ReCityFirst().Match(cleaned, &m) && !m.Captured(1).contains(u':')) {
      APostCode = m.Captured(2);
      ACity = m.Captured(1).trimmed();
      return true;
    }
    line = cleaned;
  }
  if (TakePair(RePostContinental(), line, 1, 2, APostCode, ACity)) return true;
  if (TakePair(RePostBritish(), line, 2, 1, APostCode, ACity)) return true;
  // Group 1 of this pattern is an empty pair of brackets, so a line with nothing but a British
  // postcode succeeds with an empty city.
  if (TakePair(RePostBritishAlone(), line, 2, 1, APostCode, ACity)) return true;
  APostCode.clear();
  ACity.clear();
  return false;
}

bool EiFindPostCodeCity(const QString& AText, QString& APostCode, QString& ACity)
{
  // The strict reading of the whole text comes first. When it fails it leaves both outputs empty,
  // and they stay so unless the search below finds a pair.
  if (EiParsePostCodeCity(AText, APostCode, ACity)) return true;
  for (const TFvRegexMatch& m : RePostInText().MatchAll(AText)) {
    QStringList kept;
    // The pattern may take up to three words as the city, so the words are cut at the first one
    // that starts something else: in "10115 Berlin Tel 030" it takes "Berlin Tel", and "Tel" ends
    // the city. If the first word is already such a word, nothing is left and the next match is
    // tried.
    for (const QString& word : m.Group(AText, 2).trimmed().split(u' ', Qt::SkipEmptyParts)) {
      if (ReCityStop().Contains(EiNormalizeLabel(word, false))) break;
      kept << word;
    }
    QString city = kept.join(u' ');
    while (!city.isEmpty() && QStringView(u",;.- ").contains(city.back())) city.chop(1);
    // A lone "am" or "im" is only the start of an addition to a name, so a number followed by it
    // is not taken as postcode and city.
    if (city.isEmpty() || ReCityNotCity().Contains(city)) continue;
    APostCode = m.Group(AText, 1);
    ACity = city;
    return true;
  }
  return false;
}

// Accents folded: "Jeremiášova 1422", "Bjerkåsholmen 125" are streets as "Hauptstraße 5" is.
bool EiLooksLikeStreet(const QString& ALine)
{
  // A colon or a bullet marks a labelled value or several entries on one line, not a street alone.
  if (ALine.contains(u':') || ReLineBullet().Contains(ALine)) return false;
  const QString n = EiNormalizeLabel(ALine, true);
  if (n.size() > 60) return false;
  // For German the ending of the word is not enough, since a town such as "Freiberg" also ends in
  // "berg"; a house number at the end of the line is required too. The other patterns bring their
  // own number or street word. All of them are written for the folded lower-case form in n.
  return (ReStreetGerman().Contains(n) && ReStreetHouseEnd().Contains(n)) || ReStreetPreposition().Contains(n) ||
         ReStreetEnglish().Contains(n) || ReStreetFrench().Contains(n) || ReStreetSouthern().Contains(n) ||
         ReStreetNorthern().Contains(n) || ReStreetPostBox().Contains(n);
}

// A weaker test than EiLooksLikeStreet: one to three words and a number are enough, so "Oberdorf
// 12" passes without a street word. "Seite 3" has the same shape, which is why lines opening with
// a usual label word are excluded.
bool EiLooksLikeStreetNumber(const QString& ALine)
{
  if (ALine.contains(u':') || ReLineBullet().Contains(ALine)) return false;
  const QString n = EiNormalizeLabel(ALine, true);
  return ReStreetNumber().Contains(n) && !ReStreetNumberLabel().Contains(n);
}

// ---------------------------------------------------------------------------------------------
// Units, currencies, document types, text repair

namespace {

// Words does not own its strings but refers to an array made by the braces. That array lives as
// long as the object it initialises, here the static table in UnitLists.
struct TUnitList {
  const char16_t* Code;
  std::initializer_list<const char16_t*> Words;
};

// The size in the type must follow the number of entries when a unit is added. A word should stand
// in one list only, as EiUnitCode returns the code of the first list that has it.
const std::array<TUnitList, 24>& UnitLists()
{
  static const std::array<TUnitList, 24> lists = {{
    {u"C62", {u"stk", u"stck", u"stueck", u"st", u"pcs", u"pc", u"pce", u"piece", u"pieces", u"ea", u"each", u"units",
              u"unit", u"c62", u"x", u"einheit",
              // Pieces in other languages: Polish "szt.", Czech and Slovak "ks", Dutch "stuks".
              u"szt", u"ks", u"stuks"}},
    {u"HUR", {u"std", u"stunde", u"stunden", u"h", u"hr", u"hrs", u"hour", u"hours", u"hur"}},
    {u"DAY", {u"tag", u"tage", u"day", u"days"}},
    {u"MON", {u"monat", u"monate", u"month", u"months", u"mon"}},
    {u"WEE", {u"woche", u"wochen", u"week", u"weeks"}},
    {u"ANN", {u"jahr", u"jahre", u"year", u"years"}},
    {u"MIN", {u"min", u"minute", u"minuten", u"minutes"}},
    {u"KGM", {u"kg", u"kilogramm", u"kilogram", u"kgm"}},
    {u"GRM", {u"g", u"gramm", u"gram"}},
    {u"TNE", {u"t", u"tonne", u"tonnen", u"ton", u"tons"}},
    {u"LTR", {u"l", u"ltr", u"liter", u"litre", u"liters"}},
    {u"MLT", {u"ml"}},
    {u"MTR", {u"m", u"meter", u"metre", u"lfm", u"mtr"}},
    {u"CMT", {u"cm"}},
    {u"MMT", {u"mm"}},
    {u"KMT", {u"km", u"kilometer"}},
    {u"MTK", {u"m2", u"m\u00B2", u"qm", u"sqm", u"m 2"}},
    {u"MTQ", {u"m3", u"m\u00B3", u"cbm"}},
    {u"XPK", {u"pkt", u"paket", u"pack", u"package", u"packung"}},
    {u"XCT", {u"karton", u"ktn", u"carton", u"box"}},
    {u"XPX", {u"pal", u"palette", u"pallet"}},
    {u"SET", {u"set", u"satz"}},
    {u"LS", {u"psch", u"pausch", u"pauschal", u"pauschale", u"lump sum", u"flat", u"ls"}},
    {u"KWH", {u"kwh"}},
  }};
  return lists;
}

// The currency patterns expect upper-case text. The title patterns from ReNoInvoice to
// ReInvoiceEnd expect the lower-case normal form without accents, so their words are written with
// blanks in place of apostrophes ("facture d acompte"). ReSpacedLetters is applied to the raw
// text.
FV_REGEX(ReEur, u"\\bEUR\\b")
FV_REGEX(ReGbp, u"\\bGBP\\b")
FV_REGEX(ReChf, u"\\bCHF\\b")
FV_REGEX(ReUsd, u"\\bUSD\\b")
FV_REGEX(ReOtherCurrency, u"\\b(PLN|SEK|DKK|NOK|CZK|HUF|RON|BGN)\\b")
FV_REGEX(ReNoInvoice, u"\\b(proforma|pro forma|angebot|quotation|quote|lieferschein|delivery note|mahnung|reminder|"
                   u"auftragsbestaetigung|order confirmation|kostenvoranschlag|estimate|zahlungserinnerung|statement|"
                   u"kontoauszug|devis|bon de livraison|rappel|releve de compte|presupuesto|albaran|recordatorio|extracto|"
                   u"preventivo|documento di trasporto|sollecito|estratto conto|offerte|pakbon|herinnering|aanmaning|"
                   u"rekeningoverzicht|oferta|przypomnienie|wezwanie do zaplaty|wz)\\b")
FV_REGEX(RePartInvoice, u"\\b(abschlagsrechnung|anzahlungsrechnung|teilrechnung|schlussrechnung|akontorechnung|partial invoice|"
                     u"final invoice|prepayment invoice|down payment|facture d acompte|facture d avoir|factura de anticipo|"
                     u"fattura di acconto|voorschotfactuur|faktura zaliczkowa)\\b")
FV_REGEX(ReCorrection, u"\\b(rechnungskorrektur|korrekturrechnung|stornorechnung|storno|corrected invoice|correction invoice|"
                    u"facture rectificative|factura rectificativa|faktura korygujaca|nota korygujaca)\\b")
// A self-billed invoice is often titled a credit note ("Gutschrift" in the sense of the VAT
// law); its marker decides before the credit-note words do.
FV_REGEX(ReSelfBilled, u"\\b(selbst ausgestellte rechnung|selbstausgestellte rechnung|selbstfakturierung|gutschriftsverfahren|"
                    u"gutschriftverfahren|self billed|selfbilled|self billing|selfbilling|autofacturation|autofactura|"
                    u"autofacturacion|autofattura|zelffacturering|samofakturowanie)\\b")
FV_REGEX(ReCreditNote, u"\\b(gutschrift|credit note|credit memo|creditnote|avoir|nota de credito|nota de abono|nota di credito|"
                    u"nota credito|creditnota|creditfactuur)\\b")
FV_REGEX(ReInvoiceStart, u"^(rechnung|handelsrechnung|sammelrechnung|warenrechnung|kostenrechnung|dienstleistungsrechnung|invoice|facture|fattura|factura|tax invoice|factuur|faktura|faktura vat)\\b")
FV_REGEX(ReInvoiceEnd, u"\\b(rechnung|invoice|facture|factura|fattura|factuur|faktura)\\s*(nr|no|number|nummer|numero|n|#)?\\s*[\\d:]*$")
FV_REGEX(ReSpacedLetters, u"(?:^|\\s)(?:\\S\\s){2,}\\S(?:\\s|$)")

}  // namespace

QString EiUnitCode(const QString& AWord)
{
  // The whole normalized word must equal an entry; a part of it is not enough, which matters for
  // units as short as "m" or "t". An unknown unit gives the empty string.
  const QString n = EiNormalizeLabel(AWord, false);
  if (n.isEmpty()) return {};
  for (const TUnitList& list : UnitLists())
    for (const char16_t* word : list.Words)
      if (QStringView(word).compare(n, Qt::CaseInsensitive) == 0) return QString::fromUtf16(list.Code);
  return {};
}

QString EiDetectCurrency(const QString& AText)
{
  // The order is the priority when several currencies occur: a text with both "EUR" and "USD"
  // gives "EUR". The rarer currencies are asked last and return the code as found.
  const QString u = QLocale().toUpper(AText);
  if (u.contains(u'\u20AC') || ReEur().Contains(u)) return u"EUR"_s;
  if (u.contains(u'\u00A3') || ReGbp().Contains(u)) return u"GBP"_s;
  if (ReChf().Contains(u)) return u"CHF"_s;
  if (ReUsd().Contains(u) || u.contains(u"US$"_s) || u.contains(u'$')) return u"USD"_s;
  QString code;
  return Captured(ReOtherCurrency(), u, 1, code) ? code : QString();
}

QString EiDocumentTypeOfTitle(const QString& ATitle)
{
  // Titles printed with wide spacing are joined first, or "R E C H N U N G" would match none of
  // the words below.
  const QString n = EiNormalizeLabel(EiJoinSpacedLetters(ATitle), true);
  if (n.isEmpty()) return {};
  // Must come before the invoice tests, since "Proforma Rechnung" also ends in an invoice word and
  // would become 380. The result is then no type code but the prefix "unsupported:" with the title
  // as given, so callers have to test for the prefix. An unrecognised title gives the empty string
  // instead.
  if (ReNoInvoice().Contains(n) || RePartInvoice().Contains(n)) return u"unsupported:"_s + ATitle.trimmed();
  // The codes are those of UNTDID 1001: 384 corrected invoice, 389 self-billed invoice, 381 credit
  // note, 380 commercial invoice. Corrections stand before the plain invoice test because "facture
  // rectificative" also begins with an invoice word.
  if (ReCorrection().Contains(n)) return u"384"_s;
  if (ReSelfBilled().Contains(n)) return u"389"_s;
  if (ReCreditNote().Contains(n)) return u"381"_s;
  if (ReInvoiceStart().Contains(n) || ReInvoiceEnd().Contains(n)) return u"380"_s;
  return {};
}

// Puts one blank between neighbouring characters and none at the ends: "abc" becomes "a b c".
// EiJoinSpacedLetters uses it to restore runs too short to be joined.
QString EiSpaceLetters(const QString& AText)
{
  QString out;
  out.reserve(AText.size() * 2);
  for (const QChar c : AText) {
    if (!out.isEmpty()) out += u' ';
    out += c;
  }
  return out;
}

QString EiJoinSpacedLetters(const QString& AText)
{
  // Text without three single characters in a row is returned untouched, with its own spacing.
  // Otherwise it is split and joined again, which reduces wider gaps to one blank.
  if (!ReSpacedLetters().Contains(AText)) return AText;
  QStringList out;
  QString run;
  const auto flush = [&] {
    if (run.isEmpty()) return;
    // Three or more letters count as a spaced word, while one or two may be real single letters
    // and are put back with their blanks: "R E C H N U N G 12 a b" becomes "RECHNUNG 12 a b".
    out << (run.size() >= 3 ? run : EiSpaceLetters(run));
    run.clear();
  };
  for (const QString& part : AText.split(QRegularExpression(u"[ \\t]"_s), Qt::SkipEmptyParts)) {
    if (part.size() == 1 && part[0].isLetter()) {
      run += part;
      continue;
    }
    flush();
    out << part;
  }
  // Writes out a run that reaches the end of the text; without it a title made up of spaced
  // letters alone would come back empty.
  flush();
  return out.join(u' ');
}

QString EiFixOcrDigits(const QString& AText)
{
  // Empty parts are kept, so that joining with one blank restores the original spacing, including
  // several blanks in a row.
  QStringList parts = AText.split(u' ');
  for (QString& part : parts) {
    int digits = 0, letters = 0;
    for (const QChar c : part) {
      if (c >= u'0' && c <= u'9') ++digits;
      else if (c.isLetter()) ++letters;
    }
    // Only words that are mainly numbers are touched: at least two digits, and one or two letters
    // that do not outnumber them. "1O,5O" has two of each and becomes "10,50"; an ordinary word
    // has too few digits and stays.
    if (digits < 2 || letters < 1 || letters > 2 || letters > digits) continue;
    const auto isDigit = [&](qsizetype I) { return I >= 0 && I < part.size() && part[I] >= u'0' && part[I] <= u'9'; };
    // The word is changed in place from left to right, so a corrected character counts as a digit
    // for the next one. In "12,lO" the "l" follows the comma and becomes 1, and the "O" then
    // stands beside a digit and becomes 0, which gives "12,10".
    for (qsizetype i = 0; i < part.size(); ++i) {
      const bool near = isDigit(i - 1) || isDigit(i + 1) || (i > 0 && (part[i - 1] == u',' || part[i - 1] == u'.'));
      if (!near) continue;
      char16_t to = 0;
      switch (part[i].unicode()) {
        case u'!': case u'I': case u'i': case u'l': case u'|': to = u'1'; break;
        case u'B': to = u'8'; break;
        case u'D': case u'O': case u'Q': case u'o': to = u'0'; break;
        case u'G': to = u'6'; break;
        case u'S': case u's': to = u'5'; break;
        case u'Z': case u'z': to = u'2'; break;
        default: break;
      }
      // Zero means that the character has no digit it is commonly mistaken for, so it stays even
      // beside digits.
      if (to) part[i] = QChar(to);
    }
  }
  return parts.join(u' ');
}
