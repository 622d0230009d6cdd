#pragma once
// Web fonts: the unpacking of WOFF (our own reader over zlib) and WOFF2 (Debian's libwoff2dec)
// containers, and the registry of the fonts documents bring with @font-face.
//
// A web font belongs to the document that registered it. It is handed to Qt under a unique
// internal family ("fvweb" and 16 random hex digits, its name table rewritten), and a document
// reaches it only through HtmlDocumentFontFamilyList, which puts the internal name in place of
// the CSS name in that document's family lists. A family that is installed (or stands for an
// installed font through the substitute table) is never registered, so "Arial" always stays the
// installed font for every document. The registered sfnt bytes of all documents together and
// their number are capped (kHtmlWebFontCacheBytes, kHtmlWebFontMaxFonts); the least recently
// used fonts go first.
//
// Threads: every function may be called from any thread; the registry locks itself and keeps
// its lock only to read and change its tables. Registration needs a QGuiApplication (false
// without one). Nothing raises.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

constexpr qsizetype kHtmlWebFontMinBytes = 12;
constexpr qsizetype kHtmlWebFontMaxBytes = 8 * 1024 * 1024;        // the bytes a document hands in
constexpr qsizetype kHtmlWebFontMaxUnpacked = 32 * 1024 * 1024;    // an unpacked container
constexpr qsizetype kHtmlWebFontCacheBytes = 64 * 1024 * 1024;     // all registered fonts
constexpr int kHtmlWebFontMaxFonts = 1024;                           // all registered fonts

// True for more than 3 bytes beginning "wOFF" or "wOF2".
bool IsWoffContainer(const QByteArray& AData);
// The sfnt inside a WOFF or WOFF2 container into AFont (emptied first, empty on failure). WOFF
// tables come back in their original order; WOFF2 gives what libwoff2dec reconstructs. The
// result is between kHtmlWebFontMinBytes and kHtmlWebFontMaxUnpacked bytes.
bool UnpackWoffContainer(const QByteArray& AData, QByteArray& AFont);
// True when the Unicode character map of the sfnt gives a glyph for every code point of AText
// (bidi controls, code points up to U+0020 and U+00A0 are not asked); false without one.
bool SfntCoversText(const QByteArray& ASfnt, QStringView AText);
// The single-face sfnt ASfnt with a name table that names only AFamily (subfamily kept), every
// checksum recomputed; empty for a collection or a damaged table directory.
QByteArray RenameSfntFamily(const QByteArray& ASfnt, const QString& AFamily);

// One document's scope of web fonts; 0 is no document (its lists are never mapped).
using THtmlFontDocumentId = uint64_t;
THtmlFontDocumentId HtmlNewFontDocument();
// Drops the document's fonts from the registry and from Qt.
void HtmlReleaseFontDocument(THtmlFontDocumentId ADocument);

// A document's scope for the life of the object (the viewer's document owns one).
class THtmlFontDocument {
public:
  THtmlFontDocument() : FId(HtmlNewFontDocument()) {}
  ~THtmlFontDocument() { HtmlReleaseFontDocument(FId); }
  THtmlFontDocument(const THtmlFontDocument&) = delete;
  THtmlFontDocument& operator=(const THtmlFontDocument&) = delete;
  THtmlFontDocumentId Id() const { return FId; }

private:
  THtmlFontDocumentId FId;
};

// Registers a @font-face source of ADocument under the CSS family AFamily. True when the font is
// usable under that family in the document's lists afterwards (newly registered, or the same
// bytes registered before). False, with every table unchanged, for an empty family, an installed
// or generic family, fewer than kHtmlWebFontMinBytes or more than kHtmlWebFontMaxBytes bytes, a
// container that does not unpack, bytes Qt cannot load as a font, or no QGuiApplication.
bool RegisterWebFont(THtmlFontDocumentId ADocument, const QString& AFamily, const QByteArray& AData);

// AFamilyList (a CSS font-family value) with every entry the document registered replaced by its
// internal family, and entries that merely look like internal families dropped; other entries
// are kept as written. Marks the fonts used.
QString HtmlDocumentFontFamilyList(THtmlFontDocumentId ADocument, const QString& AFamilyList);
// The internal family of the document's web font AFamily; empty when it has none.
QString HtmlWebFontInternalFamily(THtmlFontDocumentId ADocument, const QString& AFamily);

// True when AFamily (trimmed, case ignored) is the internal family of a registered web font.
bool IsWebFontFamily(const QString& AFamily);
// False when AFamily is a web font lacking a glyph for a code point of AText (bidi controls, code
// points up to U+0020 and U+00A0 are not asked); true for every other family.
bool WebFontCoversText(const QString& AFamily, QStringView AText);

// Figures for tests and the self-test.
struct THtmlWebFontStats {
  int Fonts = 0;
  qsizetype Bytes = 0;
  int Evicted = 0;
};
THtmlWebFontStats HtmlWebFontStats();
