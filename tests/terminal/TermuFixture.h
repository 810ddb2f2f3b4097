#pragma once
// The real main window, offscreen, for the window's end-to-end tests: settings in a temporary
// configuration folder, message boxes answered by a script, the forms created before and torn
// down after each test. The test files add what is their own (the port or link the window
// starts on, dialog answers, key and mouse helpers).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"

class TermuFixture : public ::testing::Test {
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

    std::string SettingsFile() const
    {
        return config_.path().toStdString() + "/Jov/" + Paths::ProgramFileName() + ".INI";
    }
    // A settings file with these lines (section headers included).
    void WriteSettings(const std::string& text)
    {
        QDir().mkpath(config_.path() + "/Jov");
        std::ofstream(SettingsFile()) << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string ReadSettingsFile() const { return ReadFile(SettingsFile()); }
    // Shows the window as the program start does; it reads the settings file then.
    static void ShowWindow()
    {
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
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), button, button,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir config_;
    Dialogs::ScriptedResponder boxes_;
};
