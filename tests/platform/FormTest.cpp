/*
 * A handler connected through ConnectGuarded runs on each click. When it throws an Exception, its
 * text goes to a message box, while Abort() ends it silently.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"

namespace {

TEST(FormTest, HandlersRunThroughTheGuard)
{
    TForm form(QStringLiteral("Test"));
    EXPECT_EQ(form.Caption(), "Test");
    auto* button = new QPushButton(&form);
    int step = 0;
    ConnectGuarded(button, &QPushButton::clicked, &form, [&] {
        ++step;
        if (step == 1)
            throw Exception("Datei nicht gefunden");
        if (step == 2)
            Abort();
    });
    Dialogs::ScriptedResponder boxes;
    button->click(); // shown
    button->click(); // silent
    button->click(); // fine
    EXPECT_EQ(step, 3);
    EXPECT_EQ(boxes.Texts(), QStringList{"Datei nicht gefunden"});
}

} // namespace
