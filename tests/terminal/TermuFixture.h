#pragma once
// The real main window, offscreen, for the window's end-to-end tests: settings in a temporary
// configuration folder, message boxes answered by a script, the interface dialog failing the
// test unless the test answers it, COMn names that reach none of the machine's ports, the forms
// created before and torn down after each test. The test files add what is their own (the port
// or link the window starts on, dialog answers, key and mouse helpers).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/comm/Comm.h"
#include "platform/comm/CommBackend.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "terminal/Comdialog.h"
#include "terminal/Forms.h"
#include "terminal/Termu.h"

class TermuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        // COMn names point into an empty folder of the test's own: a window that starts on its
        // default COM1 finds it absent and never opens one of the machine's ports.
        ASSERT_TRUE(devices_.isValid());
        comm::SetDeviceFolder(devices_.path().toStdString());
        Application::ResetTerminated();
        interfaceDialogRuns_ = 0;
        TCommDialog::ExecuteHook = [this](TCommDialog& d) {
            // A start-up that asks again and again would never end: fail loudly instead.
            if (++interfaceDialogRuns_ > kMaxInterfaceDialogRuns)
                FailOnInterfaceDialog("the interface dialog was shown " + std::to_string(interfaceDialogRuns_) +
                                      " times");
            return AnswerInterfaceDialog(d);
        };
        CreateForms();
    }
    void TearDown() override
    {
        TCommDialog::ExecuteHook = nullptr;
        if (HasFailure() && !boxes_.Texts().isEmpty())
            std::cerr << "Messages shown during the test:\n  " << boxes_.Texts().join("\n  ").toStdString() << "\n";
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
        comm::SetDeviceFolder("/dev");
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

    // The interface dialog, modal, offscreen: nobody would answer it. A test that expects it
    // answers it here; anywhere else it fails the test at once, saying what the start-up or the
    // command had been told about the port.
    virtual int AnswerInterfaceDialog(TCommDialog&)
    {
        FailOnInterfaceDialog("the interface dialog was opened with no answer scripted");
        return mrCancel;
    }
    [[noreturn]] void FailOnInterfaceDialog(const std::string& what)
    {
        const std::string port = FormComPort->PortName();
        const std::string holder = comm::HolderOf(comm::DevicePath(port));
        ADD_FAILURE() << what << "; port " << port << (holder.empty() ? "" : ", held by " + holder)
                      << "; messages: " << boxes_.Texts().join(" | ").toStdString();
        throw std::runtime_error(what);
    }

    static constexpr int kMaxInterfaceDialogRuns = 10;
    int interfaceDialogRuns_ = 0;
    QTemporaryDir config_;
    QTemporaryDir devices_;
    Dialogs::ScriptedResponder boxes_;
};
