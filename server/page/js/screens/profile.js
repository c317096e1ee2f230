// Profile screen: the player's avatar, name (editable), id, rank title and
// points, a choice of avatars from the game's own set and the default set,
// and logging out.
import { post } from '../bridge.js';
import { avatar, h, spinner, toast } from '../ui.js';

export const title = 'Profile';

export async function mount(app, root) {
  root.replaceChildren(spinner());
  const [me, own, defaults] = await Promise.all([app.refreshMe(), app.api.get('/page/avatars/game'),
    app.api.get('/page/avatars/default')]);
  const p = app.player;
  const name = h('input', { class: 'field', value: p.display_name, maxlength: '32', id: 'profile-name',
    'aria-label': 'Display name' });
  const save = h('button', { class: 'btn', text: 'Save', id: 'profile-save' });
  save.addEventListener('click', async () => {
    const r = await app.api.post('/page/me/name', { display_name: name.value });
    if (!r.ok) return toast('That name cannot be used', true);
    app.player = { ...app.player, ...r.data };
    post('renamed', { name: r.data.display_name });
    toast('Name saved');
    app.open('profile');
  });
  const grid = h('div', { class: 'avatars' });
  for (const avatars of [own, defaults]) {
    if (!avatars.ok) continue;
    for (const a of avatars.data.avatars_info) {
      const url = `${avatars.data.remote_url}${a.id}.svg`;
      grid.append(h('button', { class: url === p.avatar_url ? 'on' : '', 'aria-label': a.name, on: { click: async () => {
        const r = await app.api.post('/page/me/avatar', { avatar_id: a.id });
        if (!r.ok) return toast('Cannot change the avatar', true);
        app.player = { ...app.player, ...r.data };
        post('avatar_changed', { avatar_url: r.data.avatar_url });
        app.open('profile');
      } } }, h('img', { src: url, alt: '' })));
    }
  }
  root.replaceChildren(
    h('div', { class: 'card profile' }, avatar(p.avatar_url, p.display_name, 'l'),
      h('h2', { text: p.display_name, id: 'profile-title' }),
      h('div', { class: 'muted', text: `ID ${p.quorvel_id}` }),
      me.ok ? h('div', { class: 'muted', text: `${me.data.rank_name} · ${me.data.points} points` }) : null),
    h('div', { class: 'section-title', text: 'Name' }),
    h('div', { class: 'composer' }, name, save),
    h('div', { class: 'section-title', text: 'Avatar' }),
    grid,
    h('div', { class: 'section-title', text: 'Account' }),
    h('button', { class: 'btn danger block', text: 'Log out', on: { click: () => app.logout() } }));
}
