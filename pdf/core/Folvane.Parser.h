#pragma once
// The PDF lexer and object parser over bytes held in memory, between a start position and a
// limit: whole files, one object at an offset, object streams, content streams, CMaps and
// calculator programs. Reading is tolerant: only a missing "n g obj" header raises, plus
// nesting deeper than PdfMaxNesting (EpdfError), so hostile input cannot exhaust the stack.
//
// A lexer shares the caller's bytes (implicitly shared, never changed) and copies out only
// strings, names and words; names and keywords are interned per thread, so repeated ones cost
// no allocation, and a name's token carries its shared TpdfAtom entry, so that parsed names and
// keys take no lock. Lexers and parsers are used by one thread at a time; several may read the
// same data at once. Positions are byte positions (32-bit).
//
// A lexer over a TpdfFileSource holds only a window of the file, from its start position on,
// and widens it as reading gets to its end; positions stay the file's.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class TpdfFileSource;

enum TpdfTokenKind {
  tkEof, tkNumber, tkString, tkHexString, tkName, tkKeyword,
  tkArrayStart, tkArrayEnd, tkDictStart, tkDictEnd, tkBraceStart, tkBraceEnd
};

// Every field is reset for each token.
struct TpdfToken {
  TpdfTokenKind Kind = tkEof;
  QString Text;         // name (decoded, no slash), keyword, or the text of a number
  const QString* Shared = nullptr;  // name: its shared entry (TpdfAtom::Shared), when it has one
  QByteArray Bytes;     // bytes of a literal or hexadecimal string
  bool IsInt = false;   // number: the text is an integer that fits 64 bits
  int64_t IntValue = 0; // number: the value when IsInt, else 0
  double RealValue = 0; // number: the value (also for integers)
  int32_t Start = 0;    // position of the first byte (after white space and comments)

  bool IsKeyword(std::string_view AWord) const;
};

class TpdfLexer {
public:
  // Position AStart (not validated); limit ALimit, or the data length when ALimit is negative
  // or beyond the data.
  explicit TpdfLexer(QByteArray AData, int32_t AStart = 0, int32_t ALimit = -1);
  // Over the file from AStart (at most its size) to its end; the window begins with the cached
  // block AStart lies in. Raises what the source raises, here and while reading on.
  TpdfLexer(std::shared_ptr<const TpdfFileSource> ASource, int32_t AStart);

  // The bytes in memory: the data, or the window of the file read so far (from WindowStart).
  const QByteArray& Data() const { return FData; }
  int32_t WindowStart() const { return FBase; }
  int32_t Position() const { return FPos; }
  void SetPosition(int32_t APosition) { FPos = APosition; }
  // The limit of tokens; over a file, the end of the window read so far.
  int32_t Limit() const { return FLimit; }

  // Beyond the limit, for stream data, which runs to the end of the data or file whatever the
  // limit: the end of the data or the file's size.
  int32_t End() const { return FEnd; }
  // The byte at APosition (below End, at or after the start), read in when needed.
  uint8_t ByteAt(int32_t APosition)
  {
    if (APosition >= FAvail) Widen(int64_t(APosition) + 1, false);
    return uint8_t(FBytes[APosition]);
  }
  // Makes the bytes up to AEnd (cut to End) readable through Bytes.
  void Ensure(int64_t AEnd)
  {
    if (AEnd > FAvail) Widen(AEnd, true);
  }
  // The bytes by position: Bytes()[p] is the byte at p, for p read in already.
  const char* Bytes() const { return FBytes; }
  // The first APattern from AStart to End, or -1.
  int32_t Find(QByteArrayView APattern, int32_t AStart);
  // ALength bytes at AStart (read in), sharing the data; of a window of a file, only a large
  // piece shares the block it lies in.
  QByteArray Slice(int32_t AStart, int32_t ALength) const;

  // Skips white space and comments.
  void SkipWhite();
  // The next token; tkEof at the limit.
  TpdfToken NextToken();
  // The same into a caller's record.
  void NextToken(TpdfToken& AToken);
  // As NextToken, but a number comes without its text (Text empty): for readers of many numbers.
  void NextValueToken(TpdfToken& AToken) { ReadToken(AToken, false); }
  // NextToken with the position restored.
  TpdfToken PeekToken();
  // SkipWhite, then whether the position has reached the limit.
  bool AtEnd();

private:
  friend class TpdfParser;
  // ANumberText false leaves Text empty for numbers (the parser does not need it).
  void ReadToken(TpdfToken& AToken, bool ANumberText);
  void ReadLiteralString(TpdfToken& AToken);
  void ReadHexString(TpdfToken& AToken);
  void ReadName(TpdfToken& AToken);
  void ReadWord(TpdfToken& AToken, bool ANumberText);
  // After an object number: the generation and "R" of a reference written plainly (white
  // space, digits, white space, R, all inside the window) in one pass, as ReadToken would read
  // them. False leaves the position as it was, for the token by token reading.
  bool ReadPlainRefTail(int32_t& AGen);
  // Whether APosition lies before the limit, widening the window of a file to it.
  bool Has(int32_t APosition) { return APosition < FLimit || (FSource && More(APosition)); }
  bool More(int32_t APosition);
  // The first position from APos where APred fails, or the end.
  template <class TPred>
  int32_t ScanWhile(int32_t APos, TPred APred);
  // Reads the file on to at least AEnd (cut to End): exactly so far with AExact, else doubling.
  void Widen(int64_t AEnd, bool AExact);
  // Over a file: the window begins anew with the cached block APosition lies in, which becomes
  // the position; nothing before it is read again.
  void Restart(int32_t APosition);

  QByteArray FData;
  const char* FBytes;  // indexed by position: the data's bytes less FBase
  int32_t FPos;
  int32_t FLimit;
  int32_t FBase = 0;   // position of FData's first byte
  int32_t FAvail = 0;  // end of the bytes in memory
  int32_t FEnd = 0;
  std::shared_ptr<const TpdfFileSource> FSource;
};

// The length of a stream given as a reference, or a negative value when it cannot be told.
using TpdfResolveLength = std::function<int64_t(int32_t ANum, int32_t AGen)>;

// Deepest nesting of arrays and dictionaries the parser accepts.
constexpr int PdfMaxNesting = 500;

class TpdfParser {
public:
  // Creates and owns a lexer over the data.
  explicit TpdfParser(QByteArray AData, int32_t AStart = 0, int32_t ALimit = -1);
  // Reads through the caller's lexer (borrowed; its position moves as the parser reads).
  explicit TpdfParser(TpdfLexer* ALexer);
  ~TpdfParser();
  TpdfParser(const TpdfParser&) = delete;
  TpdfParser& operator=(const TpdfParser&) = delete;

  TpdfLexer* Lexer() const { return FLexer; }
  const TpdfResolveLength& OnResolveLength() const { return FOnResolveLength; }
  void SetOnResolveLength(TpdfResolveLength AResolve) { FOnResolveLength = std::move(AResolve); }

  // One direct object owned by the caller; nullptr when the data ends before any token.
  // Raises EpdfError only for nesting deeper than PdfMaxNesting; errors of OnResolveLength
  // pass through.
  std::unique_ptr<TpdfObject> ParseObject();
  // "n g obj", the object and "endobj"; raises EpdfError when the header is missing or its
  // numbers do not fit 32 bits.
  std::unique_ptr<TpdfObject> ParseIndirect(int32_t& ANum, int32_t& AGen);

private:
  std::unique_ptr<TpdfObject> ParseValue(TpdfToken& AToken, int ADepth);
  std::unique_ptr<TpdfObject> ParseArray(int ADepth);
  std::unique_ptr<TpdfObject> ParseDictOrStream(int ADepth);
  std::unique_ptr<TpdfObject> ParseNumberOrRef(TpdfToken& AToken);
  // The data of the stream ADict heads, or a large stream's place in the file (AInFile and
  // AInFileSize set, the data returned empty) when the lexer reads a file.
  QByteArray ReadStreamData(TpdfDict& ADict, int64_t& AInFile, int64_t& AInFileSize);

  std::unique_ptr<TpdfLexer> FOwnedLexer;
  TpdfLexer* FLexer;
  TpdfResolveLength FOnResolveLength;
};

// Byte classes of PDF syntax: white space, delimiters and regular bytes (all others,
// 128..255 included). Shared by every reader that scans PDF syntax by hand.
inline constexpr auto kPdfByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c : {0, 9, 10, 12, 13, 32}) t[size_t(c)] = 1;
  for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[uint8_t(c)] = 2;
  return t;
}();
inline bool PdfIsWhiteByte(uint8_t c) { return kPdfByteClass[c] == 1; }
inline bool PdfIsDelimiterByte(uint8_t c) { return kPdfByteClass[c] == 2; }
inline bool PdfIsRegularByte(uint8_t c) { return kPdfByteClass[c] == 0; }

// Whether the lexer reads a run of regular bytes as a number rather than a keyword: digits,
// at most one ".", signs only first or right after another sign, and not a lone ".", "-", "+".
inline bool PdfIsNumberWord(std::string_view ARun)
{
  if (ARun == "." || ARun == "-" || ARun == "+") return false;
  int dots = 0;
  for (size_t i = 0; i < ARun.size(); ++i) {
    const auto c = uint8_t(ARun[i]);
    if (c >= '0' && c <= '9') continue;
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (c == '+' || c == '-') {
      if (i != 0 && ARun[i - 1] != '+' && ARun[i - 1] != '-') return false;
    } else {
      return false;
    }
  }
  return true;
}

// Position of the first occurrence of APattern starting at or after AStart and ending at or
// before the limit (ALimit, or the data length when negative or beyond); -1 when none; an
// empty pattern gives AStart. AStart must not be negative.
int32_t PdfFindBytes(const QByteArray& AData, QByteArrayView APattern, int32_t AStart, int32_t ALimit = -1);
// Position of the last occurrence starting at or before AStart (lowered to the data length
// minus the pattern length); -1 when none.
int32_t PdfFindBytesBack(const QByteArray& AData, QByteArrayView APattern, int32_t AStart);
