// The cascade judged by headless Chromium: for every element with an id on hand-made pages
// (specificity, source order, !important, inheritance, style attributes, presentational
// attributes and their place under every rule, body margins, border styles, logical sides by direction, the borders tables give their cells, relative font
// sizes, em lengths against the element's own final size, siblings of equal attributes (their
// children without ids show what they inherit) and @media at four widths), the computed values of the developer
// command's properties equal getComputedStyle. Where this engine differs on purpose, the
// difference is listed with its reason.
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssComputed.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct TPage {
  const char* Name;
  const char* Body;
  std::vector<int> Widths;
};

const TPage kPages[] = {
    {"Specificity", R"HTML(<style>
      p { color: rgb(10, 10, 10); margin: 2px }
      .a { color: rgb(20, 20, 20) }
      #s1 { color: rgb(30, 30, 30) }
      div p.a { color: rgb(40, 40, 40); padding: 3px 4px }
      .b { font-size: 20px } .b { font-size: 22px }
      .imp { color: rgb(50, 50, 50) !important }
      #s5 { color: rgb(60, 60, 60) }
      </style>
      <div><p id=s1 class=a>x</p><p id=s2 class=a>x</p><p id=s3>x</p><p id=s4 class=b>x</p>
      <p id=s5 class=imp>x</p><p id=s6 class=imp style="color: rgb(70, 70, 70) !important">x</p>
      <p id=s7 style="color: rgb(80, 80, 80)">x</p></div>)HTML",
     {800}},
    {"Inheritance", R"HTML(<style>
      .box { color: rgb(1, 2, 3); font-size: 18px; font-style: italic; font-weight: bold; text-align: right;
             white-space: pre; margin: 7px; padding: 5px; border: 3px solid red; background-color: rgb(9, 9, 9) }
      .strike { text-decoration: line-through } .under { text-decoration: underline }
      </style>
      <div id=i1 class=box><span id=i2>x</span><div id=i3>y</div></div>
      <p id=i4 class=strike>x</p><p id=i5 class=under>x</p>
      <div id=i6 style="visibility: hidden"><span id=i7>x</span></div>
      <div id=i8 style="float: left; position: relative">x</div><div id=i9 style="display: inline-block">x</div>
      <ul id=i10><li id=i11>a</li></ul><table id=i12><tr id=i13><td id=i14>x</td></tr></table>)HTML",
     {800}},
    {"Presentational", R"HTML(<table id=p1 bgcolor="#336699"><tr><td id=p2 bgcolor=yellow>x</td></tr></table>
      <font id=p3 color=red size=5><span id=p4>x</span></font><font id=p5 size=2>x</font>
      <div id=p6 style="border-width: 4px; border-style: dashed">x</div>
      <div id=p7 style="border-left: 2px dotted blue; margin-left: auto; margin-right: auto; width: 50px">x</div>
      <div id=p8 style="font: italic bold 12px/30px Georgia, serif">x</div>
      <table cellpadding=0><tr><td id=p9 nowrap>x</td><td id=p10 nowrap=nowrap><span id=p11>x</span></td>
      <td id=p12 nowrap style="white-space: normal">x</td><td id=p13>x</td></tr></table><div id=p14 nowrap>x</div>)HTML",
     {800}},
    // A rule is grey whatever colour it sits in, unless a rule of the page names one (its own
    // inset border is drawn apart, so these have none or a set one).
    {"RuleColour", R"HTML(<style>hr { border: 0 }</style><hr id=r1><div style="color: rgb(10, 20, 30)"><hr id=r2>
      <hr id=r3 style="color: rgb(1, 2, 3)"><hr id=r4 style="border: 1px solid"></div>)HTML",
     {800}},
    // The end edge inherited as a keyword, an align attribute's and center's prefixed edges, which a
    // table starts over, and initial under a right edge.
    {"TextAlignKeywords", R"HTML(<div id=t1 style="text-align: end"><p id=t2>x</p><p id=t3 dir=rtl>x</p></div>
      <div id=t4 align=left><table id=t5><tr><td>x</td></tr></table><p id=t6>x</p></div>
      <center id=t7><table id=t8><tr><td>x</td></tr></table><div id=t9 style="text-align: inherit">x</div></center>
      <div id=t10 style="text-align: right"><p id=t11 style="text-align: initial">x</p><p id=t12 align=justify>x</p></div>
      <p id=t13 align=right style="text-align: end">x</p><div id=t14 align=center><span id=t15>x</span></div>)HTML",
     {800}},
    // align is a text edge that also places the blocks inside only on div, p and the table parts;
    // other elements take a plain edge (their tables keep it), middle means center, and a rule
    // takes no text edge from it.
    {"AlignByElement", R"HTML(<span id=y1 align=middle>x</span><li id=y2 align=justify>x</li><article id=y3 align=foo>x</article>
      <section id=y4 align=left>x</section><div id=y5 align=middle>x</div><p id=y6 align=right>x</p><p id=y7 align=middle>x</p>
      <li id=y8 align=center><table id=y9><tr><td id=y10 style="padding: 0">x</td></tr></table></li><ul id=y11 align=right><li id=y12>x</li></ul>
      <font id=y13 align=right>x</font><h4 id=y14 align=center style="font-size: 16px; margin: 0">x</h4>
      <div id=y15 align=center><span id=y16 align=left>x</span></div>
      <hr id=y18 align=left style="margin: 0; border: 0; color: rgb(0, 0, 0)">)HTML",
     {800}},
    // Pictures, frames, embedded objects and image buttons float to the side align names, under
    // every rule; other values and other inputs float nothing.
    {"ReplacedAlign", R"HTML(<style>.nf { float: none } img, iframe, object, embed, input { border: 0; padding: 0; margin: 0 }
      input { font-size: 16px; background-color: transparent; text-align: start }</style>
      <img id=r1 align=left src="data:image/gif;base64,R0lGODlhAQABAAAAACw="><img id=r2 align=RIGHT><img id=r3 align=middle>
      <img id=r4 align=left style="float: none"><img id=r5 align=right class=nf><img id=r6 align=center>
      <iframe id=r7 align=right></iframe><object id=r8 align=left></object><embed id=r9 align=right>
      <input id=r10 type=image align=left><input id=r11 align=left>)HTML",
     {800}},
    // Alphas are written with two decimals where those give the same byte back, else three.
    {"AlphaColours", R"HTML(<div id=ac1 style="background-color: rgba(0, 0, 255, 0.5)">x</div>
      <div id=ac2 style="background-color: rgba(10, 20, 30, 0.3)">x</div><div id=ac3 style="background-color: rgba(0, 0, 0, 0.123)">x</div>
      <div id=ac4 style="background-color: #ff000080; color: rgba(1, 2, 3, 0.66)">x</div><div id=ac5 style="color: hsla(120, 100%, 50%, 0.01)">x</div>)HTML",
     {800}},
    {"DefinitionListsAndHidden", R"HTML(<dl id=d1><dt id=d2>term</dt><dd id=d3>meaning</dd></dl>
      <p id=d4 hidden>gone</p><div id=d5 hidden><span id=d6>x</span></div>)HTML",
     {800}},
    {"BordersAndSelectorLists", R"HTML(<style>
      .bd { border: 4px solid red }
      :is(.l1,.l2) { color: rgb(5, 5, 5) } :where(.l3,.nope), .l9 { font-size: 19px }
      p:is(.l4,.l5) span, .l6 { font-style: italic } [title="a,b"], .l7 { color: rgb(6, 6, 6) }
      </style>
      <div id=b1 class=bd style="border: 1px #ccc">x</div><div id=b2 style="border: solid">x</div>
      <div id=b3 class=bd style="border-top: 2px blue">x</div><div id=b4 style="border: thick double">x</div>
      <div id=b5 class=bd style="border: 1px solid red green">x</div><div id=b6 style="border-left: 3px dashed; border-right: groove">x</div>
      <p id=l1 class=l1>x</p><p id=l2 class=l2>x</p><div id=l3 class=l3>x</div><p id=l4 class=l4><span id=l4s>x</span></p>
      <p id=l6 class=l6>x</p><p id=l7 title="a,b">x</p><p id=l8 class=l7>x</p>)HTML",
     {800}},
    {"BorderWidthNeedsAStyle", R"HTML(<style>
      .w { border-width: 5px } .s { border-style: solid } .ts { border-top-style: dotted }
      </style>
      <div id=w1 style="border-width: 4px">x</div><div id=w2 class=w>x</div><div id=w3 class="w s">x</div>
      <div id=w4 class=s style="border-width: 2px">x</div><div id=w5 class=w style="border-style: none solid">x</div>
      <div id=w6 class="w ts">x</div><div id=w7 style="border-style: solid hidden dashed; border-width: 1px 2px 3px 4px">x</div>
      <div id=w8 style="border-top-width: 6px; border-left: 2px solid">x</div><div id=w9 class="w s" style="border-style: none">x</div>
      <div id=w10 style="border-style: solid">x</div><div id=w11 style="border-top-style: dashed; color: rgb(1, 2, 3)">x</div>
      <div id=w12 style="border-width: 0; border-style: solid">x</div><div id=w13 style="border-style: solid; border-left-width: 1px">x</div>)HTML",
     {800}},
    {"TableBorderAttributes", R"HTML(<style>td { padding: 0 } .cw td { border-width: 3px } .cs td { border-style: dotted }</style>
      <div id=o1 style="border-color: red">x</div><div id=o2 style="border: 4px hidden red">x</div>
      <div id=o3 style="border-width: 5px; border-left-style: solid">x</div>
      <table id=a1 border=1 cellspacing=3><tr><td id=a2>a</td><td id=a3>b</td></tr></table>
      <table id=a4 border=0><tr><td id=a5>a</td></tr></table><table id=a6 border=""><tbody><tr><td id=a7>a</td></tr></tbody></table>
      <table id=a8 border=3 class=cw><tr><td id=a9>a</td><td id=a10 style="border-style: none">b</td></tr></table>
      <table id=a11 border=2 class=cs><tr><td id=a12>a</td><td id=a13 style="border-color: blue">b</td></tr></table>
      <table id=a14 style="border-width: 4px"><tr><td id=a15 style="border-width: 4px">a</td></tr></table>
      <table id=a16 border=1 rules=none><tr><td id=a17>a</td></tr></table>
      <table id=a18 rules=rows><tr><td id=a19>a</td></tr></table><table id=a20 rules=cols><tr><td id=a21>a</td></tr></table>
      <table id=a22 rules=all border=5><tr><td id=a23>a</td></tr></table>
      <table id=a24 border=1><tr><td><table><tr><td id=a25>nested</td></tr></table></td></tr></table>
      <table id=a26 border=2 style="border-style: none"><tr><td id=a27>a</td></tr></table>
      <table id=a28 border=2 style="border-width: 0"><tr><td id=a29 style="border-width: 0">a</td></tr></table>
      <img id=a30 border=3 src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">)HTML",
     {800}},
    // cellpadding pads the table's own cells (read as a whole number of px), under every rule and
    // not into nested tables; the table keeps no padding, and cellspacing gives it no margin.
    {"TableCellPadding", R"HTML(<style>.r td { padding: 3px }</style>
      <table id=c1 border=1 cellpadding=4 cellspacing=6><tr><td id=c2>a</td><td id=c3>b</td></tr></table>
      <table id=c4 cellpadding="4.7"><tbody><tr><td id=c5>a</td><td id=c6 style="padding-left: 2px">b</td></tr></tbody></table>
      <table cellpadding="10%"><tr><td id=c7>a</td></tr></table><table cellpadding="1em"><tr><td id=c8>a</td></tr></table>
      <table cellpadding="-3"><tr><td id=c9>a</td></tr></table><table cellpadding="abc"><tr><td id=c10>a</td></tr></table>
      <table cellpadding=" 6px "><tr><td id=c11>a</td></tr></table><table class=r cellpadding=9><tr><td id=c12>a</td></tr></table>
      <table cellpadding=5><tr><td id=c13><table cellpadding=2><tr><td id=c14>in</td></tr></table></td></tr></table>)HTML",
     {800}},
    {"RelativeFontSizes", R"HTML(<style>
      code { font-size: 0.95em } .c { font-size: 96.5% } h1 { font-size: 200% } .sm { font-size: smaller }
      .big { font: bold 1.5em serif } .r { font-size: 2em } .r { font-size: 1.25em }
      </style>
      <div style="font-size: 20px"><code id=f1 class=c>x</code><h1 id=f2>t<span id=f3 class=r>u</span></h1>
      <div id=f4 class=sm style="font-size: 150%">x</div><div id=f5 class=big>x</div><div id=f6 style="font-size: 2em">x</div></div>)HTML",
     {800}},
    // Em lengths refer to the element's own final font size, whichever rule or attribute sets it
    // and in whatever order; the 1em margins of paragraphs, lists and quotes follow it too.
    {"EmLengths", R"HTML(<style>
      td { padding: 0 } .e2 { padding: 0.5em 1em; font-size: 24px } .e3 { margin: 1em 2em } .e3b { font-size: 10px }
      .e4 { border: 0.1em solid; font-size: 30px } .e5 { border-width: 0.25em; border-style: solid } .e6 { font-size: 20px }
      .e7 { padding-left: 1.5em !important } .e7 { font-size: 12px !important }
      </style>
      <table><tr><td id=e1 style="font-size: 20px; padding: 1em">x</td><td id=e2 class=e2>x</td></tr></table>
      <div id=e3 class="e3 e3b">x</div><div id=e3c class=e3 style="font-size: 2em">x</div>
      <div id=e4 class=e4>x</div><div id=e5 class="e5 e6">x</div><div id=e7 class=e7 style="font-size: 40px">x</div>
      <p id=e8 class=e6>x</p><ul id=e9 style="font-size: 30px"><li id=e10>x</li></ul><p id=e11 class=e6 style="margin-top: 4px">x</p>
      <div class=e6><p id=e12>x</p><div id=e13 style="padding: 1em; font-size: 50%">x</div></div>
      <blockquote id=e14>x</blockquote><blockquote id=e15 style="font-size: 20px"><blockquote id=e16 class=e3b>x</blockquote></blockquote>)HTML",
     {800}},
    // Presentational attributes are hints under every author rule, however weak its selector.
    {"HintsUnderRules", R"HTML(<style>
      p { text-align: left } td { background-color: rgb(1, 2, 3); padding: 0 } .c { color: rgb(0, 0, 255) } * { text-align: right }
      table.b { border-width: 0 } .t td { border-style: none } div { text-align: justify } h3 { text-align: start; font-size: 16px; margin: 0 }
      </style>
      <p id=h1 align=center>x</p><table id=h2 border=3 class=b bgcolor=red><tr><td id=h3 bgcolor=yellow align=center>x</td></tr></table>
      <font id=h4 color=red class=c>x</font><div id=h5 align=center>x</div><h3 id=h6 align=right>x</h3>
      <table id=h7 border=2 class=t><tr><td id=h8>x</td></tr></table><span id=h9 align=center>x</span>)HTML",
     {800}},
    // revert gives a property back its built-in value, not the initial one; inherited ones inherit.
    {"Revert", R"HTML(<style>
      div { display: inline } div.r { display: revert } p { margin: 0; font-weight: bold } p.r { margin: revert }
      .c { color: rgb(1, 2, 3) } .c .r { color: revert; font-weight: revert } ul.r { padding: 0 } ul.r { padding-left: revert }
      h1 { font-style: italic } h1.r { font-style: REVERT } b.r { font-weight: revert }
      </style>
      <div id=v1 class=r>x</div><div id=v2>x</div><p id=v3 class=r>x</p><div class=c><p id=v4 class=r>x</p></div>
      <ul id=v5 class=r><li>x</li></ul><h1 id=v6 class=r style="font-size: 16px; margin: 0">x</h1><b id=v7 class=r>x</b>)HTML",
     {800}},
    {"SiblingsThatShareAStyle", R"HTML(<style>
      li:first-child { font-style: italic } li + li { color: rgb(7, 7, 7) } li:last-child { font-size: 19px }
      .x > p { font-style: italic } .y > p { font-weight: bold } [data-t="a  b"] { color: rgb(8, 8, 8) }
      </style>
      <ul><li id=n1>a</li><li id=n2>b</li><li id=n3>c</li></ul>
      <ul><li><b id=n4>a</b></li><li><b id=n5>b</b></li><li><b id=n6>c</b></li></ul>
      <div class=x><p><span id=n7>x</span></p></div><div class=y><p><span id=n8>x</span></p></div>
      <p data-t="a b"><span id=n9>x</span></p><p data-t="a  b"><span id=n10>x</span></p>)HTML",
     {800}},
    {"LinkColors", R"HTML(<style>a.rule { color: inherit } a.ruled { text-decoration: inherit }</style>
      <p style="color: rgb(0, 128, 0)"><a id=k1 href="#" style="color: inherit">x</a><a id=k2 class=rule href="#">x</a>
      <a id=k3 href="#" style="color: currentcolor">x</a><a id=k4 href="#" style="color: unset">x</a>
      <a id=k5 href="#" style="color: initial">x</a><a id=k6 href="#">x</a><a id=k7 class=ruled href="#">x</a>
      <span style="color: rgb(0, 0, 255)"><a id=k8 href="#" style="color: inherit">x</a></span></p>
      <p><abbr id=ab1 title="HyperText Markup Language">HTML</abbr> <abbr id=ab2>CSS</abbr></p>)HTML",
     {800}},
    // The body's text and link attributes colour the body and its links under every rule; vlink
    // and alink colour only visited and pressed links. An anchor without href is no link.
    {"BodyLinkAttributes", R"HTML(<body text="#006600" link="cc0000" vlink="#000099" alink="#999900">
      <style>a.own { color: rgb(1, 2, 3) } .box { display: inline-block; padding: 4px 8px; background-color: rgb(9, 9, 9) }</style>
      <p id=v1><a id=v2 href="#">x</a><a id=v3 name=top>x</a><a id=v4 href="">x</a><a id=v5 class=own href="#">x</a>
      <a id=v6 class=own>x</a><a id=v7 href="#" style="color: inherit">x</a><a id=v8 class=box>x</a>
      <span style="color: rgb(0, 0, 255)"><a id=v9 href="#">x</a><a id=v10>x</a></span></p>)HTML",
     {800}},
    {"BodyAttributesUnderRules", R"HTML(<body text=red link=blue><style>body { color: rgb(7, 7, 7) } a { text-decoration: none }</style>
      <div id=u1><a id=u2 href="#">x</a><a id=u3>x</a></div>)HTML",
     {800}},
    // The inline-start and inline-end sides follow the element's final direction, whether it comes
    // from the dir attribute, a rule (one that is important or one against the attribute), the
    // style attribute or the parent; physical and logical declarations of one side share it in
    // cascade order.
    {"LogicalSides", R"HTML(<style>
      .r { direction: rtl } .ps { padding-inline-start: 11px } .pe { padding-inline-end: 12px } .mi { margin-inline: 3px 9px }
      .pl { padding-left: 5px } .rt { direction: rtl !important } .lt { direction: ltr }
      </style>
      <div id=g1 class=ps>x</div><div id=g2 class=ps dir=rtl>x</div><div id=g3 class="ps r">x</div>
      <div dir=rtl><p id=g4 class="ps pe">x</p><p id=g5 class=mi>x</p></div><div id=g6 class="ps pl" dir=rtl>x</div>
      <div id=g7 dir=rtl style="padding-left: 5px; padding-inline-start: 8px; padding-inline-end: 2px">x</div>
      <div id=g8 style="padding-inline: 4px 6px; direction: rtl">x</div><div id=g9 style="margin-inline-end: 7px" class=rt dir=ltr>x</div>
      <div id=g10 dir=rtl class=lt style="padding-inline-start: 3px">x</div>
      <ul id=g11 dir=rtl style="padding-inline-start: 20px"><li>x</li></ul><ul id=g12 class=r><li id=g13 style="margin-inline-start: 10px">x</li></ul>
      <div id=g14 style="padding-inline-start: 5px; direction: rtl">x</div><bdi id=g15 style="padding-inline-start: 4px">x</bdi>)HTML",
     {800}},
    // dir=auto takes the first letter of a strong direction in the element's text, past elements
    // that set their own and script; left to right without one, and children inherit it.
    {"DirAuto", R"HTML(<style>.ps { padding-inline-start: 11px }</style>
      <div id=da1 dir=auto class=ps>שלום world</div><div id=da2 dir=auto class=ps>world שלום</div>
      <div id=da3 dir=auto class=ps>123 <b>שלום</b></div><div id=da4 dir=auto class=ps><span dir=ltr>abc</span> שלום</div>
      <div id=da5 dir=auto class=ps><bdi>abc</bdi>שלום</div><div id=da6 dir=auto class=ps>123</div>
      <div dir=rtl><p id=da7 dir=auto class=ps>abc</p></div><div id=da8 dir=auto class=ps><script>var x</script>مرحبا</div>
      <div id=da9 dir=auto>שלום<p id=da10 class=ps>abc</p></div><bdi id=da11 class=ps>שלום</bdi>
      <div id=da12 dir=AUTO class=ps>שלום</div><div dir=rtl><bdi id=da13 class=ps>abc</bdi></div>
      <div id=da14 dir=auto class=ps>𐤀 abc</div>)HTML",
     {800}},
    // Inline-start and -end borders (sides, longhands and the pairs) follow the final direction,
    // and share a side with the physical declarations in cascade order.
    {"LogicalBorders", R"HTML(<style>
      .r { direction: rtl } .bs { border-inline-start: 3px solid } .be { border-inline-end-width: 5px; border-inline-end-style: dashed }
      .bi { border-inline: 2px dotted } .bw { border-style: solid; border-inline-width: 1px 4px } .bt { border-width: 6px; border-inline-style: solid none }
      </style>
      <div id=q1 class=bs>x</div><div id=q2 class=bs dir=rtl>x</div><div id=q3 class="be r">x</div><div id=q4 class=be>x</div>
      <div id=q5 class=bi>x</div><div id=q6 class=bw>x</div><div id=q7 class=bw dir=rtl>x</div><div id=q8 class=bt dir=rtl>x</div>
      <div id=q9 dir=rtl style="border-left: 2px solid; border-inline-end: 7px solid">x</div>
      <div id=q10 style="border-inline-start: 4px solid; border-left-width: 1px">x</div>
      <div id=q11 dir=rtl style="border-inline-start-color: red; border-inline-start-style: solid">x</div>
      <div id=q12 class=r style="border-inline: 1px solid; border-inline-start-width: 9px !important">x</div>)HTML",
     {800}},
    {"Media", R"HTML(<style>
      .m { color: rgb(1, 1, 1) }
      @media (min-width: 600px) { .m { color: rgb(2, 2, 2) } }
      @media screen and (min-width: 1024px) { .m { color: rgb(3, 3, 3) } }
      @media (max-width: 550px) { .m { margin-top: 9px } }
      @media print { .m { color: rgb(4, 4, 4) } }
      @media not print { .n { font-size: 30px } }
      @media (min-width: 1900px) and (orientation: landscape) { .n { font-size: 40px } }
      @media (max-width: 400px) { .m { font-style: italic; padding-left: 3px } }
      @media (min-width: 321px) { .n { margin-bottom: 5px } }
      </style><div id=m1 class="m n">x</div>)HTML",
     // Narrower than Chromium's narrowest window: 320 is read in a frame (see ChromiumAtWidth).
     {320, 500, 600, 1024, 1920}},
};

// Properties whose values differ on purpose here (element id, property): the user-agent defaults
// of this engine follow its own table, not a browser's style sheet.
const std::set<std::pair<QString, QString>> kIntended = {
    // A table with bgcolor: browsers give cells 1px padding and tables border spacing; the
    // engine's table defaults have none.
    {"p2", "padding-top"}, {"p2", "padding-right"}, {"p2", "padding-bottom"}, {"p2", "padding-left"},
    {"i14", "padding-top"}, {"i14", "padding-right"}, {"i14", "padding-bottom"}, {"i14", "padding-left"},
    // Auto margins stay "auto" in the style; the layout resolves them to pixels.
    {"p7", "margin-left"}, {"p7", "margin-right"},
    // The engine's own link colour (royal blue), not the browser's.
    {"k6", "color"}, {"k7", "color"},
};

// Our side of a comparison: the page Chromium loaded (without its script) at AWidth, its
// computed styles and its elements by id.
struct TOurPage {
  TOurPage(const QString& ABody, int AWidth, bool AQuirks = false)
      : Html((AQuirks ? "" : "<!doctype html>") + QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + ABody +
             "</body></html>"),
        Doc(ParseHtmlDocument(Html)), Sheet(BuildDocumentStylesheet(Html, float(AWidth)))
  {
    Base.WidthPx = float(AWidth);
    Map.Build(Doc->Root(), Base, Sheet.get());
    std::vector<const THtmlNode*> stack{Doc->Root()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && !n->Attr(u"id").isEmpty()) ById.insert(n->Attr(u"id"), n);
      for (const auto& c : n->Children) stack.push_back(c.get());
    }
  }
  bool TryGetStyle(const THtmlNode* ANode, THtmlResolvedStyle& AStyle) { return ANode && Map.TryGetStyle(ANode, Base, AStyle); }

  QString Html;
  std::unique_ptr<THtmlDomDocument> Doc;
  std::unique_ptr<THtmlCssStylesheet> Sheet;
  THtmlResolvedStyle Base;
  THtmlComputedStyleMap Map;
  QMap<QString, const THtmlNode*> ById;
};

QMap<QString, QStringList> Ours(const QString& ABody, int AWidth)
{
  TOurPage page(ABody, AWidth);
  QMap<QString, QStringList> out;
  for (auto it = page.ById.cbegin(); it != page.ById.cend(); ++it) {
    THtmlResolvedStyle s;
    page.TryGetStyle(it.value(), s);
    out.insert(it.key(), HtmlComputedStyleValues(it.value(), s));
  }
  return out;
}

constexpr int kNarrowestWindow = 500;

// Each body (a page as TOurPage makes it) in a sandboxed srcdoc frame AWidth wide (no scripts run
// in them, as here), read by ADocScript through `doc` once all have loaded: its fvOut lines per
// frame. Empty without an answer.
std::vector<QStringList> ChromiumFrames(const QStringList& ABodies, const QString& ADocScript, int AWidth)
{
  QString frames;
  for (const QString& body : ABodies)
    frames += QStringLiteral("<iframe sandbox=\"allow-same-origin\" style=\"display:block;border:0;width:%1px;height:900px\" srcdoc=\"%2\"></iframe>")
                  .arg(AWidth)
                  .arg((QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>")).toHtmlEscaped());
  const QString script =
      QStringLiteral("window.addEventListener('load', () => { const all = [];"
                     " for (const f of document.querySelectorAll('iframe')) { fvOut = []; const doc = f.contentDocument;"
                     "  if (doc.defaultView.innerWidth !== %1) fvOut.push('frame width ' + doc.defaultView.innerWidth); else {").arg(AWidth) +
      ADocScript + QStringLiteral("} all.push(JSON.stringify(fvOut)); }"
                                  " document.getElementById('fvout').textContent = JSON.stringify(all); });");
  const QStringList answers = FvTestChromiumRun(frames, script, std::max(AWidth, kNarrowestWindow) + 20);
  std::vector<QStringList> out;
  for (const QString& frame : answers) {
    QStringList lines;
    for (const QJsonValue v : QJsonDocument::fromJson(frame.toUtf8()).array()) lines << v.toString();
    out.push_back(lines);
  }
  if (out.size() != size_t(ABodies.size())) out.clear();
  return out;
}

// Headless Chromium makes no window narrower than 500 pixels: a narrower page is read in a frame.
QStringList ChromiumAtWidth(const QString& ABody, const QString& ADocScript, int AWidth)
{
  if (AWidth >= kNarrowestWindow) return FvTestChromiumRun(ABody, QStringLiteral("const doc = document;") + ADocScript, AWidth);
  const std::vector<QStringList> frames = ChromiumFrames({ABody}, ADocScript, AWidth);
  return frames.empty() ? QStringList() : frames.front();
}

TEST(CssChromium, ComputedValuesEqualChromium)
{
  const QStringList properties = HtmlComputedStyleProperties();
  QString list;
  for (const QString& p : properties) list += "'" + p + "',";
  const QString script = "for (const e of doc.querySelectorAll('[id]')) { if (e.id === 'fvout') continue; const c = getComputedStyle(e);"
                         " fvOut.push([e.id, ...[" + list + "].map(p => c.getPropertyValue(p))].join('|')); }";
  std::map<QString, std::pair<int, int>> agreement;  // property → (same, all)
  int pages = 0;
  for (const TPage& page : kPages) {
    for (const int width : page.Widths) {
      const QStringList chromium = ChromiumAtWidth(QString::fromUtf8(page.Body), script, width);
      if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
      ++pages;
      const QMap<QString, QStringList> ours = Ours(QString::fromUtf8(page.Body), width);
      for (const QString& line : chromium) {
        const QStringList theirs = line.split(u'|');
        const QString id = theirs.value(0);
        ASSERT_TRUE(ours.contains(id)) << page.Name << ": " << id.toStdString();
        const QStringList mine = ours.value(id);
        for (qsizetype i = 0; i < properties.size(); ++i) {
          const bool same = mine.value(i) == theirs.value(i + 1);
          auto& a = agreement[properties[i]];
          a.second++;
          if (same) a.first++;
          if (!same && !kIntended.contains({id, properties[i]}))
            ADD_FAILURE() << page.Name << " @" << width << " #" << id.toStdString() << " " << properties[i].toStdString()
                          << ": ours " << mine.value(i).toStdString() << ", chromium " << theirs.value(i + 1).toStdString();
        }
      }
    }
  }
  QString summary = QStringLiteral("agreement over %1 page renderings:").arg(pages);
  for (const auto& [name, a] : agreement) summary += QStringLiteral(" %1 %2/%3").arg(name).arg(a.first).arg(a.second);
  std::printf("%s\n", qPrintable(summary));
}

// The body's margin attributes, and the width attributes of pictures, tables and cells in pixels
// and percentages, against getComputedStyle: each body is a frame of its own, the widths sit in a
// 400 px box with cells of no padding or spacing, so that Chromium's used widths are the declared
// ones. A percentage stays one in the style; it is taken of the row's reference width here.
TEST(CssChromium, BodyMarginAndWidthAttributesEqualChromium)
{
  // Rows where the engine reads the attribute its own way: body → reason.
  const std::map<QString, const char*> intendedBodies = {
      {"<body id=bd leftmargin=12 topmargin=0>", "leftmargin and topmargin set their own side only"},
      {"<body id=bd marginwidth=10 leftmargin=3 topmargin=7 marginheight=9>",
       "the one-side names come after marginwidth and marginheight, whatever the attribute order, and set their own side only"},
      {"<body id=bd rightmargin=4 bottommargin=6>", "rightmargin and bottommargin are read too"},
      {"<body id=bd marginwidth=15px marginheight=2.5>", "margin attributes are CSS lengths: a fraction is kept"},
      {"<body id=bd leftmargin=2em topmargin=5%>", "margin attributes are CSS lengths of 16 px to the em, and a percentage leaves the side"},
  };
  const QStringList bodies = {
      "<body id=bd marginwidth=20 marginheight=5>",
      "<body id=bd leftmargin=12 topmargin=0>",
      "<body id=bd marginwidth=10 leftmargin=3 topmargin=7 marginheight=9>",
      "<body id=bd rightmargin=4 bottommargin=6>",
      "<body id=bd marginwidth=15px marginheight=2.5>",
      "<body id=bd leftmargin=2em topmargin=5%>",
      "<body id=bd marginwidth=0 marginheight=0 style=\"margin-left: 30px\">",
      "<body id=bd marginwidth=abc marginheight=\"\">",
  };
  const QString docScript = QStringLiteral("const c = getComputedStyle(doc.body);"
                                           " fvOut.push(['bd', c.marginTop, c.marginRight, c.marginBottom, c.marginLeft].join('|'));");
  const std::vector<QStringList> chromium = ChromiumFrames(bodies, docScript, 800);
  if (chromium.empty()) FV_TEST_MISSING("chromium gave no answer");
  auto px = [](float AValue) { return QString::number(AValue, 'g', 6) + QStringLiteral("px"); };
  int intended = 0;
  for (qsizetype i = 0; i < bodies.size(); ++i) {
    TOurPage page(bodies[i] + "x", 800);
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value("bd"), s)) << bodies[i].toStdString();
    const QString ours = QStringList{"bd", px(s.MarginTop), px(s.MarginRight), px(s.MarginBottom), px(s.MarginLeft)}.join(u'|');
    const QString theirs = chromium[size_t(i)].value(0);
    if (const auto reason = intendedBodies.find(bodies[i]); reason != intendedBodies.end()) {
      ++intended;
      EXPECT_NE(ours.toStdString(), theirs.toStdString()) << bodies[i].toStdString() << ": agrees, no longer an intended row";
      std::printf("  intended: %s: ours %s, chromium %s (%s)\n", qPrintable(bodies[i]), qPrintable(ours), qPrintable(theirs), reason->second);
      continue;
    }
    EXPECT_EQ(ours.toStdString(), theirs.toStdString()) << bodies[i].toStdString();
  }
  EXPECT_EQ(intended, int(intendedBodies.size()));

  const char* const sized = R"HTML(<div style="width: 400px">
      <img id=w1 width=120 src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"><img id=w2 width="50%" src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7">
      <img id=w3 width="80px" src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"><img id=w4 width=" 60 " src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7">
      <img id=w5 width="33.5" src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7">
      <table id=w6 width=300 cellspacing=0 cellpadding=0><tr><td id=w7 width=100>a</td><td id=w8 width=200>b</td></tr></table>
      <table id=w9 width="50%" cellspacing=0 cellpadding=0><tr><td id=w10 width="25%">a</td><td id=w11 width="75%">b</td></tr></table>
      <table id=w12 width=250 cellspacing=0 cellpadding=0 style="width: 350px"><tr><td id=w13 width="40%" style="width: 70px">a</td><td>b</td></tr></table></div>)HTML";
  // id → the width a percentage is of (the box, or the cell's table).
  const std::map<QString, float> percentOf = {{"w2", 400}, {"w9", 400}, {"w10", 200}, {"w11", 200}};
  const QStringList widths = FvTestChromiumRun(QString::fromUtf8(sized),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=w]')) fvOut.push(e.id + '|' + getComputedStyle(e).width);"), 800);
  if (widths.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(sized), 800);
  for (const QString& line : widths) {
    const QString id = line.section(u'|', 0, 0);
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(id), s)) << id.toStdString();
    const float width = s.WidthPercent > 0 ? s.WidthPercent * percentOf.at(id) / 100 : s.WidthPx;
    EXPECT_EQ((id + u'|' + px(width)).toStdString(), line.toStdString());
  }
  EXPECT_EQ(widths.size(), 13);
}

// The other em readers (text-indent, letter-spacing, border-spacing, gaps) follow the element's
// final size, and rem the root's.
TEST(CssChromium, EmAndRemLengthsEqualChromium)
{
  const char* const body = R"HTML(<style>
      html { font-size: 10px } .a { text-indent: 2em; letter-spacing: 0.1em } .a { font-size: 30px }
      .t { border-spacing: 0.5em 1em; font-size: 20px } .g { display: flex; column-gap: 1em; row-gap: 0.5em; font-size: 24px }
      .r { padding: 2rem; margin: 1.5rem; font-size: 3rem; text-indent: 1rem } .m { letter-spacing: normal } .l { letter-spacing: 0.1em }
      </style>
      <div id=u1 class=a>x</div><table id=u2 class=t><tr><td>x</td></tr></table><div id=u3 class=g>x</div>
      <div id=u4 class=r>x</div><div id=u5 class=l style="font-size: 8px"><span id=u6 class=m>x</span><span id=u7>x</span></div>)HTML";
  const QStringList properties = {"text-indent", "letter-spacing", "border-spacing", "column-gap", "row-gap", "padding-top",
                                  "margin-left", "font-size"};
  QString list;
  for (const QString& p : properties) list += "'" + p + "',";
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      "for (const e of document.querySelectorAll('[id^=u]')) { const c = getComputedStyle(e); fvOut.push([e.id, ...[" + list +
          "].map(p => c.getPropertyValue(p))].join('|')); }", 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  auto px = [](float AValue) { return QString::number(AValue, 'g', 6) + QStringLiteral("px"); };
  int compared = 0;
  for (const QString& line : chromium) {
    const QStringList theirs = line.split(u'|');
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(theirs.value(0)), s)) << theirs.value(0).toStdString();
    const QStringList ours = {px(s.TextIndent), s.LetterSpacing == 0 ? QStringLiteral("normal") : px(s.LetterSpacing),
                              px(s.BorderSpacing) + u' ' + px(s.BorderSpacingVertical), s.FlexGap == 0 ? QStringLiteral("normal") : px(s.FlexGap),
                              s.GridRowGap == 0 ? QStringLiteral("normal") : px(s.GridRowGap), px(s.PaddingTop), px(s.MarginLeft), px(s.FontSize)};
    for (qsizetype i = 0; i < properties.size(); ++i) {
      QString t = theirs.value(i + 1);
      // Chromium writes equal spacings once.
      if (properties[i] == u"border-spacing" && !t.contains(u' ')) t += u' ' + t;
      EXPECT_EQ(ours[i], t) << theirs.value(0).toStdString() << " " << properties[i].toStdString();
      ++compared;
    }
  }
  EXPECT_EQ(compared, 7 * properties.size());

  // Sizes given in em and rem; Chromium's used sizes equal the declared ones here.
  const char* const sized = R"HTML(<style>html { font-size: 10px } .s { width: 10em; height: 2em } .s { font-size: 12px }</style>
      <div id=v1 class=s>x</div><div id=v2 style="width: 20rem; height: 3rem; font-size: 30px">x</div>
      <div id=v3 style="width: 5em; min-height: 4em; font-size: 5px">x</div>)HTML";
  const QStringList sizes = FvTestChromiumRun(QString::fromUtf8(sized),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=v]')) { const c = getComputedStyle(e);"
                     " fvOut.push([e.id, c.width, c.height].join('|')); }"), 800);
  if (sizes.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage sizedPage(QString::fromUtf8(sized), 800);
  for (const QString& line : sizes) {
    const QStringList theirs = line.split(u'|');
    THtmlResolvedStyle s;
    ASSERT_TRUE(sizedPage.TryGetStyle(sizedPage.ById.value(theirs.value(0)), s)) << theirs.value(0).toStdString();
    EXPECT_EQ(px(s.WidthPx), theirs.value(1)) << theirs.value(0).toStdString();
    EXPECT_EQ(px(std::max(s.HeightPx, s.MinHeightPx)), theirs.value(2)) << theirs.value(0).toStdString();
  }
  EXPECT_EQ(sizes.size(), 3);
}

// A percentage height is of the parent's content box: a border-box parent gives up its padding
// and its top and bottom borders (the python docs' Go button in its 30 px search box).
TEST(CssChromium, PercentHeightsEqualChromium)
{
  const char* const body = R"HTML(<style>.b { box-sizing: border-box; height: 30px; border: 1px solid #999 }
      .p { padding: 4px 0 2px } .t { border-top: 3px solid red; border-bottom: 0 } .c { height: 40px; padding: 5px }</style>
      <div class=b><input id=h1 type=submit value=Go style="height:100%"></div>
      <div class="b p"><div id=h2 style="height:50%"></div></div>
      <div class="b t"><div id=h3 style="height:100%"></div></div>
      <div class=c><div id=h4 style="height:100%"></div></div>)HTML";
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=h]')) fvOut.push(e.id + '|' + getComputedStyle(e).height);"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  for (const QString& line : chromium) {
    const QStringList theirs = line.split(u'|');
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(theirs.value(0)), s)) << theirs.value(0).toStdString();
    EXPECT_EQ(QString::number(s.HeightPx, 'g', 6) + QStringLiteral("px"), theirs.value(1)) << theirs.value(0).toStdString();
  }
  EXPECT_EQ(chromium.size(), 4);
}

// inset-inline-start and -end place a relative box from the side its final direction starts or
// ends at; getComputedStyle writes an auto side of a relative box as the other side negated.
TEST(CssChromium, InlineInsetsEqualChromium)
{
  const char* const body = R"HTML(<style>.r { direction: rtl } .s { inset-inline-start: 5px } .e { inset-inline-end: 7px }
      div { position: relative }</style>
      <div id=i1 class=s>x</div><div id=i2 class="s r">x</div><div id=i3 dir=rtl class=e>x</div>
      <div id=i4 dir=rtl style="inset-inline: 2px 9px">x</div><div dir=rtl><div id=i5 style="inset-inline-start: 4px">x</div></div>
      <div id=i6 class=r style="left: 3px; inset-inline-start: 6px">x</div><div id=i7 style="inset-inline: 1px 8px">x</div>)HTML";
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=i]')) { const c = getComputedStyle(e);"
                     " fvOut.push([e.id, c.left, c.right].join('|')); }"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  auto px = [](float AValue) { return QString::number(AValue, 'g', 6) + QStringLiteral("px"); };
  for (const QString& line : chromium) {
    const QStringList theirs = line.split(u'|');
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(theirs.value(0)), s)) << theirs.value(0).toStdString();
    const QString left = s.HasPositionLeft ? px(s.PositionLeftPx) : s.HasPositionRight ? px(-s.PositionRightPx) : QStringLiteral("0px");
    const QString right = s.HasPositionRight ? px(s.PositionRightPx) : s.HasPositionLeft ? px(-s.PositionLeftPx) : QStringLiteral("0px");
    EXPECT_EQ(left, theirs.value(1)) << theirs.value(0).toStdString() << " left";
    EXPECT_EQ(right, theirs.value(2)) << theirs.value(0).toStdString() << " right";
  }
  EXPECT_EQ(chromium.size(), 7);
}

// Code-like elements take a monospaced face as in every browser, and a rule or an inherited
// family still decides over the tag.
TEST(CssChromium, MonospaceTagsEqualChromium)
{
  const char* const body = R"HTML(<style>.own { font-family: Arial }</style>
      <pre id=m1>x</pre><p><code id=m2>x</code> <kbd id=m3>x</kbd> <samp id=m4>x</samp> <tt id=m5>x</tt>
      <span id=m6>x</span> <var id=m7>x</var></p><pre id=m8 class=own>x</pre><code id=m9 style="font-family: serif">x</code>
      <pre><span id=m10>x</span></pre><div style="font-family: monospace"><span id=m11>x</span></div>)HTML";
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=m]')) fvOut.push(e.id + '|' + getComputedStyle(e).fontFamily);"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  int compared = 0;
  for (const QString& line : chromium) {
    const QString id = line.section(u'|', 0, 0);
    const bool theirs = line.section(u'|', 1) == u"monospace";
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(id), s)) << id.toStdString();
    EXPECT_EQ(s.FontFamily == u"monospace", theirs) << id.toStdString() << ": ours " << s.FontFamily.toStdString()
                                                    << ", chromium " << line.section(u'|', 1).toStdString();
    ++compared;
  }
  EXPECT_EQ(compared, 11);
}

// A table's rules collapse its borders whatever they name, and its bordercolor draws the table's
// and its cells' borders solid in that colour: border-collapse, and each side's style, width and
// (for solid sides) colour of the tables and cells equal getComputedStyle. A hidden table border
// (rules without a border attribute) is not modelled in the style (the layout drops the edge
// cells' outer borders): it counts as none here.
TEST(CssChromium, TableRulesAndBorderColorEqualChromium)
{
  const char* const body = R"HTML(<div style="color: rgb(51, 51, 51)">
      <table id=t1 rules=all border=2><tr><td id=t1a>A</td><td id=t1b>B</td></tr></table>
      <table id=t2 rules=all><tr><td id=t2a>A</td></tr></table>
      <table id=t3 border=3 bordercolor=red><tr><td id=t3a>A</td></tr></table>
      <table id=t4 bordercolor="#00f"><tr><td id=t4a>A</td></tr></table>
      <table id=t5 rules=rows border=1 bordercolor=green><tr><td id=t5a>A</td></tr></table>
      <table id=t6 rules=cols border=4 cellspacing=5><tr><td id=t6a>A</td></tr></table>
      <table id=t7 rules=none border=2><tr><td id=t7a>A</td></tr></table>
      <table id=t8 rules=all border=1 style="border-collapse: separate"><tr><td id=t8a>A</td></tr></table>
      <table id=t9 border=1 bordercolor=red style="border-collapse: collapse"><tr><td id=t9a>A</td></tr></table>
      <table id=t10 rules=all bordercolor=blue border=1><tr><td id=t10a style="border-color: rgb(0, 128, 0)">A</td></tr></table>
      </div>)HTML";
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=t]')) { const c = getComputedStyle(e); const f = [e.id, c.borderCollapse];"
                     " for (const s of ['top', 'right', 'bottom', 'left']) f.push(c.getPropertyValue('border-' + s + '-style'),"
                     " c.getPropertyValue('border-' + s + '-width'), c.getPropertyValue('border-' + s + '-color'));"
                     " fvOut.push(f.join('|')); }"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  const auto colour = [](TAlphaColor C) {
    return QStringLiteral("rgb(%1, %2, %3)").arg((C >> 16) & 0xFF).arg((C >> 8) & 0xFF).arg(C & 0xFF);
  };
  int compared = 0;
  for (const QString& line : chromium) {
    const QStringList theirs = line.split(u'|');
    ASSERT_EQ(theirs.size(), 14) << line.toStdString();
    const std::string id = theirs[0].toStdString();
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(theirs[0]), s)) << id;
    // The cells' value is the table's in the layout: only the table's own is compared.
    if (page.ById.value(theirs[0])->TagName.compare(u"table", Qt::CaseInsensitive) == 0) {
      EXPECT_EQ(s.BorderCollapse ? "collapse" : "separate", theirs[1].toStdString()) << id;
    }
    const THtmlBorderEdge sides[] = {hbeTop, hbeRight, hbeBottom, hbeLeft};
    for (int i = 0; i < 4; ++i) {
      const THtmlBorderEdge e = sides[i];
      const float width = s.BorderSideWidths[e] > 0 ? s.BorderSideWidths[e] : s.BorderWidth;
      const bool shown = s.BorderEdges.Has(e) && width > 0;
      const QString style = !shown                       ? QStringLiteral("none")
                            : s.BorderInsetEdges.Has(e)  ? QStringLiteral("inset")
                            : s.BorderOutsetEdges.Has(e) ? QStringLiteral("outset")
                                                         : QStringLiteral("solid");
      const QString chromeStyle = theirs[2 + 3 * i] == u"hidden" ? QStringLiteral("none") : theirs[2 + 3 * i];
      EXPECT_EQ(style.toStdString(), chromeStyle.toStdString()) << id << " side " << i;
      EXPECT_EQ((shown ? QString::number(width) + QStringLiteral("px") : QStringLiteral("0px")).toStdString(),
                theirs[3 + 3 * i].toStdString())
          << id << " side " << i;
      const TAlphaColor c = s.BorderSideColors[e] != 0 ? s.BorderSideColors[e] : s.BorderColor;
      if (style == u"solid") {
        EXPECT_EQ(colour(c).toStdString(), theirs[4 + 3 * i].toStdString()) << id << " side " << i;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 4 * 21);
}

// Text in the bare generic monospace scales down to its own keyword sizes (medium 13 px) unless
// an absolute length set its size somewhere up the tree; em lengths follow the scaled size.
TEST(CssChromium, MonospaceFontSizesEqualChromium)
{
  const char* const body = R"HTML(<p><code id=f1>x</code> <code id=f2 style="font-size: 0.9em">x</code>
      <code id=f3 style="font-size: small">x</code> <code id=f4 style="font-size: large">x</code>
      <code id=f5 style="font-size: 20px">x</code> <code id=f6 style="font-size: larger">x</code>
      <code id=f7 style="font-size: 80%">x</code> <code id=f8 style="font-size: 1rem">x</code>
      <code><span id=f9 style="font-family: serif">x</span></code> <code><span id=f10 style="font-size: 2em">x</span></code>
      <code><span id=f11 style="font-size: small">x</span></code> <span style="font-size: small"><code id=f12>x</code></span>
      <span id=f13 style="font-family: monospace, monospace">x</span> <span id=f14 style="font-family: 'Courier New', monospace">x</span>
      <code id=f15 style="display: inline-block; padding-left: 1em">x</code> <span id=f16 style="font: 12px monospace">x</span>
      <span id=f17 style="font: small monospace">x</span></p>
      <h1><code id=f18>x</code></h1><div style="font-size: 2em"><code id=f19>x</code></div>
      <div style="font-size: 20px"><code id=f20>x</code><code id=f21 style="font-size: 0.9em">x</code>
      <span style="font-size: 1.5em"><code id=f22>x</code></span></div><pre id=f23>x</pre>)HTML";
  // id, font size, padding-left, margin-top as Chromium computes them.
  const QStringList figures = {
      "f1|13px|0px|0px",   "f2|11.7px|0px|0px", "f3|12px|0px|0px",  "f4|16px|0px|0px",  "f5|20px|0px|0px",  "f6|15.6px|0px|0px",
      "f7|10.4px|0px|0px", "f8|16px|0px|0px",   "f9|16px|0px|0px",  "f10|26px|0px|0px", "f11|12px|0px|0px", "f12|12px|0px|0px",
      "f13|16px|0px|0px",  "f14|16px|0px|0px",  "f15|13px|13px|0px", "f16|12px|0px|0px", "f17|12px|0px|0px", "f18|26px|0px|0px",
      "f19|26px|0px|0px",  "f20|20px|0px|0px",  "f21|18px|0px|0px", "f22|30px|0px|0px", "f23|13px|0px|13px"};
  TOurPage page(QString::fromUtf8(body), 800);
  auto px = [](float AValue) { return QString::number(AValue, 'g', 6) + QStringLiteral("px"); };
  for (const QString& line : figures) {
    const QStringList theirs = line.split(u'|');
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(theirs.value(0)), s)) << theirs.value(0).toStdString();
    EXPECT_EQ(QStringList({theirs.value(0), px(s.FontSize), px(s.PaddingLeft), px(s.MarginTop)}).join(u'|').toStdString(),
              line.toStdString());
  }
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=f]')) { const c = getComputedStyle(e);"
                     " fvOut.push([e.id, c.fontSize, c.paddingLeft, c.marginTop].join('|')); }"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  EXPECT_EQ(chromium.join(u' ').toStdString(), figures.join(u' ').toStdString());
}

// The old font element's size names a keyword ("+1" and "-1" count from 3, the result held to 1..7,
// digits after the sign read up to the first other character), which the bare monospace face
// takes on its own smaller scale, as does font-size: initial (medium) under it. Quirks mode has
// that scale's quirks column and starts a table's size over; standards mode lets it inherit.
TEST(CssChromium, LegacyAndInitialFontSizesEqualChromium)
{
  const char* const body = R"HTML(<font id=s1 size=1>x</font><font id=s2 size=2>x</font><font id=s3 size=3>x</font>
      <font id=s4 size=4>x</font><font id=s5 size=5>x</font><font id=s6 size=6>x</font><font id=s7 size=7>x</font>
      <font id=s8 size=+1>x</font><font id=s9 size=-1>x</font><font id=s10 size=+4>x</font><font id=s11 size=-3>x</font>
      <font id=s12 size=0>x</font><font id=s13 size=8>x</font><font id=s14 size=x>x</font><font id=s15 size=" 5">x</font>
      <font id=s16 size=2.7>x</font><font id=s17 size=+0>x</font><font id=s18 size=6 style="font-size: 12px">x</font>
      <div style="font-family: monospace"><font id=m1 size=1>x</font><font id=m2 size=2>x</font><font id=m3 size=3>x</font>
      <font id=m4 size=5>x</font><font id=m5 size=7>x</font><span id=m6 style="font-size: initial">x</span>
      <div id=m7 style="font-size: initial">x</div><span style="font-family: serif"><span id=m8 style="font-size: initial">x</span></span></div>
      <div style="font-family: monospace; font-size: 20px"><span id=m9 style="font-size: initial">x</span></div>
      <font size=5><code id=m10>x</code></font><font size=1><code id=m11>x</code></font><tt><font id=m12 size=2>x</font></tt>
      <font size=7><span id=m13 style="font-family: monospace">x</span></font><font id=m14 size=4><span id=m15 style="font-size: 0.5em">x</span></font>
      <font size=5><table><tr><td id=m16>x</td></tr></table></font>)HTML";
  // id, font size in standards mode, in quirks mode, as Chromium computes them.
  const QStringList figures = {
      "s1|10px|10px", "s2|13px|13px", "s3|16px|16px", "s4|18px|18px", "s5|24px|24px", "s6|32px|32px", "s7|48px|48px",
      "s8|18px|18px", "s9|13px|13px", "s10|48px|48px", "s11|10px|10px", "s12|10px|10px", "s13|48px|48px", "s14|16px|16px",
      "s15|24px|24px", "s16|13px|13px", "s17|16px|16px", "s18|12px|12px", "m1|10px|9px", "m2|12px|10px", "m3|13px|13px",
      "m4|20px|20px", "m5|39px|40px", "m6|13px|13px", "m7|13px|13px", "m8|16px|16px", "m9|13px|13px", "m10|20px|20px",
      "m11|10px|9px", "m12|12px|10px", "m13|39px|40px", "m14|18px|18px", "m15|9px|9px", "m16|24px|16px"};
  auto px = [](float AValue) { return QString::number(AValue, 'g', 6) + QStringLiteral("px"); };
  for (const bool quirks : {false, true}) {
    TOurPage page(QString::fromUtf8(body), 800, quirks);
    for (const QString& line : figures) {
      const QStringList theirs = line.split(u'|');
      THtmlResolvedStyle s;
      ASSERT_TRUE(page.TryGetStyle(page.ById.value(theirs.value(0)), s)) << theirs.value(0).toStdString();
      EXPECT_EQ(px(s.FontSize).toStdString(), theirs.value(quirks ? 2 : 1).toStdString())
          << theirs.value(0).toStdString() << (quirks ? " in quirks mode" : "");
    }
  }
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=s], [id^=m]')) fvOut.push(e.id + '|' + getComputedStyle(e).fontSize);"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  QStringList standards;
  for (const QString& line : figures) standards << line.section(u'|', 0, 1);
  EXPECT_EQ(chromium.join(u' ').toStdString(), standards.join(u' ').toStdString());
}

// A percentage or em line height follows the element's font size after every rule, and children
// inherit the computed length; a plain number is multiplied again by each child's size.
TEST(CssChromium, LineHeightsEqualChromium)
{
  const char* const body = R"HTML(<style>
      .a { line-height: 130% } .a { font-size: 34px } .b { font-size: 34px } .b { line-height: 130% }
      .c { line-height: 1.5em } .c { font-size: 20px } .d { line-height: 200% } .d { font-size: 1.25em }
      .e { line-height: 150% !important } .e { font-size: 20px } .f { font: 12px/150% serif } .f { font-size: 20px }
      .g { line-height: 18px } .g { font-size: 30px } .h { line-height: 150% } .h { line-height: normal } .h { font-size: 20px }
      .p { line-height: 150% } .q { line-height: 1.5em } .r { line-height: 1.5 } .p, .q, .r { font-size: 20px }
      .p span, .q span, .r span { font-size: 40px } .s { line-height: inherit; font-size: 8px } .t { font-size: 20px }
      .v { line-height: 200% } .v { line-height: inherit; font-size: 40px } .w { line-height: 150% } .w { line-height: initial }
      </style>
      <div id=lh1 class=a>x</div><div id=lh2 class=b>x</div><div id=lh3 class=c>x</div><div id=lh4 class=d>x</div>
      <div id=lh5 class=e>x</div><div id=lh6 class=f>x</div><div id=lh7 class=g>x</div><div id=lh8 class=h>x</div>
      <div id=lh9 class=p><span id=lh10>x</span></div><div id=lh11 class=q><span id=lh12>x</span></div>
      <div id=lh13 class=r><span id=lh14>x</span></div><div id=lh15 class=p><p><span id=lh16 class=s>x</span></p></div>
      <div id=lh17 class=t style="line-height: 120%">x</div><div id=lh18 style="line-height: 2em; font-size: 9px">x</div>
      <div id=lh19 class=c style="font-size: 10px"><span id=lh20 style="font-size: 30px">x</span></div>
      <div class=p><span id=lh21 class=v>x</span></div><div id=lh22 class="w t">x</div>)HTML";
  const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(body),
      QStringLiteral("for (const e of document.querySelectorAll('[id^=lh]')) fvOut.push(e.id + '|' + getComputedStyle(e).lineHeight);"), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  int compared = 0;
  for (const QString& line : chromium) {
    const QString id = line.section(u'|', 0, 0), theirs = line.section(u'|', 1);
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(id), s)) << id.toStdString();
    if (theirs == u"normal") {
      EXPECT_EQ(s.LineHeight, 0) << id.toStdString();
    } else {
      ASSERT_TRUE(theirs.endsWith(u"px")) << id.toStdString() << ": " << theirs.toStdString();
      EXPECT_NEAR(s.LineHeight, theirs.chopped(2).toDouble(), 0.01) << id.toStdString();
    }
    ++compared;
  }
  EXPECT_EQ(compared, 22);
}

}  // namespace

// Form controls at the user-agent defaults: the developer command's values and the width and
// height getComputedStyle gives (a button's and a select's of its border box, the others' of
// the content box), within half a pixel. Agreement per property is printed; every row outside
// kIntendedControls must agree.
TEST(CssChromium, FormControlDefaultsEqualChromium)
{
  const char* const body = R"HTML(<input id=text><input id=size5 size=5><input id=pw type=password><input id=email type=email>
      <input id=num type=number><input id=cb type=checkbox><input id=rb type=radio><select id=drop><option>One</option></select>
      <select id=list size=4><option>a</option></select><button id=btn>Go</button><input id=sub type=submit>
      <input id=but type=button value=Go><input id=rst type=reset><textarea id=ta></textarea><textarea id=ta2 cols=10 rows=2></textarea>
      <input id=rng type=range><input id=col type=color><input id=file type=file>)HTML";
  // (id, property) → reason.
  const char* const kStartIsLeft = "a control's text starts at the left: the engine writes left, a browser start";
  const char* const kOwnLine = "no height: the layout gives the field its face's normal line";
  const char* const kByContent = "sized by its label: the layout measures it";
  const char* const kPreserved = "the control lays out its own text (a textarea's keeps its spaces and line breaks), not through white-space";
  const char* const kLabelSpaces = "an input button's label is laid out by the control, not through white-space; runs of spaces in it collapse";
  const char* const kWhiteField = "the white field browsers paint over the computed colour of their native look";
  const std::map<std::pair<QString, QString>, const char*> kIntendedControls = {
      {{"text", "text-align"}, kStartIsLeft}, {{"size5", "text-align"}, kStartIsLeft}, {{"pw", "text-align"}, kStartIsLeft},
      {{"email", "text-align"}, kStartIsLeft}, {{"num", "text-align"}, kStartIsLeft}, {{"cb", "text-align"}, kStartIsLeft},
      {{"rb", "text-align"}, kStartIsLeft}, {{"drop", "text-align"}, kStartIsLeft}, {{"list", "text-align"}, kStartIsLeft},
      {{"ta", "text-align"}, kStartIsLeft}, {{"ta2", "text-align"}, kStartIsLeft}, {{"rng", "text-align"}, kStartIsLeft},
      {{"col", "text-align"}, kStartIsLeft}, {{"file", "text-align"}, kStartIsLeft},
      {{"text", "height"}, kOwnLine}, {{"size5", "height"}, kOwnLine}, {{"pw", "height"}, kOwnLine}, {{"email", "height"}, kOwnLine},
      {{"num", "height"}, kOwnLine},
      {{"btn", "width"}, kByContent}, {{"btn", "height"}, kByContent}, {{"sub", "width"}, kByContent}, {{"sub", "height"}, kByContent},
      {{"but", "width"}, kByContent}, {{"but", "height"}, kByContent}, {{"rst", "width"}, kByContent}, {{"rst", "height"}, kByContent},
      {{"drop", "white-space"}, kPreserved}, {{"list", "white-space"}, kPreserved}, {{"sub", "white-space"}, kLabelSpaces},
      {{"but", "white-space"}, kLabelSpaces}, {{"rst", "white-space"}, kLabelSpaces}, {{"ta", "white-space"}, kPreserved},
      {{"ta2", "white-space"}, kPreserved}, {{"file", "white-space"}, kPreserved},
      {{"cb", "background-color"}, kWhiteField}, {{"rb", "background-color"}, kWhiteField},
      {{"drop", "background-color"}, kWhiteField}, {{"col", "background-color"}, kWhiteField},
      {{"drop", "width"}, "without the viewer's text measure a drop-down is as wide as its longest option's character estimate"},
      {{"list", "width"}, "a list box keeps the character estimate, at least 30 px"},
      {{"file", "width"}, "a file chooser keeps one width for its button and its caption"},
      {{"rng", "color"}, "the slider is drawn in the engine's own colours"},
  };
  QStringList properties = HtmlComputedStyleProperties();
  properties << "width" << "height";
  QString list;
  for (const QString& p : properties) list += "'" + p + "',";
  const QStringList chromium = FvTestChromiumRun(
      QString::fromUtf8(body), "for (const e of document.querySelectorAll('[id]')) { if (e.id === 'fvout') continue; const c = getComputedStyle(e);"
                               " fvOut.push([e.id, ...[" + list + "].map(p => c.getPropertyValue(p))].join('|')); }", 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  TOurPage page(QString::fromUtf8(body), 800);
  std::map<QString, std::pair<int, int>> agreement;  // property → (same, all)
  for (const QString& line : chromium) {
    const QStringList theirs = line.split(u'|');
    const QString id = theirs.value(0);
    THtmlResolvedStyle s;
    ASSERT_TRUE(page.TryGetStyle(page.ById.value(id), s)) << id.toStdString();
    QStringList mine = HtmlComputedStyleValues(page.ById.value(id), s);
    mine << QString::number(s.WidthPx, 'g', 6) + QStringLiteral("px") << QString::number(s.HeightPx, 'g', 6) + QStringLiteral("px");
    for (qsizetype i = 0; i < properties.size(); ++i) {
      const QString a = mine.value(i), b = theirs.value(i + 1);
      const bool same = a == b || (a.endsWith(u"px") && b.endsWith(u"px") && std::fabs(a.chopped(2).toDouble() - b.chopped(2).toDouble()) <= 0.5);
      auto& n = agreement[properties[i]];
      ++n.second;
      n.first += same;
      const auto reason = kIntendedControls.find({id, properties[i]});
      if (reason != kIntendedControls.end())
        std::printf("  intended: #%s %s: ours %s, chromium %s (%s)\n", qPrintable(id), qPrintable(properties[i]), qPrintable(a), qPrintable(b),
                    reason->second);
      else if (!same)
        ADD_FAILURE() << "#" << id.toStdString() << " " << properties[i].toStdString() << ": ours " << a.toStdString() << ", chromium "
                      << b.toStdString();
    }
  }
  QString summary = QStringLiteral("form controls:");
  for (const auto& [name, n] : agreement) summary += QStringLiteral(" %1 %2/%3").arg(name).arg(n.first).arg(n.second);
  std::printf("%s\n", qPrintable(summary));
}
