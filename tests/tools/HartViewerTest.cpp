// Where the frame viewer opens: beside the HART window so that its frame list stays in view,
// and whole on the screen the HART window is on. Runs on two offscreen screens (two-screens.json):
// a wide one and, to its right, a small one.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "tools/Formhart.h"
#include "tools/Formhartinhalt.h"

namespace {

int64_t Area(const QRect& r) { return r.isEmpty() ? 0 : int64_t(r.width()) * r.height(); }

TEST(HartViewerPlace, BesideTheWindowOrCoveringTheLeastOfTheList)
{
    // A HART window of 600 x 450 with its list at (10, 40) inside it, 560 x 260; a viewer of
    // 590 x 470.
    const QSize viewer(590, 470);
    auto window = [](int x, int y) { return QRect(x, y, 600, 450); };
    auto list = [](int x, int y) { return QRect(x + 10, y + 40, 560, 260); };
    struct Case {
        const char* what;
        QRect available;
        QPoint at; // the HART window's corner
        QPoint expected;
    } cases[] = {
        {"room on the right", {0, 0, 1920, 1080}, {100, 100}, {700, 100}},
        {"at the right edge it goes left", {0, 0, 1920, 1080}, {1300, 100}, {710, 100}},
        {"near the bottom it slides up to stay whole", {0, 40, 1920, 1040}, {100, 700}, {700, 610}},
        {"on a second screen it stays there", {1920, 0, 1920, 1080}, {1920 + 1300, 0}, {1920 + 710, 0}},
        // No place leaves the list free: right of the list, slid onto the screen, covers
        // 460 x 260 of it and less of the window than right of the window; below it would
        // cover 560 x 245.
        {"a small screen", {0, 0, 800, 600}, {100, 75}, {210, 115}},
        {"a screen smaller than the viewer keeps its corner on it", {0, 0, 500, 400}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint p = ViewerPosition(c.available, window(c.at.x(), c.at.y()), list(c.at.x(), c.at.y()), viewer);
        EXPECT_EQ(p, c.expected);
    }
}

class HartViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test runs on the two screens of two-screens.json";
        HARTinhalt = &viewer_;
        form_.AddListLine("86 9A2B3C4D5E 01 07 0000 2741A00000 5C");
    }
    void TearDown() override
    {
        viewer_.close();
        form_.close();
        HARTinhalt = nullptr;
    }
    // Shows the HART window with its corner at `at` and clicks its frame line.
    void OpenViewerFrom(QPoint at)
    {
        viewer_.close();
        form_.move(at);
        form_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_)) << "the HART window shown";
        QListWidgetItem* item = form_.lstHART->item(0);
        QTest::mouseClick(form_.lstHART->viewport(), Qt::LeftButton, {}, form_.lstHART->visualItemRect(item).center());
        ASSERT_TRUE(viewer_.isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer_)) << "the viewer shown";
    }
    QRect ListRect() const { return {form_.lstHART->mapToGlobal(QPoint(0, 0)), form_.lstHART->size()}; }

    THARTform form_;
    THARTinhalt viewer_;
};

TEST_F(HartViewerWindowTest, OpensBesideTheListWholeOnTheScreen)
{
    const QScreen* wide = QGuiApplication::screenAt(QPoint(0, 0));
    const QScreen* small = QGuiApplication::screenAt(QPoint(1920, 0));
    ASSERT_TRUE(wide && small && wide != small);

    // On the wide screen the HART window stays wholly in view, near the left or the right edge.
    for (QPoint at : {QPoint(100, 100), QPoint(wide->availableGeometry().right() - 650, 300)}) {
        OpenViewerFrom(at);
        const QRect v = viewer_.frameGeometry();
        EXPECT_TRUE(wide->availableGeometry().contains(v)) << v.x() << "," << v.y();
        EXPECT_FALSE(v.intersects(form_.frameGeometry())) << v.x() << "," << v.y();
    }

    // On the small screen no place leaves all of the list free: the viewer stays on that
    // screen, whole, and leaves part of the list in view.
    const QRect s = small->availableGeometry();
    OpenViewerFrom(s.topLeft() + QPoint((s.width() - form_.frameGeometry().width()) / 2, 20));
    const QRect v = viewer_.frameGeometry();
    EXPECT_TRUE(s.contains(v)) << v.x() << "," << v.y();
    EXPECT_LT(Area(v & ListRect()), Area(ListRect()));

    // A viewer already open stays where it is when another line is clicked.
    viewer_.move(s.topLeft());
    const QPoint kept = viewer_.pos();
    QListWidgetItem* item = form_.lstHART->item(0);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(form_.lstHART->viewport(), Qt::LeftButton, {}, form_.lstHART->visualItemRect(item).center());
    EXPECT_EQ(viewer_.pos(), kept);
}

} // namespace
