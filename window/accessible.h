#pragma once

#include <QtGlobal>

namespace kringelei::window {

class TForm1;

// Whether the toolkit can have a screen reader announce a message (Qt 6.8 and newer).
inline constexpr bool kCanAnnounce = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);
// Whether the toolkit tells assistive tools the new text when a description changes. Older
// Qt sends the object in its place, which screen readers cannot speak; there the new text is
// read when the control is next looked at.
inline constexpr bool kSendsDescriptionText = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);

// How assistive tools see the window and its controls: the window as a frame named by its
// caption's words; each Start button described by its box's state and related to that box;
// "Ende" related to every box; each box (panel) with no children, since its paint box holds
// nothing but pictures. Call once before the first window is created; more calls do nothing.
void InstallAccessibleInterfaces();

// GUI thread. Tells assistive tools that box `box` of `form` started or stopped running:
// the descriptions naming its state changed.
void TellBoxChanged(TForm1& form, int box);

// GUI thread. Announcements, where the toolkit can announce; nothing otherwise.
void AnnounceBoxChanged(TForm1& form, int box);
void AnnounceAllStopped(TForm1& form);

}  // namespace kringelei::window
