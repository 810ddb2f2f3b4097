#pragma once
// How the program's windows look and speak: the forms' font and German texts in Qt's own
// dialogs (file dialogs, the overwrite question, the standard buttons).
//
// The forms' pixel geometry (the main window, the status panels, the dialogs) was laid out for
// Arial 8 pt, the receive window for Courier New. Debian's fonts-liberation gives faces with the
// same metrics (Liberation Sans, Liberation Mono), which fontconfig substitutes for the two names,
// so the texts fit the boxes they were measured for.
#include <QFont>

namespace Look {

// The forms' font: Arial 8 pt.
QFont FormFont();
// Sets the application's font to FormFont and loads Qt's German translation. Call once the
// application object exists. Returns false when the translation could not be loaded (the
// dialogs then keep Qt's English texts).
bool Apply();

} // namespace Look
