// The Factur-X allow-lists (their sizes, shape and agreement with the published schemas) and
// the pruning of a written tree against them.
#include "einvoice/xml/ombEInvoice.CiiProfiles.h"
#include "einvoice/xml/ombEInvoice.Identifiers.h"

#include "platform/testing/FvTestUtil.h"

#include <QSet>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks each list on its own and then against the one before it, so the list indexes have to run
// from the narrowest profile to the widest.
TEST(EiCiiProfiles, SizesAndShape)
{
  // MINIMUM, BASIC WL, BASIC and EN 16931 as published; EXTENDED of the 1.07.3 schema.
  const int sizes[EiCiiListCount] = {40, 191, 277, 441, 1316};
  for (int i = 0; i < EiCiiListCount; ++i) {
    const QSet<QString>& list = EiCiiAllowList(i);
    EXPECT_EQ(list.size(), sizes[i]) << i;
    EXPECT_EQ(EiCiiAllowListSize(i), sizes[i]) << i;
    EXPECT_TRUE(list.contains(QStringLiteral("CrossIndustryInvoice")));
    for (const QString& p : list) {
      // A path's parent is the text before its last slash:
      // "CrossIndustryInvoice/SupplyChainTradeTransaction" has it at 20, so "CrossIndustryInvoice"
      // must be listed too. The root has no slash, gives -1 and is skipped.
      const qsizetype slash = p.lastIndexOf(u'/');
      if (slash > 0) {
        EXPECT_TRUE(list.contains(p.left(slash))) << "parent missing: " << p.toStdString();
      }
    }
    // The first list has no predecessor, and index -1 would be out of range.
    if (i == 0) continue;
    // Checking neighbours is enough: if each list contains the one before it, the last contains
    // them all.
    for (const QString& p : EiCiiAllowList(i - 1)) EXPECT_TRUE(list.contains(p)) << i << " lacks " << p.toStdString();
  }
  EXPECT_TRUE(EiCiiPathAllowed(clMinimum, QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/CountryID")));
  // CityName shares its parent with the allowed CountryID, so an allowed parent does not admit its
  // children; the full path has to be listed.
  EXPECT_FALSE(EiCiiPathAllowed(clMinimum, QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/CityName")));
  // The lookup is case-sensitive.
  EXPECT_FALSE(EiCiiPathAllowed(clMinimum, QStringLiteral("crossindustryinvoice")));
  EXPECT_TRUE(EiCiiPathAllowed(clExtended, QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/AssociatedDocumentLineDocument/ParentLineID")));
  EXPECT_FALSE(EiCiiPathAllowed(clEN16931, QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/AssociatedDocumentLineDocument/ParentLineID")));
  // Valid indexes are 0 to 4, so 5 is the first one past the end and must throw instead of
  // yielding an empty list.
  EXPECT_THROW(EiCiiAllowList(5), EInternalError);
}

// The committed lists are what the generator makes of the schemas in the corpus.
TEST(EiCiiProfiles, GeneratedFromTheSchemas)
{
  FV_REQUIRE_TOOL("python3");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("python3"),
                                        {QStringLiteral(FV_SOURCE_DIR "/tools/gen-cii-profiles.py"), FvTestCorpusDir() + QStringLiteral("/facturx-xsd")});
  // A failed run stops the test here, before its partial output is compared.
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  // The comparison covers the whole text, including order and whitespace, so a manual edit to the
  // .inc file fails here.
  EXPECT_EQ(r.Stdout, FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/ombEInvoice.CiiProfiles.inc")));
}

TEST(EiCiiProfiles, ConcurrentFirstUseLeavesOneList)
{
  const QSet<QString>* seen[8] = {};
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the array needs no lock; i is captured by value
  // because the loop goes on changing it.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = &EiCiiAllowList(clEN16931); });
  for (auto& t : threads) t.join();
  // Addresses are compared, not contents: a second list with equal entries would still fail.
  for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(&EiCiiAllowList(clEN16931), seen[0]);
}

TEST(EiCiiProfiles, PruneRemovesWhatTheListLacks)
{
  TeiXmlDocument doc;
  TeiXmlNode* root = doc.CreateRoot(EiNsCiiRsm, QStringLiteral("CrossIndustryInvoice"));
  TeiXmlNode* tx = root->Add(EiNsCiiRsm, QStringLiteral("SupplyChainTradeTransaction"));
  TeiXmlNode* agreement = tx->Add(EiNsCiiRam, QStringLiteral("ApplicableHeaderTradeAgreement"));
  // Both parties get the same subtree, so the notes must tell equal element names apart by their
  // full path.
  for (const char* party : {"SellerTradeParty", "BuyerTradeParty"}) {
    TeiXmlNode* p = agreement->Add(EiNsCiiRam, QLatin1String(party));
    p->AddText(EiNsCiiRam, QStringLiteral("Name"), QStringLiteral("N"));
    TeiXmlNode* a = p->Add(EiNsCiiRam, QStringLiteral("PostalTradeAddress"));
    a->AddText(EiNsCiiRam, QStringLiteral("LineOne"), QStringLiteral("Weg 1"));
    a->AddText(EiNsCiiRam, QStringLiteral("CityName"), QStringLiteral("Köln"));
    a->AddText(EiNsCiiRam, QStringLiteral("CountryID"), QStringLiteral("DE"));
    // Allowed names below a removed element go with it, without a note of their own.
    TeiXmlNode* contact = p->Add(EiNsCiiRam, QStringLiteral("DefinedTradeContact"));
    contact->AddText(EiNsCiiRam, QStringLiteral("Name"), QStringLiteral("X"));
    p->Add(EiNsCiiRam, QStringLiteral("Description"));  // empty: removed silently
  }
  QStringList notes;
  EiCiiPruneScope(root, clMinimum, &notes);
  // Four elements go per party, but only three are noted, because the empty Description leaves no
  // note. The list comparison also fixes the order.
  const QString p = QStringLiteral("Im Profil nicht vorgesehen, weggelassen: CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/");
  // Last child first, one note per path however often it occurs.
  EXPECT_EQ(notes, QStringList({p + QStringLiteral("BuyerTradeParty/DefinedTradeContact"),
                                p + QStringLiteral("BuyerTradeParty/PostalTradeAddress/CityName"),
                                p + QStringLiteral("BuyerTradeParty/PostalTradeAddress/LineOne"),
                                p + QStringLiteral("SellerTradeParty/DefinedTradeContact"),
                                p + QStringLiteral("SellerTradeParty/PostalTradeAddress/CityName"),
                                p + QStringLiteral("SellerTradeParty/PostalTradeAddress/LineOne")}));
  const TeiXmlNode* seller = agreement->GetChild(0);
  // These counts are asserted because the child lookups after them rely on the indexes existing.
  ASSERT_EQ(seller->Count(), 2);  // Name, PostalTradeAddress
  ASSERT_EQ(seller->GetChild(1)->Count(), 1);
  EXPECT_EQ(seller->GetChild(1)->GetChild(0)->LocalName(), QStringLiteral("CountryID"));

  // The same pruning without a notes list, and twice: nothing left to remove.
  EiCiiPruneScope(root, clMinimum, nullptr);
  // Without clearing, the six notes of the first run would still be in the list and hide the
  // result.
  notes.clear();
  EiCiiPruneScope(root, clMinimum, &notes);
  EXPECT_TRUE(notes.isEmpty());
}

}  // namespace
