// The DOM document of MSXML, created in process through COM.
#include <windows.h>
#include <msxml.h>
#include <oleauto.h>

#include "platform/Xml.h"
#include "platform/core/windows/WideCast.h"

// Owns one COM reference to the node, given back in XmlNodeRelease.
struct plat::XmlNodeOpaque {
  IXMLDOMNode* node;
};

struct plat::XmlNodeListOpaque {
  IXMLDOMNodeList* list;
};

namespace plat {
namespace {

// The DOM document class and its interface.
constexpr CLSID kDomDocumentClass = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr IID kDomDocumentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// SysFreeString ignores null, so an owner that was never filled is fine. It must not be copied,
// since both copies would free the same string.
struct BstrOwner {
  BSTR bstr = nullptr;
  ~BstrOwner() { ::SysFreeString(bstr); }
};

// Takes over the caller's reference without AddRef. That suits pointers fresh from a COM getter; a
// caller that keeps its own reference must AddRef first, as AsNode does.
void SetNode(XmlNode* out, IXMLDOMNode* node) { out->Handle().reset(node != nullptr ? new XmlNodeOpaque{node} : nullptr); }

// text is taken by reference because the getter that fills it runs as another argument of the same
// call; its bstr is read only in the body, after that. A null BSTR means an empty string, and on
// failure out keeps its old value.
HRESULT TakeText(HRESULT hr, const BstrOwner& text, std::u16string* out) {
  if (SUCCEEDED(hr)) out->assign(win::U(text.bstr != nullptr ? text.bstr : L""));
  return hr;
}

}  // namespace

void XmlNodeRelease::operator()(XmlNodeOpaque* node) const {
  // The COM reference goes first, as its pointer is stored in the wrapper deleted next.
  node->node->Release();
  delete node;
}

void XmlNodeListRelease::operator()(XmlNodeListOpaque* list) const {
  list->list->Release();
  delete list;
}

HRESULT XmlNode::GetLastChild(XmlNode* child) const {
  if (!node_ || child == nullptr) return E_INVALIDARG;
  // Starting from null means that child ends up empty whenever the getter delivers no node,
  // whatever hr says.
  IXMLDOMNode* last = nullptr;
  HRESULT hr = node_->node->get_lastChild(&last);
  SetNode(child, last);
  return hr;
}

HRESULT XmlNode::GetChildNodes(XmlNodeList* children) const {
  if (!node_ || children == nullptr) return E_INVALIDARG;
  IXMLDOMNodeList* list = nullptr;
  HRESULT hr = node_->node->get_childNodes(&list);
  children->Handle().reset(list != nullptr ? new XmlNodeListOpaque{list} : nullptr);
  return hr;
}

HRESULT XmlNode::GetNodeName(std::u16string* name) const {
  if (!node_ || name == nullptr) return E_INVALIDARG;
  BstrOwner text;
  return TakeText(node_->node->get_nodeName(&text.bstr), text, name);
}

HRESULT XmlNode::GetText(std::u16string* out) const {
  if (!node_ || out == nullptr) return E_INVALIDARG;
  BstrOwner text;
  return TakeText(node_->node->get_text(&text.bstr), text, out);
}

HRESULT XmlNodeList::GetLength(long* length) const {
  if (!list_ || length == nullptr) return E_INVALIDARG;
  return list_->list->get_length(length);
}

HRESULT XmlNodeList::GetItem(long index, XmlNode* item) const {
  if (!list_ || item == nullptr) return E_INVALIDARG;
  // As in GetLastChild, null here turns an index without a node into an empty item.
  IXMLDOMNode* node = nullptr;
  HRESULT hr = list_->list->get_item(index, &node);
  SetNode(item, node);
  return hr;
}

HRESULT XmlDocument::Create() {
  IXMLDOMDocument* document = nullptr;
  // COM must already be initialised on the calling thread, as nothing here does it. On failure
  // document_ keeps what it held.
  HRESULT hr = ::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentInterface,
                                  reinterpret_cast<void**>(&document));
  if (FAILED(hr)) return hr;
  // IXMLDOMDocument derives from IXMLDOMNode, so the document fits the ordinary node handle.
  SetNode(&document_, document);
  return S_OK;
}

HRESULT XmlDocument::LoadXML(const char16_t* pszText, bool* pbSuccess) {
  if (!document_ || pszText == nullptr || pbSuccess == nullptr) return E_INVALIDARG;
  BstrOwner text;
  // loadXML expects a BSTR, which carries its length in front of the text, so a plain pointer will
  // not do.
  text.bstr = ::SysAllocString(win::W(pszText));
  if (text.bstr == nullptr) return E_OUTOFMEMORY;
  // Stays false if the call fails without setting it. VARIANT_TRUE is -1, hence the comparison
  // with the constant below.
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // The downcast holds because Create put an IXMLDOMDocument into this handle; storing any other
  // node there would break it.
  HRESULT hr = static_cast<IXMLDOMDocument*>(document_.Handle()->node)->loadXML(text.bstr, &loaded);
  *pbSuccess = loaded == VARIANT_TRUE;
  return hr;
}

HRESULT XmlDocument::AsNode(XmlNode* node) const {
  if (!document_ || node == nullptr) return E_INVALIDARG;
  IXMLDOMNode* self = document_.Handle()->node;
  // document_ and the new handle each release once, so the second needs a reference of its own.
  self->AddRef();
  SetNode(node, self);
  return S_OK;
}

}  // namespace plat
