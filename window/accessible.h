#pragma once

#include <QtGlobal>

namespace kringelei::window {

class TForm1;

// How assistive tools see the window and its controls: the window as a frame named by its
// caption's words; each Start button described by its box's state and related to that box;
// "Ende" related to every box; each box (panel) with no children, since its paint box holds
// nothing but pictures. The window's constructor calls it; more calls do nothing.
void InstallAccessibleInterfaces();

// GUI thread. Tells assistive tools that box `box` of `form` started or stopped running:
// the descriptions naming its state changed. Qt before 6.8 sends such a change without the
// new text, which screen readers cannot speak; there nothing is sent, and the new text is
// read when the control is next looked at (a Start button, as it gets the focus).
void TellBoxChanged(TForm1& form, int box);

// GUI thread. Announcements: with Qt 6.8 and newer the toolkit's own; before, a notification
// of the window, named by the message, that begins to show. A box's start or end is not
// announced while its Start button has the keyboard focus where that button's description
// change carries its text (Qt 6.8 and newer): a screen reader speaks that change for the
// object it is on, and the user would hear the news twice.
void AnnounceBoxChanged(TForm1& form, int box);
void AnnounceAllStopped(TForm1& form);

}  // namespace kringelei::window
