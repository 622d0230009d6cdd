#pragma once
// ASCII text routines and emoji clusters of the HTML engine. The FastText routines compare and
// search UTF-16 text with ASCII-only case folding (A-Z only), in place, without allocating;
// positions are 1-based code-unit indices. The emoji routines split text into user-perceived
// characters by a small fixed rule set (CR LF, regional-indicator pairs, extenders, ZWJ
// sequences), recognise emoji clusters and derive the keys of emoji images. Pure functions:
// any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <vector>

using TFastWords = std::initializer_list<QStringView>;

bool FastSameText(QStringView A, QStringView B);
int FastIndexText(QStringView AText, TFastWords AWords);
bool FastMatchText(QStringView AText, TFastWords AWords);
bool FastStartsText(QStringView ASubText, QStringView AText);
bool FastEndsText(QStringView ASubText, QStringView AText);
// 1-based position of ASubText in AText at or after AOffset; 0 when none.
int FastPosText(QStringView ASubText, QStringView AText, int AOffset = 1);
bool FastContainsText(QStringView AText, QStringView ASubText);

enum TEmojiTextRunKind { etrText, etrEmoji };

struct TEmojiTextRun {
  TEmojiTextRunKind Kind = etrText;
  QString Text;
  QString AssetKey;
};

// False (0, 0) outside 1..length; a surrogate pair reads as one code point of length 2, any
// other unit (a lone surrogate too) as itself.
bool TryReadCodePoint(QStringView AText, int AIndex, char32_t& ACodePoint, int& ALength);
// The cluster at AIndex (1-based); AIndex moves past it. Empty outside the text.
QString NextGraphemeCluster(QStringView AText, int& AIndex);
QStringList SplitGraphemeClusters(QStringView AText);
int CountGraphemeClusters(QStringView AText);
bool IsEmojiCluster(QStringView ACluster);
QStringList EmojiAssetKeyCandidates(QStringView ACluster);
std::vector<TEmojiTextRun> SplitEmojiTextRuns(QStringView AText);
float EmojiAdvanceWidth(float AFontSize);

// The 32 lower-case hex digits of the MD5 of the text's UTF-8 bytes, untrimmed: the digest the
// engine's cache keys and signatures carry in place of whole texts.
QString HtmlMd5Hex(QStringView AText);

// The same digest of texts given piece by piece, as of their concatenation (a surrogate pair
// split between two pieces counts as one character), without a copy of the whole: signatures
// digest hundreds of short texts per table cell. ASCII pieces cost no allocation; a piece may
// enter with its ASCII letters lower-cased. One object per digest, on one thread.
class THtmlMd5 {
public:
  THtmlMd5() = default;
  THtmlMd5(const THtmlMd5&) = delete;
  THtmlMd5& operator=(const THtmlMd5&) = delete;
  THtmlMd5& Add(QStringView AText, bool ALowerAscii = false);
  // Ends the digest: 32 lower-case hex digits into AOut.
  void HexInto(char* AOut);
  QString Hex();

private:
  void PutByte(unsigned char AByte);
  const char16_t* PutUnit(const char16_t* AAt, const char16_t* AEnd, bool ALowerAscii);
  void Compress(const unsigned char* ABlock);
  quint32 FState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  quint64 FLength = 0;  // bytes digested, the block's included
  char16_t FPending = 0;  // a high surrogate that may pair with the next piece
  int FUsed = 0;  // bytes waiting in FBlock
  unsigned char FBlock[128];  // a block, and room for what a step writes past its end
};
