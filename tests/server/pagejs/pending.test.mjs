// The page's queue of experience additions on a manual clock: every addition
// is sent until the service answers it, always under the key it was given
// first, and a plain refusal is not sent again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const source = readFileSync(new URL('../../../server/page/js/pending.js', import.meta.url), 'utf8');
const { PendingAdditions, newAdditionKey } = await import(`data:text/javascript,${encodeURIComponent(source)}`);

// A service that applies each key once, failing the calls whose index is in
// `failing` in the given way: before applying, or after (the answer is lost).
function service(failing) {
  const applied = new Map();
  const calls = [];
  const send = async (body) => {
    const i = calls.length;
    calls.push({ ...body });
    const fault = failing[i];
    if (fault === 'reset') return { ok: false, status: 0 };
    if (fault === 'busy') return { ok: false, status: 503, retryAfter: 2 };
    if (!applied.has(body.add_key)) applied.set(body.add_key, body.amount);
    if (fault === 'lost') return { ok: false, status: 500 };
    if (fault === 'throw') throw new Error('boom');
    return { ok: true, status: 200, data: {} };
  };
  return { send, applied, calls };
}

function clock() {
  return { t: 0, pauses: [], async sleep(ms) { this.pauses.push(ms); this.t += ms; } };
}

test('every addition counts once through resets, lost answers and a busy service', async () => {
  const svc = service({ 0: 'reset', 1: 'lost', 2: 'lost', 4: 'busy', 5: 'throw', 7: 'reset' });
  const c = clock();
  let n = 0;
  const answers = [];
  const q = new PendingAdditions({ send: svc.send, clock: c, makeKey: () => `key-${n++}`,
    onAnswer: (r, body) => answers.push(body.add_key) });
  const amounts = [5, 7, 11, 13];
  const all = amounts.map((a) => q.add({ amount: a }));
  await Promise.all(all);
  assert.equal(q.size, 0);
  assert.deepEqual([...svc.applied.values()], amounts);
  assert.deepEqual(answers, ['key-0', 'key-1', 'key-2', 'key-3']);
  // Resends of one addition keep its key and amount.
  for (const call of svc.calls) assert.equal(call.amount, amounts[Number(call.add_key.slice(4))]);
  assert.ok(svc.calls.length > amounts.length);
  // The pause grows while one addition fails and honours a Retry-After.
  assert.deepEqual(c.pauses.slice(0, 3), [500, 1000, 2000]);
  assert.ok(c.pauses.includes(2000) && c.pauses[3] >= 2000, `pauses ${c.pauses}`);
});

test('a dead service is asked again with a capped pause until it answers', async () => {
  const failing = {};
  for (let i = 0; i < 40; ++i) failing[i] = 'reset';
  const svc = service(failing);
  const c = clock();
  const q = new PendingAdditions({ send: svc.send, clock: c, maxPauseMs: 30000 });
  await q.add({ amount: 3 });
  assert.equal(svc.calls.length, 41);
  assert.deepEqual([...svc.applied.values()], [3]);
  assert.ok(Math.max(...c.pauses) <= 30000);
  assert.ok(new Set(svc.calls.map((x) => x.add_key)).size === 1);
});

test('answers that end an addition and ones that do not', async () => {
  const cases = [
    { status: 400, final: true }, { status: 401, final: true }, { status: 404, final: true },
    { status: 408, final: false }, { status: 429, final: false }, { status: 500, final: false },
    { status: 502, final: false }, { status: 503, final: false }, { status: 0, final: false },
  ];
  for (const { status, final } of cases) {
    let calls = 0;
    const send = async () => (calls++ === 0 ? { ok: false, status } : { ok: true, status: 200 });
    const q = new PendingAdditions({ send, clock: clock() });
    await q.add({ amount: 1 });
    assert.equal(calls, final ? 1 : 2, `status ${status}`);
  }
});

test('keys are random and distinct', () => {
  const keys = new Set(Array.from({ length: 1000 }, () => newAdditionKey()));
  assert.equal(keys.size, 1000);
  const fallback = newAdditionKey({ getRandomValues: (b) => globalThis.crypto.getRandomValues(b) });
  assert.match(fallback, /^[0-9a-f]{32}$/);
});

test('an addition named by the game keeps its key, and handing it over again queues it once', async () => {
  // The game sends its saved addition again after a crash, or hands one
  // command over twice: both times under the key it gave, so the service
  // (which applies a key once) counts it once.
  const svc = service({ 0: 'lost' });
  const q = new PendingAdditions({ send: svc.send, clock: clock(), makeKey: () => 'page-made' });
  const first = q.add({ amount: 4, add_key: 'exp|dev|17' });
  q.add({ amount: 4, add_key: 'exp|dev|17' });  // the same command, handed over again
  assert.equal(q.size, 1);
  await first;
  await q.add({ amount: 4, add_key: 'exp|dev|17' });  // replayed after a restart
  assert.deepEqual(new Set(svc.calls.map((x) => x.add_key)), new Set(['exp|dev|17']));
  assert.deepEqual([...svc.applied.entries()], [['exp|dev|17', 4]]);
  // One without a key of its own gets the page's.
  await q.add({ amount: 1 });
  assert.equal(svc.calls.at(-1).add_key, 'page-made');
});
