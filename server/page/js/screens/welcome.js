// The screen before a login: play as a guest, or sign in with a login and
// password. When the game signs players in itself, the page asks it to.
import { post } from '../bridge.js';
import { h, icon, toast } from '../ui.js';

export const title = 'Welcome';

export function mount(app, root) {
  const box = h('div', { class: 'welcome' },
    h('div', { class: 'logo' }, icon('bomb')),
    h('h2', { text: 'Join the squad' }),
    h('p', { text: 'Compete on the leaderboard, earn awards, team up in guilds and chat.' }));
  if (app.start.game_login) {
    box.append(h('button', { class: 'btn block', text: 'Sign in', id: 'game-login',
      on: { click: () => post('game_login_request', {}) } }));
    return root.replaceChildren(box);
  }
  const name = h('input', { class: 'field', id: 'guest-name', placeholder: 'Your name', maxlength: '32',
    autocomplete: 'nickname' });
  const guest = h('button', { class: 'btn block', text: 'Play as guest', id: 'guest-login' });
  guest.addEventListener('click', async () => {
    guest.disabled = true;
    const r = await app.login('/page/auth/guest', { device_id: app.start.device_id, display_name: name.value.trim() });
    guest.disabled = false;
    if (!r.ok) toast(r.error.message || 'Login failed', true);
  });
  const login = h('input', { class: 'field', placeholder: 'Login', autocomplete: 'username' });
  const password = h('input', { class: 'field', placeholder: 'Password', type: 'password',
    autocomplete: 'current-password' });
  const signIn = h('button', { class: 'btn ghost block', text: 'Sign in' });
  signIn.addEventListener('click', async () => {
    signIn.disabled = true;
    const r = await app.login('/page/auth/credentials', { login: login.value.trim(), password: password.value });
    signIn.disabled = false;
    if (!r.ok) toast(r.error.message === 'WrongLoginOrPassword' ? 'Wrong login or password' : 'Sign-in failed', true);
  });
  box.append(h('div', { class: 'form' }, name, guest), h('div', { class: 'or', text: 'or sign in' }),
    h('div', { class: 'form' }, login, password, signIn));
  root.replaceChildren(box);
}
