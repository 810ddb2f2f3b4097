#pragma once
// The result list of the packet view and the SMS reader: code-page lines added at the end,
// saved as rich text through the save dialog.
#include <QPlainTextEdit>

#include <string>
#include <vector>

namespace listview {

// Adds lines (code page 1252) at the end and scrolls to them.
void AddLines(QPlainTextEdit* edit, const std::vector<std::string>& lines);
// The lines as code-page text, one per line of the list.
std::vector<std::string> Lines(const QPlainTextEdit* edit);
// Writes the lines to a rich-text file; false when the file cannot be written.
bool SaveRtf(const QPlainTextEdit* edit, const std::string& path);
// The save dialog for rich-text files; on OK the list is saved (".rtf" added to a name without
// an extension). A file that cannot be written is reported.
void RunSaveDialog(const QPlainTextEdit* edit);

} // namespace listview
