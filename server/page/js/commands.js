// window.globalReactFunctions: every function the game's commands call.
// Each answers at once with "0" (accepted) or the JSON text of a reply
// record; request functions answer later with one request_reply message
// holding the same id.
import { answer, fail, post, succeed } from './bridge.js';
import { keyOfGameId } from './keys.js';
import { PendingAdditions } from './pending.js';
import { toast } from './ui.js';

const NOT_AUTHORIZED = JSON.stringify({ success: false, error: { code: 2 } });
const NOT_READY = JSON.stringify({ success: false, error: { code: 5 } });
const refuse = (code, message) => JSON.stringify({ success: false, error: { code, message } });

// The records of the game's replies, with exactly their members.
const shape = {
  player: (p) => ({ quorvel_id: String(p.quorvel_id ?? ''), display_name: String(p.display_name ?? ''),
    avatar_url: String(p.avatar_url ?? '') }),
};

function decodeData(text) {
  try { return decodeURIComponent(String(text ?? '')); } catch { return String(text ?? ''); }
}

export function installCommands(app) {
  const F = {};

  // A command that works at any time (page settings).
  const always = (name, fn) => { F[name] = (...args) => fn(...args) ?? '0'; };
  // A command that needs the page ready, and a player when `login` is set.
  const command = (name, login, fn) => {
    F[name] = (...args) => {
      if (!app.ready) return NOT_READY;
      if (login && !app.player) return NOT_AUTHORIZED;
      try {
        return fn(...args) ?? '0';
      } catch (e) {
        return refuse(1, String(e && e.message));
      }
    };
  };
  // A request: accepted at once, answered by request_reply. `work` resolves
  // with {ok, data?, error?}; `data` shapes the reply's data member.
  const request = (name, work) => {
    F[name] = (id, ...args) => {
      if (!app.ready) return NOT_READY;
      if (!app.player) return NOT_AUTHORIZED;
      const reqId = Number(id);
      Promise.resolve()
        .then(() => work(reqId, ...args))
        .catch((e) => ({ ok: false, error: { code: 1, message: String(e && e.message) } }))
        .then((r) => {
          const reply = r.ok ? { id: reqId, success: true } : { id: reqId, success: false, error: r.error };
          if (r.ok && r.data !== undefined) reply.data = r.data;
          post('request_reply', reply);
        });
      return '0';
    };
  };
  const api = app.api;
  const ok = (data) => ({ ok: true, data });
  // Typed replies carry the record as data; plain ones only success or error.
  const map = (r, fn) => (r.ok ? ok(fn ? fn(r.data) : r.data) : r);
  const plain = (r) => (r.ok ? { ok: true } : r);

  // --- windows
  command('apiOpenLeaderboards', true, () => app.open('leaderboards'));
  command('apiOpenAchievements', true, () => app.open('achievements'));
  command('apiOpenFriends', true, () => app.open('friends'));
  command('apiOpenChannel', true, (channel) => app.open('chat', { channel: String(channel || app.defaultChannel) }));
  command('apiOpenGuilds', true, () => app.open('guilds', { tab: 'find' }));
  command('apiOpenMyGuild', true, () => app.open('guilds', { tab: 'mine' }));
  command('apiQuorvelWasOpened', false, () => { if (app.player) app.render(); });

  // --- settings
  always('apiSetSafeArea', (top, right, bottom, left) => {
    const ratio = window.devicePixelRatio || 1;
    const style = document.documentElement.style;
    const px = (v) => `${Math.max(0, Number(v) || 0) / ratio}px`;
    style.setProperty('--safe-top', px(top));
    style.setProperty('--safe-right', px(right));
    style.setProperty('--safe-bottom', px(bottom));
    style.setProperty('--safe-left', px(left));
  });
  always('apiSetKeyboardOffset', (offset) => {
    document.documentElement.style.setProperty('--keyboard', `${Math.max(0, Number(offset) || 0) / (window.devicePixelRatio || 1)}px`);
  });
  always('apiSetConfig', (text) => {
    let value;
    try { value = JSON.parse(String(text)); } catch { return refuse(1, 'BadConfig'); }
    if (value && typeof value === 'object') Object.assign(app.settings, value);
    return '0';
  });
  command('apiSetDefaultChannel', false, (channel) => { if (channel) app.defaultChannel = String(channel); });

  // --- logins
  const loginCommand = (name, path, body) => command(name, false, (...args) => {
    app.login(path, body(...args)).then((r) => { if (!r.ok) toast(r.error.message || 'Login failed', true); });
  });
  loginCommand('apiAuthWithCredentials', '/page/auth/credentials',
    (login, password, displayName) => ({ login: String(login ?? ''), password: String(password ?? ''),
      display_name: String(displayName ?? '') }));
  loginCommand('apiAuthAsGuest', '/page/auth/guest',
    (displayName) => ({ device_id: app.start.device_id, display_name: String(displayName ?? '') }));
  loginCommand('apiAuthWithCustomId', '/page/auth/custom',
    (userName, displayName) => ({ user_name: String(userName ?? ''), display_name: String(displayName ?? '') }));
  // Nobody to log out is not a reason to keep the command waiting.
  command('apiForceLogout', false, () => { app.logout(); });

  // --- fire-and-forget commands of a player
  // The game names each message with an id of its install, kept in its
  // saved queue: the message it sends again after a crash, or hands over
  // twice, carries the key of the first, and the service stores it once.
  // A line with its key that a failing service did not take is sent again,
  // in order, until the service answers it: the key makes a repeat show once.
  const keyedLines = new PendingAdditions({
    send: ({ add_key: _unused, ...body }) => api.post('/page/chat/send', body),
    onAnswer: (r) => { if (r.ok) app.emit('message', r.data); },
  });
  command('apiSendMessage', true, (channel, message, id) => {
    const text = String(message ?? '');
    const target = String(channel || app.defaultChannel || '');
    if (!text) return refuse(3, 'NoMessage');
    if (!target) return refuse(4, 'NoChannel');
    const body = { channel_id: target, message: text };
    const key = keyOfGameId('msg', app.start.device_id, id);
    if (key) {
      body.message_key = key;
      keyedLines.add({ ...body, add_key: key });
      return;
    }
    // Without a key a repeat would show twice: sent once, as the player typed it.
    api.post('/page/chat/send', body).then((r) => {
      if (r.ok) app.emit('message', r.data);
    });
  });
  // Experience is a sum: an addition lost to a failing service is resent
  // under its key until answered, and the service counts a key only once.
  // The game names each addition with an id of its install that it keeps in
  // its saved queue, so the addition it sends again after a crash, or hands
  // over twice, carries the key of the first; without one the page makes a key.
  const experience = new PendingAdditions({
    send: (body) => api.post('/page/guilds/experience', body),
    onAnswer: (r) => { if (r.ok) app.emit('guild'); },
  });
  command('apiAddGuildExperience', true, (amount, id) => {
    const value = Number.parseInt(String(amount), 10);
    if (!Number.isFinite(value) || value < 0) return refuse(1, 'BadExperience');
    experience.add({ amount: value, add_key: keyOfGameId('exp', app.start.device_id, id) });
  });

  // --- confirmed reports: a repeat of one id carries the same report key,
  // so the service answers it again without counting it twice.
  request('apiReportLeaderboardScoresAsync', async (id, board, score, customData) => {
    const key = `${app.start.device_id}|${id}|${board}|${score}|${customData}`;
    const r = await api.post('/page/leaderboards/report', { leaderboard_id: String(board ?? ''),
      score: String(score ?? ''), custom_data: decodeData(customData), report_key: key });
    if (r.ok) app.emit('scores');
    return plain(r);
  });
  request('apiReportAchievementProgressAsync', async (id, achId, progress) => {
    const key = `${app.start.device_id}|${id}|${achId}|${progress}`;
    const r = await api.post('/page/achievements/report', { ach_id: Number(achId), progress: Number(progress),
      report_key: key });
    if (r.ok && r.data.completed) {
      post('ach_completed', r.data.completed);
      toast(`Achievement unlocked: ${r.data.completed.name}`);
    }
    if (r.ok && r.data.rank_changed) post('rank_changed', r.data.rank_changed);
    if (r.ok) app.emit('achievements');
    return plain(r);
  });

  // --- requests
  request('apiGetLeaderboardScores', async (id, board) =>
    map(await api.get(`/page/leaderboards/${encodeURIComponent(String(board ?? ''))}`)));
  request('apiGetAchievementsInfo', async () => map(await api.get('/page/achievements')));
  request('apiGetPlayerPublicInfo', async () => map(await api.get('/page/me'), shape.player));
  request('apiGetDefaultAvatars', async () => map(await api.get('/page/avatars/default')));
  request('apiGetGameAvatars', async () => map(await api.get('/page/avatars/game')));
  request('apiSetDisplayName', async (id, name) => {
    const r = await api.post('/page/me/name', { display_name: String(name ?? '') });
    if (r.ok) {
      app.player = { ...app.player, ...r.data };
      post('renamed', { name: r.data.display_name });
      app.render();
    }
    return plain(r);
  });
  request('apiSetAvatar', async (id, avatarId) => {
    const r = await api.post('/page/me/avatar', { avatar_id: Number(avatarId) });
    if (r.ok) {
      app.player = { ...app.player, ...r.data };
      post('avatar_changed', { avatar_url: r.data.avatar_url });
      app.render();
    }
    return plain(r);
  });

  request('apiGetGuildInfo', async (id, full) =>
    map(await api.get(`/page/guilds/mine?full=${Number(full) ? 1 : 0}`)));
  request('apiCreateGuild', async (id, name, description, isPublic) => {
    const r = await api.post('/page/guilds', { name: String(name ?? ''), description: String(description ?? ''),
      open: Number(isPublic) ? 1 : 0 });
    if (r.ok) {
      post('new_guild', { display_name: r.data.display_name, description: r.data.description,
        guild_id: r.data.guild_id, state: 0 });
      app.emit('guild');
    }
    return plain(r);
  });
  request('apiJoinGuild', async (id, guildId) => {
    const r = await api.post('/page/guilds/join', { guild_id: String(guildId ?? '') });
    if (r.ok && r.data.state === 2 && r.data.general_data) {
      const g = r.data.general_data;
      post('joined_guild', { display_name: g.display_name, description: g.description, guild_id: g.guild_id,
        state: 2 });
    }
    if (r.ok) app.emit('guild');
    return plain(r);
  });
  const guildAction = (name, path, body = () => ({})) => request(name, async (id, ...args) => {
    const r = await api.post(path, body(...args));
    if (r.ok) app.emit('guild');
    return plain(r);
  });
  guildAction('apiLeaveGuild', '/page/guilds/leave');
  guildAction('apiDeleteGuild', '/page/guilds/delete');
  guildAction('apiApproveGuildMember', '/page/guilds/approve', (memberId) => ({ member_id: String(memberId ?? '') }));
  guildAction('apiRejectGuildMember', '/page/guilds/reject', (memberId) => ({ member_id: String(memberId ?? '') }));
  request('apiSearchForGuilds', async (id, text) =>
    map(await api.get(`/page/guilds/search?q=${encodeURIComponent(String(text ?? ''))}`)));

  request('apiGetFriends', async (id, state) =>
    map(await api.get(`/page/friends?state=${Number(state) || 0}`), (list) => list.map(shape.player)));
  request('apiAddFriend', async (id, friendId) => {
    const r = await api.post('/page/friends/add', { friend_id: String(friendId ?? '') });
    if (r.ok) app.emit('friends');
    return plain(r);
  });
  request('apiRemoveFriend', async (id, friendId) => {
    const r = await api.post('/page/friends/remove', { friend_id: String(friendId ?? '') });
    if (r.ok) app.emit('friends');
    return plain(r);
  });

  request('apiJoinPrivateChannel', async (id, channel, displayName) => {
    const r = await api.post('/page/chat/private/join', { channel_id: String(channel ?? ''),
      display_name: String(displayName ?? '') });
    if (r.ok) app.emit('channels');
    return plain(r);
  });
  request('apiLeaveAllPrivateChannels', async () => {
    const r = await api.post('/page/chat/private/leave-all');
    if (r.ok) app.emit('channels');
    return plain(r);
  });

  // --- the game's answers to the page's own requests
  always('requestReply', (sysId, reply) => (answer(sysId, reply) ? '0' : refuse(1, 'NoSuchRequest')));
  always('requestFailed', (sysId, message) => (fail(sysId, message) ? '0' : refuse(1, 'NoSuchRequest')));
  always('requestSucceeded', (sysId) => (succeed(sysId) ? '0' : refuse(1, 'NoSuchRequest')));

  window.globalReactFunctions = F;
  return F;
}
