/*
 * Brings two views of a structure tree into the same node shape and finds the first place where
 * they differ. One view is parsed from the indented text of pdfinfo, the other is built from a
 * loaded TpdfStructTree, leaving out what poppler would not print. The comparison walks both in
 * step and returns a readable path with the difference, or an empty string. Texts are compared
 * without white space, so spacing and line breaks may differ between the two. The nodes own their
 * kids, and no state outlives a call.
 */
#include "StructOracle.h"

#include <QStringList>

namespace {

int Indent(const QString& ALine)
{
  int i = 0;
  while (i < ALine.size() && ALine[i] == u' ') ++i;
  return i;
}

void CollectText(const TStructNode& ANode, QString& AOut)
{
  for (const auto& k : ANode.Kids) {
    if (k->Kind == TStructNode::nkText) AOut += k->Text;
    if (k->Kind == TStructNode::nkElement) CollectText(*k, AOut);
  }
}

QString Path(const QStringList& ATrail) { return ATrail.join(QStringLiteral(" > ")); }

// Text is compared over the whole subtree before the kids are visited. A changed text is therefore
// reported at the outermost level, while text that only moved between siblings leaves the parent's
// text equal and is found further down.
QString Compare(const TStructNode& A, const TStructNode& B, bool AText, QStringList& ATrail)
{
  std::vector<const TStructNode*> ea, eb;
  for (const auto& k : A.Kids)
    if (k->Kind == TStructNode::nkElement) ea.push_back(k.get());
  for (const auto& k : B.Kids)
    if (k->Kind == TStructNode::nkElement) eb.push_back(k.get());
  if (AText) {
    QString ta, tb;
    CollectText(A, ta);
    CollectText(B, tb);
    const QString fa = FoldSpace(ta), fb = FoldSpace(tb);
    if (fa != fb) {
      qsizetype at = 0;
      while (at < fa.size() && at < fb.size() && fa[at] == fb[at]) ++at;
      // Shows 20 characters before the difference: at 50 the excerpt starts at 30, at 5 it starts
      // at 0.
      const qsizetype from = std::max<qsizetype>(0, at - 20);
      return Path(ATrail) + QStringLiteral(": text at %1 \"%2\" vs ours \"%3\"").arg(at).arg(fa.mid(from, 60), fb.mid(from, 60));
    }
  }
  // Common kids come before the count: for H1 P L against H1 L the message names P, where ours has
  // L, not just 3 against 2.
  const size_t n = std::min(ea.size(), eb.size());
  for (size_t i = 0; i < n; ++i) {
    ATrail << ea[i]->Type;
    if (ea[i]->Type != eb[i]->Type) return Path(ATrail) + QStringLiteral(": ours is ") + eb[i]->Type;
    const QString d = Compare(*ea[i], *eb[i], AText, ATrail);
    if (!d.isEmpty()) return d;
    // Reached only when the kid agrees; on a difference the trail stays as the path.
    ATrail.removeLast();
  }
  if (ea.size() != eb.size())
    return Path(ATrail) + QStringLiteral(": %1 element kids vs ours %2").arg(ea.size()).arg(eb.size());
  return QString();
}

void AddOurs(TpdfStructTree& ATree, const TpdfStructElement* AElement, TStructNode& ANode)
{
  for (int32_t i = 0; i < AElement->KidCount(); ++i) {
    const TpdfStructKid* k = AElement->GetKid(i);
    auto n = std::make_unique<TStructNode>();
    if (k->Kind() == skElement) {
      n->Type = k->Element()->StandardType();
      // poppler knows the standard types of PDF 1.7 and 2.0 only and leaves out elements of
      // any other type (MathML, unresolved role maps) together with their content.
      // MathML names are lower case, the standard types capitalised.
      if (n->Type.isEmpty() || n->Type[0].isLower()) continue;
      AddOurs(ATree, k->Element(), *n);
    } else if (k->Kind() == skContent) {
      n->Kind = TStructNode::nkText;
      n->Text = ATree.ContentText(k->PageIndex(), k->Mcid(), k->Owner());
    } else {
      n->Kind = TStructNode::nkObject;
    }
    ANode.Kids.push_back(std::move(n));
  }
}

}  // namespace

QString FoldSpace(const QString& AText)
{
  QString s;
  for (QChar c : AText)
    if (!c.isSpace()) s += c;
  return s;
}

std::unique_ptr<TStructNode> ParsePdfinfoStruct(const QByteArray& AOutput)
{
  auto root = std::make_unique<TStructNode>();
  // Stack of (indent, node); the root sits below every indent.
  std::vector<std::pair<int, TStructNode*>> stack{{-2, root.get()}};
  const QStringList lines = QString::fromUtf8(AOutput).split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const int indent = Indent(line);
    const QString body = line.mid(indent);
    if (body.isEmpty()) continue;
    if (body.startsWith(u'/')) {
      // Attribute lines go to the element opened last, whatever their indent, so they must be
      // handled before the stack is popped.
      stack.back().second->Attributes << body;
      continue;
    }
    while (stack.size() > 1 && stack.back().first >= indent) stack.pop_back();
    // Nodes as deep as this line or deeper are closed by now. For indents 0, 2, 2 the third line
    // becomes a sibling of the second.
    TStructNode* parent = stack.back().second;
    auto n = std::make_unique<TStructNode>();
    if (body.startsWith(u'"')) {
      // A text may hold line breaks: it ends at a line ending in a quote.
      QString text = body.mid(1);
      while (!text.endsWith(u'"') && i + 1 < lines.size()) text += u'\n' + lines[++i];
      text.chop(1);
      n->Kind = TStructNode::nkText;
      n->Text = text;
      parent->Kids.push_back(std::move(n));
      continue;
    }
    if (body == u"(No content)") {
      n->Kind = TStructNode::nkText;
      parent->Kids.push_back(std::move(n));
      continue;
    }
    if (body.startsWith(QStringLiteral("Object "))) {
      n->Kind = TStructNode::nkObject;
      parent->Kids.push_back(std::move(n));
      continue;
    }
    n->Type = body.section(u' ', 0, 0);
    if (n->Type.endsWith(u':')) n->Type.chop(1);
    TStructNode* element = n.get();
    parent->Kids.push_back(std::move(n));
    // Only elements are pushed, so a text or object never becomes a parent.
    stack.emplace_back(indent, element);
  }
  return root;
}

std::unique_ptr<TStructNode> OurStructNodes(TpdfStructTree& ATree)
{
  auto root = std::make_unique<TStructNode>();
  AddOurs(ATree, ATree.Root(), *root);
  return root;
}

QString CompareStruct(const TStructNode& AExpected, const TStructNode& AOurs, bool AText)
{
  QStringList trail;
  return Compare(AExpected, AOurs, AText, trail);
}
