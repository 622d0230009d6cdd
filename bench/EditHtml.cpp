// deps: fv_html_dom Qt6::Core
// Editing a generated document of about 200 KB (2,000 paragraphs, some with inline markup) in the
// editing model against Chromium's contenteditable on the same document, each best of three:
// - typing: 2,000 characters one at a time at the end of the 1,000th text, a paragraph break
//   every 80 (ReplaceEditorRangeById with a caret range, InsertParagraphBreakById), ToHtml after
//   every step; Chromium: execCommand('insertText') and execCommand('insertParagraph') at the
//   same place, timed in the page;
// - bold: 1,000 ranges, each inside another text, made bold (ApplyInlineFormatById); Chromium:
//   the same ranges selected and execCommand('bold').
// A run whose edits do not all succeed (ours) or do not leave the expected text (Chromium) ends
// the program with exit code 1. Prints "typing bold chromium-typing chromium-bold
// typing-without-tohtml" in seconds (Chromium's 0 when it cannot run).

#include "bench/FvBenchHtml.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorInline.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kTyped = 2000;
constexpr int kBreakEvery = 80;
constexpr int kTypingText = 1000;
constexpr int kBoldRanges = 1000;

QString MakeDocument()
{
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                                       "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "magna"};
  QString Body;
  unsigned Seed = 12345;
  for (int P = 0; P < 2000; ++P) {
    QString Text;
    while (Text.size() < 90) {
      Seed = Seed * 1103515245u + 12345u;
      Text += QLatin1String(kWords[(Seed >> 16) % 16]) + u' ';
    }
    Text.chop(1);  // no trailing blank, which Chromium's caret would step over
    Body += P % 10 == 5 ? QStringLiteral("<p>%1 <i>emphasis</i> tail</p>").arg(Text) : QStringLiteral("<p>%1</p>").arg(Text);
  }
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body contenteditable=\"true\">") +
         Body + QStringLiteral("</body></html>");
}

// The non-empty text nodes in document order.
std::vector<THtmlNode*> Texts(const THtmlDomDocument& ADoc)
{
  std::vector<THtmlNode*> Out;
  for (THtmlNode* N : EditableTextNodes(ADoc))
    if (!N->Text.isEmpty()) Out.push_back(N);
  return Out;
}

// The targets of the bold ranges: every second text long enough.
std::vector<THtmlNode*> BoldTargets(const THtmlDomDocument& ADoc)
{
  std::vector<THtmlNode*> Out;
  const std::vector<THtmlNode*> All = Texts(ADoc);
  for (size_t I = 0; I < All.size() && Out.size() < size_t(kBoldRanges); I += 2)
    if (All[I]->Text.size() >= 20) Out.push_back(All[I]);
  return Out;
}

bool Failed = false;

// Returns the summed lengths of the serialisations, so that none is optimised away.
size_t Type(const QString& AHtml, bool AToHtml)
{
  const auto Doc = THtmlDomDocument::Parse(AHtml);
  THtmlNode* Caret = Texts(*Doc)[kTypingText];
  int Offset = int(Caret->Text.size());
  size_t Total = 0;
  for (int I = 0; I < kTyped; ++I) {
    const uint64_t Id = Caret->NodeId;
    const bool Ok = I % kBreakEvery == kBreakEvery - 1
                        ? InsertParagraphBreakById(*Doc, Id, Offset, Id, Offset, Caret, Offset)
                        : ReplaceEditorRangeById(*Doc, Id, Offset, Id, Offset, QStringLiteral("x"), Caret, Offset);
    if (!Ok || !Caret) {
      std::fprintf(stderr, "typing step %d failed\n", I);
      Failed = true;
      return Total;
    }
    if (AToHtml) Total += size_t(Doc->ToHtml().size());
  }
  return Total;
}

size_t Bold(const QString& AHtml)
{
  const auto Doc = THtmlDomDocument::Parse(AHtml);
  std::vector<std::pair<uint64_t, int>> Ranges;
  for (const THtmlNode* N : BoldTargets(*Doc)) Ranges.push_back({N->NodeId, int(N->Text.size())});
  size_t Done = 0;
  for (const auto& [Id, Length] : Ranges) {
    THtmlNode *S = nullptr, *E = nullptr;
    int SO = 0, EO = 0;
    if (ApplyInlineFormatById(*Doc, Id, 3, Id, Length - 3, heifBold, true, S, SO, E, EO)) ++Done;
  }
  if (Done != Ranges.size() || Ranges.size() != size_t(kBoldRanges)) {
    std::fprintf(stderr, "bold: %zu of %zu ranges\n", Done, Ranges.size());
    Failed = true;
  }
  return Done;
}

// The frame script's shared part: `texts()` lists the non-empty text nodes of the body, `reset()`
// puts the original body back.
const QString kChromiumCommon = QStringLiteral(
    "const original = d.body.innerHTML; const sel = d.getSelection();"
    " const texts = () => { const w = d.createTreeWalker(d.body, NodeFilter.SHOW_TEXT); const a = []; let n;"
    " while ((n = w.nextNode())) if (n.data.length) a.push(n); return a; };"
    " const reset = () => { d.body.innerHTML = original; d.body.focus(); };"
    " let best = 1e30; let ok = true;");

double ChromiumTyping(const QString& AHtml)
{
  return FvBenchChromiumSeconds(
      {AHtml}, 1024,
      kChromiumCommon +
          QStringLiteral(" const before = d.body.textContent.length;"
                         " for (let k = 0; k < 3; ++k) { reset(); const t = texts()[%1]; sel.collapse(t, t.data.length);"
                         "  const t0 = performance.now();"
                         "  for (let i = 0; i < %2; ++i) { if (i % %3 === %3 - 1) d.execCommand('insertParagraph');"
                         "   else d.execCommand('insertText', false, 'x'); }"
                         "  best = Math.min(best, performance.now() - t0);"
                         "  ok = ok && d.body.textContent.length === before + %2 - Math.floor(%2 / %3); }"
                         " total += ok ? best / 1000 : -1e9;")
              .arg(kTypingText)
              .arg(kTyped)
              .arg(kBreakEvery));
}

double ChromiumBold(const QString& AHtml)
{
  return FvBenchChromiumSeconds(
      {AHtml}, 1024,
      kChromiumCommon +
          QStringLiteral(" for (let k = 0; k < 3; ++k) { reset(); const all = texts(); const targets = [];"
                         "  for (let i = 0; i < all.length && targets.length < %1; i += 2)"
                         "   if (all[i].data.length >= 20) targets.push([all[i], all[i].data.length]);"
                         "  const t0 = performance.now();"
                         "  for (const [t, n] of targets) { const r = d.createRange(); r.setStart(t, 3); r.setEnd(t, n - 3);"
                         "   sel.removeAllRanges(); sel.addRange(r); d.execCommand('bold'); }"
                         "  best = Math.min(best, performance.now() - t0);"
                         "  ok = ok && targets.length === %1 && d.body.querySelectorAll('b,strong,[style*=bold]').length >= %1; }"
                         " total += ok ? best / 1000 : -1e9;")
              .arg(kBoldRanges));
}

}  // namespace

int main()
{
  const QString Html = MakeDocument();
  size_t Sink = 0;
  const double Typing = FvBenchBestOfThree([&](int) { Sink += Type(Html, true); });
  const double TypingBare = FvBenchBestOfThree([&](int) { Sink += Type(Html, false); });
  const double Bolding = FvBenchBestOfThree([&](int) { Sink += Bold(Html); });
  const double ChromeTyping = ChromiumTyping(Html);
  const double ChromeBold = ChromiumBold(Html);
  if (Failed || Sink == 0 || ChromeTyping < 0 || ChromeBold < 0) {
    std::fprintf(stderr, "edits failed (ours %d, chromium typing %g, bold %g)\n", int(Failed), ChromeTyping, ChromeBold);
    return 1;
  }
  std::printf("%.4f %.4f %.4f %.4f %.4f\n", Typing, Bolding, ChromeTyping, ChromeBold, TypingBare);
  return 0;
}
