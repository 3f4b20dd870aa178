// Worker: one native-messaging port to varnel per tab, answers paired with
// requests by "randomId", a time limit per request, and a lost port (host
// missing, host ended) reported to every request waiting on it; the next
// request opens a new port. In Firefox it also registers varnel's PKCS#11
// module, which Chromium's family takes from the user's NSS database instead.
if (typeof VARNEL_CONFIG === "undefined") importScripts("config.js");

(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const { hostName, origins, timeoutMs } = VARNEL_CONFIG;
  const connections = new Map();  // tab id -> { port, pending: Map(randomId -> waiting), next }

  // Chromium's and Firefox's texts for a host that cannot be started.
  function lossCode(message) {
    return /not found|forbidden|No such native application/i.test(message) ? "NO_HOST" : "HOST_EXITED";
  }

  function drop(tabId, connection, code, message) {
    if (connections.get(tabId) === connection) connections.delete(tabId);
    for (const waiting of connection.pending.values()) {
      clearTimeout(waiting.timer);
      waiting.resolve({ error: { code, message } });
    }
    connection.pending.clear();
  }

  function connectionOf(tabId) {
    const open = connections.get(tabId);
    if (open) return open;
    const connection = { port: api.runtime.connectNative(hostName), pending: new Map(), next: 1 };
    connection.port.onMessage.addListener((answer) => {
      const waiting = answer && connection.pending.get(answer.randomId);
      if (!waiting) return;
      connection.pending.delete(answer.randomId);
      clearTimeout(waiting.timer);
      const forPage = { ...answer };
      if (waiting.pageRandomId) forPage.randomId = waiting.pageRandomId;
      else delete forPage.randomId;
      waiting.resolve({ answer: forPage });
    });
    connection.port.onDisconnect.addListener((port) => {
      const message = (api.runtime.lastError && api.runtime.lastError.message) || (port.error && port.error.message) ||
                      "the host ended";
      drop(tabId, connection, lossCode(message), message);
    });
    connections.set(tabId, connection);
    return connection;
  }

  function relay(tabId, request) {
    return new Promise((resolve) => {
      const connection = connectionOf(tabId);
      const randomId = `varnel-${connection.next++}`;
      // A host that does not answer in time is ended: the next request gets a new one.
      const timer = setTimeout(() => {
        connection.port.disconnect();
        drop(tabId, connection, "TIMEOUT", `no answer to ${request.function} within ${timeoutMs} ms`);
      }, timeoutMs);
      connection.pending.set(randomId, { resolve, timer, pageRandomId: request.randomId });
      try {
        connection.port.postMessage({ function: request.function, params: request.params, randomId });
      } catch (e) {
        drop(tabId, connection, "HOST_EXITED", String((e && e.message) || e));
      }
    });
  }

  function originOf(sender) {
    try {
      return sender.origin || new URL(sender.url).origin;
    } catch {
      return "";
    }
  }

  api.runtime.onMessage.addListener((message, sender, sendResponse) => {
    if (sender.id !== api.runtime.id || !sender.tab || !message || !message.request) return false;
    if (!origins.includes(originOf(sender))) {
      sendResponse({ error: { code: "REFUSED", message: `the page ${originOf(sender)} may not use varnel` } });
      return false;
    }
    relay(sender.tab.id, message.request).then(sendResponse);
    return true;
  });

  // The name in the package's pkcs11-modules/varnel.json, which admits this add-on.
  const pkcs11Module = "varnel";

  async function registerModule() {
    if (!api.pkcs11) return;
    try {
      if (!(await api.pkcs11.isModuleInstalled(pkcs11Module))) await api.pkcs11.installModule(pkcs11Module);
    } catch (e) {
      console.warn(`varnel: cannot register the PKCS#11 module ${pkcs11Module}: ${(e && e.message) || e}`);
    }
  }

  registerModule();

  api.tabs.onRemoved.addListener((tabId) => {
    const connection = connections.get(tabId);
    if (!connection) return;
    connection.port.disconnect();
    drop(tabId, connection, "HOST_EXITED", "the tab was closed");
  });
})();
