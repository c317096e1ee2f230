// The page's state and shell: start data, readiness, the logged-in player,
// the header, the tab bar and the screens, the player popup, and the long
// poll that brings new messages and notices while a player is logged in.
import { Api } from './api.js';
import { FRIEND, PLACE } from './enums.js';
import { ask, post } from './bridge.js';
import { pollLoop } from './poll.js';
import { avatar, h, icon, sheet, toast } from './ui.js';
import * as leaderboards from './screens/leaderboards.js';
import * as achievements from './screens/achievements.js';
import * as friends from './screens/friends.js';
import * as guilds from './screens/guilds.js';
import * as chat from './screens/chat.js';
import * as profile from './screens/profile.js';
import * as welcome from './screens/welcome.js';

const SCREENS = { leaderboards, achievements, friends, guilds, chat, profile };
const TABS = [
  ['leaderboards', 'trophy', 'Ranks'],
  ['achievements', 'medal', 'Awards'],
  ['friends', 'people', 'Friends'],
  ['guilds', 'shield', 'Guilds'],
  ['chat', 'chat', 'Chat'],
];


export class App {
  constructor(start) {
    this.start = start;
    this.api = new Api(start);
    this.ready = false;
    this.player = null;
    this.config = { leaderboards: [], channels: ['general'] };
    this.screen = 'leaderboards';
    this.params = {};
    this.defaultChannel = '';
    this.settings = { webView: false, attachmentsPermissionStatus: -2 };
    this.handlers = new Map();
    this.unread = false;
    this.pollGeneration = 0;
    this.root = document.getElementById('app');
    // How the player signed in, to sign in the same way when the session
    // expires: a guest or custom-id login needs nothing the page may not
    // keep; a password is never kept, so such a session ends instead.
    this.renewal = null;
    this.api.renew = () => this.renewSession();
  }

  // --- start-up
  async init() {
    this.renderLoading();
    let delay = 500;
    for (;;) {
      const r = await this.api.get(`/page/config?game_id=${encodeURIComponent(this.start.game_id)}` +
        `&public_key=${encodeURIComponent(this.start.public_key)}`);
      if (r.ok) { this.config = r.data; break; }
      if (r.status === 403) return this.renderFailure('This game is not registered with the service.', false);
      this.renderFailure('Cannot reach the service.', true);
      await new Promise((done) => setTimeout(done, delay));
      delay = Math.min(delay * 2, 8000);
    }
    this.defaultChannel = this.config.channels[0] || 'general';
    let restored = null;
    if (this.api.token) {
      const me = await this.api.get('/page/me');
      if (me.ok) restored = me.data;
      else if (me.status === 401) this.api.token = '';
    }
    this.ready = true;
    post('qv_ready', {});
    post('close_button_color', { image: '#F3F4FF' });
    if (restored) this.loggedIn(restored);
    else this.render();
  }

  // --- players
  loggedIn(player) {
    this.player = player;
    post('authorised', { quorvel_id: player.quorvel_id, name: player.display_name });
    this.startPolling();
    this.render();
  }

  async login(path, body) {
    const r = await this.api.post(path, { ...this.api.ident(), ...body });
    if (!r.ok) return r;
    this.api.token = r.data.token;
    this.renewal = path === '/page/auth/credentials' ? null : { path, body: { ...body, display_name: '' } };
    this.loggedIn(r.data.player);
    return r;
  }

  // The same login again, for the same player; false when there is none to
  // make or the service refused it.
  async renewSession() {
    if (!this.renewal || !this.player) return false;
    const r = await this.api.postOnce(this.renewal.path, { ...this.api.ident(), ...this.renewal.body });
    if (!r.ok || r.data.player.quorvel_id !== this.player.quorvel_id) return false;
    this.api.token = r.data.token;
    return true;
  }

  async logout() {
    if (!this.player) return;
    await this.api.post('/page/auth/logout');
    this.dropSession();
  }

  // The session ended (logout, or the service no longer knows it).
  dropSession() {
    this.api.token = '';
    this.renewal = null;
    this.player = null;
    this.pollGeneration++;
    post('logged_out', {});
    this.render();
  }

  async refreshMe() {
    const r = await this.api.get('/page/me');
    if (r.ok) this.player = { ...this.player, ...r.data };
    return r;
  }

  // --- events between the shell and the mounted screen
  on(type, fn) { this.handlers.set(type, fn); }
  emit(type, value) { const fn = this.handlers.get(type); if (fn) fn(value); }

  // --- screens
  open(screen, params = {}) {
    this.screen = SCREENS[screen] ? screen : 'leaderboards';
    this.params = params;
    if (this.screen === 'chat') this.unread = false;
    this.render();
  }

  render() {
    this.handlers.clear();
    const overlay = document.getElementById('overlay');
    overlay.hidden = true;
    if (!this.player) return this.renderShell(welcome, {}, false);
    this.renderShell(SCREENS[this.screen], this.params, true);
  }

  renderShell(screen, params, withTabs) {
    const content = h('main', { class: 'content', id: 'content' });
    const title = typeof screen.title === 'function' ? screen.title(this, params) : screen.title;
    const top = h('header', { class: 'top' },
      this.player ? h('button', { class: 'icon-btn me-btn', 'aria-label': 'Profile', id: 'me-button',
        on: { click: () => this.open('profile') } }, avatar(this.player.avatar_url, this.player.display_name, 's')) : null,
      h('h1', { text: title, id: 'screen-title' }),
      h('button', { class: 'icon-btn', 'aria-label': 'Close', id: 'close-button',
        on: { click: () => post('action', { exit: true }) } }, icon('close')));
    const parts = [top, content];
    if (withTabs) {
      parts.push(h('nav', { class: 'tabs' }, TABS.map(([name, iconName, label]) =>
        h('button', { class: name === this.screen ? 'tab on' : 'tab', 'data-screen': name,
          on: { click: () => this.open(name) } }, icon(iconName), label,
          name === 'chat' && this.unread ? h('span', { class: 'dot' }) : null))));
    }
    this.root.classList.toggle('wide', window.innerWidth > 700);
    this.root.replaceChildren(...parts);
    Promise.resolve(screen.mount(this, content, params)).catch((e) => {
      content.replaceChildren(h('div', { class: 'empty', text: 'Something went wrong.' }));
      console.error(e);
    });
  }

  renderLoading() {
    this.root.replaceChildren(h('main', { class: 'content' }, h('div', { class: 'spinner' })));
  }

  renderFailure(text, canRetry) {
    this.root.replaceChildren(h('main', { class: 'content' }, h('div', { class: 'welcome' },
      h('div', { class: 'logo' }, icon('bomb')),
      h('h2', { text: 'Offline' }),
      h('p', { text }),
      canRetry ? h('button', { class: 'btn block', text: 'Retry', on: { click: () => post('action', { retry: true }) } }) : null,
      h('button', { class: 'btn ghost block', text: 'Close', on: { click: () => post('action', { exit: true }) } }))));
  }

  // --- the player popup
  async openPlayer(quorvelId, where = {}) {
    if (!quorvelId || (this.player && quorvelId === this.player.quorvel_id)) return;
    const r = await this.api.get(`/page/players/${encodeURIComponent(quorvelId)}`);
    if (!r.ok) return toast('Player not found', true);
    const p = r.data;
    const buttons = h('div', { class: 'buttons' });
    const close = sheet(
      h('div', { class: 'who' }, avatar(p.avatar_url, p.display_name, 'l'),
        h('div', {}, h('h3', { text: p.display_name }),
          h('div', { class: 'muted', text: p.guild_name ? `Guild: ${p.guild_name}` : `ID ${p.quorvel_id}` }))),
      buttons);
    const act = (label, cls, fn) => buttons.append(h('button', { class: `btn block ${cls}`, text: label,
      on: { click: async () => { close(); await fn(); } } }));
    if (p.friend_state === FRIEND.Friends) act('Remove friend', 'danger', () => this.friendAction('remove', p));
    else if (p.friend_state === FRIEND.Incoming) act('Accept friend request', 'good', () => this.friendAction('add', p));
    else if (p.friend_state === FRIEND.Outgoing) act('Cancel friend request', 'ghost', () => this.friendAction('remove', p));
    else act('Add friend', '', () => this.friendAction('add', p));
    act('Send a message', 'ghost', () => this.open('chat', { channel: `dm:${p.quorvel_id}` }));
    // The game may add buttons of its own to the popup.
    const reply = await ask('popup_appeared', {
      display_name: p.display_name, quorvel_id: p.quorvel_id, friend_state: p.friend_state,
      placement: where.placement ?? PLACE.None, online: !!p.online, channel_id: where.channel_id || '',
      channel_name: where.channel_name || '', guild_id: p.guild_id || '', guild_name: p.guild_name || '',
      guild_mate: !!p.guild_mate,
    });
    const extra = reply.success && reply.data && Array.isArray(reply.data.buttons) ? reply.data.buttons : [];
    const styles = { Primary: '', Secondary: 'ghost', Success: 'good', Info: 'ghost', Warning: '', Danger: 'danger' };
    for (const b of extra) {
      buttons.append(h('button', { class: `btn block ${styles[b.type] ?? 'ghost'}`, text: String(b.title ?? ''),
        on: { click: () => { close(); post('popup_button_clicked', { button_id: Number(b.id) }); } } }));
    }
  }

  async friendAction(kind, p) {
    const r = await this.api.post(`/page/friends/${kind}`, { friend_id: p.quorvel_id });
    if (!r.ok) return toast(r.error.message || 'Failed', true);
    if (kind === 'add' && r.data.result === 'accepted') {
      post('friend_accepted', { friend_id: p.quorvel_id, display_name: p.display_name, avatar_url: p.avatar_url });
      toast(`You and ${p.display_name} are friends`);
    } else if (kind === 'add') toast('Friend request sent');
    else toast('Removed');
    this.emit('friends');
  }

  // --- live messages and notices
  startPolling() {
    const generation = ++this.pollGeneration;
    const cursor = { after: -1, notices_after: -1 };
    pollLoop({
      isCurrent: () => generation === this.pollGeneration,
      ask: () => {
        const channels = [...new Set([...this.config.channels, this.defaultChannel].filter(Boolean))];
        return this.api.get(`/page/chat/poll?after=${cursor.after}&notices_after=${cursor.notices_after}` +
          `&channels=${encodeURIComponent(channels.join(','))}&wait=1`);
      },
      deliver: (data) => {
        cursor.after = data.cursor.after;
        cursor.notices_after = data.cursor.notices_after;
        for (const m of data.messages) this.messageArrived(m);
        for (const n of data.notices) this.noticeArrived(n);
        return data.messages.length + data.notices.length > 0;
      },
      onUnauthorized: () => this.dropSession(),
    });
  }

  messageArrived(m) {
    if (this.player && m.sender_id !== this.player.quorvel_id) {
      post('new_message', { sender_id: m.sender_id, sender_name: m.sender_name, placement: m.placement,
        message: m.message, channel_name: m.channel_name });
      if (this.screen !== 'chat') {
        this.unread = true;
        const tab = this.root.querySelector('.tab[data-screen="chat"]');
        if (tab && !tab.querySelector('.dot')) tab.append(h('span', { class: 'dot' }));
      }
    }
    this.emit('message', m);
  }

  noticeArrived(n) {
    const p = n.payload || {};
    const url = p.avatar_id ? `${location.origin}/img/avatars/${Number(p.avatar_id)}.svg` : '';
    if (n.kind === 'new_friend_request') {
      post('new_friend_request', { friend_id: p.friend_id, display_name: p.display_name, avatar_url: url });
      toast(`${p.display_name} wants to be friends`);
      this.emit('friends');
    } else if (n.kind === 'friend_accepted') {
      post('friend_accepted', { friend_id: p.friend_id, display_name: p.display_name, avatar_url: url });
      toast(`${p.display_name} accepted your request`);
      this.emit('friends');
    } else if (n.kind === 'joined_guild') {
      post('joined_guild', p);
      toast(`You joined ${p.display_name}`);
      this.emit('guild');
    }
  }
}
