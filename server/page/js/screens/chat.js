// Chat screen: channel chips (public, private, guild, direct), the
// conversation with new messages arriving live, and the composer, which can
// attach a picture once the game has the permission. Links in
// messages open in the system's browser through the game.
import { post } from '../bridge.js';
import { avatar, h, icon, spinner, toast } from '../ui.js';

export const title = 'Chat';

const URL_PATTERN = /\bhttps?:\/\/[^\s<>"']+/g;
const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'];
const PICTURE_MAX_BYTES = 256 * 1024;

// The file's bytes as base64 (what the service takes), without the data: prefix.
function base64Of(file) {
  return new Promise((done, fail) => {
    const reader = new FileReader();
    reader.onload = () => done(String(reader.result).replace(/^data:[^,]*,/, ''));
    reader.onerror = () => fail(reader.error);
    reader.readAsDataURL(file);
  });
}

// The message as text nodes, with http(s) links as tappable spans.
function messageBody(text) {
  const out = [];
  let last = 0;
  for (const match of text.matchAll(URL_PATTERN)) {
    if (match.index > last) out.push(text.slice(last, match.index));
    const url = match[0];
    out.push(h('a', { text: url, on: { click: () => post('open_url', { url: encodeURIComponent(url) }) } }));
    last = match.index + url.length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

export async function mount(app, root, params) {
  const channel = String(params.channel || app.defaultChannel || 'general');
  root.replaceChildren(spinner());
  const [privates, guild] = await Promise.all([app.api.get('/page/chat/private'), app.api.get('/page/guilds/mine?full=0')]);
  const chips = [];
  const isPrivate = (id) => privates.ok && privates.data.some((p) => p.channel_id === id);
  // The public channels, the game's default channel among them even when the
  // service's list leaves it out, so it can be reopened after another one.
  const publics = [...app.config.channels];
  for (const id of [app.defaultChannel, channel]) {
    if (id && !publics.includes(id) && !id.startsWith('dm:') && id !== 'guild' && !isPrivate(id)) publics.push(id);
  }
  for (const c of publics) chips.push([c, `# ${c}`]);
  if (privates.ok) for (const p of privates.data) chips.push([p.channel_id, p.display_name]);
  if (guild.ok) chips.push(['guild', guild.data.general_data.display_name]);
  if (channel.startsWith('dm:')) chips.push([channel, 'Direct']);

  const list = h('div', { class: 'messages', id: 'messages' });
  const input = h('input', { class: 'field', placeholder: 'Message', maxlength: '2000', id: 'chat-input',
    enterkeyhint: 'send' });
  const send = h('button', { class: 'icon-btn', 'aria-label': 'Send', id: 'chat-send' }, icon('send'));
  const attach = h('button', { class: 'icon-btn', 'aria-label': 'Attach a picture', id: 'chat-attach' }, icon('clip'));
  const picker = h('input', { type: 'file', accept: PICTURE_TYPES.join(','), hidden: true, id: 'chat-picture',
    'aria-label': 'Picture to send' });
  attach.addEventListener('click', () => {
    // Attachments need the storage permission on the phone; the game asks for it.
    if (app.settings.attachmentsPermissionStatus !== 0) post('action', { askpermission: true, force: false });
    else picker.click();
  });
  picker.addEventListener('change', async () => {
    const file = picker.files && picker.files[0];
    picker.value = '';
    if (!file) return;
    // The service checks again, by the bytes; these spare a doomed upload.
    if (!PICTURE_TYPES.includes(file.type)) return toast('Only PNG, JPEG, GIF or WebP pictures', true);
    if (file.size > PICTURE_MAX_BYTES) return toast('Pictures must be 256 KB or less', true);
    const r = await app.api.post('/page/chat/attach', { channel_id: channel, content_type: file.type,
      data: await base64Of(file) });
    if (!r.ok) return toast(r.status === 413 ? 'That picture is too large' : 'Picture not sent', true);
    add(r.data);
  });
  const seen = new Set();
  const add = (m) => {
    if (seen.has(m.id) || m.channel_id !== channel) return;
    seen.add(m.id);
    list.querySelector('.empty')?.remove();
    const mine = m.sender_id === app.player.quorvel_id;
    const url = m.sender_avatar_id ? `${location.origin}/img/avatars/${Number(m.sender_avatar_id)}.svg` : '';
    list.append(h('div', { class: mine ? 'msg mine' : 'msg' },
      avatar(url, m.sender_name, 's'),
      h('div', { class: 'bubble' },
        mine ? null : h('div', { class: 'who', text: m.sender_name,
          on: { click: () => app.openPlayer(m.sender_id, { placement: m.placement, channel_id: m.channel_id,
            channel_name: m.channel_name }) } }),
        m.attachment_url ? h('img', { class: 'picture', src: `${location.origin}${m.attachment_url}`,
          alt: `Picture from ${m.sender_name}`, loading: 'lazy' }) : null,
        m.message ? h('div', { class: 'text' }, messageBody(String(m.message))) : null)));
    list.scrollTop = list.scrollHeight;
  };
  const submit = async () => {
    const text = input.value;
    if (!text.trim()) return;
    input.value = '';
    const r = await app.api.post('/page/chat/send', { channel_id: channel, message: text });
    if (!r.ok) {
      input.value = text;
      return toast(r.error.code === 11 ? 'You are not in a guild' : 'Message not sent', true);
    }
    add(r.data);
  };
  send.addEventListener('click', submit);
  input.addEventListener('keydown', (e) => { if (e.key === 'Enter') submit(); });

  root.replaceChildren(h('div', { class: 'chat' },
    h('div', { class: 'chips' }, chips.map(([id, label]) => h('button', { class: id === channel ? 'chip on' : 'chip',
      text: label, on: { click: () => app.open('chat', { channel: id }) } }))),
    list,
    h('div', { class: 'composer' }, attach, picker, input, send)));

  const history = await app.api.get(`/page/chat/history?channel=${encodeURIComponent(channel)}`);
  if (history.ok) history.data.forEach(add);
  else list.append(h('div', { class: 'empty', text: 'This channel is not open to you.' }));
  if (history.ok && !history.data.length) list.append(h('div', { class: 'empty', text: 'No messages yet. Say hello!' }));
  app.on('message', (m) => { list.querySelector('.empty')?.remove(); add(m); });
  app.on('channels', () => app.open('chat', { channel }));
}
