// The demo page: a whole enrollment through the reference extension and
// the client, with the demo authority of the server that serves the page.
// With ?auto=RSA|SM2|refused|malformed it runs one scenario by itself,
// posts the outcome to /report and goes on to ?next=.
import { createClient, languageOf, parseCertificates, parseProviders, VarnelError } from "/client/varnel-client.js";

const texts = {
  en: {
    title: "varnel demo: a certificate enrollment",
    intro: "Choose the algorithm and the provider, then enroll: varnel makes the keys and the request, the demo authority issues a signing certificate and an encryption certificate with its key in an envelope, varnel installs both and lists the certificates.",
    algorithm: "Key algorithm", provider: "Provider", keyLength: "Key length (bits)", subject: "Subject",
    enroll: "Enroll", listing: "Certificates with a key", colSubject: "Subject", colSerial: "Serial number",
    colFrom: "Valid from", colTo: "Valid to", colProvider: "Provider",
    settings: "Provider and algorithm set", request: "Keys and certificate request made", issued: "The authority issued both certificates",
    installed: "Both certificates installed", listed: "Certificates listed", failed: "Failed",
  },
  zh: {
    title: "varnel 演示：证书申请",
    intro: "选择算法和密码服务提供者后点击申请：varnel 生成密钥和证书请求，演示 CA 签发签名证书和加密证书（私钥在数字信封中），varnel 安装两张证书并列出证书。",
    algorithm: "密钥算法", provider: "密码服务提供者", keyLength: "密钥长度（位）", subject: "证书主题",
    enroll: "申请证书", listing: "带私钥的证书", colSubject: "主题", colSerial: "序列号",
    colFrom: "生效时间", colTo: "失效时间", colProvider: "提供者",
    settings: "已设置提供者和算法", request: "已生成密钥和证书请求", issued: "CA 已签发两张证书",
    installed: "两张证书已安装", listed: "已列出证书", failed: "失败",
  },
};
const text = texts[languageOf(navigator.language)];
const defaults = {
  RSA: { provider: "Microsoft Enhanced Cryptographic Provider v1.0", keyLength: 2048 },
  SM2: { provider: "Varnel SM2 Software Cryptographic Provider", keyLength: 256 },
};
const $ = (id) => document.getElementById(id);
const client = createClient();

function step(key, state = "done", detail = "") {
  const item = document.createElement("li");
  item.className = state;
  item.textContent = text[key] + (detail ? `: ${detail}` : "");
  $("steps").append(item);
}

function showCertificates(certificates) {
  $("certificates").replaceChildren(...certificates.map((c) => {
    const row = document.createElement("tr");
    for (const value of [c.subject, c.serial, c.validFrom, c.validTo, c.provider]) {
      const cell = document.createElement("td");
      cell.textContent = value;
      row.append(cell);
    }
    return row;
  }));
}

async function issue(request, subject, bits) {
  const reply = await fetch("/issue", { method: "POST", headers: { "content-type": "application/json" },
                                       body: JSON.stringify({ request, subject, bits }) });
  if (!reply.ok) throw new Error(await reply.text());
  step("issued");
  return reply.json();
}

async function enroll({ algorithm, provider, keyLength, subject }) {
  $("steps").replaceChildren();
  const { container } = await client.enroll({
    provider, keyLength, algorithm, subject,
    issue: (request) => {
      step("request", "done", request.length + " B");
      return issue(request, subject, keyLength);
    },
  });
  step("installed", "done", container);
  const certificates = parseCertificates(await client.getAllCertInfo());
  showCertificates(certificates);
  step("listed", "done", String(certificates.length));
  return { container, certificates };
}

function failure(error) {
  step("failed", "failed", error.message);
  return error instanceof VarnelError ? { code: error.code, method: error.method, description: error.description }
                                      : { code: "PAGE", description: String(error.message || error) };
}

// Messages a careless page might send: each must get an error, and the host must go on serving.
async function sendMalformed() {
  const messages = [
    { varnel: "request", request: { params: [] } },
    { varnel: "request", request: "{\"function\":\"ZUVO_GetVersion\"}" },
    { varnel: "request", request: { function: "ZUVO_GetVersion", params: {} } },
    { varnel: "request", request: { function: "ZUVO_Nothing", params: [] } },
    { varnel: "request", request: { function: "ZUVO_SetKeyAlgorithm", params: [5] } },
  ];
  const replies = [];
  for (const [i, message] of messages.entries()) {
    const id = `malformed-${i}`;
    replies.push(await new Promise((resolve) => {
      const listen = (event) => {
        if (event.source !== window || event.data?.id !== id || !["answer", "error"].includes(event.data.varnel)) return;
        window.removeEventListener("message", listen);
        resolve(event.data.varnel === "error" ? event.data.error.code : event.data.answer.errorcode);
      };
      window.addEventListener("message", listen);
      window.postMessage({ ...message, id }, location.origin);
    }));
  }
  return { replies, version: await client.getVersion() };
}

// A browser may open the first page before it has loaded the extension,
// whose content script then enters only pages loaded later: try again.
function retryWithoutExtension(report) {
  const params = new URLSearchParams(location.search);
  const tries = Number(params.get("tries") || 0);
  if (report.code !== "NO_EXTENSION" || tries >= 10) return false;
  params.set("tries", String(tries + 1));
  location.search = params.toString();
  return true;
}

async function auto(scenario) {
  let report;
  try {
    if (scenario === "malformed") report = await sendMalformed();
    else if (scenario === "refused") report = { version: await client.getVersion() };
    else report = await enroll({ algorithm: scenario, subject: `CN=${scenario} Customer,OU=Online Banking,O=Demo Bank,C=CN`,
                                 ...defaults[scenario] });
    report.ok = true;
  } catch (error) {
    report = { ok: false, ...failure(error) };
  }
  if (retryWithoutExtension(report)) return;
  await fetch("/report", { method: "POST", headers: { "content-type": "application/json" },
                           body: JSON.stringify({ scenario, origin: location.origin, ...report }) });
  const next = new URLSearchParams(location.search).get("next");
  if (next) location.assign(next);
}

async function setUp() {
  for (const element of document.querySelectorAll("[data-text]")) element.textContent = text[element.dataset.text];
  document.documentElement.lang = languageOf(navigator.language) === "zh" ? "zh-CN" : "en";
  const scenario = new URLSearchParams(location.search).get("auto");
  if (scenario) return auto(scenario);
  try {
    $("provider").replaceChildren(...parseProviders(await client.getCSPInfo()).map((name) => new Option(name, name)));
    showCertificates(parseCertificates(await client.getAllCertInfo()));
  } catch (error) {
    failure(error);
  }
  const choose = () => {
    const d = defaults[$("algorithm").value];
    $("provider").value = d.provider;
    $("keyLength").value = d.keyLength;
  };
  $("algorithm").addEventListener("change", choose);
  choose();
  $("form").addEventListener("submit", (event) => {
    event.preventDefault();
    enroll({ algorithm: $("algorithm").value, provider: $("provider").value, keyLength: Number($("keyLength").value),
             subject: $("subject").value }).catch(failure);
  });
}

setUp();
