#pragma once
// What the window toolkit leaves to the window system: reaching the display without the toolkit
// ending the process when there is none, and moving the mouse cursor.
namespace qkdisplay {

// Opens the display (once) and hands it to the toolkit. False when no display can be reached;
// the toolkit is then left untouched, so a caller can report that and carry on.
bool openToolkitDisplay();

// Moves the mouse cursor to screen position (x, y); nothing when no display is open.
void warpCursor(int x, int y);

} // namespace qkdisplay
