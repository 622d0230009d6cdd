// The comparison the round-trip tests rely on: it must see every kind of difference, name it
// by its path, and leave out exactly what it is told to ignore.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"

#include <gtest/gtest.h>

namespace {

// Gives both invoices of a test the same content, so that whatever the test then changes in b is
// the whole difference. The tests reach the line, sub-line, identifier and charge by index 0, so
// one of each must stay.
void Fill(TeiInvoice& AInv)
{
  AInv.Id = QStringLiteral("R-1");
  AInv.IssueDate = 45000;
  AInv.Seller.Name = QStringLiteral("Verkäufer GmbH");
  AInv.Seller.Address.City = QStringLiteral("Berlin");
  AInv.Seller.Identifiers.push_back(TeiId::Create(QStringLiteral("4000001000005"), QStringLiteral("0088")));
  AInv.TaxTotal = TeiDecimal::Create(1900, 2);
  TeiInvoiceLine* line = AInv.AddLine();
  line->Quantity = TeiDecimal::Create(15, 1);
  line->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
  line->SubLines.back()->ItemName = QStringLiteral("Teil");
  AInv.AddAllowanceCharge(true)->Amount = 5;
  AInv.Extensions.insert(QStringLiteral("it.Causale"), QStringLiteral("x"));
}

TEST(EiModelCompare, EqualInvoicesAndEqualAmountsAtOtherScales)
{
  TeiInvoice a, b;
  Fill(a);
  Fill(b);
  b.TaxTotal = TeiDecimal::Create(19, 0);                // 19.00 and 19 are one amount
  b.Lines()[0]->Quantity = TeiDecimal::Create(150, 2);   // 1.5 and 1.50
  EXPECT_TRUE(EiSameInvoice(a, b));
}

TEST(EiModelCompare, NamesEachDifferenceByPath)
{
  TeiInvoice a, b;
  Fill(a);
  Fill(b);
  b.Seller.Address.City = QStringLiteral("Bonn");
  b.Seller.Identifiers[0].Scheme = QStringLiteral("0060");
  // Dropping the value is a different change from setting it to zero, and the report has to show
  // it as empty.
  b.TaxTotal = TeiDecimal::Empty();               // empty against 19.00
  b.Lines()[0]->SubLines[0]->ItemName.clear();
  b.AllowanceCharges[0]->IsCharge = false;
  b.Extensions.insert(QStringLiteral("it.Causale"), QStringLiteral("y"));
  b.AddNote(QStringLiteral("Hinweis"), QString());
  const QStringList d = EiCompareInvoices(a, b);
  // The list follows the comparer's own field order, not the order of the edits: Notes comes first
  // although the note was added last. Paths count entries from 1, so Identifiers[0] is reported as
  // Identifiers[1]. Texts are quoted, amounts and flags are not. Lists of different length give
  // one line with both counts and no line for the extra entry.
  EXPECT_EQ(d, QStringList({
                   QStringLiteral("Notes: 0 entries | 1 entries"),
                   QStringLiteral("Seller.Identifiers[1].Scheme: \"0088\" | \"0060\""),
                   QStringLiteral("Seller.Address.City: \"Berlin\" | \"Bonn\""),
                   QStringLiteral("AllowanceCharges[1].IsCharge: 1 | 0"),
                   QStringLiteral("TaxTotal: 19 | <empty>"),
                   QStringLiteral("Extensions[it.Causale]: \"x\" | \"y\""),
                   QStringLiteral("Lines[1].SubLines[1].ItemName: \"Teil\" | <empty>"),
               }))
      << d.join(u'\n').toStdString();
}

TEST(EiModelCompare, ZeroIsNotEmpty)
{
  TeiInvoice a, b;
  a.PrepaidAmount = TeiDecimal::Zero();
  EXPECT_FALSE(EiSameInvoice(a, b));
}

TEST(EiModelCompare, IgnoredFieldsAndSubtrees)
{
  TeiInvoice a, b;
  Fill(a);
  Fill(b);
  b.Lines()[0]->SubLines.clear();
  b.Seller.Address.City.clear();
  b.Seller.Name.clear();
  // Ignored paths carry no index: Lines.SubLines covers the sub-lines of whichever line they
  // belong to, and Seller.Address takes the City below it along.
  EXPECT_TRUE(EiSameInvoice(a, b, {QStringLiteral("Lines.SubLines"), QStringLiteral("Seller.Address"),
                                   QStringLiteral("Seller.Name")}));
  // Leaving out a whole party still compares the other parties.
  b.Buyer.Name = QStringLiteral("K");
  // The seller's name and city still differ, and the one path Seller covers both.
  EXPECT_EQ(EiCompareInvoices(a, b, {QStringLiteral("Lines.SubLines"), QStringLiteral("Seller")}),
            QStringList({QStringLiteral("Buyer.Name: <empty> | \"K\"")}));
}

}  // namespace
