// The DOM document on pugixml, parsed the way the platform's DOM parses by
// default: comments, processing instructions and the declaration are nodes;
// text that is only whitespace is dropped; entities are never fetched.
#include <pugixml.hpp>

#include <memory>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Xml.h"

// A pugi::xml_node is a bare pointer into its document's memory, so each handle shares ownership
// of the document. A node thus stays usable after the XmlDocument or list it came from is gone.
// LoadXML replaces the tree in place, so nodes taken before a load must not be used after it.
struct plat::XmlNodeOpaque {
  std::shared_ptr<pugi::xml_document> document;
  pugi::xml_node node;
};

struct plat::XmlNodeListOpaque {
  std::shared_ptr<pugi::xml_document> document;
  std::vector<pugi::xml_node> nodes;
};

namespace plat {
namespace {

// The three added flags make comments, processing instructions and the declaration visible to
// GetChildNodes and GetLastChild. A DOCTYPE gets no node, as parse_doctype is not set.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

// Testing single bytes of UTF-8 is enough: these four are ASCII and never occur inside a
// multi-byte sequence.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the subtree depth first, so text is joined in document order: x, then a child element
// holding y, then a comment, then z gives "xyz". The recursion goes as deep as the elements are
// nested.
void AppendText(const pugi::xml_node& node, std::string* text) {
  switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
      *text += node.value();
      return;
    case pugi::node_element:
    case pugi::node_document:
      for (const pugi::xml_node& child : node.children()) AppendText(child, text);
      return;
    default:  // comments and processing instructions inside an element add nothing
      return;
  }
}

std::u16string NodeName(const pugi::xml_node& node) {
  switch (node.type()) {
    case pugi::node_document:
      return u"#document";
    case pugi::node_pcdata:
      return u"#text";
    case pugi::node_cdata:
      return u"#cdata-section";
    case pugi::node_comment:
      return u"#comment";
    default:  // elements, processing instructions (their target), the declaration ("xml")
      return Utf8ToU16(node.name());
  }
}

// pugixml also reads fragments; a document has one element at the top and
// no text beside it.
bool IsOneDocument(const pugi::xml_document& document) {
  // No element at all, or two side by side, fails the final test. Comments, processing
  // instructions and the declaration are not counted, so they may stand around the element.
  int elements = 0;
  for (const pugi::xml_node& child : document.children()) {
    if (child.type() == pugi::node_element) ++elements;
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return false;
  }
  return elements == 1;
}

// An empty pugi node becomes a null handle, which callers test as "no node". The new handle is
// built before reset drops the old one, so out may be the very node that document was taken from.
void SetNode(XmlNode* out, const std::shared_ptr<pugi::xml_document>& document, const pugi::xml_node& node) {
  out->Handle().reset(node ? new XmlNodeOpaque{document, node} : nullptr);
}

}  // namespace

void XmlNodeRelease::operator()(XmlNodeOpaque* node) const { delete node; }
void XmlNodeListRelease::operator()(XmlNodeListOpaque* list) const { delete list; }

// A node without children gives S_FALSE and clears child. Invalid arguments leave it untouched.
HRESULT XmlNode::GetLastChild(XmlNode* child) const {
  if (!node_ || child == nullptr) return E_INVALIDARG;
  SetNode(child, node_->document, node_->node.last_child());
  return *child ? S_OK : S_FALSE;
}

HRESULT XmlNode::GetChildNodes(XmlNodeList* children) const {
  if (!node_ || children == nullptr) return E_INVALIDARG;
  auto list = std::make_unique<XmlNodeListOpaque>();
  list->document = node_->document;
  // pugixml links siblings in a chain; copying the node handles into a vector, in document order,
  // lets GetItem go straight to an index.
  for (const pugi::xml_node& child : node_->node.children()) list->nodes.push_back(child);
  children->Handle().reset(list.release());
  return S_OK;
}

HRESULT XmlNode::GetNodeName(std::u16string* name) const {
  if (!node_ || name == nullptr) return E_INVALIDARG;
  *name = NodeName(node_->node);
  return S_OK;
}

HRESULT XmlNode::GetText(std::u16string* text) const {
  if (!node_ || text == nullptr) return E_INVALIDARG;
  std::string all;
  const pugi::xml_node& node = node_->node;
  // AppendText adds nothing for these types, so when the node itself is one of them its own value
  // is read instead.
  if (node.type() == pugi::node_comment || node.type() == pugi::node_pi || node.type() == pugi::node_declaration) {
    all = node.value();
  } else {
    AppendText(node, &all);
  }
  // Trims blanks at both ends and keeps those inside: a blank, "a b" and a line feed are 5 bytes,
  // first stops at 1 and last at 4, leaving "a b". For all-blank text the two meet and the result
  // is empty.
  std::size_t first = 0;
  std::size_t last = all.size();
  while (first < last && IsBlank(all[first])) ++first;
  while (last > first && IsBlank(all[last - 1])) --last;
  *text = Utf8ToU16(all.substr(first, last - first));
  return S_OK;
}

HRESULT XmlNodeList::GetLength(long* length) const {
  if (!list_ || length == nullptr) return E_INVALIDARG;
  *length = static_cast<long>(list_->nodes.size());
  return S_OK;
}

HRESULT XmlNodeList::GetItem(long index, XmlNode* item) const {
  if (!list_ || item == nullptr) return E_INVALIDARG;
  // An index out of range is not an error: item is cleared and S_FALSE returned, so a loop can run
  // until the result is no longer S_OK.
  if (index < 0 || static_cast<std::size_t>(index) >= list_->nodes.size()) {
    item->Handle().reset();
    return S_FALSE;
  }
  SetNode(item, list_->document, list_->nodes[static_cast<std::size_t>(index)]);
  return S_OK;
}

HRESULT XmlDocument::Create() {
  auto document = std::make_shared<pugi::xml_document>();
  // The handle's node is the document itself, still empty. LoadXML and AsNode refuse to work until
  // this has run.
  document_.Handle().reset(new XmlNodeOpaque{document, *document});
  return S_OK;
}

HRESULT XmlDocument::LoadXML(const char16_t* pszText, bool* pbSuccess) {
  if (!document_ || pszText == nullptr || pbSuccess == nullptr) return E_INVALIDARG;
  pugi::xml_document& document = *document_.Handle()->document;
  std::string utf8 = U16ToUtf8(pszText);
  // load_buffer parses its own copy, so utf8 may go out of scope afterwards. Naming the encoding
  // keeps pugixml from guessing it from the content.
  pugi::xml_parse_result parsed = document.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
  *pbSuccess = static_cast<bool>(parsed) && IsOneDocument(document);
  // Text that does not load returns S_FALSE, which SUCCEEDED accepts, so callers must look at
  // pbSuccess or compare with S_OK.
  if (*pbSuccess) return S_OK;
  document.reset();  // as the platform's, a document that failed to load is empty
  return S_FALSE;
}

HRESULT XmlDocument::AsNode(XmlNode* node) const {
  if (!document_ || node == nullptr) return E_INVALIDARG;
  const XmlNodeOpaque& self = *document_.Handle();
  SetNode(node, self.document, *self.document);
  return S_OK;
}

}  // namespace plat
