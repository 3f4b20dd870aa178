// What the customer reads when varnel cannot be reached: in Simplified
// Chinese or English, by the browser's language.
const texts = {
  NO_EXTENSION: {
    en: "The bank's security extension is not installed or is switched off in this browser. Please install it from the bank's page and reload.",
    zh: "此浏览器未安装或未启用银行安全扩展。请从银行网站安装后刷新页面。",
  },
  NO_HOST: {
    en: "The bank's security component is not installed on this computer. Please install it and restart the browser.",
    zh: "此计算机未安装银行安全组件。请安装后重新启动浏览器。",
  },
  HOST_EXITED: {
    en: "The bank's security component stopped unexpectedly. Please try again.",
    zh: "银行安全组件意外停止。请重试。",
  },
  TIMEOUT: {
    en: "The bank's security component did not answer in time. Please try again.",
    zh: "银行安全组件未及时响应。请重试。",
  },
  REFUSED: {
    en: "This page may not use the bank's security component.",
    zh: "此页面无权使用银行安全组件。",
  },
  MALFORMED: {
    en: "The page sent a request the bank's security component cannot read.",
    zh: "页面发送的请求无法被银行安全组件识别。",
  },
  HOST_ERROR: {
    en: "The bank's security component reported an error",
    zh: "银行安全组件报告错误",
  },
};

/** "zh" for a Chinese language tag ("zh", "zh-CN", ...), else "en". */
export function languageOf(tag) {
  return /^zh\b/i.test(String(tag || "")) ? "zh" : "en";
}

/** The customer's text for a kit error code, in the language of tag. */
export function messageFor(code, tag) {
  const entry = texts[code] || texts.HOST_ERROR;
  return entry[languageOf(tag)];
}
