/*
 * Turns printed invoice text into comparable labels, decimal amounts, VAT rates and ISO dates.
 * EiNormalizeLabel is the shared base: the label tables pass through it when first asked for, and
 * month names are looked up in its folded form, so a change to its rules shifts what those lookups
 * match. Amounts run from EiStripCurrency through shape checks in EiParseAmount, which needs a
 * decimal style where a lone separator is ambiguous; EiGuessDecimalStyle can derive one from the
 * lines. Dates are matched as whole texts and end in Format, which decides whether the day exists.
 * Nothing is kept between calls except static tables and patterns.
 */
#include "einvoice/model/ombEInvoice.Parse.h"

#include "platform/regex/FvRegex.h"
#include "platform/rtl/FvRtl.StringPool.h"

#include <QHash>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Control characters such as NUL are no spaces to isSpace, so they are tested by category;
// trimming then drops them at the ends as well.
bool IsBlankOrControl(QChar C) { return C.isSpace() || C.category() == QChar::Other_Control; }

QString TrimBlanksAndControls(const QString& AText)
{
  // The kept range is [b, e). The second loop stops at b, so a text of blanks only gives an empty
  // string and no index falls below zero.
  qsizetype b = 0, e = AText.size();
  while (b < e && IsBlankOrControl(AText[b])) ++b;
  while (e > b && IsBlankOrControl(AText[e - 1])) --e;
  return AText.mid(b, e - b);
}

// Accent folding: the letter a character folds to; a blank for the degree and ordinal signs.
QChar FoldAccent(char16_t C)
{
  // Filled once and then only read. The keys are lower case, so the text must be case folded
  // first. The letters ä, ö and ü have no entry, which leaves them to the two-letter spelling in
  // EiNormalizeLabel.
  static const QHash<char16_t, char16_t> table = [] {
    QHash<char16_t, char16_t> t;
    const std::pair<const char16_t*, char16_t> groups[] = {
        {u"àáâãåą", u'a'}, {u"çćč", u'c'}, {u"èéêëęě", u'e'}, {u"ìíîï", u'i'}, {u"ñńň", u'n'}, {u"òóôõø", u'o'},
        {u"ùúûů", u'u'},   {u"ýÿ", u'y'},  {u"ł", u'l'},       {u"śš", u's'},   {u"źżž", u'z'},  {u"°º", u' '},
    };
    for (const auto& [chars, to] : groups)
      for (const char16_t* c = chars; *c; ++c) t.insert(*c, to);
    return t;
  }();
  // The null QChar means "no entry" and differs from the blank, which is a real folding result.
  return QChar(table.value(C, 0));
}

// Line breaks count as label space, so a label wrapped over two lines compares equal to the same
// label printed on one.
bool IsLabelSpace(char16_t C)
{
  return (C >= 0x09 && C <= 0x0D) || C == 0x20 || C == 0x85 || C == 0xA0 || QChar(C).category() == QChar::Separator_Space ||
         C == 0x2028 || C == 0x2029;
}

}  // namespace

// "Rechnungs-Nr.:" becomes "rechnungs nr" in both modes, while "N°" stays "n°" without folding and
// becomes "n" with it. Both sides of a comparison must therefore be made with the same
// AFoldAccents.
QString EiNormalizeLabel(const QString& AText, bool AFoldAccents)
{
  // Unicode default case folding, not the user's locale: under Turkish rules "I" would lower
  // to a dotless i and printed capitals would stop matching the tables.
  const QString lower = AText.toCaseFolded();
  QString out;
  out.reserve(lower.size() + 4);
  // True while the output is empty or ends in a blank. Separators before the first letter thus
  // emit nothing, and a run such as ".: " emits one blank, which the trim at the end removes if no
  // letter follows.
  bool blank = true;
  const auto emitBlank = [&] {
    if (!blank) out += u' ';
    blank = true;
  };
  const auto append = [&](QStringView AText) {
    out += AText;
    blank = false;
  };
  for (const QChar ch : lower) {
    const char16_t c = ch.unicode();
    // Folding runs ahead of the switch and skips it on a hit. Umlauts are not in the folding
    // table, so "ü" reaches the switch and becomes "ue" in both modes.
    if (AFoldAccents) {
      const QChar folded = FoldAccent(c);
      if (!folded.isNull()) {
        if (folded == u' ') emitBlank();
        else append(QStringView(&folded, 1));
        continue;
      }
    }
    switch (c) {
      case u'#': case u'(': case u')': case u'*': case u'-': case u'.': case u'/': case u':': case u';': case u'|':
      case u'\u00B7':
        emitBlank();
        break;
      case u'ß': append(u"ss"); break;
      case u'ä': append(u"ae"); break;
      case u'ö': append(u"oe"); break;
      case u'ü': append(u"ue"); break;
      default:
        if (IsLabelSpace(c)) emitBlank();
        else append(QStringView(&ch, 1));
    }
  }
  return TrimBlanksAndControls(out);
}

namespace {

// A row as the generated tables give it; read by the compiler only.
struct TeiLabelSource {
  int Key;
  const char* Lang;
  int Weight;
  const char16_t* Text;
};

#include "einvoice/model/ombEInvoice.LabelTables.inc"

// What the program keeps of a row: no pointers, so some 1700 rows need no relocation at start;
// the texts are in a string pool beside the rows.
struct TeiLabelRow {
  int Key;
  char Lang[2];
  int Weight;
};

template <size_t N>
constexpr std::array<TeiLabelRow, N> RowsOf(const TeiLabelSource (&ASources)[N])
{
  std::array<TeiLabelRow, N> rows{};
  for (size_t i = 0; i < N; ++i) {
    const char* lang = ASources[i].Lang;
    // The tests run left to right, so a shorter code is never read past its terminator. In a
    // constant expression a throw is a compile error, so a malformed code stops the build.
    if (lang[0] == 0 || lang[1] == 0 || lang[2] != 0) throw "a language code is two letters";
    rows[i] = {ASources[i].Key, {lang[0], lang[1]}, ASources[i].Weight};
  }
  return rows;
}

// A function cannot return a plain array, hence the wrapper. Texts[i] belongs to ASources[i].
template <size_t N>
struct TeiLabelTexts {
  const char16_t* Texts[N];
};

template <size_t N>
constexpr TeiLabelTexts<N> TextsOf(const TeiLabelSource (&ASources)[N])
{
  TeiLabelTexts<N> texts{};
  for (size_t i = 0; i < N; ++i) texts.Texts[i] = ASources[i].Text;
  return texts;
}

// Rows and texts are split from the same source array and joined again by index in Build, so
// neither list may be sorted or filtered alone.
constexpr auto kFieldLabelRows = RowsOf(kFieldLabelSources);
constexpr auto kColumnLabelRows = RowsOf(kColumnLabelSources);
constexpr auto kTotalLabelRows = RowsOf(kTotalLabelSources);
constexpr auto kFieldLabelTextList = TextsOf(kFieldLabelSources);
constexpr auto kColumnLabelTextList = TextsOf(kColumnLabelSources);
constexpr auto kTotalLabelTextList = TextsOf(kTotalLabelSources);
constexpr auto kFieldLabelTexts = FV_STRING_POOL(kFieldLabelTextList.Texts);
constexpr auto kColumnLabelTexts = FV_STRING_POOL(kColumnLabelTextList.Texts);
constexpr auto kTotalLabelTexts = FV_STRING_POOL(kTotalLabelTextList.Texts);

// Each source text gives its normalised row and, where folding changes it, a folded row.
template <typename TRow, size_t N, typename TPool, typename TMake>
std::vector<TRow> Build(const std::array<TeiLabelRow, N>& ARows, const TPool& ATexts, TMake AMake)
{
  // Guards the pairing by index: a pool of another length would give rows the wrong text or none.
  // It compares the counts only, not the order.
  static_assert(TPool::size() == N);
  std::vector<TRow> rows;
  // Two rows for each source text is the upper bound, so the vector does not reallocate while it
  // fills.
  rows.reserve(2 * N);
  for (size_t i = 0; i < N; ++i) {
    const TeiLabelRow& s = ARows[i];
    const QString text = QString::fromUtf16(ATexts[i], qsizetype(ATexts.Length(i))), lang = QString::fromLatin1(s.Lang, 2);
    const QString plain = EiNormalizeLabel(text, false), folded = EiNormalizeLabel(text, true);
    rows.push_back(AMake(s, plain, lang));
    // "N°" gives the two rows "n°" and "n", whereas "Total" gives only "total". The folded row
    // directly follows its plain one and has the same key and weight.
    if (folded != plain) rows.push_back(AMake(s, folded, lang));
  }
  return rows;
}

}  // namespace

const std::vector<TeiLabel>& EiFieldLabels()
{
  // Initialising a local static is thread-safe: the first caller builds the rows and concurrent
  // callers wait. The key is cast unchecked, so the integers in the table must be valid
  // TeiFieldKey values.
  static const std::vector<TeiLabel> rows = Build<TeiLabel>(kFieldLabelRows, kFieldLabelTexts, [](const TeiLabelRow& S, const QString& T, const QString& L) {
    return TeiLabel{TeiFieldKey(S.Key), T, L, S.Weight};
  });
  return rows;
}

// Column rows have no weight, so the Weight given in the source table is dropped here.
const std::vector<TeiColumnLabel>& EiColumnLabels()
{
  static const std::vector<TeiColumnLabel> rows =
      Build<TeiColumnLabel>(kColumnLabelRows, kColumnLabelTexts, [](const TeiLabelRow& S, const QString& T, const QString& L) {
        return TeiColumnLabel{TeiColumnRole(S.Key), T, L};
      });
  return rows;
}

const std::vector<TeiTotalLabel>& EiTotalLabels()
{
  static const std::vector<TeiTotalLabel> rows =
      Build<TeiTotalLabel>(kTotalLabelRows, kTotalLabelTexts, [](const TeiLabelRow& S, const QString& T, const QString& L) {
        return TeiTotalLabel{TeiTotalKind(S.Key), T, L, S.Weight};
      });
  return rows;
}

QStringList EiBuyerBlockWords()
{
  // The entries are returned as written, so a new one must already be in the form EiNormalizeLabel
  // gives without folding: lower case, "ae" for "ä", a blank for a point ("spett le" for
  // "Spett.le"). Other accents stay, so "facturé à" does not cover "facture a" and both are
  // listed.
  return {u"rechnungsadresse"_s, u"rechnungsanschrift"_s, u"rechnungsempfaenger"_s, u"rechnung an"_s, u"kunde"_s,
          u"kundenanschrift"_s, u"auftraggeber"_s, u"empfaenger"_s, u"bill to"_s, u"billed to"_s, u"invoice to"_s,
          u"customer"_s, u"sold to"_s, u"client"_s, u"buyer"_s, u"kaeufer"_s, u"an"_s, u"adresse de facturation"_s,
          u"facture a"_s, u"facturer a"_s, u"facturé à"_s, u"facturer à"_s, u"destinataire"_s,
          u"direccion de facturacion"_s, u"dirección de facturación"_s, u"facturar a"_s, u"cliente"_s,
          u"datos del cliente"_s, u"indirizzo di fatturazione"_s, u"spett le"_s, u"spettabile"_s, u"destinatario"_s,
          u"cessionario"_s, u"committente"_s, u"intestatario fattura"_s, u"factuuradres"_s, u"klant"_s, u"aan"_s,
          u"factuur aan"_s, u"geadresseerde"_s, u"nabywca"_s, u"odbiorca"_s, u"platnik"_s, u"płatnik"_s,
          u"kupujacy"_s, u"kupujący"_s, u"dane nabywcy"_s};
}

QStringList EiDeliveryBlockWords()
{
  // Polish and Spanish words stand here with and without accents, since "ł" and "ó" are kept in
  // the unfolded form and a text printed without them would otherwise not match.
  return {u"dienstnutzungsadresse"_s, u"nutzungsadresse"_s, u"lieferadresse"_s, u"lieferanschrift"_s,
          u"versandadresse"_s, u"versandanschrift"_s, u"leistungsort"_s, u"leistungsadresse"_s, u"standort"_s,
          u"ship to"_s, u"shipped to"_s, u"deliver to"_s, u"delivery address"_s, u"shipping address"_s,
          u"service address"_s, u"service location"_s, u"installation address"_s, u"adresse de livraison"_s,
          u"indirizzo di consegna"_s, u"direccion de entrega"_s, u"afleveradres"_s, u"lieu de livraison"_s,
          u"livraison"_s, u"lugar de entrega"_s, u"luogo di consegna"_s, u"leveringsadres"_s, u"bezorgadres"_s,
          u"verzendadres"_s, u"adres dostawy"_s, u"miejsce dostawy"_s, u"adres wysylki"_s, u"adres wysyłki"_s,
          u"dirección de entrega"_s};
}

QStringList EiSellerBlockWords()
{
  return {u"verkaeufer"_s, u"lieferant"_s, u"rechnungssteller"_s, u"aussteller"_s, u"absender"_s, u"von"_s,
          u"from"_s, u"seller"_s, u"supplier"_s, u"vendor"_s, u"remit to"_s, u"issued by"_s, u"fournisseur"_s,
          u"vendeur"_s, u"emetteur"_s, u"émetteur"_s, u"emis par"_s, u"émis par"_s, u"proveedor"_s, u"vendedor"_s,
          u"emisor"_s, u"datos del emisor"_s, u"fornitore"_s, u"cedente"_s, u"prestatore"_s, u"emittente"_s,
          u"leverancier"_s, u"verkoper"_s, u"afzender"_s, u"sprzedawca"_s, u"wystawca"_s, u"dostawca"_s,
          u"dane sprzedawcy"_s};
}

// ---------------------------------------------------------------------------------------------
// Amounts

namespace {

// The two amount shapes complement each other: the grouped one allows at most three digits before
// the first separator, so "1234,56" needs the plain one. The vote patterns refuse a further digit
// after the decimals, so "1.234" is not counted as the point amount "1.23".
FV_REGEX(ReCurrencyCode, u"(?i)\\b(EUR|USD|GBP|CHF|PLN|SEK|DKK|NOK|CZK|HUF|RON|BGN|HRK)\\b")
FV_REGEX(ReAmountGrouped, u"^[-\u2212+(]?\\s*\\d{1,3}([.,' ]\\d{3})*([.,]\\d{1,4})?\\s*[-)]?$")
FV_REGEX(ReAmountPlain, u"^[-\u2212+(]?\\s*\\d+([.,]\\d{1,4})?\\s*[-)]?$")
FV_REGEX(ReTwoNumbers, u"\\d\\s+\\d")
FV_REGEX(ReBlankGrouped, u"^[-+(]?\\s*\\d{1,3}(?:[ \\x{2009}\\x{202F}']\\d{3})+(?:[.,]\\d{1,4})?\\s*[-)]?$")
FV_REGEX(ReDigitsOnly, u"^\\d[\\d.,]*$")
FV_REGEX(RePercent, u"\\d[\\s\\x{00A0}\\x{202F}]*%")
FV_REGEX(ReRatePercent, u"(\\d{1,2}(?:[.,]\\d{1,2})?)[\\s\\x{00A0}\\x{202F}]*%")
FV_REGEX(ReRateWord, u"(?i)(?:mwst|ust|vat|tax|tva|iva|btw)\\.?\\s*(\\d{1,2}(?:[.,]\\d{1,2})?)\\b")
FV_REGEX(ReVoteA, u"\\d\\.\\d{3},\\d{2}\\b")
FV_REGEX(ReVoteB, u"\\d,\\d{3}\\.\\d{2}\\b")
FV_REGEX(ReVoteC, u"\\d,\\d{2}(?![\\d.])")
// Not "28.02." of a date: a point vote followed by a point is no amount.
FV_REGEX(ReVoteD, u"\\d\\.\\d{2}(?![\\d,.])")

// Every group after the first, separated by ASep, is three characters long.
bool GroupsOfThree(QStringView AText, QChar ASep)
{
  // The first part is not checked: "1.234.567" splits into "1", "234" and "567", and only the last
  // two must be three long.
  const auto parts = AText.split(ASep);
  for (qsizetype i = 1; i < parts.size(); ++i)
    if (parts[i].size() != 3) return false;
  return true;
}

}  // namespace

QString EiStripCurrency(const QString& AText)
{
  QString s = AText;
  s.remove(u'€').remove(u'$').remove(u'£').replace(QChar(0xA0), u' ');
  // Matches are removed from last to first, because each removal shifts the text behind it and
  // would invalidate the later Start offsets.
  const auto matches = ReCurrencyCode().MatchAll(s);
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) s.remove(it->Start, it->Length);
  return TrimBlanksAndControls(s);
}

// This tests the shape only. "(5" passes here although EiParseAmount refuses it for the unpaired
// bracket, so a caller still has to check the result of the parse.
bool EiLooksLikeAmount(const QString& AText)
{
  const QString s = EiStripCurrency(AText);
  return ReAmountGrouped().Contains(s) || ReAmountPlain().Contains(s);
}

// Signs and brackets are taken off first, then the decimal separator is chosen, and the digits are
// rebuilt with a point for TryParse. "(1.234,56)" gives -1234.56 under every style, because the
// later of two different separators is the decimal one.
bool EiParseAmount(const QString& AText, TeiDecimalStyle AStyle, TeiDecimal& AValue)
{
  AValue = TeiDecimal();
  QString s = EiStripCurrency(AText).trimmed();
  // This must run while the blanks are still there. "2 19,00" is two numbers and would otherwise
  // merge into 219,00; "1 234,56" passes because a full group of three follows its blank.
  if (ReTwoNumbers().Contains(s) && !ReBlankGrouped().Contains(s)) return false;
  s.remove(u' ').remove(u'\'').remove(QChar(0x2009)).remove(QChar(0x202F));
  if (s.isEmpty()) return false;
  bool negative = false;
  // Brackets mean a negative amount, as in bookkeeping, but only as a pair. A single one stays in
  // the text and fails the digits-only test below.
  if (s.startsWith(u'(') && s.endsWith(u')') && s.size() >= 2) {
    s = s.mid(1, s.size() - 2);
    negative = true;
  }
  if (s.startsWith(u'-') || s.startsWith(QChar(0x2212))) {
    s.remove(0, 1);
    negative = true;
  } else if (s.startsWith(u'+')) {
    s.remove(0, 1);
  }
  // A minus behind the number, as in "12,50-", counts as well.
  if (s.endsWith(u'-') || s.endsWith(QChar(0x2212))) {
    s.chop(1);
    negative = true;
  }
  if (s.isEmpty() || !ReDigitsOnly().Contains(s)) return false;

  const qsizetype c = s.lastIndexOf(u','), p = s.lastIndexOf(u'.');
  const qsizetype commas = s.count(u','), points = s.count(u'.');
  // A separator that occurs twice can only group. In "1,234,567.89" the part from the point on is
  // cut off first, as the last group would otherwise be "567.89". A date such as "28.02.2024"
  // fails the same test for points.
  if (commas >= 2 && !GroupsOfThree(p > c ? QStringView(s).left(p) : QStringView(s), u',')) return false;
  if (points >= 2 && !GroupsOfThree(c > p ? QStringView(s).left(c) : QStringView(s), u'.')) return false;

  QChar decimal;  // null: none
  if (c >= 0 && p >= 0) {
    decimal = c > p ? u',' : u'.';
  } else if (c >= 0) {
    if (commas == 1) {
      const qsizetype n = s.size() - c - 1;
      // With three digits behind a lone comma, dsAuto reads a group: "1,234" is 1234. Under
      // dsComma the length decides: "1,234" is 1.234, but "12,345" is 12345.
      if (AStyle == dsComma) decimal = n == 3 && s.size() > 5 ? QChar() : QChar(u',');
      else if (AStyle == dsAuto && n != 3) decimal = u',';
    }
  } else if (p >= 0) {
    if (points == 1) {
      const qsizetype n = s.size() - p - 1;
      // Three digits behind a lone point are a group unless the style is dsPoint: "1.234" is 1234
      // under dsAuto and dsComma. "12.5" is 12.5 under every style.
      if (AStyle == dsPoint || n != 3) decimal = u'.';
    }
  }
  QString number;
  for (const QChar ch : s) {
    if (ch >= u'0' && ch <= u'9') number += ch;
    else if (!decimal.isNull() && ch == decimal) number += u'.';
  }
  if (number.isEmpty()) return false;
  if (negative) number.prepend(u'-');
  // The comma expression empties AValue again after a failed parse and yields false, which keeps
  // the promise that the output is empty unless the result is true.
  return TeiDecimal::TryParse(number, AValue) || (AValue = TeiDecimal(), false);
}

bool EiParseAmountWithComma(const QString& AText, bool ADecimalComma, TeiDecimal& AValue)
{
  return EiParseAmount(AText, ADecimalComma ? dsComma : dsPoint, AValue);
}

bool EiHasPercent(const QString& AText) { return RePercent().Contains(AText); }

bool EiFindVatRate(const QString& AText, TeiDecimal& ARate)
{
  ARate = TeiDecimal();
  TFvRegexMatch m;
  // A number with a percent sign anywhere in the text wins over one behind a tax word; the second
  // pattern is tried only when the first finds nothing.
  if (!ReRatePercent().Match(AText, &m) && !ReRateWord().Match(AText, &m)) return false;
  // The pattern captures at most two decimals, so dsAuto never meets its three-digit group case
  // here: "5,5" is read as 5.5.
  return EiParseAmount(m.Captured(1), dsAuto, ARate);
}

TeiDecimalStyle EiGuessDecimalStyle(const QStringList& ALines)
{
  // A grouped amount with decimals shows both separators and weighs three votes. "1.234,56" gives
  // comma 3 + 1 = 4, as its tail "4,56" also matches the short pattern; "12.50" gives point 1.
  // "1.234" gives no vote.
  long comma = 0, point = 0;
  for (const QString& line : ALines) {
    comma += 3L * ReVoteA().CountAll(line) + ReVoteC().CountAll(line);
    point += 3L * ReVoteB().CountAll(line) + ReVoteD().CountAll(line);
  }
  return comma > point ? dsComma : (point > comma ? dsPoint : dsAuto);
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

// The index of a language here is its row in kMonths, so both arrays must keep the same order. The
// names are stored as EiNormalizeLabel gives them with folding ("maerz", "aout"), because they are
// compared without further conversion.
const char* const kLangs[7] = {"de", "en", "fr", "es", "it", "nl", "pl"};
const char* const kMonths[7][12] = {
    {"januar", "februar", "maerz", "april", "mai", "juni", "juli", "august", "september", "oktober", "november", "dezember"},
    {"january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"},
    {"janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre", "novembre", "decembre"},
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"},
    {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre", "novembre",
     "dicembre"},
    {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober", "november", "december"},
    {"stycznia", "lutego", "marca", "kwietnia", "maja", "czerwca", "lipca", "sierpnia", "wrzesnia", "pazdziernika", "listopada",
     "grudnia"},
};

// The patterns are anchored at both ends, so a date inside a longer text is not found. ReDayName
// covers "1. März 2024", "1 de enero de 2024" and "5 maja 2024 r."; ReNameDay covers "March 5,
// 2024".
FV_REGEX(ReIso, u"^(\\d{4})-(\\d{2})-(\\d{2})$")
FV_REGEX(ReDotted, u"^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})$")
FV_REGEX(ReSlashed, u"^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{4}|\\d{2})$")
FV_REGEX(ReDayName, u"(?i)^(\\d{1,2})\\.?(?:\\s+de)?\\s+(\\p{L}{3,12})\\.?(?:\\s+de)?\\s+(\\d{4})(?:\\s*r\\.?)?$")
FV_REGEX(ReNameDay, u"(?i)^([a-z]{3,9})\\.?\\s+(\\d{1,2}),?\\s+(\\d{4})$")
FV_REGEX(ReShapeNumeric, u"^\\d{1,2}[./-]\\d{1,2}[./-](\\d{4}|\\d{2})$")
FV_REGEX(ReShapeIso, u"^\\d{4}-\\d{2}-\\d{2}$")
FV_REGEX(ReShapeDayName, u"(?i)^\\d{1,2}\\.?(?:\\s+de)?\\s+\\p{L}{3,12}\\.?(?:\\s+de)?\\s+\\d{4}(?:\\s*r\\.?)?$")
FV_REGEX(ReShapeNameDay, u"(?i)^[a-z]{3,9}\\.?\\s+\\d{1,2},?\\s+\\d{4}$")

bool Format(int ADay, int AMonth, int AYear, QString& AIso)
{
  // Two-digit years always fall in this century: "24" is 2024 and "99" is 2099.
  if (AYear < 100) AYear += 2000;
  // The month must be checked before it indexes the table of days below.
  if (AYear < 1990 || AYear > 2100 || AMonth < 1 || AMonth > 12) return false;
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The century rule matters within the accepted range: 2000 is a leap year, 2100 is not.
  const bool leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
  const int last = days[AMonth - 1] + (AMonth == 2 && leap ? 1 : 0);
  if (ADay < 1 || ADay > last) return false;
  AIso = QStringLiteral("%1-%2-%3").arg(AYear, 4, 10, QLatin1Char('0')).arg(AMonth, 2, 10, QLatin1Char('0')).arg(ADay, 2, 10, QLatin1Char('0'));
  return true;
}

}  // namespace

QStringList EiMonthNames(const QString& ALang)
{
  for (int l = 0; l < 7; ++l)
    if (ALang == QLatin1StringView(kLangs[l])) {
      QStringList r;
      for (const char* m : kMonths[l]) r << QString::fromLatin1(m);
      return r;
    }
  return {};
}

// Whole names are compared first, then prefixes of at least three letters. "Sept." normalises to
// "sept" and gives 9. The month is the outer loop, so an ambiguous prefix gives the earliest
// month: "jui" fits juin and juillet and gives 6.
int EiMonthOfName(const QString& AName)
{
  const QString n = EiNormalizeLabel(AName, true);
  if (n.isEmpty()) return 0;
  for (int m = 0; m < 12; ++m)
    for (int l = 0; l < 7; ++l)
      if (n == QLatin1StringView(kMonths[l][m])) return m + 1;
  if (n.size() < 3) return 0;
  for (int m = 0; m < 12; ++m)
    for (int l = 0; l < 7; ++l)
      if (QLatin1StringView(kMonths[l][m]).startsWith(n)) return m + 1;
  return 0;
}

bool EiParseDate(const QString& AText, bool AMonthFirst, QString& AIso)
{
  AIso.clear();
  const QString s = AText.trimmed();
  TFvRegexMatch m;
  const auto num = [&](int AGroup) { return m.Captured(AGroup).toInt(); };
  // The first pattern that matches decides. A date of that shape that does not exist returns false
  // at once, with AIso still empty.
  if (ReIso().Match(s, &m)) return Format(num(3), num(2), num(1), AIso);
  if (ReDotted().Match(s, &m)) return Format(num(1), num(2), num(3), AIso);
  if (ReSlashed().Match(s, &m)) {
    int day = AMonthFirst ? num(2) : num(1), month = AMonthFirst ? num(1) : num(2);
    // A month above 12 shows that the order was assumed wrongly: "12/25/2024" read day-first
    // becomes 25 December. "03/04/2024" stays ambiguous and follows AMonthFirst.
    if (month > 12 && day <= 12) std::swap(day, month);
    return Format(day, month, num(3), AIso);
  }
  if (ReDayName().Match(s, &m)) {
    const int month = EiMonthOfName(m.Captured(2));
    return month != 0 && Format(num(1), month, num(3), AIso);
  }
  if (ReNameDay().Match(s, &m)) {
    const int month = EiMonthOfName(m.Captured(1));
    return month != 0 && Format(num(2), month, num(3), AIso);
  }
  return false;
}

bool EiParseDateText(const QString& AText, QString& AIso)
{
  const QString s = AText.trimmed();
  // EiParseDate clears its output even when it fails, so a local variable is needed to leave AIso
  // unchanged.
  QString iso;
  if (EiParseDate(s, false, iso) || EiParseDate(s, true, iso)) {
    AIso = iso;
    return true;
  }
  return false;
}

// "31.02.2024" has the shape and returns true, although EiParseDate refuses it.
bool EiLooksLikeDate(const QString& AText)
{
  const QString s = AText.trimmed();
  return ReShapeNumeric().Contains(s) || ReShapeIso().Contains(s) || ReShapeDayName().Contains(s) ||
         ReShapeNameDay().Contains(s);
}
