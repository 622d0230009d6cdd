// deps: fv_html_scene fv_html_kernel fv_html_layout fv_html_css fv_html_dom Qt6::Gui PkgConfig::HARFBUZZ
// Two measurements of the engine's text services, each against a reference in this program.
// MeasureText FILE...: line layout of every text block of the pages at 800 px (words measured,
//   broken, bidi levels and visual order, placed) against QTextLayout breaking the same text in
//   the block's font at the same width. The blocks are built beforehand; both sides run once
//   untimed so fonts and shaping caches are warm. Prints "ours qtextlayout blocks tokens" in
//   seconds, best of three.
// MeasureText --words: 100,000 generated words of seven scripts measured by the engine, cold (each
//   word new to it) and warm (the same words again), against hb_shape with the font files
//   fc-match names for the same families. Prints "cold warm hb_shape words" in seconds.

#include "bench/FvBench.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.BlockLines.h"
#include "html/scene/FvHtml.Scene.BlockParagraphs.h"

#include <QFont>
#include <QGuiApplication>
#include <QProcess>
#include <QTextLayout>

#include <hb.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace {

constexpr float kWidth = 800;

struct TBlock {
  std::vector<THtmlParagraph> Paragraphs;
  THtmlLineLayoutParams Params;
  QString Text;  // the paragraphs' text, one line break between paragraphs
  QFont Font;
};

template <class F> double BestOfThree(F AWork)
{
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    AWork();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

struct TScript {
  const char* Family;
  char32_t First, Count;  // letters taken from [First, First + Count)
};

// Families installed by the project's font packages; each covers its script.
const TScript kScripts[] = {
    {"Liberation Sans", U'a', 26},       {"DejaVu Sans", 0x03B1, 25},        {"DejaVu Sans", 0x0430, 32},
    {"DejaVu Sans", 0x05D0, 27},         {"DejaVu Sans", 0x0627, 20},        {"Noto Sans Devanagari", 0x0915, 37},
    {"Noto Sans CJK SC", 0x4E00, 2000},
};

int MeasureWords()
{
  struct TWord {
    QString Text;
    int Script;
  };
  std::vector<TWord> words;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 100000; ++i) {
    const int script = int(next() >> 8) % int(std::size(kScripts));
    const int length = 3 + int(next() >> 8) % 8;
    QString w;
    for (int k = 0; k < length; ++k) {
      const char32_t cp = kScripts[script].First + char32_t((next() >> 8) % kScripts[script].Count);
      w += QString::fromUcs4(&cp, 1);
    }
    words.push_back({w, script});
  }
  const float size = 16;
  // The engine: one call per word, as the line layout makes them.
  const THtmlQtTextMeasure& measure = HtmlTextMeasure();
  double sum = 0;
  auto ours = [&] {
    for (const TWord& w : words)
      sum += measure.MeasureShapedTextWidth(w.Text, size, 0, QString::fromLatin1(kScripts[w.Script].Family), 0, mtdAuto);
  };
  auto t0 = std::chrono::steady_clock::now();
  ours();
  const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double warm = BestOfThree(ours);
  // HarfBuzz on the font files fontconfig gives for the same families.
  std::vector<hb_font_t*> fonts;
  std::vector<double> scale;
  for (const TScript& s : kScripts) {
    QProcess fc;
    fc.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), QString::fromLatin1(s.Family)});
    fc.waitForFinished();
    hb_blob_t* blob = hb_blob_create_from_file(fc.readAllStandardOutput().constData());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    hb_font_set_scale(font, int(upem), int(upem));
    fonts.push_back(font);
    scale.push_back(size / double(upem));
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  hb_buffer_t* buffer = hb_buffer_create();
  auto hb = [&] {
    for (const TWord& w : words) {
      hb_buffer_reset(buffer);
      hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(w.Text.utf16()), int(w.Text.size()), 0, int(w.Text.size()));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(fonts[size_t(w.Script)], buffer, nullptr, 0);
      unsigned n = 0;
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
      hb_position_t advance = 0;
      for (unsigned i = 0; i < n; ++i) advance += pos[i].x_advance;
      sum += advance * scale[size_t(w.Script)];
    }
  };
  hb();
  const double hbTime = BestOfThree(hb);
  hb_buffer_destroy(buffer);
  for (hb_font_t* f : fonts) hb_font_destroy(f);
  std::printf("%.4f %.4f %.4f %zu\n", cold, warm, hbTime, words.size());
  return sum > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  InstallHtmlTextServices();
  if (argc < 2) {
    std::fprintf(stderr, "usage: MeasureText FILE... | MeasureText --words\n");
    return 2;
  }
  if (std::string_view(argv[1]) == "--words") return MeasureWords();
  std::vector<TBlock> blocks;
  THtmlLineLayoutMemo memo;  // the document's word memo, as a viewer keeps one
  for (int i = 1; i < argc; ++i) {
    for (const THtmlLayoutBlock& b : BuildHtmlLayout(QString::fromUtf8(FvBenchReadFile(argv[i])), kWidth, 0, QString())) {
      if (!IsTextLayoutBlock(b)) continue;
      TBlock t;
      t.Paragraphs = BuildBlockParagraphs(b);
      if (t.Paragraphs.empty()) continue;
      t.Params.Bounds = QRectF(0, 0, kWidth, 0);
      t.Params.Memo = &memo;
      t.Params.DefaultFontSize = DefaultBlockFontSize(b);
      t.Params.DefaultFontFamily = b.FontFamily;
      t.Params.TextAlign = b.TextAlign;
      t.Params.TextIndent = b.TextIndent;
      for (const THtmlParagraph& p : t.Paragraphs) {
        if (!t.Text.isEmpty()) t.Text += QChar::LineSeparator;
        for (const THtmlParagraphFragment& f : p.Fragments) t.Text += f.Text;
      }
      t.Font.setFamilies(b.FontFamily.isEmpty() ? QStringList{QStringLiteral("sans-serif")} : b.FontFamily.split(u','));
      t.Font.setPixelSize(std::max(1, int(t.Params.DefaultFontSize)));
      blocks.push_back(std::move(t));
    }
  }
  size_t tokens = 0, lines = 0;
  auto ours = [&] {
    tokens = 0;
    for (const TBlock& b : blocks) tokens += LayoutParagraphLines(b.Paragraphs, b.Params).Tokens.size();
  };
  auto qt = [&] {
    lines = 0;
    for (const TBlock& b : blocks) {
      QTextLayout layout(b.Text, b.Font);
      QTextOption option;
      option.setUseDesignMetrics(true);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kWidth);
        ++lines;
      }
      layout.endLayout();
    }
  };
  ours();
  qt();
  const double oursTime = BestOfThree(ours);
  const double qtTime = BestOfThree(qt);
  std::printf("%.4f %.4f %zu %zu\n", oursTime, qtTime, blocks.size(), tokens);
  return lines == 0 ? 1 : 0;
}
