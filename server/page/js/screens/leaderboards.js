// Leaderboard screen: the player's best and rank, a podium of the top
// three and the rows of the chosen circle (everyone, friends, guild mates),
// with the player's own row marked.
import { PLACE } from '../enums.js';
import { avatar, empty, formatScore, h, segmented, spinner } from '../ui.js';

export function title(app) {
  const board = app.config.leaderboards.find((b) => b.id === app.params.board) || app.config.leaderboards[0];
  return board ? board.name : 'Leaderboard';
}

const CIRCLES = [['records', 'Global'], ['friends', 'Friends'], ['guildMates', 'Guild']];

export async function mount(app, root, params) {
  const boards = app.config.leaderboards;
  if (!boards.length) return root.replaceChildren(empty('No leaderboards yet', '', 'trophy'));
  const boardId = boards.some((b) => b.id === params.board) ? params.board : boards[0].id;
  const circle = CIRCLES.some(([c]) => c === params.circle) ? params.circle : 'records';
  root.replaceChildren(spinner());
  const r = await app.api.get(`/page/leaderboards/${encodeURIComponent(boardId)}`);
  if (!r.ok) return root.replaceChildren(empty('Cannot load the leaderboard', r.error.message, 'trophy'));
  const data = r.data;
  const me = app.player.quorvel_id;
  const pick = (changes) => app.open('leaderboards', { board: boardId, circle, ...changes });

  const parts = [];
  if (boards.length > 1) {
    parts.push(h('div', { class: 'chips' }, boards.map((b) => h('button', {
      class: b.id === boardId ? 'chip on' : 'chip', text: b.name, on: { click: () => pick({ board: b.id }) } }))));
  }
  parts.push(h('div', { class: 'card hero', id: 'my-best' },
    avatar(app.player.avatar_url, app.player.display_name),
    h('div', {}, h('div', { class: 'label', text: 'Your best' }),
      h('div', { class: 'score', id: 'my-score', text: data.rank ? formatScore(data.score) : '—' })),
    h('div', { class: 'rank' }, h('b', { id: 'my-rank', text: data.rank ? `#${data.rank}` : '—' }),
      h('span', { text: 'rank' }))));
  parts.push(segmented(CIRCLES, circle, (c) => pick({ circle: c })));

  const rows = data[circle] || [];
  if (!rows.length) {
    parts.push(empty(circle === 'records' ? 'No scores yet' : 'Nobody here yet',
      circle === 'records' ? 'Play a round to be the first!' : 'Scores of your circle show up here.', 'trophy'));
    return root.replaceChildren(...parts);
  }
  const openPlayer = (row) => app.openPlayer(row.quorvel_id, { placement: PLACE.Leaderboards });
  if (rows.length >= 3) {
    const place = (row, n) => h('div', { class: `place p${n}`, on: { click: () => openPlayer(row) } },
      avatar(row.avatar_url, row.display_name),
      h('div', { class: 'name', text: row.display_name }),
      h('div', { class: 'pts', text: formatScore(row.score) }),
      h('div', { class: 'block', text: String(n) }));
    parts.push(h('div', { class: 'podium' }, place(rows[1], 2), place(rows[0], 1), place(rows[2], 3)));
  }
  parts.push(h('div', { class: 'list', id: 'rows' }, rows.map((row) => {
    const mine = row.quorvel_id === me;
    return h('div', { class: mine ? 'row tap me' : 'row tap', 'data-id': row.quorvel_id,
      on: { click: () => openPlayer(row) } },
      h('div', { class: 'pos', text: String(row.rank) }),
      avatar(row.avatar_url, row.display_name),
      h('div', { class: 'main' },
        h('div', { class: 'title' }, h('span', { class: 'name', text: row.display_name }),
          mine ? h('span', { class: 'tag', text: 'You' }) : null),
        circle !== 'records' ? h('div', { class: 'sub', text: `Global #${row.globalRank}` }) : null),
      h('div', { class: 'value', text: formatScore(row.score) }));
  })));
  root.replaceChildren(...parts);
  app.on('scores', () => app.open('leaderboards', { board: boardId, circle }));
}
