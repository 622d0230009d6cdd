// The page pass of the PDF/A converter (pages, boxes, resources, graphics states) and the
// content rewrite with its second pass that removes codes without a glyph.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace {

// Forms inside forms (and groups, patterns, glyph procedures) are followed this deep.
constexpr int32_t kMaxFormDepth = 64;
// RewriteContent writes up to this many nested q operators; for parts 1 to 3 it drops deeper ones
// together with their Q.
constexpr int32_t kMaxQDepth = 28;
// Arrays nested deeper than this inside an operand are left unchanged by limitArray, which bounds
// its recursion on hostile nesting.
constexpr int32_t kMaxOperandDepth = 32;
// Both limits are 64 bits wide so that clampNumber can compare them with a 64-bit value before
// anything is narrowed.
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
// Shortest and longest page edge in units that FixPageBoxes lets stand.
constexpr double kBoxMin = 3;
constexpr double kBoxMax = 14400;

const char* const kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};

// Built at the first use, not at every start of the program.
const QStringList& Intents()
{
  static const QStringList k = {QStringLiteral("RelativeColorimetric"), QStringLiteral("AbsoluteColorimetric"),
                                QStringLiteral("Perceptual"), QStringLiteral("Saturation")};
  return k;
}

const QStringList& BlendModes()
{
  static const QStringList k = {
      QStringLiteral("Normal"),     QStringLiteral("Compatible"), QStringLiteral("Multiply"),
      QStringLiteral("Screen"),     QStringLiteral("Overlay"),    QStringLiteral("Darken"),
      QStringLiteral("Lighten"),    QStringLiteral("ColorDodge"), QStringLiteral("ColorBurn"),
      QStringLiteral("HardLight"),  QStringLiteral("SoftLight"),  QStringLiteral("Difference"),
      QStringLiteral("Exclusion"),  QStringLiteral("Hue"),        QStringLiteral("Saturation"),
      QStringLiteral("Color"),      QStringLiteral("Luminosity")};
  return k;
}

// LZWDecode is absent on purpose of the check in FixInlineImage: an inline image that names a
// filter outside this list is decoded there and stored without it.
const QString kInlineFilters =
    QStringLiteral(",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,DCTDecode,");
// Resource categories whose keys content streams name.
const char* const kResourceCategories[] = {"Font",    "ExtGState", "XObject",   "ColorSpace",
                                           "Pattern", "Shading",   "Properties"};

const QString kTransparencyNote = QStringLiteral("Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1).");

// The set holds views of string literals, which live as long as the program, so no view can
// dangle. The comparison is case-sensitive, since for example "w" and "W" are different operators.
bool KnownOperator(std::string_view AOp)
{
  static const std::unordered_set<std::string_view> kOps = {
      "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
      "d1", "Do", "DP", "EI", "EMC", "ET", "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
      "ID", "j",  "J",  "K",  "k",   "l",  "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
      "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
      "TL", "Tm", "Tr", "Ts", "Tw",  "Tz", "v",   "w",  "W",  "W*", "y",  "'",  "\""};
  return kOps.contains(AOp);
}

// One operator with its operands as the rewritten stream holds it.
void WriteOperator(QByteArray& AOut, std::string_view AOp, const std::vector<std::unique_ptr<TpdfObject>>& AOperands)
{
  // An inline image comes from the parser as one BI operator whose first operand is a stream, so
  // ID, the data and EI have to be put back here. A BI without such a stream falls through to the
  // general form below.
  if (AOp == "BI" && !AOperands.empty() && AOperands[0]->As<TpdfStream>() != nullptr) {
    TpdfStream* image = AOperands[0]->As<TpdfStream>();
    AOut += "BI";
    TpdfDict* d = image->Dict();
    for (int32_t i = 0; i < d->Count(); ++i)
      AOut += " /" + PdfEscapeName(d->GetKey(i)).toLatin1() + ' ' + d->GetValueAt(i)->ToPdfBytes();
    // The data goes out byte for byte as the stream holds it, still coded by whatever filter the
    // dictionary names. The one space after ID separates the operator from the data and does not
    // belong to the image.
    AOut += " ID " + image->Data() + "\nEI\n";
    return;
  }
  // Operands come before their operator, each followed by a space, so a font choice comes out as
  // "/F1 12 Tf" and a newline.
  for (const auto& operand : AOperands) AOut += operand->ToPdfBytes() + ' ';
  AOut.append(AOp.data(), qsizetype(AOp.size()));
  AOut += '\n';
}

// Filters and colour spaces share one table because their short names do not collide. A name that
// is not in it comes back unchanged, so full names and resource names may be passed in as well.
QString ExpandAbbreviation(const QString& AName)
{
  static const QHash<QString, QString> kMap = {
      {QStringLiteral("AHx"), QStringLiteral("ASCIIHexDecode")}, {QStringLiteral("A85"), QStringLiteral("ASCII85Decode")},
      {QStringLiteral("LZW"), QStringLiteral("LZWDecode")},      {QStringLiteral("Fl"), QStringLiteral("FlateDecode")},
      {QStringLiteral("RL"), QStringLiteral("RunLengthDecode")}, {QStringLiteral("CCF"), QStringLiteral("CCITTFaxDecode")},
      {QStringLiteral("DCT"), QStringLiteral("DCTDecode")},      {QStringLiteral("G"), QStringLiteral("DeviceGray")},
      {QStringLiteral("RGB"), QStringLiteral("DeviceRGB")},      {QStringLiteral("CMYK"), QStringLiteral("DeviceCMYK")}};
  return kMap.value(AName, AName);
}

// A stream yields its own dictionary here. Callers that must tell a stream from a plain
// dictionary, as with patterns, resolve the object themselves.
TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  if (o == nullptr) return nullptr;
  if (TpdfStream* s = o->As<TpdfStream>()) return s->Dict();
  return o->As<TpdfDict>();
}

TpdfStream* StreamOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfStream>() : nullptr;
}

// Missing entries and values of another type both give an empty string. Callers that must tell
// "absent" from "wrong" therefore ask Has first.
QString NameOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr && o->As<TpdfName>() != nullptr ? o->As<TpdfName>()->Value() : QString();
}

// The inline-image key under its long or short name.
TpdfObject* InlineEntry(TpdfDict* ADict, QAnyStringView AShort, QAnyStringView ALong)
{
  // The short key wins when an image carries both. The value is returned without resolving it, as
  // inline images cannot hold references.
  TpdfObject* o = ADict->Get(AShort);
  return o != nullptr ? o : ADict->Get(ALong);
}

}  // namespace

// --- page pass ----------------------------------------------------------------------------------

void TConverter::AddOwner(int32_t APageIndex, TpdfStream* AStream, TpdfDict* ARes)
{
  // A page is recorded by its index with no stream, other content by its stream with index -1.
  // RemoveNotdefs uses the sign of the index to choose how to read and write the content, and
  // needs the same resources as the first reading.
  FOwners.push_back(TContentOwner{APageIndex, AStream, ARes});
}

void TConverter::AddFont(TpdfDict* AFont)
{
  // The set filters out fonts already met, while the vector keeps them in the order in which they
  // were found.
  if (AFont != nullptr && FFontSet.insert(AFont).second) FFonts.push_back(AFont);
}

std::set<uint32_t> TConverter::UsedCodes(TpdfDict* AFont) const
{
  // The lookup uses find and not the index operator, which would not work in a const method and
  // would add an empty entry. A font without recorded codes gives an empty set.
  const auto it = FUsed.find(AFont);
  return it != FUsed.end() ? it->second : std::set<uint32_t>();
}

// Walks each page in the order content, resources, annotation appearances. With FontsOnly the same
// walk still runs to collect fonts and used codes, but the page entries, boxes and content are
// left alone.
void TConverter::FixPages()
{
  const int32_t count = FDoc.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    TpdfPage* page = FDoc.GetPage(i);
    TpdfDict* dict = page->Dict();
    if (!FOpt.FontsOnly) {
      if (dict->Has(u"AA")) {
        dict->Remove(u"AA");
        Note(QStringLiteral("Zusatzaktionen (/AA) entfernt."));
      }
      dict->Remove(u"PresSteps");
      if (FPart == 1) {
        // Only groups of subtype Transparency are removed, and only for part 1; for the later
        // parts the group stays on the page.
        TpdfDict* group = DictOf(FDoc, dict->Get(u"Group"));
        if (group != nullptr && group->NameValue(u"S") == u"Transparency") {
          dict->Remove(u"Group");
          Note(QStringLiteral("Transparenzgruppen entfernt (PDF/A-1)."));
        }
      }
      FixPageBoxes(page);
    }
    // This dictionary is used for the rewrite, the owner record and the resource walk. All three
    // must see the same object, because ShortName may rename keys in it while the content is
    // rewritten.
    TpdfDict* res = page->ResourcesForWrite();
    QByteArray content;
    bool readable = true;
    try {
      content = page->ContentData();
    } catch (const EpdfError&) {
      readable = false;  // content past the decoding limit stays as it is
    }
    if (readable) {
      bool changed = false;
      // The call is needed even when its result is thrown away, because it also records the used
      // codes per font and the device colour spaces.
      const QByteArray rewritten = RewriteContent(content, res, changed);
      if (changed && !FOpt.FontsOnly) page->SetContentData(rewritten, true);
      AddOwner(i, nullptr, res);
    }
    // Runs for unreadable content too, so the fonts and forms of such a page are still found.
    FixResources(res, 0);
    TpdfArray* annots = page->Annotations(false);
    if (annots == nullptr) continue;
    for (int32_t a = 0; a < annots->Count(); ++a) {
      TpdfDict* annot = DictOf(FDoc, annots->GetItem(a));
      TpdfDict* ap = annot != nullptr ? DictOf(FDoc, annot->Get(u"AP")) : nullptr;
      if (ap == nullptr) continue;
      // The normal appearance is either one stream or a dictionary with a stream per state, such
      // as the on and off looks of a check box. Both kinds are followed, without parent resources
      // to fall back on.
      TpdfObject* normal = FDoc.Resolve(ap->Get(u"N"));
      if (normal == nullptr) continue;
      if (TpdfStream* stream = normal->As<TpdfStream>()) {
        FixStreamContent(stream, nullptr, 0);
      } else if (TpdfDict* states = normal->As<TpdfDict>()) {
        for (int32_t k = 0; k < states->Count(); ++k)
          if (TpdfStream* stream = StreamOf(FDoc, states->GetValueAt(k))) FixStreamContent(stream, nullptr, 0);
      }
    }
  }
}

void TConverter::FixPageBoxes(TpdfPage* APage)
{
  TpdfDict* dict = APage->Dict();
  for (const char* box : kBoxes) {
    const QString key = QString::fromLatin1(box);
    TpdfObject* value = FDoc.Resolve(dict->Get(key));
    // An inherited crop box counts as much as an inherited media box.
    if (value == nullptr && (key == u"MediaBox" || key == u"CropBox")) value = APage->InheritedValue(key);
    TpdfArray* array = value != nullptr ? value->As<TpdfArray>() : nullptr;
    if (array == nullptr) continue;
    // The rectangle 0 0 612 792 is handed over as the fallback for the conversion of the array.
    TpdfRect r = TpdfRect::FromArray(array, TpdfRect::Create(0, 0, 612, 792));
    const TpdfRect before = r;
    // Only the right and top edges move; the lower left corner stays where it is. A box 0 0 20000
    // 1 becomes 0 0 14400 3.
    if (r.Right - r.Left < kBoxMin) r.Right = r.Left + kBoxMin;
    if (r.Top - r.Bottom < kBoxMin) r.Top = r.Bottom + kBoxMin;
    if (r.Right - r.Left > kBoxMax) r.Right = r.Left + kBoxMax;
    if (r.Top - r.Bottom > kBoxMax) r.Top = r.Bottom + kBoxMax;
    // Left and bottom are not compared because nothing above changes them. The result is stored on
    // the page itself, so a corrected inherited box leaves the ancestor and its other pages
    // untouched.
    if (r.Right != before.Right || r.Top != before.Top) {
      dict->Put(key, r.ToArray());
      Note(QStringLiteral("Seitengrößen auf 3 bis 14400 Einheiten begrenzt."));
    }
  }
}

void TConverter::FixStreamContent(TpdfStream* AStream, TpdfDict* AParentRes, int32_t ADepth)
{
  // The stream is marked before its content is looked at, which ends cycles and makes a form
  // shared by several pages run once. A shared form without resources therefore gets those of the
  // first caller.
  if (AStream == nullptr || ADepth > kMaxFormDepth || !FStreamDone.insert(AStream).second) return;
  TpdfDict* dict = AStream->Dict();
  TpdfDict* res = DictOf(FDoc, dict->Get(u"Resources"));
  if (res == nullptr) {
    // A stream without Resources gets copies of its parent's entries, so the names in its content
    // still lead somewhere. With no parent, the new dictionary stays empty.
    auto own = std::make_unique<TpdfDict>();
    if (AParentRes != nullptr)
      for (int32_t i = 0; i < AParentRes->Count(); ++i) own->Put(AParentRes->GetKey(i), AParentRes->GetValueAt(i)->Clone());
    // The parent's XObjects may name this very form; a copy that kept it would make the form
    // draw itself.
    if (TpdfDict* xobjects = DictOf(FDoc, own->Get(u"XObject"))) {
      // If the entry is a reference, its dictionary is shared with the parent, and removing a name
      // there would take the form away from the parent as well. It is therefore replaced by a
      // private copy, and the pointer is fetched again from the new place.
      if (own->Get(u"XObject")->As<TpdfRef>() != nullptr) {
        own->Put(QStringLiteral("XObject"), xobjects->Clone());
        xobjects = own->Get(u"XObject")->As<TpdfDict>();
      }
      // Counting down keeps the indexes still to come valid after a removal. The key is copied
      // first so that it outlives the entry being removed.
      for (int32_t i = xobjects->Count() - 1; i >= 0; --i)
        if (FDoc.Resolve(xobjects->GetValueAt(i)) == AStream) xobjects->Remove(QString(xobjects->GetKey(i)));
    }
    // Put hands ownership to the stream's dictionary and returns the stored object, so res stays
    // valid after the move.
    res = dict->Put(QStringLiteral("Resources"), std::move(own));
  }
  QByteArray data;
  try {
    data = FDoc.StreamData(AStream);
  } catch (const EpdfError&) {
    FixResources(res, ADepth + 1);
    return;  // undecodable content stays; its resources are still walked
  }
  bool changed = false;
  const QByteArray rewritten = RewriteContent(data, res, changed);
  if (changed && !FOpt.FontsOnly) PdfSetStreamData(AStream, rewritten, true);
  // Reached only when the stream could be decoded, so the owner list holds content that was
  // readable at least once.
  AddOwner(-1, AStream, res);
  // The step into the resources and the step back into a nested form each add one to the depth.
  // From a page at 0, the first form runs at 1, its resources at 2 and a form inside it at 3.
  FixResources(res, ADepth + 1);
}

void TConverter::FixResources(TpdfDict* ARes, int32_t ADepth)
{
  // Resource dictionaries are often shared between pages and can lead back to themselves through
  // forms; the set of finished ones stops both the repeated work and the endless walk.
  if (ARes == nullptr || ADepth > kMaxFormDepth || !FResDone.insert(ARes).second) return;
  FResList.push_back(ARes);
  // Over-long keys no content named so far get short ones too; later content finds them
  // through the names already given.
  if (FPart != 4 && !FOpt.FontsOnly)
    for (const char* category : kResourceCategories) {
      TpdfDict* names = DictOf(FDoc, ARes->Get(QString::fromLatin1(category)));
      if (names == nullptr) continue;
      // The keys are gathered first because ShortName takes entries out and puts them back under
      // new names, which would upset a walk by index over the same dictionary.
      QStringList longKeys;
      for (int32_t i = 0; i < names->Count(); ++i)
        if (names->GetKey(i).toUtf8().size() > 127) longKeys << names->GetKey(i);
      for (const QString& key : longKeys) ShortName(key, ARes);
    }
  if (!FOpt.FontsOnly)
    if (TpdfDict* states = DictOf(FDoc, ARes->Get(u"ExtGState")))
      for (int32_t i = 0; i < states->Count(); ++i) FixExtGState(DictOf(FDoc, states->GetValueAt(i)), ADepth);
  if (TpdfDict* xobjects = DictOf(FDoc, ARes->Get(u"XObject")))
    for (int32_t i = 0; i < xobjects->Count(); ++i) {
      TpdfStream* x = StreamOf(FDoc, xobjects->GetValueAt(i));
      // Image XObjects hold no operators and are passed over. A form inherits ARes only if it has
      // no resources of its own.
      if (x != nullptr && x->Dict()->NameValue(u"Subtype") == u"Form") FixStreamContent(x, ARes, ADepth + 1);
    }
  if (TpdfDict* fonts = DictOf(FDoc, ARes->Get(u"Font")))
    for (int32_t i = 0; i < fonts->Count(); ++i) {
      TpdfObject* f = FDoc.Resolve(fonts->GetValueAt(i));
      TpdfDict* font = f != nullptr ? f->As<TpdfDict>() : nullptr;
      if (font == nullptr) continue;
      AddFont(font);
      // The glyphs of a Type3 font are content streams that may show text in further fonts, so
      // they are walked like forms.
      if (font->NameValue(u"Subtype") == u"Type3") FixType3Procs(font, ARes, ADepth + 1);
    }
  if (TpdfDict* patterns = DictOf(FDoc, ARes->Get(u"Pattern")))
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfObject* p = FDoc.Resolve(patterns->GetValueAt(i));
      if (p == nullptr) continue;
      // A tiling pattern is a stream with operators and needs the full treatment. A shading
      // pattern is a plain dictionary in which only the graphics state matters here.
      if (TpdfStream* tiling = p->As<TpdfStream>()) {
        FixStreamContent(tiling, ARes, ADepth + 1);
      } else if (TpdfDict* shading = p->As<TpdfDict>(); shading != nullptr && !FOpt.FontsOnly) {
        FixExtGState(DictOf(FDoc, shading->Get(u"ExtGState")), ADepth);
      }
    }
}

void TConverter::FixExtGState(TpdfDict* AState, int32_t ADepth)
{
  // A state can be reached through several resource dictionaries, so it is marked as done before
  // it is changed.
  if (AState == nullptr || !FGSDone.insert(AState).second) return;
  AState->Remove(u"TR");
  // A TR2 that is not a name reads as an empty name, differs from Default and is replaced as well.
  // A state without TR2 gets none.
  if (AState->Has(u"TR2") && NameOf(FDoc, AState->Get(u"TR2")) != u"Default")
    AState->PutName(QStringLiteral("TR2"), QStringLiteral("Default"));
  if (FPart >= 2) AState->Remove(u"HTP");
  if (FPart == 4) AState->Remove(u"HTO");
  if (TpdfDict* ht = DictOf(FDoc, AState->Get(u"HT"))) {
    // Halftones of type 1 and 5 stay but lose their name; with any other type, or none, the whole
    // HT entry goes.
    const int64_t type = ht->IntValue(u"HalftoneType");
    if (type == 1 || type == 5)
      ht->Remove(u"HalftoneName");
    else
      AState->Remove(u"HT");
  }
  // A value that is not a name counts as unknown too and is replaced.
  if (AState->Has(u"RI") && !PdfInList(Intents(), NameOf(FDoc, AState->Get(u"RI"))))
    AState->PutName(QStringLiteral("RI"), QStringLiteral("RelativeColorimetric"));
  // BM may be one name or an array of names, of which the first alone is judged. For part 1, an
  // array that starts with Multiply becomes the name Normal even if Normal follows in it.
  if (TpdfObject* bm = FDoc.Resolve(AState->Get(u"BM"))) {
    QString mode;
    if (TpdfName* n = bm->As<TpdfName>())
      mode = n->Value();
    else if (TpdfArray* a = bm->As<TpdfArray>(); a != nullptr && a->Count() > 0)
      mode = NameOf(FDoc, a->GetItem(0));
    // An array whose first item is not a name, or that is empty, leaves mode empty and is not
    // touched, while a BM that is itself a name is tested in each case.
    const bool named = bm->As<TpdfName>() != nullptr || !mode.isEmpty();
    const bool accepted = FPart == 1 ? (mode == u"Normal" || mode == u"Compatible") : PdfInList(BlendModes(), mode);
    if (named && !accepted) {
      AState->PutName(QStringLiteral("BM"), QStringLiteral("Normal"));
      Note(FPart == 1 ? kTransparencyNote : QStringLiteral("Unbekannte Füllmethoden durch Normal ersetzt."));
    }
  }
  if (FPart == 1) {
    if (AState->Has(u"SMask") && NameOf(FDoc, AState->Get(u"SMask")) != u"None") {
      AState->PutName(QStringLiteral("SMask"), QStringLiteral("None"));
      Note(kTransparencyNote);
    }
    // Missing values and values that are not numbers count as opaque. The small tolerance keeps a
    // 1 stored with rounding noise from being taken for transparency; 0.5 differs, 1.0000001 does
    // not.
    auto differs = [&](QAnyStringView AKey) {
      TpdfObject* v = FDoc.Resolve(AState->Get(AKey));
      return v != nullptr && v->As<TpdfNumber>() != nullptr && std::fabs(v->As<TpdfNumber>()->Value() - 1) > 0.000001;
    };
    if (differs(u"CA") || differs(u"ca")) {
      // Both keys go even if just one differs, because an absent opacity means 1, which is full
      // opacity.
      AState->Remove(u"CA");
      AState->Remove(u"ca");
      Note(kTransparencyNote);
    }
  } else if (TpdfDict* mask = DictOf(FDoc, AState->Get(u"SMask"))) {
    // From part 2 on the soft mask stays, so the form that draws it is real content and needs the
    // same rewrite as other forms.
    if (TpdfStream* group = StreamOf(FDoc, mask->Get(u"G"))) FixStreamContent(group, nullptr, ADepth + 1);
  }
  // A graphics state can choose a font through an array of font and size, without any entry in the
  // Font resources. It is added here so that the font list includes it.
  if (TpdfObject* f = FDoc.Resolve(AState->Get(u"Font")))
    if (TpdfArray* a = f->As<TpdfArray>(); a != nullptr && a->Count() > 0) {
      TpdfObject* font = FDoc.Resolve(a->GetItem(0));
      if (font != nullptr && font->As<TpdfDict>() != nullptr) AddFont(font->As<TpdfDict>());
    }
}

// --- content rewrite ------------------------------------------------------------------------------

QString TConverter::ShortName(const QString& AName, TpdfDict* ARes)
{
  // The first characters that fit 100 bytes of UTF-8, so that the result is valid in every
  // script, not only in ASCII.
  QString base;
  int32_t bytes = 0;
  for (const QChar c : AName) {
    // UTF-8 needs one to three bytes for these ranges. Each half of a surrogate pair counts as
    // two, so the pair makes four. Of a name with fifty three-byte characters, 33 are kept, which
    // is 99 bytes.
    const int32_t size = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    if (bytes + size > 100) break;
    bytes += size;
    base += c;
  }
  // Without resources, or when only fonts are handled, nothing may be renamed, so the plain cut is
  // all the caller gets.
  if (ARes == nullptr || FOpt.FontsOnly) return base;
  for (const char* category : kResourceCategories) {
    TpdfDict* names = DictOf(FDoc, ARes->Get(QString::fromLatin1(category)));
    if (names == nullptr) continue;
    std::map<QString, QString>& given = FShortNames[names];
    // This lookup has to come before the test with Has: once a key is renamed, the dictionary no
    // longer knows the long one, and later content that still uses it would miss its resource.
    if (const auto it = given.find(AName); it != given.end()) return it->second;
    if (!names->Has(AName)) continue;
    // A key of its own: the plain cut when free, else the cut with a number.
    // The counter per cut is kept, so many keys with one cut cost no repeated search.
    QString candidate = base;
    // Two keys with the same first 100 ASCII characters show the effect: the first gets those 100
    // characters, the second finds them taken and gets the first 90 followed by "_1". Cutting to
    // 90 leaves room for the number.
    int32_t& next = FNextSuffix[{names, base}];
    while (names->Has(candidate)) candidate = base.left(90) + u'_' + QString::number(++next);
    // Extract moves the value out and Put stores the same object under the short key, so the
    // resource itself stays the same and content that named it can be pointed to the new key.
    names->Put(candidate, names->Extract(AName));
    given[AName] = candidate;
    return candidate;
  }
  // The name is a key in none of the categories, for instance a marked-content tag, so there is
  // nothing to rename and the cut alone is enough.
  return base;
}

void TConverter::NoteUsedCodes(TpdfDict* AFont, const TpdfObject* AOperand)
{
  if (AFont == nullptr || AOperand == nullptr || AOperand->As<TpdfString>() == nullptr) return;
  // Text usually shows many strings in a row with one font, so the last font and its code set are
  // remembered. The three fields are set together, and only after the font could be read, so they
  // always describe the same font.
  if (AFont != FLastFontDict) {
    TpdfFont* font = nullptr;
    try {
      font = FFontCache->Get(AFont);
    } catch (const EpdfError&) {
      return;  // a font that cannot be read records nothing
    }
    if (font == nullptr) return;
    FLastFontDict = AFont;
    FLastFont = font;
    // This pointer leads into FUsed, so entries of FUsed must not be erased or moved as long as
    // the remembered font is in use.
    FLastCodes = &FUsed[AFont];
  }
  // The font splits the bytes into codes, since a code can be longer than one byte. The set drops
  // repeats.
  for (const TpdfCharCode& code : FLastFont->ReadCodes(AOperand->As<TpdfString>()->Bytes())) FLastCodes->insert(code.Code);
}

// Reads the operators one by one and does all jobs in one pass: limits, unknown operators, q
// depth, colour use and text. FRemoveMode decides whether text operators record their codes or
// lose the missing ones. If AChanged comes back false, the result is AContent itself and need not
// be stored.
QByteArray TConverter::RewriteContent(const QByteArray& AContent, TpdfDict* ARes, bool& AChanged)
{
  AChanged = false;
  if (AContent.isEmpty()) return AContent;
  const qsizetype stringLimit = FPart == 1 ? 65535 : 32767;
  // Taken once for the whole stream. ShortName renames keys inside this same dictionary, so the
  // pointer stays good.
  TpdfDict* fontNames = ARes != nullptr ? DictOf(FDoc, ARes->Get(u"Font")) : nullptr;
  bool changed = false;
  // Returns null when the number fits, so callers replace an operand only if needed. The integer
  // 3000000000 becomes 2147483647 and -3000000000 becomes -2147483647. Reals are limited for part
  // 1 alone, where 40000.5 becomes 32767.
  auto clampNumber = [&](TpdfNumber* ANumber) -> std::unique_ptr<TpdfNumber> {
    if (ANumber->IsInt()) {
      const int64_t v = ANumber->IntValue();
      if (v < kIntMin || v > kIntMax) return TpdfNumber::CreateInt(std::clamp<int64_t>(v, -kIntMax, kIntMax));
    } else if (FPart == 1 && std::fabs(ANumber->Value()) > 32767.0) {
      return TpdfNumber::CreateReal(std::clamp(ANumber->Value(), -32767.0, 32767.0));
    }
    return nullptr;
  };
  // A std::function is used because the lambda calls itself for nested arrays. It changes the
  // array in place and reports through the captured flag.
  std::function<void(TpdfArray*, int32_t)> limitArray = [&](TpdfArray* AArray, int32_t ADepth) {
    if (ADepth > kMaxOperandDepth) return;
    for (int32_t i = 0; i < AArray->Count(); ++i) {
      TpdfObject* item = AArray->GetItem(i);
      if (TpdfNumber* n = item->As<TpdfNumber>()) {
        if (auto fixed = clampNumber(n)) {
          AArray->Put(i, std::move(fixed));
          changed = true;
        }
      } else if (TpdfString* s = item->As<TpdfString>(); s != nullptr && s->Bytes().size() > stringLimit) {
        s->SetBytes(s->Bytes().left(stringLimit));
        changed = true;
      } else if (TpdfArray* a = item->As<TpdfArray>()) {
        limitArray(a, ADepth + 1);
      }
    }
  };

  TpdfContentParser parser(AContent);
  QByteArray out;
  // Most streams need no change: nothing is written until the first change, and then the
  // operators before it are written from a second reading of that part.
  bool writing = false;
  auto startWriting = [&](int32_t AOpStart) {
    if (writing) return;
    writing = true;
    out.reserve(AContent.size() + AContent.size() / 8);
    // AOpStart is the start of the first operator that changes. Those before it passed all checks,
    // so they are copied without repeating them; the main loop writes that operator and the ones
    // after it.
    TpdfContentParser before(AContent.left(AOpStart));
    while (before.Next()) WriteOperator(out, before.Operator(), before.Operands());
  };
  int32_t depth = 0;
  int32_t dropped = 0;
  TpdfDict* font = nullptr;
  // The current font is part of the graphics state: q saves it, Q restores it.
  std::vector<TpdfDict*> savedFonts;
  std::vector<std::unique_ptr<TpdfObject>> operands;
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    const int32_t opStart = parser.OpStart();
    operands.clear();
    // The fixes below are made on copies, so the parser's own operands remain as they were read.
    for (const auto& operand : parser.Operands()) operands.push_back(operand->Clone());
    // Part 4 skips all limits for numbers, strings and names.
    if (FPart != 4)
      for (auto& operand : operands) {
        if (TpdfNumber* n = operand->As<TpdfNumber>()) {
          if (auto fixed = clampNumber(n)) {
            operand = std::move(fixed);
            changed = true;
          }
        } else if (op != "BI" && operand->As<TpdfString>() != nullptr &&
                   operand->As<TpdfString>()->Bytes().size() > stringLimit) {
          operand->As<TpdfString>()->SetBytes(operand->As<TpdfString>()->Bytes().left(stringLimit));
          changed = true;
        } else if (op != "BI" && operand->As<TpdfArray>() != nullptr) {
          limitArray(operand->As<TpdfArray>(), 0);
        } else if (TpdfName* name = operand->As<TpdfName>(); name != nullptr && name->Value().toUtf8().size() > 127) {
          // The key in the resources and the operand in the content change together here; with
          // just one of them changed, the operator would name a resource that does not exist.
          operand = std::make_unique<TpdfName>(ShortName(name->Value(), ARes));
          changed = true;
        }
      }
    if (!KnownOperator(op)) {
      changed = true;
      // Writing must start before the operator is skipped. If it waited for the next operator,
      // that one's start would lie behind the unknown one, and the second reading would copy the
      // unknown operator into the output.
      startWriting(opStart);
      Note(QStringLiteral("Unbekannte Operatoren in Inhaltsströmen entfernt."));
      continue;
    }
    bool write = true;
    QByteArray replacement;
    if (op == "q") {
      // The font is saved even for a q that is dropped below, because its Q will restore one too.
      // Otherwise the two would fall out of step.
      savedFonts.push_back(font);
      // With 30 nested q, the first 28 are written and 2 are counted as dropped. The first 2 Q are
      // then dropped in turn, and the remaining 28 close what was written.
      if (depth < kMaxQDepth || FPart == 4) {
        ++depth;
      } else {
        ++dropped;
        write = false;
        changed = true;
        Note(QStringLiteral("Zu tief verschachtelte q/Q-Paare zusammengefasst."));
      }
    } else if (op == "Q") {
      if (!savedFonts.empty()) {
        font = savedFonts.back();
        savedFonts.pop_back();
      }
      // The innermost levels close first, so dropped pairs are used up before depth goes down. The
      // changed flag needs no setting here, as the dropped q has already set it.
      if (dropped > 0) {
        --dropped;
        write = false;
      } else if (depth > 0) {
        --depth;
      }
    } else if (op == "ri") {
      TpdfName* intent = !operands.empty() ? operands[0]->As<TpdfName>() : nullptr;
      if (intent != nullptr && !PdfInList(Intents(), intent->Value())) {
        operands[0] = std::make_unique<TpdfName>(QStringLiteral("RelativeColorimetric"));
        changed = true;
      }
    } else if (op == "BI") {
      if (!operands.empty() && operands[0]->As<TpdfStream>() != nullptr)
        FixInlineImage(operands[0]->As<TpdfStream>(), changed);
    } else if (op == "Tf") {
      // Cleared first, so that after a Tf with an unknown font name the following strings are not
      // credited to the font before it.
      font = nullptr;
      TpdfName* name = !operands.empty() ? operands[0]->As<TpdfName>() : nullptr;
      if (name != nullptr && fontNames != nullptr) {
        // An over-long name was already shortened above, in the operand and in the dictionary
        // alike, so the lookup by the new name finds the font.
        TpdfObject* f = FDoc.Resolve(fontNames->Get(name->Value()));
        font = f != nullptr ? f->As<TpdfDict>() : nullptr;
      }
    } else if (op == "TJ") {
      TpdfArray* items = !operands.empty() ? operands[0]->As<TpdfArray>() : nullptr;
      if (items != nullptr && !FRemoveMode) {
        // Array items that are spacing numbers are ignored by NoteUsedCodes, which accepts strings
        // alone.
        for (int32_t i = 0; i < items->Count(); ++i) NoteUsedCodes(font, items->GetItem(i));
      } else if (items != nullptr && FMissing.contains(font)) {
        auto kept = std::make_unique<TpdfArray>();
        bool removed = false;
        for (int32_t i = 0; i < items->Count(); ++i) {
          const TpdfObject* item = items->GetItem(i);
          // StripNotdef stands on the left of the "or" because it also adds the string to kept;
          // the other way round it would be skipped after the first removal and the rest of the
          // text would be lost.
          if (item->As<TpdfString>() != nullptr)
            removed = StripNotdef(font, item->As<TpdfString>(), *kept) || removed;
          else
            kept->Add(item->Clone());
        }
        if (removed) {
          operands[0] = std::move(kept);
          changed = true;
        }
      }
    } else if (op == "Tj" || op == "'" || op == "\"") {
      const TpdfObject* last = !operands.empty() ? operands.back().get() : nullptr;
      if (!FRemoveMode) {
        NoteUsedCodes(font, last);
      } else if (last != nullptr && last->As<TpdfString>() != nullptr && FMissing.contains(font)) {
        TpdfArray kept;
        if (StripNotdef(font, last->As<TpdfString>(), kept)) {
          // The quote operator sets word and character spacing, moves to the next line and shows
          // the string, but takes no array. So 1 2 (ab) " turns into 1 Tw, 2 Tc, T* and then the
          // TJ that shows the stripped array.
          if (op == "\"" && operands.size() > 2)
            replacement += operands[0]->ToPdfBytes() + " Tw " + operands[1]->ToPdfBytes() + " Tc\n";
          if (op != "Tj") replacement += "T*\n";
          replacement += kept.ToPdfBytes() + " TJ\n";
          // The replacement takes the place of the whole operator; writing both would show the
          // text twice.
          write = false;
          changed = true;
        }
      }
    } else if (op == "rg" || op == "RG") {
      FUseRGB = true;
    } else if (op == "k" || op == "K") {
      FUseCMYK = true;
    } else if (op == "g" || op == "G") {
      FUseGray = true;
    } else if (op == "cs" || op == "CS") {
      // Naming the space here is enough for the colour operators that follow, since sc and scn use
      // the space chosen last.
      if (!operands.empty() && operands[0]->As<TpdfName>() != nullptr) NoteDeviceSpace(operands[0]->As<TpdfName>()->Value());
    }
    // The flag stays set once it is set, so from the first change on each kept operator goes to
    // the output, whether it changed itself or not.
    if (!changed) continue;
    startWriting(opStart);
    out += replacement;
    if (write) WriteOperator(out, op, operands);
  }
  AChanged = changed;
  return changed ? out : AContent;
}

void TConverter::FixInlineImage(TpdfStream* AImage, bool& AChanged)
{
  TpdfDict* dict = AImage->Dict();
  // The name is expanded so that /G and /DeviceGray are noted as the same space.
  if (TpdfObject* cs = InlineEntry(dict, u"CS", u"ColorSpace"); cs != nullptr && cs->As<TpdfName>() != nullptr)
    NoteDeviceSpace(ExpandAbbreviation(cs->As<TpdfName>()->Value()));
  TpdfObject* interpolate = InlineEntry(dict, u"I", u"Interpolate");
  // Interpolation is off when the key is absent, so removing it is the same as false. Both
  // spellings are removed, as InlineEntry reported just one of them.
  if (interpolate != nullptr && interpolate->As<TpdfBool>() != nullptr && interpolate->As<TpdfBool>()->Value()) {
    dict->Remove(u"I");
    dict->Remove(u"Interpolate");
    AChanged = true;
  }
  QStringList filters;
  if (TpdfObject* f = InlineEntry(dict, u"F", u"Filter")) {
    if (TpdfName* name = f->As<TpdfName>()) {
      filters << ExpandAbbreviation(name->Value());
    } else if (TpdfArray* list = f->As<TpdfArray>()) {
      for (int32_t i = 0; i < list->Count(); ++i)
        if (TpdfName* item = list->GetItem(i)->As<TpdfName>()) filters << ExpandAbbreviation(item->Value());
    }
  }
  // An image without a filter also leaves here, because the test holds for an empty list.
  if (std::all_of(filters.begin(), filters.end(), [](const QString& F) { return PdfInCommaList(kInlineFilters, F); }))
    return;
  // Decoding runs on a temporary stream with full key and filter names. AImage is not touched
  // until it has succeeded, so each early return below leaves its data and its filter entries
  // matching.
  TpdfStream temp(std::make_unique<TpdfDict>(), AImage->Data());
  auto names = std::make_unique<TpdfArray>();
  for (const QString& f : filters) names->AddName(f);
  temp.Dict()->Put(QStringLiteral("Filter"), std::move(names));
  if (TpdfObject* params = InlineEntry(dict, u"DP", u"DecodeParms"))
    temp.Dict()->Put(QStringLiteral("DecodeParms"), params->Clone());
  TpdfDecodeResult decoded;
  try {
    // Inline images contain no references, so the resolver can hand back the object it is given.
    decoded = PdfDecodeFilters(&temp, [](TpdfObject* AObject) { return AObject; });
  } catch (const EpdfError&) {
    Note(QStringLiteral("Inline-Bild mit unzulässigem Filter nicht dekodierbar."));
    return;
  }
  // A filter no decoder knows stops the chain without an error: that image is not decoded.
  if (!decoded.ImageFilter.isEmpty() && !PdfInCommaList(kInlineFilters, decoded.ImageFilter)) {
    Note(QStringLiteral("Inline-Bild mit unzulässigem Filter nicht dekodierbar."));
    return;
  }
  // Copied because dict will own the parameters, while those in the result remain with the
  // decoder's side.
  std::unique_ptr<TpdfObject> params = decoded.ImageParams != nullptr ? decoded.ImageParams->Clone() : nullptr;
  // From here on data and entries must change together. If decoding stops at an image filter such
  // as DCTDecode, the data is still coded with it, so that one filter and its parameters are
  // written back below.
  AImage->SetData(decoded.Data);
  dict->Remove(u"F");
  dict->Remove(u"Filter");
  dict->Remove(u"DP");
  dict->Remove(u"DecodeParms");
  if (!decoded.ImageFilter.isEmpty()) {
    dict->PutName(QStringLiteral("F"), decoded.ImageFilter);
    if (params) dict->Put(QStringLiteral("DP"), std::move(params));
  }
  AChanged = true;
  Note(QStringLiteral("Unzulässige Filter (z. B. LZW) durch Flate ersetzt."));
}

void TConverter::FixType3Procs(TpdfDict* AFont, TpdfDict* AParentRes, int32_t ADepth)
{
  if (ADepth > kMaxFormDepth) return;
  TpdfDict* own = DictOf(FDoc, AFont->Get(u"Resources"));
  // Glyph procedures use the font's own resources, and those of the content using the font if it
  // has none.
  TpdfDict* res = own != nullptr ? own : AParentRes;
  if (TpdfDict* procs = DictOf(FDoc, AFont->Get(u"CharProcs")))
    for (int32_t i = 0; i < procs->Count(); ++i) {
      TpdfStream* proc = StreamOf(FDoc, procs->GetValueAt(i));
      // Shares its set with FixStreamContent, so a stream used both as a form and as a glyph
      // procedure is rewritten once.
      if (proc == nullptr || !FStreamDone.insert(proc).second) continue;
      // The try block sits inside the loop so that one unreadable glyph costs only itself and the
      // others are still handled.
      try {
        bool changed = false;
        const QByteArray rewritten = RewriteContent(FDoc.StreamData(proc), res, changed);
        if (changed && !FOpt.FontsOnly) PdfSetStreamData(proc, rewritten, true);
        AddOwner(-1, proc, res);
      } catch (const EpdfError&) {
        Note(QStringLiteral("Glyphenbeschreibung einer Type3-Schrift nicht lesbar."));
      }
    }
  // Resources taken from the parent are already being walked by the caller, so only the font's own
  // need a walk.
  if (own != nullptr && own != AParentRes) FixResources(own, ADepth + 1);
}

// Splits a string into pieces for a TJ array and puts a gap in place of each missing code. If B is
// missing and 500 wide, (ABC) becomes (A) -500 (C); a negative number in TJ moves on by that many
// thousandths, so C stays in its place.
bool TConverter::StripNotdef(TpdfDict* AFont, const TpdfString* AString, TpdfArray& AOut)
{
  const auto missing = FMissing.find(AFont);
  if (missing == FMissing.end()) {
    AOut.Add(AString->Clone());
    return false;
  }
  std::unique_ptr<TpdfFont>& fresh = FFresh[AFont];
  // The font is built anew from its dictionary at its first use here and kept in FFresh, apart
  // from the objects in FFontCache that served the first pass.
  if (!fresh) fresh = std::make_unique<TpdfFont>(&FDoc, AFont);
  const QByteArray& bytes = AString->Bytes();
  QByteArray buffer;
  double pending = 0;
  qsizetype at = 0;
  bool removed = false;
  // At most one of the two parts is pending at a time, because a missing code first writes out the
  // text before it. That keeps text and gaps in reading order.
  auto flush = [&]() {
    if (!buffer.isEmpty()) AOut.Add(std::make_unique<TpdfString>(buffer, AString->Hex()));
    buffer.clear();
    if (pending != 0) AOut.Add(TpdfNumber::CreateReal(-pending));
    pending = 0;
  };
  for (const TpdfCharCode& code : fresh->ReadCodes(bytes)) {
    if (missing->second.contains(code.Code)) {
      if (!buffer.isEmpty()) {
        AOut.Add(std::make_unique<TpdfString>(buffer, AString->Hex()));
        buffer.clear();
      }
      // Widths of neighbouring missing codes add up, so 500 and 250 in a row give the single
      // number -750.
      pending += fresh->Width(code.Code);
      removed = true;
    } else {
      if (pending != 0) flush();
      // The bytes are copied from the string and not built from the code value, which keeps codes
      // of several bytes exactly as they were.
      buffer += bytes.mid(at, code.Length);
    }
    // Moves on for removed codes as well; otherwise later pieces would be cut at the wrong offset.
    at += code.Length;
  }
  // Writes the last text or a gap at the very end, so that text shown by the next operator still
  // starts at the same place.
  flush();
  if (removed)
    Note(QStringLiteral("Nicht darstellbare Zeichen (Verweise auf .notdef) aus dem Text entfernt; der Abstand bleibt "
                        "erhalten."));
  return removed;
}

void TConverter::RemoveNotdefs()
{
  // This pass needs the owners and used codes collected by the page pass, and the missing codes
  // worked out from them. With none missing, the content is not read again.
  if (FMissing.empty()) return;
  // The destructor clears the flag even if an exception leaves the method. A flag left set would
  // make later calls of RewriteContent strip text instead of recording codes.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FRemoveMode};
  FRemoveMode = true;
  for (const TContentOwner& owner : FOwners) {
    // Content read once in the page pass reads again; should it fail now, it stays as it is.
    try {
      if (owner.PageIndex >= 0) {
        TpdfPage* page = FDoc.GetPage(owner.PageIndex);
        bool changed = false;
        // The resources recorded with the owner are used again, so font names lead to the same
        // dictionaries by which FMissing is keyed.
        const QByteArray rewritten = RewriteContent(page->ContentData(), owner.Res, changed);
        if (changed) page->SetContentData(rewritten, true);
      } else if (owner.Stream != nullptr) {
        bool changed = false;
        const QByteArray rewritten = RewriteContent(FDoc.StreamData(owner.Stream), owner.Res, changed);
        if (changed) PdfSetStreamData(owner.Stream, rewritten, true);
      }
    } catch (const EpdfError&) {
      continue;
    }
  }
}
