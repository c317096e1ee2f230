// Calls to the social API of the service that served the page. The session
// token lives in this page's own storage, never in an address.

export class Api {
  constructor(start) {
    this.start = start;
    this.key = `qv.session.${start.game_id}`;
  }

  get token() {
    try { return localStorage.getItem(this.key) || ''; } catch { return ''; }
  }

  set token(value) {
    try {
      if (value) localStorage.setItem(this.key, value);
      else localStorage.removeItem(this.key);
    } catch { /* storage may be off; the session then lasts for this page */ }
    this.memoryToken = value || '';
  }

  // {ok: true, data} or {ok: false, error: {code, message}, status,
  // retryAfter}: the seconds a refusing service asked us to wait (0: none).
  // A session that the service no longer knows (it expired) is renewed
  // once through `renew` when one is set, and the call made again.
  async call(method, path, body, renewed = false) {
    const headers = { Accept: 'application/json' };
    const token = this.token || this.memoryToken;
    if (token) headers.Authorization = `Bearer ${token}`;
    let init = { method, headers, cache: 'no-store' };
    if (body !== undefined) {
      headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    let res;
    try {
      res = await fetch(path, init);
    } catch (e) {
      return { ok: false, status: 0, error: { code: 1, message: 'NetworkError' } };
    }
    let data = null;
    try { data = await res.json(); } catch { data = null; }
    if (res.ok) return { ok: true, data };
    if (res.status === 401 && token && !renewed && this.renew && await this.renewOnce(token)) {
      return this.call(method, path, body, true);
    }
    const error = data && typeof data.code === 'number'
      ? { code: data.code, message: String(data.message || '') }
      : { code: 1, message: `HTTP ${res.status}` };
    const retryAfter = Number(res.headers.get('Retry-After')) || Number(data && data.retry_after) || 0;
    return { ok: false, status: res.status, error, retryAfter };
  }

  // Calls refused at once by one expired session share one renewal; a
  // call whose token was already replaced just goes again.
  async renewOnce(staleToken) {
    if ((this.token || this.memoryToken) !== staleToken) return true;
    if (!this.renewing) {
      this.renewing = Promise.resolve(this.renew()).catch(() => false).finally(() => { this.renewing = null; });
    }
    return this.renewing;
  }

  get(path) { return this.call('GET', path); }
  // A call that never renews the session (the renewal's own login).
  postOnce(path, body = {}) { return this.call('POST', path, body, true); }
  post(path, body = {}) { return this.call('POST', path, body); }

  ident() {
    return { game_id: this.start.game_id, public_key: this.start.public_key };
  }
}
