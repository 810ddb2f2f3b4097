/*
 * Shows an exception's text in a stop box and posts it to the main thread when called from
 * elsewhere; an EAbort, found by dynamic_cast, shows nothing.
 */
#include "platform/gui/Exceptions.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Handover.h"

void Abort() { throw EAbort(); }

void ShowExceptionText(const std::string& text)
{
    QString q = QString::fromStdString(text);
    if (Handover::IsMainThread())
        Dialogs::ShowStopBox(q);
    else
        Handover::Post([q] { Dialogs::ShowStopBox(q); });
}

void ShowException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    ShowExceptionText(e.what());
}
