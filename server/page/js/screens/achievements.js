// Achievements screen: points and rank title, then every achievement with
// its progress, completed ones marked.
import { empty, h, icon, spinner } from '../ui.js';

export const title = 'Achievements';

export async function mount(app, root) {
  root.replaceChildren(spinner());
  const [r, me] = await Promise.all([app.api.get('/page/achievements'), app.refreshMe()]);
  if (!r.ok) return root.replaceChildren(empty(r.error.code === 9 ? 'No achievements in this game' :
    'Cannot load achievements', '', 'medal'));
  const list = [...r.data.achievements].sort((a, b) => a.order - b.order);
  const done = list.filter((a) => a.is_completed).length;
  const parts = [h('div', { class: 'summary' },
    h('div', { class: 'card' }, h('b', { id: 'points', text: String(r.data.scores) }), h('span', { class: 'muted', text: 'points' })),
    h('div', { class: 'card' }, h('b', { text: `${done}/${list.length}` }), h('span', { class: 'muted', text: 'unlocked' })),
    h('div', { class: 'card' }, h('b', { text: me.ok ? me.data.rank_name : '—' }), h('span', { class: 'muted', text: 'rank' })))];
  parts.push(h('div', { class: 'section-title', text: 'All achievements' }));
  for (const a of list) {
    const goal = Math.max(1, a.scores_to_complete);
    const pct = Math.min(100, Math.round((Math.min(a.scores, goal) / goal) * 100));
    parts.push(h('div', { class: a.is_completed ? 'card ach done' : 'card ach', 'data-ach': String(a.ach_id) },
      h('div', { class: 'badge' }, icon(a.is_completed ? 'check' : a.scores > 0 ? 'star' : 'lock')),
      h('div', { class: 'main', style: { flex: '1', minWidth: '0' } },
        h('div', { class: 'title', text: a.name }),
        h('div', { class: 'sub muted', text: a.description }),
        a.is_completed ? null : h('div', { class: 'bar' }, h('i', { style: { width: `${pct}%` } })),
        a.is_completed ? null : h('div', { class: 'sub muted', text: `${Math.min(a.scores, goal)} / ${goal}` })),
      h('div', { class: 'points', text: `+${a.points}` })));
  }
  root.replaceChildren(...parts);
  app.on('achievements', () => app.open('achievements'));
}
