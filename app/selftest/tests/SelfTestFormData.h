#pragma once
// The test-data folder a run gets with --data=: a one-page form "form.pdf" with a text field
// "kunde.name", a check box "agb" (on state "Ja") and a text field "land".

#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QString>

inline QByteArray SelfTestFormPdf()
{
  return BuildPdf({
      QStringLiteral("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) "
                     "/DR << /Font << /Helv 7 0 R >> >> /NeedAppearances true >> >>"),
      QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
      QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R 5 0 R 6 0 R] "
                     "/Resources << /Font << /Helv 7 0 R >> >> >>"),
      QStringLiteral("<< /Type /Annot /Subtype /Widget /FT /Tx /T (kunde.name) /Rect [72 700 372 724] "
                     "/DA (/Helv 12 Tf 0 g) /F 4 /P 3 0 R >>"),
      QStringLiteral("<< /Type /Annot /Subtype /Widget /FT /Btn /T (agb) /Rect [72 650 90 668] /V /Off /AS /Off /F 4 "
                     "/P 3 0 R /MK << >> /AP << /N << /Ja 8 0 R /Off 9 0 R >> >> >>"),
      QStringLiteral("<< /Type /Annot /Subtype /Widget /FT /Tx /T (land) /Rect [72 600 172 624] "
                     "/DA (/Helv 12 Tf 0 g) /F 4 /P 3 0 R >>"),
      QStringLiteral("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
      PdfStream(QStringLiteral("/Type /XObject /Subtype /Form /BBox [0 0 18 18]"), QStringLiteral("0 g 3 3 12 12 re f")),
      PdfStream(QStringLiteral("/Type /XObject /Subtype /Form /BBox [0 0 18 18]"), QString()),
  });
}

// A fresh data folder below the test's temporary folder; its path.
inline QString SelfTestDataDir(const QString& AName)
{
  const QString dir = FvTestTempDir() + u'/' + AName;
  QDir().mkpath(dir);
  FvTestWriteFile(dir + QStringLiteral("/form.pdf"), SelfTestFormPdf());
  return dir;
}
