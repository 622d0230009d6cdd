// fvhtml edit FILE OPS.json
// Parses FILE (UTF-8) as a document, applies the operations of OPS.json (a JSON array of
// objects, each with "op") in order and prints ToHtml, or, when the list holds "copy"
// operations, the fragment of each copy instead (one a line). Every operation's result goes to
// standard error as "NAME true|false", one line each.
// A position is [k, offset]: the k-th non-empty text node of the document as it is when the
// operation runs (the order of EditableTextNodeLogicalIndex) and a UTF-16 offset in it; a k
// outside the document names no node, so the operation fails.
//   insertText     at [, to], text: plain text, one paragraph per line
//   replace        from, to, text
//   delete         at, backwards (default false)
//   paragraphBreak at [, to]          lineBreak at [, to]
//   tab            at, backwards (default false): the structural Tab of list items and
//                  cells, elsewhere a tab span
//   bold, italic, underline, strike   from, to [, value: true|false; default: toggle]
//   align          from, to, value: left|center|right|justify
//   lineHeight     from, to, value: factor
//   list           from, to, value: bullet|numbered (switches off when all are that kind)
//   link           from, to, value: address [, title]
//   insertTable    at, rows, columns
//   copy           from, to [, container: true|false, default false]
//   paste          at [, to], html
// Exit code 0 when every operation could be read (whatever their results), 1 when a file
// cannot be read or the list is not valid, 2 for a wrong call.

#include "tools/fvhtml/FvHtmlEdit.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorFragments.h"
#include "html/dom/FvHtml.EditorInline.h"
#include "html/dom/FvHtml.EditorLinks.h"
#include "html/dom/FvHtml.EditorLists.h"
#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/FvHtml.EditorPlainText.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorTables.h"
#include "html/dom/FvHtml.EditorTabs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <map>

namespace {

struct TEditPos {
  uint64_t Node = 0;
  int Offset = 0;
};

// The k-th non-empty text node and the offset; id 0 when k names none.
bool ReadPos(THtmlDomDocument& ADoc, const QJsonObject& AOp, const char* AKey, TEditPos& APos)
{
  const QJsonArray A = AOp.value(QLatin1String(AKey)).toArray();
  if (A.size() != 2 || !A[0].isDouble() || !A[1].isDouble()) return false;
  const int K = A[0].toInt(-1);
  APos = {0, A[1].toInt()};
  int Index = 0;
  for (const THtmlNode* N : EditableTextNodes(ADoc)) {
    if (N->Text.isEmpty()) continue;
    if (Index++ == K) {
      APos.Node = N->NodeId;
      break;
    }
  }
  return true;
}

struct TEditRun {
  THtmlDomDocument& Doc;
  const QJsonObject& Op;
  QStringList& Copies;
  QString Error;

  bool Pos(const char* AKey, TEditPos& APos)
  {
    if (ReadPos(Doc, Op, AKey, APos)) return true;
    Error = QStringLiteral("\"%1\" must be [k, offset]").arg(QLatin1String(AKey));
    return false;
  }
  // "from" and "to", or "at" for both.
  bool Range(TEditPos& AFrom, TEditPos& ATo)
  {
    if (Op.contains(u"at")) {
      if (!Pos("at", AFrom)) return false;
      ATo = AFrom;
      return !Op.contains(u"to") || Pos("to", ATo);
    }
    return Pos("from", AFrom) && Pos("to", ATo);
  }
};

using TEditOp = std::function<bool(TEditRun&, bool&)>;

TEditOp InlineFormat(THtmlEditorInlineFormat AFormat)
{
  return [AFormat](TEditRun& R, bool& AOk) {
    TEditPos F, T;
    if (!R.Range(F, T)) return AOk = false;
    bool Enable = true;
    if (R.Op.contains(u"value")) {
      Enable = R.Op.value(u"value").toBool();
    } else {
      bool Any = false, All = false;
      Enable = !(QueryInlineFormatById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, AFormat, Any, All) && All);
    }
    THtmlNode *S = nullptr, *E = nullptr;
    int SO = 0, EO = 0;
    return ApplyInlineFormatById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, AFormat, Enable, S, SO, E, EO);
  };
}

const std::map<QString, TEditOp>& Operations()
{
  static const std::map<QString, TEditOp> kOps = {
      {QStringLiteral("insertText"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return ReplaceEditorRangeWithPlainTextById(R.Doc, F.Node, F.Offset, T.Node, T.Offset,
                                                    R.Op.value(u"text").toString(), THtmlEditorCharacterStyle(), C, CO);
       }},
      {QStringLiteral("replace"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return ReplaceEditorRangeById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, R.Op.value(u"text").toString(), C,
                                       CO);
       }},
      {QStringLiteral("delete"),
       [](TEditRun& R, bool& AOk) {
         TEditPos A;
         if (!R.Pos("at", A)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return DeleteAtById(R.Doc, A.Node, A.Offset, R.Op.value(u"backwards").toBool(), C, CO);
       }},
      {QStringLiteral("paragraphBreak"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return InsertParagraphBreakById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, C, CO);
       }},
      {QStringLiteral("lineBreak"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return InsertLineBreakById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, C, CO);
       }},
      {QStringLiteral("tab"),
       [](TEditRun& R, bool& AOk) {
         TEditPos A;
         if (!R.Pos("at", A)) return AOk = false;
         const bool Backwards = R.Op.value(u"backwards").toBool();
         THtmlNode* C = nullptr;
         int CO = 0;
         bool Changed = false;
         if (HandleStructuralTabById(R.Doc, A.Node, A.Offset, Backwards, C, CO, Changed)) return true;
         return !Backwards && InsertDefaultTabById(R.Doc, A.Node, A.Offset, C, CO);
       }},
      {QStringLiteral("bold"), InlineFormat(heifBold)},
      {QStringLiteral("italic"), InlineFormat(heifItalic)},
      {QStringLiteral("underline"), InlineFormat(heifUnderline)},
      {QStringLiteral("strike"), InlineFormat(heifStrikeThrough)},
      {QStringLiteral("align"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         static const std::map<QString, THtmlEditorParagraphAlignment> kAlign = {
             {QStringLiteral("left"), hepaLeft},
             {QStringLiteral("center"), hepaCenter},
             {QStringLiteral("right"), hepaRight},
             {QStringLiteral("justify"), hepaJustify}};
         const auto It = kAlign.find(R.Op.value(u"value").toString());
         if (It == kAlign.end()) {
           R.Error = QStringLiteral("\"value\" must be left, center, right or justify");
           return AOk = false;
         }
         return ApplyParagraphAlignmentById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, It->second);
       }},
      {QStringLiteral("lineHeight"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         if (!R.Op.value(u"value").isDouble()) {
           R.Error = QStringLiteral("\"value\" must be a number");
           return AOk = false;
         }
         return ApplyParagraphLineHeightById(R.Doc, F.Node, F.Offset, T.Node, T.Offset,
                                             float(R.Op.value(u"value").toDouble()));
       }},
      {QStringLiteral("list"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         const QString Kind = R.Op.value(u"value").toString();
         if (Kind != u"bullet" && Kind != u"numbered") {
           R.Error = QStringLiteral("\"value\" must be bullet or numbered");
           return AOk = false;
         }
         return ToggleListById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, Kind == u"bullet" ? helkBullet : helkNumbered);
       }},
      {QStringLiteral("link"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         THtmlNode *S = nullptr, *E = nullptr;
         int SO = 0, EO = 0;
         return SetLinkById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, R.Op.value(u"value").toString(),
                            R.Op.value(u"title").toString(), R.Op.contains(u"title"), S, SO, E, EO);
       }},
      {QStringLiteral("insertTable"),
       [](TEditRun& R, bool& AOk) {
         TEditPos A;
         if (!R.Pos("at", A)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return InsertTableById(R.Doc, A.Node, A.Offset, R.Op.value(u"columns").toInt(), R.Op.value(u"rows").toInt(),
                                C, CO);
       }},
      {QStringLiteral("copy"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         QString Html;
         const bool Done = SerializeEditorRangeFragmentById(R.Doc, F.Node, F.Offset, T.Node, T.Offset, Html,
                                                            R.Op.value(u"container").toBool());
         R.Copies << Html;
         return Done;
       }},
      {QStringLiteral("paste"),
       [](TEditRun& R, bool& AOk) {
         TEditPos F, T;
         if (!R.Range(F, T)) return AOk = false;
         THtmlNode* C = nullptr;
         int CO = 0;
         return ReplaceEditorRangeWithHtmlFragmentById(R.Doc, F.Node, F.Offset, T.Node, T.Offset,
                                                       R.Op.value(u"html").toString(), C, CO);
       }},
  };
  return kOps;
}

void Write(FILE* AOut, const QString& AText)
{
  const QByteArray Bytes = AText.toUtf8();
  std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), AOut);
}

}  // namespace

int FvHtmlEditCommand(const QStringList& AArgs)
{
  if (AArgs.size() != 2 || AArgs[0].startsWith(u"--") || AArgs[1].startsWith(u"--")) {
    std::fputs("usage: fvhtml edit FILE OPS.json\n", stderr);
    return 2;
  }
  QFile Html(AArgs[0]), Ops(AArgs[1]);
  if (!Html.open(QIODevice::ReadOnly) || !Ops.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fvhtml: cannot read %s\n", qPrintable(Html.isOpen() ? AArgs[1] : AArgs[0]));
    return 1;
  }
  QJsonParseError Error;
  const QJsonDocument List = QJsonDocument::fromJson(Ops.readAll(), &Error);
  if (Error.error != QJsonParseError::NoError || !List.isArray()) {
    std::fprintf(stderr, "fvhtml: %s is not a JSON array of operations\n", qPrintable(AArgs[1]));
    return 1;
  }
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(Html.readAll()));
  QStringList Copies;
  bool AnyCopy = false;
  for (const QJsonValue& V : List.array()) {
    const QJsonObject Op = V.toObject();
    const QString Name = Op.value(u"op").toString();
    const auto It = Operations().find(Name);
    if (It == Operations().end()) {
      std::fprintf(stderr, "fvhtml: unknown operation \"%s\"\n", qPrintable(Name));
      return 1;
    }
    AnyCopy = AnyCopy || Name == u"copy";
    TEditRun Run{*Doc, Op, Copies, QString()};
    bool Ok = true;
    const bool Result = It->second(Run, Ok);
    if (!Ok) {
      std::fprintf(stderr, "fvhtml: %s: %s\n", qPrintable(Name), qPrintable(Run.Error));
      return 1;
    }
    Write(stderr, Name + (Result ? QStringLiteral(" true\n") : QStringLiteral(" false\n")));
  }
  Write(stdout, AnyCopy ? Copies.join(u'\n') + u'\n' : Doc->ToHtml() + u'\n');
  return 0;
}
