// Entry of the page: reads the game's start data from the address
// (#/plugin/?data=<GameStartData>), installs the game's functions and starts.
import { App } from './app.js';
import { installCommands } from './commands.js';

function readStartData() {
  const hash = window.location.hash || '';
  const query = hash.indexOf('?');
  if (query < 0) return null;
  const text = new URLSearchParams(hash.slice(query + 1)).get('data');
  if (!text) return null;
  try {
    const data = JSON.parse(text);
    if (!data || typeof data.game_id !== 'string' || !data.game_id) return null;
    return {
      game_id: data.game_id,
      public_key: String(data.public_key ?? ''),
      device_id: String(data.device_id ?? ''),
      game_login: Number(data.game_login) === 1,
      platform: Number(data.platform ?? -1),
      version: Number(data.version ?? 0),
    };
  } catch {
    return null;
  }
}

const start = readStartData();
const app = new App(start || { game_id: '', public_key: '', device_id: '', game_login: false });
installCommands(app);
window.quorvelPage = app;  // for the developer console
if (start) app.init();
else app.renderFailure('Open this page from a game: its address carries the game\'s start data.', false);
