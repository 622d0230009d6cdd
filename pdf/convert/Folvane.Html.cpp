/*
 * Turns HTML into a flow document in a single pass over the tokens, without building a DOM tree.
 * The source is tokenized in full on the first request; Read then sends each token to AddText,
 * StartTag or EndTag. Text goes to the open block, which lies in the list FTargets points at: the
 * document's own or that of the innermost open table cell. Nesting lives in stacks of styles,
 * alignments, lists, tables, rows and cell targets, so whatever a start tag pushes has to be
 * popped again at its end. PdfImportHtml sets the finished flow into a PDF.
 */
#include "pdf/convert/Folvane.Html.h"

#include "pdf/convert/Folvane.Typesetter.h"
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/FvHtml.Tokenizer.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.Codepage.h"
#include "platform/rtl/FvRtl.Links.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Elements open at once; deeper start tags are passed over (their text still counts).
constexpr size_t kMaxOpen = 4096;
// A column span past this is clamped (the HTML standard's own cap).
constexpr int32_t kMaxColSpan = 1000;

// An empty string counts as blank; a no-break space (0xA0) does not.
bool IsBlank(const QString& S) {
  return std::all_of(S.begin(), S.end(), [](QChar C) { return C.unicode() <= 0x20; });
}

// Quotes of either kind are stripped from both ends without being paired, and the second trim
// removes spaces that stood inside them.
QString TrimQuotes(QString S) {
  S = S.trimmed();
  while (!S.isEmpty() && (S.front() == u'"' || S.front() == u'\'')) S.remove(0, 1);
  while (!S.isEmpty() && (S.back() == u'"' || S.back() == u'\'')) S.chop(1);
  return S.trimmed();
}

// Tags that open a paragraph of their own. List items, lists and table parts are absent because
// StartTag and EndTag give them separate branches.
bool IsBlockElement(const QString& N) {
  static const char* const kNames[] = {"p",      "div",    "h1",      "h2",     "h3",   "h4",   "h5",
                                       "h6",     "blockquote", "pre", "address", "center", "section", "article",
                                       "header", "footer", "main",    "nav",    "aside", "figure", "figcaption",
                                       "dd",     "dt"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* K) { return N == QLatin1String(K); });
}

// StartTag raises FSkip for these, and AddText drops text while it is above zero.
bool IsSkipElement(const QString& N) {
  return N == u"script" || N == u"style" || N == u"head" || N == u"title" || N == u"noscript" || N == u"template";
}

// h1 to h6 give 1 to 6, every other name 0; hr has the right length but fails the digit test.
int HeadingOf(const QString& N) {
  return N.size() == 2 && N[0] == u'h' && N[1] >= u'1' && N[1] <= u'6' ? N[1].unicode() - '0' : 0;
}

int HexDigit(QChar C) {
  const char16_t c = C.unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A Base64 data: picture decoded as the HTML viewer decodes data: URLs (this library does not
// link the loader): percent escapes first, a bare "%" refused, ASCII white space of wrapped
// lines skipped, at most HtmlMaxDataImage bytes. Plain payloads are no pictures here: empty.
QByteArray DataUrlImageBytes(const QString& ASrc) {
  // The search starts at index 5, past "data:", so "data:image/png;base64,AAAA" yields the
  // parameters image/png and base64.
  const qsizetype comma = ASrc.indexOf(u',', 5);
  if (!ASrc.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0) return {};
  const QStringList params = ASrc.mid(5, comma - 5).split(u';');
  if (std::none_of(params.begin(), params.end(), [](const QString& P) { return P.compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0; }))
    return {};
  // Base64 text of the largest picture, with room for white space
  constexpr qsizetype kMaxText = qsizetype(2 * HtmlMaxDataImage + 4);
  const QStringView payload = QStringView(ASrc).sliced(comma + 1);
  QByteArray text;
  text.reserve(std::min(payload.size(), kMaxText));
  // Counts every decoded character, white space included, so an oversized payload is given up
  // before any Base64 work.
  qsizetype produced = 0;
  for (qsizetype i = 0; i < payload.size(); ++i) {
    const QChar c = payload[i];
    // -1 marks what cannot be part of the text: a character outside ASCII or a percent sign
    // without two hex digits. "%2B" gives 2 * 16 + 11 = 43, a plus sign.
    int byte = c.unicode() < 128 ? c.unicode() : -1;
    if (c == u'%') {
      const int hi = i + 1 < payload.size() ? HexDigit(payload[i + 1]) : -1;
      const int lo = i + 2 < payload.size() ? HexDigit(payload[i + 2]) : -1;
      byte = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
      // This passes the end only when a digit was missing; byte is then -1 and the next line
      // returns.
      i += 2;
    }
    if (byte < 0 || ++produced > kMaxText) return {};
    if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') text.append(char(byte));
  }
  // The size is checked again on the result: kMaxText characters without any white space would
  // decode to about 48 MiB, above the 32 MiB cap.
  const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || (*decoded).size() > HtmlMaxDataImage) return {};
  return *decoded;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lexical layer

QString HtmlBytesToString(const QByteArray& AData) {
  // A byte order mark decides first; a declared charset is looked for only when there is none.
  if (AData.size() > 2 && AData.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(AData.mid(3));
  if (AData.size() > 1 && AData.startsWith("\xFF\xFE")) {
    // Counts whole code units, so an odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units.
    // The low byte comes first, so 41 00 becomes U+0041.
    const qsizetype n = (AData.size() - 2) / 2;
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
      s[i] = QChar(char16_t(uchar(AData[2 + 2 * i]) | (uchar(AData[3 + 2 * i]) << 8)));
    return s;
  }
  // Only the first 2048 bytes are searched, lower-cased so that "CHARSET=" matches too.
  const QString head = FvAnsiToString(AData.left(2048)).toLower();
  const qsizetype at = head.indexOf(QLatin1String("charset="));
  QString name;
  if (at >= 0) {
    const QString raw = head.mid(at + 8, 20);
    qsizetype a = 0, b = raw.size();
    const auto strip = [](QChar C) { return C == u'"' || C == u'\'' || C == u' '; };
    while (a < b && strip(raw[a])) ++a;
    while (b > a && strip(raw[b - 1])) --b;
    // Stops at the first character that cannot belong to a name, so a raw text of "iso-8859-1" />
    // with its quotes leaves just iso-8859-1.
    for (qsizetype i = a; i < b; ++i) {
      const QChar c = raw[i];
      if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')) break;
      name += c;
    }
  }
  if (name == u"iso-8859-1" || name == u"windows-1252" || name == u"latin1") return FvAnsiToString(AData);
  // Any other name, or none, means UTF-8; invalid bytes turn into replacement characters and raise
  // no error.
  return QString::fromUtf8(AData);
}

QString HtmlDecodeEntities(const QString& AText) { return HtmlDecodeCharRefs(AText); }

std::vector<double> HtmlCssColor(const QString& AText) {
  TAlphaColor c = 0;
  // A fully transparent colour paints nothing here, so it counts as none.
  if (!TryParseCssColorToken(QStringView(AText).trimmed(), c) || (c >> 24) == 0) return {};
  // The top byte is alpha, followed by red, green and blue. Alpha is not carried over, so
  // 0x80FF0000 gives {1, 0, 0}, the same as opaque red.
  return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

// ABase and the result are in points. Text that cannot be read gives ABase back: a bad font size
// leaves the size as it was, and a bad picture width, read with base 0, counts as not given.
double HtmlCssLength(const QString& AText, double ABase) {
  QString s = AText.trimmed().toLower();
  // The importer's own size keywords; "rem" follows the current size, as no root size is kept.
  if (s == u"small") return ABase * 0.85;
  if (s == u"large") return ABase * 1.2;
  if (s == u"x-large") return ABase * 1.5;
  if (s.endsWith(QLatin1String("rem"))) s.replace(s.size() - 3, 3, QStringLiteral("em"));
  constexpr double kPointsPerPixel = 0.75;
  // The parser works in pixels of 0.75 point: a base of 12 points goes in as 16 pixels, 2em makes
  // 32 pixels, and that returns as 24 points.
  const float basePx = float(ABase / kPointsPerPixel);
  const float px = ParseCssLength(s, std::numeric_limits<float>::quiet_NaN(), basePx, basePx);
  if (!std::isfinite(px)) return ABase;
  // Points to 1e-4: the reader works in single precision, the page needs no finer step.
  return FvRoundHalfEven(double(px) * kPointsPerPixel * 1e4) / 1e4;
}

// ---------------------------------------------------------------------------------------------
// Reader

THtmlReader::THtmlReader(const QString& AHtml, const QString& ABase) : FSrc(AHtml), FBase(ABase) {}

THtmlReader::~THtmlReader() = default;

// Fills FTokens and FTokenEnds, which must stay in step index for index because NextToken reads
// both with one counter.
void THtmlReader::Tokenize() {
  // The HTML standard's tokenizer, switched into the text states the tree builder would pick,
  // so script and style content yields no tags and a lone "<" stays text.
  THtmlTok text;
  qsizetype textEnd = 0;
  bool haveText = false;
  // Pushes the text gathered so far. It runs before each tag is stored, which keeps the source
  // order; a comment does not trigger it, so "a<!-- x -->b" becomes the single text "ab".
  const auto flushText = [&]() {
    if (!haveText) return;
    FTokens.push_back(std::move(text));
    FTokenEnds.push_back(textEnd);
    text = THtmlTok();
    haveText = false;
  };
  // The callback has to switch the state of the very tokenizer it is passed to, so it reaches it
  // through this pointer, which must be set before Run.
  THtmlTokenizer* tokenizer = nullptr;
  THtmlTokenizer tok(FSrc, [&](THtmlToken& T) {
    switch (T.Type) {
    case htCharacters:
    case htWhitespace:
      text.Text += T.Data;
      textEnd = T.End;
      haveText = true;
      return;
    case htStartTag: {
      flushText();
      THtmlTok t;
      t.IsTag = true;
      t.Name = T.Name;
      // Only void elements close themselves; "<div/>" opens a div as in a browser.
      t.SelfClose = T.SelfClosing && IsVoidElement(T.Name);
      for (const THtmlAttribute& A : T.Attributes) t.Attrs.insert(A.Name, A.Value);
      FTokens.push_back(std::move(t));
      FTokenEnds.push_back(T.End);
      if (T.Name == u"title" || T.Name == u"textarea") tokenizer->SetState(htsRcData);
      else if (T.Name == u"style" || T.Name == u"xmp" || T.Name == u"iframe" || T.Name == u"noembed" || T.Name == u"noframes")
        tokenizer->SetState(htsRawText);
      else if (T.Name == u"script") tokenizer->SetState(htsScriptData);
      else if (T.Name == u"plaintext") tokenizer->SetState(htsPlainText);
      return;
    }
    case htEndTag: {
      flushText();
      THtmlTok t;
      t.IsTag = true;
      t.IsEnd = true;
      t.Name = T.Name;
      FTokens.push_back(std::move(t));
      FTokenEnds.push_back(T.End);
      return;
    }
    default:
      return;  // comments, declarations and NULs carry nothing for the flow
    }
  });
  tokenizer = &tok;
  tok.Run();
  // Text after the last tag has no tag behind it to push it out.
  flushText();
}

bool THtmlReader::NextToken(THtmlTok& ATok) {
  if (!FTokenized) {
    Tokenize();
    FTokenized = true;
  }
  if (FNextToken >= FTokens.size()) return false;
  // Moved out, so each token can be handed out only once.
  ATok = std::move(FTokens[FNextToken]);
  FPos = int32_t(FTokenEnds[FNextToken] + 1);
  ++FNextToken;
  return true;
}

// Touches only what the declarations name, in their order, so a later one works on the result of
// an earlier one. Sizes are relative to the size already in AFlowStyle: "font-size: 2em" in 11
// point text gives 22.
void THtmlReader::ApplyInlineStyle(const QString& AStyle, TpdfFlowStyle& AFlowStyle, int32_t& AAlign,
                                   std::vector<double>& ABackground) {
  // The shared splitter keeps ";" and ":" inside quotes and url(...) part of the value.
  for (const QString& decl : SplitStyleTextPieces(AStyle, u';')) {
    const qsizetype colon = FindStyleTextColon(decl);
    if (colon < 0) continue;
    const QString prop = decl.left(colon).trimmed().toLower();
    QString value = decl.mid(colon + 1).trimmed();
    value.remove(QLatin1String("!important"));
    value = value.trimmed();
    if (prop == u"color") {
      AFlowStyle.Color = HtmlCssColor(value);
    } else if (prop == u"background-color" || prop == u"background") {
      ABackground = HtmlCssColor(value);
    } else if (prop == u"font-size") {
      // Four points is the floor: 1px would be 0.75 point and becomes 4.
      AFlowStyle.Size = std::max(4.0, HtmlCssLength(value, AFlowStyle.Size));
    } else if (prop == u"font-weight") {
      bool ok = false;
      const int w = value.toInt(&ok);
      // Numeric weights are bold from 600 up, so 500 is not; words other than bold and bolder
      // switch bold off.
      AFlowStyle.Bold = value == u"bold" || value == u"bolder" || (ok && w >= 600);
    } else if (prop == u"font-style") {
      AFlowStyle.Italic = value == u"italic" || value == u"oblique";
    } else if (prop == u"text-decoration") {
      AFlowStyle.Underline = value.contains(QLatin1String("underline"));
      AFlowStyle.Strike = value.contains(QLatin1String("line-through"));
    } else if (prop == u"font-family") {
      // Only the first family of the list counts; the fallbacks after the comma are not tried. The
      // generic monospace sets a flag, while the other two generic names become a font name.
      const QString first = TrimQuotes(value.section(u',', 0, 0));
      if (first.compare(QLatin1String("monospace"), Qt::CaseInsensitive) == 0)
        AFlowStyle.Monospace = true;
      else if (first.compare(QLatin1String("sans-serif"), Qt::CaseInsensitive) == 0)
        AFlowStyle.Font = QStringLiteral("Helvetica");
      else if (first.compare(QLatin1String("serif"), Qt::CaseInsensitive) == 0)
        AFlowStyle.Font = QStringLiteral("Times New Roman");
      else
        AFlowStyle.Font = first;
    } else if (prop == u"text-align") {
      // An unlisted value gives 0 and not -1, so it counts as an explicit left alignment.
      AAlign = value == u"center" ? 1 : value == u"right" ? 2 : value == u"justify" ? 3 : 0;
    }
  }
}

// An empty result means no picture, and StartTag then falls back to the alt text. Exceptions end
// the same way, so an unreadable picture does not stop the import.
QByteArray THtmlReader::ImageBytes(const QString& ASrc) {
  try {
    if (ASrc.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return DataUrlImageBytes(ASrc);
    if (ASrc.startsWith(QLatin1String("http:")) || ASrc.startsWith(QLatin1String("https:"))) return {};
    // A local file, read only when it lies below the base folder: an untrusted page must not
    // pull other files of the user into the PDF.
    if (FBase.isEmpty()) return {};
    QString path = ASrc;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      path.remove(0, 5);
      if (path.startsWith(u'/')) {
        while (path.startsWith(QLatin1String("//"))) path.remove(0, 1);
      }
    }
    if (path.isEmpty() || path.contains(QChar(0))) return {};
    if (QDir::isRelativePath(path)) path = FBase + u'/' + path;
    // canonicalFilePath resolves links and ".." and is empty for a path that does not exist, so
    // the test below compares real locations.
    const QString base = QFileInfo(FBase).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The added slash matters: without it the base /a/page would also admit /a/page2/x.png.
    if (base.isEmpty() || file.isEmpty() || !file.startsWith(base + u'/')) return {};
    QFile f(file);
    if (!QFileInfo(file).isFile() || f.size() > HtmlMaxImageFile || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  } catch (...) {
    return {};
  }
}

TpdfFlowAlign THtmlReader::CurrentAlign() const { return FAlign.empty() ? faLeft : FAlign.back(); }

// Ends the open block, if there is one. Trailing blank text is dropped, and a block left with
// neither runs nor a list label is taken out of its list, so "<div><p>" leaves no empty paragraph
// for the div. A break or picture counts as content.
void THtmlReader::FlushBlock() {
  if (!FBlock) return;
  while (!FBlock->Runs.empty() && FBlock->Runs.back().Kind == frText && FBlock->Runs.back().Text.trimmed().isEmpty())
    FBlock->Runs.pop_back();
  if (FBlock->Runs.empty() && FBlock->ListLabel.isEmpty() && FBlockOwner) {
    for (auto it = FBlockOwner->rbegin(); it != FBlockOwner->rend(); ++it)
      if (it->get() == FBlock) {
        // The base of a reverse iterator lies one past its element, so next(it).base() is the
        // element itself.
        FBlockOwner->erase(std::next(it).base());
        break;
      }
  }
  FBlock = nullptr;
  FBlockOwner = nullptr;
}

// At most one block is open, hence the flush first. FBlock stays valid while the list grows,
// because the list holds unique_ptrs and the block itself does not move.
TpdfFlowBlock* THtmlReader::NewBlock(double ASpaceBefore, double ASpaceAfter) {
  FlushBlock();
  auto b = std::make_unique<TpdfFlowBlock>(fbParagraph);
  b->SpaceBefore = ASpaceBefore;
  b->SpaceAfter = ASpaceAfter;
  b->Align = CurrentAlign();
  b->IndentLeft = FIndent;
  b->LineSpacing = 1.2;
  FBlock = b.get();
  FBlockOwner = FTargets;
  FTargets->push_back(std::move(b));
  return FBlock;
}

// Text outside any block element, such as after a closing p, gets a plain paragraph here.
TpdfFlowBlock* THtmlReader::EnsureBlock() { return FBlock ? FBlock : NewBlock(0, 6); }

void THtmlReader::AddText(const QString& AText) {
  if (FSkip > 0) return;
  if (FPre == 0) {
    // White space collapses to one space: a space, a line end and a tab between two words leave a
    // single space.
    QString t;
    t.reserve(AText.size());
    for (QChar c : AText) {
      if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
      if (c == u' ' && t.endsWith(u' ')) continue;
      t += c;
    }
    // Done after the collapsing, so several no-break spaces in a row keep their width.
    t.replace(QChar(0xA0), u' ');
    // Blank text between tags opens no paragraph. Once the block has runs it is kept, since it
    // parts the words in "<b>a</b> <i>b</i>".
    if (IsBlank(t) && !(FBlock && !FBlock->Runs.empty())) return;
    TpdfFlowBlock* b = EnsureBlock();
    if (b->Runs.empty()) {
      qsizetype k = 0;
      while (k < t.size() && t[k].isSpace()) ++k;
      t.remove(0, k);
    }
    b->AddText(t, FStyle);
    return;
  }
  // Inside pre, spaces and line ends stand as written: "a\n\nb" splits into "a", "" and "b" with a
  // break run before the second and third part.
  QString t = AText;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  TpdfFlowBlock* b = EnsureBlock();
  const QStringList parts = t.split(u'\n');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      TpdfFlowRun br;
      br.Kind = frBreak;
      br.Style = FStyle;
      b->Runs.push_back(std::move(br));
    }
    b->AddText(QString(parts[i]).replace(u'\t', QLatin1String("    ")), FStyle);
  }
}

// Skipped, void and overflowing tags return before anything is pushed. From the push onwards every
// branch adds exactly one entry to FStyles and one to FAlign, which EndTag relies on when it pops
// one of each.
void THtmlReader::StartTag(const THtmlTok& ATok) {
  const QString& name = ATok.Name;
  if (IsSkipElement(name)) {
    if (name == u"title") {
      // FPos - 1 is the index just past the tag. The title is read straight from the source
      // because its own text token will be dropped by FSkip; without an end tag within 4096
      // characters no title is set.
      const qsizetype from = FPos - 1;
      const qsizetype e = QStringView(FSrc).mid(from, 4096).indexOf(QLatin1String("</title>"), 0, Qt::CaseInsensitive);
      if (e >= 0) FFlow->Title = HtmlDecodeEntities(FSrc.mid(from, e)).trimmed();
    }
    if (!ATok.SelfClose) ++FSkip;
    return;
  }
  if (name == u"br") {
    TpdfFlowRun br;
    br.Kind = frBreak;
    br.Style = FStyle;
    EnsureBlock()->Runs.push_back(std::move(br));
    return;
  }
  if (name == u"hr") {
    FlushBlock();
    FTargets->push_back(std::make_unique<TpdfFlowBlock>(fbRule));
    return;
  }
  if (name == u"img") {
    if (!ATok.Attrs.contains(QStringLiteral("src"))) return;
    const QByteArray bytes = ImageBytes(ATok.Attrs.value(QStringLiteral("src")));
    if (!bytes.isEmpty()) {
      TpdfFlowRun run;
      run.Kind = frImage;
      run.Image = bytes;
      run.Style = FStyle;
      run.ImageWidth = ATok.Attrs.contains(QStringLiteral("width")) ? HtmlCssLength(ATok.Attrs.value(QStringLiteral("width")), 0) : 0;
      run.ImageHeight = ATok.Attrs.contains(QStringLiteral("height")) ? HtmlCssLength(ATok.Attrs.value(QStringLiteral("height")), 0) : 0;
      // Only a pair of positive sizes is kept; a width without a height sets both to 0.
      if ((run.ImageWidth > 0) != (run.ImageHeight > 0)) run.ImageWidth = run.ImageHeight = 0;
      EnsureBlock()->Runs.push_back(std::move(run));
    } else if (const QString alt = ATok.Attrs.value(QStringLiteral("alt")); !alt.isEmpty()) {
      AddText(u'[' + alt + u']');
    }
    return;
  }
  if (name == u"meta" || name == u"link" || name == u"input") return;

  // With kMaxOpen elements open, two more start tags raise FOverflow to 2, and the next two end
  // tags only bring it back to 0 and leave the stacks alone.
  if (FStyles.size() >= kMaxOpen) {
    ++FOverflow;
    return;
  }
  FStyles.push_back(FStyle);
  TpdfFlowStyle style = FStyle;
  const int heading = HeadingOf(name);
  if (name == u"b" || name == u"strong" || name == u"th") {
    style.Bold = true;
  } else if (name == u"i" || name == u"em" || name == u"cite" || name == u"var") {
    style.Italic = true;
  } else if (name == u"u" || name == u"ins") {
    style.Underline = true;
  } else if (name == u"s" || name == u"strike" || name == u"del") {
    style.Strike = true;
  } else if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp" || name == u"pre") {
    style.Monospace = true;
  } else if (name == u"small") {
    style.Size *= 0.85;
  } else if (name == u"big") {
    style.Size *= 1.2;
  } else if (name == u"a") {
    // Only web and mail targets become links; script, file and relative targets stay text.
    const QString href = ATok.Attrs.value(QStringLiteral("href"));
    if (FvIsWebOrMailLink(href)) {
      style.Link = href;
      style.Color = {0.02, 0.39, 0.76};
      style.Underline = true;
    }
  } else if (heading > 0) {
    // Scales the fixed base of 11, not the surrounding size, so nesting does not compound: h1
    // gives 22 and h6 gives 9.9.
    static const double kScale[] = {2.0, 1.5, 1.25, 1.1, 1.0, 0.9};
    style.Bold = true;
    style.Size = 11 * kScale[heading - 1];
  } else if (name == u"font") {
    if (ATok.Attrs.contains(QStringLiteral("color"))) style.Color = HtmlCssColor(ATok.Attrs.value(QStringLiteral("color")));
    if (ATok.Attrs.contains(QStringLiteral("face")))
      style.Font = ATok.Attrs.value(QStringLiteral("face")).section(u',', 0, 0).trimmed();
  }
  int32_t align = -1;
  std::vector<double> background;
  // Applied after the tag's own effect, so a b element with "font-weight: normal" ends up not
  // bold.
  if (ATok.Attrs.contains(QStringLiteral("style"))) ApplyInlineStyle(ATok.Attrs.value(QStringLiteral("style")), style, align, background);
  if (ATok.Attrs.contains(QStringLiteral("align"))) {
    const QString a = ATok.Attrs.value(QStringLiteral("align")).toLower();
    if (a == u"center") align = 1;
    else if (a == u"right") align = 2;
    else if (a == u"justify") align = 3;
  }
  FStyle = style;

  if (IsBlockElement(name)) {
    FAlign.push_back(align >= 0 ? TpdfFlowAlign(align) : name == u"center" ? faCenter : CurrentAlign());
    if (name == u"blockquote" || name == u"dd") FIndent += 24;
    TpdfFlowBlock* b = name.startsWith(u'h') ? NewBlock(FStyle.Size * 0.6, FStyle.Size * 0.35)
                       : name == u"p"        ? NewBlock(0, 8)
                                             : NewBlock(0, 2);
    b->Shading = background;
    if (heading > 0) b->HeadingLevel = heading;
    if (name == u"pre") ++FPre;
  } else if (name == u"ul" || name == u"ol" || name == u"dl") {
    FlushBlock();
    TListState st;
    st.Ordered = name == u"ol";
    if (ATok.Attrs.contains(QStringLiteral("start"))) {
      bool ok = false;
      const int v = ATok.Attrs.value(QStringLiteral("start")).trimmed().toInt(&ok);
      // The counter stays one below the next number because li adds one before use: start="5"
      // stores 4 and the first item reads "5.".
      st.Counter = (ok ? v : 1) - 1;
    }
    FLists.push_back(st);
    FIndent += 22;
    FAlign.push_back(CurrentAlign());
  } else if (name == u"li") {
    TpdfFlowBlock* b = NewBlock(0, 2);
    if (!FLists.empty()) {
      TListState st = FLists.back();
      FLists.pop_back();
      // Holds at INT32_MAX, where adding one would overflow.
      st.Counter = st.Counter == INT32_MAX ? st.Counter : st.Counter + 1;
      // The item's own list is popped at this point, so the size counts the lists around it: 0
      // gives the filled bullet, 1 the hollow one, 2 the filled one again.
      b->ListLabel = st.Ordered ? QString::number(st.Counter) + u'.'
                     : FLists.size() % 2 == 1 ? QStringLiteral("\u25E6")
                                              : QStringLiteral("\u2022");
      FLists.push_back(st);
    } else {
      b->ListLabel = QStringLiteral("\u2022");
    }
    FAlign.push_back(CurrentAlign());
  } else if (name == u"table") {
    FlushBlock();
    auto t = std::make_unique<TpdfFlowBlock>(fbTable);
    if (ATok.Attrs.contains(QStringLiteral("border")))
      t->Borders = ATok.Attrs.value(QStringLiteral("border")) != u"0";
    else if (ATok.Attrs.contains(QStringLiteral("style")))
      t->Borders = ATok.Attrs.value(QStringLiteral("style")).contains(QLatin1String("border"));
    else
      t->Borders = true;
    // FStyles already holds this tag's entry and FAlign does not yet, which is why EndTag cuts
    // back to Styles but to Aligns + 1. With three entries on each stack before the tag, Styles is
    // 4 and Aligns 3.
    FTable.push_back({t.get(), FBlocks.size(), FStyles.size(), FAlign.size()});
    FTargets->push_back(std::move(t));
    FAlign.push_back(CurrentAlign());
  } else if (name == u"tr" && !FTable.empty()) {
    // A row left open (its end tag omitted, as HTML allows) ends where the next one starts.
    TpdfFlowBlock* t = FTable.back().Table;
    if (!FRow.empty() && FRow.back().Table == t) {
      CloseCellsTo(FRow.back().Cells);
      FRow.pop_back();
    }
    t->Rows->emplace_back();
    FRow.push_back({t, t->Rows->size() - 1, FBlocks.size(), 0});
    FAlign.push_back(CurrentAlign());
  } else if ((name == u"td" || name == u"th") && InRow()) {
    // Likewise a cell left open ends where the next cell of its row starts.
    CloseCellsTo(FRow.back().Cells);
    auto cell = std::make_unique<TpdfFlowCell>();
    cell->IsHeader = name == u"th";
    bool ok = false;
    const int span = ATok.Attrs.value(QStringLiteral("colspan")).trimmed().toInt(&ok);
    TOpenRow& open = FRow.back();
    // A missing, unreadable or too small span becomes 1, and the upper bound is what the row has
    // left. The inner max keeps that bound at 1 in a full row, since clamp requires its limits in
    // order.
    cell->ColSpan = std::clamp(ok ? span : 1, 1, std::max(1, std::min(kMaxColSpan, kFlowMaxRowColumns - open.Used)));
    open.Used = std::min(kFlowMaxRowColumns, open.Used + cell->ColSpan);
    if (ATok.Attrs.contains(QStringLiteral("bgcolor"))) cell->Shading = HtmlCssColor(ATok.Attrs.value(QStringLiteral("bgcolor")));
    if (!background.empty()) cell->Shading = background;
    if (cell->IsHeader && cell->Shading.size() < 3) cell->Shading = {0.93, 0.93, 0.93};
    const bool header = cell->IsHeader;
    FBlocks.push_back(FTargets);
    // Stays valid after the cell is moved into the row: only the unique_ptr moves, not the cell on
    // the heap.
    FTargets = &cell->Blocks;
    (*FRow.back().Table->Rows)[FRow.back().Row].push_back(std::move(cell));
    // Cells do not inherit the alignment around the table.
    FAlign.push_back(align >= 0 ? TpdfFlowAlign(align) : header ? faCenter : faLeft);
  } else {
    FAlign.push_back(CurrentAlign());
  }
}

void THtmlReader::EndTag(const QString& AName) {
  if (IsSkipElement(AName)) {
    if (FSkip > 0) --FSkip;
    return;
  }
  if (AName == u"br" || AName == u"hr" || AName == u"img" || AName == u"meta" || AName == u"link" || AName == u"input")
    return;
  if (FOverflow > 0) {
    --FOverflow;
    return;
  }
  if (AName == u"table" && !FTable.empty()) {
    // Cells and rows left open close with their table, and so do their styles and alignments.
    const TOpenTable& t = FTable.back();
    if (FStyles.size() > t.Styles) FStyles.resize(t.Styles);
    if (FAlign.size() > t.Aligns + 1) FAlign.resize(t.Aligns + 1);
  }
  if (!FStyles.empty()) {
    FStyle = FStyles.back();
    FStyles.pop_back();
  }
  if (!FAlign.empty()) FAlign.pop_back();
  if (IsBlockElement(AName) || AName == u"li") {
    FlushBlock();
    // Held at zero, so surplus end tags cannot make the indent negative.
    if (AName == u"blockquote" || AName == u"dd") FIndent = std::max(0.0, FIndent - 24);
    if (AName == u"pre" && FPre > 0) --FPre;
  } else if (AName == u"ul" || AName == u"ol" || AName == u"dl") {
    FlushBlock();
    if (!FLists.empty()) FLists.pop_back();
    FIndent = std::max(0.0, FIndent - 22);
  } else if (AName == u"td" || AName == u"th") {
    FlushBlock();
    // Closes just the innermost cell. The depth test keeps an end tag in a row without an open
    // cell from closing a cell of an outer table.
    if (InRow() && FBlocks.size() > FRow.back().Cells) CloseCellsTo(FBlocks.size() - 1);
  } else if (AName == u"tr") {
    if (InRow()) {
      CloseCellsTo(FRow.back().Cells);
      FRow.pop_back();
    }
  } else if (AName == u"table") {
    FlushBlock();
    if (!FTable.empty()) {
      // Goes back to the depth before the table, so what follows lands in the list that holds the
      // table.
      CloseCellsTo(FTable.back().Cells);
      while (!FRow.empty() && FRow.back().Table == FTable.back().Table) FRow.pop_back();
      FTable.pop_back();
    }
  }
}

// False between the start of a nested table and its first row, when the innermost open row still
// belongs to the outer table.
bool THtmlReader::InRow() const { return !FRow.empty() && !FTable.empty() && FRow.back().Table == FTable.back().Table; }

// The flush comes first because the open block lies in the cell being left. Each step restores the
// target saved when that cell began; at or below ADepth the target stays as it is.
void THtmlReader::CloseCellsTo(size_t ADepth) {
  FlushBlock();
  while (FBlocks.size() > ADepth) {
    FTargets = FBlocks.back();
    FBlocks.pop_back();
  }
}

std::unique_ptr<TpdfFlowDocument> THtmlReader::Read() {
  FFlow = std::make_unique<TpdfFlowDocument>();
  FTargets = &FFlow->Blocks;
  FStyle = TpdfFlowStyle::Default();
  // The same 11 that StartTag scales headings from.
  FStyle.Size = 11;
  THtmlTok tok;
  while (NextToken(tok)) {
    if (!tok.IsTag) {
      AddText(tok.Text);
    } else if (tok.IsEnd) {
      EndTag(tok.Name);
    } else {
      StartTag(tok);
      // A self-closed void element for which StartTag pushed entries, such as "<wbr/>", gets its
      // end at once; br, hr and img pushed none.
      if (tok.SelfClose && tok.Name != u"br" && tok.Name != u"hr" && tok.Name != u"img") EndTag(tok.Name);
    }
  }
  FlushBlock();
  return std::move(FFlow);
}

std::unique_ptr<TpdfFlowDocument> PdfHtmlToFlow(const QString& AHtml, const QString& ABase) {
  THtmlReader reader(AHtml, ABase);
  return reader.Read();
}

// The flow is needed only until its pages are set and is freed on return, also when the typesetter
// throws.
void PdfImportHtml(TpdfDocument& ADocument, const QString& AHtml, const QString& ABase) {
  const std::unique_ptr<TpdfFlowDocument> flow = PdfHtmlToFlow(AHtml, ABase);
  PdfFlowToDocument(*flow, ADocument);
}
