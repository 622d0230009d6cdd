// The developer command "fvhtml scene --cells": one JSON line per table with the promised keys,
// the ids of the cells' elements (none for a cell without one), column widths and row heights
// that add up to the cells' rectangles, and --cells with --rects refused.
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const char kPage[] =
    "<!doctype html><body style='margin:0;font-family:Liberation Sans'><p>Intro</p>"
    "<table id='t' style='border-spacing:2px'><tr><td id='a'>one</td><td id='b'>two</td></tr>"
    "<tr><td id='c' colspan='2'>three</td></tr><tr><td>no id</td><td id='d'>four</td></tr></table>"
    "<table><tr><td id='z'>second table</td></tr></table></body>";

QString Tool() { return QStringLiteral(FV_BINARY_DIR "/fvhtml"); }

QString Keys(const TFvJsonValue& V)
{
  QStringList K;
  for (const TFvJsonMember& M : V.Members()) K << M.Key;
  return K.join(u',');
}

TEST(CellsCommand, TablesWithCellIdsAndGeometry)
{
  if (!QFile::exists(Tool())) FV_TEST_MISSING("fvhtml not built");
  const QString Page = FvTestTempDir() + QStringLiteral("/cells.html");
  ASSERT_TRUE(FvTestWriteFile(Page, kPage));
  const TFvToolResult R =
      FvTestRunTool(Tool(), {QStringLiteral("scene"), QStringLiteral("--cells"), QStringLiteral("--width"), QStringLiteral("500"), Page});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr.toStdString();
  QList<TFvJsonValue> Tables;
  for (const QByteArray& Line : R.Stdout.split('\n'))
    if (!Line.isEmpty()) Tables.append(FvJsonParse(Line));
  ASSERT_EQ(Tables.size(), 2) << R.Stdout.toStdString();
  const TFvJsonValue& T = Tables[0];
  EXPECT_EQ(Keys(T), u"depth,key,x,y,w,h,columns,rows,cells");
  EXPECT_EQ(T.Find(QStringLiteral("depth"))->AsDouble(), 0);
  const TFvJsonValue& Columns = *T.Find(QStringLiteral("columns"));
  const TFvJsonValue& Rows = *T.Find(QStringLiteral("rows"));
  const TFvJsonValue& Cells = *T.Find(QStringLiteral("cells"));
  ASSERT_EQ(Columns.Count(), 2);
  ASSERT_EQ(Rows.Count(), 3);
  ASSERT_EQ(Cells.Count(), 5);
  QStringList Ids;
  for (int I = 0; I < Cells.Count(); ++I) {
    EXPECT_EQ(Keys(Cells.At(I)), u"id,row,col,rowSpan,colSpan,x,y,w,h");
    Ids << Cells.At(I).Find(QStringLiteral("id"))->AsString();
  }
  EXPECT_EQ(Ids.join(u','), u"a,b,c,,d");
  auto Num = [](const TFvJsonValue& AObject, const char* AKey) { return AObject.Find(QString::fromLatin1(AKey))->AsDouble(); };
  // Cells lie below the intro paragraph, inside the table, each as wide as its columns.
  const TFvJsonValue& A = Cells.At(0);
  const TFvJsonValue& C = Cells.At(2);
  EXPECT_GT(Num(A, "y"), 10);
  EXPECT_GE(Num(A, "x"), Num(T, "x"));
  EXPECT_NEAR(Num(A, "w"), Columns.At(0).AsDouble(), 0.02);
  EXPECT_NEAR(Num(A, "h"), Rows.At(0).AsDouble(), 0.02);
  EXPECT_EQ(Num(C, "colSpan"), 2);
  EXPECT_NEAR(Num(C, "w"), Columns.At(0).AsDouble() + Columns.At(1).AsDouble() + 2, 0.05) << "two columns and a spacing";
  EXPECT_GE(Num(Tables[1], "y"), Num(T, "y") + Num(T, "h") - 0.01);
  EXPECT_EQ(Tables[1].Find(QStringLiteral("cells"))->At(0).Find(QStringLiteral("id"))->AsString(), u"z");

  const TFvToolResult Both = FvTestRunTool(
      Tool(), {QStringLiteral("scene"), QStringLiteral("--cells"), QStringLiteral("--rects"), QStringLiteral("--width"),
               QStringLiteral("500"), Page});
  EXPECT_NE(Both.ExitCode, 0);
}

}  // namespace
