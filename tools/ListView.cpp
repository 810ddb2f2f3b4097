/*
 * Moves code-page 1252 strings into and out of a plain-text list through the Text conversions.
 * SaveRtf writes the lines, as Lines reads them, to an 8-point Courier New rich-text file.
 * RunSaveDialog asks for a path, adds ".rtf" to a bare name, and reports a failed write in a
 * message box.
 */
#include "tools/ListView.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>

#include "platform/gui/Dialogs.h"
#include "platform/gui/RtfWriter.h"
#include "platform/gui/Text.h"

namespace listview {

void AddLines(QPlainTextEdit* edit, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        edit->appendPlainText(Text::FromCp1252(line));
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

std::vector<std::string> Lines(const QPlainTextEdit* edit)
{
    std::vector<std::string> lines;
    // A QTextDocument always has at least one block. Without this check, an empty list would give
    // one empty line.
    if (edit->document()->isEmpty())
        return lines;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        lines.push_back(Text::ToCp1252(b.text()));
    return lines;
}

bool SaveRtf(const QPlainTextEdit* edit, const std::string& path)
{
    RtfWriter writer("Courier New", 8);
    for (const std::string& line : Lines(edit))
        writer.Add(line + "\n", RtfColour{});
    return writer.SaveToFile(path);
}

void RunSaveDialog(const QPlainTextEdit* edit)
{
    QString path = Dialogs::SaveFileDialog(QString(), QStringLiteral("*.rtf"), QDir::homePath(), QStringLiteral("Veltrum"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rtf");
    if (!SaveRtf(edit, path.toStdString()))
        Dialogs::ShowMessage(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path));
}

} // namespace listview
