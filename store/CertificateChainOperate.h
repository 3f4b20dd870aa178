#pragma once
// Installation of the trust chain from the XML documents compiled into the
// program: roots straight into the local machine's registry-backed root
// store, intermediates into the local machine's "CA" store; certificates
// that have expired on this machine are left out.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/CertStore.h"
#include "platform/Types.h"
#include "platform/Xml.h"
#include "store/PropertyBlob.h"

// The documents' resource type and ids.
inline constexpr char16_t kChainResourceType[] = u"CERTIFICATE";
inline constexpr plat::WORD IDR_CHAIN_RSA_OPERATION = 208;
inline constexpr plat::WORD IDR_CHAIN_SM2_OPERATION = 209;
inline constexpr plat::WORD IDR_CHAIN_RSA_TEST = 210;
inline constexpr plat::WORD IDR_CHAIN_SM2_TEST = 211;

ZUVO_RESULT ImportCertificateChainfromResoure(plat::WORD wResourceID);
ZUVO_RESULT LoadModuleResource(plat::HMODULE hModule, plat::WORD wResourceID, std::unique_ptr<plat::BYTE[]>& pbData,
                               plat::DWORD& cbData);
ZUVO_RESULT ImportCertificateChainfromBlobData(const plat::BYTE* pbData, plat::DWORD cbData);
ZUVO_RESULT LoadXMLDom(const plat::BYTE* pbData, plat::DWORD cbData, plat::XmlDocument& xmlDoc);
ZUVO_RESULT ImportCertChainfromXMLDOMDoc(const plat::XmlDocument& xmlDoc);
// The document's last node; ZUVO_E_XML_PARSE when it has none (a text the
// parser could not read).
ZUVO_RESULT GetXMLRootNode(const plat::XmlDocument& xmlDoc, plat::XmlNode& rootNode);
// The first child whose name contains pwszName, ignoring case; the positive
// form of ZUVO_E_XML_PARSE and no node when none does.
ZUVO_RESULT FindChildNode(plat::XmlNode& childNode, const plat::XmlNode& parentNode, const char16_t* pwszName);
ZUVO_RESULT GetNodeValue(const plat::XmlNode& node, std::unique_ptr<char16_t[]>& pwszValue);
ZUVO_RESULT ParseRootCACertificateNode(const plat::XmlNode& rootCANode);
ZUVO_RESULT ParseCertificateNode(const plat::FILETIME& ftMachineTime, const plat::XmlNode& certNode);
ZUVO_RESULT GetRegisteredCertificateInfoNode(const plat::XmlNode& certNode, RegisteredCertificateInfo& info);
ZUVO_RESULT ParseP7bContentNode(const plat::XmlNode& p7bNode);
ZUVO_RESULT ImportP7bCertificatestoStore(const plat::BYTE* pCertData, plat::UniqueCertStore& hCertStore,
                                         plat::DWORD dwCertDataSize);
ZUVO_RESULT AddCACertficatetoStore(plat::HCERTSTORE hBundleStore);
