// The link label and the link button, driven with the mouse, the desktop's opener replaced.
#include <QApplication>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "components/URLButton.h"
#include "components/URLLabel.h"
#include "platform/sys/Opener.h"

namespace {

// Fixture that swaps the desktop opener for a handler that only records each target as text, so a
// click never reaches the desktop and `opened` shows, in order, every address the controls asked
// for.
class URLControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        Opener::SetHandler([this](const QUrl& u) {
            opened.push_back(u.toString().toStdString());
            return false; // nothing can be opened: no message may follow
        });
    }
    // An empty handler goes back in, so the lambda that captured this fixture cannot be called
    // after the fixture is gone.
    void TearDown() override { Opener::SetHandler({}); }
    std::vector<std::string> opened;
};

} // namespace

TEST_F(URLControls, LabelOpensItsLinkAndTurnsPurple)
{
    const struct {
        tLink link;
        const char* target;
    } cases[] = {{tLink::linkHTTP, "http://www.example.org/x"}, {tLink::linkMail, "mailto:someone@example.org"}};
    for (const auto& c : cases) {
        opened.clear();
        TURLLabel label;
        label.resize(120, 20);
        label.Link = c.link;
        label.URL = c.link == tLink::linkMail ? "someone@example.org" : "www.example.org/x";
        int clicks = 0;
        label.OnClick = [&] { ++clicks; };
        EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_TRUE(label.font().underline());
        // A right click opens nothing, so the log is still empty before the left clicks.
        QTest::mouseClick(&label, Qt::RightButton);
        EXPECT_TRUE(opened.empty());
        // Each of the two left clicks opens the target once and runs OnClick once, and a clicked
        // label turns from blue to purple.
        QTest::mouseClick(&label, Qt::LeftButton);
        QTest::mouseClick(&label, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<std::string>(2, c.target));
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(128, 0, 128));
    }
}

// The default button is 150 by 25 with its stock caption. Hovering swaps in the address, a green
// colour and the URLStyleUp style, and leaving restores the caption, colour and style set before.
TEST_F(URLControls, ButtonShowsItsAddressWhileHovered)
{
    TURLButton b;
    EXPECT_EQ(b.size(), QSize(150, 25));
    EXPECT_EQ(b.text(), "Send me a mail");
    b.URL = "someone@example.org";
    b.setText("Mail");
    b.SetFontColor(QColor(1, 2, 3));
    b.SetFontStyle(fsItalic);
    b.URLStyleUp = fsBold | fsUnderline;
    b.CMMouseEnter();
    EXPECT_EQ(b.text(), "someone@example.org");
    EXPECT_EQ(b.FontColor(), QColor(0, 128, 0));
    EXPECT_EQ(b.FontStyle(), fsBold | fsUnderline);
    b.CMMouseLeave();
    EXPECT_EQ(b.text(), "Mail");
    EXPECT_EQ(b.FontColor(), QColor(1, 2, 3));
    EXPECT_EQ(b.FontStyle(), unsigned(fsItalic));
}

TEST_F(URLControls, EveryMouseButtonOpensOnceAndClicksOnce)
{
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        opened.clear();
        TURLButton b;
        b.Link = TLink::linkHTTP;
        b.URL = "www.example.org";
        int clicks = 0;
        QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
        QTest::mousePress(&b, button);
        EXPECT_EQ(opened, std::vector<std::string>({"http://www.example.org"})) << button;
        QTest::mouseRelease(&b, button);
        EXPECT_EQ(opened.size(), 1u) << button;
        EXPECT_EQ(clicks, 1) << button;
    }
}
