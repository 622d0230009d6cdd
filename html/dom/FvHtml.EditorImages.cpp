/*
 * Reads and changes the size, alternative text and layout of images, moves and resizes text boxes,
 * and inserts new images. Image functions reach their element through ImageElementById, so an id
 * that names a picture element works on the img inside it. A layout is kept twice: as data
 * attributes that hold the exact numbers, and as style declarations that LayoutStyle derives from
 * them for display. Setters check their input first, compare the new values with the stored ones
 * and mark the document modified only when something differs, so False means refused or unchanged.
 */
#include "html/dom/FvHtml.EditorImages.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Text.h"

#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The largest offset and pixel length accepted here; the integer sizes below are held to the same
// 32767.
constexpr double kMaxOffset = 32767;

QString TrimBlanks(QStringView AText)
{
  // Control characters count as blanks, a no-break space does not.
  qsizetype B = 0, E = AText.size();
  while (B < E && AText[B].unicode() <= 0x20) ++B;
  while (E > B && AText[E - 1].unicode() <= 0x20) --E;
  return AText.mid(B, E - B).toString();
}

QString AsciiLower(QString AText)
{
  // Only A to Z are changed, so the result does not depend on the locale.
  for (QChar& C : AText)
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(char16_t(C.unicode() + 32));
  return AText;
}

// Nothing but ";" and blanks.
bool IsEmptyStyle(QStringView AStyle)
{
  for (QChar C : AStyle)
    if (C != u';' && C.unicode() > 0x20) return false;
  return true;
}

bool IsTag(const THtmlNode* ANode, QStringView ATag)
{
  return ANode && ANode->Kind == hnElement && FastSameText(ANode->TagName, ATag);
}

// "0.###" in the invariant format: at most three decimals, trailing zeros and point dropped.
QString FormatNumber3(double AValue)
{
  // 12.5 is first "12.500" and then "12.5"; 3 is first "3.000" and then "3". The loop needs the
  // point to be there, or it would strip the zeros of a number such as 100.
  QString S = QString::number(AValue, 'f', 3);
  if (S.contains(u'.')) {
    while (S.endsWith(u'0')) S.chop(1);
    if (S.endsWith(u'.')) S.chop(1);
  }
  // A tiny negative value such as -0.0001 rounds to "-0.000" and is cut to "-0".
  if (S == u"-0") S = QStringLiteral("0");
  return S;
}

// A length declaration's value; empty (the declaration left out) for a value near zero.
QString CssLength(double AValue)
{
  return std::fabs(AValue) <= 0.001 ? QString() : FormatNumber3(AValue) + QStringLiteral("px");
}

// Layout numbers are Single: a finite double is held inside its range so that it stays finite.
float ToSingle(double AValue)
{
  // Converting a double beyond the range of float is undefined, so the clamp has to come before
  // the cast.
  return float(std::clamp(AValue, -double(FLT_MAX), double(FLT_MAX)));
}

QString StyleOf(const THtmlNode* ANode)
{
  const THtmlAttribute* A = ANode->FindAttribute(u"style");
  return A ? A->Value : QString();
}

void SetAttr(THtmlNode* ANode, QStringView AName, const QString& AValue)
{
  // An existing attribute is changed in place and keeps its position among the others; a new one
  // goes to the end.
  if (THtmlAttribute* A = ANode->FindAttribute(AName))
    A->Value = AValue;
  else
    ANode->Attributes.push_back({AName.toString(), AValue});
}

bool DropAttr(THtmlNode* ANode, QStringView AName)
{
  const THtmlAttribute* A = ANode->FindAttribute(AName);
  if (!A) return false;
  // FindAttribute returns a pointer into the vector, so its distance from the first element is the
  // index to erase.
  ANode->Attributes.erase(ANode->Attributes.begin() + (A - ANode->Attributes.data()));
  return true;
}

// Stores a new style text: set when it holds a declaration, else removed. True when it changed.
bool StoreStyle(THtmlNode* ANode, const QString& AOld, const QString& ANew)
{
  // An unchanged text returns early, which lets the callers report that nothing happened.
  if (ANew == AOld) return false;
  if (IsEmptyStyle(ANew))
    DropAttr(ANode, u"style");
  else
    SetAttr(ANode, u"style", ANew);
  return true;
}

// A number of a style declaration: "!important" and a trailing "px" cut off; 0 when absent or
// not a number.
double StyleNumber(QStringView AStyle, QStringView AName)
{
  QString V;
  if (!GetStyleDeclaration(AStyle, AName, V)) return 0;
  // FastPosText counts from 1 and gives 0 for no match; 10 is the length of "!important". In "5px
  // !important" it finds 5, the text becomes "5px " and the steps below leave "5".
  if (const int At = FastPosText(u"!important", V); At > 0) V.remove(At - 1, 10);
  V = TrimBlanks(V);
  if (FastEndsText(u"px", V)) V = TrimBlanks(QStringView(V).chopped(2));
  double D = 0;
  return TryParseCssFloatText(V, D) ? D : 0;
}

// A number attribute, ADefault when absent, empty or not a number.
double NumberAttr(const THtmlNode* ANode, QStringView AName, double ADefault)
{
  double D = 0;
  return TryParseCssFloatText(ANode->Attr(AName), D) ? D : ADefault;
}

// An attached image node and its image element; null when ANodeId does not qualify.
THtmlNode* ImageElementById(THtmlDomDocument& ADoc, uint64_t ANodeId)
{
  THtmlNode* N = ADoc.FindNodeById(ANodeId);
  // The node must be an image or picture that is attached and treated as one atom. A picture
  // without an img inside still gives null.
  if (!N || N->Kind != hnElement || !ADoc.IsAttachedNode(N) || !IsEditableAtomNode(N) ||
      !FastMatchText(N->TagName, {u"img", u"picture"}))
    return nullptr;
  return FindImageElement(N);
}

// The 36-character lower-case text of a GUID given with or without braces; a new random one
// when AId is no GUID.
QString NormalizedObjectId(QStringView AId)
{
  const QString T = TrimBlanks(AId);
  // Braces are added when missing so that one check serves both spellings: 36 characters and two
  // braces make 38.
  const QString Braced = T.startsWith(u'{') ? T : QStringLiteral("{") + T + QStringLiteral("}");
  bool Ok = Braced.size() == 38 && Braced.front() == u'{' && Braced.back() == u'}';
  for (qsizetype I = 1; Ok && I < 37; ++I) {
    const char16_t C = Braced[I].unicode();
    // The dashes of the 8-4-4-4-12 groups sit one place later because of the opening brace.
    // Characters beyond ASCII are replaced by 0, since isxdigit is defined only for the values of
    // an unsigned char.
    Ok = I == 9 || I == 14 || I == 19 || I == 24 ? C == u'-' : std::isxdigit(C < 128 ? int(C) : 0) != 0;
  }
  const QUuid Id = Ok ? QUuid::fromString(Braced) : QUuid::createUuid();
  return Id.toString(QUuid::WithoutBraces).toLower();
}

// The words written here and in WrapText are the ones ReadLayout compares with, so both sides must
// change together. Values outside the listed cases are written as "inline".
QString AnchorText(THtmlEditorObjectAnchor AAnchor)
{
  switch (AAnchor) {
  case heoaCharacter: return QStringLiteral("character");
  case heoaParagraph: return QStringLiteral("paragraph");
  case heoaPage: return QStringLiteral("page");
  default: return QStringLiteral("inline");
  }
}

QString WrapText(THtmlEditorTextWrap AWrap)
{
  switch (AWrap) {
  case hetwSquareLeft: return QStringLiteral("square-left");
  case hetwSquareRight: return QStringLiteral("square-right");
  case hetwTopBottom: return QStringLiteral("top-bottom");
  case hetwInFront: return QStringLiteral("in-front");
  default: return QStringLiteral("inline");
  }
}

// The data attributes come first, and the style serves as a fallback for images that lack them.
// Unknown anchor words read as inline.
void ReadLayout(const THtmlNode* AImage, THtmlEditorObjectLayout& ALayout)
{
  const QString Style = StyleOf(AImage);
  ALayout.ObjectId = AsciiLower(AImage->Attr(u"data-omb-object-id"));
  const QString Anchor = AsciiLower(AImage->Attr(u"data-omb-object-anchor"));
  ALayout.Anchor = Anchor == u"character" ? heoaCharacter
                   : Anchor == u"paragraph" ? heoaParagraph
                   : Anchor == u"page"      ? heoaPage
                                            : heoaInline;
  const QString Wrap = AsciiLower(AImage->Attr(u"data-omb-object-wrap"));
  if (Wrap == u"square-left") {
    ALayout.Wrap = hetwSquareLeft;
  } else if (Wrap == u"square-right") {
    ALayout.Wrap = hetwSquareRight;
  } else if (Wrap == u"top-bottom") {
    ALayout.Wrap = hetwTopBottom;
  } else if (Wrap == u"in-front") {
    ALayout.Wrap = hetwInFront;
  } else {
    // Without a known wrap word a float in the style decides, so a floated image from elsewhere
    // reads as square wrap. Float stays empty when there is no such declaration, which gives
    // inline.
    QString Float;
    GetStyleDeclaration(Style, u"float", Float);
    ALayout.Wrap = FastSameText(Float, u"left") ? hetwSquareLeft : FastSameText(Float, u"right") ? hetwSquareRight
                                                                                                  : hetwInline;
  }
  // LayoutStyle writes left and top only for an image in front of the text, so they count as
  // offsets only there. For the other wraps the offset is part of the margins and its fallback is
  // 0.
  const bool InFront = ALayout.Wrap == hetwInFront;
  ALayout.OffsetX = ToSingle(NumberAttr(AImage, u"data-omb-object-x", InFront ? StyleNumber(Style, u"left") : 0));
  ALayout.OffsetY = ToSingle(NumberAttr(AImage, u"data-omb-object-y", InFront ? StyleNumber(Style, u"top") : 0));
  // Margins stand in for the distances only when the attribute is missing. With an offset of 10
  // and a distance of 5 the style holds 15px, but the attributes still give 10 and 5, so the
  // offset is not counted twice.
  ALayout.DistanceLeft =
      ToSingle(NumberAttr(AImage, u"data-omb-object-distance-left", StyleNumber(Style, u"margin-left")));
  ALayout.DistanceTop = ToSingle(NumberAttr(AImage, u"data-omb-object-distance-top", StyleNumber(Style, u"margin-top")));
  ALayout.DistanceRight =
      ToSingle(NumberAttr(AImage, u"data-omb-object-distance-right", StyleNumber(Style, u"margin-right")));
  ALayout.DistanceBottom =
      ToSingle(NumberAttr(AImage, u"data-omb-object-distance-bottom", StyleNumber(Style, u"margin-bottom")));
  // nearbyint rounds halves to even in the default rounding mode; the clamp keeps it an int.
  ALayout.ZOrder = int(std::clamp(std::nearbyint(NumberAttr(AImage, u"data-omb-object-z", 0)), double(INT_MIN),
                                  double(INT_MAX)));
}

// The style text of a layout: the object declarations of AStyle replaced by those of the wrap.
QString LayoutStyle(const QString& AStyle, const THtmlEditorObjectLayout& L)
{
  QString S = AStyle;
  // The declarations of all wraps are cleared before the new ones are set, so a switch from
  // floating to in front leaves no float behind. Others, such as a border, stay.
  for (QStringView Name : {u"float", u"clear", u"display", u"position", u"left", u"top", u"z-index", u"margin-left",
                           u"margin-top", u"margin-right", u"margin-bottom"})
    S = SetStyleDeclaration(S, Name, u"");
  const float X = L.OffsetX, Y = L.OffsetY;
  // A margin near zero comes back empty from CssLength and is left out of the style.
  auto Margins = [&](float ALeft, float ATop, float ARight, float ABottom) {
    S = SetStyleDeclaration(S, u"margin-left", CssLength(ALeft));
    S = SetStyleDeclaration(S, u"margin-top", CssLength(ATop));
    S = SetStyleDeclaration(S, u"margin-right", CssLength(ARight));
    S = SetStyleDeclaration(S, u"margin-bottom", CssLength(ABottom));
  };
  switch (L.Wrap) {
  case hetwSquareLeft:
    S = SetStyleDeclaration(S, u"float", u"left");
    // The offset has no declaration of its own here and is added to the margins: X 10 and a left
    // distance of 5 give a left margin of 15px.
    Margins(X + L.DistanceLeft, Y + L.DistanceTop, L.DistanceRight, L.DistanceBottom);
    break;
  case hetwSquareRight:
    S = SetStyleDeclaration(S, u"float", u"right");
    // The image hangs on the right edge, so X widens the right margin and not the left one.
    Margins(L.DistanceLeft, Y + L.DistanceTop, X + L.DistanceRight, L.DistanceBottom);
    break;
  case hetwTopBottom:
    S = SetStyleDeclaration(S, u"display", u"block");
    S = SetStyleDeclaration(S, u"clear", u"both");
    Margins(X + L.DistanceLeft, Y + L.DistanceTop, L.DistanceRight, L.DistanceBottom);
    break;
  // Only this wrap moves the image by position. The distances do not show in the style then, but
  // they stay in the attributes for a later change of wrap.
  case hetwInFront:
    S = SetStyleDeclaration(S, u"position", u"relative");
    S = SetStyleDeclaration(S, u"left", CssLength(X));
    S = SetStyleDeclaration(S, u"top", CssLength(Y));
    S = SetStyleDeclaration(S, u"z-index", QString::number(L.ZOrder));
    break;
  default:
    Margins(X + L.DistanceLeft, Y + L.DistanceTop, L.DistanceRight, L.DistanceBottom);
    break;
  }
  return S;
}

// Float parameters let the callers pass integer literals, which std::clamp would refuse as a mix
// of types.
float Clamped(float AValue, float ALow, float AHigh)
{
  return std::clamp(AValue, ALow, AHigh);
}

}  // namespace

// Returns the first img in document order. Only nested pictures are entered, so an img inside some
// other element of a picture is not found.
THtmlNode* FindImageElement(THtmlNode* ANode)
{
  if (IsTag(ANode, u"img")) return ANode;
  if (!IsTag(ANode, u"picture")) return nullptr;
  // Depth first through nested pictures, without recursion.
  std::vector<std::pair<THtmlNode*, size_t>> Stack{{ANode, 0}};
  while (!Stack.empty()) {
    // The node is copied out and the index advanced before a push, which may move the vector's
    // elements.
    THtmlNode* P = Stack.back().first;
    const size_t I = Stack.back().second++;
    if (I >= P->Children.size()) {
      Stack.pop_back();
      continue;
    }
    THtmlNode* C = P->Children[I].get();
    if (IsTag(C, u"img")) return C;
    if (IsTag(C, u"picture")) Stack.push_back({C, 0});
  }
  return nullptr;
}

// On False APixels is 0. "120.5px" gives 120, because halves go to the even number.
bool ParseImagePixelLength(QStringView AText, int& APixels)
{
  APixels = 0;
  QString T = AText.toString();
  if (const int At = FastPosText(u"!important", T); At > 0) T.remove(At - 1, 10);
  T = TrimBlanks(T);
  if (FastEndsText(u"px", T)) T = TrimBlanks(QStringView(T).chopped(2));
  double D = 0;
  // The negated comparison refuses NaN as well as zero and negative lengths.
  if (!TryParseCssFloatText(T, D) || !(D > 0) || D > kMaxOffset) return false;
  // A length between 0 and 1 can round to 0, so the clamp lifts it to one pixel: 0.3 becomes 1.
  APixels = std::clamp(int(std::nearbyint(D)), 1, 32767);
  return true;
}

void ReadImageDimension(const THtmlNode* AImage, QStringView AName, int& APixels, bool& AExplicit)
{
  APixels = 0;
  AExplicit = false;
  if (!AImage) return;
  QString Value;
  // A style declaration wins over the attribute of the same name. One that is no valid pixel
  // length still counts as explicit, with 0 pixels, and the attribute is then not looked at.
  if (GetStyleDeclaration(StyleOf(AImage), AName, Value)) {
    AExplicit = true;
    ParseImagePixelLength(Value, APixels);
  } else if (const THtmlAttribute* A = AImage->FindAttribute(AName)) {
    AExplicit = true;
    ParseImagePixelLength(A->Value, APixels);
  }
}

bool QueryImageById(THtmlDomDocument& ADoc, uint64_t ANodeId, QString& ASource, QString& AAltText, int& AWidthPx,
                    int& AHeightPx, bool& AWidthExplicit, bool& AHeightExplicit)
{
  // The results are reset first, so a caller that ignores False sees no leftovers from an earlier
  // call.
  ASource.clear();
  AAltText.clear();
  AWidthPx = AHeightPx = 0;
  AWidthExplicit = AHeightExplicit = false;
  const THtmlNode* Img = ImageElementById(ADoc, ANodeId);
  if (!Img) return false;
  ASource = Img->Attr(u"src");
  AAltText = Img->Attr(u"alt");
  ReadImageDimension(Img, u"width", AWidthPx, AWidthExplicit);
  ReadImageDimension(Img, u"height", AHeightPx, AHeightExplicit);
  return true;
}

bool SetImagePropertiesById(THtmlDomDocument& ADoc, uint64_t ANodeId, const QString& AAltText, int AWidthPx,
                            int AHeightPx, bool AUseExplicitSize)
{
  // Without an explicit size both numbers must be 0; a stray size is refused, not ignored.
  const bool SizeOk = AUseExplicitSize
                          ? AWidthPx >= 1 && AWidthPx <= 32767 && AHeightPx >= 1 && AHeightPx <= 32767
                          : AWidthPx == 0 && AHeightPx == 0;
  if (!SizeOk) return false;
  THtmlNode* Img = ImageElementById(ADoc, ANodeId);
  if (!Img) return false;

  bool Changed = false;
  // An empty new text removes the attribute, but an alt that is already present and empty equals
  // it and stays as it is.
  if (const THtmlAttribute* Alt = Img->FindAttribute(u"alt")) {
    if (Alt->Value != AAltText) {
      if (AAltText.isEmpty())
        DropAttr(Img, u"alt");
      else
        SetAttr(Img, u"alt", AAltText);
      Changed = true;
    }
  } else if (!AAltText.isEmpty()) {
    SetAttr(Img, u"alt", AAltText);
    Changed = true;
  }

  // Size declarations leave the style because ReadImageDimension prefers them: left in place, they
  // would hide the attributes written below.
  const QString OldStyle = StyleOf(Img);
  QString Style = SetStyleDeclaration(SetStyleDeclaration(OldStyle, u"width", u""), u"height", u"");
  // A rest of nothing but semicolons is made empty, so that it compares equal to a missing style.
  if (IsEmptyStyle(Style)) Style.clear();
  // The call stands left of the "||" so that it runs even when Changed is already true.
  Changed = StoreStyle(Img, OldStyle, Style) || Changed;

  for (const auto& [Name, Size] : {std::pair{u"width", AWidthPx}, std::pair{u"height", AHeightPx}}) {
    const QStringView N(Name);
    if (AUseExplicitSize) {
      const QString Text = QString::number(Size);
      // Sizes are stored as plain numbers without a unit, and an attribute with the same text is
      // not touched.
      const THtmlAttribute* A = Img->FindAttribute(N);
      if (!A || A->Value != Text) {
        SetAttr(Img, N, Text);
        Changed = true;
      }
    } else {
      Changed = DropAttr(Img, N) || Changed;
    }
  }
  if (!Changed) return false;
  Img->SyntaxModified = true;
  ADoc.MarkModified();
  return true;
}

bool QueryImageObjectLayoutById(THtmlDomDocument& ADoc, uint64_t ANodeId, THtmlEditorObjectLayout& ALayout)
{
  ALayout = THtmlEditorObjectLayout();
  const THtmlNode* Img = ImageElementById(ADoc, ANodeId);
  if (!Img) return false;
  ReadLayout(Img, ALayout);
  return true;
}

bool SetImageObjectLayoutById(THtmlDomDocument& ADoc, uint64_t ANodeId, const THtmlEditorObjectLayout& ALayout)
{
  // Checked ahead of the clamps, which would turn an infinite value into a limit and let NaN
  // through.
  for (float V : {ALayout.OffsetX, ALayout.OffsetY, ALayout.DistanceLeft, ALayout.DistanceTop, ALayout.DistanceRight,
                  ALayout.DistanceBottom})
    if (!std::isfinite(V)) return false;
  THtmlEditorObjectLayout L = ALayout;
  L.OffsetX = Clamped(L.OffsetX, -32767, 32767);
  L.OffsetY = Clamped(L.OffsetY, -32767, 32767);
  // Distances are gaps around the image and cannot be negative, while offsets may point either
  // way.
  L.DistanceLeft = Clamped(L.DistanceLeft, 0, 32767);
  L.DistanceTop = Clamped(L.DistanceTop, 0, 32767);
  L.DistanceRight = Clamped(L.DistanceRight, 0, 32767);
  L.DistanceBottom = Clamped(L.DistanceBottom, 0, 32767);
  L.ZOrder = std::clamp(L.ZOrder, -32767, 32767);
  THtmlNode* Img = ImageElementById(ADoc, ANodeId);
  if (!Img) return false;

  // These are the values ReadLayout takes back. Numbers go through FormatNumber3, so storing a
  // layout that was just read yields the same texts; the callers should hand back the ObjectId
  // they read, as an id that is no GUID is replaced by a random one.
  const std::pair<QStringView, QString> Attrs[] = {
      {u"data-omb-object-id", NormalizedObjectId(L.ObjectId)},
      {u"data-omb-object-x", FormatNumber3(L.OffsetX)},
      {u"data-omb-object-y", FormatNumber3(L.OffsetY)},
      {u"data-omb-object-distance-left", FormatNumber3(L.DistanceLeft)},
      {u"data-omb-object-distance-top", FormatNumber3(L.DistanceTop)},
      {u"data-omb-object-distance-right", FormatNumber3(L.DistanceRight)},
      {u"data-omb-object-distance-bottom", FormatNumber3(L.DistanceBottom)},
      {u"data-omb-object-z", QString::number(L.ZOrder)},
      {u"data-omb-object-anchor", AnchorText(L.Anchor)},
      {u"data-omb-object-wrap", WrapText(L.Wrap)},
  };
  bool Changed = false;
  // The comparison ignores case, so an id stored in capitals is not rewritten just for its
  // letters.
  for (const auto& [Name, Value] : Attrs)
    if (!FastSameText(Img->Attr(Name), Value)) {
      SetAttr(Img, Name, Value);
      Changed = true;
    }
  const QString OldStyle = StyleOf(Img);
  // The new style is built from the old text, so declarations that have nothing to do with the
  // layout survive.
  Changed = StoreStyle(Img, OldStyle, LayoutStyle(OldStyle, L)) || Changed;
  if (!Changed) return false;
  Img->SyntaxModified = true;
  ADoc.MarkModified();
  return true;
}

bool OffsetImageById(THtmlDomDocument& ADoc, uint64_t ANodeId, float ADeltaX, float ADeltaY)
{
  // No movement is not an edit, so nothing is looked up or written.
  if (ADeltaX == 0 && ADeltaY == 0) return false;
  THtmlEditorObjectLayout L;
  if (!QueryImageObjectLayoutById(ADoc, ANodeId, L)) return false;
  // A NaN delta stays NaN through the clamp and makes the write refuse.
  L.OffsetX = Clamped(L.OffsetX + ADeltaX, -32767, 32767);
  // The delta is added to the stored offset and held in range: 10 moved by 2.5 gives 12.5, and
  // 32760 moved by 20 stops at 32767.
  L.OffsetY = Clamped(L.OffsetY + ADeltaY, -32767, 32767);
  return SetImageObjectLayoutById(ADoc, ANodeId, L);
}

// Tests any atom, not just images, and looks at all its ancestors, so a cell further up than the
// direct parent counts as well.
bool ImageIsInsideTableCellById(THtmlDomDocument& ADoc, uint64_t ANodeId)
{
  const THtmlNode* N = ADoc.FindNodeById(ANodeId);
  if (!N || !ADoc.IsAttachedNode(N) || !IsEditableAtomNode(N)) return false;
  for (const THtmlNode* P = N->Parent; P; P = P->Parent)
    if (P->Kind == hnElement && FastMatchText(P->TagName, {u"td", u"th"})) return true;
  return false;
}

uint64_t ResolveEditableObjectNodeId(THtmlDomDocument& ADoc, uint64_t ANodeId)
{
  const THtmlNode* N = ADoc.FindNodeById(ANodeId);
  if (!N || !ADoc.IsAttachedNode(N)) return 0;
  // Begins with the node itself, then climbs, so the innermost text box wins when they are nested.
  // The result is 0 when there is none.
  for (; N; N = N->Parent)
    if (N->Kind == hnElement && FastSameText(N->Attr(u"data-omb-object-kind"), u"textbox")) return N->NodeId;
  return 0;
}

// Either resizes or moves the text box around ANodeId. With ASetSize the deltas are ignored, and
// without it the width and height are.
bool SetEditableObjectGeometryById(THtmlDomDocument& ADoc, uint64_t ANodeId, int AWidthPx, int AHeightPx,
                                   float ADeltaX, float ADeltaY, bool ASetSize)
{
  THtmlNode* Obj = ADoc.FindNodeById(ResolveEditableObjectNodeId(ADoc, ANodeId));
  if (!Obj) return false;
  if (!ASetSize && (!std::isfinite(ADeltaX) || !std::isfinite(ADeltaY))) return false;

  const QString OldStyle = StyleOf(Obj);
  QString Style = OldStyle;
  std::pair<QStringView, QString> Attrs[2];
  if (ASetSize) {
    // Sizes out of range are corrected, not refused: a width of 10 becomes 24, so the box cannot
    // shrink below that.
    const int W = std::clamp(AWidthPx, 24, 32767), H = std::clamp(AHeightPx, 24, 32767);
    Attrs[0] = {u"data-omb-object-width", QString::number(W)};
    Attrs[1] = {u"data-omb-object-height", QString::number(H)};
    Style = SetStyleDeclaration(Style, u"width", QString::number(W) + QStringLiteral("px"));
    // An older min-height could keep the box taller than the new height, so it goes.
    Style = SetStyleDeclaration(Style, u"min-height", u"");
    Style = SetStyleDeclaration(Style, u"height", QString::number(H) + QStringLiteral("px"));
  } else {
    // The movement starts from the stored attribute, not from the style: 12.5 moved by -2.5 is
    // stored as "10" and shown as 10px.
    const double X = std::clamp(NumberAttr(Obj, u"data-omb-object-x", 0) + ADeltaX, -kMaxOffset, kMaxOffset);
    const double Y = std::clamp(NumberAttr(Obj, u"data-omb-object-y", 0) + ADeltaY, -kMaxOffset, kMaxOffset);
    Attrs[0] = {u"data-omb-object-x", FormatNumber3(X)};
    Attrs[1] = {u"data-omb-object-y", FormatNumber3(Y)};
    Style = SetStyleDeclaration(Style, u"position", u"relative");
    // A zero offset is written out as "0px" here, unlike in LayoutStyle, where CssLength leaves it
    // out.
    Style = SetStyleDeclaration(Style, u"left", FormatNumber3(X) + QStringLiteral("px"));
    Style = SetStyleDeclaration(Style, u"top", FormatNumber3(Y) + QStringLiteral("px"));
  }
  bool Changed = false;
  for (const auto& [Name, Value] : Attrs)
    if (Obj->Attr(Name) != Value) {
      SetAttr(Obj, Name, Value);
      Changed = true;
    }
  Changed = StoreStyle(Obj, OldStyle, Style) || Changed;
  if (!Changed) return false;
  Obj->SyntaxModified = true;
  ADoc.MarkModified();
  return true;
}

// The reference must be attached text inside a paragraph or cell, and the offset may run from 0 to
// the full length, both included. InsertImageById repeats this test, so calling it first is
// optional.
bool CanInsertImageById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset)
{
  THtmlNode* T = ADoc.FindNodeById(AReferenceNodeId);
  return T && ADoc.IsAttachedNode(T) && T->Kind == hnText && ATextOffset >= 0 && ATextOffset <= T->Text.size() &&
         T->Parent && FindParagraphOrCell(T);
}

bool InsertImageById(THtmlDomDocument& ADoc, uint64_t AReferenceNodeId, int ATextOffset, const QString& ASource,
                     const QString& AAltText, int AWidthPx, int AHeightPx, THtmlNode*& ACaretNode, int& ACaretOffset)
{
  ACaretNode = nullptr;
  ACaretOffset = 0;
  // A width or height of 0 is allowed and means that the attribute is not written.
  if (!IsSafeImageUrl(ASource) || AWidthPx < 0 || AWidthPx > 32767 || AHeightPx < 0 || AHeightPx > 32767 ||
      !CanInsertImageById(ADoc, AReferenceNodeId, ATextOffset))
    return false;
  THtmlNode* T = ADoc.FindNodeById(AReferenceNodeId);
  THtmlNode* Span = FindPlaceholderSpan(T);
  // In a placeholder the whole span gives way, so the image is placed relative to the span and not
  // to the text in it.
  THtmlNode* P = Span ? Span->Parent : T->Parent;
  const int Index = P ? P->IndexOfChild(Span ? Span : T) : -1;
  if (Index < 0) return false;  // a node its parent does not list: refuse before any change

  // Every check is done: from here on the insertion cannot fail.
  QString Tail;
  int At = Index;
  if (Span) {
    // The erase frees the span with its content, so T must not be used after it. ATextOffset plays
    // no part here, and the empty tail makes a fresh placeholder follow the image.
    P->Children.erase(P->Children.begin() + Index);
  } else if (ATextOffset > 0) {
    // The tail is copied before the text is cut: "abcd" at offset 2 keeps "ab" and carries "cd"
    // behind the image. The kept source text no longer matches and is cleared.
    Tail = T->Text.mid(ATextOffset);
    T->Text.truncate(ATextOffset);
    T->SourceText.clear();
    T->SyntaxModified = true;
    At = Index + 1;
  } else {
    // At offset 0 the whole text moves behind the image. It has to be copied first, because the
    // erase frees its node; the image then takes over its index.
    Tail = T->Text;
    P->Children.erase(P->Children.begin() + Index);
  }

  auto Img = std::make_unique<THtmlNode>(hnElement);
  Img->TagName = QStringLiteral("img");
  Img->SyntaxModified = true;
  // The node goes straight into the Children vector below, which does not set the parent, so it is
  // set by hand.
  Img->Parent = P;
  Img->Attributes.push_back({QStringLiteral("src"), TrimBlanks(ASource)});
  if (!AAltText.isEmpty()) Img->Attributes.push_back({QStringLiteral("alt"), AAltText});
  Img->Attributes.push_back({QStringLiteral("data-omb-object-id"), NormalizedObjectId(u"")});
  Img->Attributes.push_back({QStringLiteral("data-omb-object-anchor"), QStringLiteral("inline")});
  Img->Attributes.push_back({QStringLiteral("data-omb-object-wrap"), QStringLiteral("inline")});
  if (AWidthPx > 0) Img->Attributes.push_back({QStringLiteral("width"), QString::number(AWidthPx)});
  if (AHeightPx > 0) Img->Attributes.push_back({QStringLiteral("height"), QString::number(AHeightPx)});
  P->Children.insert(P->Children.begin() + At, std::move(Img));

  // The caret goes to offset 0 of whatever follows the image: the rest of the text, or a
  // placeholder when there is none, so that typing can go on there.
  if (!Tail.isEmpty()) {
    auto Text = CreateTextNode(Tail, P);
    ACaretNode = Text.get();
    P->Children.insert(P->Children.begin() + At + 1, std::move(Text));
  } else {
    ACaretNode = InsertPlaceholder(P, At + 1);
  }
  P->SyntaxModified = true;
  ClearScaffoldAttributes(P);
  // Runs after all new nodes are in place, so that the image and the caret's node get their ids
  // together.
  ADoc.AssignNodeIds(P);
  ADoc.MarkModified();
  return ACaretNode != nullptr;
}
