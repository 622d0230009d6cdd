/*
 * Keeps small HTML bodies in one constant table and turns a body into a complete document on
 * request. A row pairs a name with its markup and, where the kernel departs from CSS, a sentence
 * that says how. Leaving that sentence out keeps the pointer null, which marks the page as one
 * that has to match. A caller walks the table, passes a row's body to FlowPageHtml and uses the
 * name to report the result. The table and the function are inline, so several programs can
 * include the header without duplicate definitions.
 */
#pragma once
// The block flow oracle's pages: fixed-size boxes, each with an id, as bodies of one document.
// Shared by the Chromium oracle test and the layout kernel benchmark, which times both engines
// laying out the same pages.
#include <QString>

// Rows are brace-initialised in member order, so reordering the members would silently change what
// a row means. The default on the last member lets a row stop after its body. The pointers refer
// to string literals, so nothing here is owned or freed.
struct TFlowPage {
  const char* Name;
  // Holds only what belongs between the body tags. It is read as UTF-8 and inserted unescaped,
  // because it is markup.
  const char* Body;
  // Set where the kernel intentionally differs from CSS: reported, not failed.
  const char* Difference = nullptr;
};

// Heights are given in the styles so that fonts play little part in the comparison. As an example
// of what a page pins down, in ParagraphMarginsCollapse the margins 25 and 15 join to 25 and the
// margins 15 and 30 join to 30, so b starts 40 + 25 = 65 px below a's top and c starts 65 + 40 +
// 30 = 135 px below it. Look boxes up by id and not by position: letters may be skipped, and the
// collapsing block in EmptyBlockCollapsesThrough has no id.
inline const TFlowPage kFlowPages[] = {
    {"PxPercentAutoWidths", R"(<div id="a" style="width:200px;height:30px"></div><div id="b" style="width:50%;height:30px"></div>
      <div id="c" style="height:30px;margin-left:20px;margin-right:40px"></div>)"},
    {"MinMaxWidths", R"(<div id="a" style="width:50%;max-width:300px;height:30px"></div><div id="b" style="width:100px;min-width:250px;height:30px"></div>
      <div id="c" style="max-width:30%;height:30px"></div><div id="d" style="min-width:900px;height:30px"></div>
      <div id="e" style="width:400px;max-width:20%;min-width:100px;height:30px"></div>)"},
    {"ContentBoxInsets", R"(<div id="a" style="width:200px;padding:10px 20px;border:5px solid red;height:30px"></div>
      <div id="c" style="min-width:300px;width:10px;padding:0 10px;height:30px"></div>
      <div id="d" style="box-sizing:border-box;width:200px;padding:0 10px;border:0;height:30px"></div>)"},
    {"AutoMarginCentring", R"(<div id="a" style="width:200px;height:30px;margin:0 auto"></div><div id="b" style="width:40%;height:30px;margin-left:auto"></div>
      <div id="c" style="width:100px;height:30px;margin-left:auto;margin-right:50px"></div>
      <div id="d" style="box-sizing:border-box;width:40%;padding:0 20px;height:30px;margin:0 auto"></div>
      <img id="e" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:60px;height:40px;margin:10px auto">)"},
    {"ParagraphMarginsCollapse", R"(<p id="a" style="height:40px;margin:10px 0 25px;line-height:20px"></p>
      <p id="b" style="height:40px;margin:15px 0;line-height:20px"></p><p id="c" style="height:40px;margin:30px 0 0;line-height:20px"></p>)"},
    {"FloatsLeftRight", R"(<div id="a" style="height:30px"></div><div id="b" style="float:left;width:100px;height:50px;margin-left:15px"></div>
      <div id="c" style="float:right;width:120px;height:60px;margin-right:10px"></div>)"},
    {"AbsoluteAndFixedLeftTop", R"(<div id="z" style="height:30px"></div>
      <div id="a" style="position:absolute;left:20px;top:30px;width:100px;height:40px"></div>
      <div id="b" style="position:fixed;left:50px;top:120px;width:60px;height:25px"></div>)"},
    {"Images", R"(<img id="a" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:120px;height:80px">
      <img id="b" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="display:block;width:30%;height:40px">)"},
    {"DivMarginsCollapse", R"(<div id="a" style="width:200px;height:50px;margin:10px 0"></div><div id="b" style="width:300px;height:40px;margin:20px 0 5px"></div>
      <div id="c" style="height:30px"></div>)",
     "adjacent margins collapse only between paragraphs and block links"},
    {"EmptyBlockCollapsesThrough", R"(<div id="a" style="height:30px;margin-bottom:20px"></div><div style="margin:30px 0"></div>
      <div id="c" style="height:30px;margin-top:10px"></div>)",
     "an empty block keeps one line and its margins"},
    {"FloatClearance", R"(<div id="z" style="height:30px"></div><div id="a" style="float:left;width:100px;height:50px"></div>
      <div id="b" style="float:right;width:120px;height:60px"></div><div id="c" style="clear:both;height:30px"></div>)",
     "floats do not advance the flow and clear is not applied"},
    {"AbsoluteAfterLastBlock", R"(<div id="z" style="height:30px"></div>
      <div id="a" style="position:absolute;left:20px;width:100px;height:40px"></div>)"},
    {"AbsoluteAfterBottomMargin", R"(<div id="z" style="height:30px;margin-bottom:20px"></div>
      <div id="a" style="position:absolute;left:20px;width:100px;height:40px"></div>)"},
    {"ParentChildMarginsCollapse", R"(<div id="a" style="margin-top:20px"><div id="b" style="height:30px;margin-top:30px"></div></div>
      <div id="c" style="height:30px;margin-bottom:25px"><div id="d" style="height:10px"></div></div><div id="e" style="height:20px"></div>)",
     "a parent's margin does not join its first child's, and an empty box keeps one line"},
    {"AbsoluteRightBottom", R"(<div id="z" style="height:30px"></div>
      <div id="a" style="position:absolute;right:20px;bottom:30px;width:100px;height:40px"></div>)",
     "the bottom inset is not applied (the right one is)"},
    {"RelativeOffsets", R"(<div id="a" style="height:30px"></div><div id="b" style="position:relative;left:10px;top:20px;width:100px;height:30px"></div>
      <div id="c" style="height:30px"></div>)",
     "relative offsets are not applied"},
    {"BorderBoxHeight", R"(<div id="a" style="box-sizing:border-box;height:40px;padding:5px;border:2px solid red"></div>
      <div id="b" style="height:30px"></div>)"},
    {"PercentWidthWithMargins", R"(<div id="a" style="width:30%;height:30px;margin-left:12px"></div>)",
     "percentages resolve against the width left after the margins"},
    {"PercentWidthWithPadding", R"(<div id="a" style="width:50%;padding-left:10px;height:30px"></div>)"},
};

// The whole document of a page body, as the oracle hands it to Chromium.
inline QString FlowPageHtml(const char* ABody)
{
  // The doctype puts the browser in standards mode. Without it quirks mode would apply, which
  // sizes some boxes by other rules, and the two engines would no longer be compared on the same
  // CSS.
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + QString::fromUtf8(ABody) +
         QStringLiteral("</body></html>");
}
