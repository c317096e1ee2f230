// Numbers the game uses for friend states and message placements.
export const FRIEND = { Friends: 0, Outgoing: 1, Incoming: 2, Banned: 3 };
export const PLACE = { None: 0, Channel: 1, DirectMessage: 2, Guild: 3, Leaderboards: 4, PrivateChannel: 5 };
