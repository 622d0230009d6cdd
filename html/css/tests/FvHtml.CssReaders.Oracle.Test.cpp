// The value readers judged one by one by headless Chromium: each value is set on an element
// inside a 400 px wide box of 20 px type, and getComputedStyle's answer is compared with what the
// reader makes of the same text (lengths as margins, which a browser does not round to its layout
// unit). Backgrounds, positions, list styles, flex, grid, aspect-ratio and inset go through the
// declaration application and are written back as getComputedStyle writes them. Absolute calc()
// expressions are also judged by npm @csstools/css-calc. Agreement per reader is printed; every
// row outside kIntended must agree.
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssEffects.h"
#include "html/css/FvHtml.CssFonts.h"
#include "html/css/FvHtml.CssGradients.h"
#include "html/css/FvHtml.CssValues.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Kind: how both sides write the answer (see Ours and the page script).
struct TReaderCase {
  // Groups the rows for the printed agreement and nothing else, with one exception: the rows named
  // calc are also the candidates for the second judge, css-calc.
  const char* Reader;
  // The CSS property the page script sets on the element. It also matters on this side: the kinds
  // that end in ApplyCssDeclarations build their declaration from it, and the position kind picks
  // the object-position or the background-position fields by it.
  const char* Property;
  // Handed to both sides as the same text, upper case, odd spacing and quotes included, so a
  // difference can only come from how the text is read.
  const char* Value;
  // Needs a branch in Ours and one in kScript, and the two must write the same format, down to the
  // separators and the order of the parts. SameAnswer forgives small numeric differences but no
  // difference in layout.
  const char* Kind;
};

// The order of the rows is the order of the answers: the page script pushes one line per row, and
// the test pairs row i with answer i. A row is free to repeat a value under another property, as
// 10em does for background-size and background-position; a deviation is then keyed with the
// property in kIntended.
const TReaderCase kCases[] = {
    {"length", "margin-left", "12px", "px"},
    {"length", "margin-left", "9pt", "px"},
    {"length", "margin-left", "2pc", "px"},
    {"length", "margin-left", "1in", "px"},
    {"length", "margin-left", "2.54cm", "px"},
    {"length", "margin-left", "10mm", "px"},
    {"length", "margin-left", "40Q", "px"},
    {"length", "margin-left", "1.5em", "px"},
    {"length", "margin-left", "2rem", "px"},
    {"length", "margin-left", "25%", "px"},
    {"length", "margin-left", "0", "px"},
    {"length", "margin-left", "+.5em", "px"},
    {"length", "margin-left", "3ex", "px"},
    {"length", "margin-left", "4ch", "px"},
    {"length", "margin-left", "1e1px", "px"},
    {"length", "margin-left", "10vw", "px"},
    {"length", "margin-left", "10vh", "px"},
    {"length", "margin-left", "10vmin", "px"},
    {"length", "margin-left", "10vmax", "px"},
    {"calc", "margin-left", "calc(10px + 2em)", "px"},
    {"calc", "margin-left", "calc(50% - 10px)", "px"},
    {"calc", "margin-left", "calc(100% / 3)", "px"},
    {"calc", "margin-left", "calc(2 * 1.5em)", "px"},
    {"calc", "margin-left", "calc(1in - 16px)", "px"},
    {"calc", "margin-left", "calc((10px + 5px) * 2)", "px"},
    {"calc", "margin-left", "min(50%, 150px)", "px"},
    {"calc", "margin-left", "max(10em, 100px)", "px"},
    {"calc", "margin-left", "min(1in, 2cm)", "px"},
    {"calc", "margin-left", "max(12pt, 10px, 1pc)", "px"},
    {"calc", "margin-left", "clamp(100px, 50%, 300px)", "px"},
    {"calc", "margin-left", "clamp(10px, 1em, 15px)", "px"},
    {"calc", "margin-left", "clamp(1cm, 5mm, 2in)", "px"},
    {"font", "font", "12px Arial", "font"},
    {"font", "font", "italic bold 1.5em/2 Georgia, serif", "font"},
    {"font", "font", "700 18px/30px \"Times New Roman\", serif", "font"},
    {"font", "font", "oblique small sans-serif", "font"},
    {"font", "font", "bold 120%/1.2 monospace", "font"},
    {"font", "font", "larger/normal serif", "font"},
    {"font", "font", "x-large Verdana", "font"},
    {"font", "font", "normal normal 600 10pt/150% Helvetica", "font"},
    {"line-height", "line-height", "1.5", "lineheight"},
    {"line-height", "line-height", "24px", "lineheight"},
    {"line-height", "line-height", "150%", "lineheight"},
    {"line-height", "line-height", "1.2em", "lineheight"},
    {"line-height", "line-height", "normal", "lineheight"},
    {"transform", "transform", "translate(10px, 20px)", "matrix"},
    {"transform", "transform", "translateX(-5px)", "matrix"},
    {"transform", "transform", "translateY(7.5px)", "matrix"},
    {"transform", "transform", "scale(2)", "matrix"},
    {"transform", "transform", "scale(1.5, 0.5)", "matrix"},
    {"transform", "transform", "scaleX(-1)", "matrix"},
    {"transform", "transform", "rotate(45deg)", "matrix"},
    {"transform", "transform", "rotate(0.25turn)", "matrix"},
    {"transform", "transform", "rotate(1rad)", "matrix"},
    {"transform", "transform", "rotate(-100grad)", "matrix"},
    {"transform", "transform", "skew(10deg, 20deg)", "matrix"},
    {"transform", "transform", "skewX(30deg)", "matrix"},
    {"transform", "transform", "translate(10px, 5px) rotate(30deg)", "matrix"},
    {"transform", "transform", "translate(4px) scale(2)", "matrix"},
    {"transform", "transform", "rotate(90deg) scale(3)", "matrix"},
    {"transform", "transform", "none", "matrix"},
    {"filter", "filter", "blur(2px)", "filter"},
    {"filter", "filter", "brightness(1.5)", "filter"},
    {"filter", "filter", "brightness(50%)", "filter"},
    {"filter", "filter", "grayscale(1)", "filter"},
    {"filter", "filter", "grayscale(30%)", "filter"},
    {"filter", "filter", "blur(3px) brightness(0.8) grayscale(0.5)", "filter"},
    {"filter", "filter", "none", "filter"},
    {"clip-path", "clip-path", "inset(10px)", "inset"},
    {"clip-path", "clip-path", "inset(5px 10%)", "inset"},
    {"clip-path", "clip-path", "inset(1px 2px 3px)", "inset"},
    {"clip-path", "clip-path", "inset(1px 2px 3px 4px round 5px)", "inset"},
    {"gradient", "background-image", "linear-gradient(red, blue)", "stops"},
    {"gradient", "background-image", "linear-gradient(to right, #fff 0%, rgba(0, 0, 0, 0.5) 100%)", "stops"},
    {"gradient", "background-image", "linear-gradient(45deg, hsl(120, 100%, 25%), yellow 40%, #123456)", "stops"},
    {"gradient", "background-image", "linear-gradient(red, green, blue 40%, yellow)", "stops"},
    {"gradient", "background-image", "linear-gradient(red 50%, green, blue 10%)", "stops"},
    {"gradient", "background-image", "linear-gradient(to bottom, red 10%, lime 30%, blue 30%, white)", "stops"},
    {"gradient", "background-image", "linear-gradient(red 12.5%, green, blue, yellow 87.5%)", "stops"},
    {"gradient", "background-image", "linear-gradient(red 10px, blue)", "stops"},
    {"gradient", "background-image", "linear-gradient(red, blue 20% 60%, green)", "stops"},
    {"background image", "background-image", "url(img/a.png)", "url"},
    {"background image", "background-image", "url(\"img/b c.png\")", "url"},
    {"background image", "background-image", "url('img/a.png'), url(img/b.png)", "url"},
    {"background image", "background-image", "none", "url"},
    {"background image", "background-image", "URL( 'img/a.png' )", "url"},
    {"background image", "background-image", "LINEAR-GRADIENT(TO LEFT, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(to right, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(to top left, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(to bottom right, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(45deg, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(-90deg, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(450deg, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(0.25turn, red, blue)", "angle"},
    {"background image", "background-image", "linear-gradient(1rad, red, blue)", "angle"},
    {"background image", "background-image", "repeating-linear-gradient(90deg, red 0%, blue 20%)", "angle"},
    {"background-size", "background-size", "cover", "bgsize"},
    {"background-size", "background-size", "contain", "bgsize"},
    {"background-size", "background-size", "auto", "bgsize"},
    {"background-size", "background-size", "50% auto", "bgsize"},
    {"background-size", "background-size", "auto 30%", "bgsize"},
    {"background-size", "background-size", "100px 20px", "bgsize"},
    {"background-size", "background-size", "40%", "bgsize"},
    {"background-size", "background-size", "10em", "bgsize"},
    {"background-size", "background-size", "auto auto", "bgsize"},
    {"background-size", "background-size", "12.5% 7px", "bgsize"},
    {"background-size", "background-size", "2000%", "bgsize"},
    {"background-repeat", "background-repeat", "repeat-x", "repeat"},
    {"background-repeat", "background-repeat", "repeat-y", "repeat"},
    {"background-repeat", "background-repeat", "no-repeat", "repeat"},
    {"background-repeat", "background-repeat", "repeat no-repeat", "repeat"},
    {"background-repeat", "background-repeat", "no-repeat repeat", "repeat"},
    {"background-repeat", "background-repeat", "repeat repeat", "repeat"},
    {"background-repeat", "background-repeat", "no-repeat no-repeat", "repeat"},
    {"background-repeat", "background-repeat", "space", "repeat"},
    {"background-repeat", "background-repeat", "round", "repeat"},
    {"background-repeat", "background-repeat", "NO-REPEAT", "repeat"},
    {"position", "background-position", "left", "position"},
    {"position", "background-position", "top", "position"},
    {"position", "background-position", "center", "position"},
    {"position", "background-position", "10px 20px", "position"},
    {"position", "background-position", "25% 75%", "position"},
    {"position", "background-position", "0% 100%", "position"},
    {"position", "background-position", "50%", "position"},
    {"position", "background-position", "right 10px bottom 20px", "position"},
    {"position", "background-position", "bottom 5% right", "position"},
    {"position", "background-position", "top left", "position"},
    {"position", "background-position", "center top", "position"},
    {"position", "background-position", "right 10% top 5%", "position"},
    {"position", "background-position", "10em", "position"},
    {"position", "background-position", "left 10px top", "position"},
    {"position", "background-position", "center bottom 10px", "position"},
    {"position", "background-position", "right 10px center", "position"},
    {"position", "background-position", "-5px 110%", "position"},
    {"position", "background-position", "RIGHT 10px BOTTOM 20px", "position"},
    {"position", "background-position", "calc(50% + 10px) 0", "position"},
    {"position", "background-position", "right 10% bottom 20%", "position"},
    {"position", "background-position", "left bottom 20px", "position"},
    {"position", "background-position", "center right 10%", "position"},
    {"position", "background-position", "top right 10px", "position"},
    {"position", "background-position-x", "right 10px", "position"},
    {"position", "background-position-x", "right 10%", "position"},
    {"position", "background-position-x", "center", "position"},
    {"position", "background-position-y", "bottom 20px", "position"},
    {"position", "background-position-y", "30%", "position"},
    {"position", "object-position", "right 10% bottom 20%", "position"},
    {"position", "object-position", "right top", "position"},
    {"position", "object-position", "20px 30%", "position"},
    {"position", "object-position", "left 5px bottom 10px", "position"},
    {"position", "object-position", "bottom", "position"},
    {"position", "object-position", "center", "position"},
    {"list-style", "list-style-type", "square", "list"},
    {"list-style", "list-style-type", "lower-roman", "list"},
    {"list-style", "list-style-type", "upper-latin", "list"},
    {"list-style", "list-style-type", "decimal-leading-zero", "list"},
    {"list-style", "list-style-type", "none", "list"},
    {"list-style", "list-style-type", "armenian", "list"},
    {"list-style", "list-style-position", "inside", "list"},
    {"list-style", "list-style-position", "outside", "list"},
    {"list-style", "list-style-image", "url(img/dot.png)", "list"},
    {"list-style", "list-style-image", "none", "list"},
    {"list-style", "list-style-image", "linear-gradient(red, blue)", "list"},
    {"list-style", "list-style-image", "radial-gradient(red, blue)", "list"},
    {"list-style", "list-style", "square linear-gradient(45deg, red, blue) inside", "list"},
    {"list-style", "list-style", "square inside", "list"},
    {"list-style", "list-style", "url(img/dot.png) circle", "list"},
    {"list-style", "list-style", "inside", "list"},
    {"list-style", "list-style", "none", "list"},
    {"list-style", "list-style", "lower-alpha outside url(img/x.png)", "list"},
    {"list-style", "list-style", "none inside", "list"},
    {"list-style", "list-style", "none disc", "list"},
    {"list-style", "list-style", "square url(img/x.png) inside", "list"},
    {"list-style", "list-style", "none url(img/x.png)", "list"},
    {"list-style", "list-style-type", "Upper-Roman", "list"},
    {"list-style", "list-style", "INSIDE Square", "list"},
    {"flex", "flex", "none", "flex"},
    {"flex", "flex", "auto", "flex"},
    {"flex", "flex", "initial", "flex"},
    {"flex", "flex", "2", "flex"},
    {"flex", "flex", "1 30%", "flex"},
    {"flex", "flex", "1 2 100px", "flex"},
    {"flex", "flex", "0 0 auto", "flex"},
    {"flex", "flex", "2 3", "flex"},
    {"flex", "flex", "3 1em", "flex"},
    {"flex", "flex", "1 1 0", "flex"},
    {"flex", "flex", "0 auto", "flex"},
    {"flex", "flex", "30px", "flex"},
    {"flex", "flex", ".5 1.5", "flex"},
    {"flex", "flex", "2 min-content", "flex"},
    {"flex", "flex", "NONE", "flex"},
    {"flex", "flex", "1 0 calc(50% - 10px)", "flex"},
    {"flex", "flex-basis", "100px", "flex"},
    {"flex", "flex-basis", "30%", "flex"},
    {"flex", "flex-basis", "3em", "flex"},
    {"flex", "flex-basis", "content", "flex"},
    {"flex", "flex-basis", "min-content", "flex"},
    {"flex", "flex-basis", "max-content", "flex"},
    {"flex", "flex-flow", "column wrap", "flexflow"},
    {"flex", "flex-flow", "wrap", "flexflow"},
    {"flex", "flex-flow", "nowrap row", "flexflow"},
    {"flex", "flex-flow", "row-reverse", "flexflow"},
    {"flex", "flex-flow", "column-reverse wrap-reverse", "flexflow"},
    {"flex", "flex-flow", "COLUMN WRAP", "flexflow"},
    {"grid", "grid-template-columns", "repeat(3, 1fr)", "tracks"},
    {"grid", "grid-template-columns", "100px minmax(50px, 1fr) 2fr", "tracks"},
    {"grid", "grid-template-columns", "repeat(2, 50px 1fr)", "tracks"},
    {"grid", "grid-template-columns", "repeat(auto-fill, minmax(120px, 1fr))", "tracks"},
    {"grid", "grid-template-columns", "10em 1fr", "tracks"},
    {"grid", "grid-template-columns", "[a] 100px [b c] 1fr", "tracks"},
    {"grid", "grid-template-columns", "none", "tracks"},
    {"grid", "grid-column", "2 / 5", "gridlines"},
    {"grid", "grid-column", "span 3", "gridlines"},
    {"grid", "grid-column", "1 / span 2", "gridlines"},
    {"grid", "grid-column", "3 / 1", "gridlines"},
    {"grid", "grid-column", "-1 / 1", "gridlines"},
    {"grid", "grid-column", "a / b", "gridlines"},
    {"grid", "grid-row", "2", "gridlines"},
    {"grid", "grid-row", "1 / -1", "gridlines"},
    {"grid", "grid-row", "span 2 / 5", "gridlines"},
    {"grid", "grid-row", "auto / span 2", "gridlines"},
    {"grid", "grid-row", "span 2 / span 3", "gridlines"},
    {"grid", "grid-column", "2 / auto", "gridlines"},
    {"grid", "grid-column", "SPAN 2", "gridlines"},
    {"grid", "grid-column", "1/3", "gridlines"},
    {"grid", "grid-area", "header", "gridlines"},
    {"grid", "grid-area", "1 / 2 / 3 / 4", "gridlines"},
    {"grid", "grid-area", "2 / 3", "gridlines"},
    {"grid", "grid-area", "2", "gridlines"},
    {"grid", "grid-area", "span 2 / 3", "gridlines"},
    {"aspect-ratio", "aspect-ratio", "16 / 9", "ratio"},
    {"aspect-ratio", "aspect-ratio", "1.5", "ratio"},
    {"aspect-ratio", "aspect-ratio", "4/3", "ratio"},
    {"aspect-ratio", "aspect-ratio", "auto", "ratio"},
    {"aspect-ratio", "aspect-ratio", "0.5 / 2", "ratio"},
    {"aspect-ratio", "aspect-ratio", "auto 4 / 3", "ratio"},
    {"aspect-ratio", "aspect-ratio", "0 / 1", "ratio"},
    {"aspect-ratio", "aspect-ratio", "2 / 1.5", "ratio"},
    {"aspect-ratio", "aspect-ratio", "AUTO", "ratio"},
    {"inset", "inset", "10px", "sides"},
    {"inset", "inset", "10px auto", "sides"},
    {"inset", "inset", "1px 2px 3px", "sides"},
    {"inset", "inset", "1px 2px 3px 4px", "sides"},
    {"inset", "inset", "auto", "sides"},
    {"inset", "inset", "1em -2px", "sides"},
    {"inset", "inset", "10%", "sides"},
    {"inset", "inset", "0", "sides"},
    {"inset", "inset", "auto 5px", "sides"},
    {"inset", "inset", "AUTO 1px", "sides"},
    {"inset", "inset", "calc(10px + 5px)", "sides"},
    {"system colour", "color", "Canvas", "colour"},
    {"system colour", "color", "CanvasText", "colour"},
    {"system colour", "color", "LinkText", "colour"},
    {"system colour", "color", "VisitedText", "colour"},
    {"system colour", "color", "ActiveText", "colour"},
    {"system colour", "color", "ButtonFace", "colour"},
    {"system colour", "color", "ButtonText", "colour"},
    {"system colour", "color", "ButtonBorder", "colour"},
    {"system colour", "color", "Field", "colour"},
    {"system colour", "color", "FieldText", "colour"},
    {"system colour", "color", "Highlight", "colour"},
    {"system colour", "color", "HighlightText", "colour"},
    {"system colour", "color", "GrayText", "colour"},
    {"system colour", "color", "Mark", "colour"},
    {"system colour", "color", "MarkText", "colour"},
};

// Rows where a reader differs on purpose: value, or "property: value" where the value alone is
// ambiguous → reason.
const char* const kCalcUnits = "calc() adds the numbers of its terms without converting their units";
// For example, calc(100% / 3) is 133.333px in the 400 px box and calc((10px + 5px) * 2) is 30px
// for a browser. Neither can be had from a plain row of additions and subtractions.
const char* const kCalcOperators = "calc() knows only + and -, without inner parentheses";
// Used for five of the fifteen system colour rows: ButtonFace, ButtonBorder, Highlight, Mark and
// MarkText. The other ten are not excused and must equal Chromium's colours.
const char* const kSystemColours = "the engine's own system colour table";
// The vw row has a reason of its own, because that unit does get a number here, counted from the
// percentage base.
const char* const kNoViewportHeight = "no screen is known headless: vh, vmin and vmax give the fallback";
// A quarter turn is 90 degrees and a browser draws it so. The rows in deg, with a side or with a
// corner are not excused, among them -90deg and 450deg, which have to come out as 270 and 90.
const char* const kGradientDirection = "a gradient direction is read only in degrees or as a side or corner";
// The record's repetition has only the four values named in the repeat branch of Ours, so
// Chromium's space and round have nothing there they could be equal to.
const char* const kRepeatKeywords = "space and round are not read: the current repetition stays";
// For example, calc(50% + 10px) 0 falls into the four pieces "calc(50%", "+", "10px)" and "0",
// where a browser sees two values. A calc() alone in a margin is not split this way, so calc(50% -
// 10px) has to agree there.
const char* const kSplitAtSpaces = "the value is split at spaces, which breaks a calc() apart";
// So row-reverse is written as row, and column-reverse wrap-reverse as column wrap. The flexflow
// branch of Ours can name only those plain keywords.
const char* const kReverseFlow = "the reverse directions and wrap-reverse fold onto the plain ones";
// A key holding the value alone excuses that value under whatever property it stands, so it fits
// only values that occur once or differ everywhere. A row here turns a disagreement into a printed
// line instead of a failure, both against Chromium and against css-calc, but the css-calc check
// looks up the value alone. The row still counts as a disagreement in the totals.
const std::map<QString, const char*> kIntended = {
    {"3ex", "ex counts half an em; a browser measures the font's x-height"},
    {"4ch", "ch counts half an em; a browser measures the font's zero"},
    {"40Q", "the unit table has no Q"},
    {"1e1px", "a number has no exponent"},
    {"10vw", "vw counts of the percentage base (here the 400 px box), not of the viewport"},
    {"10vh", kNoViewportHeight},
    {"10vmin", kNoViewportHeight},
    {"10vmax", kNoViewportHeight},
    {"linear-gradient(red 10px, blue)", "a stop's position is read only as a percentage"},
    {"linear-gradient(red, blue 20% 60%, green)", "a stop takes one position: the second does not make a stop of its own"},
    {"calc(10px + 2em)", kCalcUnits},
    {"calc(1in - 16px)", kCalcUnits},
    {"calc(2 * 1.5em)", kCalcOperators},
    {"calc(100% / 3)", kCalcOperators},
    {"calc((10px + 5px) * 2)", kCalcOperators},
    {"ButtonFace", kSystemColours},
    {"ButtonBorder", kSystemColours},
    {"Highlight", kSystemColours},
    {"Mark", kSystemColours},
    {"MarkText", kSystemColours},
    {"background-image: linear-gradient(0.25turn, red, blue)", kGradientDirection},
    {"background-image: linear-gradient(1rad, red, blue)", kGradientDirection},
    {"background-size: 10em", "the unit of a size is not converted: 10em counts 10 pixels"},
    {"background-size: 2000%", "a size percentage is at most 1000"},
    {"background-repeat: space", kRepeatKeywords},
    {"background-repeat: round", kRepeatKeywords},
    {"background-position: 10em", "the unit of a position is not converted: 10em counts 10 pixels"},
    {"background-position: -5px 110%", "a position percentage is kept within 0 to 100"},
    {"list-style-type: armenian", "a marker the engine does not draw leaves the current one"},
    {"list-style-image: radial-gradient(red, blue)", "a marker image the engine cannot draw, a gradient other than a linear one, counts as none"},
    {"flex-basis: content", "a content basis is kept as auto"},
    {"flex-flow: row-reverse", kReverseFlow},
    {"flex-flow: column-reverse wrap-reverse", kReverseFlow},
    {"grid-template-columns: 10em 1fr", "a track list is kept as written; the grid layout resolves its lengths"},
    {"grid-column: a / b", "a named line reads as auto"},
    {"grid-row: span 2 / span 3", "a placement keeps one span: with a span on both sides, the end's counts"},
    {"grid-area: 2", "a single line number in grid-area places nothing"},
    {"aspect-ratio: auto 4 / 3", "a ratio after auto is not read: the value is auto"},
    {"aspect-ratio: 0 / 1", "a ratio with a zero side is auto"},
    {"inset: 10%", "an inset percentage has no base and keeps the previous length"},
    {"background-position: calc(50% + 10px) 0", kSplitAtSpaces},
    {"flex: 1 0 calc(50% - 10px)", kSplitAtSpaces},
    {"inset: calc(10px + 5px)", kSplitAtSpaces},
};

// Writes the text as a JavaScript string literal. QJsonDocument takes an array or an object at its
// top, so the text is wrapped in a one-element array, and the brackets are cut off again with
// mid(1) and chopped(1). The JSON writer escapes the inner quotes, so url("img/b c.png") arrives
// in the page script as one intact string.
QString JsString(const char* AText)
{
  return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(AText)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// These must equal the width and font-size in the markup the test gives to Chromium. They are the
// bases for percentages and em on this side: 25% is 100px and 1.5em is 30px. Changing one side
// alone makes every relative row disagree.
constexpr float kBoxWidth = 400, kFontSize = 20;

// Rounds to a thousandth of a pixel, which hides float noise, and the g format then drops trailing
// zeros: 7.5 gives 7.5px and 96.0 gives 96px. The rounding is finer than SameAnswer's hundredth of
// a pixel, so it does not decide a comparison on its own; 10mm is written 37.795px.
QString Px(double AValue) { return QString::number(std::round(AValue * 1000.0) / 1000.0, 'g', 10) + QStringLiteral("px"); }

// Writes a colour in the form getComputedStyle uses, with rgb() for an opaque colour and rgba()
// otherwise. The spaces after the commas matter, because SameAnswer splits at them and then wants
// pieces such as "rgb(255," to be equal as text. Colours therefore have no numeric tolerance in
// their channels.
QString Colour(TAlphaColor AColor)
{
  // Alpha sits in the top byte, followed by red, green and blue: 0xFF010203 is opaque with the
  // channels 1, 2 and 3.
  const uint32_t a = AColor >> 24, r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
  if (a == 255) return QStringLiteral("rgb(%1, %2, %3)").arg(r).arg(g).arg(b);
  // An alpha byte cannot hold every decimal fraction, so it is brought back to two decimals. Both
  // 127 and 128 of 255 come out as 0.5, which is what a browser writes for rgba(0, 0, 0, 0.5).
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(r).arg(g).arg(b).arg(QString::number(std::round(a / 255.0 * 100) / 100, 'g', 4));
}

// The counterpart of the page script's fix: four decimals, joined by spaces.
QString Numbers(std::initializer_list<double> AValues)
{
  QStringList out;
  // Trigonometry leaves tiny remainders, such as a cosine of 90 degrees near 6e-17, possibly
  // negative. They are set to zero before printing so that they do not show as -0.0000. The page
  // script uses the same limit of 5e-6.
  for (const double v : AValues) out << QString::number(std::abs(v) < 5e-6 ? 0.0 : v, 'f', 4);
  return out.join(u' ');
}

// What the reader makes of the value, written as the page script writes Chromium's answer.
QString Ours(const TReaderCase& ACase)
{
  // The table's texts are read as UTF-8 here and in JsString, so both sides start from the same
  // characters.
  const QString value = QString::fromUtf8(ACase.Value);
  // The kind selects one of three routes: a direct call of one value reader, a font record that is
  // filled in, or, for everything after the colour branch, a whole declaration applied to a fresh
  // record. The direct routes return early, so the later code does not have to exclude them.
  const QString kind = QString::fromUtf8(ACase.Kind);
  // The length is read directly with the box width as the base of percentages and the font size as
  // the base of em, not through a margin declaration. The page side does use margin-left, whose
  // computed value is not snapped to layout units.
  if (kind == u"px") return Px(ParseCssLength(value, -1, kBoxWidth, kFontSize));
  // Both kinds start from the type that the page's outer box passes on to the tested element, 20px
  // serif. Relative sizes need it: bold 120%/1.2 monospace is 24px type, and its line height is
  // 1.2 times 24, so 28.8px.
  if (kind == u"font" || kind == u"lineheight") {
    THtmlResolvedStyle s;
    s.FontSize = kFontSize;
    s.FontFamily = QStringLiteral("serif");
    if (kind == u"font") {
      // The shorthand is written into the prepared record, so whatever it leaves alone keeps the
      // inherited start. The fields are then read back below in the order the page script uses.
      ApplyCssFontShorthand(value, s);
    } else if (value != u"normal") {
      // Only values other than normal get here. The keyword itself is not passed to the reader, so
      // its row tests the record's own starting line height, which has to be zero or less to be
      // written as normal.
      s.LineHeight = ParseCssLineHeight(value, s.FontSize, 0);
    }
    // The record holds a line height in pixels, and no positive number stands for normal. For
    // line-height: 1.5 in 20px type both sides should write 30px, as a browser reports a number
    // multiplied out.
    const QString lineHeight = s.LineHeight > 0 ? Px(s.LineHeight) : QStringLiteral("normal");
    if (kind == u"lineheight") return lineHeight;
    // The parts are joined with bars to keep the family list apart from the rest. Weight and style
    // are reduced to two states because the record has only flags for them. The page script folds
    // its answer the same way, with 600 and above as bold, so 600 10pt Helvetica counts as bold on
    // both sides.
    return QStringList{Px(s.FontSize), s.Bold ? "bold" : "normal", s.Italic ? "italic" : "normal", lineHeight, s.FontFamily}.join(u'|');
  }
  if (kind == u"matrix") {
    // The summary holds separate parts, not a matrix, while Chromium answers with a matrix. The
    // parts are multiplied out below in one fixed order, which fits the order the functions have
    // in the table's rows.
    THtmlTransformSummary t;
    // The result is not looked at: whatever the summary then holds is compared. For none this asks
    // that its starting state be the identity, written 1 0 0 1 0 0 with four decimals each.
    TryParseTransform(value, t);
    // translate · rotate · skew · scale
    const double r = t.Rotation * M_PI / 180.0, kx = std::tan(t.SkewX * M_PI / 180.0), ky = std::tan(t.SkewY * M_PI / 180.0);
    // Traced for rotate(90deg) scale(3): the cosine is 0 and the sine 1, both skews are 0, so a =
    // 0, b = 3, c = -3 and d = 0. For skewX(30deg), kx is 0.5774 and turns up in c alone, giving 1
    // 0 0.5774 1.
    const double ca = std::cos(r), sa = std::sin(r);
    // R·K with K = [1 kx; ky 1], then × diag(sx, sy)
    const double a = (ca - sa * ky) * t.ScaleX, b = (sa + ca * ky) * t.ScaleX;
    // The second column is scaled by ScaleY alone, as the first is by ScaleX. For scale(1.5, 0.5)
    // without rotation this gives a = 1.5 and d = 0.5.
    const double c = (ca * kx - sa) * t.ScaleY, d = (sa * kx + ca) * t.ScaleY;
    // The translation goes in unchanged because it stands leftmost in the product, so neither
    // rotation nor scale touches it: translate(4px) scale(2) ends in 4 and 0, not 8 and 0. A row
    // that put a translation after a scale or rotation would need another formula.
    return Numbers({a, b, c, d, t.TranslateX, t.TranslateY});
  }
  if (kind == u"filter") {
    // These are the amounts at which each effect does nothing, and the page script falls back to
    // the same three when a function is absent from Chromium's answer. So blur(2px) is 2, 1, 0 on
    // both sides, and none is 0, 1, 0.
    float blur = 0, brightness = 1, grayscale = 0;
    TryParseFilter(value, blur, brightness, grayscale);
    // Percentages have to arrive here as fractions, since the page script divides them by 100:
    // brightness(50%) is 0.5. The blur is in pixels, without its unit.
    return Numbers({blur, brightness, grayscale});
  }
  if (kind == u"inset") {
    THtmlClipInset i;
    // Text that cannot be read is written none, which is also the page script's answer when the
    // computed clip-path is no inset().
    if (!TryParseClipPathInset(value, i)) return QStringLiteral("none");
    // A percentage stays a percentage, because neither side resolves it against a box. For
    // inset(5px 10%) both should write 5px 10% 5px 10%.
    auto side = [](float AValue, bool APercent) { return APercent ? QString::number(AValue) + u'%' : Px(AValue); };
    // The four sides are written out even if the value names fewer; the page script expands
    // Chromium's shorter form by the usual rule for one to four values. It also cuts off a round
    // part, so the corner radius is not compared.
    return QStringList{side(i.Top, i.TopIsPercent), side(i.Right, i.RightIsPercent), side(i.Bottom, i.BottomIsPercent), side(i.Left, i.LeftIsPercent)}.join(u' ');
  }
  if (kind == u"stops") {
    // The direction has to be received but is not part of this answer; the rows of kind angle
    // judge it.
    float angle = 0;
    QList<THtmlLinearGradientStop> stops;
    // An unreadable gradient becomes an empty text, which cannot equal a list of stops, so the row
    // shows up as a disagreement.
    if (!ParseCssLinearGradient(value, angle, stops)) return QString();
    QStringList out;
    // Offsets are fractions and are written as percentages. The reader must already have filled in
    // positions left out, because the page script does so for Chromium's text. For red, green,
    // blue 40%, yellow, the first is 0, the last 100, and green lies halfway between 0 and 40, at
    // 20. For red 50%, green, blue 10%, blue is raised to the 50 before it, and green lands on 50
    // too.
    for (const THtmlLinearGradientStop& s : stops) out << Colour(s.Color) + u' ' + QString::number(s.Offset * 100.0, 'f', 2) + u'%';
    return out.join(u' ');
  }
  // Colour rows use the value reader directly. The page side reads the computed color, which
  // Chromium gives as rgb() even for a system colour keyword.
  if (kind == u"colour") return Colour(ParseCssColorValue(value, 0xFF010203));
  // The remaining kinds go through the declaration application, as the cascade reads them.
  THtmlResolvedStyle s;
  // Has to be set before the declaration is applied, because em is resolved while it is read. With
  // 20px type, inset: 1em -2px is 20px -2px 20px -2px.
  s.FontSize = kFontSize;
  // The declaration is rebuilt as text, so shorthand expansion and the property name are tested
  // together with the value. The width is the same 400 px base the direct readers get.
  ApplyCssDeclarations(s, QString::fromUtf8(ACase.Property) + QStringLiteral(": ") + value, kBoxWidth, 0, cssPhaseAll);
  // Reduces an image to what both sides can write alike. A gradient becomes one word, since its
  // text is spelled differently in a browser and its content is judged by the kinds stops and
  // angle. An address stays as it was written; the page script strips its own base address and
  // undoes percent-encoding, so img/b c.png keeps its space.
  const auto url = [](const QString& AUrl) {
    return AUrl.isEmpty() ? QStringLiteral("none") : IsLinearGradientImage(AUrl) ? QStringLiteral("gradient") : AUrl;
  };
  // Only the first image is compared. The page script likewise takes the first url(), so a value
  // with two images must leave the first of them in the record.
  if (kind == u"url") return url(s.BackgroundImageUrl);
  // The page script brings angles into the range from 0 up to 360, and the record's angle is
  // written as it is. It must therefore already be normalised: -90deg as 270, 450deg as 90, to top
  // left as 315, and a gradient without a direction as 180.
  if (kind == u"angle") return s.HasLinearGradient ? Numbers({s.LinearGradientAngleDeg}) : QStringLiteral("none");
  if (kind == u"bgsize") {
    // Only the two keywords have a value of their own here. Lengths and percentages leave
    // BackgroundSize at mbsAuto and are found in the axis fields, so mbsAuto alone does not mean
    // that the size is auto.
    if (s.BackgroundSize != mbsAuto) return s.BackgroundSize == mbsCover ? QStringLiteral("cover") : QStringLiteral("contain");
    // A percentage goes before pixels, and a pixel size of zero counts as not set. So 40% is
    // written 40% auto, which matches because the page script adds the auto that Chromium leaves
    // out for a single value.
    auto axis = [](bool AHasPercent, float APercent, float APx) {
      return AHasPercent ? QString::number(APercent) + u'%' : APx > 0 ? Px(APx) : QStringLiteral("auto");
    };
    return axis(s.HasBackgroundWidthPercent, s.BackgroundWidthPercent, s.BackgroundWidthPx) + u' ' +
           axis(s.HasBackgroundHeightPercent, s.BackgroundHeightPercent, s.BackgroundHeightPx);
  }
  if (kind == u"repeat") {
    // Indexed by the enum's number, so the names must stay in the order of its values. The page
    // script turns Chromium's two-keyword forms into the same four names: repeat no-repeat, for
    // example, is repeat-x.
    static const char* const kNames[] = {"repeat", "no-repeat", "repeat-x", "repeat-y"};
    return QString::fromLatin1(kNames[s.BackgroundRepeat]);
  }
  if (kind == u"position") {
    // Each axis as a percentage of the free space plus pixels, the way the painter places it.
    auto axis = [](THtmlBackgroundPositionKind AKind, bool AHasPercent, float APercent, bool AHasPx, float APx) {
      // The pixel field counts only when its flag is set; without it the axis sits right at its
      // keyword.
      const float px = AHasPx ? APx : 0;
      double percent = 0, offset = px;
      // An explicit percentage replaces both the keyword and the pixels. The reader must therefore
      // have turned a distance from the far edge around already: right 10% has to be stored as 90,
      // which is what the page script computes as 100 minus 10. For pixels the turning happens
      // here: right 10px gives 100% and -10px.
      if (AHasPercent) percent = APercent, offset = 0;
      else if (AKind == mbpCenter) percent = 50;
      else if (AKind == mbpRight || AKind == mbpBottom) percent = 100, offset = -px;
      // Two decimals for the percentage and Px for the offset, the same layout the page script
      // prints, so left 10px is 0.00% 10px and center is 50.00% 0px.
      return QString::number(percent, 'f', 2) + QStringLiteral("% ") + Px(offset);
    };
    // The two properties keep their position in separate fields. Rows for background-position-x or
    // -y also go to the background fields and print both axes; the page script drops the suffix
    // and reads the whole background-position, so the axis not set is checked to have stayed at
    // its start.
    if (QString::fromUtf8(ACase.Property) == u"object-position")
      return axis(s.ObjectPositionX, s.HasObjectPositionXPercent, s.ObjectPositionXPercent, s.HasObjectPositionXPx, s.ObjectPositionXPx) + u' ' +
             axis(s.ObjectPositionY, s.HasObjectPositionYPercent, s.ObjectPositionYPercent, s.HasObjectPositionYPx, s.ObjectPositionYPx);
    return axis(s.BackgroundPositionX, s.HasBackgroundPositionXPercent, s.BackgroundPositionXPercent, s.HasBackgroundPositionXPx, s.BackgroundPositionXPx) + u' ' +
           axis(s.BackgroundPositionY, s.HasBackgroundPositionYPercent, s.BackgroundPositionYPercent, s.HasBackgroundPositionYPx, s.BackgroundPositionYPx);
  }
  if (kind == u"list") {
    // Indexed by the enum's number, so a new marker type has to be added at the same place in
    // both. The latin names have no entry: the page script rewrites -latin to -alpha, which makes
    // upper-latin compare as upper-alpha.
    static const char* const kTypes[] = {"disc", "circle", "square", "decimal", "decimal-leading-zero",
                                         "lower-alpha", "upper-alpha", "lower-roman", "upper-roman", "none"};
    // All three longhands are written for every row, so a shorthand is also checked for what it
    // resets or leaves: inside alone must still give disc and none.
    return QStringList{QString::fromLatin1(kTypes[s.ListStyleType]), s.ListStyleInside ? "inside" : "outside", url(s.ListStyleImageUrl)}.join(u' ');
  }
  if (kind == u"flex") {
    // Also indexed by the enum's number and bound to its order.
    static const char* const kIntrinsic[] = {"", "min-content", "max-content", "fit-content"};
    // The order of the tests matters. An intrinsic keyword is asked first, then whether a basis
    // was set at all, and only then percentage or pixels. A percentage of zero falls through to
    // 0px, and the page script rewrites Chromium's 0% the same way, so flex: 2 compares as 2 1
    // 0px.
    const QString basis = s.FlexBasisIntrinsicSize.Kind != misNone ? QString::fromLatin1(kIntrinsic[s.FlexBasisIntrinsicSize.Kind])
                          : !s.FlexBasisSet                        ? QStringLiteral("auto")
                          : s.FlexBasisPercent > 0                 ? QString::number(s.FlexBasisPercent) + u'%'
                                                                   : Px(s.FlexBasisPx);
    return QStringList{QString::number(s.FlexGrow), QString::number(s.FlexShrink), basis}.join(u' ');
  }
  // Whatever is not mfdColumn counts as row and whatever is not mfwWrap as nowrap, so the answer
  // always has two words. A shorthand with one word, such as wrap, is compared as row wrap.
  if (kind == u"flexflow") return QStringList{s.FlexDirection == mfdColumn ? "column" : "row", s.FlexWrap == mfwWrap ? "wrap" : "nowrap"}.join(u' ');
  // The text is compared as the record keeps it. The tested element is no grid container, so
  // Chromium reports the track list itself, with repeat() and minmax() intact, and not the sizes
  // of laid-out tracks.
  if (kind == u"tracks") return s.GridTemplateColumnsText;
  if (kind == u"gridlines") {
    // getComputedStyle's four longhands: row start, column start, row end, column end.
    if (!s.GridAreaName.isEmpty()) return QStringList(4, s.GridAreaName).join(u" / ");
    auto start = [](int32_t ALine, int32_t ASpan, bool AEndIsSpan) {
      return ALine != 0 ? QString::number(ALine) : ASpan > 1 && !AEndIsSpan ? QStringLiteral("span %1").arg(ASpan) : QStringLiteral("auto");
    };
    // The end field holds either a line or a count, and the flag tells which: for 1 / span 2 it is
    // 2 with the flag set, written span 2. Negative line numbers pass through, so 1 / -1 ends in
    // -1.
    auto end = [](int32_t ALine, bool AIsSpan) {
      return ALine == 0 ? QStringLiteral("auto") : AIsSpan ? QStringLiteral("span %1").arg(ALine) : QString::number(ALine);
    };
    // A row that sets only columns is still checked for its rows: grid-column: 2 / 5 must give
    // auto / 2 / auto / 5.
    return QStringList{start(s.GridRowStart, s.GridRowSpan, s.GridRowEndIsSpan), start(s.GridColumnStart, s.GridColumnSpan, s.GridColumnEndIsSpan),
                       end(s.GridRowEnd, s.GridRowEndIsSpan), end(s.GridColumnEnd, s.GridColumnEndIsSpan)}
        .join(u" / ");
  }
  // Both sides of the ratio are kept and written without reducing them, so 16 / 9 does not become
  // 1.77778. For a single number the page script adds / 1 if Chromium's answer lacks it, and the
  // record must hold 1 as its height.
  if (kind == u"ratio") return s.HasAspectRatio ? QString::number(s.AspectRatioWidth) + QStringLiteral(" / ") + QString::number(s.AspectRatioHeight) : QStringLiteral("auto");
  if (kind == u"sides") {
    // The flag, not the number, separates auto from a length of zero: inset: 0 must give four
    // times 0px. The tested element is not positioned, so Chromium reports the offsets as declared
    // and auto stays auto.
    auto side = [](bool AHas, float APx) { return AHas ? Px(APx) : QStringLiteral("auto"); };
    return QStringList{side(s.HasPositionTop, s.PositionTopPx), side(s.HasPositionRight, s.PositionRightPx),
                       side(s.HasPositionBottom, s.PositionBottomPx), side(s.HasPositionLeft, s.PositionLeftPx)}
        .join(u' ');
  }
  // Reached only by a kind that has no branch above.
  return QString();
}

// Decides whether two answers mean the same. Equal texts pass at once; otherwise the answers are
// compared piece by piece, where numbers may differ a little and everything else has to be equal.
// 37.795px against 37.7953px passes, 10px against 10% does not.
bool SameAnswer(const QString& AKind, const QString& AOurs, const QString& ATheirs)
{
  if (AOurs == ATheirs) return true;
  // Splits at spaces and at the bars of the font kind alike, so a family name with spaces falls
  // into several pieces. That does no harm, as both answers are cut in the same way.
  const QStringList a = AOurs.split(QRegularExpression(QStringLiteral("[ |]"))), b = ATheirs.split(QRegularExpression(QStringLiteral("[ |]")));
  // The loop below uses one index for both lists, so their lengths must be equal. An answer with a
  // part too many or too few is a disagreement in any case.
  if (a.size() != b.size()) return false;
  // Lengths within a hundredth of a pixel, matrices and filter amounts within 1e-4.
  const double tolerance = AKind == u"matrix" || AKind == u"filter" ? 1e-4 : 0.01;
  // One piece out of tolerance is enough to fail the whole answer; the deviations are not added
  // up.
  for (qsizetype i = 0; i < a.size(); ++i) {
    // Words such as auto or bold and colour pieces such as "rgb(255," pass here or not at all,
    // because they cannot be read as numbers further down.
    if (a[i] == b[i]) continue;
    QString x = a[i], y = b[i];
    // A unit is removed only when both pieces carry the same one. If they differ, the text stays
    // as it is, the conversion to a number fails, and the answers count as different.
    if (x.endsWith(u"px") && y.endsWith(u"px")) x.chop(2), y.chop(2);
    else if (x.endsWith(u'%') && y.endsWith(u'%')) x.chop(1), y.chop(1);
    bool okx = false, oky = false;
    const double dx = x.toDouble(&okx), dy = y.toDouble(&oky);
    // A piece that is no number on either side counts as a difference here, since equal text was
    // let through before.
    if (!okx || !oky || std::abs(dx - dy) > tolerance) return false;
  }
  return true;
}

// Runs inside the page and needs fvRows, which the test puts in front of it. The style attribute
// is removed before each row, so nothing carries over from the row before. A value the browser
// rejects leaves the property empty and is marked 0, otherwise 1; then come a tab and the answer,
// one entry in fvOut per row. The helpers bring Chromium's spelling into the format that Ours
// writes, so a change of format belongs in both places.
const char* const kScript = R"JS(
const c = document.getElementById('c');
const num = (f, name, fallback) => { const m = f.match(new RegExp(name + '\\(([-0-9.e]+)(%?)')); return m ? parseFloat(m[1]) / (m[2] ? 100 : 1) : fallback; };
const fix = x => (Math.abs(x) < 5e-6 ? 0 : x).toFixed(4);
// The stops of a computed linear gradient with every position made explicit, as a browser places
// them: the first at 0 %, the last at 100 %, none before an earlier one, the rest evenly between.
const stops = g => {
  const all = [];
  for (const m of g.matchAll(/(rgba?\([^)]*\))([^,)]*)/g)) {
    const at = m[2].trim().split(/\s+/).filter(Boolean);
    if (!at.length) all.push([m[1], null]);
    for (const p of at) all.push([m[1], p.endsWith('%') ? parseFloat(p) : p]);
  }
  if (all.some(x => typeof x[1] === 'string')) return all.map(x => x[0] + (x[1] === null ? '' : ' ' + x[1])).join(' ');
  if (all.length && all[0][1] === null) all[0][1] = 0;
  if (all.length && all[all.length - 1][1] === null) all[all.length - 1][1] = 100;
  let most = 0;
  for (const x of all) if (x[1] !== null) x[1] = most = Math.max(most, x[1]);
  for (let h = 0; h < all.length - 1;) {
    let k = h + 1;
    while (all[k][1] === null) ++k;
    for (let j = h + 1; j < k; ++j) all[j][1] = all[h][1] + (all[k][1] - all[h][1]) * (j - h) / (k - h);
    h = k;
  }
  return all.map(x => x[0] + ' ' + x[1].toFixed(2) + '%').join(' ');
};
// The first url() of an image value, relative to this page; "gradient" for a gradient first.
const base = location.href.replace(/[^/]*$/, '');
const url = v => { if (/^[a-z-]*gradient\(/.test(v)) return 'gradient'; const m = v.match(/url\("([^"]*)"\)/); return m ? decodeURI(m[1].replace(base, '')) : 'none'; };
// The direction of the first linear gradient in degrees, 0 ≤ angle < 360.
const sides = {top: 0, 'right top': 45, right: 90, 'right bottom': 135, bottom: 180, 'left bottom': 225, left: 270, 'left top': 315};
const units = {deg: 1, turn: 360, rad: 180 / Math.PI, grad: 0.9};
const angle = v => {
  const m = v.match(/linear-gradient\(([^,]*),/);
  if (!m) return 'none';
  let a = 180;
  const d = m[1].trim().match(/^([-+0-9.e]+)(deg|turn|rad|grad)$/);
  if (d) a = parseFloat(d[1]) * units[d[2]];
  else if (m[1].trim().startsWith('to ')) a = sides[m[1].trim().slice(3).split(/\s+/).sort((x, y) => (x === 'left' || x === 'right' ? -1 : 1) - (y === 'left' || y === 'right' ? -1 : 1)).join(' ')];
  return fix(a - 360 * Math.floor(a / 360));
};
// A position value as two axes, each a percentage of the free space plus pixels.
const edge = /^(left|right|top|bottom|center)$/;
const position = v => {
  const t = v.match(/calc\([^)]*\)|\S+/g);
  const groups = t.length === 4 ? [[t[0], t[1]], [t[2], t[3]]] : t.length === 3 ? (edge.test(t[1]) ? [[t[0]], [t[1], t[2]]] : [[t[0], t[1]], [t[2]]])
               : t.length === 2 ? [[t[0]], [t[1]]] : [[t[0]], ['center']];
  const amount = x => {
    if (x === undefined) return [0, 0];
    const c = x.match(/^calc\(([-0-9.e]+)% ([-+]) ([0-9.e]+)px\)$/);
    if (c) return [parseFloat(c[1]), (c[2] === '-' ? -1 : 1) * parseFloat(c[3])];
    return x.endsWith('%') ? [parseFloat(x), 0] : [0, parseFloat(x)];
  };
  const axes = groups.map(([a, b]) => {
    if (!edge.test(a)) return ['?', amount(a)];
    const [pc, px] = amount(b);
    if (a === 'center') return ['?', [50, 0]];
    const far = a === 'right' || a === 'bottom';
    return [a === 'left' || a === 'right' ? 'h' : 'v', far ? [100 - pc, -px] : [pc, px]];
  });
  if (axes[0][0] === 'v' || axes[1][0] === 'h') axes.reverse();
  return axes.map(([, [pc, px]]) => pc.toFixed(2) + '% ' + (Math.round(px * 1000) / 1000) + 'px').join(' ');
};
for (const [p, v, k] of fvRows) {
  c.removeAttribute('style');
  c.style.setProperty(p, v);
  const valid = c.style.getPropertyValue(p) !== '';
  const s = getComputedStyle(c);
  let out = '';
  if (k === 'px') out = s.getPropertyValue(p);
  else if (k === 'font') out = [s.fontSize, parseInt(s.fontWeight) >= 600 ? 'bold' : 'normal', s.fontStyle === 'normal' ? 'normal' : 'italic',
                               s.lineHeight, s.fontFamily.replace(/"/g, '')].join('|');
  else if (k === 'lineheight') out = s.lineHeight;
  else if (k === 'matrix') { const m = new DOMMatrix(s.transform === 'none' ? undefined : s.transform); out = [m.a, m.b, m.c, m.d, m.e, m.f].map(fix).join(' '); }
  else if (k === 'filter') out = [num(s.filter, 'blur', 0), num(s.filter, 'brightness', 1), num(s.filter, 'grayscale', 0)].map(fix).join(' ');
  else if (k === 'inset') {
    const m = s.clipPath.match(/^inset\(([^)]*?)(?: round [^)]*)?\)$/);
    if (!m) out = 'none';
    else { const t = m[1].trim().split(/\s+/); const q = [t[0], t[1] ?? t[0], t[2] ?? t[0], t[3] ?? t[1] ?? t[0]]; out = q.join(' '); }
  }
  else if (k === 'stops') out = stops(s.backgroundImage);
  else if (k === 'colour') out = s.color;
  else if (k === 'url') out = url(s.backgroundImage);
  else if (k === 'angle') out = angle(s.backgroundImage);
  else if (k === 'bgsize') { const t = s.backgroundSize.split(' '); out = t.length === 1 && !/^(cover|contain)$/.test(t[0]) ? t[0] + ' auto' : t.join(' '); }
  else if (k === 'repeat') out = ({'repeat no-repeat': 'repeat-x', 'no-repeat repeat': 'repeat-y', 'repeat repeat': 'repeat', 'no-repeat no-repeat': 'no-repeat'})[s.backgroundRepeat] ?? s.backgroundRepeat;
  else if (k === 'position') out = position(s.getPropertyValue(p.replace(/-[xy]$/, '')));
  else if (k === 'list') out = [s.listStyleType.replace('-latin', '-alpha'), s.listStylePosition, url(s.listStyleImage)].join(' ');
  else if (k === 'flex') out = [s.flexGrow, s.flexShrink, s.flexBasis === '0%' ? '0px' : s.flexBasis].join(' ');
  else if (k === 'flexflow') out = s.flexDirection + ' ' + s.flexWrap;
  else if (k === 'tracks') out = s.gridTemplateColumns;
  else if (k === 'gridlines') out = [s.gridRowStart, s.gridColumnStart, s.gridRowEnd, s.gridColumnEnd].join(' / ');
  else if (k === 'ratio') out = /^[0-9.]+$/.test(s.aspectRatio) ? s.aspectRatio + ' / 1' : s.aspectRatio;
  else if (k === 'sides') out = [s.top, s.right, s.bottom, s.left].join(' ');
  fvOut.push((valid ? '1' : '0') + '\t' + out);
}
)JS";

// @csstools/css-calc's answers for the calc rows without percentages or font units ("" where it
// leaves the expression unsolved).
QStringList CssCalcAnswers(const QStringList& AValues)
{
  // An empty list is the sign for no answer, both here and when the tool fails. The caller notices
  // it because the number of answers then differs from the number of expressions.
  const QString root = FvTestNpmRoot();
  if (root.isEmpty() || !QFile::exists(root + QStringLiteral("/@csstools/css-calc/dist/index.mjs"))) return {};
  // Prints exactly one line per expression, an empty one where the result is not a plain pixel
  // length, so that answers and expressions keep the same index. Canonical units turn inches,
  // centimetres and points into pixels, which makes the results comparable.
  const QString script = QStringLiteral(
      "const { calc } = await import(process.argv[1] + '/@csstools/css-calc/dist/index.mjs');"
      "const lines = require('fs').readFileSync(0, 'utf8').split('\\n').filter(Boolean);"
      "for (const v of lines) { const r = calc(v, { toCanonicalUnits: true }); console.log(/^-?[0-9.e+-]+px$/.test(r) ? r : ''); }");
  // The package is an ES module loaded with a top-level await, so the script runs as a module. A
  // module has no require of its own; createRequire supplies the one that the script uses to read
  // its input. With -e, the first extra argument is process.argv[1], here the package root.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("--input-type=module"), QStringLiteral("-e"),
                                                                 QStringLiteral("import { createRequire } from 'module'; const require = createRequire(import.meta.url);") + script, root},
                                        AValues.join(u'\n').toUtf8());
  if (r.ExitCode != 0) return {};
  // The last newline leaves an empty piece after the split, and mid cuts it off. Without that
  // there would be one answer too many and the caller's size check would fail.
  return QString::fromUtf8(r.Stdout).split(u'\n').mid(0, AValues.size());
}

// One Chromium run answers all rows, which are then judged one by one; a failing row does not stop
// the others. The calc rows that need neither a box nor a font are collected on the way and put to
// css-calc afterwards.
TEST(CssReadersOracle, EachReaderAsChromiumComputesIt)
{
  // Builds the inside of a JavaScript array of [property, value, kind] triples. The three texts go
  // into a single arg call, which fills all places at once, so a percent sign inside a value is
  // not taken for a place to fill. The comma after the last triple is allowed in JavaScript.
  QString rows;
  for (const TReaderCase& c : kCases)
    rows += QStringLiteral("[%1, %2, %3],").arg(JsString(c.Property), JsString(c.Value), JsString(c.Kind));
  // The width and the font size here are the page's half of kBoxWidth and kFontSize, and the
  // family is the one the font branch of Ours starts with. The tested element carries no style of
  // its own and inherits the type from the box.
  const QStringList answers = FvTestChromiumRun(QStringLiteral("<div id=box style='width: 400px; font-size: 20px; font-family: serif'><div id=c></div></div>"),
                                                QStringLiteral("const fvRows = [") + rows + QStringLiteral("];") + QString::fromUtf8(kScript));
  if (answers.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  // Has to stop the test, not just note a failure, because the loop below takes answers by the
  // index of the row.
  ASSERT_EQ(answers.size(), qsizetype(std::size(kCases)));
  std::map<QString, std::pair<int, int>> agreement;  // reader → (same, all)
  // Filled only by rows whose key stands in kIntended, and printed beside the reasons at the end.
  std::map<QString, QString> intendedGaps;            // value → both answers
  QStringList calcValues;
  QStringList calcOurs;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const TReaderCase& c = kCases[i];
    const QString kind = QString::fromUtf8(c.Kind), value = QString::fromUtf8(c.Value);
    const QString line = answers[qsizetype(i)];
    // A value Chromium rejects would leave the computed style at its initial value and make the
    // comparison meaningless, so such a row fails on its own account, even if it is listed in
    // kIntended.
    EXPECT_TRUE(line.startsWith(u'1')) << c.Property << ": " << c.Value << " is not valid CSS for chromium";
    // Skips the validity mark and the tab: from 1, tab, 12px the answer 12px remains.
    const QString theirs = line.mid(2), ours = Ours(c);
    const bool same = SameAnswer(kind, ours, theirs);
    // Creates the pair with both counts at zero the first time a reader comes up.
    auto& a = agreement[QString::fromUtf8(c.Reader)];
    ++a.second;
    if (same) ++a.first;
    // The entry with the property is tried first and the bare value is the fallback. So
    // background-size: 10em finds its own reason, while 3ex is found by its value.
    const QString key = kIntended.contains(QString::fromUtf8(c.Property) + QStringLiteral(": ") + value) ? QString::fromUtf8(c.Property) + QStringLiteral(": ") + value : value;
    if (kIntended.contains(key)) {
      // An intended row does not fail in either case. If the two sides have come to agree, the
      // printed list says so, which tells that the row in kIntended is no longer needed.
      intendedGaps[key] = same ? QStringLiteral("agrees now") : QStringLiteral("ours %1, chromium %2").arg(ours, theirs);
    } else if (!same) {
      ADD_FAILURE() << c.Reader << " " << c.Property << ": " << c.Value << ": ours " << ours.toStdString() << ", chromium " << theirs.toStdString();
    }
    // Among the table's readers only calc passes the first test. Percentages and em are left out
    // because css-calc is given no box and no font. What remains are expressions with absolute
    // units, such as min(1in, 2cm), which is 75.591px.
    if (QStringLiteral("calc").startsWith(QString::fromUtf8(c.Reader)) && !value.contains(u'%') && !value.contains(u"em")) {
      calcValues << value;
      calcOurs << ours;
    }
  }
  const QStringList calc = CssCalcAnswers(calcValues);
  // The sizes are compared before the loop, as it uses one index for the expressions, our answers
  // and those of css-calc.
  if (calc.size() != calcValues.size()) FV_TEST_MISSING("node with npm @csstools/css-calc gave no answer");
  int calcSame = 0;
  for (qsizetype i = 0; i < calcValues.size(); ++i) {
    // css-calc left this expression unsolved, so there is nothing to compare; it still counts in
    // the total printed at the end.
    if (calc[i].isEmpty()) continue;
    // Judged with the same hundredth of a pixel as against Chromium. Our answer is the one already
    // computed in the first loop, kept at the same index.
    if (SameAnswer(QStringLiteral("px"), calcOurs[i], calc[i])) ++calcSame;
    else if (!kIntended.contains(calcValues[i])) ADD_FAILURE() << "css-calc: " << calcValues[i].toStdString() << ": ours " << calcOurs[i].toStdString() << ", css-calc " << calc[i].toStdString();
  }
  std::printf("readers against chromium:");
  int same = 0, all = 0;
  // The map is sorted by name, so the readers are printed in alphabetical order and not in that of
  // the table.
  for (const auto& [reader, a] : agreement) {
    std::printf(" %s %d/%d;", qPrintable(reader), a.first, a.second);
    same += a.first;
    all += a.second;
  }
  // The 1 in the maximum keeps the division defined if nothing was counted. Intended deviations
  // lower this percentage, so a run without failures still prints less than 100.
  std::printf(" overall %d/%d (%.1f %%); css-calc %d/%lld\n", same, all, 100.0 * same / std::max(1, all), calcSame, calcValues.size());
  // Every intended deviation is printed with both answers and its reason, in the order of the
  // keys. A key that no row has met gets an empty text from the map lookup, so an entry without a
  // case shows as a line without answers.
  for (const auto& [value, reason] : kIntended) std::printf("  intended: %s: %s (%s)\n", qPrintable(value), qPrintable(intendedGaps[value]), reason);
}

}  // namespace
