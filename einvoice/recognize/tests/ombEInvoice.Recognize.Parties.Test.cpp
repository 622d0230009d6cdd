// Address blocks, seller and buyer, footer and logo fallbacks, and the identifiers by pattern.
#include "einvoice/recognize/ombEInvoice.Recognize.Text.h"
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"

#include <gtest/gtest.h>

namespace {

// Three lines of an address, top line at Y.
std::vector<TTextPiece> Address(double X, double Y, const QStringList& ALines, double ASize = 10) {
  std::vector<TTextPiece> pieces;
  for (qsizetype i = 0; i < ALines.size(); ++i) pieces.push_back({0, ALines[i], X, Y - 12 * double(i), ASize});
  return pieces;
}

std::vector<TTextPiece> Join(std::initializer_list<std::vector<TTextPiece>> AParts) {
  std::vector<TTextPiece> all;
  for (const auto& part : AParts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const QStringList kMuster{"Muster GmbH", "Hauptstraße 5", "10115 Berlin"};
const QStringList kBeispiel{"Beispiel AG", "Bahnhofstr. 12", "80331 München"};
const std::vector<TTextPiece> kBody{{0, "Wir berechnen Ihnen folgende Leistungen:", 57, 560}};

// A letterhead at the top right and the recipient in the address window on the left.
std::unique_ptr<TeiDocumentLayout> Letter(const QStringList& ATopRight, const QStringList& AWindow) {
  return LayoutOfPieces(Join({Address(380, 800, ATopRight), Address(57, 700, AWindow), kBody}));
}

class OwnNames : public testing::Test {
protected:
  void TearDown() override { EiSetOwnPartyNames({}); }
};

TEST_F(OwnNames, LetterheadIsSellerWindowIsBuyer) {
  const auto layout = Letter(kMuster, {"Beispiel AG", "z. Hd. Herrn Max Mustermann", "Bahnhofstr. 12", "80331 München"});
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
  EXPECT_EQ(r.Value(fkSellerStreet), "Hauptstraße 5");
  EXPECT_EQ(r.Value(fkSellerPostCode), "10115");
  EXPECT_EQ(r.Value(fkSellerCity), "Berlin");
  EXPECT_EQ(r.Value(fkBuyerName), "Beispiel AG");
  EXPECT_EQ(r.Value(fkBuyerStreet), "Bahnhofstr. 12");
  EXPECT_EQ(r.Value(fkBuyerPostCode), "80331");
  EXPECT_EQ(r.Value(fkBuyerCity), "München");
  EXPECT_EQ(r.Field(fkBuyerName).Rule, "address-block");
  EXPECT_EQ(r.Field(fkBuyerName).Confidence, 70);
  EXPECT_FALSE(r.Field(fkSellerContact).IsSet());  // the contact stood in the buyer's block
  EXPECT_EQ(r.Field(fkBuyerName).Source.Page, 0);
  EXPECT_TRUE(r.Field(fkBuyerName).SourceText.contains("Beispiel"));
}

struct TOwnCase {
  const char* Name;
  const char* Own;
  bool OwnInWindow;  // the own company's address stands in the window (else top right)
  const char* Buyer;
  const char* Seller;
  int BuyerConfidence;
  int SellerConfidence;
};

class OwnCompanyTest : public testing::TestWithParam<TOwnCase> {
protected:
  void TearDown() override { EiSetOwnPartyNames({}); }
};

const TOwnCase kOwnCases[] = {
    {"NoOwnNames", "", true, "Beispiel AG", "Muster GmbH", 70, 70},
    {"OwnInWindowIsBuyer", "Beispiel AG", true, "Beispiel AG", "Muster GmbH", 85, 70},
    {"OwnAtTopIsSeller", "Beispiel AG", false, "Muster GmbH", "Beispiel AG", 70, 85},
    {"OwnSpelledOtherwise", "BEISPIEL AG.", true, "Beispiel AG", "Muster GmbH", 85, 70},
    {"OtherNameChangesNothing", "Dritte KG", true, "Beispiel AG", "Muster GmbH", 70, 70},
};

TEST_P(OwnCompanyTest, BuyerStaysOnTheRightBlock) {
  const TOwnCase& c = GetParam();
  EiSetOwnPartyNames(*c.Own ? QStringList{QString::fromUtf8(c.Own)} : QStringList{});
  const auto layout = c.OwnInWindow ? Letter(kMuster, kBeispiel) : Letter(kBeispiel, kMuster);
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkBuyerName), QString::fromUtf8(c.Buyer));
  EXPECT_EQ(r.Value(fkSellerName), QString::fromUtf8(c.Seller));
  EXPECT_EQ(r.Field(fkBuyerName).Confidence, c.BuyerConfidence);
  EXPECT_EQ(r.Field(fkSellerName).Confidence, c.SellerConfidence);
}

INSTANTIATE_TEST_SUITE_P(Parties, OwnCompanyTest, testing::ValuesIn(kOwnCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Parties, IntroducingWordFixesTheBuyerAnywhere) {
  // The billing address at the top right, introduced by its word; the letterhead on the left.
  const auto layout = LayoutOfPieces(Join({Address(380, 800, {"Rechnungsempfänger:", "Beispiel AG", "Bahnhofstr. 12",
                                                              "80331 München"}),
                                           Address(57, 700, kMuster), kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkBuyerName), "Beispiel AG");
  EXPECT_EQ(r.Field(fkBuyerName).Confidence, 85);
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
}

// Identifier lines above the name, and a buyer word with an alternative after a slash.
struct TNameLineCase {
  const char* Name;
  QStringList BuyerBlock;
  const char* Buyer;
};

class PartyNameLineTest : public testing::TestWithParam<TNameLineCase> {};

const TNameLineCase kNameLineCases[] = {
    {"GlnAndSupplierNumber", {"GLN 4304171000002 Lief-Nr: 549910", "Beispiel Handel", "Bahnhofstr. 12", "80331 München"},
     "Beispiel Handel"},
    {"GlobalNumberLabel", {"Globale Nummer: 4000001987658 (GTIN)", "Beispiel Handel", "Bahnhofstr. 12", "80331 München"},
     "Beispiel Handel"},
    {"NumberLabel", {"Nummer : GE2020211", "Beispiel Handel", "Bahnhofstr. 12", "80331 München"}, "Beispiel Handel"},
    {"SlashedBuyerWord", {"Käufer/Leistungsempfänger:", "Beispiel Handel", "Bahnhofstr. 12", "80331 München"},
     "Beispiel Handel"},
    {"NameWithDigitsStays", {"Studio 54 Events", "Bahnhofstr. 12", "80331 München"}, "Studio 54 Events"},
};

TEST_P(PartyNameLineTest, NameIsTheParty) {
  const TNameLineCase& c = GetParam();
  const auto layout = LayoutOfPieces(Join({Address(380, 800, kMuster), Address(57, 700, c.BuyerBlock), kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkBuyerName), QString::fromUtf8(c.Buyer));
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
}

INSTANTIATE_TEST_SUITE_P(Parties, PartyNameLineTest, testing::ValuesIn(kNameLineCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Seller and buyer stacked in one column at line spacing, each under its heading.
struct TStackedCase {
  const char* Name;
  const char* SellerWord;
  const char* BuyerWord;
};

class StackedPartiesTest : public testing::TestWithParam<TStackedCase> {};

const TStackedCase kStackedCases[] = {
    {"SellerThenBuyer", "Verkäufer:", "Käufer:"},
    {"SlashedBuyerWord", "Verkäufer:", "Käufer/Leistungsempfänger:"},
    {"SupplierThenRecipient", "Lieferant:", "Rechnungsempfänger:"},
};

TEST_P(StackedPartiesTest, EachHeadingOpensItsOwnBlock) {
  const TStackedCase& c = GetParam();
  QStringList column{QString::fromUtf8(c.SellerWord)};
  column << kMuster << QStringLiteral("USt-IdNr.: DE123456789") << QString::fromUtf8(c.BuyerWord) << kBeispiel;
  // Below them a further address block, which must not take the buyer's place.
  const auto layout = LayoutOfPieces(Join({Address(57, 780, column),
                                           Address(57, 560, {"Hinweis: Regulatory information", "Muster GmbH",
                                                             "Hauptstraße 5", "10115 Berlin", "Deutschland"}),
                                           kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
  EXPECT_EQ(r.Value(fkBuyerName), "Beispiel AG");
  EXPECT_EQ(r.Value(fkBuyerCity), "München");
  EXPECT_EQ(r.Field(fkBuyerName).Confidence, 85);
}

INSTANTIATE_TEST_SUITE_P(Parties, StackedPartiesTest, testing::ValuesIn(kStackedCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The seller only in a one-line letterhead at the top, the buyer's block on the right below it.
struct TLetterheadCase {
  const char* Name;
  const char* Letterhead;
};

class LetterheadLineTest : public testing::TestWithParam<TLetterheadCase> {};

const TLetterheadCase kLetterheadCases[] = {
    {"Dashes", "Au bon moulin SARL - 1242 chemin de l'olive - 84340 Malaucène - France"},
    {"Dots", "Muster GmbH · 1242 chemin de l'olive · 84340 Malaucène"},
    {"Bars", "Muster GmbH | 1242 chemin de l'olive | 84340 Malaucène | France"},
};

TEST_P(LetterheadLineTest, LetterheadIsTheSeller) {
  const TLetterheadCase& c = GetParam();
  const auto layout = LayoutOfPieces(Join({{{0, QString::fromUtf8(c.Letterhead), 120, 810, 9}},
                                           Address(330, 720, {"Ma jolie boutique", "Alexandre Payet",
                                                              "35 rue de la République", "69001 Lyon", "France"}),
                                           kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerStreet), "1242 chemin de l'olive");
  EXPECT_EQ(r.Value(fkSellerPostCode), "84340");
  EXPECT_EQ(r.Value(fkSellerCity), "Malaucène");
  EXPECT_EQ(r.Field(fkSellerName).Rule, "letterhead-line");
  EXPECT_EQ(r.Value(fkBuyerName), "Ma jolie boutique");
  EXPECT_EQ(r.Value(fkBuyerCity), "Lyon");
}

INSTANTIATE_TEST_SUITE_P(Parties, LetterheadLineTest, testing::ValuesIn(kLetterheadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The placeholders of the XRechnung test suite parse as no city; the heading and the small
// return address above it still name the parties.
TEST(Parties, HeadingAndReturnAddressNameThePartiesOfUnparsedPlaces) {
  const QStringList buyer{"Rechnungsempfänger", "[Buyer name]", "[Buyer address line 1]", "12345 [Buyer city]"};
  for (const double returnSize : {8.0, 10.0}) {
    const auto layout = LayoutOfPieces(
        Join({{{0, "[Seller name] · [Seller address line 1] · 12345 [Seller city]", 57, 800, returnSize}},
              Address(57, 788, buyer), kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkBuyerName), "[Buyer name]") << returnSize;
    EXPECT_EQ(r.Field(fkBuyerName).Confidence, 85) << returnSize;
    EXPECT_FALSE(r.Field(fkBuyerCity).IsSet()) << returnSize;
    // Only in small print is the line a return address; in body size it is no seller.
    EXPECT_EQ(r.Field(fkSellerName).Rule == "letterhead-line", returnSize < 10) << returnSize;
    if (returnSize < 10) {
      EXPECT_EQ(r.Value(fkSellerName), "[Seller name]");
    }
  }
  // Without its heading the block is no party: nothing in it parses as an address.
  const auto bare = LayoutOfPieces(Join({Address(57, 788, buyer.mid(1)), kBody}));
  TStepRecognizer r(*bare);
  r.RecognizeParties();
  EXPECT_FALSE(r.Field(fkBuyerName).IsSet());
}

// A return address of the seller's name and town only, no street, names the seller by its
// place in small print above the buyer's heading; in body size it does not.
TEST(Parties, ReturnAddressOfNameAndTownOnly) {
  const QStringList buyer{"Bill to", "Gemeinde Bergheim", "Gartenweg 18", "30159 Hannover"};
  for (const double returnSize : {8.0, 10.0}) {
    const auto layout =
        LayoutOfPieces(Join({{{0, "Keller Druck & Medien GmbH · 28195 Bremen", 57, 800, returnSize}}, Address(57, 788, buyer), kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkBuyerName), "Gemeinde Bergheim") << returnSize;
    EXPECT_EQ(r.Field(fkSellerName).Rule == "letterhead-line", returnSize < 10) << returnSize;
    if (returnSize < 10) {
      EXPECT_EQ(r.Value(fkSellerName), "Keller Druck & Medien GmbH");
      EXPECT_EQ(r.Value(fkSellerPostCode), "28195");
      EXPECT_EQ(r.Value(fkSellerCity), "Bremen");
    }
  }
}

// A seller of a name and no address, as a readable view prints it: the return address in small
// print holds the name and a dangling dot, the window under it the buyer's name alone. With a
// row of the right column beside the return address or without; in body size it is no return
// address, and the lone name is no party.
TEST(Parties, ReturnAddressOfANameAloneOverANameAlone) {
  struct TRow {
    double ReturnSize;
    bool RowBeside;
    bool Read;
  };
  for (const TRow& row : {TRow{7, true, true}, TRow{7, false, true}, TRow{10, true, false}, TRow{10, false, false}}) {
    std::vector<TTextPiece> pieces{{0, "SellerCompany", 357, 800, 11},
                                   {0, "SellerCompany ·", 57, 716, row.ReturnSize},
                                   {0, "Buyercompany ltd", 57, 704, 10}};
    if (row.RowBeside) {
      pieces.push_back({0, "Datum", 357, 716, 8.5});
      pieces.push_back({0, "10.04.2013", 496, 716, 8.5});
    }
    const auto layout = LayoutOfPieces(Join({pieces, kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    const std::string at = std::to_string(row.ReturnSize) + (row.RowBeside ? " beside" : " alone");
    EXPECT_EQ(r.Value(fkBuyerName), row.Read ? "Buyercompany ltd" : "") << at;
    EXPECT_EQ(r.Field(fkSellerName).Rule == "return-address", row.Read) << at;
    if (row.Read) {
      EXPECT_EQ(r.Value(fkSellerName), "SellerCompany") << at;
    }
  }
}

// A buyer whose name is a heading's word ("Klant", Dutch for customer) right over its street:
// the word is the name; printed with a colon, or over a name, it stays the heading.
TEST(Parties, HeadingWordRightOverTheStreetIsTheName) {
  struct TRow {
    QStringList Window;
    const char* Name;
  };
  for (const TRow& row : {TRow{{"Klant", "Bedrijfslaan 4", "9999 XX ONDERNEMERSTAD"}, "Klant"},
                          TRow{{"Klant:", "Bedrijfslaan 4", "9999 XX ONDERNEMERSTAD"}, ""},
                          TRow{{"Klant", "Beispiel AG", "Bedrijfslaan 4", "9999 XX ONDERNEMERSTAD"}, "Beispiel AG"}}) {
    const auto layout = LayoutOfPieces(
        Join({{{0, "Enexis B.V. · Magistratenlaan 116 · 5223MB 'S-HERTOGENBOSCH", 57, 716, 7}},
              Address(57, 704, row.Window), kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkBuyerName), row.Name) << row.Window.join(u'/').toStdString();
    EXPECT_EQ(r.Value(fkBuyerStreet), "Bedrijfslaan 4") << row.Window.join(u'/').toStdString();
  }
}

TEST(Parties, DeliveryAddressIsNeverAParty) {
  const auto layout = LayoutOfPieces(Join({Address(380, 800, kMuster),
                                           Address(57, 700, {"Lieferanschrift", "Lager Nord", "Hafenweg 3", "20457 Hamburg"}),
                                           kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
  EXPECT_NE(r.Value(fkBuyerName), "Lager Nord");
  EXPECT_NE(r.Value(fkBuyerCity), "Hamburg");
}

// The heading set apart above its lines, the delivery name left empty: the lines are still the
// delivery address, not the seller's, though they are nearest to the seller's VAT id.
TEST(Parties, DeliveryHeadingAboveAGapKeepsItsAddressOut) {
  const auto layout = LayoutOfPieces({{0, "Company A", 357, 796},
                                      {0, "Street", 357, 781},
                                      {0, "1057 Copenhagen", 357, 771},
                                      {0, "Rechnung", 357, 756, 16, true},
                                      {0, "Company A · Street · 1057 Copenhagen", 57, 722, 7},
                                      {0, "Company B", 57, 710},
                                      {0, "Bjerkåsholmen 125", 57, 687},
                                      {0, "NO-3470 Slemmestad", 57, 676},
                                      {0, "Lieferanschrift", 57, 321, 12, true},
                                      {0, "Deliverystreet", 57, 291},
                                      {0, "9000 Deliverycity", 57, 281},
                                      {0, "Company A · USt-IdNr. DK12345678", 57, 48, 8}});
  TStepRecognizer r(*layout);
  // The seller's VAT id in the footer draws the seller to the block nearest to it.
  r.Preset(fkSellerVatId, "DK12345678", "label-inline:ust idnr", 95, LineWith(*layout, "DK12345678"));
  r.RecognizeParties();
  EXPECT_NE(r.Value(fkSellerName), "Deliverystreet");
  EXPECT_NE(r.Value(fkSellerCity), "Deliverycity");
  EXPECT_NE(r.Value(fkBuyerCity), "Deliverycity");
}

TEST(Parties, SellerVatIdKeepsItsBlockFromTheBuyerChoice) {
  // The seller's address sits in the window position but holds the labelled VAT id.
  const auto layout = LayoutOfPieces(Join({Address(57, 700, {"Muster GmbH", "Hauptstraße 5", "10115 Berlin",
                                                             "USt-IdNr. DE123456789"}),
                                           Address(57, 600, kBeispiel), kBody}));
  TStepRecognizer r(*layout);
  r.Preset(fkSellerVatId, "DE123456789", "label-inline:ust idnr", 95, LineWith(*layout, "DE123456789"));
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
  EXPECT_NE(r.Value(fkBuyerName), "Muster GmbH");
}

TEST(Parties, FooterLineGivesTheSellerAddress) {
  const auto layout = LayoutOfPieces({{0, "Rechnung", 57, 760, 16, true},
                                      {0, "Muster GmbH · Hauptstraße 5 · 10115 Berlin · Tel. 030 1234", 57, 40, 8}});
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
  EXPECT_EQ(r.Value(fkSellerStreet), "Hauptstraße 5");
  EXPECT_EQ(r.Value(fkSellerCity), "Berlin");
  EXPECT_EQ(r.Field(fkSellerName).Rule, "footer-line");
  EXPECT_EQ(r.Field(fkSellerName).Confidence, 60);
}

TEST(Parties, LogoLineIsTheLastResort) {
  const auto layout = LayoutOfPieces({{0, "ACME Werkzeuge", 57, 800, 24, true},
                                      {0, "Wir berechnen Ihnen folgende Leistungen:", 57, 560},
                                      {0, "Pos 1 Schrauben 10 Stück", 57, 540}, {0, "Pos 2 Muttern 20 Stück", 57, 528}});
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "ACME Werkzeuge");
  EXPECT_EQ(r.Field(fkSellerName).Rule, "logo-text");
  EXPECT_EQ(r.Field(fkSellerName).Confidence, 45);
}

TEST(Parties, SameNameOnBothSidesClearsTheSeller) {
  const auto layout = Letter(kBeispiel, {"Beispiel AG", "Hafenweg 3", "20457 Hamburg"});
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkBuyerName), "Beispiel AG");
  EXPECT_FALSE(r.Field(fkSellerStreet).IsSet());
  EXPECT_FALSE(r.Field(fkSellerCity).IsSet());
}

TEST(Parties, GreekVatPrefixGivesGreece) {
  const auto layout = Letter(kMuster, kBeispiel);
  TStepRecognizer r(*layout);
  r.Preset(fkBuyerVatId, "EL094259216");
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkBuyerCountry), "GR");
  EXPECT_EQ(r.Field(fkBuyerCountry).Rule, "vat-prefix");
}

// A buyer's address without a country line lies in the seller's country when its post code has
// the seller's form.
TEST(Parties, DomesticBuyerTakesTheSellersCountry) {
  const struct {
    QStringList Buyer;
    const char* Country;
  } cases[] = {{kBeispiel, "DE"},
               {{"Beispiel AG", "Ring 3", "1010 Wien"}, ""},
               {{"Beispiel AG", "Ring 3", "1010 Wien", "Österreich"}, "AT"}};
  for (const auto& c : cases) {
    const auto layout = Letter(kMuster, c.Buyer);
    TStepRecognizer r(*layout);
    r.Preset(fkSellerVatId, "DE123456789");
    r.RecognizeParties();
    SCOPED_TRACE(c.Buyer.join(u", ").toStdString());
    EXPECT_EQ(r.Value(fkSellerCountry), "DE");
    EXPECT_EQ(r.Value(fkBuyerCountry), QString::fromUtf8(c.Country));
    if (*c.Country == 'D') {
      EXPECT_EQ(r.Field(fkBuyerCountry).Rule, "seller-country");
    }
  }
}

// Three-digit post codes (Iceland, the Faroes) below a street line.
TEST(Parties, ThreeDigitPostCodeBelowAStreet) {
  const struct {
    QStringList Buyer;
    const char* PostCode;
    const char* City;
  } cases[] = {{{"The Buyercompany", "Anystreet 8", "101 Anytown"}, "101", "Anytown"},
               {{"The Buyercompany", "Anystreet 8", "Back door", "101 Anytown", "Iceland"}, "101", "Anytown"},
               {{"The Buyercompany", "Anystreet, Building 1", "101 Anytown"}, "101", "Anytown"},
               {{"The Buyercompany", "Anystreet 8", "250 Meter"}, "", ""},
               {{"The Buyercompany", "John Doe", "101 Anytown"}, "", ""}};
  for (const auto& c : cases) {
    const auto layout = Letter(kMuster, c.Buyer);
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    SCOPED_TRACE(c.Buyer.join(u", ").toStdString());
    EXPECT_EQ(r.Value(fkSellerName), "Muster GmbH");
    EXPECT_EQ(r.Value(fkBuyerPostCode), QString::fromUtf8(c.PostCode));
    EXPECT_EQ(r.Value(fkBuyerCity), QString::fromUtf8(c.City));
    if (*c.PostCode) {
      EXPECT_EQ(r.Value(fkBuyerName), "The Buyercompany");
    }
  }
}

// Street lines the patterns alone miss: a house number or a building after a comma, a street
// without a house number right above the place; a line that is no street stays unread.
TEST(Parties, StreetLinesOfEveryForm) {
  const struct {
    QStringList Buyer;
    const char* Street;
  } cases[] = {{{"The Buyercompany", "Anystreet, Building 1", "12345 Anytown"}, "Anystreet, Building 1"},
               {{"The Buyercompany", "Main street 2, Building 4", "12345 Anytown"}, "Main street 2, Building 4"},
               {{"Compañía Ejemplo", "Campo Real, 74", "28001 Madrid"}, "Campo Real, 74"},
               {{"Esempio Srl", "Via di Qua, 1", "00100 Roma"}, "Via di Qua, 1"},
               {{"Den Lille Skole", "Hans Hansen", "Fredericiavej", "3000 Helsingør"}, "Fredericiavej"},
               {{"Company A", "Street", "1057 Copenhagen"}, "Street"},
               {{"Stavby Praha", "Letenská 15", "11800 Praha"}, "Letenská 15"},
               {{"Kunde GmbH", "Josef-Wirmer-Str. 2-8", "53123 Bonn"}, "Josef-Wirmer-Str. 2-8"},
               // A name's second line is not the street, nor a legal form or a country.
               {{"Kunde GmbH", "Beispiel AG", "53123 Bonn"}, ""},
               {{"Kunde GmbH", "Deutschland", "53123 Bonn"}, ""},
               {{"Kunde GmbH", "Postfach 1234", "53123 Bonn"}, "Postfach 1234"}};
  for (const auto& c : cases) {
    const auto layout = Letter(kMuster, c.Buyer);
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    SCOPED_TRACE(c.Buyer.join(u", ").toStdString());
    EXPECT_EQ(r.Value(fkBuyerName), c.Buyer.front());
    EXPECT_EQ(r.Value(fkBuyerStreet), QString::fromUtf8(c.Street));
    EXPECT_EQ(r.Value(fkSellerStreet), "Hauptstraße 5");
  }
}

// Party blocks of the untuned renderings: a name of the street-number form, a legal form ending
// in abbreviations, headed blocks without an address, the same name under both headings.
TEST(Parties, NamesOfUnusualForms) {
  {
    for (const QStringList& buyer : {QStringList{"ODIN 59", "POSTBUS 367", "1960 AJ HEEMSKERK"},
                                     QStringList{"ODIN 59", "Dhr. J BLOKKER", "POSTBUS 367", "1960 AJ HEEMSKERK"}}) {
      const auto layout = Letter(kMuster, buyer);
      TStepRecognizer r(*layout);
      r.RecognizeParties();
      EXPECT_EQ(r.Value(fkBuyerName), "ODIN 59");
      EXPECT_EQ(r.Value(fkBuyerStreet), "POSTBUS 367");
    }
  }
  {
    const auto layout = Letter({"ABC AGD sp. z o. o.", "ul. Kwiatowa 1 m. 2", "00-001 Warszawa"}, kBeispiel);
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkSellerName), "ABC AGD sp. z o. o.");
  }
  {
    const auto layout = LayoutOfPieces(Join({Address(57, 760, {"Lieferant", "SellerCompany", "DK"}),
                                             Address(57, 700, {"Kunde", "Buyercompany ltd", "DK"}), kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkSellerName), "SellerCompany");
    EXPECT_EQ(r.Value(fkBuyerName), "Buyercompany ltd");
  }
  {
    const QStringList place{"XXX AG", "Storkower Straße 207", "10369 Berlin"};
    const auto layout = LayoutOfPieces(
        Join({Address(57, 760, QStringList{"Supplier"} + place), Address(57, 690, QStringList{"Customer"} + place), kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkSellerName), "XXX AG");
    EXPECT_EQ(r.Value(fkSellerCity), "Berlin");
    EXPECT_EQ(r.Value(fkBuyerName), "XXX AG");
  }
}

// A name wrapped in its cell goes on over its lines: after a joining word, before a dotted legal
// form, and a word in capitals that found no room on the line above. A department under a name
// that left room for it is no part of the name.
TEST(Parties, WrappedNameGoesOn) {
  const char* full = "HEP-OPERATOR DISTRIBUCIJSKOG SUSTAVA D.O.O. ZA DISTRIBUCIJU I OPSKRBU ELEKTRICNE ENERGIJE";
  const std::pair<QStringList, const char*> cases[] = {
      {{"HEP-OPERATOR DISTRIBUCIJSKOG SUSTAVA", "D.O.O. ZA DISTRIBUCIJU I", "OPSKRBU ELEKTRICNE ENERGIJE",
        "VUKOVARSKA PROMJENA ADRESE", "10000 ZAGREB"},
       full},
      {{"HEP-OPERATOR DISTRIBUCIJSKOG SUSTAVA D.O.O. ZA DISTRIBUCIJU I OPSKRBU ELEKTRICNE", "ENERGIJE",
        "VUKOVARSKA PROMJENA ADRESE", "10000 ZAGREB"},
       full},
      {{"MUSTERMANN HAUSTECHNIK GMBH", "EINKAUF", "HAUPTSTR. 1", "12345 BERLIN"}, "MUSTERMANN HAUSTECHNIK GMBH"},
      {{"Klinikum Rosenheim GmbH", "Einkauf", "Schillerplatz 2", "28195 Bremen"}, "Klinikum Rosenheim GmbH"},
  };
  for (const auto& [buyer, name] : cases) {
    SCOPED_TRACE(buyer.join(u" / ").toStdString());
    const auto layout = Letter(kMuster, buyer);
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    EXPECT_EQ(r.Value(fkBuyerName), QString::fromUtf8(name));
  }
}

// The VAT id a label found in the block under the buyer's heading is the buyer's; a line naming
// the buyer's id gives no seller's.
TEST(Parties, VatIdInTheBuyersBlockIsTheBuyers) {
  {
    const auto layout =
        Letter(kMuster, {"Kunde", "Beispiel AG", "Bahnhofstr. 12", "80331 München", "USt-IdNr.: DE136695976"});
    TStepRecognizer r(*layout);
    r.Preset(fkSellerVatId, "DE136695976", "label-inline:ust idnr", 95, LineWith(*layout, "USt-IdNr"));
    r.RecognizeParties();
    r.RecognizeIdentifiers();
    EXPECT_FALSE(r.Field(fkSellerVatId).IsSet()) << r.Value(fkSellerVatId).toStdString();
    EXPECT_EQ(r.Value(fkBuyerVatId), "DE136695976");
  }
  {
    const std::vector<TTextPiece> buyerId{{0, "USt-IdNr. Käufer", 380, 640}, {0, "DE136695976", 480, 640}};
    const auto layout = LayoutOfPieces(Join({Address(380, 800, kMuster), Address(57, 700, kBeispiel), buyerId, kBody}));
    TStepRecognizer r(*layout);
    r.RecognizeParties();
    r.RecognizeIdentifiers();
    EXPECT_FALSE(r.Field(fkSellerVatId).IsSet()) << r.Value(fkSellerVatId).toStdString();
    EXPECT_EQ(r.Value(fkBuyerVatId), "DE136695976");
  }
}

// A party learner that names one block (by the first word of its first text) the seller.
class TSellerLearner : public IolLearner {
public:
  TSellerLearner(QString AWord, double AP) : FWord(std::move(AWord)), FP(AP) {}
  TolPrediction Predict(const TolFeatureList& AFeatures) override {
    TolPrediction p;
    const bool hit = std::any_of(AFeatures.begin(), AFeatures.end(),
                                 [&](const TolFeature& F) { return F.Key == FWord; });
    p.Best = hit ? QStringLiteral("verkaeufer") : QStringLiteral("sonst");
    p.Confidence = hit ? FP : 0.9;
    p.Scores = {{QStringLiteral("verkaeufer"), hit ? FP : 0.05}, {QStringLiteral("kaeufer"), 0.05}};
    return p;
  }
  void Learn(const TolFeatureList&, const QString&, double, const QString&) override {}
  std::vector<TolContribution> Explain(const TolFeatureList&, const QString&) override { return {}; }
  QStringList ClassNames() override { return {QStringLiteral("verkaeufer"), QStringLiteral("kaeufer")}; }
  bool Ready() override { return true; }

private:
  QString FWord;
  double FP;
};

struct TLearnerCase {
  const char* Name;
  double P;
  bool SellerIntroduced;
  const char* Seller;
};
class PartyLearnerTest : public testing::TestWithParam<TLearnerCase> {};
const TLearnerCase kLearnerCases[] = {
    {"SureLearnerReplacesPosition", 0.95, false, "Anders KG"},
    {"UnsureLearnerDoesNot", 0.8, false, "Muster GmbH"},
    {"IntroducedSellerStays", 0.95, true, "Muster GmbH"},
};
TEST_P(PartyLearnerTest, SellerChoice) {
  QStringList muster = kMuster;
  if (GetParam().SellerIntroduced) muster.prepend("Verkäufer:");
  // Only the "Anders" block shows a phone number; the learner knows it by that feature.
  const auto layout = LayoutOfPieces(Join({Address(380, 800, muster),
                                           Address(57, 800, {"Anders KG", "Weg 1", "12345 Stadt", "Tel. 030 1234567"}),
                                           Address(57, 700, kBeispiel), kBody}));
  TStepRecognizer r(*layout, nullptr, std::make_shared<TSellerLearner>("hat:telefon", GetParam().P));
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), QString::fromUtf8(GetParam().Seller));
  EXPECT_EQ(r.Value(fkBuyerName), "Beispiel AG");
}
INSTANTIATE_TEST_SUITE_P(Parties, PartyLearnerTest, testing::ValuesIn(kLearnerCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(CombinedLine, Shapes) {
  EXPECT_TRUE(EiIsCombinedLine("Muster GmbH · Hauptstr. 5 · Berlin"));
  EXPECT_TRUE(EiIsCombinedLine("Muster GmbH - Hauptstr. 5 - Berlin"));
  EXPECT_TRUE(EiIsCombinedLine("Muster GmbH, Hauptstr. 5, 10115 Berlin"));
  EXPECT_FALSE(EiIsCombinedLine("Muster GmbH, Berlin"));
}

// ---------------------------------------------------------------------------------------------
// Identifiers

TEST(Identifiers, BuyerBankLineIsPassedForTheFooterIban) {
  const auto layout = LayoutOfPieces(Join({Address(380, 800, kMuster), Address(57, 700, kBeispiel),
                                           {{0, "Der Betrag wird von Ihrem Konto DE02 1203 0000 0000 2020 51 abgebucht.", 57, 500},
                                            {0, "Bank: Commerzbank  IBAN DE89 3704 0044 0532 0130 00", 57, 60, 8},
                                            {0, "BIC: COBADEFFXXX", 57, 50, 8},
                                            {0, "Andere Bank BIC: DEUTDEFFXXX", 57, 200, 8}}}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  r.RecognizeIdentifiers();
  EXPECT_EQ(r.Value(fkIban), "DE89370400440532013000");
  EXPECT_EQ(r.Field(fkIban).Confidence, 75);
  EXPECT_EQ(r.Field(fkIban).Rule, "pattern");
  EXPECT_EQ(r.Value(fkBic), "COBADEFFXXX");
}

TEST(Identifiers, BicFarFromTheIbanIsNotTaken) {
  const auto layout = LayoutOfPieces({{0, "IBAN DE89 3704 0044 0532 0130 00", 57, 60, 8}, {0, "BIC: COBADEFFXXX", 57, 400, 8}});
  TStepRecognizer r(*layout);
  r.RecognizeIdentifiers();
  EXPECT_EQ(r.Value(fkIban), "DE89370400440532013000");
  EXPECT_FALSE(r.Field(fkBic).IsSet());
}

TEST(Identifiers, VatIdsOfSellerAndBuyer) {
  const auto layout = LayoutOfPieces(Join({Address(380, 800, {"Muster GmbH", "Hauptstraße 5", "10115 Berlin", "USt-IdNr. DE123456789"}),
                                           Address(57, 700, {"Beispiel AG", "Bahnhofstr. 12", "80331 München",
                                                             "USt-ID ATU12345675"}),
                                           {{0, "Lieferant Dritte: DE811569869", 57, 300}}, kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  r.RecognizeIdentifiers();
  EXPECT_EQ(r.Value(fkSellerVatId), "DE123456789");
  EXPECT_EQ(r.Field(fkSellerVatId).Confidence, 70);
  EXPECT_EQ(r.Value(fkBuyerVatId), "ATU12345675");
  EXPECT_EQ(r.Field(fkBuyerVatId).Confidence, 65);
}

TEST(Identifiers, OtherVatIdWithoutCustomerWordIsIgnored) {
  const auto layout = LayoutOfPieces({{0, "USt-IdNr. DE123456789", 57, 800}, {0, "Lieferant Dritte: DE811569869", 57, 300}});
  TStepRecognizer r(*layout);
  r.RecognizeIdentifiers();
  EXPECT_EQ(r.Value(fkSellerVatId), "DE123456789");
  EXPECT_FALSE(r.Field(fkBuyerVatId).IsSet());
}

TEST(Identifiers, LabelledSellerVatIdAgainInFooterGivesNoBuyerId) {
  const auto layout = LayoutOfPieces({{0, "Ihre USt-IdNr. DE123456789", 57, 60}});
  TStepRecognizer r(*layout);
  r.Preset(fkSellerVatId, "DE123456789");
  r.RecognizeIdentifiers();
  EXPECT_FALSE(r.Field(fkBuyerVatId).IsSet());
}

TEST(Identifiers, EmailInTheBuyerBlockIsNotTheSellers) {
  const auto layout = LayoutOfPieces(Join({Address(380, 800, kMuster),
                                           Address(57, 700, {"Beispiel AG", "Bahnhofstr. 12", "80331 München",
                                                             "einkauf@beispiel.de"}),
                                           {{0, "E-Mail: info@muster.de", 57, 60, 8}}, kBody}));
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  r.RecognizeIdentifiers();
  EXPECT_EQ(r.Value(fkSellerEmail), "info@muster.de");
  EXPECT_EQ(r.Field(fkSellerEmail).Confidence, 60);
}

TEST(Identifiers, TaxNumberAndPhone) {
  const auto layout = LayoutOfPieces({{0, "St.-Nr. 12/345/67890", 57, 70, 8}, {0, "Tel.: 030 / 123 45 67", 57, 60, 8}});
  TStepRecognizer r(*layout);
  r.RecognizeIdentifiers();
  EXPECT_EQ(r.Value(fkSellerTaxNumber), "12/345/67890");
  EXPECT_EQ(r.Field(fkSellerTaxNumber).Confidence, 70);
  EXPECT_EQ(r.Value(fkSellerPhone), "030 / 123 45 67");
  EXPECT_EQ(r.Field(fkSellerPhone).Confidence, 60);
}

TEST(Identifiers, BuyerBankLines) {
  EXPECT_TRUE(EiIsBuyerBankLine("Abbuchung von Ihrem Konto"));
  EXPECT_TRUE(EiIsBuyerBankLine("Gläubiger-ID: DE98ZZZ09999999999"));
  EXPECT_TRUE(EiIsBuyerBankLine("Will be debited from your account"));
  EXPECT_FALSE(EiIsBuyerBankLine("Bankverbindung: Sparkasse"));
}

}  // namespace
namespace {

// A window address as a letter program prints it, the seller's block on the right.
struct TWindowCase {
  const char* Name;
  double PlaceGap;       // from the street line down to the place line
  bool PhoneBesideName;  // the seller's phone on the page line of the buyer's name
  const char* ReturnLine;
};

class WindowAddressTest : public testing::TestWithParam<TWindowCase> {};

const TWindowCase kWindowCases[] = {
    {"DoubleSpacedPlaceLine", 40, false, ""},
    {"NameBesideTheSellersPhone", 16, true, ""},
    {"ReturnLineWithDots", 16, false, "Bei Spiel GmbH   ●   Ecke 12   ●   12345 Stadthausen"},
    {"AllAtOnce", 40, true, "Bei Spiel GmbH   ●   Ecke 12   ●   12345 Stadthausen"},
};

TEST_P(WindowAddressTest, GivesTheBuyer) {
  const TWindowCase& c = GetParam();
  std::vector<TTextPiece> pieces = {{0, "Bei Spiel GmbH", 451, 710, 10}, {0, "Ecke 12", 451, 696, 10},
                                    {0, "12345 Stadthausen", 451, 681, 10}, {0, "Kundennummer:2", 71, 520, 10}};
  if (c.PhoneBesideName) pieces.push_back({0, "fon (555) 23 78 -0", 451, 658, 10});
  // The return line shares its page line with the seller's place.
  if (*c.ReturnLine) pieces.push_back({0, QString::fromUtf8(c.ReturnLine), 102, 681, 6.7});
  const QStringList buyer = {"Theodor Est", "Bahnstr. 42", "88802 Spielkreis"};
  pieces.push_back({0, buyer[0], 71, 658, 13.4});
  pieces.push_back({0, buyer[1], 71, 642, 13.4});
  pieces.push_back({0, buyer[2], 71, 642 - c.PlaceGap, 13.4});
  const auto layout = LayoutOfPieces(pieces);
  TStepRecognizer r(*layout);
  r.RecognizeParties();
  EXPECT_EQ(r.Value(fkSellerName), "Bei Spiel GmbH");
  EXPECT_EQ(r.Value(fkSellerStreet), "Ecke 12");
  EXPECT_EQ(r.Value(fkSellerCity), "Stadthausen");
  EXPECT_EQ(r.Value(fkBuyerName), "Theodor Est");
  EXPECT_EQ(r.Value(fkBuyerStreet), "Bahnstr. 42");
  EXPECT_EQ(r.Value(fkBuyerCity), "Spielkreis");
}

INSTANTIATE_TEST_SUITE_P(Parties, WindowAddressTest, testing::ValuesIn(kWindowCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
