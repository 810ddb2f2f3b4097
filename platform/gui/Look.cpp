#include "platform/gui/Look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace Look {

QFont FormFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool Apply()
{
    QApplication::setFont(FormFont());
    // One translator for the life of the application object, which owns it: it must outlive
    // every dialog.
    static QPointer<QTranslator> german;
    if (german)
        return true;
    auto* t = new QTranslator(qApp);
    if (!t->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    german = t;
    return true;
}

} // namespace Look
