#pragma once
// Base of the program's dialogs and tool windows: a top-level QDialog with the component
// model's Tag, and the guard around its event handlers.
#include <QDialog>
#include <QString>

#include <functional>

#include "platform/gui/Exceptions.h"

class TForm : public QDialog {
public:
    explicit TForm(const QString& caption, QWidget* parent = nullptr);

    int Tag = 0;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
};

// Connects a Qt signal to a handler without arguments that runs through the guard, so an exception in a handler
// is shown (or, for the silent abort, dropped) and never crosses the event loop.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler] { Guarded(handler); });
}
