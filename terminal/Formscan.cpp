/*
 * Shows the search window while ScanComPorts probes every port, then closes it and hands back the
 * list.
 */
#include "terminal/Formscan.h"

#include <QLabel>
#include <QVBoxLayout>

#include "engine/Routines.h"
#include "platform/gui/Delay.h"

TFormSearch* FormSearch = nullptr;

TFormSearch::TFormSearch(QWidget* parent) : TForm(QStringLiteral("FormSearch"), parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    lbSearch = new QLabel(QStringLiteral("Schnittstellen werden gesucht ..."), this);
    lbSearch->setObjectName(QStringLiteral("lbSearch"));
    lbSearch->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lbSearch->setMargin(12);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(lbSearch);
}

std::vector<std::string> TFormSearch::Scan(QWidget* over, const TPortProbe& probe)
{
    // With a null `over` the window opens where it last was.
    if (over)
        move(over->x(), over->y());
    show();
    // The short delay lets the window paint before the probe loop, which serves no events.
    DelayMs(10);
    std::vector<std::string> list = ScanComPorts(probe);
    close();
    return list;
}
