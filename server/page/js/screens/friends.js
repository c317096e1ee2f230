// Friends screen: friends, requests to answer, requests sent, and adding a
// friend by their player id.
import { FRIEND, PLACE } from '../enums.js';
import { avatar, empty, h, segmented, spinner, toast } from '../ui.js';

export const title = 'Friends';

const TABS = [['friends', 'Friends'], ['incoming', 'Requests'], ['outgoing', 'Sent']];
const STATE = { friends: FRIEND.Friends, incoming: FRIEND.Incoming, outgoing: FRIEND.Outgoing };

export async function mount(app, root, params) {
  const tab = STATE[params.tab] !== undefined ? params.tab : 'friends';
  root.replaceChildren(spinner());
  const r = await app.api.get(`/page/friends?state=${STATE[tab]}`);
  const act = async (kind, p) => {
    const res = await app.api.post(`/page/friends/${kind}`, { friend_id: p.quorvel_id });
    if (!res.ok) return toast(res.error.message || 'Failed', true);
    app.open('friends', { tab });
  };
  const id = h('input', { class: 'field', placeholder: 'Player ID', inputmode: 'numeric', id: 'friend-id' });
  const add = h('button', { class: 'btn', text: 'Add' });
  add.addEventListener('click', async () => {
    const value = id.value.trim();
    if (!value) return;
    await app.friendAction('add', { quorvel_id: value, display_name: 'them' });
    id.value = '';
  });
  const parts = [
    segmented(TABS, tab, (t) => app.open('friends', { tab: t })),
    h('div', { class: 'card' },
      h('div', { class: 'sub muted', text: `Your player ID: ${app.player.quorvel_id}` }),
      h('div', { class: 'composer' }, id, add)),
  ];
  if (!r.ok) parts.push(empty('Cannot load friends', r.error.message, 'people'));
  else if (!r.data.length) {
    parts.push(empty(tab === 'friends' ? 'No friends yet' : 'No requests',
      tab === 'friends' ? 'Tap a player on the leaderboard to add them.' : '', 'people'));
  } else {
    parts.push(h('div', { class: 'list' }, r.data.map((p) => h('div', { class: 'row' },
      avatar(p.avatar_url, p.display_name),
      h('div', { class: 'main tap', on: { click: () => app.openPlayer(p.quorvel_id, { placement: PLACE.None }) } },
        h('div', { class: 'title', text: p.display_name }), h('div', { class: 'sub', text: `ID ${p.quorvel_id}` })),
      h('div', { class: 'actions' },
        tab === 'incoming' ? h('button', { class: 'btn small good', text: 'Accept', on: { click: () => act('add', p) } }) : null,
        tab === 'friends' ? h('button', { class: 'btn small ghost', text: 'Chat',
          on: { click: () => app.open('chat', { channel: `dm:${p.quorvel_id}` }) } }) : null,
        h('button', { class: 'btn small danger', text: tab === 'friends' ? 'Remove' : tab === 'incoming' ? 'Decline' : 'Cancel',
          on: { click: () => act('remove', p) } }))))));
  }
  root.replaceChildren(...parts);
  app.on('friends', () => app.open('friends', { tab }));
}
