#include "store/CertificateChainOperate.h"

#include <cstring>
#include <new>
#include <string>

#include "core/ModuleHandle.h"
#include "core/TextConversion.h"
#include "platform/CertStoreConstants.h"
#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "store/Base64Text.h"
#include "store/RootStoreRegistry.h"
#include "store/ValidityTime.h"
#include "trace/Trace.h"

namespace {

constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// A new wide copy of the text.
std::unique_ptr<char16_t[]> CopyText(const std::u16string& text) {
  // One element more than the text for the closing zero, so an empty text gives a valid empty
  // string. A null result therefore means that memory ran out, and GetNodeValue relies on that.
  std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[text.size() + 1]);
  if (copy) {
    std::copy(text.begin(), text.end(), copy.get());
    copy[text.size()] = 0;
  }
  return copy;
}

// Walks the children of a node in order: first count(nLength), then
// child(i, node, bStop) for each until it sets bStop. A failed read of the
// DOM is traced in the caller's scope; any failure ends the walk with its code.
template <typename Count, typename Child>
ZUVO_RESULT WalkChildNodes(const TraceHelper& traceScope_, const plat::XmlNode& parentNode, Count count, Child child) {
  plat::XmlNodeList children;
  ZUVO_RESULT hResult = parentNode.GetChildNodes(&children);
  if (WTRACE_FAILS(hResult < 0, "get_childNodes", hResult, "FAILED(hResult)")) return hResult;
  long nLength = 0;
  hResult = children.GetLength(&nLength);
  if (WTRACE_FAILS(hResult < 0, "get_length", hResult, "FAILED(hResult)")) return hResult;
  hResult = count(nLength);
  if (hResult < 0) return hResult;
  for (long i = 0; i < nLength; ++i) {
    plat::XmlNode node;
    hResult = children.GetItem(i, &node);
    if (WTRACE_FAILS(hResult < 0, "get_item", hResult, "FAILED(hResult)")) return hResult;
    bool bStop = false;
    hResult = child(i, node, bStop);
    if (hResult < 0 || bStop) return hResult;
  }
  return ZUVO_OK;
}

ZUVO_RESULT AnyCount(long) { return ZUVO_OK; }

}  // namespace

ZUVO_RESULT ImportCertificateChainfromResoure(plat::WORD wResourceID) {
  TRACE_FUNCTION("ImportCertificateChainfromResoure");
  std::unique_ptr<plat::BYTE[]> pbData;
  plat::DWORD cbData = 0;
  ZUVO_RESULT hResult = LoadModuleResource(g_hInstance, wResourceID, pbData, cbData);
  if (WTRACE_FAILS(hResult < 0, "LoadModuleResource", hResult, "FAILED(hResult)")) return hResult;
  hResult = ImportCertificateChainfromBlobData(pbData.get(), cbData);
  if (WTRACE_STEP(hResult < 0, "ImportCertificateChainfromBlobData", hResult, "FAILED(hResult)")) return hResult;
  return hResult;
}

ZUVO_RESULT LoadModuleResource(plat::HMODULE hModule, plat::WORD wResourceID, std::unique_ptr<plat::BYTE[]>& pbData,
                               plat::DWORD& cbData) {
  TRACE_FUNCTION("LoadModuleResource");
  plat::HRSRC hResInfo = plat::FindResourceW(hModule, plat::MakeIntResourceW(wResourceID), kChainResourceType);
  if (hResInfo == nullptr) return WTRACE_FAILURE("FindResourceW", LastErrorToHResult(), "FindResource FAILED.");
  plat::DWORD dwSize = plat::SizeofResource(hModule, hResInfo);
  if (dwSize == 0) return WTRACE_FAILURE("SizeofResource", LastErrorToHResult(), "SizeofResource FAILED.");
  plat::HGLOBAL hResData = plat::LoadResource(hModule, hResInfo);
  const void* pvData = hResData != nullptr ? plat::LockResource(hResData) : nullptr;
  if (pvData == nullptr) return WTRACE_FAILURE("LoadResource", LastErrorToHResult(), "LoadResource FAILED.");
  std::unique_ptr<plat::BYTE[]> pbCopy(new (std::nothrow) plat::BYTE[dwSize]);
  if (WTRACE_FAILS(!pbCopy, "New memory", E_OUTOFMEMORY, "NULL == pbData")) return E_OUTOFMEMORY;
  std::memcpy(pbCopy.get(), pvData, dwSize);
  pbData = std::move(pbCopy);
  cbData = dwSize;
  return ZUVO_OK;
}

ZUVO_RESULT ImportCertificateChainfromBlobData(const plat::BYTE* pbData, plat::DWORD cbData) {
  TRACE_FUNCTION("ImportCertificateChainfromBlobData");
  plat::XmlDocument xmlDoc;
  ZUVO_RESULT hResult = LoadXMLDom(pbData, cbData, xmlDoc);
  if (WTRACE_FAILS(hResult < 0, "LoadXMLDom", hResult, "FAILED(hResult)")) return hResult;
  hResult = ImportCertChainfromXMLDOMDoc(xmlDoc);
  if (WTRACE_FAILS(hResult < 0, "ImportCertChainfromXMLDOMDoc", hResult, "FAILED(hResult)")) return hResult;
  return hResult;
}

ZUVO_RESULT LoadXMLDom(const plat::BYTE* pbData, plat::DWORD cbData, plat::XmlDocument& xmlDoc) {
  TRACE_FUNCTION("LoadXMLDom");
  if (WTRACE_FAILS(pbData == nullptr, "Check parameter", E_INVALIDARG, "NULL == pbData")) return E_INVALIDARG;
  ZUVO_RESULT hResult = xmlDoc.Create();
  if (WTRACE_FAILS(hResult < 0, "CoCreateInstance", hResult, "FAILED(hResult)")) return hResult;
  // The bytes as a text: one byte longer, ending in a zero byte.
  std::unique_ptr<char[]> pszUTF8(new (std::nothrow) char[static_cast<std::size_t>(cbData) + 1]);
  if (WTRACE_FAILS(!pszUTF8, "New memory", E_OUTOFMEMORY, "NULL == pszXML")) return E_OUTOFMEMORY;
  std::memcpy(pszUTF8.get(), pbData, cbData);
  pszUTF8[cbData] = 0;
  std::unique_ptr<char16_t[]> pwszXML;
  plat::DWORD dwLength = 0;
  hResult = UTF8ToUTF16(pszUTF8.get(), pwszXML, dwLength);
  if (WTRACE_FAILS(hResult < 0, "UTF8ToUTF16", hResult, "FAILED(hResult)")) return hResult;
  bool bLoaded = false;
  hResult = xmlDoc.LoadXML(pwszXML.get(), &bLoaded);
  if (WTRACE_FAILS(hResult < 0, "loadXML", hResult, "FAILED(hResult)")) return hResult;
  // Only the result code counts; an unreadable text leaves an empty
  // document, which the root lookup turns down.
  WTRACE_OK("loadXML");
  return ZUVO_OK;
}

ZUVO_RESULT ImportCertChainfromXMLDOMDoc(const plat::XmlDocument& xmlDoc) {
  TRACE_FUNCTION("ImportCertChainfromXMLDOMDoc");
  plat::XmlNode rootNode;
  ZUVO_RESULT hResult = GetXMLRootNode(xmlDoc, rootNode);
  if (WTRACE_FAILS(hResult < 0, "GetXMLRootNode", hResult, "FAILED(hResult)")) return hResult;
  plat::XmlNode rootCANode;
  hResult = FindChildNode(rootCANode, rootNode, u"RootCACertificate");
  if (WTRACE_FAILS(hResult < 0, "FindChildNode(RootCACertificate)", hResult, "FAILED(hResult)")) return hResult;
  hResult = ParseRootCACertificateNode(rootCANode);
  if (WTRACE_FAILS(hResult < 0, "ParseRootCACertificateNode", hResult, "FAILED(hResult)")) return hResult;
  plat::XmlNode p7bNode;
  hResult = FindChildNode(p7bNode, rootNode, u"P7bContent");
  if (WTRACE_FAILS(hResult < 0, "FindChildNode(P7bContent)", hResult, "FAILED(hResult)")) return hResult;
  hResult = ParseP7bContentNode(p7bNode);
  if (WTRACE_FAILS(hResult < 0, "ParseP7bContentNode", hResult, "FAILED(hResult)")) return hResult;
  return hResult;
}

ZUVO_RESULT GetXMLRootNode(const plat::XmlDocument& xmlDoc, plat::XmlNode& rootNode) {
  TRACE_FUNCTION("GetXMLRootNode");
  plat::XmlNode documentNode;
  ZUVO_RESULT hResult = xmlDoc.AsNode(&documentNode);
  if (WTRACE_FAILS(hResult < 0, "QueryInterface(IXMLDOMNode)", hResult, "FAILED(hResult)")) return hResult;
  // Whatever the last node is, it is taken for the root element.
  hResult = documentNode.GetLastChild(&rootNode);
  if (WTRACE_FAILS(hResult < 0, "get_lastChild", hResult, "FAILED(hResult)")) return hResult;
  if (WTRACE_FAILS(!rootNode, "get_lastChild", ZUVO_E_XML_PARSE, "NULL == pRootNode")) return ZUVO_E_XML_PARSE;
  return ZUVO_OK;
}

ZUVO_RESULT FindChildNode(plat::XmlNode& childNode, const plat::XmlNode& parentNode, const char16_t* pwszName) {
  TRACE_FUNCTION("FindChildNode");
  // The positive form of ZUVO_E_XML_PARSE: no failure, but no node either.
  constexpr ZUVO_RESULT kNotFound = static_cast<ZUVO_RESULT>(0x20000000u | (static_cast<std::uint32_t>(ZUVO_E_XML_PARSE) & 0xFFFFu));
  if (WTRACE_FAILS(!parentNode || pwszName == nullptr, "Check parameter", E_INVALIDARG, "NULL == pParentNode")) {
    return E_INVALIDARG;
  }
  bool bFound = false;
  ZUVO_RESULT hResult = WalkChildNodes(traceScope_, parentNode, AnyCount, [&](long, plat::XmlNode& child, bool& bStop) {
    std::u16string wstrName;
    ZUVO_RESULT hName = child.GetNodeName(&wstrName);
    if (WTRACE_FAILS(hName < 0, "get_nodeName", hName, "FAILED(hResult)")) return hName;
    if (plat::WcsStrI(wstrName, pwszName) != std::u16string::npos) {
      childNode = std::move(child);
      bFound = bStop = true;
    }
    return ZUVO_OK;
  });
  if (hResult < 0 || bFound) return hResult;
  return WTRACE_FAILURE("Find child node", kNotFound, "NULL == pChildNode");
}

ZUVO_RESULT GetNodeValue(const plat::XmlNode& node, std::unique_ptr<char16_t[]>& pwszValue) {
  TRACE_FUNCTION("GetNodeValue");
  if (WTRACE_FAILS(!node, "Check parameter", E_INVALIDARG, "NULL == pNode")) return E_INVALIDARG;
  std::u16string wstrText;
  ZUVO_RESULT hResult = node.GetText(&wstrText);
  if (WTRACE_FAILS(hResult < 0, "get_text", hResult, "FAILED(hResult)")) return hResult;
  pwszValue = CopyText(wstrText);
  if (WTRACE_FAILS(!pwszValue, "New memory", E_OUTOFMEMORY, "NULL == pwszValue")) return E_OUTOFMEMORY;
  return ZUVO_OK;
}

ZUVO_RESULT ParseRootCACertificateNode(const plat::XmlNode& rootCANode) {
  TRACE_FUNCTION("ParseRootCACertificateNode");
  if (WTRACE_FAILS(!rootCANode, "Check parameter", E_INVALIDARG, "NULL == pRootCANode")) return E_INVALIDARG;
  plat::FILETIME ftMachineTime{};
  auto count = [&](long) {
    ZUVO_RESULT hResult = GetMachineTime(ftMachineTime);
    if (hResult < 0) WTRACE_FAILED("GetMachineTime", hResult, "FAILED(hResult)");
    return hResult;
  };
  return WalkChildNodes(traceScope_, rootCANode, count, [&](long, plat::XmlNode& certNode, bool&) {
    std::u16string wstrName;
    if (certNode.GetNodeName(&wstrName) >= 0) TraceValueW("Node name", wstrName.c_str());
    // One bad or unwritable entry does not stop the others.
    TraceStepResult(ParseCertificateNode(ftMachineTime, certNode), u"ParseCertificateNode");
    return ZUVO_OK;
  });
}

ZUVO_RESULT ParseCertificateNode(const plat::FILETIME& ftMachineTime, const plat::XmlNode& certNode) {
  TRACE_FUNCTION("ParseCertificateNode");
  RegisteredCertificateInfo info;
  ZUVO_RESULT hResult = GetRegisteredCertificateInfoNode(certNode, info);
  if (WTRACE_FAILS(hResult < 0, "GetRegisteredCertificateInfoNode", hResult, "FAILED(hResult)")) return hResult;
  std::unique_ptr<plat::BYTE[]> pbCert;
  plat::DWORD cbCert = 0;
  hResult = GetCertFromCertificateBlobProperties(pbCert, info, cbCert);
  if (WTRACE_FAILS(hResult < 0, "GetCertFromCertificateBlobProperties", hResult, "FAILED(hResult)")) return hResult;
  plat::UniqueCertContext certContext(plat::CertCreateCertificateContext(kEncoding, pbCert.get(), cbCert));
  if (!certContext) {
    return WTRACE_FAILURE("CertCreateCertificateContext", LastErrorToHResult(), "NULL == pCertContext");
  }
  int nExpired = 0;
  TraceStepResult(CheckCertValidTime(&ftMachineTime, nExpired, certContext.get()), u"CheckCertValidTime");
  if (nExpired == 1) {
    WTRACE_OK("Certificate expired: not installed");
    return ZUVO_OK;
  }
  hResult = WriteCertificatetoRegistry(info.pwszImportPath.get(), info.pwszEntryPoint.get(), info.pwszContent.get());
  if (WTRACE_STEP(hResult < 0, "WriteCertificatetoRegistry", hResult, "FAILED(hResult)")) return hResult;
  return ZUVO_OK;
}

ZUVO_RESULT GetRegisteredCertificateInfoNode(const plat::XmlNode& certNode, RegisteredCertificateInfo& info) {
  TRACE_FUNCTION("GetRegisteredCertificateInfoNode");
  auto count = [&](long nLength) {
    if (WTRACE_FAILS(nLength <= 2, "Check child nodes", ZUVO_E_XML_PARSE,
                     "the number of RegeditInfo Child Node is error!")) {
      return ZUVO_E_XML_PARSE;
    }
    return ZUVO_OK;
  };
  // By position: import path, entry point, content; names are not compared.
  std::unique_ptr<char16_t[]>* texts[] = {&info.pwszImportPath, &info.pwszEntryPoint, &info.pwszContent};
  return WalkChildNodes(traceScope_, certNode, count, [&](long i, plat::XmlNode& child, bool& bStop) {
    ZUVO_RESULT hResult = GetNodeValue(child, *texts[i]);
    if (WTRACE_FAILS(hResult < 0, "GetNodeValue", hResult, "FAILED(hResult)")) return hResult;
    bStop = i == 2;
    return ZUVO_OK;
  });
}

ZUVO_RESULT ParseP7bContentNode(const plat::XmlNode& p7bNode) {
  TRACE_FUNCTION("ParseP7bContentNode");
  std::unique_ptr<char16_t[]> pwszContent;
  ZUVO_RESULT hResult = GetNodeValue(p7bNode, pwszContent);
  if (WTRACE_FAILS(hResult < 0, "GetNodeValue", hResult, "FAILED(hResult)")) return hResult;
  std::unique_ptr<plat::BYTE[]> pbBundle;
  plat::DWORD cbBundle = 0;
  hResult = DecodeBase64Text(traceScope_, pwszContent.get(), pbBundle, cbBundle);
  if (hResult < 0) return hResult;
  plat::UniqueCertStore bundleStore;
  hResult = ImportP7bCertificatestoStore(pbBundle.get(), bundleStore, cbBundle);
  if (WTRACE_FAILS(hResult < 0, "ImportP7bCertificatestoStore", hResult, "FAILED(hResult)")) return hResult;
  hResult = AddCACertficatetoStore(bundleStore.get());
  if (WTRACE_FAILS(hResult < 0, "AddCACertficatetoStore", hResult, "FAILED(hResult)")) return hResult;
  return ZUVO_OK;
}

ZUVO_RESULT ImportP7bCertificatestoStore(const plat::BYTE* pCertData, plat::UniqueCertStore& hCertStore,
                                         plat::DWORD dwCertDataSize) {
  TRACE_FUNCTION("ImportP7bCertificatestoStore");
  if (WTRACE_FAILS(pCertData == nullptr || dwCertDataSize == 0, "Check parameter", E_INVALIDARG,
                   "pCertData == NULL||dwCertDataSize <=0")) {
    return E_INVALIDARG;
  }
  plat::CRYPT_DATA_BLOB blob{dwCertDataSize, const_cast<plat::BYTE*>(pCertData)};
  hCertStore.reset(plat::CertOpenStore(CERT_STORE_PROV_PKCS7, kEncoding, 0, CERT_STORE_READONLY_FLAG, &blob));
  if (!hCertStore) return WTRACE_FAILURE("CertOpenStore(PKCS7)", LastErrorToHResult(), "NULL == hCertStore");
  return ZUVO_OK;
}

// Copies the bundle's unexpired certificates, except those whose issuer equals their subject, into
// the machine's "CA" store. The first real failure to add one ends the loop; certificates added
// before it stay in the store.
ZUVO_RESULT AddCACertficatetoStore(plat::HCERTSTORE hBundleStore) {
  TRACE_FUNCTION("AddCACertficatetoStore");
  plat::UniqueCertStore caStore(
      plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, kEncoding, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA"));
  // Without the store nothing is added: its error is the result once a
  // certificate would have been.
  ZUVO_RESULT hOpenResult = ZUVO_OK;
  if (!caStore) {
    hOpenResult = LastErrorToHResult();
    WTRACE_FAILED("CertOpenStore(CA)", hOpenResult, "NULL == hCAStore");
  }
  plat::FILETIME ftMachineTime{};
  // If the conversion to UTC fails, the time stays zero. No not-after date is earlier than that,
  // so nothing counts as expired and the import continues.
  TraceStepResult(GetMachineTime(ftMachineTime), u"GetMachineTime");
  // CertEnumCertificatesInStore frees the context passed in as the previous one. A continue
  // therefore needs no release, whereas a return from inside the loop must free the current
  // context itself.
  for (const plat::CERT_CONTEXT* pCertContext = nullptr;
       (pCertContext = plat::CertEnumCertificatesInStore(hBundleStore, pCertContext)) != nullptr;) {
    TraceCertSubject(pCertContext);
    int nExpired = 0;
    TraceStepResult(CheckCertValidTime(&ftMachineTime, nExpired, pCertContext), u"CheckCertValidTime");
    if (nExpired == 1) continue;
    const plat::CERT_INFO* pInfo = pCertContext->pCertInfo;
    // Compares the encoded names byte by byte. The lengths are compared first, so memcmp does not
    // read past the shorter name.
    if (pInfo->Issuer.cbData == pInfo->Subject.cbData &&
        std::memcmp(pInfo->Issuer.pbData, pInfo->Subject.pbData, pInfo->Subject.cbData) == 0) {
      continue;  // a self-signed root: roots go through the registry
    }
    // Reached only for a certificate that would be added. A bundle holding just one expired
    // certificate and one root thus ends with ZUVO_OK even when the store could not be opened.
    if (!caStore) {
      plat::CertFreeCertificateContext(pCertContext);
      return hOpenResult;
    }
    // CERT_STORE_ADD_NEW refuses a certificate the store already has, leaving the existing one as
    // it is. That refusal counts as success, so the import can be repeated.
    if (!plat::CertAddCertificateContextToStore(caStore.get(), pCertContext, CERT_STORE_ADD_NEW, nullptr)) {
      ZUVO_RESULT hResult = LastErrorToHResult();
      if (hResult == CRYPT_E_EXISTS) {
        WTRACE_OK("CertAddCertificateContextToStore: present already");
        continue;
      }
      WTRACE_FAILED("CertAddCertificateContextToStore", hResult, "FALSE == bRet");
      plat::CertFreeCertificateContext(pCertContext);
      return hResult;
    }
    WTRACE_OK("CertAddCertificateContextToStore");
  }
  return ZUVO_OK;
}
