// Keys by which the service knows a thing the game sent again. The game
// names such a command with an id of its install and keeps it in its saved
// queue, so the copy it sends after a crash carries the key of the first.

// `<kind>|<device>|<id>`; none when the command came without a usable id (a
// command saved by an older game) or the device is unknown, and the thing is
// then sent as before, unnamed.
export function keyOfGameId(kind, deviceId, id) {
  if (typeof id !== 'number' && typeof id !== 'string') return undefined;
  if (String(id).trim() === '' || !deviceId) return undefined;
  const n = Number(id);
  return Number.isSafeInteger(n) && n >= 0 ? `${kind}|${deviceId}|${n}` : undefined;
}
