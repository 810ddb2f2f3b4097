/*
 * Builds the second about box at fixed pixel positions: a bold heading and a wrapped description
 * on the right, the same drawn maker picture inside a boxed frame on the left, and two link labels
 * below for the home page and mail. It only lays out widgets and connects no handlers of its own.
 */
#include "terminal/Aboutjov.h"

#include <QFrame>

#include "terminal/About.h"

TAboutJovBox* AboutJovBox = nullptr;

TAboutJovBox::TAboutJovBox(QWidget* parent) : TForm(QStringLiteral("More about Jov"), parent)
{
    setFont(QFont(QStringLiteral("Arial"), 8));
    setFixedSize(330, 200);

    Heading = new QLabel(QStringLiteral("Jov"), this);
    QFont bold(QStringLiteral("Arial"), 10);
    bold.setBold(true);
    Heading->setFont(bold);
    Heading->setGeometry(110, 10, 210, 20);

    TextLines = new QLabel(this);
    TextLines->setGeometry(110, 36, 210, 60);
    TextLines->setWordWrap(true);
    // The explicit line breaks split the text into three lines, and word wrap keeps each one
    // within the 210 pixel width.
    TextLines->setText(QStringLiteral("Werkzeuge für die Inbetriebnahme und den Service\n"
                                      "von Feldgeräten an seriellen Leitungen\n"
                                      "und TCP-Verbindungen."));

    // The 88 pixel frame leaves a 4 pixel margin around the 80 pixel picture placed at 4,4.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(10, 10, 88, 88);
    Picture = new QLabel(frame);
    Picture->setGeometry(4, 4, 80, 80);
    Picture->setPixmap(MakerPicture(80));

    URLLabel1 = new TURLLabel(this);
    URLLabel1->setGeometry(110, 120, 210, 18);
    URLLabel1->URL = QStringLiteral("www.jov.de");
    URLLabel1->Link = tLink::linkHTTP;
    URLLabel1->setText(QStringLiteral("Visit our homepage"));

    URLLabel2 = new TURLLabel(this);
    URLLabel2->setGeometry(110, 144, 210, 18);
    URLLabel2->URL = QStringLiteral("info@jov.de");
    URLLabel2->Link = tLink::linkMail;
    URLLabel2->setText(QStringLiteral("Send us an e-mail"));
}
