#pragma once
// The HTML standard's tokenizer over a UTF-16 source. It reads the source as written (carriage
// returns are normalised as it reads, never in a copy), so every token carries the source span it
// came from. Character tokens come in runs: white space only (htWhitespace), NULs (htNull), or
// text that starts with another character, white space after it included (htCharacters). Used
// by one thread at a time; never raises.

#include "html/dom/FvHtml.Dom.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

enum THtmlTokenType : uint8_t {
  htDoctype, htStartTag, htEndTag, htComment, htCharacters, htWhitespace, htNull, htEof
};

enum THtmlTokenizerState : uint8_t {
  htsData, htsRcData, htsRawText, htsScriptData, htsPlainText, htsTagOpen, htsEndTagOpen, htsTagName,
  htsRcDataLessThan, htsRcDataEndTagOpen, htsRcDataEndTagName, htsRawTextLessThan,
  htsRawTextEndTagOpen, htsRawTextEndTagName, htsScriptDataLessThan, htsScriptDataEndTagOpen,
  htsScriptDataEndTagName, htsScriptDataEscapeStart, htsScriptDataEscapeStartDash,
  htsScriptDataEscaped, htsScriptDataEscapedDash, htsScriptDataEscapedDashDash,
  htsScriptDataEscapedLessThan, htsScriptDataEscapedEndTagOpen, htsScriptDataEscapedEndTagName,
  htsScriptDataDoubleEscapeStart, htsScriptDataDoubleEscaped, htsScriptDataDoubleEscapedDash,
  htsScriptDataDoubleEscapedDashDash, htsScriptDataDoubleEscapedLessThan,
  htsScriptDataDoubleEscapeEnd, htsBeforeAttributeName, htsAttributeName, htsAfterAttributeName,
  htsBeforeAttributeValue, htsAttributeValueDoubleQuoted, htsAttributeValueSingleQuoted,
  htsAttributeValueUnquoted, htsAfterAttributeValueQuoted, htsSelfClosingStartTag,
  htsBogusComment, htsMarkupDeclarationOpen, htsCommentStart, htsCommentStartDash, htsComment,
  htsCommentLessThan, htsCommentLessThanBang, htsCommentLessThanBangDash,
  htsCommentLessThanBangDashDash, htsCommentEndDash, htsCommentEnd, htsCommentEndBang, htsDoctype,
  htsBeforeDoctypeName, htsDoctypeName, htsAfterDoctypeName, htsAfterDoctypePublicKeyword,
  htsBeforeDoctypePublicId, htsDoctypePublicIdDoubleQuoted, htsDoctypePublicIdSingleQuoted,
  htsAfterDoctypePublicId, htsBetweenDoctypePublicAndSystemIds, htsAfterDoctypeSystemKeyword,
  htsBeforeDoctypeSystemId, htsDoctypeSystemIdDoubleQuoted, htsDoctypeSystemIdSingleQuoted,
  htsAfterDoctypeSystemId, htsBogusDoctype, htsCDataSection, htsCDataSectionBracket,
  htsCDataSectionEnd
};

struct THtmlToken {
  THtmlTokenType Type = htEof;
  QString Name;  // tag name (lower case) or doctype name
  QString Data;  // comment or character data
  std::vector<THtmlAttribute> Attributes;
  bool SelfClosing = false;
  bool ForceQuirks = false;
  bool HasName = false, HasPublicId = false, HasSystemId = false;
  QString PublicId, SystemId;
  // The source span, 0-based, end exclusive.
  qsizetype Start = 0, End = 0;
};

// A = B through the inline copy and move: Qt's copy assignment is a library call, and the
// parse makes millions of them.
[[gnu::always_inline]] inline void HtmlAssign(QString& A, const QString& B) { A = QString(B); }

// Short strings a page repeats ("</p>", "<li>", "\n", class="n"), handed out as one shared
// string instead of a new copy each time. A fixed table: a colliding string replaces the entry.
class THtmlShortStrings {
public:
  // Longer strings are not shared.
  static constexpr qsizetype kMaxLength = 32;
  QString Get(QStringView AText);
  // A long AText is handed back itself.
  QString Get(const QString& AText);

private:
  QString FSlots[512];
};

class THtmlTokenizer {
public:
  using TSink = std::function<void(THtmlToken&)>;
  THtmlTokenizer(QStringView ASource, TSink ASink);

  // Runs until the end of the source, handing each token to the sink. The sink may change the
  // state (SetState) and the CDATA permission between tokens.
  void Run();
  void SetState(THtmlTokenizerState AState) { FState = AState; }
  THtmlTokenizerState State() const { return FState; }
  void SetLastStartTag(const QString& AName) { FLastStartTag = AName; }
  // The tree builder's answer: is the adjusted current node outside the HTML namespace?
  void SetAllowCData(bool AAllow) { FAllowCData = AAllow; }
  // AText as a string shared with earlier equal short strings of this source.
  QString Shared(QStringView AText) { return FShort.Get(AText); }
  QString Shared(const QString& AText) { return FShort.Get(AText); }
  // Slices then share the memory of ASource, which must be the text being tokenized: a slice
  // costs a reference count instead of an allocation and a copy. Such a slice is not followed
  // by a NUL (its size is all it has), keeps the whole source alive, and growing it in place
  // (append, insert, prepend) copies all the source in front of it too: only for strings
  // nothing grows, such as source tokens. Character tokens written as in the source carry
  // such a slice as their data too: whoever keeps one that may grow copies it first.
  void ShareSlicesOf(const QString& ASource);
  // Attribute values read whole from the source become such slices too (a document's tree
  // keeps its source alive anyway); else they are shared short strings or copies.
  void SetSliceAttributeValues(bool ASlice) { FSliceValues = ASlice; }
  // For a sink that reads tags by name and source span only: start tags then come without
  // their attributes (the spans and states stay the same), which spares building them.
  void SetSkipAttributes(bool ASkip) { FSkipAttributes = ASkip; }
  // The source's units from AStart up to AEnd, empty for an empty span. Inline: the parse
  // takes one for nearly every tag and text.
  QString Slice(qsizetype AStart, qsizetype AEnd)
  {
    if (AEnd <= AStart) return QString();
    if (!FOwner) return FShort.Get(FSrc.mid(AStart, AEnd - AStart));
    // One more reference to the source's block, pointing into it: Qt detaches it on any change.
    QString::DataPointer P = FOwner->data_ptr();
    P.setBegin(P.data() + AStart);
    P.size = AEnd - AStart;
    return QString(std::move(P));
  }

private:
  int Consume();
  void Reconsume() { FPos = FCharStart; }
  bool LookAhead(const char* AWord, bool ACaseless) const;
  void Skip(qsizetype AUnits);

  void AppendChar(char16_t C, qsizetype AStart, qsizetype AEnd);
  void AppendText(QStringView AText, qsizetype AStart, qsizetype AEnd);
  void StartRun(THtmlTokenType AType, qsizetype AStart);
  void BuildRun();
  // Inline: every tag asks, and most find no pending text.
  void FlushChars()
  {
    if (FHaveChars) FlushRun();
  }
  void FlushRun();
  void EmitCurrent();
  void EmitEof();
  void StartTag(THtmlTokenType AType);
  void StartAttribute();
  void FinishAttributeName();
  bool IsAppropriateEndTag() const;
  void CharRef(bool AInAttribute);
  void EmitTempAsChars(qsizetype AStart);

  QStringView FSrc;
  const QString* FOwner = nullptr;  // what slices share, if anything
  TSink FSink;
  qsizetype FPos = 0;
  qsizetype FCharStart = 0;
  THtmlTokenizerState FState = htsData;
  THtmlTokenizerState FReturnState = htsData;
  QString FLastStartTag;
  bool FAllowCData = false;

  THtmlToken FTok;  // the tag, comment or doctype being built
  qsizetype FTokStart = 0;
  QString FAttrName, FAttrValue;
  bool FAttrDuplicate = false;
  QSet<QString> FAttrNames;
  QString FTemp;  // the temporary buffer
  bool FEnded = false;

  // Pending character run. While it is one stretch of the source as written (FCharsPlain), its
  // text is not copied: the token gets a slice of the source when it is handed on. FRunBuffer
  // keeps the buffer of built runs while the token holds such a slice.
  THtmlToken FChars;
  bool FHaveChars = false;
  bool FCharsPlain = false;
  bool FDataIsSlice = false;
  bool FSliceValues = false;
  bool FSkipAttributes = false;
  QString FRunBuffer;

  THtmlShortStrings FShort;
};
