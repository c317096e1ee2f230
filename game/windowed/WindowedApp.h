// `defusal` without --headless: the game in a resizable 1280x720 window,
// drawn and played by the media back end, on the wall clock.
#pragma once

/// Runs the windowed game until the window is closed; the process exit code
/// (0 after play, 1 without a window, 2 on bad options).
int RunWindowed(int argc, char** argv);
