// The long poll that brings new messages and notices, and how long the page
// waits between asks: after a poll the service held, or one that brought
// news, the next goes at once; after one answered at once with nothing new,
// refused or failed, the pause grows (with a little jitter so that many pages
// do not ask in step), or is the time the service asked for.

export const POLL_PACE = {
  // An answer that took at least this long was held by the service.
  heldMs: 1000,
  firstPauseMs: 1000,
  maxPauseMs: 30000,
};

export class PollPacer {
  constructor(pace = POLL_PACE, random = Math.random) {
    this.pace = pace;
    this.random = random;
    this.pauseMs = 0;
  }

  // Milliseconds to wait before the next poll. `outcome`: {ok, news, tookMs,
  // retryAfterSeconds}.
  after(outcome) {
    if (outcome.ok && (outcome.news || outcome.tookMs >= this.pace.heldMs)) {
      this.pauseMs = 0;
      return 0;
    }
    this.pauseMs = this.pauseMs ? Math.min(this.pauseMs * 2, this.pace.maxPauseMs) : this.pace.firstPauseMs;
    const asked = Number(outcome.retryAfterSeconds) > 0 ? Number(outcome.retryAfterSeconds) * 1000 : 0;
    const base = Math.max(asked, this.pauseMs);
    return Math.round(base * (1 + 0.2 * this.random()));
  }
}

export const realClock = {
  now: () => Date.now(),
  sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
};

// Polls while `isCurrent()` holds. `ask()` answers like Api.call; `deliver(data)`
// takes a successful answer and says whether it held anything new;
// `onUnauthorized()` ends the loop when the session is gone.
export async function pollLoop({ ask, deliver, isCurrent, onUnauthorized, clock = realClock, pacer = new PollPacer() }) {
  while (isCurrent()) {
    const started = clock.now();
    const r = await ask();
    if (!isCurrent()) return;
    if (!r.ok && r.status === 401) {
      onUnauthorized();
      return;
    }
    const news = r.ok ? Boolean(deliver(r.data)) : false;
    const pause = pacer.after({ ok: r.ok, news, tookMs: clock.now() - started, retryAfterSeconds: r.retryAfter });
    if (pause > 0) await clock.sleep(pause);
  }
}
