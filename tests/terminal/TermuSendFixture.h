#pragma once
// The main window end to end for the send and status tests: offscreen, settings in a temporary
// configuration folder, message boxes answered by a script, a pseudo-terminal or a simulated
// device as its port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <string>

#include "platform/comm/SimDevice.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "terminal/Comdialog.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"
#include "tests/support/Pty.h"

class TermuWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        Application::ResetTerminated();
        CreateForms();
    }
    void TearDown() override
    {
        const bool ended = Application::Terminated();
        DestroyForms();
        Application::ResetTerminated();
        if (ended) {
            // Ending the program without a running main loop leaves every later event loop
            // quitting at once; a short run of the main loop takes that back, so the next
            // test's modal windows run.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Starts the window on a port with these further settings lines ("[Kontroll]\nCRC=3\n").
    void StartOn(const std::string& port, const std::string& more = {})
    {
        QDir().mkpath(config_.path() + "/Jov");
        std::ofstream(config_.path().toStdString() + "/Jov/" + Paths::ProgramFileName() + ".INI")
            << "[Verbindung]\nCOM=" << port << "\n" << more;
        FormComPort->show();
        FormComPort->FormShow(nullptr);
    }
    // A fresh window, as a new program run.
    void Restart()
    {
        DestroyForms();
        Application::ResetTerminated();
        CreateForms();
    }

    static void Press(QWidget* w, Qt::MouseButton button)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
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

    QTemporaryDir config_;
    Dialogs::ScriptedResponder boxes_;
};
