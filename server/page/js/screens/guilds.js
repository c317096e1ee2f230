// Guilds screen: the player's guild (card, members with their roles, the
// admin's approve / reject / kick, leave and delete), or finding one by
// name and creating one.
import { ask, post } from '../bridge.js';
import { PLACE } from '../enums.js';
import { avatar, empty, h, icon, segmented, spinner, toast } from '../ui.js';

export const title = 'Guilds';

const ROLE = { 0: ['Leader', ''], 1: ['Officer', 'info'], 2: ['Member', 'muted'], 3: ['Wants to join', 'good'] };
const EXP_PER_LEVEL = 1000;

export async function mount(app, root, params) {
  root.replaceChildren(spinner());
  const mine = await app.api.get('/page/guilds/mine?full=1');
  if (mine.ok && params.tab !== 'find') return showMine(app, root, mine.data);
  const parts = [];
  if (mine.ok) parts.push(segmented([['mine', 'My guild'], ['find', 'Find']], 'find', (t) => app.open('guilds', { tab: t })));
  parts.push(await findBox(app, !mine.ok));
  if (!mine.ok) parts.push(createBox(app));
  root.replaceChildren(...parts);
  app.on('guild', () => app.open('guilds', params));
}

function showMine(app, root, guild) {
  const g = guild.general_data;
  const me = guild.members.find((m) => m.id === app.player.quorvel_id);
  const myRole = me ? me.state : 2;
  const admin = myRole === 0 || myRole === 1;
  const exp = guild.info.exp;
  const pct = Math.round(((exp % EXP_PER_LEVEL) / EXP_PER_LEVEL) * 100);
  const act = async (path, body, done) => {
    const r = await app.api.post(path, body);
    if (!r.ok) return toast(r.error.message || 'Failed', true);
    if (done) toast(done);
    app.open('guilds', { tab: 'mine' });
  };
  const members = [...guild.members].sort((a, b) => (a.state === 3) - (b.state === 3) || a.state - b.state || a.rank - b.rank);
  root.replaceChildren(
    segmented([['mine', 'My guild'], ['find', 'Find']], 'mine', (t) => app.open('guilds', { tab: t })),
    h('div', { class: 'card guild', id: 'my-guild' },
      h('h2', { text: g.display_name }),
      g.description ? h('div', { class: 'desc', text: g.description }) : null,
      h('div', { class: 'stats' }, h('span', { text: `Level ${guild.info.level}` }),
        h('span', { text: `${g.players_count} members` }), h('span', { text: g.open ? 'Public' : 'Private' })),
      h('div', { class: 'bar' }, h('i', { style: { width: `${pct}%` } })),
      h('div', { class: 'sub', text: `${exp % EXP_PER_LEVEL} / ${EXP_PER_LEVEL} XP to level ${guild.info.level + 1}` })),
    h('button', { class: 'btn ghost block', text: 'Guild chat', on: { click: () => app.open('chat', { channel: 'guild' }) } }),
    h('div', { class: 'section-title', text: 'Members' }),
    h('div', { class: 'list', id: 'members' }, members.map((m) => {
      const [label, cls] = ROLE[m.state] || ROLE[2];
      const isMe = m.id === app.player.quorvel_id;
      return h('div', { class: isMe ? 'row me' : 'row' },
        h('div', { class: 'pos', text: m.state === 3 ? '·' : String(m.rank) }),
        avatar('', m.displayName),
        h('div', { class: 'main tap', on: { click: () => app.openPlayer(m.id, { placement: PLACE.Guild }) } },
          h('div', { class: 'title' }, h('span', { text: m.displayName }), h('span', { class: `tag ${cls}`, text: label })),
          h('div', { class: 'sub', text: `${m.totalExperience} XP` })),
        h('div', { class: 'actions' },
          admin && m.state === 3 ? h('button', { class: 'btn small good', text: 'Approve',
            on: { click: () => act('/page/guilds/approve', { member_id: m.id }, 'Approved') } }) : null,
          admin && !isMe && m.state > myRole ? h('button', { class: 'btn small danger', text: m.state === 3 ? 'Reject' : 'Kick',
            on: { click: () => act('/page/guilds/reject', { member_id: m.id }) } }) : null));
    })),
    h('div', { class: 'section-title', text: 'Leave' }),
    h('div', { class: 'form' },
      h('button', { class: 'btn danger block', text: 'Leave guild', on: { click: () => act('/page/guilds/leave', {}, 'You left the guild') } }),
      myRole === 0 ? h('button', { class: 'btn danger block', text: 'Delete guild',
        on: { click: () => act('/page/guilds/delete', {}, 'Guild deleted') } }) : null));
  app.on('guild', () => app.open('guilds', { tab: 'mine' }));
}

async function findBox(app, canJoin) {
  const box = h('div', {});
  const q = h('input', { class: 'field', placeholder: 'Search guilds', id: 'guild-search', type: 'search' });
  const results = h('div', { class: 'list', id: 'guild-results' });
  const search = async () => {
    const r = await app.api.get(`/page/guilds/search?q=${encodeURIComponent(q.value.trim())}`);
    if (!r.ok) return results.replaceChildren(h('div', { class: 'empty', text: 'Search failed' }));
    if (!r.data.guilds.length) return results.replaceChildren(h('div', { class: 'empty', text: 'No guilds found' }));
    results.replaceChildren(...r.data.guilds.map((g) => h('div', { class: 'row' },
      h('div', { class: 'avatar' }, icon('shield')),
      h('div', { class: 'main' }, h('div', { class: 'title', text: g.display_name }),
        h('div', { class: 'sub', text: `${g.players_count} members · ${g.open ? 'Public' : 'Private'}` })),
      canJoin ? h('button', { class: 'btn small', text: g.open ? 'Join' : 'Ask to join', on: { click: async () => {
        const r2 = await app.api.post('/page/guilds/join', { guild_id: g.guild_id });
        if (!r2.ok) return toast(r2.error.message || 'Failed', true);
        if (r2.data.state === 2) {
          post('joined_guild', { display_name: g.display_name, description: g.description, guild_id: g.guild_id, state: 2 });
          toast(`Welcome to ${g.display_name}`);
          app.open('guilds', { tab: 'mine' });
        } else toast('Request sent');
      } } }) : null)));
  };
  q.addEventListener('input', () => { clearTimeout(q.timer); q.timer = setTimeout(search, 250); });
  box.append(h('div', { class: 'form' }, q), h('div', { class: 'section-title', text: 'Guilds' }), results);
  await search();
  return box;
}

function createBox(app) {
  const name = h('input', { class: 'field', placeholder: 'Guild name', maxlength: '32', id: 'guild-name' });
  const description = h('textarea', { class: 'field', placeholder: 'What is your guild about?', maxlength: '500' });
  const open = h('input', { type: 'checkbox', checked: true });
  const create = h('button', { class: 'btn block', text: 'Create guild', id: 'guild-create' });
  create.addEventListener('click', async () => {
    const wanted = name.value.trim();
    if (!wanted) return toast('Give your guild a name', true);
    create.disabled = true;
    // The game may veto the guild before it is created.
    const verdict = await ask('ask_new_guild', { name: wanted, description: description.value, type: open.checked ? 1 : 2 });
    if (!verdict.success) {
      create.disabled = false;
      return toast((verdict.error && verdict.error.message) || 'The game refused this guild', true);
    }
    const r = await app.api.post('/page/guilds', { name: wanted, description: description.value, open: open.checked ? 1 : 0 });
    create.disabled = false;
    if (!r.ok) return toast(r.error.message === 'GuildNameTaken' ? 'That name is taken' : 'Cannot create the guild', true);
    post('new_guild', { display_name: r.data.display_name, description: r.data.description, guild_id: r.data.guild_id, state: 0 });
    app.open('guilds', { tab: 'mine' });
  });
  return h('div', {}, h('div', { class: 'section-title', text: 'Start a guild' }),
    h('div', { class: 'card form' }, name, description,
      h('label', { class: 'switch' }, h('span', { text: 'Anyone can join' }), open), create));
}
