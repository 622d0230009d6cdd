#pragma once
// Lexer and parser of form scripts: TjsLexer cuts the text into tokens, TjsParser builds a tree
// of TjsNode for the evaluator. Nodes belong to the engine given to the parser and outlive it,
// so functions of one evaluation stay callable in later ones. Parse errors leave Program_ as
// EjsThrow carrying a SyntaxError object; nesting is bounded (kJsMaxParseDepth).

#include "pdf/script/Folvane.Script.Values.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TjsEngine;

enum TjsTokKind { tkEof, tkNum, tkStr, tkIdent, tkPunct, tkRegex };

struct TjsTok {
  TjsTokKind Kind = tkEof;
  QString Text;
  double Num = 0;
  QString Flags;
  bool NewlineBefore = false;
  int32_t Pos = 0;
  // A number literal that does not read as a number (two points, an exponent without digits,
  // hexadecimal digits beyond 64 bits).
  bool Bad = false;
};

class TjsLexer {
public:
  explicit TjsLexer(const QString& ASrc);
  TjsTok Next();

private:
  bool RegexAllowed() const;

  QString FSrc;
  qsizetype FPos = 1;
  TjsTok FLast;
};

enum TjsNodeKind {
  nkNum, nkStr, nkIdent, nkThis, nkArray, nkObject, nkFunc, nkCall, nkNew, nkMember, nkUnary,
  nkUpdate, nkBinary, nkLogical, nkAssign, nkCond, nkSeq, nkRegex, nkVar, nkBlock, nkIf, nkFor,
  nkForIn, nkWhile, nkDoWhile, nkReturn, nkBreak, nkContinue, nkThrow, nkTry, nkSwitch, nkCase,
  nkExpr, nkEmpty, nkFuncDecl, nkProgram, nkTypeof, nkDelete, nkVoid, nkIn
};

// The operator of a node as a number, so the evaluator need not compare texts.
enum TjsOpId {
  opNone, opAdd, opSub, opMul, opDiv, opMod, opPow, opEq, opNe, opSEq, opSNe, opLt, opGt, opLe,
  opGe, opBitAnd, opBitOr, opBitXor, opShl, opShr, opUShr, opIn, opInstanceof, opAnd, opOr,
  opNullish, opAssign, opNot, opNeg, opPlus, opBitNot, opInc, opDec, opLitTrue, opLitFalse,
  opLitNull, opLitUndef
};

TjsOpId JsOpIdOf(const QString& AOp);

struct TjsNode {
  TjsNodeKind Kind = nkEmpty;
  QString Op;
  double Num = 0;
  QString Str;
  QString Flags;
  bool Prefix = false;
  bool Computed = false;
  QStringList Params;
  std::vector<TjsNode*> Kids;
  QStringList Hoisted;
  std::vector<TjsNode*> FuncDecls;
  TjsOpId OpId = opNone;
  // A function or program whose own body names "arguments" (only those get the array).
  bool UsesArguments = false;

  TjsNode* K(size_t I) const { return I < Kids.size() ? Kids[I] : nullptr; }
};

class TjsParser {
public:
  TjsParser(TjsEngine* AEngine, const QString& ASrc);
  TjsParser(const TjsParser&) = delete;
  TjsParser& operator=(const TjsParser&) = delete;
  // The whole text as an nkProgram node; raises EjsThrow (SyntaxError) on the first error.
  TjsNode* Program_();

private:
  struct TDepth {
    explicit TDepth(TjsParser* AParser);
    ~TDepth() { --P->FDepth; }
    TjsParser* P;
  };

  TjsNode* NewNode(TjsNodeKind AKind);
  void Advance();
  bool IsPunct(const char* AText) const;
  bool IsWord(const char* AText) const;
  void Expect(const char* APunct);
  void ConsumeSemicolon();
  void DeclareVar(const QString& AName);
  [[noreturn]] void Fail(const QString& AMessage);

  TjsNode* ParseStatement();
  TjsNode* ParseBlock();
  TjsNode* ParseVarDecl(bool ANoIn);
  TjsNode* ParseFunction(bool ANameRequired);
  TjsNode* ParseExpression(bool ANoIn);
  TjsNode* ParseAssignment(bool ANoIn);
  TjsNode* ParseConditional(bool ANoIn);
  TjsNode* ParseInfix(int AMinLevel, bool ANoIn);
  TjsNode* ParseUnary();
  TjsNode* ParsePostfix();
  TjsNode* ParseCallMember(bool AAllowCall);
  TjsNode* ParsePrimary();
  TjsNode* ParseArrowBody(TjsNode* AFunc);

  TjsLexer FLex;
  TjsTok FTok;
  TjsEngine* FEngine;
  std::vector<TjsNode*> FFuncStack;
  int FDepth = 0;
};
