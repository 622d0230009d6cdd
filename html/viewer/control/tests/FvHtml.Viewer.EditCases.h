#pragma once
// The key cases of the editing tests: a small document, a key script (FvEditRunScript), the text
// the viewer then shows and, where it matters, a piece of the host's HTML. The same cases run
// against Chromium's contenteditable in the oracle test. Header-only; test code.
#include <QString>

inline const char* const kFvEditStyle = "<style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}</style>";

inline QString FvEditDoc(const char* ABody) { return QString::fromUtf8(kFvEditStyle) + QString::fromUtf8(ABody); }

struct TFvEditKeyCase {
  const char* Name;
  const char* Body;
  const char* Script;
  const char* Expected;       // the shown text, lines joined by "\n"
  const char* HtmlContains;   // null: not checked
  // Null: Chromium's contenteditable, given the same keys, shows the same text. Otherwise why it
  // differs (an intended difference; "-" when Chromium cannot take the case at all).
  const char* ChromiumDiffers = nullptr;
};

inline const TFvEditKeyCase kFvEditKeyCases[] = {
    {"TypeAtStart", "<p>world</p>", "Hello ", "Hello world", nullptr},
    {"EndThenType", "<p>abc</p><p>def</p>", "{End}X", "abcX\ndef", nullptr},
    {"ArrowsThenBackspace", "<p>abcd</p>", "{Right}{Right}{BS}", "acd", nullptr},
    {"ArrowThenDelete", "<p>abcd</p>", "{Right}{Del}", "acd", nullptr},
    {"EnterSplitsParagraph", "<p>abcd</p>", "{Right}{Right}{Enter}X", "ab\nXcd", "</p><p"},
    {"ShiftEnterBreaksLine", "<p>abcd</p>", "{Right}{Right}{ShiftEnter}X", "ab\nXcd", "<br"},
    {"WordRight", "<p>one two three</p>", "{CtrlRight}X", "one Xtwo three", nullptr,
     "Ctrl+Right goes to the start of the next word; Chromium on Linux stops at the end of this one"},
    {"WordLeftFromEnd", "<p>one two three</p>", "{End}{CtrlLeft}X", "one two Xthree", nullptr},
    {"DocumentEnd", "<p>a</p><p>b</p>", "{CtrlEnd}Z", "a\nbZ", nullptr},
    {"DocumentStartAfterEnd", "<p>a</p><p>b</p>", "{CtrlEnd}{CtrlHome}Z", "Za\nb", nullptr},
    {"DownKeepsColumn", "<p>abc</p><p>def</p>", "{Right}{Down}X", "abc\ndXef", nullptr},
    {"UpFromSecondLine", "<p>abc</p><p>def</p>", "{Down}{End}{Up}X", "abcX\ndef", nullptr},
    {"HomeAfterEnd", "<p>abc</p>", "{End}{Home}X", "Xabc", nullptr},
    {"LeftAtLineStartGoesUp", "<p>ab</p><p>cd</p>", "{Down}{Home}{Left}X", "abX\ncd", nullptr},
    {"BackspaceJoinsParagraphs", "<p>ab</p><p>cd</p>", "{Down}{Home}{BS}", "abcd", nullptr},
    {"DeleteJoinsParagraphs", "<p>ab</p><p>cd</p>", "{End}{Del}", "abcd", nullptr},
    {"ShiftSelectionReplaced", "<p>abcd</p>", "{ShiftRight}{ShiftRight}X", "Xcd", nullptr},
    {"ShiftDownSelectsToSameColumn", "<p>abc</p><p>def</p>", "{Right}{Right}{ShiftDown}X", "abXf", nullptr},
    {"BackspaceDeletesSelection", "<p>abcd</p>", "{Right}{ShiftEnd}{BS}", "a", nullptr},
    {"CtrlBackspaceDeletesWord", "<p>one two</p>", "{End}{CtrlBS}", "one", nullptr},
    // Backward is towards the text's start in both directions of writing.
    {"CtrlBackspaceRightToLeft", "<p dir='rtl'>\xD7\x90\xD7\x91 \xD7\x92\xD7\x93</p>", "{CtrlEnd}{CtrlBS}",
     "\xD7\x90\xD7\x91", nullptr},
    {"EmojiIsOneCluster", "<p>a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b</p>", "{Right}{Right}{BS}", "ab", nullptr},
    {"EmojiTypedWhole", "<p>ab</p>", "{Right}\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80" "b", nullptr},
    {"RightToLeftLeftMovesForward", "<p dir='rtl'>\xD7\x90\xD7\x91\xD7\x92</p>", "{Left}X",
     "\xD7\x90X\xD7\x91\xD7\x92", nullptr},
    {"PlaceholderTakesText", "<p></p>", "xy", "xy", nullptr},
    // Down from a line start passes the next item's marker (no source position) to its text.
    {"DownOntoListItem", "<ul><li>ab</li><li>cd</li></ul>", "{Down}X", "ab\nXcd", nullptr},
    {"TabInListIndents", "<ul><li>a</li><li>b</li></ul>", "{Down}{End}{Tab}X", "a\nbX", "<li>a<ul><li>bX",
     "Chromium's contenteditable leaves Tab to focus navigation"},
    {"ShiftTabOutdents", "<ul><li>a<ul><li>b</li></ul></li></ul>", "{Down}{End}{ShiftTab}X", "a\nbX", "</li><li>bX"},
    {"TabInTableGoesToNextCell", "<table><tr><td>a</td><td>b</td></tr></table>", "{Tab}X", "aXb", nullptr, "Chromium's contenteditable leaves Tab to focus navigation"},
    {"TabInLastCellAddsRow", "<table><tr><td>a</td><td>b</td></tr></table>", "{Tab}{Tab}X", "ab\nX", "</tr><tr", "Chromium's contenteditable leaves Tab to focus navigation"},
    {"TabInTextInsertsTabSpan", "<p>ab</p>", "{Right}{Tab}", "a b", "data-omb-editor-tab", "Chromium's contenteditable leaves Tab to focus navigation"},
    {"UndoAndRedo", "<p>q</p>", "ab{Undo}{Undo}{Redo}", "aq", nullptr,
     "undo is the host's, one step per edit action; Chromium merges typed characters into one step"},
    {"BoldThenType", "<p>abc</p>", "{ShiftRight}{Bold}", "abc", "font-weight:bold\">a</span>"},
};
