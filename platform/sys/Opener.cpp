#include "platform/sys/Opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Opener {
namespace {
Handler& TheHandler()
{
    static Handler h;
    return h;
}
} // namespace

QUrl TargetOf(const QString& pathOrUrl)
{
    // A scheme is two or more letters before ':' (one letter would be a drive, not used here).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(pathOrUrl).hasMatch())
        return QUrl(pathOrUrl, QUrl::TolerantMode);
    return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

bool ShellOpen(const QString& pathOrUrl)
{
    if (pathOrUrl.trimmed().isEmpty())
        return false;
    QUrl url = TargetOf(pathOrUrl);
    if (!url.isValid())
        return false;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    if (TheHandler())
        return TheHandler()(url);
    return QDesktopServices::openUrl(url);
}

void SetHandler(Handler h) { TheHandler() = std::move(h); }

} // namespace Opener
