#pragma once

#include <QString>
#include <QWidget>

#include "platform/api/forms.h"

namespace kringelei::platform::qt {

// How assistive tools see a form and its controls: the window as a frame named by the name
// the program gave it; each button and panel described as the program describes it and
// related to the panels it controls or the buttons that control it; each panel with no
// children, since its paint box holds nothing but pictures. The form's window calls it;
// more calls do nothing.
void InstallAccessibleInterfaces();

// GUI thread. Tells assistive tools that the description of `widget` changed. Qt before 6.8
// sends such a change without the new text, which screen readers cannot speak; there nothing
// is sent, and the new text is read when the control is next looked at (a button, as it
// gets the focus).
void TellDescriptionChanged(QWidget& widget);

// GUI thread. Announcements: with Qt 6.8 and newer the toolkit's own; before, a notification
// of the window, named by the message, that begins to show. Nothing is announced while
// `toldBy` has the keyboard focus where its description change carries its text (Qt 6.8
// and newer): a screen reader speaks that change for the object it is on, and the user
// would hear the news twice.
void Announce(TForm::Window& window, const QString& message, const QWidget* toldBy);

}  // namespace kringelei::platform::qt
