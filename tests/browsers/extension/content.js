// Test extension: passes the test page's steps to the extension and the
// results back to the page, as a bank page's extension relays its requests.
const api = globalThis.browser ?? globalThis.chrome;
const tag = "varnel-test-extension";

window.addEventListener("message", (event) => {
  if (event.source !== window || !event.data || event.data.to !== tag) return;
  const { id, step } = event.data;
  api.runtime.sendMessage(step).then(
    (result) => window.postMessage({ from: tag, id, result }, "*"),
    (error) => window.postMessage({ from: tag, id, result: { error: String(error) } }, "*"));
});
window.postMessage({ from: tag, ready: true }, "*");
