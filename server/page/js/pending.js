// Additions to a sum the service must count exactly once (guild experience):
// each waits in turn with a key made once for it, and is sent again with a
// growing pause until the service answers it or plainly refuses it.

// A refusal that sending again cannot change; 408 and 429 ask for a retry.
export const isFinalRefusal = (r) => r.status >= 400 && r.status < 500 && r.status !== 408 && r.status !== 429;

export function newAdditionKey(random = globalThis.crypto) {
  if (random && typeof random.randomUUID === 'function') return random.randomUUID();
  const bytes = new Uint8Array(16);
  random.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

const realClock = { sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) };

export class PendingAdditions {
  // `send(body)` resolves with the page API's {ok, status, retryAfter};
  // `onAnswer(r, body)` hears the final answer of each addition.
  constructor({ send, onAnswer = () => {}, clock = realClock, makeKey = newAdditionKey, firstPauseMs = 500,
    maxPauseMs = 30000 }) {
    Object.assign(this, { send, onAnswer, clock, makeKey, firstPauseMs, maxPauseMs });
    this.queue = [];
    this.running = null;
  }

  get size() { return this.queue.length; }

  // Queues one addition under its own key (`body.add_key`, else a new one);
  // the key stays with it across every resend. An addition whose key still
  // waits here is the same addition handed over again and is not queued twice.
  add(body) {
    const key = body.add_key || this.makeKey();
    if (!this.queue.some((waiting) => waiting.add_key === key)) this.queue.push({ ...body, add_key: key });
    if (!this.running) this.running = this.drain().finally(() => { this.running = null; });
    return this.running;
  }

  async drain() {
    let pause = this.firstPauseMs;
    while (this.queue.length) {
      const body = this.queue[0];
      let r;
      try {
        r = await this.send(body);
      } catch (e) {
        r = { ok: false, status: 0, error: { code: 1, message: String(e && e.message) } };
      }
      if (r.ok || isFinalRefusal(r)) {
        this.queue.shift();
        pause = this.firstPauseMs;
        this.onAnswer(r, body);
        continue;
      }
      await this.clock.sleep(Math.max(pause, (Number(r.retryAfter) || 0) * 1000));
      pause = Math.min(pause * 2, this.maxPauseMs);
    }
  }
}
