// Inputs the document fuzz harness once failed on, kept as named cases: each opens (or is
// refused with EpdfError) and has all its objects loaded.

#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(DocumentFuzz, KeptInputsOpenOrAreRefused)
{
  const QDir dir(QStringLiteral(FV_SOURCE_DIR "/pdf/core/tests/data/document/fuzz"));
  const QStringList names = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    try {
      auto doc = TpdfDocument::LoadFromBytes(FvTestReadFile(dir.filePath(name)));
      for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
        try {
          doc->GetObject(n);
        } catch (const EpdfError&) {
        }
      }
      EXPECT_NE(doc->Catalog(), nullptr);
    } catch (const EpdfError&) {
    }
  }
}
