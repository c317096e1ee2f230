// The keys the page gives what the game sends under an id of its install:
// the same id on the same device is the same key every time (a resend after
// a crash), and a command without a usable id carries no key at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const source = readFileSync(new URL('../../../server/page/js/keys.js', import.meta.url), 'utf8');
const { keyOfGameId } = await import(`data:text/javascript,${encodeURIComponent(source)}`);

test('an id of the install names the message and the addition, per kind and device', () => {
  const cases = [
    ['msg', 'dev-a', 17, 'msg|dev-a|17'],
    ['msg', 'dev-a', '17', 'msg|dev-a|17'],  // the page reads it however the game wrote it
    ['msg', 'dev-a', 0, 'msg|dev-a|0'],
    ['exp', 'dev-a', 17, 'exp|dev-a|17'],
    ['msg', 'dev-b', 17, 'msg|dev-b|17'],
    ['msg', 'dev-a', 2147483647, 'msg|dev-a|2147483647'],
  ];
  for (const [kind, device, id, key] of cases) assert.equal(keyOfGameId(kind, device, id), key, `${kind} ${device} ${id}`);
  assert.equal(keyOfGameId('msg', 'd', 5), keyOfGameId('msg', 'd', 5));
});

test('without a usable id or device there is no key, and the message goes as before', () => {
  // An older game's saved command calls apiSendMessage with two arguments.
  const ids = [undefined, null, '', ' ', 'abc', -1, 1.5, Number.NaN, Infinity, '<*id*>', {}, [], true, 2 ** 60];
  for (const id of ids) assert.equal(keyOfGameId('msg', 'dev', id), undefined, String(id));
  for (const device of ['', undefined, null]) assert.equal(keyOfGameId('msg', device, 3), undefined, String(device));
});
