#pragma once
// Opening a document or a web or mail address with the desktop's default handler.
#include <QString>
#include <QUrl>

#include <functional>

namespace Opener {

// What a text names: a text with a scheme ("http://...", "mailto:...", "file:...") is taken as
// an address; anything else is a local file, relative to the current folder.
QUrl TargetOf(const QString& pathOrUrl);

// Opens the target. Returns false when it cannot be opened: empty text, a local file that does
// not exist, or no handler took it.
bool ShellOpen(const QString& pathOrUrl);

// Tests install a stand-in that receives each target in place of the desktop; an empty one
// restores the desktop's handler. The stand-in's result is ShellOpen's result (the check for a
// missing local file comes first).
using Handler = std::function<bool(const QUrl&)>;
void SetHandler(Handler h);

} // namespace Opener
