// The validator's walk over content streams and the resources they draw on, with the checks
// of graphics-state dictionaries, images and XObjects met on the way.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Content.h"
#include "platform/rtl/FvRtl.Format.h"

#include <cmath>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// A form drawn from a form drawn from ... stops here; the walk refuses deeper streams.
constexpr int32_t kMaxFormDepth = 20;
// CheckXObject enters forms up to depth 20 and walks their content one level deeper, at 21, so
// this higher bound is a second stop for CheckContent itself.
constexpr int32_t kMaxWalkDepth = 24;
// Compared with a counter that starts at the walk depth, so form nesting uses up part of the 28
// levels.
constexpr int32_t kMaxQDepth = 28;

constexpr std::string_view kOperators[] = {
    "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS",  "cs",  "d",  "d0", "d1", "Do", "DP",  "EI",
    "EMC", "ET", "EX", "f", "F",   "f*", "G",   "g",  "gs", "h",  "i",  "ID",  "j",   "J",  "K",  "k",  "l",  "m",   "M",
    "MP", "n",  "q",  "Q",  "re",  "RG", "rg",  "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD",
    "Tf", "Tj", "TJ", "TL", "Tm",  "Tr", "Ts",  "Tw", "Tz", "v",  "w",  "W",   "W*",  "y",  "'",  "\""};

bool KnownOperator(std::string_view AOperator)
{
  // Asked once per operator of every content stream: a hash look-up, not a list walk.
  static const std::unordered_set<std::string_view> kSet(std::begin(kOperators), std::end(kOperators));
  return kSet.contains(AOperator);
}

// The calls to InArray pass 3, the index of the last entry, so a longer list needs a higher number
// at both of them.
const QString kIntents[] = {QStringLiteral("RelativeColorimetric"), QStringLiteral("AbsoluteColorimetric"),
                            QStringLiteral("Perceptual"), QStringLiteral("Saturation")};

// CheckExtGState passes 16, the last index of these 17 names; keep the two in step.
const QString kBlendModes[] = {
    QStringLiteral("Normal"),     QStringLiteral("Compatible"), QStringLiteral("Multiply"),   QStringLiteral("Screen"),
    QStringLiteral("Overlay"),    QStringLiteral("Darken"),     QStringLiteral("Lighten"),    QStringLiteral("ColorDodge"),
    QStringLiteral("ColorBurn"),  QStringLiteral("HardLight"),  QStringLiteral("SoftLight"),  QStringLiteral("Difference"),
    QStringLiteral("Exclusion"),  QStringLiteral("Hue"),        QStringLiteral("Saturation"), QStringLiteral("Color"),
    QStringLiteral("Luminosity")};

// Holds the full and the abbreviated filter names, because inline images may use either. The
// commas at both ends put the first and last name between commas like the rest. LZW is absent in
// both spellings and is therefore reported.
const QString kInlineFilters = QStringLiteral(
    ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,DCTDecode,AHx,A85,Fl,RL,CCF,DCT,");

// Does not follow references: a caller whose value may be indirect has to resolve it first, as
// CheckImage does.
bool IsTrue(TpdfObject* AObject)
{
  auto* value = PdfAs<TpdfBool>(AObject);
  return value && value->Value();
}

}  // namespace

// Reached both from the resource dictionaries and from the gs operator; FChecked makes sure that a
// state shared between them is reported once. The checks up to the blend mode cover all parts,
// with differences by part, and the rest is for part 1.
void TValidator::CheckExtGState(TpdfDict* AState)
{
  if (!AState || !FChecked.insert(AState).second) return;
  if (AState->Has(u"TR")) AddIssue(52, QStringLiteral("ExtGState mit /TR."));
  if (AState->Has(u"TR2") && PdfResolveName(FDoc, AState->Get(u"TR2"), QString()) != u"Default")
    AddIssue(53, QStringLiteral("ExtGState mit /TR2 ungleich Default."));
  if (((FPart == 2 || FPart == 3) && AState->Has(u"HTP")) || (FPart == 4 && AState->Has(u"HTO")))
    AddIssue(54, QStringLiteral("ExtGState mit /HTP bzw. /HTO."));
  if (TpdfDict* halftone = AsDict(AState->Get(u"HT"))) {
    // A missing HalftoneType reads as 0 and is reported like a wrong one.
    const double type = PdfResolveNumber(FDoc, halftone->Get(u"HalftoneType"), 0);
    if (type != 1 && type != 5) AddIssue(55, QStringLiteral("Raster mit HalftoneType ungleich 1 oder 5."));
    if (halftone->Has(u"HalftoneName")) AddIssue(56, QStringLiteral("Raster mit /HalftoneName."));
  }
  if (AState->Has(u"RI")) {
    const QString intent = PdfResolveName(FDoc, AState->Get(u"RI"), QString());
    if (!InArray(kIntents, 3, intent)) AddIssue(57, QStringLiteral("Ungültiger Rendering-Intent: ") + intent);
  }
  TpdfObject* blend = FDoc.Resolve(AState->Get(u"BM"));
  // For an array of blend modes the first entry alone is judged; an empty array counts as no blend
  // mode.
  if (auto* array = PdfAs<TpdfArray>(blend)) blend = array->Count() > 0 ? FDoc.Resolve(array->GetItem(0)) : nullptr;
  if (auto* name = PdfAs<TpdfName>(blend)) {
    const QString& mode = name->Value();
    // Part 1 has no transparency, so it accepts just the two names that mean ordinary painting.
    // The other parts accept the whole list.
    if (FPart == 1) {
      if (mode != u"Normal" && mode != u"Compatible")
        AddIssue(58, QStringLiteral("Füllmethode in PDF/A-1 nicht erlaubt: ") + mode);
    } else if (!InArray(kBlendModes, 16, mode)) {
      AddIssue(58, QStringLiteral("Unbekannte Füllmethode: ") + mode);
    }
  }
  if (FPart != 1) return;
  if (AState->Has(u"SMask") && PdfResolveName(FDoc, AState->Get(u"SMask"), QString()) != u"None")
    AddIssue(60, QStringLiteral("Weiche Maske (/SMask) in PDF/A-1 nicht erlaubt."));
  // A missing key or a value that is not a number counts as opaque. The tolerance absorbs rounding
  // in the file: 0.9999995 passes, 0.99 is reported.
  auto opacityOff = [&](const char16_t* AKey) {
    if (!AState->Has(AKey)) return false;
    const TpdfObject* value = FDoc.Resolve(AState->Get(AKey));
    const double alpha = PdfAs<TpdfNumber>(value) ? PdfAs<TpdfNumber>(value)->Value() : 1.0;
    return std::fabs(alpha - 1) > 0.000001;
  };
  if (opacityOff(u"CA")) AddIssue(63, QStringLiteral("Deckkraft /CA ungleich 1."));
  if (opacityOff(u"ca")) AddIssue(64, QStringLiteral("Deckkraft /ca ungleich 1."));
}

// Splits the work in two. The image's own entries are checked once per stream, but its colour
// space is checked at each call, because the verdict on a device colour depends on the default
// spaces in force where the image is drawn.
void TValidator::CheckImage(TpdfStream* AImage, TpdfDict* AResources, const TDefaultSpaces& ADefaults)
{
  if (!AImage) return;
  TpdfDict* dict = AImage->Dict();
  const bool mask = IsTrue(FDoc.Resolve(dict->Get(u"ImageMask")));
  if (FChecked.insert(AImage).second) {
    if (dict->Has(u"Alternates")) AddIssue(44, QStringLiteral("Bild mit /Alternates."));
    if (dict->Has(u"OPI")) AddIssue(45, QStringLiteral("Bild mit /OPI."));
    if (IsTrue(FDoc.Resolve(dict->Get(u"Interpolate")))) AddIssue(46, QStringLiteral("Bild mit /Interpolate true."));
    if (dict->Has(u"BitsPerComponent")) {
      // A missing key is not reported here. A mask must have 1 bit; other images may have 1, 2, 4
      // or 8, and 16 from part 2 on.
      const auto bits = static_cast<int64_t>(std::llround(PdfResolveNumber(FDoc, dict->Get(u"BitsPerComponent"), 0)));
      if (mask) {
        if (bits != 1) AddIssue(48, QStringLiteral("Bildmaske mit BitsPerComponent ungleich 1."));
      } else if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && (FPart == 1 || bits != 16)) {
        AddIssue(47, FvFormat("Bild mit BitsPerComponent %d.", {static_cast<long long>(bits)}));
      }
    }
    if (FPart == 1 && dict->Has(u"SMask")) AddIssue(61, QStringLiteral("Bild mit /SMask in PDF/A-1."));
    TpdfObject* filter = FDoc.Resolve(dict->Get(u"Filter"));
    // In a chain of filters the last one yields the image data, the earlier ones merely unwrap it,
    // so JPXDecode is looked for at the end.
    if (auto* filters = PdfAs<TpdfArray>(filter); filters && filters->Count() > 0)
      filter = FDoc.Resolve(filters->GetItem(filters->Count() - 1));
    if (FPart != 1 && PdfResolveName(FDoc, filter, QString()) == u"JPXDecode") CheckJpx(AImage);
    // The soft mask is an image of its own and goes through the same checks. An image that names
    // itself is skipped here, and longer circles end at FChecked.
    if (TpdfStream* softMask = PdfResolveStream(FDoc, dict->Get(u"SMask")))
      if (softMask != AImage) CheckImage(softMask, AResources, ADefaults);
  }
  // A stencil mask is painted in the current colour and has no colour space of its own to judge.
  if (!mask && dict->Has(u"ColorSpace")) CheckColorSpace(dict->Get(u"ColorSpace"), AResources, ADefaults);
}

// Sorts by /Subtype: images go to CheckImage, PostScript is reported outright, and a form has its
// dictionary checked and its content walked by CheckContent, which can come back here for nested
// forms. AColorSet tells that walk whether painting may rely on a colour set outside the form.
void TValidator::CheckXObject(TpdfStream* AXObject, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                              int32_t ADepth, bool AColorSet)
{
  if (!AXObject) return;
  TpdfDict* dict = AXObject->Dict();
  const QString subtype = PdfResolveName(FDoc, dict->Get(u"Subtype"), QString());
  if (subtype == u"Image") {
    CheckImage(AXObject, AResources, ADefaults);
  } else if (subtype == u"PS") {
    AddIssue(51, QStringLiteral("PostScript-XObject."));
  } else if (subtype == u"Form") {
    // FChecked covers the dictionary and FScanned the content. They are separate because a form
    // met too deep has its dictionary checked but its content left for a later, shallower use.
    if (FChecked.insert(AXObject).second) {
      // Outside part 1 /OPI falls under issue 49. In part 1 it has its own issue 45, raised when
      // no PostScript was found.
      if (dict->Has(u"PS") || PdfResolveName(FDoc, dict->Get(u"Subtype2"), QString()) == u"PS" ||
          (FPart != 1 && dict->Has(u"OPI")))
        AddIssue(49, QStringLiteral("Form-XObject mit PostScript oder /OPI."));
      else if (FPart == 1 && dict->Has(u"OPI"))
        AddIssue(45, QStringLiteral("XObject mit /OPI."));
      if (dict->Has(u"Ref")) AddIssue(50, QStringLiteral("Referenz-XObject (/Ref)."));
      if (FPart == 1) {
        TpdfDict* group = AsDict(dict->Get(u"Group"));
        if (group && PdfResolveName(FDoc, group->Get(u"S"), QString()) == u"Transparency")
          AddIssue(62, QStringLiteral("Transparenzgruppe in PDF/A-1."));
      }
    }
    // The depth is tested before the insertion, so a form refused for its depth is not marked as
    // scanned. The mark also ends forms that draw themselves.
    if (ADepth <= kMaxFormDepth && FScanned.insert(AXObject).second) {
      const QByteArray content = DecodedData(AXObject);
      // A form's own resources may replace the default spaces for its content. Without them it
      // borrows those of the drawing stream, and the flag true lets LookUpResource report each
      // resource found that way.
      if (TpdfDict* own = AsDict(dict->Get(u"Resources")))
        CheckContent(content, own, DefaultSpacesOf(own, ADefaults), ADepth + 1, false, AColorSet);
      else
        CheckContent(content, AResources, ADefaults, ADepth + 1, true, AColorSet);
    }
  }
}

// Checks entries whether or not the content names them, so an unused colour space or font can
// raise issues too. CheckContent calls it before reading the first operator.
void TValidator::CheckResources(TpdfDict* AResources, const TDefaultSpaces& ADefaults)
{
  if (!AResources) return;
  if (TpdfDict* states = AsDict(AResources->Get(u"ExtGState")))
    for (int32_t i = 0; i < states->Count(); ++i) CheckExtGState(AsDict(states->GetValueAt(i)));
  // Keys beginning with Default are left out, since DefaultSpacesOf evaluates them. The spaces are
  // checked without resources, so an entry that is merely another custom name is not looked up.
  if (TpdfDict* spaces = AsDict(AResources->Get(u"ColorSpace")))
    for (int32_t i = 0; i < spaces->Count(); ++i)
      if (!spaces->GetKey(i).startsWith(u"Default")) CheckColorSpace(spaces->GetValueAt(i), nullptr, ADefaults);
  if (TpdfDict* shadings = AsDict(AResources->Get(u"Shading")))
    for (int32_t i = 0; i < shadings->Count(); ++i)
      if (TpdfDict* shading = AsDict(shadings->GetValueAt(i)))
        CheckColorSpace(shading->Get(u"ColorSpace"), AResources, ADefaults);
  if (TpdfDict* patterns = AsDict(AResources->Get(u"Pattern"))) {
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfDict* pattern = AsDict(patterns->GetValueAt(i));
      if (!pattern) continue;
      // Type 2 is a shading pattern, which has no content to walk. A missing type counts as 1, a
      // tiling pattern, which must be a stream to go on.
      if (PdfResolveNumber(FDoc, pattern->Get(u"PatternType"), 1) == 2) {
        if (TpdfDict* shading = AsDict(pattern->Get(u"Shading")))
          CheckColorSpace(shading->Get(u"ColorSpace"), AResources, ADefaults);
        if (pattern->Has(u"ExtGState")) CheckExtGState(AsDict(pattern->Get(u"ExtGState")));
        continue;
      }
      TpdfStream* tiling = PdfResolveStream(FDoc, patterns->GetValueAt(i));
      // Tiles shared by several resource dictionaries are walked once, and a tile whose resources
      // contain itself ends here.
      if (!tiling || !FScanned.insert(tiling).second) continue;
      const QByteArray content = DecodedData(tiling);
      TpdfDict* own = AsDict(pattern->Get(u"Resources"));
      // The walk starts at depth 1 whatever the depth of the user, and with no colour set: a tile
      // that paints without choosing a colour counts as DeviceGray.
      CheckContent(content, own, DefaultSpacesOf(own, ADefaults), 1, !pattern->Has(u"Resources"), false);
    }
  }
  if (TpdfDict* fonts = AsDict(AResources->Get(u"Font")))
    for (int32_t i = 0; i < fonts->Count(); ++i) CheckFontDict(AsDict(fonts->GetValueAt(i)));
}

// Returns the resolved resource, or null when the category or the name is missing. A missing entry
// is reported in part 4 alone; one found in borrowed resources is reported in every part.
TpdfObject* TValidator::LookUpResource(TpdfDict* AResources, bool AInherited, const QString& ACategory,
                                       const QString& AName)
{
  TpdfDict* category = AResources ? AsDict(AResources->Get(ACategory)) : nullptr;
  TpdfObject* value = category ? FDoc.Resolve(category->Get(AName)) : nullptr;
  if (!value && FPart == 4)
    AddIssue(28, FvFormat("Ressource %s/%s nicht definiert.", {ACategory, AName}));
  if (value && AInherited) AddIssue(27, QStringLiteral("Form-XObject ohne eigene /Resources verwendet geerbte Ressourcen."));
  return value;
}

// Inline images may abbreviate their keys, and the short key wins if both are there. Their colour
// space goes through CheckColorSpace, which knows the short names RGB, CMYK, G and I.
void TValidator::CheckInlineImage(TpdfDict* AImage, TpdfDict* AResources, const TDefaultSpaces& ADefaults)
{
  if (!AImage) return;
  TpdfObject* filter = AImage->Has(u"F") ? AImage->Get(u"F") : AImage->Get(u"Filter");
  auto checkFilter = [&](TpdfObject* AName) {
    if (auto* name = PdfAs<TpdfName>(AName); name && !InCommaList(kInlineFilters, name->Value()))
      AddIssue(10, QStringLiteral("Filter im Inline-Bild nicht erlaubt: ") + name->Value());
  };
  if (auto* filters = PdfAs<TpdfArray>(filter))
    for (int32_t i = 0; i < filters->Count(); ++i) checkFilter(filters->GetItem(i));
  else
    checkFilter(filter);
  TpdfObject* interpolate = AImage->Has(u"I") ? AImage->Get(u"I") : AImage->Get(u"Interpolate");
  if (IsTrue(interpolate)) AddIssue(46, QStringLiteral("Inline-Bild mit /I true."));
  TpdfObject* space = AImage->Has(u"CS") ? AImage->Get(u"CS") : AImage->Get(u"ColorSpace");
  if (space) CheckColorSpace(space, AResources, ADefaults);
}

// Walks one content stream: first the resources, then operator by operator, keeping the little
// state the checks need. That state is the q depth, whether fill and stroke colours were set, the
// text rendering mode and the font. Forms lead back here through CheckXObject and tiling patterns
// through CheckResources.
void TValidator::CheckContent(const QByteArray& AContent, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                              int32_t ADepth, bool AInherited, bool AColorSet)
{
  if (ADepth > kMaxWalkDepth || AContent.isEmpty()) return;
  CheckResources(AResources, ADefaults);
  // Begins at the walk depth: page content at 0 may nest 28 q operators, a stream at depth 1 may
  // nest 27 before issue 20.
  int32_t qDepth = ADepth;
  std::vector<int32_t> saved;
  bool fillSet = AColorSet;
  bool strokeSet = AColorSet;
  int32_t renderMode = 0;
  TpdfDict* currentFont = nullptr;
  // PDF starts with black in DeviceGray for fill and stroke, so painting before a colour is chosen
  // uses DeviceGray and must meet its rule.
  auto implicitGray = [&](bool AFill, bool AStroke) {
    if ((AFill && !fillSet) || (AStroke && !strokeSet)) CheckDeviceColor(cfGray, ADefaults);
  };
  auto lookUp = [&](const char* ACategory, const QString& AName) {
    return LookUpResource(AResources, AInherited, QString::fromLatin1(ACategory), AName);
  };
  TpdfContentParser parser(AContent);
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    if (op.empty()) continue;
    // The test also applies between BX and EX, and the operands of an unknown operator are not
    // examined.
    if (!KnownOperator(op)) {
      AddIssue(26, QStringLiteral("Unbekannter Operator im Inhalt: ") +
                       QString::fromLatin1(op.data(), static_cast<qsizetype>(op.size())));
      continue;
    }
    for (const auto& operand : parser.Operands())
      if (operand && operand->Kind() == okNumber) CheckObjectLimits(operand.get(), 0);
    if (op == "q") {
      // Packs both flags into one number, fill as 1 and stroke as 2: with fill alone set, 1 is
      // saved.
      saved.push_back(int32_t(fillSet) + 2 * int32_t(strokeSet));
      if (++qDepth > kMaxQDepth) AddIssue(20, QStringLiteral("q/Q mehr als 28 Ebenen verschachtelt."));
    } else if (op == "Q") {
      // A surplus Q neither takes the depth below zero nor reads from the empty stack.
      if (qDepth > 0) --qDepth;
      if (!saved.empty()) {
        fillSet = (saved.back() & 1) != 0;
        strokeSet = (saved.back() & 2) != 0;
        saved.pop_back();
      }
    } else if (op == "f" || op == "F" || op == "f*") {
      implicitGray(true, false);
    } else if (op == "S" || op == "s") {
      implicitGray(false, true);
    } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
      implicitGray(true, true);
    } else if (op == "sc" || op == "scn") {
      fillSet = true;
    } else if (op == "SC" || op == "SCN") {
      strokeSet = true;
    } else if (op == "g" || op == "G" || op == "rg" || op == "RG" || op == "k" || op == "K") {
      // Setting bit 0x20 lowers the letter, so G, RG and K share the test with g, rg and k. The
      // original letter then picks the flag: lower case sets fill, upper case stroke.
      const char kind = op[0] | 0x20;
      CheckDeviceColor(kind == 'g' ? cfGray : kind == 'r' ? cfRGB : cfCMYK, ADefaults);
      (op[0] >= 'a' ? fillSet : strokeSet) = true;
    } else if (op == "cs" || op == "CS") {
      (op == "cs" ? fillSet : strokeSet) = true;
      const QString name = parser.Name(0);
      // These names need no resource entry, so they skip the look-up, which would report them as
      // missing in part 4. The name object on the stack lives just for this call.
      if (name == u"DeviceRGB" || name == u"DeviceCMYK" || name == u"DeviceGray" || name == u"Pattern") {
        TpdfName space(name);
        CheckColorSpace(&space, AResources, ADefaults);
      } else if (TpdfObject* space = lookUp("ColorSpace", name)) {
        CheckColorSpace(space, AResources, ADefaults);
      }
    } else if (op == "ri") {
      const QString intent = parser.Name(0);
      if (!InArray(kIntents, 3, intent)) AddIssue(57, QStringLiteral("Ungültiger Rendering-Intent: ") + intent);
    } else if (op == "gs") {
      CheckExtGState(AsDict(lookUp("ExtGState", parser.Name(0))));
    } else if (op == "sh") {
      if (TpdfDict* shading = AsDict(lookUp("Shading", parser.Name(0))))
        CheckColorSpace(shading->Get(u"ColorSpace"), AResources, ADefaults);
    } else if (op == "Do") {
      // The form is always told that a colour is set, so the implicit DeviceGray rule is not
      // applied inside it.
      CheckXObject(PdfAs<TpdfStream>(lookUp("XObject", parser.Name(0))), AResources, ADefaults, ADepth, true);
    } else if (op == "Tf") {
      // A failed look-up leaves the font null, so text shown after it is no longer credited to the
      // previous font.
      currentFont = AsDict(lookUp("Font", parser.Name(0)));
      CheckFontDict(currentFont);
    } else if (op == "Tr") {
      renderMode = static_cast<int32_t>(std::lround(parser.Number(0, 0)));
    } else if (op == "Tj" || op == "'" || op == "\"" || op == "TJ") {
      // Modes 0, 2, 4 and 6 fill, 1, 2, 5 and 6 stroke. Modes 3 (invisible) and 7 (clip only) do
      // neither and so need no colour.
      const bool fill = renderMode == 0 || renderMode == 2 || renderMode == 4 || renderMode == 6;
      const bool stroke = renderMode == 1 || renderMode == 2 || renderMode == 5 || renderMode == 6;
      implicitGray(fill, stroke);
      if (op == "TJ") {
        // The array mixes strings with spacing numbers; the strings alone carry character codes.
        if (auto* parts = PdfAs<TpdfArray>(parser.Operand(0)))
          for (int32_t i = 0; i < parts->Count(); ++i)
            if (auto* part = PdfAs<TpdfString>(parts->GetItem(i))) RecordCodes(currentFont, part->Bytes(), renderMode);
      } else if (auto* shown = PdfAs<TpdfString>(parser.Operand(parser.OperandCount() - 1))) {
        // The string is the last operand for Tj and both quote operators; the double quote has two
        // spacing numbers before it.
        RecordCodes(currentFont, shown->Bytes(), renderMode);
      }
    } else if (op == "BI") {
      // The parser delivers the inline image as a stream in the last operand of BI, and its
      // dictionary is all the check needs.
      if (auto* image = PdfAs<TpdfStream>(parser.Operand(parser.OperandCount() - 1)))
        CheckInlineImage(image->Dict(), AResources, ADefaults);
    }
  }
}
