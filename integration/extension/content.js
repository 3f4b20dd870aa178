// Content script: carries the page's requests to the extension's worker
// and the answers back, for the pages of VARNEL_CONFIG.origins only. It
// listens to its own window only and answers only to the origin of the
// message it answers, never to "*".
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const { origins } = globalThis.VARNEL_CONFIG;
  // The host accepts larger messages, but nothing a page sends needs more.
  const kMaxRequestBytes = 1 << 20;

  function error(code, message) {
    return { error: { code, message } };
  }

  // Why a request cannot go to the host; empty when it can.
  function problemOf(request) {
    if (!request || typeof request !== "object" || Array.isArray(request)) return "the request is not an object";
    if (typeof request.function !== "string" || request.function.length === 0) return "\"function\" is not a name";
    if (!Array.isArray(request.params)) return "\"params\" is not an array";
    if (request.randomId !== undefined && typeof request.randomId !== "string") return "\"randomId\" is not a string";
    let text;
    try {
      text = JSON.stringify(request);
    } catch {
      return "the request is not JSON";
    }
    if (new TextEncoder().encode(text).length > kMaxRequestBytes) return "the request is larger than 1 MiB";
    return "";
  }

  async function replyTo(data, origin) {
    if (data.varnel === "ping") return { varnel: "pong" };
    if (!origins.includes(origin)) {
      return { varnel: "error", ...error("REFUSED", `the page ${origin} may not use varnel`) };
    }
    const problem = problemOf(data.request);
    if (problem) return { varnel: "error", ...error("MALFORMED", problem) };
    const { function: name, params, randomId } = data.request;
    const forHost = randomId === undefined ? { function: name, params } : { function: name, params, randomId };
    let reply;
    try {
      reply = await api.runtime.sendMessage({ request: forHost });
    } catch (e) {
      reply = error("HOST_EXITED", String((e && e.message) || e));
    }
    if (!reply || typeof reply !== "object") reply = error("HOST_EXITED", "the extension gave no answer");
    return reply.error ? { varnel: "error", error: reply.error } : { varnel: "answer", answer: reply.answer };
  }

  window.addEventListener("message", (event) => {
    if (event.source !== window) return;
    const data = event.data;
    // Our own answers come by here too; only the page's messages are ours to answer.
    if (!data || typeof data !== "object" || (data.varnel !== "request" && data.varnel !== "ping")) return;
    if (typeof data.id !== "string" || data.id.length > 200) return;
    const origin = event.origin;
    replyTo(data, origin).then((reply) => window.postMessage({ ...reply, id: data.id }, origin));
  });
})();
