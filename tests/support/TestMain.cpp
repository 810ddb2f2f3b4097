// Test main: a QApplication on the offscreen platform with the program's font and German dialog
// texts, and the hand-over queue bound to it.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/gui/Handover.h"
#include "platform/gui/Look.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Look::Apply();
    Handover::Init();
    return RUN_ALL_TESTS();
}
