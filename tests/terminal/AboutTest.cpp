// The about boxes: labels from the program's version block, the picture leading to the second
// box, and the three links.
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/sys/Opener.h"
#include "terminal/About.h"
#include "terminal/Aboutjov.h"
#include <QTimer>

#include "sys/VersionTable.h"

TEST(AboutBoxes, LabelsComeFromTheVersionBlock)
{
    TJovAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About this marvelous program");
    EXPECT_EQ(box.Label1->text(), "Veltrum");
    // Label6 is the product version and the file version joined by two spaces, pasted together at
    // compile time from the version table's macros.
    EXPECT_EQ(box.Label6->text(), QStringLiteral(VELTRUM_PRODUCT_VERSION "  " VELTRUM_FILE_VERSION));
    EXPECT_EQ(box.Label2->text(), "Terminal für Feldgeräte");
    EXPECT_EQ(box.Label5->text(), "Copyright © 2026 Jov");
    EXPECT_EQ(box.Label3->text(), "written by");
    EXPECT_TRUE(box.Label1->font().bold() && box.Label1->font().italic());
    EXPECT_EQ(box.Image1->toolTip(), "Click on me to see more about Jov");
    EXPECT_EQ(box.URLButton1->text(), "Send me a mail");
}

TEST(AboutBoxes, PictureShowsTheSecondBoxAndTheLinksOpen)
{
    std::vector<QString> opened;
    // Links are recorded instead of opened; returning true reports each open as done, and the
    // empty handler at the end removes the hook.
    Opener::SetHandler([&](const QUrl& u) {
        opened.push_back(u.toString());
        return true;
    });
    TAboutJovBox more;
    // The picture's click shows the box this global points to, so it is cleared before `more` goes
    // out of scope.
    AboutJovBox = &more;
    TJovAboutBox box;
    bool secondShown = false;
    // Both timers fire inside box.exec(): first the picture is clicked, then 50 ms later the
    // second box is checked and closed.
    QTimer::singleShot(0, &box, [&] {
        QTest::mouseClick(box.Image1, Qt::LeftButton);
    });
    QTimer::singleShot(50, &more, [&] {
        secondShown = more.isVisible();
        EXPECT_EQ(more.windowTitle(), "More about Jov");
        QTest::mouseClick(more.URLLabel1, Qt::LeftButton);
        QTest::mouseClick(more.URLLabel2, Qt::LeftButton);
        more.done(0);
        // Queued after the second box closes, so exec returns 5, a result no button of the box
        // gives.
        QTimer::singleShot(0, &box, [&] { box.done(5); });
    });
    EXPECT_EQ(box.exec(), 5);
    EXPECT_TRUE(secondShown);
    QTest::mouseClick(box.URLButton1, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "http://www.jov.de");
    EXPECT_EQ(opened[1], "mailto:info@jov.de");
    EXPECT_EQ(opened[2], "mailto:info@jov.de");
    QTimer::singleShot(0, &box, [&] { box.BitBtn1->click(); });
    EXPECT_EQ(box.exec(), 1);
    AboutJovBox = nullptr;
    Opener::SetHandler({});
}
