#pragma once
// A small document for the renderer tests: one page whose content each test supplies, with
// resources for every operator family (graphics states, forms, groups, an image, fonts of each
// kind, optional content). Test-only.

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/render/tests/RecordingDevice.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QString>

#include <memory>

// When this file cannot be read, the fixture is still built but lacks the fonts /D and /D0, so
// tests using them depend on it.
inline const QString kRenderDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// The page's resources; APage builds its content.
inline QByteArray RenderFixturePdf(const QByteArray& AContent, const QByteArray& AAnnots = QByteArray(),
                                   const QByteArray& APageExtra = QByteArray())
{
  TTestPdf pdf;
  const int32_t ocOff = pdf.Add("<< /Type /OCG /Name (Aus) >>");
  const int32_t ocOn = pdf.Add("<< /Type /OCG /Name (An) >>");
  // Both groups are listed, but only the first is under /OFF. Content marked with /Off is
  // therefore hidden by default and content marked with /On is visible.
  pdf.CatalogExtra = "/OCProperties << /OCGs [" + QByteArray::number(ocOff) + " 0 R " + QByteArray::number(ocOn) +
                     " 0 R] /D << /OFF [" + QByteArray::number(ocOff) + " 0 R] >> >>";
  auto ref = [](int32_t N) { return QByteArray::number(N) + " 0 R"; };

  // The matrix doubles and then shifts by 5, so the 5 by 5 square covers 5 to 15 in the caller's
  // space. One q is followed by three Q, two more than the form saved itself, and the line width
  // after them shows whether reading goes on.
  const int32_t form = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 5 5]",
                                     "0 0 1 rg 0 0 5 5 re f q Q Q Q 1 w");
  // A knockout group whose clip is smaller than its fill: of the 9 by 9 square only 4 by 4
  // remains. The clip is left open when the form ends.
  const int32_t group = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                      "/Group << /S /Transparency /K true >>",
                                      "0 0 4 4 re W n 1 0 0 rg 0 0 9 9 re f");
  // Without /K the group is not a knockout group, and as it sets no colour, the fill takes the
  // caller's.
  const int32_t plainGroup = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                           "/Group << /S /Transparency >>",
                                           "0 0 9 9 re f");
  const int32_t hiddenForm = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC " + ref(ocOff),
                                           "0 0 9 9 re f");
  // The data is not a zlib stream although the filter says so, which makes decoding fail.
  const int32_t broken = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode",
                                       "kein zlib");
  // Two saves stay open and a colour is changed at the end, so state would leak into the page if
  // the caller did not restore it. The box has no area.
  const int32_t unbalanced = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 0 0]", "q q 1 0 0 rg");
  // A form that draws itself twice: exponential work without the page budget.
  const int32_t selfForm = pdf.Add("");
  const QByteArray selfData = "/S Do /S Do 0 0 m";
  // The number is reserved above because the form's own resources must name it. Each level doubles
  // the calls, so ten levels would already mean 1024. Set takes the whole object as text, hence
  // the hand-written stream and a /Length taken from the data.
  pdf.Set(selfForm, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /S " +
                        ref(selfForm) + " >> >> /Length " + QByteArray::number(selfData.size()) +
                        " >>\nstream\n" + selfData + "\nendstream");
  // Two by two samples of 8 bits make 4 bytes. The length is passed explicitly because the first
  // byte is zero and would end a C string.
  const int32_t image = pdf.AddStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 /Interpolate true",
                                      QByteArray("\x00\x40\x80\xff", 4));
  const int32_t stencil = pdf.AddStream("/Type /XObject /Subtype /Image /Width 3 /Height 1 /ImageMask true "
                                        "/BitsPerComponent 1", QByteArray("\x40", 1));

  // Type 3: "a" is uncoloured (d1), "b" sets its own colour (d0), "n" shows the font again.
  const int32_t procA = pdf.AddStream("", "1000 0 0 0 10 10 d1 1 0 0 rg 0 0 10 10 re f");
  const int32_t procB = pdf.AddStream("", "1000 0 d0 0 1 0 rg 0 0 10 10 re f");
  // Reserved before its glyph programs are complete, since the font's resources refer back to the
  // font itself, which glyph "n" needs to show itself.
  const int32_t type3 = pdf.Add("");
  const int32_t procN = pdf.AddStream("", "1000 0 d0 BT /T3 1 Tf (n) Tj ET 0 0 1 1 re f");
  // Codes 97, 98 and 110 map to a, b and n. /Widths needs one entry for each code from 97 to 110,
  // which is 14. The font matrix scales by 0.1, so a 10 by 10 glyph square is 1 by 1 at size 1.
  pdf.Set(type3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
                 "/CharProcs << /a " + ref(procA) + " /b " + ref(procB) + " /n " + ref(procN) +
                 " >> /Encoding << /Differences [97 /a /b 110 /n] >> /FirstChar 97 /LastChar 110 "
                 "/Widths [1000 500 0 0 0 0 0 0 0 0 0 0 0 1000] /Resources << /Font << /T3 " + ref(type3) + " >> >> >>");

  QByteArray fonts = "/T3 " + ref(type3);
  const QByteArray dejaVu = FvTestReadFile(kRenderDejaVu);
  if (!dejaVu.isEmpty()) {
    const int32_t file = pdf.AddStream("/Length1 " + QByteArray::number(dejaVu.size()), dejaVu);
    const int32_t desc = pdf.Add("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] "
                                 "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                                 ref(file) + " >>");
    // Codes 32 to 66 need 35 widths: 300 for the space, 32 zeros for 33 to 64, then 600 for A and
    // 700 for B.
    fonts += " /D " + ref(pdf.Add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 66 "
                                  "/Widths [300 " + QByteArray(" 0").repeated(32) + " 600 700] /Encoding /WinAnsiEncoding "
                                  "/FontDescriptor " + ref(desc) + " >>"));
    // With Identity-H and an identity glyph map, each two-byte code is directly a glyph index:
    // <0024> selects glyph 36. No /W is given, so every width is the default 500.
    const int32_t cid = pdf.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo "
                                "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 "
                                "/CIDToGIDMap /Identity /FontDescriptor " + ref(desc) + " >>");
    fonts += " /D0 " + ref(pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                                   "/DescendantFonts [" + ref(cid) + "] >>"));
  }

  // /A gives a list of blend modes and separate stroke and fill alphas; /D has a line join outside
  // PDF's range of 0 to 2. /CS0 points at object 0, which cannot hold a profile. A /Sep tint of
  // 0.5 interpolates to half magenta, while /NoInk uses the colourant None, which leaves no mark.
  const QByteArray resources =
      "<< /ExtGState << /A << /CA 0.5 /ca 0.25 /BM [/Multiply /Screen] /LW 3 /OP true >> "
      "/D << /D [[2 1] 0.5] /LC 1 /LJ 5 /ML 4 >> /N << /BM /Normal /ca 1 >> /M << /SMask /None >> >> "
      "/XObject << /F " + ref(form) + " /G " + ref(group) + " /P " + ref(plainGroup) + " /H " + ref(hiddenForm) +
      " /U " + ref(unbalanced) + " /Z " + ref(broken) + " /S " + ref(selfForm) + " /I " + ref(image) + " /M " + ref(stencil) + " >> "
      "/ColorSpace << /CS0 [/ICCBased 0 0 R] /Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>] /NoInk [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] "
      "/C0 [0] /C1 [1] /N 1 >>] >> "
      "/Properties << /Off " + ref(ocOff) + " /On " + ref(ocOn) + " >> "
      "/Font << " + fonts + " >> >>";
  // /Annots is written only when a value exists, because a key without one would take the next
  // token as its value.
  pdf.AddPage(AContent, resources, APageExtra + (AAnnots.isEmpty() ? QByteArray() : " /Annots " + AAnnots));
  return pdf.Bytes();
}

// A bitmap decoder for tests: a grey W × H image, a stencil for image masks.
inline TpdfBitmap FakeImageDecoder(TpdfDocument* ADoc, TpdfStream* AImage, TpdfDict*)
{
  TpdfBitmap b;
  TpdfDict* d = AImage->Dict();
  // Inline images may use the short keys W and H. A missing size becomes 0 and is turned away by
  // the range check below.
  b.Width = int(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, d, d->Has(u"Width") ? u"Width" : u"W"), 0));
  b.Height = int(PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, d, d->Has(u"Height") ? u"Height" : u"H"), 0));
  if (b.Width < 1 || b.Height < 1 || b.Width > 64 || b.Height > 64) return {};
  // Four bytes per pixel, all 0x80, so a 2 by 2 image gives 16 bytes whatever its stream holds.
  b.Pixels = QByteArray(b.Width * b.Height * 4, '\x80');
  b.IsStencil = AImage->Dict()->Has(u"ImageMask");
  return b;
}
