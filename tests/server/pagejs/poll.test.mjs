// The page's long-poll loop on a manual clock: it never asks in a tight loop
// when the service answers at once with nothing, waits as long as a refusal
// asks, and asks again at once after a held answer or news.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The page's modules are browser ES modules without a package file; load the
// text as a module of its own.
const source = readFileSync(new URL('../../../server/page/js/poll.js', import.meta.url), 'utf8');
const { pollLoop, PollPacer } = await import(`data:text/javascript,${encodeURIComponent(source)}`);

// Runs the loop against `answer(askIndex, clock)` until the clock passes
// `untilMs` or 1000 asks were made (a tight loop); the times of the asks.
async function run(answer, untilMs) {
  const clock = { t: 0, now() { return this.t; }, async sleep(ms) { this.t += ms; } };
  const asks = [];
  let unauthorized = false;
  await pollLoop({
    clock,
    pacer: new PollPacer(undefined, () => 0.5),
    isCurrent: () => clock.t < untilMs && asks.length < 1000 && !unauthorized,
    ask: async () => {
      asks.push(clock.t);
      return answer(asks.length - 1, clock);
    },
    deliver: (data) => data.messages.length > 0,
    onUnauthorized: () => { unauthorized = true; },
  });
  return { asks, unauthorized };
}

const EMPTY = { ok: true, data: { messages: [], notices: [], cursor: { after: 0, notices_after: 0 } } };
const NEWS = { ok: true, data: { messages: [{ id: 1 }], notices: [], cursor: { after: 1, notices_after: 0 } } };

test('answers at once with nothing new make the page back off', async () => {
  const { asks } = await run(() => EMPTY, 3000);
  assert.ok(asks.length <= 3, `asked ${asks.length} times in 3 s`);
  const { asks: minute } = await run(() => EMPTY, 600000);
  const gaps = minute.slice(1).map((t, i) => t - minute[i]);
  assert.ok(gaps.every((g, i) => i === 0 || g >= gaps[i - 1]), `pauses shrink: ${gaps}`);
  assert.ok(Math.max(...gaps) <= 36000, `pause over the cap: ${Math.max(...gaps)}`);
});

test('the pause follows the outcome of each poll', async () => {
  const cases = [
    { name: 'refused with a retry time', answer: { ok: false, status: 429, retryAfter: 10 }, atLeast: 10000 },
    { name: 'service busy', answer: { ok: false, status: 503, retryAfter: 5 }, atLeast: 5000 },
    { name: 'network failure', answer: { ok: false, status: 0, retryAfter: 0 }, atLeast: 1000 },
    { name: 'server error', answer: { ok: false, status: 500 }, atLeast: 1000 },
  ];
  for (const c of cases) {
    const { asks } = await run(() => c.answer, 60000);
    assert.ok(asks.length >= 2, c.name);
    assert.ok(asks[1] - asks[0] >= c.atLeast, `${c.name}: second ask after ${asks[1] - asks[0]} ms`);
  }
});

test('a held answer or news is followed by the next poll at once', async () => {
  const held = await run((i, clock) => { clock.t += 20000; return EMPTY; }, 100000);
  assert.deepEqual(held.asks, [0, 20000, 40000, 60000, 80000]);
  // Three empty answers at once, then news: the pause starts over.
  const script = [EMPTY, EMPTY, EMPTY, NEWS, NEWS, EMPTY];
  const mixed = await run((i) => script[Math.min(i, script.length - 1)], 20000);
  const a = mixed.asks;
  assert.equal(a[4], a[3], 'news is followed at once');
  assert.ok(a[5] === a[4], 'news again: at once');
  assert.ok(a[6] - a[5] <= 1200, `pause after news did not start over: ${a[6] - a[5]}`);
});

test('a lost session ends the loop', async () => {
  const { asks, unauthorized } = await run(() => ({ ok: false, status: 401 }), 60000);
  assert.equal(asks.length, 1);
  assert.ok(unauthorized);
});
