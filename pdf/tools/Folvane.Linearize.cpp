#include "pdf/tools/Folvane.Linearize.h"

#include "pdf/core/Folvane.Random.h"

#include <QBuffer>

#include <algorithm>
#include <cstdio>

// --- Bit writer --------------------------------------------------------------------------------

void TBitWriter::Write(int64_t AValue, int32_t ABits)
{
  for (int32_t i = ABits - 1; i >= 0; --i) {
    FByte = (FByte << 1) | int32_t((AValue >> i) & 1);
    if (++FBits == 8) {
      FData.append(char(FByte));
      FByte = 0;
      FBits = 0;
    }
  }
}

void TBitWriter::Flush()
{
  if (FBits > 0) Write(0, 8 - FBits);
}

QByteArray TBitWriter::Bytes()
{
  Flush();
  return FData;
}

int32_t BitsFor(int64_t AValue)
{
  int32_t bits = 0;
  while (AValue > 0) {
    ++bits;
    AValue >>= 1;
  }
  return bits;
}

void CollectRefs(const TpdfObject* AObject, std::vector<int32_t>& AList)
{
  if (!AObject) return;
  switch (AObject->Kind()) {
  case okRef:
    AList.push_back(static_cast<const TpdfRef*>(AObject)->Num());
    break;
  case okArray: {
    const auto* a = static_cast<const TpdfArray*>(AObject);
    for (int32_t i = 0; i < a->Count(); ++i) CollectRefs(a->GetItem(i), AList);
    break;
  }
  case okDict: {
    const auto* d = static_cast<const TpdfDict*>(AObject);
    // Only the page tree's own back links are left out; a field's Parent is data it needs.
    const QString type = d->NameValue(u"Type");
    const bool treeNode = type == u"Page" || type == u"Pages";
    for (int32_t i = 0; i < d->Count(); ++i)
      if (!treeNode || d->GetKey(i) != u"Parent") CollectRefs(d->GetValueAt(i), AList);
    break;
  }
  case okStream:
    CollectRefs(static_cast<const TpdfStream*>(AObject)->Dict(), AList);
    break;
  default:
    break;
  }
}

namespace {

QByteArray PadNumber(int64_t AValue)
{
  QByteArray s = QByteArray::number(AValue);
  while (s.size() < 10) s.append(' ');
  return s;
}

QByteArray XrefEntry(int64_t AOffset)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10lld 00000 n\r\n", static_cast<long long>(AOffset));
  return QByteArray(buf, 20);
}

// An object that is written: present and not null. A reference to an indirect null is the
// same as one to a missing object (readers skip both), so it is written as null.
bool Present(TpdfDocument& ADoc, int32_t ANum)
{
  const TpdfObject* o = ADoc.GetObject(ANum);
  return o && !o->IsNull();
}

// Replaces references to objects that are not written by null, in place.
void NullDangling(TpdfObject* AObject, const std::vector<int32_t>& ANewOf)
{
  auto dangling = [&](const TpdfObject* o) {
    if (!o || o->Kind() != okRef) return false;
    const int32_t r = static_cast<const TpdfRef*>(o)->Num();
    return r <= 0 || r >= int32_t(ANewOf.size()) || ANewOf[size_t(r)] == 0;
  };
  if (!AObject) return;
  if (auto* a = AObject->As<TpdfArray>()) {
    for (int32_t i = 0; i < a->Count(); ++i) {
      if (dangling(a->GetItem(i))) a->Put(i, std::make_unique<TpdfNull>());
      else NullDangling(a->GetItem(i), ANewOf);
    }
  } else if (auto* d = AObject->As<TpdfDict>()) {
    for (int32_t i = 0; i < d->Count(); ++i) {
      if (dangling(d->GetValueAt(i))) d->Put(d->GetKey(i), std::make_unique<TpdfNull>());
      else NullDangling(d->GetValueAt(i), ANewOf);
    }
  } else if (auto* s = AObject->As<TpdfStream>()) {
    NullDangling(s->Dict(), ANewOf);
  }
}

}  // namespace

// --- Linearizer ----------------------------------------------------------------------------------

std::vector<int32_t> TLinearizer::ObjectClosure(int32_t ANum, bool ASkipPages)
{
  std::vector<int32_t> result;
  std::vector<int32_t> stack{ANum};
  std::unordered_map<int32_t, bool> seen{{ANum, true}};
  std::vector<int32_t> refs;
  while (!stack.empty()) {
    const int32_t num = stack.back();
    stack.pop_back();
    result.push_back(num);
    refs.clear();
    const TpdfObject* object = FDoc.GetObject(num);
    const TpdfDict* dict = PdfAs<TpdfDict>(object);
    if (ASkipPages && dict && dict->NameValue(u"Type") == u"Page") {
      // A page's thumbnail is no data of the page: readers of the hint tables keep thumbnails
      // apart, and they are written with the rest.
      for (int32_t i = 0; i < dict->Count(); ++i)
        if (dict->GetKey(i) != u"Parent" && dict->GetKey(i) != u"Thumb") CollectRefs(dict->GetValueAt(i), refs);
    } else {
      CollectRefs(object, refs);
    }
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
      const int32_t r = *it;
      if (seen.count(r) || !Present(FDoc, r)) continue;
      // Only pages stop the walk: a page tree node reached through a damaged back link is
      // walked like other data (its kids, the pages, stop it), as qpdf's check does.
      if (ASkipPages && FIsPage.count(r) && FIsPage[r]) continue;
      // The catalog reached from below (a signature reference's /Data) is the document's,
      // not the data of what reached it, as qpdf's check counts it.
      if (ASkipPages && r == FRootNum) continue;
      seen[r] = true;
      stack.push_back(r);
    }
  }
  return result;
}

QByteArray TLinearizer::Run()
{
  // --- Ordering
  FDoc.RepairPageTree();
  const int32_t n = FDoc.PageCount();
  if (n <= 0) throw EpdfError(QStringLiteral("Linearisieren: Dokument ohne Seiten."));
  FPageNums.assign(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    FPageNums[size_t(i)] = FDoc.GetPage(i)->Num();
    FIsPage[FDoc.GetPage(i)->Num()] = true;
    // The tree is written sound: a page or node without its /Type gets it, so that readers
    // walk it (and count the first page's objects) as the hint tables say.
    TpdfDict* node = PdfAs<TpdfDict>(FDoc.GetObject(FPageNums[size_t(i)]));
    if (node && node->NameValue(u"Type") != u"Page") node->PutName(QStringLiteral("Type"), QStringLiteral("Page"));
    for (int32_t depth = 0; node && depth < 64; ++depth) {
      const auto* parent = PdfAs<TpdfRef>(node->Get(u"Parent"));
      node = parent ? PdfAs<TpdfDict>(FDoc.GetObject(parent->Num())) : nullptr;
      if (!node || node->NameValue(u"Type") == u"Pages") break;
      node->PutName(QStringLiteral("Type"), QStringLiteral("Pages"));
    }
  }
  const int32_t maxNum = FDoc.MaxObjectNumber();
  // A page object outside the tree still ends a walk, as readers of the hint tables (qpdf's
  // check) stop at every dictionary typed /Page; it is written with the rest.
  for (int32_t i = 1; i <= maxNum; ++i)
    if (const TpdfDict* d = PdfAs<TpdfDict>(FDoc.GetObject(i))) {
      const QString type = d->NameValue(u"Type");
      if (type == u"Pages") FIsPage.emplace(i, false);
      else if (type == u"Page") FIsPage.emplace(i, true);
    }
  const auto* rootRef = PdfAs<TpdfRef>(FDoc.Trailer()->Get(u"Root"));
  if (!rootRef || !FDoc.GetObject(rootRef->Num())) throw EpdfError(QStringLiteral("Linearisieren: Dokument ohne Katalog."));
  const int32_t rootNum = rootRef->Num();
  FRootNum = rootNum;
  const auto* infoRef = PdfAs<TpdfRef>(FDoc.Trailer()->Get(u"Info"));
  const int32_t infoNum = infoRef && Present(FDoc, infoRef->Num()) ? infoRef->Num() : 0;
  TpdfDict* catalog = PdfAs<TpdfDict>(FDoc.GetObject(rootNum));
  if (!catalog) throw EpdfError(QStringLiteral("Linearisieren: Dokument ohne Katalog."));

  std::vector<char> placed(size_t(maxNum) + 1, 0);
  auto place = [&](std::vector<int32_t>& AList, int32_t ANum) {
    if (ANum <= 0 || ANum > maxNum || placed[size_t(ANum)]) return;
    placed[size_t(ANum)] = 1;
    AList.push_back(ANum);
  };

  std::vector<int32_t> docPart;
  place(docPart, rootNum);
  for (const char16_t* key : {u"ViewerPreferences", u"OpenAction", u"Threads", u"AcroForm"}) {
    const TpdfObject* value = catalog->Get(QStringView(key));
    if (!value) continue;
    std::vector<int32_t> refs;
    CollectRefs(value, refs);
    for (int32_t r : refs) {
      if (FIsPage.count(r) || !Present(FDoc, r)) continue;
      for (int32_t c : ObjectClosure(r, true)) place(docPart, c);
    }
  }
  const auto* outlinesRef = PdfAs<TpdfRef>(catalog->Get(u"Outlines"));
  const bool outlinesValid = outlinesRef && !FIsPage.count(outlinesRef->Num()) && Present(FDoc, outlinesRef->Num());
  // Outlines shown on opening travel with the first page, where readers of linearised files
  // (and qpdf's check) look for them.
  const bool outlinesFirst = catalog->NameValue(u"PageMode") == u"UseOutlines" && outlinesValid;

  // Objects also used from outside the pages (structure tree, names, Info…) are not any page's
  // own: they go to the rest, as the hint tables of other writers count them.
  std::vector<char> otherUse(size_t(maxNum) + 1, 0);
  auto markOther = [&](int32_t ANum) {
    if (ANum <= 0 || ANum > maxNum || FIsPage.count(ANum) || !Present(FDoc, ANum)) return;
    for (int32_t c : ObjectClosure(ANum, true)) otherUse[size_t(c)] = 1;
  };
  static const QStringList kPageKeys = {QStringLiteral("Type"), QStringLiteral("Pages"),
                                        QStringLiteral("ViewerPreferences"), QStringLiteral("PageMode"),
                                        QStringLiteral("Threads"), QStringLiteral("OpenAction"),
                                        QStringLiteral("AcroForm"), QStringLiteral("Outlines")};
  for (int32_t i = 0; i < catalog->Count(); ++i) {
    if (kPageKeys.contains(catalog->GetKey(i))) continue;
    std::vector<int32_t> refs;
    CollectRefs(catalog->GetValueAt(i), refs);
    for (int32_t r : refs) markOther(r);
  }
  markOther(infoNum);
  // What a thumbnail uses is no page's own either (it goes to the rest, after the shared).
  for (int32_t p = 0; p < n; ++p)
    if (const TpdfDict* page = PdfAs<TpdfDict>(FDoc.GetObject(FPageNums[size_t(p)])))
      if (const auto* thumb = PdfAs<TpdfRef>(page->Get(u"Thumb")); thumb && Present(FDoc, thumb->Num()))
        markOther(thumb->Num());
  auto pageOwn = [&](int32_t ANum) { return !otherUse[size_t(ANum)]; };

  std::vector<std::vector<int32_t>> closures(static_cast<size_t>(n));
  std::vector<int32_t> uses(size_t(maxNum) + 1, 0);
  for (int32_t p = 0; p < n; ++p) {
    closures[size_t(p)] = ObjectClosure(FPageNums[size_t(p)], true);
    for (int32_t c : closures[size_t(p)]) ++uses[size_t(c)];
  }
  // Objects the outlines reach belong to the outlines, even when a page uses them as well.
  std::vector<char> inOutlines(size_t(maxNum) + 1, 0);
  if (outlinesValid)
    for (int32_t c : ObjectClosure(outlinesRef->Num(), true)) inOutlines[size_t(c)] = 1;
  std::vector<int32_t> outlineList;
  auto placeOutlines = [&](std::vector<int32_t>& AList) {
    const size_t before = AList.size();
    for (int32_t c : ObjectClosure(outlinesRef->Num(), true)) place(AList, c);
    outlineList.assign(AList.begin() + qsizetype(before), AList.end());
  };
  for (int32_t p = 0; p < n; ++p)
    for (int32_t c : closures[size_t(p)])
      if (inOutlines[size_t(c)]) --uses[size_t(c)];

  std::vector<int32_t> firstPart;
  for (int32_t c : closures[0])
    if (!inOutlines[size_t(c)]) place(firstPart, c);
  if (outlinesFirst) placeOutlines(firstPart);
  // A page's own objects: used by no other page and by nothing outside the pages.
  std::vector<std::vector<int32_t>> pageParts(static_cast<size_t>(n));
  for (int32_t p = 1; p < n; ++p) {
    place(pageParts[size_t(p)], FPageNums[size_t(p)]);
    for (int32_t c : closures[size_t(p)])
      if (uses[size_t(c)] == 1 && pageOwn(c) && !inOutlines[size_t(c)]) place(pageParts[size_t(p)], c);
  }
  std::vector<int32_t> shared;
  for (int32_t p = 1; p < n; ++p)
    for (int32_t c : closures[size_t(p)])
      if (uses[size_t(c)] > 1 && !inOutlines[size_t(c)]) place(shared, c);
  std::vector<int32_t> rest;
  if (outlinesValid && !outlinesFirst) placeOutlines(rest);
  for (int32_t c : ObjectClosure(rootNum, false)) place(rest, c);
  if (infoNum > 0)
    for (int32_t c : ObjectClosure(infoNum, false)) place(rest, c);

  // --- Numbering
  std::vector<int32_t> newOf(size_t(maxNum) + 1, 0);
  int32_t next = 1;
  std::vector<int32_t> secondHalf;
  for (int32_t p = 1; p < n; ++p) secondHalf.insert(secondHalf.end(), pageParts[size_t(p)].begin(), pageParts[size_t(p)].end());
  secondHalf.insert(secondHalf.end(), shared.begin(), shared.end());
  secondHalf.insert(secondHalf.end(), rest.begin(), rest.end());
  for (int32_t c : secondHalf) newOf[size_t(c)] = next++;
  const int32_t m = next - 1;
  const int32_t linNum = m + 1;
  next = m + 2;
  for (int32_t c : docPart) newOf[size_t(c)] = next++;
  const int32_t hintNum = next++;
  for (int32_t c : firstPart) newOf[size_t(c)] = next++;
  const int32_t z = next - 1;

  // --- Object bytes, written once
  std::vector<QByteArray> cache(size_t(maxNum) + 1);
  QByteArray buffer;
  auto objectBytes = [&](int32_t AOld) -> const QByteArray& {
    QByteArray& bytes = cache[size_t(AOld)];
    if (!bytes.isEmpty()) return bytes;
    TpdfObject* obj = FDoc.GetObject(AOld);
    std::unique_ptr<TpdfObject> copy;
    std::vector<int32_t> refs;
    CollectRefs(obj, refs);
    bool dangling = false;
    for (int32_t r : refs)
      if (r <= 0 || r > maxNum || newOf[size_t(r)] == 0) dangling = true;
    // Parent entries are not collected; check them too (a dropped parent is dangling as well).
    if (const TpdfDict* d = PdfAs<TpdfDict>(obj))
      if (const auto* parent = PdfAs<TpdfRef>(d->Get(u"Parent")))
        if (parent->Num() <= 0 || parent->Num() > maxNum || newOf[size_t(parent->Num())] == 0) dangling = true;
    if (dangling) {
      // A reference to an object that is not written becomes null, never "0 0 R".
      copy = obj->Clone();
      NullDangling(copy.get(), newOf);
      obj = copy.get();
    }
    buffer.clear();
    QBuffer device(&buffer);
    device.open(QIODevice::WriteOnly);
    TpdfOutput out(&device);
    out.SetMapRef([&](int32_t& ANum, int32_t& AGen) {
      ANum = ANum > 0 && ANum <= maxNum ? newOf[size_t(ANum)] : 0;
      AGen = 0;
    });
    out.WriteAscii(QByteArray::number(newOf[size_t(AOld)]).toStdString() + " 0 obj\n");
    obj->WriteTo(out);
    out.WriteAscii("\nendobj\n");
    device.close();
    bytes = buffer;
    return bytes;
  };

  // --- Layout pieces
  // A version the file or its catalog states wrongly ("2.A") is written as the nearest valid one.
  QString version = FDoc.Version();
  const bool valid = version.size() == 3 && (version[0] == u'1' || version[0] == u'2') && version[1] == u'.' &&
                     version[2] >= u'0' && version[2] <= u'9';
  if (!valid) version = version.startsWith(QLatin1String("2.")) ? QStringLiteral("2.0") : QStringLiteral("1.7");
  if (version < QStringLiteral("1.4")) version = QStringLiteral("1.4");
  const QByteArray header = "%PDF-" + version.toLatin1() + "\n" + QByteArray("\x25\xE2\xE3\xCF\xD3\n", 6);

  QByteArray id;
  if (const TpdfArray* ids = PdfAs<TpdfArray>(FDoc.Trailer()->Get(u"ID")); ids && ids->Count() > 0)
    if (const auto* s = PdfAs<TpdfString>(ids->GetItem(0))) id = s->Bytes();
  if (id.isEmpty()) id = PdfRandomBytes(16);
  const QByteArray idHex = id.toHex().toUpper();

  auto linDict = [&](const int64_t (&AValues)[7]) {
    return QByteArray::number(linNum) + " 0 obj\n<< /Linearized 1 /L " + PadNumber(AValues[0]) + " /H [ " +
           PadNumber(AValues[1]) + " " + PadNumber(AValues[2]) + " ] /O " + PadNumber(AValues[3]) + " /E " +
           PadNumber(AValues[4]) + " /N " + PadNumber(AValues[5]) + " /T " + PadNumber(AValues[6]) + " >>\nendobj\n";
  };
  std::vector<int64_t> offsetOf(size_t(z) + 1, 0);
  auto firstXref = [&](int64_t APrev) {
    QByteArray s = "xref\n" + QByteArray::number(m + 1) + " " + QByteArray::number(z - m) + "\n";
    for (int32_t i = m + 1; i <= z; ++i) s += XrefEntry(offsetOf[size_t(i)]);
    s += "trailer\n<< /Size " + QByteArray::number(z + 1) + " /Root " + QByteArray::number(newOf[size_t(rootNum)]) + " 0 R";
    if (infoNum > 0 && newOf[size_t(infoNum)] > 0) s += " /Info " + QByteArray::number(newOf[size_t(infoNum)]) + " 0 R";
    s += " /ID [<" + idHex + "><" + idHex + ">] /Prev " + PadNumber(APrev) + " >>\n";
    s += "startxref\n0\n%%EOF\n";
    return s;
  };

  // Pass 1 and 2: placeholders of the final width, offsets without the hint stream.
  const int64_t zeros[7] = {0, 0, 0, 0, 0, 0, 0};
  const int64_t linLen = linDict(zeros).size();
  const int64_t firstXrefLen = firstXref(0).size();
  int64_t pos = header.size() + linLen + firstXrefLen;
  auto lay = [&](const std::vector<int32_t>& AList) {
    for (int32_t c : AList) {
      offsetOf[size_t(newOf[size_t(c)])] = pos;
      pos += objectBytes(c).size();
    }
  };
  lay(docPart);
  const int64_t hintOffset = pos;
  lay(firstPart);
  const int64_t firstEnd = pos;
  lay(secondHalf);
  const int64_t secondEnd = pos;

  // --- Hint stream (offsets as if it were absent)
  auto partLength = [&](const std::vector<int32_t>& AList) {
    int64_t len = 0;
    for (int32_t c : AList) len += objectBytes(c).size();
    return len;
  };
  std::unordered_map<int32_t, int32_t> sharedId;
  std::vector<int64_t> groupSizes;
  for (const auto* list : {&firstPart, &shared})
    for (int32_t c : *list) {
      sharedId[c] = int32_t(groupSizes.size());
      groupSizes.push_back(objectBytes(c).size());
    }
  std::vector<int64_t> pageObjects(static_cast<size_t>(n)), pageLengths(static_cast<size_t>(n));
  std::vector<std::vector<int32_t>> pageShared(static_cast<size_t>(n));
  for (int32_t p = 0; p < n; ++p) {
    const std::vector<int32_t>& list = p == 0 ? firstPart : pageParts[size_t(p)];
    pageObjects[size_t(p)] = int64_t(list.size());
    pageLengths[size_t(p)] = partLength(list);
    if (p > 0)
      for (int32_t c : closures[size_t(p)])
        if (auto it = sharedId.find(c); it != sharedId.end()) pageShared[size_t(p)].push_back(it->second);
  }
  const int64_t minObjects = *std::min_element(pageObjects.begin(), pageObjects.end());
  const int64_t maxObjects = *std::max_element(pageObjects.begin(), pageObjects.end());
  const int64_t minLength = *std::min_element(pageLengths.begin(), pageLengths.end());
  const int64_t maxLength = *std::max_element(pageLengths.begin(), pageLengths.end());
  int64_t maxSharedCount = 0, maxSharedId = 0;
  for (const auto& list : pageShared) {
    maxSharedCount = std::max<int64_t>(maxSharedCount, int64_t(list.size()));
    for (int32_t s : list) maxSharedId = std::max<int64_t>(maxSharedId, s);
  }
  const int32_t bitsObjects = BitsFor(maxObjects - minObjects);
  const int32_t bitsLength = BitsFor(maxLength - minLength);
  const int32_t bitsShared = BitsFor(maxSharedCount);
  const int32_t bitsSharedId = BitsFor(maxSharedId);
  TBitWriter bits;
  bits.Write(minObjects, 32);
  bits.Write(offsetOf[size_t(newOf[size_t(FPageNums[0])])], 32);
  bits.Write(bitsObjects, 16);
  bits.Write(minLength, 32);
  bits.Write(bitsLength, 16);
  bits.Write(0, 32);
  bits.Write(0, 16);
  bits.Write(minLength, 32);
  bits.Write(bitsLength, 16);
  bits.Write(bitsShared, 16);
  bits.Write(bitsSharedId, 16);
  bits.Write(0, 16);
  bits.Write(4, 16);
  for (int32_t p = 0; p < n; ++p) bits.Write(pageObjects[size_t(p)] - minObjects, bitsObjects);
  bits.Flush();
  for (int32_t p = 0; p < n; ++p) bits.Write(pageLengths[size_t(p)] - minLength, bitsLength);
  bits.Flush();
  for (int32_t p = 0; p < n; ++p) bits.Write(int64_t(pageShared[size_t(p)].size()), bitsShared);
  bits.Flush();
  for (int32_t p = 0; p < n; ++p)
    for (int32_t s : pageShared[size_t(p)]) bits.Write(s, bitsSharedId);
  bits.Flush();
  for (int32_t p = 0; p < n; ++p) bits.Write(pageLengths[size_t(p)] - minLength, bitsLength);
  bits.Flush();
  const int64_t sharedTableOffset = bits.Size();

  const int32_t firstShared = shared.empty() ? 0 : newOf[size_t(shared.front())];
  bits.Write(firstShared, 32);
  bits.Write(shared.empty() ? 0 : offsetOf[size_t(firstShared)], 32);
  bits.Write(int64_t(firstPart.size()), 32);
  bits.Write(int64_t(firstPart.size() + shared.size()), 32);
  bits.Write(0, 16);
  const int64_t minGroup = groupSizes.empty() ? 0 : *std::min_element(groupSizes.begin(), groupSizes.end());
  const int64_t maxGroup = groupSizes.empty() ? 0 : *std::max_element(groupSizes.begin(), groupSizes.end());
  const int32_t bitsGroup = BitsFor(maxGroup - minGroup);
  bits.Write(minGroup, 32);
  bits.Write(bitsGroup, 16);
  for (int64_t size : groupSizes) bits.Write(size - minGroup, bitsGroup);
  bits.Flush();
  for (size_t i = 0; i < groupSizes.size(); ++i) bits.Write(0, 1);
  bits.Flush();

  QByteArray outlineKey;
  if (!outlineList.empty()) {
    outlineKey = " /O " + QByteArray::number(bits.Size());
    const int32_t firstOutline = newOf[size_t(outlineList.front())];
    const int64_t total = partLength(outlineList);
    bits.Write(firstOutline, 32);
    bits.Write(offsetOf[size_t(firstOutline)], 32);
    bits.Write(int64_t(outlineList.size()), 32);
    bits.Write(total, 32);
  }
  const QByteArray table = bits.Bytes();
  const QByteArray hint = QByteArray::number(hintNum) + " 0 obj\n<< /S " + QByteArray::number(sharedTableOffset) +
                          outlineKey + " /Length " + QByteArray::number(table.size()) + " >>\nstream\n" + table +
                          "\nendstream\nendobj\n";

  // Pass 3 to 5: move what follows the hint stream, then the real values.
  const int64_t hintLen = hint.size();
  for (const auto* list : {&firstPart, &secondHalf})
    for (int32_t c : *list) offsetOf[size_t(newOf[size_t(c)])] += hintLen;
  offsetOf[size_t(hintNum)] = hintOffset;
  offsetOf[size_t(linNum)] = header.size();
  const int64_t endOfFirst = firstEnd + hintLen;
  const int64_t mainXrefOffset = secondEnd + hintLen;

  const QByteArray mainHead = "xref\n0 " + QByteArray::number(m + 1) + "\n";
  QByteArray mainXref = mainHead + "0000000000 65535 f\r\n";
  for (int32_t i = 1; i <= m; ++i) mainXref += XrefEntry(offsetOf[size_t(i)]);
  mainXref += "trailer\n<< /Size " + QByteArray::number(z + 1) + " >>\nstartxref\n" +
              QByteArray::number(header.size() + linLen) + "\n%%EOF\n";
  const int64_t total = mainXrefOffset + mainXref.size();
  const int64_t values[7] = {total,
                             hintOffset,
                             hintLen,
                             newOf[size_t(FPageNums[0])],
                             endOfFirst,
                             n,
                             mainXrefOffset + mainHead.size() - 1};

  QByteArray result;
  result.reserve(qsizetype(total));
  result += header;
  result += linDict(values);
  result += firstXref(mainXrefOffset);
  for (int32_t c : docPart) result += objectBytes(c);
  result += hint;
  for (int32_t c : firstPart) result += objectBytes(c);
  for (int32_t c : secondHalf) result += objectBytes(c);
  result += mainXref;
  if (result.size() != total) throw EpdfError(QStringLiteral("Linearisieren: Längen stimmen nicht."));
  return result;
}

namespace {

// Linearised files may not keep inheritable attributes in page tree nodes (viewers read the
// first page without its ancestors): copy them into every page that lacks them, then drop them
// from the nodes. References are copied as references, so shared resources stay shared.
void PushDownInherited(TpdfDocument& ADoc)
{
  static const char16_t* const kKeys[] = {u"Resources", u"MediaBox", u"CropBox", u"Rotate"};
  std::vector<TpdfDict*> nodes;
  for (int32_t i = 0; i < ADoc.PageCount(); ++i) {
    TpdfDict* page = ADoc.GetPage(i)->Dict();
    for (const char16_t* key : kKeys) {
      if (page->Get(QStringView(key))) continue;
      TpdfDict* node = PdfAs<TpdfDict>(ADoc.Resolve(page->Get(u"Parent")));
      for (int depth = 0; node && depth < 64; ++depth) {
        if (const TpdfObject* value = node->Get(QStringView(key))) {
          page->Put(QString::fromUtf16(key), value->Clone());
          break;
        }
        node = PdfAs<TpdfDict>(ADoc.Resolve(node->Get(u"Parent")));
      }
    }
  }
  for (int32_t i = 1; i <= ADoc.MaxObjectNumber(); ++i)
    if (TpdfDict* d = PdfAs<TpdfDict>(ADoc.GetObject(i)); d && d->NameValue(u"Type") == u"Pages")
      for (const char16_t* key : kKeys) d->Remove(QStringView(key));
}

}  // namespace

QByteArray PdfLinearize(TpdfDocument& ADoc)
{
  if (ADoc.IsEncrypted())
    throw EpdfError(QStringLiteral("Verschlüsselte Dokumente können nicht linearisiert werden."));
  // A full save and reload flattens updates, object streams and unsaved changes into plain objects.
  const std::unique_ptr<TpdfDocument> flat = TpdfDocument::LoadFromBytes(ADoc.SaveToBytes());
  PushDownInherited(*flat);
  TLinearizer linearizer(*flat);
  return linearizer.Run();
}
