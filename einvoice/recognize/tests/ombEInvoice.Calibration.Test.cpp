// The calibration table: loading, buckets, rounding halves to even and the 5..99 clamp.
#include "einvoice/recognize/ombEInvoice.Calibration.h"
#include "platform/rtl/FvRtl.Json.h"

#include <gtest/gtest.h>

namespace {

class Calibration : public testing::Test {
protected:
  // Blank text unloads the table. The table outlives a single call, so without this step a
  // document loaded in one test would still change the results of the next.
  void TearDown() override { EiLoadCalibration(QString()); }
};

QString Doc(const QString& AFields) {
  return QStringLiteral(R"({"schema":"ombEInvoice-calibration/1","fields":{%1}})").arg(AFields);
}

struct TCalCase {
  const char* Name;
  TeiFieldKey Key;
  int Raw;
  int Calibrated;
};

class CalibrationTable : public Calibration, public testing::WithParamInterface<TCalCase> {};

TEST_P(CalibrationTable, MapsRawConfidence) {
  // Loading has to tolerate a leading byte order mark, a field name it does not know and a row
  // that is a string instead of an array. The last two are skipped and the load still succeeds.
  const QString doc = QChar(0xFEFF) + Doc(R"("grossTotal":[0.01,0.11,0.2,0.3,0.4,0.5,0.6,0.7,0.125,0.9,0.999],
      "number":[0.5,0.5,0.5,0.5,0.5],"unknownField":[0.1],"issueDate":"nicht")");
  ASSERT_TRUE(EiLoadCalibration(doc)) << doc.toStdString();
  EXPECT_TRUE(EiCalibrationLoaded());
  EXPECT_EQ(EiCalibratedConfidence(GetParam().Key, GetParam().Raw), GetParam().Calibrated);
}

// The bucket picks the row's element, which is scaled to percent, rounded and clamped. Raw 100
// reads element 10, and 0.999 gives 99.9, then 100, then 99. Raw 7 reads 0.01, and 1 is raised to
// 5. The "number" row has five elements, so it covers raw values up to 49 only.
const TCalCase kCalCases[] = {
    {"Bucket8HalfToEven", fkGrossTotal, 87, 12},   // 0.125 x 100 = 12.5
    {"Bucket10ClampedTo99", fkGrossTotal, 100, 99},
    {"Bucket0ClampedTo5", fkGrossTotal, 7, 5},
    {"Bucket1", fkGrossTotal, 19, 11},
    {"AboveHundredUsesBucket10", fkGrossTotal, 140, 99},
    {"NegativeUsesBucket0", fkGrossTotal, -3, 5},
    {"ShortRowCalibratesLowBuckets", fkNumber, 45, 50},
    {"ShortRowKeepsHighBuckets", fkNumber, 50, 50},
    {"ShortRowKeepsHighBucketsRaw", fkNumber, 73, 73},
    {"FieldWithoutRowKeepsRaw", fkIssueDate, 73, 73},
};

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationTable, testing::ValuesIn(kCalCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(Calibration, BucketsTruncateAndClamp) {
  EXPECT_EQ(EiConfidenceBucket(7), 0);
  EXPECT_EQ(EiConfidenceBucket(87), 8);
  EXPECT_EQ(EiConfidenceBucket(100), 10);
  EXPECT_EQ(EiConfidenceBucket(250), 10);
  EXPECT_EQ(EiConfidenceBucket(-9), 0);
}

TEST_F(Calibration, RefusedDocumentsLeaveNoTable) {
  ASSERT_TRUE(EiLoadCalibration(Doc(R"("number":[0.5])")));
  EXPECT_TRUE(EiCalibrationLoaded());
  // The refused load also drops the table loaded just before. Raw 5 therefore comes back as 5 and
  // not as the 50 that the element 0.5 would give.
  EXPECT_FALSE(EiLoadCalibration(R"({"schema":"ombEInvoice-calibration/2","fields":{"number":[0.5]}})"));
  EXPECT_FALSE(EiCalibrationLoaded());
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 5), 5);
  EXPECT_FALSE(EiLoadCalibration(R"({"schema":"ombEInvoice-calibration/1","fields":[]})"));
  EXPECT_FALSE(EiLoadCalibration("[1,2]"));
  EXPECT_FALSE(EiLoadCalibration("{kaputt"));
  EXPECT_FALSE(EiCalibrationLoaded());
  // Blank text is no error: the call succeeds and leaves no table.
  EXPECT_TRUE(EiLoadCalibration("  "));
  EXPECT_FALSE(EiCalibrationLoaded());
  // An empty array still counts as a loaded field row.
  EXPECT_TRUE(EiLoadCalibration(Doc(R"("number":[])")));
  EXPECT_TRUE(EiCalibrationLoaded());
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 55), 55);
}

TEST_F(Calibration, NonNumberElementRaisesAndKeepsWhatWasWritten) {
  EXPECT_THROW(EiLoadCalibration(Doc(R"("number":[0.3,"x",0.9])")), EFvJsonError);
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 5), 30);
  EXPECT_EQ(EiCalibratedConfidence(fkNumber, 15), 15);
}

}  // namespace
