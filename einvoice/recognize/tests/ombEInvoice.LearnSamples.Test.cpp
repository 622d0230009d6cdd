// Learning samples of a confirmed capture: the labelling rules on synthetic pages, then over the
// recognition test set a field model trained on half the invoices, judged by the field hits it
// adds on the other half and against scikit-learn's logistic regression on the same samples.
#include "einvoice/recognize/ombEInvoice.LearnSamples.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/recognize/ombEInvoice.FieldSources.h"
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Builds a recognised field that has a place. Without a segment index the place is the whole line;
// with one it is only that segment, which matters on a line holding a label and a value.
TeiField Placed(const QString& AValue, const TeiTextLine* ALine, int ASegment = -1) {
  const TeiRect r = ASegment < 0 ? ALine->R : ALine->Segments[size_t(ASegment)].R;
  return TeiField::Recognized(AValue, EiSource(ALine->Page, r), ALine->Text, QStringLiteral("x"), 80);
}

// A seller block at the top left, a buyer block below it, a block on page 2, and a few
// segments with digits.
std::unique_ptr<TeiDocumentLayout> SamplePage() {
  // Pieces with the same page and y form one line, so each date is segment 1 behind its label. The
  // lines within an address are 12 pt apart, while 76 pt separate the seller from the buyer.
  return LayoutOfPieces({{0, QStringLiteral("Werkstatt Meier GmbH"), 50, 780},
                         {0, QStringLiteral("Gartenweg 3"), 50, 768},
                         {0, QStringLiteral("12345 Ulm"), 50, 756},
                         {0, QStringLiteral("Kunde Schulz AG"), 50, 680},
                         {0, QStringLiteral("Seestraße 8"), 50, 668},
                         {0, QStringLiteral("80331 München"), 50, 656},
                         {0, QStringLiteral("Rechnungsdatum"), 330, 600},
                         {0, QStringLiteral("03.05.2024"), 450, 600},
                         {0, QStringLiteral("Lieferdatum"), 330, 586},
                         {0, QStringLiteral("02.05.2024"), 450, 586},
                         {0, QStringLiteral("IBAN DE89 3704 0044 0532 0130 00"), 50, 100},
                         {1, QStringLiteral("Anderer Block GmbH"), 50, 780},
                         {1, QStringLiteral("Weg 1"), 50, 768},
                         {1, QStringLiteral("99999 Irgendwo"), 50, 756}},
                        2);
}

TEST(LearnSamples, PartiesByTheRegionTheyCover) {
  const auto layout = SamplePage();
  TeiExtractedInvoice inv;
  // Without a placed party field nothing can be labelled, and the result is empty instead of a
  // list of negative samples.
  EXPECT_TRUE(EiPartySamples(layout.get(), &inv).empty()) << "no party field with a place";
  // The name and the city are the first and last lines of the seller block, so the region they
  // span covers it.
  inv.Fields[fkSellerName] = Placed(QStringLiteral("Werkstatt Meier GmbH"), LineWith(*layout, QStringLiteral("Werkstatt")));
  inv.Fields[fkSellerCity] = Placed(QStringLiteral("Ulm"), LineWith(*layout, QStringLiteral("Ulm")));
  // The buyer region spans the name and a far right place: the block covers less than half.
  inv.Fields[fkBuyerName] = Placed(QStringLiteral("Kunde Schulz AG"), LineWith(*layout, QStringLiteral("Schulz")));
  // Together with the name on the left, the region runs from x 50 to 590 and y 300 to 700, that is
  // 540 x 400 pt. The buyer block with its three lines fills only a small corner of it and must
  // not be labelled "kaeufer".
  inv.Fields[fkBuyerCity] = TeiField::Recognized(QStringLiteral("München"), EiSource(0, TeiRect::Create(400, 300, 590, 700)),
                                                 {}, QStringLiteral("x"), 80);
  const auto samples = EiPartySamples(layout.get(), &inv);
  QStringList classes;
  for (const TeiLearnSample& s : samples) {
    classes << s.ClassName;
    EXPECT_FALSE(s.Features.empty());
  }
  EXPECT_TRUE(classes.contains(QStringLiteral("verkaeufer"))) << classes.join(u',').toStdString();
  EXPECT_FALSE(classes.contains(QStringLiteral("kaeufer"))) << classes.join(u',').toStdString();
  EXPECT_EQ(classes.count(QStringLiteral("verkaeufer")), 1);
  // Only the first page's blocks give samples.
  TStepRecognizer blocks(*layout);
  // Builds the blocks once more to have an independent count to compare the samples with.
  blocks.BuildBlocks();
  size_t firstPage = 0, later = 0;
  for (const auto& b : blocks.Blocks()) (b.Page == 0 ? firstPage : later) += 1;
  // The second page must have blocks, or the comparison below would hold even if later pages were
  // sampled.
  EXPECT_GT(later, 0u);
  EXPECT_EQ(samples.size(), firstPage);
}

TEST(LearnSamples, FieldsByTheConfirmedPlace) {
  const auto layout = SamplePage();
  TeiExtractedInvoice inv;
  // The seller name is not among the learned field classes, so its place alone must not produce
  // samples.
  inv.Fields[fkSellerName] = Placed(QStringLiteral("Werkstatt Meier GmbH"), LineWith(*layout, QStringLiteral("Werkstatt")));
  EXPECT_TRUE(EiFieldSamples(layout.get(), &inv).empty()) << "no learned field with a place";
  const TeiTextLine* issue = LineWith(*layout, QStringLiteral("03.05.2024"));
  // The value is in ISO form while the page prints 03.05.2024. The sample is matched by its place,
  // so the difference does not matter.
  inv.Fields[fkIssueDate] = Placed(QStringLiteral("2024-05-03"), issue, 1);
  inv.Fields[fkIban] = Placed(QStringLiteral("DE89370400440532013000"), LineWith(*layout, QStringLiteral("IBAN")));
  const auto samples = EiFieldSamples(layout.get(), &inv);
  const auto segments = EiFieldSampleSegments(layout.get());
  // Samples and segments are parallel lists; the loop below pairs them by index and needs equal
  // sizes.
  ASSERT_EQ(samples.size(), segments.size());
  QMap<QString, QString> classOf;
  for (size_t i = 0; i < samples.size(); ++i)
    classOf.insert(segments[i].first->Segments[size_t(segments[i].second)].Text, samples[i].ClassName);
  EXPECT_EQ(classOf.value(QStringLiteral("03.05.2024")), QStringLiteral("issueDate"));
  // The delivery date looks the same but no confirmed field lies there, which makes it a negative
  // sample.
  EXPECT_EQ(classOf.value(QStringLiteral("02.05.2024")), QStringLiteral("sonst"));
  EXPECT_EQ(classOf.value(QStringLiteral("IBAN DE89 3704 0044 0532 0130 00")), QStringLiteral("iban"));
  EXPECT_FALSE(classOf.contains(QStringLiteral("Werkstatt Meier GmbH"))) << "no digit, no sample";
}

// Covers the ways to end up with nothing: a page without digits or placed fields, an extracted
// line without a place, a missing layout, and a capture without lines. Each must give an empty
// list.
TEST(LearnSamples, NothingWithoutTextOrCapture) {
  const auto empty = LayoutOfPieces({{0, QStringLiteral("x"), 50, 700}});
  TeiExtractedInvoice inv;
  inv.AddLine();
  EXPECT_TRUE(EiPartySamples(empty.get(), &inv).empty());
  EXPECT_TRUE(EiFieldSamples(empty.get(), &inv).empty());
  EXPECT_TRUE(EiColumnSamples(empty.get(), &inv, true).empty());
  EXPECT_TRUE(EiColumnSamples(nullptr, &inv, false).empty());
  const auto layout = SamplePage();
  TeiExtractedInvoice noLines;
  EXPECT_TRUE(EiColumnSamples(layout.get(), &noLines, false).empty());
}

// ---------------------------------------------------------------------------------------------
// Over the test set

QString DueDateOf(const TeiInvoice& AInvoice) {
  // A date of 0 means not set. The invoice's own due date comes first, then the first payment term
  // that has one.
  if (AInvoice.DueDate != 0) return EiDateToIso(AInvoice.DueDate);
  for (const TeiPaymentTerm& term : AInvoice.PaymentTerms)
    if (term.DueDate != 0) return EiDateToIso(term.DueDate);
  return {};
}

// A zero amount counts as absent, so that a prepaid sum of 0, for example, is not expected as a
// hit.
QString Amount(const TeiDecimal& A) { return A.HasValue() && !A.IsZero() ? A.ToString() : QString(); }

// The XML's value of each learned field (empty when the XML has none).
QMap<TeiFieldKey, QString> TruthOf(const TeiInvoice& T) {
  // Fourteen of the learned fields have a counterpart here; customerNumber is the one without an
  // entry. Empty values are skipped by the callers.
  QMap<TeiFieldKey, QString> v;
  v[fkNumber] = T.Id;
  v[fkIssueDate] = EiDateToIso(T.IssueDate);
  v[fkBuyerReference] = T.BuyerReference;
  v[fkOrderReference] = T.PurchaseOrderReference;
  v[fkDeliveryDate] = EiDateToIso(T.ActualDeliveryDate);
  v[fkDueDate] = DueDateOf(T);
  // Only the first credit transfer counts, even if the invoice lists several accounts.
  v[fkIban] = T.Payment.CreditTransfers.empty() ? QString() : T.Payment.CreditTransfers.front().AccountId;
  v[fkSellerVatId] = T.Seller.VatId;
  v[fkSellerTaxNumber] = T.Seller.TaxRegistrationId;
  v[fkNetTotal] = Amount(T.TaxExclusiveAmount);
  v[fkTaxTotal] = Amount(T.TaxTotal);
  v[fkGrossTotal] = Amount(T.TaxInclusiveAmount);
  v[fkPrepaid] = Amount(T.PrepaidAmount);
  v[fkPayable] = Amount(T.PayableAmount);
  return v;
}

// Decides how a value is compared in SameValue and how it is read in ValueOfSegment. An amount key
// missing here would be compared as plain text, where 12.5 and 12.50 differ.
bool IsAmountKey(TeiFieldKey K) {
  return K == fkNetTotal || K == fkTaxTotal || K == fkGrossTotal || K == fkPrepaid || K == fkPayable;
}
bool IsDateKey(TeiFieldKey K) { return K == fkIssueDate || K == fkDeliveryDate || K == fkDueDate; }

bool SameValue(TeiFieldKey AKey, const QString& AExpected, const QString& AFound) {
  // An empty find is never right. Without this check an empty expected value would match it.
  if (AFound.trimmed().isEmpty()) return false;
  if (IsAmountKey(AKey)) {
    const TeiDecimal a = EiDecimalOf(AExpected), b = EiDecimalOf(AFound);
    // Amounts are compared at two decimals, so 12.5 equals 12.50. Text that is no number on either
    // side gives no match.
    return a.HasValue() && b.HasValue() && a.Round(2) == b.Round(2);
  }
  // Keeps letters and digits only, in upper case. An IBAN printed in groups of four then equals
  // the unbroken one, and "RE-17" equals "re 17".
  const auto plain = [](const QString& S) {
    QString r;
    for (const QChar c : S)
      if (c.isLetterOrNumber()) r += c.toUpper();
    return r;
  };
  return plain(AExpected) == plain(AFound);
}

// What a suggested segment says for the key: the value part after a label.
QString ValueOfSegment(TeiFieldKey AKey, const QString& AText) {
  QString v;
  // The IBAN and the VAT number are searched for within the text, since a label or blanks may
  // surround them.
  if (AKey == fkIban) return EiFindIban(AText, v) ? v : QString();
  if (AKey == fkSellerVatId) return EiFindVatId(AText, v) ? v : QString();
  const QStringList words = EiWords(AText);
  if (words.isEmpty()) return {};
  if (IsAmountKey(AKey)) {
    TeiDecimal d;
    // Reads the last word only, which is the value when a label stands before it.
    return EiParseAmount(words.back(), dsAuto, d) ? d.ToString() : QString();
  }
  if (IsDateKey(AKey)) {
    // Tries the last three words, then two, then one, and returns the first that parses as a date.
    // The longest comes first so that a date written in several words is not cut short. "Datum
    // 03.05.2024" starts with both words and ends with the date alone if the pair does not parse.
    for (qsizetype n = std::min<qsizetype>(3, words.size()); n >= 1; --n)
      if (EiParseDateText(words.mid(words.size() - n).join(u' '), v)) return v;
    return {};
  }
  // For other fields, such as numbers and references, the last word is taken as the value.
  return words.back();
}

// The recognised result confirmed with the XML: right values keep their place, the others are
// typed and placed where the page shows them.
std::unique_ptr<TeiExtractedInvoice> Confirmed(const TeiRecognitionCase& ACase) {
  // Plays the part of the user who checks the result. It needs both steps: the loop corrects the
  // values, and the search afterwards supplies the places from which the samples get their
  // classes.
  auto inv = EiRecognize(*ACase.Layout, nullptr, nullptr, nullptr, nullptr);
  const auto truth = TruthOf(*ACase.Truth);
  for (auto it = truth.begin(); it != truth.end(); ++it) {
    if (it.value().isEmpty() || SameValue(it.key(), it.value(), inv->Get(it.key()))) continue;
    // The new field has no place, so the wrong spot the recogniser chose cannot become a training
    // label. The search below fills in the right one if the page shows the value.
    inv->Fields[it.key()] = TeiField::Manual(it.value());
  }
  EiFindFieldSources(ACase.Layout.get(), inv.get());
  return inv;
}

// Copies each feature list into shared ownership, so the examples do not depend on the samples
// staying alive.
std::vector<TolExample> Examples(const std::vector<TeiLearnSample>& ASamples) {
  std::vector<TolExample> out;
  for (const TeiLearnSample& s : ASamples)
    out.push_back(OlExample(std::make_shared<const TolFeatureList>(s.Features), s.ClassName, 1, {}));
  return out;
}

// "class<TAB>index:value ..." per sample, hashed as the classifier hashes.
QByteArray HashedLines(const std::vector<TeiLearnSample>& ASamples, int32_t ADimension) {
  // Both learners must see the same columns, so the hashing is done here and not in the script. A
  // sample without features still writes its line and keeps its row in the matrix.
  QByteArray out;
  for (const TeiLearnSample& s : ASamples) {
    out += s.ClassName.toUtf8() + '\t';
    for (const TolHashedFeature& h : OlHashFeatures(s.Features, ADimension))
      out += QByteArray::number(h.Index) + ':' + QByteArray::number(h.Value) + ' ';
    out += '\n';
  }
  return out;
}

// Trains on one half of the invoices and asks two questions of the other half: whether suggestions
// for unset fields raise the number of right values, and whether the accuracy is close to that of
// scikit-learn on identical input.
TEST(LearnSamplesSet, FieldModelAddsHitsAndMatchesLogisticRegression) {
  FV_REQUIRE_TOOL("soffice");
  // Prefers the system interpreter, because another python3 found first in the path may lack the
  // packages installed for the system.
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                            : QStringLiteral("python3");
  // Only tries the imports. A nonzero exit code means that the comparison cannot run.
  if (FvTestRunTool(python, {QStringLiteral("-c"), QStringLiteral("import sklearn, scipy")}).ExitCode != 0)
    FV_TEST_MISSING("python3-sklearn missing");
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  ASSERT_FALSE(set.empty()) << problems.join(u'\n').toStdString();

  // Halves by source invoice, so that a printed invoice's two layouts stay on one side.
  QStringList groups;
  std::vector<int> half;
  for (const TeiRecognitionCase& c : set) {
    // For printed cases the part of the name before the first "-" is the group, so "a-x" and "a-y"
    // both belong to "a". Other cases form a group by themselves.
    const QString group = c.Set == QStringLiteral("printed") ? c.Name.section(u'-', 0, 0) : c.Name;
    if (!groups.contains(group)) groups << group;
    // Groups alternate by order of first appearance: the first goes to 0, which trains, the second
    // to 1, which is tested. The list runs parallel to the set.
    half.push_back(int(groups.indexOf(group) % 2));
  }

  std::vector<TeiLearnSample> train, test;
  int parties = 0, fields = 0, columns = 0, corpus = 0;
  std::vector<std::unique_ptr<TeiExtractedInvoice>> confirmed;
  for (size_t i = 0; i < set.size(); ++i) {
    const TeiRecognitionCase& c = set[i];
    // Kept for the whole test and indexed like the set, because the evaluation needs the same
    // captures again.
    confirmed.push_back(Confirmed(c));
    const auto partySamples = EiPartySamples(c.Layout.get(), confirmed.back().get());
    const auto fieldSamples = EiFieldSamples(c.Layout.get(), confirmed.back().get());
    const auto columnSamples = EiColumnSamples(c.Layout.get(), confirmed.back().get(), false);
    // The printed totals cover the corpus only, whereas the field samples of both kinds of case go
    // into training and testing.
    if (c.Set == QStringLiteral("corpus")) {
      ++corpus;
      parties += int(partySamples.size());
      fields += int(fieldSamples.size());
      columns += int(columnSamples.size());
    }
    auto& target = half[i] == 0 ? train : test;
    target.insert(target.end(), fieldSamples.begin(), fieldSamples.end());
  }
  std::printf("corpus: %d invoices give %d party, %d field and %d column samples\n", corpus, parties, fields, columns);
  // On average there must be more than one sample per invoice, so that labelling cannot fail
  // quietly.
  EXPECT_GT(parties, corpus);
  EXPECT_GT(fields, corpus);

  // 32768 columns. The classifier, the hashed files and the matrix in the script have to use the
  // same number, or the indices would not fit together.
  constexpr int32_t kDimension = 1 << 15;
  TolClassifier model(kDimension, 0);
  model.Train(Examples(train), 12, 7);
  // Turned into percent, as the script prints its own accuracy.
  const double ours = 100 * model.Evaluate(Examples(test));

  // Field hits of the other half: rules alone, then with the model's suggestion for each
  // learned field the rules left unset.
  int rules = 0, withModel = 0, cases = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    if (half[i] != 1) continue;
    const TeiRecognitionCase& c = set[i];
    // Recognised afresh, because the confirmed capture already contains the true values and would
    // give the answers away.
    const auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    const auto segments = EiFieldSampleSegments(c.Layout.get());
    // The sample list runs parallel to the segments and carries their features.
    std::vector<TolPrediction> predictions;
    const auto samples = EiFieldSamples(c.Layout.get(), confirmed[i].get());
    // The sample list is empty when no learned field has a place, while the segments are still
    // there. Such an invoice simply gets no predictions.
    if (samples.size() == segments.size())
      for (const TeiLearnSample& s : samples) predictions.push_back(model.Predict(s.Features));
    const auto truth = TruthOf(*c.Truth);
    for (auto it = truth.begin(); it != truth.end(); ++it) {
      if (it.value().isEmpty()) continue;
      ++cases;
      // Judged before any suggestion, so the two counters can be compared on the same values.
      const bool byRules = SameValue(it.key(), it.value(), found->Get(it.key()));
      rules += byRules ? 1 : 0;
      QString suggested = found->Get(it.key());
      // The model only fills gaps. A value the rules have set stays, even a wrong one, so the gain
      // measured comes from unset fields alone.
      if (!found->Fields[it.key()].IsSet()) {
        const QString cls = EiFieldClassName(it.key());
        // A suggestion has to be more likely than not; from there on, each accepted one raises the
        // bar for the next.
        double best = 0.5;
        for (size_t k = 0; k < predictions.size(); ++k) {
          const double p = predictions[k].Probability(cls);
          if (predictions[k].Best != cls || p <= best) continue;
          const QString v = ValueOfSegment(it.key(), segments[k].first->Segments[size_t(segments[k].second)].Text);
          // Skipped before the bar is raised. With a segment at 0.9 that yields no value and
          // another at 0.7 that does, the second is still taken.
          if (v.isEmpty()) continue;
          best = p;
          suggested = v;
        }
      }
      withModel += SameValue(it.key(), it.value(), suggested) ? 1 : 0;
    }
  }
  std::printf("other half: %d learned-field values, %d right by rules alone, %d with the field model\n", cases, rules,
              withModel);
  // Strictly greater: a model that adds no hit at all fails the test.
  EXPECT_GT(withModel, rules);

  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/train.txt"), HashedLines(train, kDimension)));
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/test.txt"), HashedLines(test, kDimension)));
  // The %1 becomes the number of columns. The doubled backslashes reach Python as escapes inside
  // its own strings. The number of rows is taken from the labels, so a last sample without
  // features does not shrink the matrix.
  const QString script = QStringLiteral(
      "import sys\n"
      "from scipy.sparse import csr_matrix\n"
      "from sklearn.linear_model import LogisticRegression\n"
      "def load(path):\n"
      "    rows, cols, vals, ys = [], [], [], []\n"
      "    for n, line in enumerate(open(path, encoding='utf-8')):\n"
      "        cls, feats = line.rstrip('\\n').split('\\t')\n"
      "        ys.append(cls)\n"
      "        for f in feats.split():\n"
      "            i, v = f.split(':')\n"
      "            rows.append(n); cols.append(int(i)); vals.append(float(v))\n"
      "    return csr_matrix((vals, (rows, cols)), shape=(len(ys), %1)), ys\n"
      "X, y = load(sys.argv[1] + '/train.txt')\n"
      "Xt, yt = load(sys.argv[1] + '/test.txt')\n"
      "m = LogisticRegression(max_iter=2000).fit(X, y)\n"
      "print(100.0 * (m.predict(Xt) == yt).mean())\n").arg(kDimension);
  // The folder is handed over as an argument and the script adds the two file names, which must
  // match those written above.
  const TFvToolResult r = FvTestRunTool(python, {QStringLiteral("-c"), script, dir}, {}, 600000);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const double theirs = QString::fromUtf8(r.Stdout).trimmed().toDouble();
  std::printf("field samples: %zu to train, %zu to test; accuracy %.2f %% (TolClassifier), %.2f %% (scikit-learn)\n",
              train.size(), test.size(), ours, theirs);
  // Two percentage points in either direction. A result that is much better would be as suspicious
  // as one that is worse, since both learners get the same samples.
  EXPECT_LE(std::abs(ours - theirs), 2.0);
}

}  // namespace
