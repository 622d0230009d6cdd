/*
 * Finds a query in strings by normalising both sides, searching the normalised copy and mapping
 * each match back to the original through an index table. PdfFindAll is the core: page text goes
 * to it directly and gives one hit per match, while comments, bookmarks, attachments and
 * information entries pass through AddItemHit. PdfSearchDocument gathers these for one open
 * document, and PdfSearchFiles runs it on each path in turn. The only state the functions share is
 * the constant folding table, built on first use.
 */
#include "pdf/navigate/Folvane.Search.h"

#include "pdf/core/Folvane.SafeRead.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/pdfa/Folvane.Attachments.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// Characters below this code are looked up in the folding table; all others fold to themselves.
constexpr char16_t kFoldLimit = 0x0460;

// Each character of Letters folds to the whole of Result, so a row can serve many letters and a
// letter can grow to two.
struct TFoldRow {
  const char16_t* Letters;
  const char16_t* Result;
};

// Small letters only; AppendNormalized lowers a capital before the lookup. Every letter listed
// must lie below kFoldLimit, because FoldTable uses its code as an unchecked index.
constexpr TFoldRow kFoldRows[] = {
    {u"\u00DF", u"ss"}, {u"\u00E6", u"ae"}, {u"\u0153", u"oe"}, {u"\u00F0", u"d"}, {u"\u00FE", u"th"},
    {u"\u0219", u"s"}, {u"\u021B", u"t"},
    {u"\u0390\u03AF\u03CA", u"\u03B9"}, {u"\u03AC", u"\u03B1"}, {u"\u03AD", u"\u03B5"}, {u"\u03AE", u"\u03B7"},
    {u"\u03B0\u03CB\u03CD", u"\u03C5"}, {u"\u03CC", u"\u03BF"}, {u"\u03CE", u"\u03C9"},
    {u"\u0439", u"\u0438"}, {u"\u0451", u"\u0435"}, {u"\u0453", u"\u0433"}, {u"\u0457", u"\u0456"},
    {u"\u045C", u"\u043A"}, {u"\u045E", u"\u0443"},
    {u"àáâãäåāăą", u"a"}, {u"çćĉċč", u"c"}, {u"ďđ", u"d"}, {u"èéêëēĕėęě", u"e"}, {u"ĝğġģ", u"g"},
    {u"ĥħ", u"h"}, {u"ìíîïĩīĭįı", u"i"}, {u"ĵ", u"j"}, {u"ķ", u"k"}, {u"ĺļľŀł", u"l"}, {u"ñńņň", u"n"},
    {u"òóôõöøōŏő", u"o"}, {u"ŕŗř", u"r"}, {u"śŝşš", u"s"}, {u"ţťŧ", u"t"}, {u"ùúûüũūŭůűų", u"u"},
    {u"ŵ", u"w"}, {u"ýÿŷ", u"y"}, {u"źżž", u"z"},
};

const std::array<const char16_t*, kFoldLimit>& FoldTable()
{
  // A function-local static is initialised once even when threads race for it. Characters without
  // a row keep the null pointer, which AppendFolded reads as "folds to itself".
  static const auto table = [] {
    std::array<const char16_t*, kFoldLimit> t{};
    for (const TFoldRow& row : kFoldRows)
      for (const char16_t* p = row.Letters; *p; ++p) t[*p] = row.Result;
    return t;
  }();
  return table;
}

// Appends the folded form of one code unit.
void AppendFolded(char16_t AChar, QString& AOut)
{
  if (AChar < kFoldLimit)
    if (const char16_t* folded = FoldTable()[AChar]) {
      AOut.append(QStringView(folded));
      return;
    }
  AOut.append(QChar(AChar));
}

// One code unit lower-cased on its own; final sigma becomes sigma, so a word matches whichever
// form its last letter took.
char16_t LowerUnit(char16_t AChar)
{
  if (AChar < 0x80) return AChar >= u'A' && AChar <= u'Z' ? char16_t(AChar + 32) : AChar;
  // Half of a surrogate pair has no case of its own, so letters beyond U+FFFF match only in the
  // case they were typed.
  if (QChar::isSurrogate(AChar)) return AChar;
  if (AChar == u'\u0130') return u'i';  // dotted capital I: its simple lower case, which Qt leaves out
  const char16_t lower = static_cast<char16_t>(QChar::toLower(char32_t(AChar)));
  // Both "ΟΔΟΣ" and "οδος" thus end in a plain sigma.
  return lower == u'\u03C2' ? u'\u03C3' : lower;
}

// Appends the normalised form of one code unit; returns how many code units it appended.
qsizetype AppendNormalized(char16_t AChar, bool AMatchCase, bool AFold, QString& AOut)
{
  const qsizetype before = AOut.size();
  const char16_t c = AMatchCase ? AChar : LowerUnit(AChar);
  if (!AFold) {
    AOut.append(QChar(c));
  } else if (c >= 0x80 && !QChar::isSurrogate(c) && QChar::category(char32_t(c)) == QChar::Letter_Uppercase) {
    // For capitals that kept their case, as under AMatchCase: lower, fold, then raise each unit,
    // so "É" gives "E" and "Æ" gives "AE". ASCII capitals take the other branch and stay as they
    // are.
    QString folded;
    AppendFolded(static_cast<char16_t>(QChar::toLower(char32_t(c))), folded);
    for (QChar f : folded) AOut.append(QChar(static_cast<char16_t>(QChar::toUpper(char32_t(f.unicode())))));
  } else {
    AppendFolded(c, AOut);
  }
  return AOut.size() - before;
}

void AddItemHit(std::vector<TpdfSearchHit>& AHits, const QString& AText, const QString& AQuery,
                const TpdfSearchOptions& AOptions, const QString& AFileName, int32_t APage, TpdfSearchSource ASource)
{
  if (AText.isEmpty()) return;
  const auto matches = PdfFindAll(AText, AQuery, AOptions);
  if (matches.empty()) return;
  // However often the query occurs in the item, there is one hit, with the excerpt around the
  // first match.
  TpdfSearchHit hit;
  hit.FileName = AFileName;
  hit.PageIndex = APage;
  hit.Source = ASource;
  hit.Context = PdfSearchContext(AText, matches[0].Start, matches[0].Length);
  AHits.push_back(std::move(hit));
}

// Reports a bookmark before its children, so hits follow the order of the outline. The title of
// AItem itself is not searched. PdfReadOutline limits the depth of the tree and so of this
// recursion.
void SearchOutline(const TpdfOutlineItem& AItem, std::vector<TpdfSearchHit>& AHits, const QString& AQuery,
                   const TpdfSearchOptions& AOptions, const QString& AFileName)
{
  for (const auto& child : AItem.FChildren) {
    AddItemHit(AHits, child->Title, AQuery, AOptions, AFileName, child->Destination.PageIndex, ssBookmark);
    SearchOutline(*child, AHits, AQuery, AOptions, AFileName);
  }
}

}  // namespace

QString PdfFoldChar(QChar AChar)
{
  QString s;
  AppendFolded(AChar.unicode(), s);
  return s;
}

QString PdfNormalizeText(const QString& AText, bool AMatchCase, bool AFold)
{
  QString out;
  out.reserve(AText.size() + AText.size() / 8 + 4);
  for (QChar c : AText) AppendNormalized(c.unicode(), AMatchCase, AFold, out);
  return out;
}

QString PdfNormalizeWithMap(const QString& AText, const TpdfSearchOptions& AOptions, std::vector<int32_t>& AMap)
{
  QString out;
  out.reserve(AText.size() + AText.size() / 8 + 4);
  AMap.clear();
  AMap.reserve(static_cast<size_t>(out.capacity()));
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const qsizetype n = AppendNormalized(AText[i].unicode(), AOptions.MatchCase, AOptions.IgnoreDiacritics, out);
    // One map entry per output unit keeps AMap as long as the result: "Straße" becomes "strasse"
    // with the map 0 1 2 3 4 4 5.
    AMap.insert(AMap.end(), static_cast<size_t>(n), static_cast<int32_t>(i));
  }
  return out;
}

bool PdfIsWordChar(QChar AChar)
{
  if (AChar.unicode() < 0x80) return AChar.isLetterOrNumber() || AChar == u'_';
  // Other categories end a word, among them combining marks, surrogates and numbers such as "²".
  switch (AChar.category()) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Uppercase:
    case QChar::Number_DecimalDigit:
      return true;
    default:
      return false;
  }
}

std::vector<TpdfTextRange> PdfFindAll(const QString& AText, const QString& AQuery, const TpdfSearchOptions& AOptions)
{
  std::vector<TpdfTextRange> result;
  // An empty query would be found at once with length 0, and the lookup of its last unit would
  // then use index -1.
  if (AQuery.isEmpty() || AText.isEmpty()) return result;
  std::vector<int32_t> map;
  const QString text = PdfNormalizeWithMap(AText, AOptions, map);
  const QString query = PdfNormalizeText(AQuery, AOptions.MatchCase, AOptions.IgnoreDiacritics);
  const qsizetype length = query.size();
  // Advancing by one unit finds overlaps: "aa" in "aaa" gives the ranges 0-2 and 1-3, ends
  // exclusive.
  for (qsizetype p = text.indexOf(query); p >= 0; p = text.indexOf(query, p + 1)) {
    const int32_t start = map[static_cast<size_t>(p)];
    // The end comes from the last matched unit, so a partly matched expansion counts as its whole
    // letter: "as" in "Straße" matches at 3, ends at map[4] + 1 = 5 and covers "aß".
    const int32_t end = map[static_cast<size_t>(p + length - 1)] + 1;
    // Neighbours are tested in the original text, where start and end are valid positions. The
    // ends of the text count as word boundaries.
    if (AOptions.WholeWords && ((start > 0 && PdfIsWordChar(AText[start - 1])) ||
                                (end < AText.size() && PdfIsWordChar(AText[end]))))
      continue;
    result.push_back(TpdfTextRange{start, end - start});
  }
  return result;
}

QString PdfSearchContext(const QString& AText, int32_t AStart, int32_t ALength)
{
  // Widened to qsizetype before adding, so the sum cannot overflow int32_t. A match at 100 of
  // length 5 in 200 units gives 60 to 145; one at 10 starts at 0.
  const qsizetype from = std::clamp<qsizetype>(qsizetype(AStart) - 40, 0, AText.size());
  const qsizetype to = std::clamp<qsizetype>(qsizetype(AStart) + ALength + 40, from, AText.size());
  QString s = AText.mid(from, to - from);
  for (QChar& c : s)
    if (c == u'\r' || c == u'\n' || c == u'\f') c = u' ';
  // The tests use from and to, since s itself grows here.
  if (from > 0) s.prepend(QChar(0x2026));
  if (to < AText.size()) s.append(QChar(0x2026));
  return s;
}

std::vector<TpdfSearchHit> PdfSearchDocument(TpdfDocument& ADocument, const QString& AQuery,
                                             const TpdfSearchOptions& AOptions, const QString& AFileName)
{
  std::vector<TpdfSearchHit> hits;
  if (AQuery.isEmpty()) return hits;
  // When the limit falls within a page, that page's comments are still searched, and so are the
  // sources after the page loop.
  const auto limitReached = [&] { return AOptions.MaxHits > 0 && std::ssize(hits) >= AOptions.MaxHits; };

  TpdfTextExtractor extractor(&ADocument);
  const int32_t pages = ADocument.PageCount();
  for (int32_t i = 0; i < pages && !limitReached(); ++i) {
    TpdfPage* page = ADocument.GetPage(i);
    {
      const auto text = extractor.Extract(page);
      for (const TpdfTextRange& m : PdfFindAll(text->Text(), AQuery, AOptions)) {
        TpdfSearchHit hit;
        hit.FileName = AFileName;
        hit.PageIndex = i;
        hit.Source = ssText;
        hit.Context = PdfSearchContext(text->Text(), m.Start, m.Length);
        hit.Quads = text->QuadsFor(m.Start, m.Length);
        hits.push_back(std::move(hit));
        if (limitReached()) break;
      }
    }
    if (AOptions.InComments) {
      // Read from the dictionaries here: the annotation layer sits above this one.
      if (TpdfArray* annots = PdfSafeArray(ADocument, page->Dict()->Get(u"Annots")))
        for (int32_t k = 0; k < annots->Count(); ++k) {
          TpdfDict* d = PdfSafeDict(ADocument, annots->GetItem(k));
          if (!d) continue;
          const auto subtype = PdfSafeAs<TpdfName>(ADocument, d->Get(u"Subtype"));
          // An annotation without a readable Subtype is still searched.
          if (subtype && (subtype->Value() == u"Link" || subtype->Value() == u"Widget")) continue;
          const auto contents = PdfSafeAs<TpdfString>(ADocument, d->Get(u"Contents"));
          AddItemHit(hits, contents ? contents->AsText() : QString(), AQuery, AOptions, AFileName, i, ssComment);
        }
    }
  }
  if (AOptions.InBookmarks) {
    const auto outline = PdfReadOutline(ADocument);
    SearchOutline(*outline, hits, AQuery, AOptions, AFileName);
  }
  // Name and description are joined so that an attachment gives at most one hit.
  if (AOptions.InAttachments)
    for (const TpdfAttachment& a : PdfReadAttachments(ADocument))
      AddItemHit(hits, a.FileName + u' ' + a.Description, AQuery, AOptions, AFileName, -1, ssAttachment);
  // The key is part of the searched text, so "author" finds an Author entry whatever its value.
  // Values that are not strings are skipped.
  if (AOptions.InProperties)
    if (TpdfDict* info = PdfInfoDict(ADocument, false))
      for (int32_t i = 0; i < info->Count(); ++i)
        if (auto s = PdfAs<TpdfString>(info->GetValueAt(i)))
          AddItemHit(hits, info->GetKey(i) + QStringLiteral(": ") + s->AsText(), AQuery, AOptions, AFileName, -1, ssProperty);
  return hits;
}

QStringList PdfListPdfFiles(const QString& APath, bool ARecursive)
{
  const QFileInfo info(APath);
  // A file named directly is accepted whatever its extension; a path that does not exist gives an
  // empty list.
  if (info.exists() && !info.isDir()) return {APath};
  QStringList files;
  if (!info.isDir()) return files;
  // Without FollowSymlinks the walk does not enter links to folders (no loops, no escape).
  QDirIterator it(APath, {QStringLiteral("*.pdf")}, QDir::Files,
                  ARecursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) files.append(it.next());
  // The directory walk promises no order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<TpdfSearchHit> PdfSearchFiles(const QStringList& AFiles, const QString& AQuery,
                                          const TpdfSearchOptions& AOptions, const TpdfSearchProgress& AProgress,
                                          QStringList& AFailed)
{
  std::vector<TpdfSearchHit> hits;
  // Cleared before AFiles is read, so the two must not be the same list.
  AFailed.clear();
  const int32_t count = static_cast<int32_t>(AFiles.size());
  for (int32_t i = 0; i < count; ++i) {
    const QString& file = AFiles[i];
    if (AProgress) {
      bool cancel = false;
      AProgress(file, i, count, cancel);
      // Hits and failures gathered so far are still returned.
      if (cancel) break;
    }
    // One damaged file must not end the search of the others, whether it fails while opening
    // or later while its pages are read.
    try {
      auto doc = TpdfDocument::LoadFromFile(file);
      // MaxHits applies to each file separately. If this throws, the hits already found in the
      // file are lost with it, so a failed file adds none.
      auto found = PdfSearchDocument(*doc, AQuery, AOptions, file);
      hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    } catch (const std::exception&) {
      AFailed.append(file);
    }
  }
  return hits;
}
