#pragma once
// The main window for the send and status tests, on a pseudo-terminal or a simulated device as
// its port.
#include <QApplication>
#include <QKeyEvent>

#include <initializer_list>
#include <string>

#include "platform/comm/SimDevice.h"
#include "terminal/Comdialog.h"
#include "tests/support/Pty.h"
#include "tests/terminal/TermuFixture.h"

class TermuWindowTest : public TermuFixture {
protected:
    // Starts the window on a port with these further settings lines ("[Kontroll]\nCRC=3\n").
    void StartOn(const std::string& port, const std::string& more = {})
    {
        WriteSettings("[Verbindung]\nCOM=" + port + "\n" + more);
        ShowWindow();
    }
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers m = {}, const QString& text = {}, quint32 scan = 0)
    {
        QKeyEvent e(QEvent::KeyPress, key, m, scan, 0, 0, text);
        QApplication::sendEvent(w, &e);
    }
    static std::string Bytes(std::initializer_list<int> v)
    {
        std::string s;
        for (int b : v)
            s += char(b);
        return s;
    }
};
