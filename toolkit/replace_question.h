// The question a file chooser asks before it saves over a file that exists ("A file named “x”
// already exists.  Do you want to replace it?", with Cancel and Replace). GTK's own question has
// Replace as its default and gives it the keyboard, so that Return, Enter or Space, the keys a
// player answers most questions with (or typed a moment too soon, meant for what came next),
// replaced the player's file. Here the choice that loses nothing is the default and holds the
// keyboard: Return, Enter, Space and Escape keep the file, and the chooser stays up with the name
// as typed, for the player to pick another name or cancel. Only Replace itself (a click, or its
// mnemonic) replaces the file.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

// Makes the file dialog (the GUI library's, saving with its overwrite prompt) ask the question
// above before it saves over a file. Nothing for any other window.
void vesk_ask_before_replacing(wxWindow *file_dialog);
