// The page's side of the game bridge: messages to the game as navigations
// to quorvel://<action>?<percent-encoded JSON>, and the page's own requests
// to the game (ask_new_guild, popup_appeared) that wait for requestReply.

// Several messages in one turn each get their own navigation, in order;
// the web view catches every one before it would load.
export function post(action, args) {
  let url = `quorvel://${action}`;
  if (args !== undefined) url += '?' + encodeURIComponent(JSON.stringify(args));
  if (framingGame()) window.parent.postMessage({ quorvel: url }, window.location.origin);
  else window.location.href = url;
}

// The browser build of the game holds the page in an iframe of its own
// origin and says so on its window; it reads the messages from there,
// because a navigation of a frame cannot be caught by the page above it.
function framingGame() {
  if (window.parent === window) return false;
  try {
    return window.parent.quorvelGameFrame === true;
  } catch {
    return false;  // a parent of another origin is no game of ours
  }
}

let nextSysId = 1;
const pending = new Map();

// Sends a page request and resolves with the game's reply record
// ({success, data?, error?}); `timeoutMs` bounds the wait for a game that
// does not answer (the reply is then {success: true, timedOut: true}).
export function ask(action, args, timeoutMs = 4000) {
  const sysId = `p${Date.now().toString(36)}-${nextSysId++}`;
  return new Promise((resolve) => {
    const timer = setTimeout(() => finish(sysId, { success: true, timedOut: true }), timeoutMs);
    pending.set(sysId, { resolve, timer });
    post(action, { ...args, sys_id: sysId });
  });
}

function finish(sysId, reply) {
  const entry = pending.get(sysId);
  if (!entry) return false;
  pending.delete(sysId);
  clearTimeout(entry.timer);
  entry.resolve(reply);
  return true;
}

// The game's answers. The reply text carries success as 1/0 or true/false.
export function answer(sysId, replyText) {
  let reply;
  try {
    reply = JSON.parse(String(replyText));
  } catch {
    reply = { success: false, error: { code: 1, message: String(replyText) } };
  }
  reply.success = reply.success === true || reply.success === 1 || reply.success === '1';
  return finish(String(sysId), reply);
}

export function fail(sysId, message) {
  return finish(String(sysId), { success: false, error: { code: 1, message: String(message ?? '') } });
}

export function succeed(sysId) { return finish(String(sysId), { success: true }); }
