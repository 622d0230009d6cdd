#pragma once
// The small, forgiving XML reader of the comment exchange: a text becomes a tree of elements
// with their attributes and character data. It drops element prefixes, knows the five
// predefined entities and numeric character references, keeps CDATA text, skips comments,
// processing instructions and declarations, and never reports an error.
//
// Bounds: elements nest at most kXfdfMaxDepth levels below the root; deeper start tags add no
// element (their text joins the deepest kept one, their end tags close nothing kept), so
// freeing a tree never recurses deeper than that.
//
// The XFA reader has an element class of the same name; this one lives in an inline namespace
// of its own so that both can be linked into one program.
//
// Threads: pure functions; a tree is used by one thread at a time.

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kXfdfMaxDepth = 256;

inline namespace FvXfdfXml {

class TXNode {
public:
  TXNode() = default;
  explicit TXNode(QString AName) : Name(std::move(AName)) {}
  TXNode(const TXNode&) = delete;
  TXNode& operator=(const TXNode&) = delete;

  // The value of the attribute with exactly that name; empty when absent.
  QString Attr(const QString& AName) const { return Attrs.value(AName); }
  // The first child whose name equals AName without regard to case; nullptr when none.
  TXNode* Child(const QString& AName) const;

  QString Name;                  // local name; "#root" for the root
  QHash<QString, QString> Attrs;  // by the name as written (prefix and case kept)
  QString Text;                  // character data directly inside, entities decoded
  std::vector<std::unique_ptr<TXNode>> Children;
};

}  // namespace FvXfdfXml

// The tree of AText under a root named "#root"; the document element is its child.
std::unique_ptr<TXNode> XfdfParseXml(const QString& AText);
// The five predefined entities and numeric references replaced; other entities vanish;
// unreadable numbers, 0, surrogates and values beyond U+10FFFF give a blank.
QString XfdfDecodeEntities(const QString& AText);
