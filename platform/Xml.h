#pragma once
// An in-process XML DOM document with the few operations the trust-chain
// documents need. On Windows the system's MSXML DOM document through COM
// (the caller has initialised COM); elsewhere pugixml, parsed the same way:
// comments and processing instructions are nodes, text that is only
// whitespace is not kept, and a node's text is the text of its descendants.
//
// Every call returns an HRESULT; S_FALSE (1) where the platform's reports
// "nothing there" (no last child, no item at the index).
#include <memory>
#include <string>

#include "platform/Types.h"

namespace plat {

struct XmlNodeOpaque;
struct XmlNodeRelease {
  void operator()(XmlNodeOpaque* node) const;
};
struct XmlNodeListOpaque;
struct XmlNodeListRelease {
  void operator()(XmlNodeListOpaque* list) const;
};

// A node of a document, or none. Keeps its document alive.
class XmlNode {
 public:
  XmlNode() = default;
  explicit operator bool() const { return static_cast<bool>(node_); }

  // get_lastChild: S_FALSE and an empty node when there is none.
  HRESULT GetLastChild(XmlNode* child) const;
  // get_childNodes.
  HRESULT GetChildNodes(class XmlNodeList* children) const;
  // get_nodeName: the element's name; "#comment", "#text", "#document" and
  // the like for the other kinds, a processing instruction's target.
  HRESULT GetNodeName(std::u16string* name) const;
  // get_text: the text of the node and its descendants, trimmed.
  HRESULT GetText(std::u16string* text) const;

  std::unique_ptr<XmlNodeOpaque, XmlNodeRelease>& Handle() { return node_; }
  const std::unique_ptr<XmlNodeOpaque, XmlNodeRelease>& Handle() const { return node_; }

 private:
  std::unique_ptr<XmlNodeOpaque, XmlNodeRelease> node_;
};

class XmlNodeList {
 public:
  // get_length.
  HRESULT GetLength(long* length) const;
  // get_item: S_FALSE and an empty node past the end.
  HRESULT GetItem(long index, XmlNode* item) const;

  std::unique_ptr<XmlNodeListOpaque, XmlNodeListRelease>& Handle() { return list_; }

 private:
  std::unique_ptr<XmlNodeListOpaque, XmlNodeListRelease> list_;
};

class XmlDocument {
 public:
  // CoCreateInstance of the DOM document, in process.
  HRESULT Create();
  // loadXML: S_FALSE with *pbSuccess false when the text is no document
  // the parser can read (the document then stays empty).
  HRESULT LoadXML(const char16_t* pszText, bool* pbSuccess);
  // The document as a node (its children are the top-level nodes).
  HRESULT AsNode(XmlNode* node) const;

 private:
  XmlNode document_;
};

}  // namespace plat
