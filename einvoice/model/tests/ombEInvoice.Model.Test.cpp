/*
 * Pins down the rules of the invoice model: which values a new invoice starts with, how its kind
 * follows from the type code, when a party or payment counts as empty, and what copying carries
 * over. Plain tests build an object, change it and read it back, while two parameterised suites
 * take their rows from tables, so a further case there is one more row. The Add calls return raw
 * pointers to entries that the invoice's own lists hold, and the tests compare those pointers with
 * the list contents. The last test frees a very deep line tree on a thread with a small stack.
 */
#include "einvoice/model/ombEInvoice.Model.h"

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

namespace {

// GoogleTest builds the test names from this text, so the names in one table must be unique and
// use ASCII letters, digits or underscores.
std::string NameOf(const char* AName) { return AName; }

TEST(EiModel, NewInvoiceDefaults)
{
  TeiInvoice inv;
  EXPECT_EQ(inv.TypeCode, QStringLiteral("380"));
  EXPECT_EQ(inv.CurrencyCode, QStringLiteral("EUR"));
  EXPECT_EQ(inv.Kind(), ikInvoice);
  EXPECT_TRUE(inv.Lines().empty());
  EXPECT_TRUE(inv.Seller.IsEmpty());
  EXPECT_TRUE(inv.Payment.IsEmpty());
  EXPECT_TRUE(inv.DeliverToAddress.IsEmpty());
  EXPECT_TRUE(inv.LineTotal.IsEmpty());
  EXPECT_TRUE(inv.PayableAmount.IsEmpty());
  EXPECT_EQ(inv.IssueDate, 0);
  EXPECT_TRUE(inv.Extensions.isEmpty());
}

struct TKindCase {
  const char* Name;
  const char* TypeCode;
  TeiInvoiceKind Expected;
};
class EiInvoiceKindTest : public testing::TestWithParam<TKindCase> {};

// A credit note needs an exact match of the code. 381 gives ikCreditNote, while the same digits
// with a blank before or after fall back to ikInvoice, as do 384 and the empty code.
const TKindCase kKindCases[] = {
  {"Invoice380", "380", ikInvoice},       {"Credit381", "381", ikCreditNote},
  {"Credit396", "396", ikCreditNote},     {"Credit81", "81", ikCreditNote},
  {"Credit83", "83", ikCreditNote},       {"Credit532", "532", ikCreditNote},
  {"Credit261", "261", ikCreditNote},     {"LeadingBlank", " 381", ikInvoice},
  {"TrailingBlank", "381 ", ikInvoice},   {"Corrected384", "384", ikInvoice},
  {"Empty", "", ikInvoice},
};

TEST_P(EiInvoiceKindTest, Kind)
{
  TeiInvoice inv;
  inv.TypeCode = QString::fromLatin1(GetParam().TypeCode);
  EXPECT_EQ(inv.Kind(), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Model, EiInvoiceKindTest, testing::ValuesIn(kKindCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

// The default id is the new number of lines and ignores the ids already there: the first three are
// renamed X0 to X2, and the fourth AddLine still yields 4.
TEST(EiModel, AddLineNumbersByCount)
{
  TeiInvoice inv;
  for (int i = 0; i < 3; ++i) inv.AddLine()->Id = QStringLiteral("X%1").arg(i);
  TeiInvoiceLine* line = inv.AddLine();
  EXPECT_EQ(line->Id, QStringLiteral("4"));
  ASSERT_EQ(inv.Lines().size(), 4u);
  EXPECT_EQ(inv.Lines().back().get(), line);
}

TEST(EiModel, AddOperationsAppendOwnedEntries)
{
  TeiInvoice inv;
  TeiAllowanceCharge* charge = inv.AddAllowanceCharge(true);
  TeiAllowanceCharge* allowance = inv.AddAllowanceCharge(false);
  // The first pointer is read only after the second add, so an entry must keep its address while
  // the list grows. The list holds owning pointers to entries, which gives that.
  EXPECT_TRUE(charge->IsCharge);
  EXPECT_FALSE(allowance->IsCharge);
  ASSERT_EQ(inv.AllowanceCharges.size(), 2u);
  EXPECT_EQ(inv.AllowanceCharges[1].get(), allowance);

  TeiVatBreakdown* vat = inv.AddVat();
  EXPECT_TRUE(vat->Category.isEmpty());
  EXPECT_TRUE(vat->TaxableAmount.IsEmpty());
  EXPECT_EQ(inv.VatBreakdown.back().get(), vat);
  TeiDocumentReference* doc = inv.AddDocument();
  EXPECT_EQ(inv.AdditionalDocuments.back().get(), doc);

  inv.AddNote(QStringLiteral("Zahlbar sofort"), QStringLiteral("AAB"));
  ASSERT_EQ(inv.Notes.size(), 1u);
  EXPECT_EQ(inv.Notes[0].SubjectCode, QStringLiteral("AAB"));
  EXPECT_EQ(inv.Notes[0].Text, QStringLiteral("Zahlbar sofort"));
}

struct TPartyCase {
  const char* Name;
  std::function<void(TeiParty&)> Fill;
  bool Empty;
};
class EiPartyEmptyTest : public testing::TestWithParam<TPartyCase> {};

// An identifier list counts as soon as it has an entry, even one whose value is empty. A scheme
// alone in LegalRegistration or ElectronicAddress leaves the party empty; ElectronicAddress counts
// once it has a value.
const TPartyCase kPartyCases[] = {
  {"Nothing", [](TeiParty&) {}, true},
  {"OnlyEmail", [](TeiParty& P) { P.Contact.Email = QStringLiteral("a@b.de"); }, false},
  {"IdentifierWithoutValue", [](TeiParty& P) { P.Identifiers.push_back(TeiId::Create(QString(), QStringLiteral("0088"))); }, false},
  {"LegalSchemeOnly", [](TeiParty& P) { P.LegalRegistration.Scheme = QStringLiteral("0002"); }, true},
  {"ElectronicAddressSchemeOnly", [](TeiParty& P) { P.ElectronicAddress.Scheme = QStringLiteral("EM"); }, true},
  {"ElectronicAddress", [](TeiParty& P) { P.ElectronicAddress = TeiId::Create(QStringLiteral("x@y.de"), QStringLiteral("EM")); }, false},
  {"CountryOnly", [](TeiParty& P) { P.Address.CountryCode = QStringLiteral("DE"); }, false},
  {"LegalInfo", [](TeiParty& P) { P.LegalInfo = QStringLiteral("GmbH"); }, false},
};

TEST_P(EiPartyEmptyTest, IsEmpty)
{
  TeiParty party;
  GetParam().Fill(party);
  EXPECT_EQ(party.IsEmpty(), GetParam().Empty);
}
INSTANTIATE_TEST_SUITE_P(Model, EiPartyEmptyTest, testing::ValuesIn(kPartyCases),
                         [](const auto& I) { return NameOf(I.param.Name); });

TEST(EiModel, FirstIdentifier)
{
  TeiParty party;
  // Having no identifiers is a normal state: the call then gives an empty id, so the list need not
  // be checked first.
  EXPECT_TRUE(party.FirstIdentifier().IsEmpty());
  party.Identifiers.push_back(TeiId::Create(QStringLiteral("4000001987658"), QStringLiteral("0088")));
  party.Identifiers.push_back(TeiId::Create(QStringLiteral("second"), QString()));
  EXPECT_EQ(party.FirstIdentifier().Value, QStringLiteral("4000001987658"));
  EXPECT_EQ(party.FirstIdentifier().Scheme, QStringLiteral("0088"));
}

TEST(EiModel, PartyAssignReplacesIdentifiers)
{
  TeiParty source;
  source.Name = QStringLiteral("Lieferant GmbH");
  source.Identifiers.push_back(TeiId::Create(QStringLiteral("A"), QStringLiteral("0088")));
  source.VatId = QStringLiteral("DE123456789");
  source.ElectronicAddress = TeiId::Create(QStringLiteral("x@y.de"), QStringLiteral("EM"));
  source.Address.City = QStringLiteral("Berlin");
  source.Contact.Phone = QStringLiteral("030 1234");

  TeiParty target;
  // The target starts with two identifiers and a trading name that the source lacks. Assign has to
  // replace and not merge, so one identifier remains and TradingName ends up empty.
  target.Identifiers.push_back(TeiId::Create(QStringLiteral("old1"), QString()));
  target.Identifiers.push_back(TeiId::Create(QStringLiteral("old2"), QString()));
  target.TradingName = QStringLiteral("Alt");
  target.Assign(source);

  ASSERT_EQ(target.Identifiers.size(), 1u);
  EXPECT_EQ(target.Identifiers[0].Value, QStringLiteral("A"));
  EXPECT_EQ(target.Name, source.Name);
  EXPECT_TRUE(target.TradingName.isEmpty());
  EXPECT_EQ(target.VatId, source.VatId);
  EXPECT_EQ(target.ElectronicAddress.Scheme, QStringLiteral("EM"));
  EXPECT_EQ(target.Address.City, QStringLiteral("Berlin"));
  EXPECT_EQ(target.Contact.Phone, QStringLiteral("030 1234"));

  // An Assign that cleared its own list before copying would lose the identifier here, as source
  // and target are the same object.
  target.Assign(target);  // self-assignment leaves it intact
  EXPECT_EQ(target.Identifiers.size(), 1u);
  EXPECT_EQ(target.Name, source.Name);
}

TEST(EiModel, AllowanceChargeCopiesAllFields)
{
  TeiAllowanceCharge a;
  a.IsCharge = true;
  a.Amount = 5;
  a.BaseAmount = 100;
  a.Percentage = TeiDecimal::Create(5, 0);
  a.VatCategory = QStringLiteral("S");
  a.VatRate = 19;
  a.Reason = QStringLiteral("Fracht");
  a.ReasonCode = QStringLiteral("FC");
  TeiAllowanceCharge b;
  // Since b already exists, this runs the assignment operator and not the copy constructor.
  b = a;
  EXPECT_TRUE(b.IsCharge);
  EXPECT_EQ(b.Amount, a.Amount);
  EXPECT_EQ(b.BaseAmount, a.BaseAmount);
  EXPECT_EQ(b.Percentage, a.Percentage);
  EXPECT_EQ(b.VatCategory, a.VatCategory);
  EXPECT_EQ(b.VatRate, a.VatRate);
  EXPECT_EQ(b.Reason, a.Reason);
  EXPECT_EQ(b.ReasonCode, a.ReasonCode);
}

TEST(EiModel, PaymentIsEmpty)
{
  TeiPayment p;
  EXPECT_TRUE(p.IsEmpty());
  // The transfer has no content, yet its presence in the list is enough.
  p.CreditTransfers.push_back(TeiCreditTransfer{});
  EXPECT_FALSE(p.IsEmpty());
  TeiPayment q;
  q.MandateId = QStringLiteral("M1");
  EXPECT_FALSE(q.IsEmpty());
}

TEST(EiModel, ZeroDiffersFromEmpty)
{
  TeiInvoiceLine a, b;
  a.NetAmount = TeiDecimal::Zero();
  EXPECT_TRUE(a.NetAmount.HasValue());
  EXPECT_TRUE(b.NetAmount.IsEmpty());
  EXPECT_FALSE(a.NetAmount == b.NetAmount);
}

TEST(EiModel, DeepSubLinesAreFreedWithoutRecursion)
{
  // A sub-line chain far deeper than the stack of the thread that frees it: a recursive
  // destructor would need megabytes of stack (several frames per level) and crash on 256 KiB.
  // A small stack keeps the depth that proves it, and the memory, small.
  constexpr size_t kStack = 256 * 1024;
  // 256 KiB spread over 50000 levels leaves about 5 bytes per level, less than one return address
  // on a 64-bit platform, so even a single stack frame per level overflows. A smaller depth or a
  // larger stack weakens the proof.
  constexpr int kDepth = 50000;
  // It must capture nothing, or the unary plus below could not turn it into the plain function
  // pointer that pthread_create takes.
  const auto build_and_free = [](void*) -> void* {
    auto root = std::make_unique<TeiInvoiceLine>();
    TeiInvoiceLine* tip = root.get();
    for (int i = 0; i < kDepth; ++i) {
      tip->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
      // Each level gets two children and the walk goes on in the first, so freeing meets siblings
      // as well as a chain: 100001 lines, counting the root.
      tip->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
      tip = tip->SubLines.front().get();
    }
    // The tree has to be freed here, while still on the small stack.
    root.reset();
    return nullptr;
  };
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, +build_and_free, nullptr), 0);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace
