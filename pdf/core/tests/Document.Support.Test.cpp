// Helpers of the document tests (declared in Document.Test.h).

#include "pdf/core/tests/Document.Test.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Parser.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <set>

// --- Builder -------------------------------------------------------------------------------------

TTestPdf::TTestPdf(const QByteArray& AVersion)
{
  // The second line holds bytes above 127, the usual PDF sign that the file is binary. An empty
  // version leaves the buffer empty, so the first thing appended then starts at offset 0.
  if (!AVersion.isEmpty()) FData = "%PDF-" + AVersion + "\n%\xE2\xE3\xCF\xD3\n";
}

TTestPdf& TTestPdf::Obj(int ANum, const QByteArray& ABody, int AGen)
{
  // Taken before the append, so the offset is that of the object number's first digit, which is
  // where a table entry has to point. Writing a number twice keeps both bodies in the file, but
  // the table then names the later one.
  FOffsets[ANum] = FData.size();
  FData += QByteArray::number(ANum) + " " + QByteArray::number(AGen) + " obj\n" + ABody + "\nendobj\n";
  return *this;
}

TTestPdf& TTestPdf::Stream(int ANum, const QByteArray& ADictEntries, const QByteArray& AData, int ALength)
{
  // A negative ALength means the real size; any other value is written as given, so a test can
  // state a length that does not match the data.
  const int length = ALength < 0 ? int(AData.size()) : ALength;
  return Obj(ANum, "<< " + ADictEntries + " /Length " + QByteArray::number(length) + " >>\nstream\n" + AData +
                       "\nendstream");
}

TTestPdf& TTestPdf::Raw(const QByteArray& ABytes)
{
  // No offset is recorded here. An object added this way appears in the table of Finish() as free,
  // or not at all when its number is above the highest one given to Obj().
  FData += ABytes;
  return *this;
}

QByteArray TTestPdf::Finish(const QByteArray& ATrailerExtra)
{
  // The offsets are ordered by number, so the last key is the highest. Without any object the
  // table holds just entry 0.
  const int maxNum = FOffsets.empty() ? 0 : FOffsets.rbegin()->first;
  const qint64 xref = FData.size();
  // Each entry has to be exactly 20 bytes, line end included, because readers find entry n by
  // multiplication. That is why the lines end in two characters. Entry 0 is the head of the free
  // list, with generation 65535.
  FData += "xref\n0 " + QByteArray::number(maxNum + 1) + "\n0000000000 65535 f\r\n";
  for (int i = 1; i <= maxNum; ++i) {
    // Gaps in the numbering still need an entry, since the single section runs from 0 without a
    // break. With objects 1, 2 and 5, entries 3 and 4 are written as free and /Size becomes 6.
    auto it = FOffsets.find(i);
    if (it == FOffsets.end())
      FData += "0000000000 00001 f\r\n";
    else
      FData += QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n\r\n";
  }
  // Root is fixed to object 1, so a test has to give its catalog that number. ATrailerExtra lands
  // inside the dictionary and must consist of complete key and value pairs.
  FData += "trailer\n<< /Size " + QByteArray::number(maxNum + 1) + " /Root 1 0 R " + ATrailerExtra + " >>\n";
  FData += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return FData;
}

QByteArray TestBasePdf()
{
  TTestPdf pdf("1.4");
  const QByteArray content1 = "BT /F1 12 Tf 72 720 Td (Hallo Welt) Tj ET\n";
  const QByteArray packed = PdfDeflate(content1, 6);
  // /Extra and /Odd are the only references to objects 11 and 12. Without them a tool that writes
  // just the reachable objects would drop both.
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone /Extra 11 0 R /Odd 12 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> /Rotate 90 >>");
  // Unlike page 3, this page has an array of content streams and a CropBox with fractions. Both
  // pages inherit their MediaBox from object 2.
  pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 8 0 R] /Resources << /Font << /F1 7 0 R >> >>"
             " /CropBox [10.5 20.25 600 780] >>");
  // The length is a reference to object 9, which comes later in the file, so a reader has to
  // resolve another object to learn where this stream ends. Object 9 must therefore keep the size
  // of the packed data.
  pdf.Obj(5, "<< /Length 9 0 R /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream");
  pdf.Stream(6, "", "0 0 1 rg 100 100 200 200 re f");
  pdf.Obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The size is passed explicitly because the first byte is zero and a constructor looking for the
  // terminator would yield no data. The 18 bytes are the 17 characters of the literal and its
  // closing NUL.
  pdf.Stream(8, "/Custom (x)", QByteArray("\x00\x01\x02\xFF binary\r\n end", 18));
  pdf.Obj(9, QByteArray::number(packed.size()));
  // The literal is split after \xDF because a hex escape takes in all hex digits that follow, and
  // the "e" would become part of it. The strings cover single-byte text, a hex string with the
  // FEFF byte-order mark, escaped parentheses and raw binary.
  pdf.Obj(10, "<< /Title (Gr\xFC\xDF" "e aus K\xF6ln) /Author <FEFF004500750072002020AC> /Subject (a\\(b\\)c\\\\d\\n)"
              " /Keywords <0001FF80> /Producer (Folvane Test) /CreationDate (D:20240101120000+01'00') >>");
  // One array with values of every basic kind, nested containers and a name with an escape: /A#20B
  // is the name "A B".
  pdf.Obj(11, "[1 -2 3.5 -0.25 true false null /A#20B (str) <414243> [1 [2 [3]]] << /K 1 /L [/M] >> 0.000001]");
  // The escaped key contains a slash once decoded (N/x), and the number does not fit into 32 bits.
  pdf.Obj(12, "<< /N#2Fx (slash) /Empty () /Long 12345678901 >>");
  return pdf.Finish("/Info 10 0 R /ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]");
}

// --- Files and qpdf ------------------------------------------------------------------------------

QString TestWriteTemp(const QByteArray& AData, const QString& AName)
{
  const QString path = QDir(FvTestTempDir()).filePath(AName);
  FvTestWriteFile(path, AData);
  return path;
}

QByteArray TestRunQpdf(const QStringList& AArgs, bool* AOk)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), AArgs);
  // qpdf ends with 3 when it succeeded with warnings, which is normal for damaged input, so that
  // output counts too. On failure the result is empty; AOk tells this apart from a run that
  // printed nothing.
  const bool ok = r.ExitCode == 0 || r.ExitCode == 3;
  if (AOk) *AOk = ok;
  return ok ? r.Stdout : QByteArray();
}

QByteArray TestQpdfConvert(const QByteArray& AInput, const QStringList& AArgs)
{
  const QString dir = FvTestTempDir();
  const QString in = QDir(dir).filePath(QStringLiteral("in.pdf"));
  const QString out = QDir(dir).filePath(QStringLiteral("out.pdf"));
  FvTestWriteFile(in, AInput);
  QStringList args = AArgs;
  // Options first, then the files; an --encrypt group ends with "--" before the output.
  args.prepend(in);
  // The output has to be the last argument. With {"--linearize"} the call is: in.pdf --linearize
  // out.pdf.
  args.append(out);
  bool ok = false;
  TestRunQpdf(args, &ok);
  // The result must be read before the directory is removed below. A failed run gives an empty
  // array, which callers have to check for.
  const QByteArray result = ok ? FvTestReadFile(out) : QByteArray();
  QDir(dir).removeRecursively();
  return result;
}

namespace {

QStringList PasswordArgs(const QString& APassword)
{
  // An empty list adds nothing when it is joined to the other arguments, so files without a
  // password are opened without the option.
  if (APassword.isEmpty()) return {};
  return {QStringLiteral("--password=") + APassword};
}

QByteArray DecodeNameEscapes(const QString& AName)
{
  const QByteArray in = AName.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    // The bound makes sure that two characters follow the '#'. If they are not a hex number, the
    // '#' is kept as it stands. "A#20B" gives "A B".
    if (in[i] == '#' && i + 2 < in.size()) {
      bool ok = false;
      const int v = in.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        out += char(v);
        // Skips the two digits; the loop's own increment moves past the '#'.
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

bool SameName(const QString& AOurs, const QString& AQpdf)
{
  if (AOurs == AQpdf) return true;
  const QByteArray bytes = DecodeNameEscapes(AQpdf);
  // A name is a row of bytes without a stated encoding, so both readings are accepted. "#E4" alone
  // is not valid UTF-8 but matches "ä" as Latin-1.
  return AOurs == QString::fromUtf8(bytes) || AOurs == QString::fromLatin1(bytes);
}

// The document whose values are compared: a key that qpdf drops because its reference leads
// nowhere may stay in ours when it resolves to nothing.
thread_local TpdfDocument* GDoc = nullptr;

// Declared ahead because Compare() and CompareDict() call each other for nested values.
QString Compare(const TpdfObject* AOur, const QJsonValue& AQ, const QString& APath);

// Works in two passes: first each key of qpdf is looked up in ours, then our remaining keys are
// checked against qpdf's. Differences are collected rather than stopping at the first, and an
// empty result means equal.
QString CompareDict(const TpdfDict* AOur, const QJsonObject& AQ, const QString& APath, bool AStreamDict)
{
  if (!AOur) return APath + QStringLiteral(": expected a dictionary");
  QString diff;
  std::set<QString> seen;
  for (auto it = AQ.begin(); it != AQ.end(); ++it) {
    QString key = it.key();
    if (key.startsWith(QLatin1Char('/'))) key = key.mid(1);
    // Both passes leave out a stream's /Length, as the caller compares the data itself. In an
    // ordinary dictionary a key of that name is compared like the rest.
    if (AStreamDict && key == QLatin1String("Length")) continue;
    // The key as our parser decodes it.
    QString ourKey;
    // Searched by SameName() and not by Get(), because the two sides can spell the same name
    // differently. An empty ourKey afterwards means that there was no match.
    for (int32_t i = 0; i < AOur->Count(); ++i)
      if (SameName(AOur->GetKey(i), key)) ourKey = AOur->GetKey(i);
    // In PDF a null entry equals an absent one, so either is accepted here. The key is not added
    // to seen; the search in the second pass keeps it from being reported again.
    if (it.value().isNull()) {
      if (!ourKey.isEmpty() && !AOur->Get(ourKey)->IsNull()) diff += APath + "/" + key + QStringLiteral(": expected null; ");
      continue;
    }
    if (ourKey.isEmpty()) {
      diff += APath + "/" + key + QStringLiteral(": missing; ");
      continue;
    }
    seen.insert(ourKey);
    // A signature's /Contents is never encrypted. qpdf decrypts it anyway when the dictionary is
    // a merged field without /Type /Sig; ours must stay the DER bytes that were signed.
    if (key == QLatin1String("Contents") && GDoc && GDoc->IsEncrypted() && AOur->Get(QStringLiteral("ByteRange"))) {
      // 0x30 is the SEQUENCE tag that opens a DER structure. A value that starts differently is
      // still compared with qpdf's.
      const TpdfString* sig = PdfAs<TpdfString>(AOur->Get(ourKey));
      if (sig && sig->Bytes().startsWith('\x30')) continue;
    }
    diff += Compare(AOur->Get(ourKey), it.value(), APath + "/" + key);
  }
  for (int32_t i = 0; i < AOur->Count(); ++i) {
    const QString& k = AOur->GetKey(i);
    if (seen.count(k) || (AStreamDict && k == QLatin1String("Length"))) continue;
    bool found = false;
    for (auto it = AQ.begin(); it != AQ.end(); ++it)
      if (SameName(k, it.key().mid(1))) found = true;
    // Outside TestCompareObjects() GDoc is null and the value is judged unresolved. The cast is
    // there because Resolve() takes a non-const pointer.
    const TpdfObject* resolved = GDoc ? GDoc->Resolve(const_cast<TpdfObject*>(AOur->GetValueAt(i))) : AOur->GetValueAt(i);
    if (!found && resolved && !resolved->IsNull()) diff += APath + "/" + k + QStringLiteral(": not in qpdf; ");
  }
  return diff;
}

QString Compare(const TpdfObject* AOur, const QJsonValue& AQ, const QString& APath)
{
  // Undefined is what Qt returns for a missing JSON member, so a trailer without /Root is handled
  // as null. This test has to come before the null check on AOur, since null on both sides is a
  // match.
  if (AQ.isNull() || AQ.isUndefined())
    return !AOur || AOur->IsNull() ? QString() : APath + QStringLiteral(": expected null, have ") + AOur->ToPdfString() + "; ";
  if (!AOur) return APath + QStringLiteral(": missing; ");
  if (AQ.isBool()) {
    const TpdfBool* b = PdfAs<TpdfBool>(AOur);
    return b && b->Value() == AQ.toBool() ? QString() : APath + QStringLiteral(": bool differs; ");
  }
  if (AQ.isDouble()) {
    const TpdfNumber* n = PdfAs<TpdfNumber>(AOur);
    const double q = AQ.toDouble();
    // The tolerance is relative for large values but not below 1e-9: for 612 it is about 6e-7, for
    // 0.000001 it is 1e-9. It absorbs the rounding of decimal text.
    if (n && std::fabs(n->Value() - q) <= 1e-9 * std::max(1.0, std::fabs(q))) return QString();
    return APath + QStringLiteral(": number differs (%1 / %2); ").arg(AOur->ToPdfString()).arg(q);
  }
  if (AQ.isArray()) {
    const TpdfArray* a = PdfAs<TpdfArray>(AOur);
    const QJsonArray qa = AQ.toArray();
    // The sizes must agree before the loop, which uses one index for both arrays.
    if (!a || a->Count() != qa.size()) return APath + QStringLiteral(": array differs; ");
    QString diff;
    for (int32_t i = 0; i < a->Count(); ++i) diff += Compare(a->GetItem(i), qa[i], APath + "[" + QString::number(i) + "]");
    return diff;
  }
  if (AQ.isObject()) return CompareDict(PdfAs<TpdfDict>(AOur), AQ.toObject(), APath, false);

  // What remains is a JSON string whose prefix gives the type: "u:" text, "b:" bytes in hex, "/"
  // or "n:/" a name, and otherwise a reference. The prefixes are tested first, so the text "u:3 0
  // R" is not taken for a reference.
  const QString s = AQ.toString();
  if (s.startsWith(QLatin1String("u:"))) {
    const TpdfString* str = PdfAs<TpdfString>(AOur);
    return str && str->AsText() == s.mid(2) ? QString() : APath + QStringLiteral(": text differs (%1 / %2); ").arg(AOur->ToPdfString(), s);
  }
  if (s.startsWith(QLatin1String("b:"))) {
    const TpdfString* str = PdfAs<TpdfString>(AOur);
    return str && str->Bytes().toHex() == s.mid(2).toLatin1().toLower() ? QString()
                                                                         : APath + QStringLiteral(": bytes differ (%1 / %2); ").arg(AOur->ToPdfString(), s);
  }
  if (s.startsWith(QLatin1Char('/')) || s.startsWith(QLatin1String("n:/"))) {
    const TpdfName* n = PdfAs<TpdfName>(AOur);
    const QString q = s.startsWith(QLatin1Char('/')) ? s.mid(1) : s.mid(3);
    return n && SameName(n->Value(), q) ? QString() : APath + QStringLiteral(": name differs (%1 / %2); ").arg(AOur->ToPdfString(), s);
  }
  static const QRegularExpression refRe(QStringLiteral("^(\\d+) (\\d+) R$"));
  const QRegularExpressionMatch m = refRe.match(s);
  if (m.hasMatch()) {
    const TpdfRef* r = PdfAs<TpdfRef>(AOur);
    return r && r->Num() == m.captured(1).toInt() && r->Gen() == m.captured(2).toInt()
               ? QString()
               : APath + QStringLiteral(": reference differs (%1 / %2); ").arg(AOur->ToPdfString(), s);
  }
  // An unknown form counts as a difference, so that a change in qpdf's output does not pass
  // unnoticed.
  return APath + QStringLiteral(": unknown qpdf value ") + s + "; ";
}

}  // namespace

QString TestCompareXref(const TpdfDocument& ADoc, const QString& AFile, const QString& APassword)
{
  bool ok = false;
  const QByteArray out = TestRunQpdf(QStringList{QStringLiteral("--show-xref"), AFile} + PasswordArgs(APassword), &ok);
  if (!ok) return QStringLiteral("qpdf --show-xref failed");
  static const QRegularExpression inUse(QStringLiteral("^(\\d+)/(\\d+): uncompressed; offset = (\\d+)$"));
  static const QRegularExpression packed(QStringLiteral("^(\\d+)/(\\d+): compressed; stream = (\\d+), index = (\\d+)$"));
  QString diff;
  std::set<int> listed;
  const auto& table = ADoc.Slots();
  for (const QByteArray& line : out.split('\n')) {
    const QString l = QString::fromLatin1(line.trimmed());
    if (l.isEmpty()) continue;
    QRegularExpressionMatch m = inUse.match(l);
    const bool isInUse = m.hasMatch();
    // Only one of the two patterns can match a line, and isInUse remembers which, because the
    // third and fourth groups differ in meaning.
    if (!isInUse) m = packed.match(l);
    if (!m.hasMatch()) {
      diff += QStringLiteral("unparsed line: ") + l + "; ";
      continue;
    }
    const int num = m.captured(1).toInt();
    listed.insert(num);
    // Must precede the access to table[num]. The number is already in listed at this point, which
    // does no harm as the last loop stays within the table.
    if (num >= int(table.size())) {
      diff += QStringLiteral("%1: no slot; ").arg(num);
      continue;
    }
    const TpdfSlot& s = table[num];
    if (isInUse) {
      // For a compressed object the slot holds the stream's number in Offset and the index in Gen.
      // "7/0: compressed; stream = 5, index = 2" therefore needs Offset 5 and Gen 2.
      if (s.Kind != xkInUse || s.Offset != m.captured(3).toLongLong() || s.Gen != m.captured(2).toInt())
        diff += QStringLiteral("%1: %2, have kind %3 offset %4 gen %5; ").arg(num).arg(l).arg(int(s.Kind)).arg(s.Offset).arg(s.Gen);
    } else if (s.Kind != xkCompressed || s.Offset != m.captured(3).toLongLong() || s.Gen != m.captured(4).toInt()) {
      diff += QStringLiteral("%1: %2, have kind %3 offset %4 gen %5; ").arg(num).arg(l).arg(int(s.Kind)).arg(s.Offset).arg(s.Gen);
    }
  }
  // The opposite direction: slots that we fill but qpdf does not list. Object 0 is left out as the
  // head of the free list, and free slots are passed over.
  for (size_t i = 1; i < table.size(); ++i)
    if ((table[i].Kind == xkInUse || table[i].Kind == xkCompressed) && !listed.count(int(i)))
      diff += QStringLiteral("%1: not listed by qpdf; ").arg(i);
  return diff;
}

QString TestCompareObjects(TpdfDocument& ADoc, const QString& AFile, const QString& APassword,
                           const std::set<int>& AIgnoreStreamData)
{
  bool ok = false;
  // Decode level "none" leaves the stream filters in place, so the inline data can be compared
  // with Data() byte by byte.
  const QByteArray out =
      TestRunQpdf(QStringList{QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"),
                              QStringLiteral("--json-stream-data=inline"), QStringLiteral("--decode-level=none"), AFile} +
                      PasswordArgs(APassword),
                  &ok);
  if (!ok) return QStringLiteral("qpdf --json failed");
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(out, &error);
  if (error.error != QJsonParseError::NoError) return QStringLiteral("qpdf JSON unreadable: ") + error.errorString();
  const QJsonArray parts = json.object().value(QStringLiteral("qpdf")).toArray();
  // The "qpdf" value is an array: a header with general information first, then the map of
  // objects, which is read from index 1.
  if (parts.size() < 2) return QStringLiteral("qpdf reported no objects");
  const QJsonObject objects = parts.at(1).toObject();
  static const QRegularExpression keyRe(QStringLiteral("^obj:(\\d+) (\\d+) R$"));
  // Set for the whole comparison and cleared at the end, as the pointer must not outlive ADoc. A
  // return added between the two places would have to clear it as well.
  GDoc = &ADoc;
  QString diff;
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if (it.key() == QLatin1String("trailer")) {
      const QJsonObject t = it.value().toObject()[QStringLiteral("value")].toObject();
      // Root is the one trailer entry compared; a difference in the others does not show up here.
      diff += Compare(ADoc.Trailer()->Get(QStringLiteral("Root")), t[QStringLiteral("/Root")], QStringLiteral("trailer/Root"));
      continue;
    }
    const QRegularExpressionMatch m = keyRe.match(it.key());
    if (!m.hasMatch()) continue;
    const int num = m.captured(1).toInt();
    const QString path = QStringLiteral("obj %1").arg(num);
    // Looked up by number alone; the generation in qpdf's key is not checked. The call can start a
    // repair of ADoc, so the table may differ afterwards.
    TpdfObject* ours = ADoc.GetObject(num);
    const QJsonObject entry = it.value().toObject();
    if (entry.contains(QStringLiteral("stream"))) {
      const QJsonObject qs = entry[QStringLiteral("stream")].toObject();
      const TpdfStream* st = PdfAs<TpdfStream>(ours);
      // A cross-reference stream that no section lists has no object number of its own.
      if (!ours && qs[QStringLiteral("dict")].toObject()[QStringLiteral("/Type")].toString() == QLatin1String("/XRef") &&
          (size_t(num) >= ADoc.Slots().size() || ADoc.Slots()[num].Kind == xkNone))
        continue;
      if (!st) {
        diff += path + QStringLiteral(": expected a stream; ");
        continue;
      }
      diff += CompareDict(st->Dict(), qs[QStringLiteral("dict")].toObject(), path, true);
      const QByteArray data = QByteArray::fromBase64(qs[QStringLiteral("data")].toString().toLatin1());
      // AIgnoreStreamData exempts just the bytes of a stream; its dictionary has been compared
      // above in any case.
      if (data != st->Data() && !AIgnoreStreamData.count(num))
        diff += path + QStringLiteral(": stream data differs (%1 / %2 bytes); ").arg(st->Data().size()).arg(data.size());
    } else {
      diff += Compare(ours, entry[QStringLiteral("value")], path);
    }
  }
  GDoc = nullptr;
  return diff;
}

QString TestPasswordFromName(const QString& AName)
{
  // A password ends at the next comma or dot, so it can contain neither. In "x-O=chef,U=gast.pdf"
  // the owner password "chef" is found first and remembered, then the user password "gast" is
  // returned.
  static const QRegularExpression re(QStringLiteral("[,-]([UO])=([^,.]+)"));
  QString owner;
  auto it = re.globalMatch(AName);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.captured(1) == QLatin1String("U")) return m.captured(2);
    owner = m.captured(2);
  }
  // Reached when the name has no user password. Without an owner password either, the string is
  // empty, which PasswordArgs() treats as no password.
  return owner;
}

std::map<int, std::unique_ptr<TpdfObject>> TestParseAllObjects(const QByteArray& AFile)
{
  std::map<int, std::unique_ptr<TpdfObject>> r;
  static const QRegularExpression kHeader(QStringLiteral("(?:^|[\\r\\n])(\\d+) (\\d+) obj\\b"));
  // Latin-1 turns each byte into exactly one character, so a position in the text is also the byte
  // offset that the parser needs. UTF-8 would shift the offsets after the first non-ASCII byte.
  const QString text = QString::fromLatin1(AFile);
  for (auto it = kHeader.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    // Starts at the first group and not at the match, which may include the line break before the
    // number.
    TpdfParser parser(AFile, int32_t(m.capturedStart(1)));
    int32_t num = 0, gen = 0;
    auto obj = parser.ParseIndirect(num, gen);
    // Headers that do not parse are skipped. When a number occurs several times, the last one that
    // parses replaces the earlier ones, and the map owns the result.
    if (obj) r[num] = std::move(obj);
  }
  return r;
}
