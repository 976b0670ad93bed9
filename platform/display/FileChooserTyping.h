#pragma once
// Typing a name into the toolkit's file chooser. Its name field holds a full path; a name typed
// over it (the field starts with its folder selected, so the first key replaces it) is made a
// full path again at every key, but from the process's working folder rather than the folder
// the chooser shows, and with the cursor put back at the start of the field: typing "abc" gave
// "DIR/cDIR/bDIR/a", at any pace. Once the chooser is shown, this puts the folder it shows in
// front of such a name itself, before the chooser looks at it, with the cursor kept behind what
// was typed; the chooser then goes on (completion, Enter) with a full path as it expects.
class Fl_File_Chooser;

namespace qkdisplay {

// Call after chooser.show(), before its events are handled.
void keepTypedNamesInTheShownFolder(Fl_File_Chooser& chooser);

} // namespace qkdisplay
