/*
 * Turns script source into a tree of TjsNode objects. TjsLexer cuts the text into tokens on
 * demand, and TjsParser holds one token of lookahead in FTok and descends recursively: statements
 * call ParseExpression, which goes through assignment, conditional, infix, unary and postfix down
 * to ParsePrimary. Nodes come from the engine, and syntax errors leave through its Throw.
 * FFuncStack names the function being parsed, so that declarations found at any block depth are
 * collected on that function. The lexer also remembers its last token, because the meaning of a
 * slash depends on it.
 */
#include "pdf/script/Folvane.Script.Parser.h"

#include "pdf/script/Folvane.Script.Engine.h"

#include <cmath>
#include <cstring>

namespace {

// Kept apart from IsSpace because Next has to record line breaks in NewlineBefore, on which the
// semicolon rules depend. 0x2028 and 0x2029 are the Unicode line and paragraph separators.
bool IsLineTerm(char16_t c) { return c == 10 || c == 13 || c == 0x2028 || c == 0x2029; }

bool IsSpace(char16_t c)
{
  // 11 and 12 are vertical tab and form feed, 0xA0 is the no-break space and 0xFEFF the byte order
  // mark.
  return c == ' ' || c == '\t' || c == 11 || c == 12 || c == 0xA0 || c == 0xFEFF;
}

bool IsIdentStart(QChar c)
{
  if (c == QLatin1Char('_') || c == QLatin1Char('$')) return true;
  switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other: return true;
    default: return false;
  }
}

// Decimal digits count only after the first character; a leading digit makes Next read a number.
bool IsIdentPart(QChar c) { return IsIdentStart(c) || c.category() == QChar::Number_DecimalDigit; }

// Returns -1 for anything that is not a hex digit. This includes the 0 that the lexer reads past
// the end of the text, so digit loops stop there by themselves.
int HexVal(char16_t c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first match wins, so a longer operator must stand before its own prefixes: with ">>" ahead
// of ">>>=", the text a >>>= b would fall apart. Single characters missing here, such as "=", "?",
// ":" and ".", are picked up by the fallback in TjsLexer::Next.
const char* const kPuncts[] = {
    ">>>=", "===", "!==", ">>>", "<<=", ">>=", "**=", "==", "!=", "<=", ">=", "&&", "||",
    "++",   "--",  "+=",  "-=",  "*=",  "/=",  "%=",  "&=", "|=", "^=", "<<", ">>", "=>",
    "**",   "?.",  "??",  "{",   "}",   "(",   ")",   "[",  "]",  ";",  ",",  "<",  ">",
    "+",    "-",   "*",   "/",   "%",   "&",   "|",   "^",  "!",  "~"};

// Compared with whole tokens, so the order does not matter here.
const char* const kAssignOps[] = {"=",  "+=",  "-=",  "*=",   "/=", "%=", "&=",
                                  "|=", "^=", "<<=", ">>=", ">>>=", "**="};

// Gives the binding strength of an infix operator, where a higher number binds tighter, or -1 for
// a token that ends the expression. With ANoIn set, the word "in" also ends it, which leaves it
// for the for statement in for (x in o).
int InfixLevel(const TjsTok& ATok, bool ANoIn)
{
  if (ATok.Kind == tkIdent) {
    if (ATok.Text == QLatin1String("instanceof")) return 7;
    if (ATok.Text == QLatin1String("in")) return ANoIn ? -1 : 7;
    return -1;
  }
  if (ATok.Kind != tkPunct) return -1;
  const QString& t = ATok.Text;
  static const QHash<QString, int> levels = {
      {QStringLiteral("??"), 1},  {QStringLiteral("||"), 1},  {QStringLiteral("&&"), 2},
      {QStringLiteral("|"), 3},   {QStringLiteral("^"), 4},   {QStringLiteral("&"), 5},
      {QStringLiteral("=="), 6},  {QStringLiteral("!="), 6},  {QStringLiteral("==="), 6},
      {QStringLiteral("!=="), 6}, {QStringLiteral("<"), 7},   {QStringLiteral(">"), 7},
      {QStringLiteral("<="), 7},  {QStringLiteral(">="), 7},  {QStringLiteral("<<"), 8},
      {QStringLiteral(">>"), 8},  {QStringLiteral(">>>"), 8}, {QStringLiteral("+"), 9},
      {QStringLiteral("-"), 9},   {QStringLiteral("*"), 10},  {QStringLiteral("/"), 10},
      {QStringLiteral("%"), 10},  {QStringLiteral("**"), 11}};
  return levels.value(t, -1);
}

}  // namespace

// Maps operator text to its id, and the four literal words as well. "+" and "-" give the binary
// ids, so ParseUnary sets the sign operators itself. Unknown text yields opNone.
TjsOpId JsOpIdOf(const QString& AOp)
{
  static const QHash<QString, TjsOpId> ops = {
      {QStringLiteral("+"), opAdd},       {QStringLiteral("-"), opSub},
      {QStringLiteral("*"), opMul},       {QStringLiteral("/"), opDiv},
      {QStringLiteral("%"), opMod},       {QStringLiteral("**"), opPow},
      {QStringLiteral("=="), opEq},       {QStringLiteral("!="), opNe},
      {QStringLiteral("==="), opSEq},     {QStringLiteral("!=="), opSNe},
      {QStringLiteral("<"), opLt},        {QStringLiteral(">"), opGt},
      {QStringLiteral("<="), opLe},       {QStringLiteral(">="), opGe},
      {QStringLiteral("&"), opBitAnd},    {QStringLiteral("|"), opBitOr},
      {QStringLiteral("^"), opBitXor},    {QStringLiteral("<<"), opShl},
      {QStringLiteral(">>"), opShr},      {QStringLiteral(">>>"), opUShr},
      {QStringLiteral("in"), opIn},       {QStringLiteral("instanceof"), opInstanceof},
      {QStringLiteral("&&"), opAnd},      {QStringLiteral("||"), opOr},
      {QStringLiteral("??"), opNullish},  {QStringLiteral("="), opAssign},
      {QStringLiteral("!"), opNot},       {QStringLiteral("~"), opBitNot},
      {QStringLiteral("++"), opInc},      {QStringLiteral("--"), opDec},
      {QStringLiteral("true"), opLitTrue}, {QStringLiteral("false"), opLitFalse},
      {QStringLiteral("null"), opLitNull}, {QStringLiteral("undefined"), opLitUndef}};
  return ops.value(AOp, opNone);
}

// ---- Lexer ----

TjsLexer::TjsLexer(const QString& ASrc) : FSrc(ASrc)
{
  // Pretends that a semicolon came before the text, so a slash at the very start opens a regular
  // expression.
  FLast.Kind = tkPunct;
  FLast.Text = QStringLiteral(";");
}

// Decides from the previous token whether a slash starts a regular expression or is a division.
// After a value, as in a / b, it divides; after an operator or a word such as return, a value must
// follow, so it opens a pattern. Numbers, strings and patterns are values and fall into the
// default case.
bool TjsLexer::RegexAllowed() const
{
  switch (FLast.Kind) {
    case tkPunct:
      return FLast.Text != QLatin1String(")") && FLast.Text != QLatin1String("]") &&
             FLast.Text != QLatin1String("}");
    case tkIdent: {
      static const QStringList words = {
          QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("case"),
          QStringLiteral("do"),     QStringLiteral("else"),   QStringLiteral("in"),
          QStringLiteral("instanceof"), QStringLiteral("new"), QStringLiteral("delete"),
          QStringLiteral("void"),   QStringLiteral("throw")};
      return words.contains(FLast.Text);
    }
    default: return false;
  }
}

// Skips white space and comments and then reads one token. FPos is 1-based and stands on the next
// unread character; n + 1 means the end. An unusable number is only marked in Bad here, and the
// parser raises the error.
TjsTok TjsLexer::Next()
{
  const qsizetype n = FSrc.size();
  const QChar* s = FSrc.constData();
  // Converts the 1-based position to an index and gives 0 outside the text, so looking one
  // character ahead needs no bounds check.
  auto at = [&](qsizetype p) -> char16_t { return p >= 1 && p <= n ? s[p - 1].unicode() : 0; };
  TjsTok tok;
  // White space and comments.
  for (;;) {
    const char16_t c = at(FPos);
    if (FPos > n) break;
    if (IsLineTerm(c)) {
      tok.NewlineBefore = true;
      ++FPos;
    } else if (IsSpace(c)) {
      ++FPos;
    } else if (c == '/' && at(FPos + 1) == '/') {
      // The line break itself is not consumed, so the next round sees it and sets NewlineBefore.
      FPos += 2;
      while (FPos <= n && at(FPos) != 10 && at(FPos) != 13) ++FPos;
    } else if (c == '/' && at(FPos + 1) == '*') {
      FPos += 2;
      while (FPos <= n && !(at(FPos) == '*' && at(FPos + 1) == '/')) {
        // A comment that spans lines counts as a line break for the semicolon rules.
        if (IsLineTerm(at(FPos))) tok.NewlineBefore = true;
        ++FPos;
      }
      // An unclosed comment swallows the rest of the text, and the token becomes tkEof.
      FPos = FPos <= n ? FPos + 2 : n + 1;
    } else {
      break;
    }
  }
  tok.Pos = int32_t(FPos);
  if (FPos > n) {
    tok.Kind = tkEof;
    FLast = tok;
    return tok;
  }
  const qsizetype start = FPos;
  const char16_t c = at(FPos);
  if ((c >= '0' && c <= '9') || (c == '.' && at(FPos + 1) >= '0' && at(FPos + 1) <= '9')) {
    tok.Kind = tkNum;
    if (c == '0' && (at(FPos + 1) == 'x' || at(FPos + 1) == 'X')) {
      FPos += 2;
      uint64_t v = 0;
      int digits = 0;
      bool overflow = false;
      while (HexVal(at(FPos)) >= 0) {
        // Tested before the multiplication: if any of the top four bits is set, times 16 would
        // push it out of the 64 bits. Sixteen hex digits still fit, while a seventeenth after a
        // nonzero first digit marks the number as bad. For 0x1F, v goes from 1 to 1 * 16 + 15 =
        // 31.
        if (v >> 60) overflow = true;
        v = v * 16 + uint64_t(HexVal(at(FPos)));
        ++digits;
        ++FPos;
      }
      tok.Num = double(v);
      // "0x" without a digit is bad as well.
      tok.Bad = digits == 0 || overflow;
    } else {
      while ((at(FPos) >= '0' && at(FPos) <= '9') || at(FPos) == '.') ++FPos;
      if (at(FPos) == 'e' || at(FPos) == 'E') {
        ++FPos;
        if (at(FPos) == '+' || at(FPos) == '-') ++FPos;
        while (at(FPos) >= '0' && at(FPos) <= '9') ++FPos;
      }
      // The loop above accepts any run of digits and dots; whether it forms a number is left to
      // TextToNumber, and NaN marks the token as bad. start is 1-based and mid counts from 0,
      // hence the minus one.
      tok.Num = TextToNumber(FSrc.mid(start - 1, FPos - start));
      tok.Bad = std::isnan(tok.Num);
    }
    tok.Text = FSrc.mid(start - 1, FPos - start);
  } else if (IsIdentStart(QChar(c))) {
    tok.Kind = tkIdent;
    ++FPos;
    while (FPos <= n && IsIdentPart(QChar(at(FPos)))) ++FPos;
    tok.Text = FSrc.mid(start - 1, FPos - start);
  } else if (c == '"' || c == '\'' || c == '`') {
    // All three quote characters take the same path, and the string ends at the one that opened
    // it. Text holds the value with escapes resolved, not the source.
    tok.Kind = tkStr;
    ++FPos;
    QString out;
    while (FPos <= n && at(FPos) != c) {
      char16_t ch = at(FPos++);
      if (ch != '\\') {
        out += QChar(ch);
        continue;
      }
      if (FPos > n) break;
      ch = at(FPos++);
      switch (ch) {
        // A backslash before a line break continues the string and adds nothing. CR followed by LF
        // is skipped as one break.
        case 10: break;
        case 13:
          if (at(FPos) == 10) ++FPos;
          break;
        case '0': out += QChar(0); break;
        case 'b': out += QChar(8); break;
        case 'f': out += QChar(12); break;
        case 'n': out += QChar(10); break;
        case 'r': out += QChar(13); break;
        case 't': out += QChar(9); break;
        case 'v': out += QChar(11); break;
        case 'u':
        case 'x': {
          const int len = ch == 'u' ? 4 : 2;
          int v = 0;
          bool ok = true;
          for (int i = 0; i < len; ++i) {
            const int h = FPos <= n ? HexVal(at(FPos)) : -1;
            if (FPos <= n) ++FPos;
            if (h < 0) ok = false;
            else v = v * 16 + h;
          }
          out += ok ? QChar(char16_t(v)) : QLatin1Char('?');
          break;
        }
        default: out += QChar(ch);
      }
    }
    if (FPos <= n) ++FPos;  // the closing quote
    tok.Text = out;
  } else if (c == '/' && RegexAllowed()) {
    tok.Kind = tkRegex;
    ++FPos;
    // Inside square brackets a slash does not end the pattern, so [/] is one character class.
    bool inClass = false;
    while (FPos <= n) {
      const char16_t ch = at(FPos);
      if (ch == '\\') {
        // Skips the escaped character too, so \/ does not end the pattern. A backslash at the very
        // end moves FPos to n + 2, which is pulled back after the loop.
        FPos += 2;
        continue;
      }
      if (ch == '[') inClass = true;
      else if (ch == ']') inClass = false;
      else if (ch == '/' && !inClass) break;
      ++FPos;
    }
    if (FPos > n + 1) FPos = n + 1;
    // Takes the text between the slashes. For /ab/g at position 1, FPos is 4 here, so mid(1, 2)
    // gives "ab"; the flags are then read from position 5.
    tok.Text = FSrc.mid(start, FPos - start - 1);
    if (FPos <= n) ++FPos;
    const qsizetype flagStart = FPos;
    while (FPos <= n && QChar(at(FPos)).isLetter()) ++FPos;
    tok.Flags = FSrc.mid(flagStart - 1, FPos - flagStart);
  } else {
    tok.Kind = tkPunct;
    for (const char* p : kPuncts) {
      const qsizetype len = qsizetype(std::strlen(p));
      bool match = FPos + len - 1 <= n;
      for (qsizetype i = 0; match && i < len; ++i) match = at(FPos + i) == char16_t(p[i]);
      if (match) {
        tok.Text = QString::fromLatin1(p);
        FPos += len;
        break;
      }
    }
    // Nothing in the table matched, so the one character becomes the token. This also makes sure
    // that FPos moves on for characters unknown to the grammar; the parser rejects those later.
    if (tok.Text.isEmpty()) {
      tok.Text = QString(QChar(c));
      ++FPos;
    }
  }
  // RegexAllowed reads this in the next call, so each token has to be stored, the end token
  // included.
  FLast = tok;
  return tok;
}

// ---- Parser ----

TjsParser::TDepth::TDepth(TjsParser* AParser) : P(AParser)
{
  if (++P->FDepth > kJsMaxParseDepth) {
    // Undone by hand, because the destructor does not run for an object whose constructor throws.
    --P->FDepth;
    P->Fail(QStringLiteral("Zu tief verschachtelt"));
  }
}

TjsParser::TjsParser(TjsEngine* AEngine, const QString& ASrc) : FLex(ASrc), FEngine(AEngine)
{
  // Loads the first token, so each parse method may assume that FTok is the next unread one.
  Advance();
}

TjsNode* TjsParser::NewNode(TjsNodeKind AKind)
{
  TjsNode* node = FEngine->AddNode();
  node->Kind = AKind;
  return node;
}

void TjsParser::Advance()
{
  // FTok is replaced before the check, so the error reports the position of the bad number.
  // Identifier text is passed through Intern here, and names copied into nodes come from that
  // result.
  FTok = FLex.Next();
  if (FTok.Kind == tkIdent) FTok.Text = FEngine->Intern(FTok.Text);
  if (FTok.Kind == tkNum && FTok.Bad)
    Fail(QStringLiteral("Ungültige Zahl \"%1\"").arg(FTok.Text));
}

bool TjsParser::IsPunct(const char* AText) const
{
  return FTok.Kind == tkPunct && FTok.Text == QLatin1String(AText);
}

bool TjsParser::IsWord(const char* AText) const
{
  return FTok.Kind == tkIdent && FTok.Text == QLatin1String(AText);
}

// Does not return. The parse methods rely on this and go on after a call without checking for an
// error.
void TjsParser::Fail(const QString& AMessage)
{
  FEngine->Throw(QStringLiteral("%1 (Position %2)").arg(AMessage).arg(FTok.Pos),
                 QStringLiteral("SyntaxError"));
}

void TjsParser::Expect(const char* APunct)
{
  if (!IsPunct(APunct))
    Fail(QStringLiteral("\"%1\" erwartet, \"%2\" gefunden").arg(QLatin1String(APunct), FTok.Text));
  Advance();
}

// A semicolon may be missing before "}", at the end of the text or after a line break. So a = 1 b
// = 2 fails on one line but is two statements on two lines.
void TjsParser::ConsumeSemicolon()
{
  if (IsPunct(";")) {
    Advance();
    return;
  }
  if (IsPunct("}") || FTok.Kind == tkEof || FTok.NewlineBefore) return;
  Fail(QStringLiteral("\";\" erwartet, \"%1\" gefunden").arg(FTok.Text));
}

// Records a name once on the innermost function, whatever block it stands in. FFuncStack must not
// be empty, which Program_ ensures by pushing the program node first.
void TjsParser::DeclareVar(const QString& AName)
{
  TjsNode* fn = FFuncStack.back();
  if (!fn->Hoisted.contains(AName)) fn->Hoisted.append(AName);
}

TjsNode* TjsParser::Program_()
{
  TjsNode* prog = NewNode(nkProgram);
  FFuncStack.push_back(prog);
  while (FTok.Kind != tkEof) prog->Kids.push_back(ParseStatement());
  FFuncStack.pop_back();
  return prog;
}

TjsNode* TjsParser::ParseBlock()
{
  Expect("{");
  TjsNode* block = NewNode(nkBlock);
  while (!IsPunct("}")) {
    // Without this test an unclosed block would only be reported as an unexpected end from deep
    // within an expression.
    if (FTok.Kind == tkEof) Fail(QStringLiteral("\"}\" fehlt"));
    block->Kids.push_back(ParseStatement());
  }
  Advance();
  return block;
}

TjsNode* TjsParser::ParseStatement()
{
  // Nested statements such as if inside if recurse here without passing through an expression, so
  // this needs its own level.
  TDepth depth(this);
  if (IsPunct("{")) return ParseBlock();
  if (IsPunct(";")) {
    Advance();
    return NewNode(nkEmpty);
  }
  if (FTok.Kind == tkIdent) {
    // A reference to the live token: after Advance, w shows the next word. Each branch therefore
    // tests w first and returns before the following test.
    const QString& w = FTok.Text;
    if (w == QLatin1String("var") || w == QLatin1String("let") || w == QLatin1String("const")) {
      TjsNode* node = ParseVarDecl(false);
      ConsumeSemicolon();
      return node;
    }
    if (w == QLatin1String("function")) {
      TjsNode* fn = ParseFunction(true);
      // ParseFunction has already popped the function, so the top of FFuncStack is the enclosing
      // one. The name and the node are registered there, even if the declaration stands in an
      // inner block.
      fn->Kind = nkFuncDecl;
      DeclareVar(fn->Str);
      FFuncStack.back()->FuncDecls.push_back(fn);
      return fn;
    }
    if (w == QLatin1String("if")) {
      Advance();
      TjsNode* node = NewNode(nkIf);
      Expect("(");
      node->Kids.push_back(ParseExpression(false));
      Expect(")");
      node->Kids.push_back(ParseStatement());
      if (IsWord("else")) {
        Advance();
        node->Kids.push_back(ParseStatement());
      } else {
        // The node has three children in either case, with null for a missing else.
        node->Kids.push_back(nullptr);
      }
      return node;
    }
    if (w == QLatin1String("while")) {
      Advance();
      TjsNode* node = NewNode(nkWhile);
      Expect("(");
      node->Kids.push_back(ParseExpression(false));
      Expect(")");
      node->Kids.push_back(ParseStatement());
      return node;
    }
    if (w == QLatin1String("do")) {
      Advance();
      TjsNode* node = NewNode(nkDoWhile);
      node->Kids.push_back(ParseStatement());
      if (!IsWord("while")) Fail(QStringLiteral("\"while\" erwartet"));
      Advance();
      Expect("(");
      node->Kids.push_back(ParseExpression(false));
      Expect(")");
      // The semicolon after do ... while is optional even on the same line, so ConsumeSemicolon
      // would be too strict.
      if (IsPunct(";")) Advance();
      return node;
    }
    if (w == QLatin1String("for")) {
      Advance();
      Expect("(");
      TjsNode* head = nullptr;
      // Both forms of the head are parsed with ANoIn set; otherwise x in o would be read as one
      // binary expression and the loop form below could not be recognised.
      if (IsWord("var") || IsWord("let") || IsWord("const")) head = ParseVarDecl(true);
      else if (!IsPunct(";")) head = ParseExpression(true);
      if (IsWord("in") || IsWord("of")) {
        TjsNode* node = NewNode(nkForIn);
        // Stored before Advance replaces the token; it is the only thing that tells "in" from "of"
        // in the nkForIn node.
        node->Op = FTok.Text;
        Advance();
        node->Kids.push_back(head);
        node->Kids.push_back(ParseExpression(false));
        Expect(")");
        node->Kids.push_back(ParseStatement());
        return node;
      }
      TjsNode* node = NewNode(nkFor);
      node->Kids.push_back(head);
      Expect(";");
      // The four children are start, test, step and body, and the first three are null when left
      // out, as in for (;;).
      node->Kids.push_back(IsPunct(";") ? nullptr : ParseExpression(false));
      Expect(";");
      node->Kids.push_back(IsPunct(")") ? nullptr : ParseExpression(false));
      Expect(")");
      node->Kids.push_back(ParseStatement());
      return node;
    }
    if (w == QLatin1String("return")) {
      Advance();
      TjsNode* node = NewNode(nkReturn);
      // A line break directly after return ends the statement, so an expression on the next line
      // becomes a statement of its own.
      if (IsPunct(";") || IsPunct("}") || FTok.Kind == tkEof || FTok.NewlineBefore)
        node->Kids.push_back(nullptr);
      else
        node->Kids.push_back(ParseExpression(false));
      ConsumeSemicolon();
      return node;
    }
    if (w == QLatin1String("break") || w == QLatin1String("continue")) {
      // The kind must be chosen before Advance, because w refers to the token that Advance
      // overwrites.
      TjsNode* node = NewNode(w == QLatin1String("break") ? nkBreak : nkContinue);
      Advance();
      if (FTok.Kind == tkIdent && !FTok.NewlineBefore) Advance();
      ConsumeSemicolon();
      return node;
    }
    if (w == QLatin1String("throw")) {
      Advance();
      TjsNode* node = NewNode(nkThrow);
      node->Kids.push_back(ParseExpression(false));
      ConsumeSemicolon();
      return node;
    }
    if (w == QLatin1String("try")) {
      Advance();
      TjsNode* node = NewNode(nkTry);
      node->Kids.push_back(ParseBlock());
      TjsNode* handler = nullptr;
      if (IsWord("catch")) {
        Advance();
        if (IsPunct("(")) {
          Advance();
          node->Str = FTok.Text;
          // The catch name is hoisted to the enclosing function like a var, not confined to the
          // handler.
          DeclareVar(node->Str);
          Advance();
          Expect(")");
        }
        handler = ParseBlock();
      }
      node->Kids.push_back(handler);
      TjsNode* finalizer = nullptr;
      if (IsWord("finally")) {
        Advance();
        finalizer = ParseBlock();
      }
      // The children are block, handler and finalizer, with null for a part that is absent.
      node->Kids.push_back(finalizer);
      return node;
    }
    if (w == QLatin1String("switch")) {
      Advance();
      TjsNode* node = NewNode(nkSwitch);
      Expect("(");
      node->Kids.push_back(ParseExpression(false));
      Expect(")");
      Expect("{");
      // The first child is the tested value, followed by one nkCase per clause. In a clause the
      // first child is the label expression, or null for default, and its statements follow. The
      // end of the text matches neither word, so it fails here instead of looping.
      while (!IsPunct("}")) {
        TjsNode* clause = NewNode(nkCase);
        if (IsWord("case")) {
          Advance();
          clause->Kids.push_back(ParseExpression(false));
        } else if (IsWord("default")) {
          Advance();
          clause->Kids.push_back(nullptr);
        } else {
          Fail(QStringLiteral("\"case\" erwartet"));
        }
        Expect(":");
        while (!IsPunct("}") && !IsWord("case") && !IsWord("default")) {
          if (FTok.Kind == tkEof) Fail(QStringLiteral("\"}\" fehlt"));
          clause->Kids.push_back(ParseStatement());
        }
        node->Kids.push_back(clause);
      }
      Advance();
      return node;
    }
  }
  TjsNode* node = NewNode(nkExpr);
  node->Kids.push_back(ParseExpression(false));
  ConsumeSemicolon();
  return node;
}

// Children come in pairs of name and initial value: var a = 1, b gives a, 1, b, null. ANoIn is
// passed on to the values for use in a for head.
TjsNode* TjsParser::ParseVarDecl(bool ANoIn)
{
  TjsNode* node = NewNode(nkVar);
  do {
    // Skips the keyword in the first round and the comma in later ones.
    Advance();
    if (FTok.Kind != tkIdent) Fail(QStringLiteral("Variablenname erwartet"));
    DeclareVar(FTok.Text);
    TjsNode* id = NewNode(nkIdent);
    id->Str = FTok.Text;
    node->Kids.push_back(id);
    Advance();
    if (IsPunct("=")) {
      Advance();
      node->Kids.push_back(ParseAssignment(ANoIn));
    } else {
      node->Kids.push_back(nullptr);
    }
  } while (IsPunct(","));
  return node;
}

// Parses from the word "function" to the closing brace. The body is the only child, and parameters
// go into Params, not into Hoisted.
TjsNode* TjsParser::ParseFunction(bool ANameRequired)
{
  TjsNode* fn = NewNode(nkFunc);
  Advance();
  if (FTok.Kind == tkIdent) {
    fn->Str = FTok.Text;
    Advance();
  } else if (ANameRequired) {
    Fail(QStringLiteral("Funktionsname erwartet"));
  }
  Expect("(");
  while (!IsPunct(")")) {
    if (FTok.Kind != tkIdent) Fail(QStringLiteral("Parametername erwartet"));
    fn->Params.append(FTok.Text);
    Advance();
    if (IsPunct(",")) Advance();
  }
  Advance();
  // Pushed only for the body, so that its declarations land on this function. The catch block pops
  // the entry again when an error passes through; otherwise the stack would keep a function that
  // is no longer being parsed.
  FFuncStack.push_back(fn);
  try {
    fn->Kids.push_back(ParseBlock());
  } catch (...) {
    FFuncStack.pop_back();
    throw;
  }
  FFuncStack.pop_back();
  return fn;
}

// Builds an nkSeq node only if a comma follows. Argument lists and array elements call
// ParseAssignment instead, because a comma separates them.
TjsNode* TjsParser::ParseExpression(bool ANoIn)
{
  TjsNode* first = ParseAssignment(ANoIn);
  if (!IsPunct(",")) return first;
  TjsNode* seq = NewNode(nkSeq);
  seq->Kids.push_back(first);
  while (IsPunct(",")) {
    Advance();
    seq->Kids.push_back(ParseAssignment(ANoIn));
  }
  return seq;
}

TjsNode* TjsParser::ParseAssignment(bool ANoIn)
{
  TDepth depth(this);
  TjsNode* left = ParseConditional(ANoIn);
  if (FTok.Kind != tkPunct) return left;
  for (const char* op : kAssignOps) {
    if (FTok.Text != QLatin1String(op)) continue;
    // Only a name or a property access can be assigned to; a + b = 1 fails here.
    if (left->Kind != nkIdent && left->Kind != nkMember)
      Fail(QStringLiteral("Ungültiges Zuweisungsziel"));
    TjsNode* node = NewNode(nkAssign);
    node->Op = FTok.Text;
    // A compound operator carries the id of its arithmetic part: "+=" is cut to "+" and gives
    // opAdd, ">>>=" gives opUShr. Op keeps the full text.
    node->OpId = node->Op == QLatin1String("=") ? opAssign : JsOpIdOf(node->Op.chopped(1));
    Advance();
    node->Kids.push_back(left);
    // The recursion makes assignment group to the right, so a = b = 3 is a = (b = 3).
    node->Kids.push_back(ParseAssignment(ANoIn));
    return node;
  }
  return left;
}

TjsNode* TjsParser::ParseConditional(bool ANoIn)
{
  TjsNode* test = ParseInfix(0, ANoIn);
  if (!IsPunct("?")) return test;
  Advance();
  TjsNode* node = NewNode(nkCond);
  node->Kids.push_back(test);
  // The middle part is enclosed by "?" and ":", so "in" is an ordinary operator there even in a
  // for head. The last part has no such end and inherits ANoIn.
  node->Kids.push_back(ParseAssignment(false));
  Expect(":");
  node->Kids.push_back(ParseAssignment(ANoIn));
  return node;
}

// Precedence climbing: takes operators of at least AMinLevel and leaves weaker ones to the caller.
// In a + b * c, the right side of "+" is parsed from level 10 and so takes in b * c.
TjsNode* TjsParser::ParseInfix(int AMinLevel, bool ANoIn)
{
  TDepth depth(this);
  TjsNode* left = ParseUnary();
  for (;;) {
    const int level = InfixLevel(FTok, ANoIn);
    if (level < 0 || level < AMinLevel) return left;
    // A copy, because Advance overwrites the token while op is still needed.
    const QString op = FTok.Text;
    Advance();
    // One level higher on the right makes operators group to the left: a - b - c becomes (a - b) -
    // c. "**" keeps its own level and groups to the right, so 2 ** 3 ** 2 is 2 ** 9 = 512.
    TjsNode* right = ParseInfix(op == QLatin1String("**") ? level : level + 1, ANoIn);
    // These three get their own node kind, which sets them apart from the operators in nkBinary.
    const bool logical = op == QLatin1String("&&") || op == QLatin1String("||") ||
                         op == QLatin1String("??");
    TjsNode* node = NewNode(logical ? nkLogical : nkBinary);
    node->Op = op;
    node->OpId = JsOpIdOf(op);
    node->Kids.push_back(left);
    node->Kids.push_back(right);
    left = node;
  }
}

TjsNode* TjsParser::ParseUnary()
{
  TDepth depth(this);
  if (FTok.Kind == tkPunct) {
    // A reference to the live token, so Op and OpId have to be set before Advance.
    const QString& t = FTok.Text;
    if (t == QLatin1String("!") || t == QLatin1String("-") || t == QLatin1String("+") ||
        t == QLatin1String("~")) {
      TjsNode* node = NewNode(nkUnary);
      node->Op = t;
      // Not taken from JsOpIdOf, which would give the binary opSub and opAdd for the two signs.
      node->OpId = t == QLatin1String("!")   ? opNot
                   : t == QLatin1String("-") ? opNeg
                   : t == QLatin1String("+") ? opPlus
                                             : opBitNot;
      Advance();
      node->Kids.push_back(ParseUnary());
      return node;
    }
    if (t == QLatin1String("++") || t == QLatin1String("--")) {
      TjsNode* node = NewNode(nkUpdate);
      node->Op = t;
      node->OpId = t == QLatin1String("++") ? opInc : opDec;
      node->Prefix = true;
      Advance();
      node->Kids.push_back(ParseUnary());
      return node;
    }
  } else if (FTok.Kind == tkIdent) {
    // nkEmpty stands for "no keyword operator found" here.
    TjsNodeKind kind = nkEmpty;
    if (FTok.Text == QLatin1String("typeof")) kind = nkTypeof;
    else if (FTok.Text == QLatin1String("delete")) kind = nkDelete;
    else if (FTok.Text == QLatin1String("void")) kind = nkVoid;
    if (kind != nkEmpty) {
      TjsNode* node = NewNode(kind);
      Advance();
      node->Kids.push_back(ParseUnary());
      return node;
    }
  }
  return ParsePostfix();
}

TjsNode* TjsParser::ParsePostfix()
{
  TjsNode* expr = ParseCallMember(true);
  // An operator on a new line belongs to the next statement: a, line break, ++b is a followed by
  // ++b.
  if ((IsPunct("++") || IsPunct("--")) && !FTok.NewlineBefore) {
    TjsNode* node = NewNode(nkUpdate);
    node->Op = FTok.Text;
    node->OpId = IsPunct("++") ? opInc : opDec;
    node->Prefix = false;
    node->Kids.push_back(expr);
    Advance();
    return node;
  }
  return expr;
}

// Parses a primary expression and the chain of accesses and calls behind it, grouping to the left:
// each round wraps expr in a new node as its first child. Call arguments follow the callee as
// further children.
TjsNode* TjsParser::ParseCallMember(bool AAllowCall)
{
  TDepth depth(this);
  TjsNode* expr = nullptr;
  if (IsWord("new")) {
    Advance();
    TjsNode* node = NewNode(nkNew);
    // Calls are switched off for the constructor expression, so in new a.b(1) the parentheses
    // belong to new and not to a call of a.b. The loop below then continues on the created object,
    // as in new A().x.
    node->Kids.push_back(ParseCallMember(false));
    if (IsPunct("(")) {
      Advance();
      while (!IsPunct(")")) {
        node->Kids.push_back(ParseAssignment(false));
        if (IsPunct(",")) Advance();
        else if (!IsPunct(")")) Fail(QStringLiteral("\",\" oder \")\" erwartet"));
      }
      Advance();
    }
    expr = node;
  } else {
    expr = ParsePrimary();
  }
  for (;;) {
    if (IsPunct(".") || IsPunct("?.")) {
      Advance();
      // Keywords are ordinary tkIdent tokens, so names such as x.delete are accepted here.
      if (FTok.Kind != tkIdent) Fail(QStringLiteral("Eigenschaftsname erwartet"));
      TjsNode* node = NewNode(nkMember);
      node->Str = FTok.Text;
      node->Kids.push_back(expr);
      Advance();
      expr = node;
    } else if (IsPunct("[")) {
      Advance();
      TjsNode* node = NewNode(nkMember);
      // Computed tells the two forms apart: x.a keeps the name in Str, while x[a] has the key
      // expression as second child.
      node->Computed = true;
      node->Kids.push_back(expr);
      node->Kids.push_back(ParseExpression(false));
      Expect("]");
      expr = node;
    } else if (AAllowCall && IsPunct("(")) {
      Advance();
      TjsNode* node = NewNode(nkCall);
      node->Kids.push_back(expr);
      while (!IsPunct(")")) {
        node->Kids.push_back(ParseAssignment(false));
        if (IsPunct(",")) Advance();
        else if (!IsPunct(")")) Fail(QStringLiteral("\",\" oder \")\" erwartet"));
      }
      Advance();
      expr = node;
    } else {
      return expr;
    }
  }
}

// Parses what follows "=>". An expression body is wrapped in a block with a return, so x => x + 1
// gets the same tree shape as a function with the body { return x + 1; }.
TjsNode* TjsParser::ParseArrowBody(TjsNode* AFunc)
{
  FFuncStack.push_back(AFunc);
  try {
    if (IsPunct("{")) {
      AFunc->Kids.push_back(ParseBlock());
    } else {
      TjsNode* block = NewNode(nkBlock);
      TjsNode* ret = NewNode(nkReturn);
      ret->Kids.push_back(ParseAssignment(false));
      block->Kids.push_back(ret);
      AFunc->Kids.push_back(block);
    }
  } catch (...) {
    FFuncStack.pop_back();
    throw;
  }
  FFuncStack.pop_back();
  return AFunc;
}

TjsNode* TjsParser::ParsePrimary()
{
  switch (FTok.Kind) {
    case tkNum: {
      TjsNode* node = NewNode(nkNum);
      node->Num = FTok.Num;
      Advance();
      return node;
    }
    case tkStr: {
      TjsNode* node = NewNode(nkStr);
      node->Str = FTok.Text;
      Advance();
      return node;
    }
    case tkRegex: {
      TjsNode* node = NewNode(nkRegex);
      node->Str = FTok.Text;
      node->Flags = FTok.Flags;
      Advance();
      return node;
    }
    case tkIdent: {
      // A copy, because the word is needed after Advance has moved on.
      const QString w = FTok.Text;
      if (w == QLatin1String("function")) return ParseFunction(false);
      if (w == QLatin1String("this")) {
        Advance();
        return NewNode(nkThis);
      }
      if (w == QLatin1String("true") || w == QLatin1String("false") ||
          w == QLatin1String("null") || w == QLatin1String("undefined")) {
        TjsNode* node = NewNode(nkNum);
        node->Op = w;
        // The four literal words share nkNum with real numbers, and OpId tells them apart.
        node->OpId = JsOpIdOf(w);
        Advance();
        return node;
      }
      Advance();
      // A name can only be recognised as an arrow parameter by the token behind it, so this test
      // stands before the plain identifier is built.
      if (IsPunct("=>")) {
        Advance();
        TjsNode* fn = NewNode(nkFunc);
        fn->Params.append(w);
        return ParseArrowBody(fn);
      }
      TjsNode* node = NewNode(nkIdent);
      node->Str = w;
      // Noted on the innermost function while it is still on the stack.
      if (w == QLatin1String("arguments")) FFuncStack.back()->UsesArguments = true;
      return node;
    }
    case tkPunct: {
      if (IsPunct("(")) {
        Advance();
        TjsNode* inner = ParseExpression(false);
        Expect(")");
        return inner;
      }
      if (IsPunct("[")) {
        Advance();
        TjsNode* node = NewNode(nkArray);
        while (!IsPunct("]")) {
          // A comma where an element should begin is a gap, stored as null: [1,,2] gives 1, null,
          // 2. The comma after an element is consumed below, so [1,] has one element.
          if (IsPunct(",")) {
            Advance();
            node->Kids.push_back(nullptr);
            continue;
          }
          node->Kids.push_back(ParseAssignment(false));
          if (IsPunct(",")) Advance();
          else if (!IsPunct("]")) Fail(QStringLiteral("\",\" oder \"]\" erwartet"));
        }
        Advance();
        return node;
      }
      if (IsPunct("{")) {
        Advance();
        TjsNode* node = NewNode(nkObject);
        while (!IsPunct("}")) {
          // Keys and values alternate in the children. A key is stored as text whatever its form,
          // so a number is converted: 0x10 becomes the text of 16.
          TjsNode* key = NewNode(nkStr);
          if (FTok.Kind == tkNum) key->Str = NumberToText(FTok.Num);
          else if (FTok.Kind == tkStr || FTok.Kind == tkIdent) key->Str = FTok.Text;
          else Fail(QStringLiteral("Eigenschaftsname erwartet"));
          const bool ident = FTok.Kind == tkIdent;
          Advance();
          TjsNode* value = nullptr;
          if (IsPunct(":")) {
            Advance();
            value = ParseAssignment(false);
          } else {
            // Without a colon the key doubles as a variable name, so {a} means {a: a}.
            value = NewNode(nkIdent);
            value->Str = key->Str;
            (void)ident;
          }
          node->Kids.push_back(key);
          node->Kids.push_back(value);
          if (IsPunct(",")) Advance();
          else if (!IsPunct("}")) Fail(QStringLiteral("\",\" oder \"}\" erwartet"));
        }
        Advance();
        return node;
      }
      Fail(QStringLiteral("Unerwartetes Zeichen \"%1\"").arg(FTok.Text));
    }
    case tkEof: Fail(QStringLiteral("Unerwartetes Ende"));
  }
  Fail(QStringLiteral("Unerwartetes Ende"));
}
