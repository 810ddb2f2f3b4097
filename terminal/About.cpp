#include "terminal/About.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/gui/Text.h"
#include "terminal/Aboutjov.h"

TJovAboutBox* JovAboutBox = nullptr;

// Draws a size by size square: a navy background, a yellow disc inset by a tenth on every side,
// and bold centred text a third of size high. For size 80 the disc starts at 8,8 with diameter 64,
// and the font is 26 pixels (80/3 in integer division).
QPixmap MakerPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(QColor(0, 0, 128));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(size / 3);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Jov"));
    return pm;
}

namespace {
// The panel is a child of parent, so Qt deletes it with the parent; the rectangle is in the
// parent's coordinates.
QFrame* MakePanel(QWidget* parent, const QRect& r)
{
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(r);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const QRect& r, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    label->setGeometry(r);
    label->setAlignment(align);
    return label;
}
} // namespace

TJovAboutBox::TJovAboutBox(QWidget* parent) : TForm(QStringLiteral("About this marvelous program"), parent)
{
    setFont(QFont(QStringLiteral("Arial"), 8));
    setFixedSize(330, 250);

    Panel1 = MakePanel(this, QRect(8, 8, 314, 92));
    Label6 = MakeLabel(Panel1, QRect(4, 6, 306, 16), Qt::AlignCenter);
    Label1 = MakeLabel(Panel1, QRect(4, 24, 306, 20), Qt::AlignCenter);
    QFont title(QStringLiteral("Arial"), 10);
    title.setBold(true);
    title.setItalic(true);
    Label1->setFont(title);
    Label3 = MakeLabel(Panel1, QRect(4, 48, 306, 16), Qt::AlignCenter);
    Label3->setText(QStringLiteral("written by"));
    Label4 = MakeLabel(Panel1, QRect(4, 66, 306, 16), Qt::AlignCenter);
    Label4->setText(QStringLiteral("Jov, Ingenieurbüro für Feldgeräte"));

    Panel2 = MakePanel(this, QRect(8, 106, 84, 84));
    Image1 = new QLabel(Panel2);
    Image1->setGeometry(2, 2, 80, 80);
    Image1->setPixmap(MakerPicture(80));
    Image1->setToolTip(QStringLiteral("Click on me to see more about Jov"));
    Image1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so clicks on the picture are seen only through this filter.
    Image1->installEventFilter(this);

    Panel3 = MakePanel(this, QRect(100, 106, 222, 84));
    Label2 = MakeLabel(Panel3, QRect(4, 8, 212, 32), Qt::AlignRight | Qt::AlignTop);
    Label2->setWordWrap(true);
    Label5 = MakeLabel(Panel3, QRect(4, 56, 212, 16), Qt::AlignRight | Qt::AlignVCenter);

    URLButton1 = new TURLButton(this);
    URLButton1->setGeometry(8, 206, 150, 25);
    URLButton1->URL = QStringLiteral("info@jov.de");
    URLButton1->Link = TLink::linkMAIL;
    URLButton1->URLColorUp = QColor(0, 128, 0);
    URLButton1->URLStyleUp = 0;
    URLButton1->setText(QStringLiteral("Send me a mail"));
    URLButton1->SetFontColor(QColor(0, 128, 0));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setGeometry(247, 206, 75, 25);
    BitBtn1->setDefault(true);
    // Closes the modal box with result 1.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });

    // Created without a parent and owned by the unique_ptr, so it is freed with the box.
    VersInfo1 = std::make_unique<TVersInfo>(nullptr);
    Label1->setText(Text::FromCp1252(VersInfo1->InternalName()));
    Label5->setText(Text::FromCp1252(VersInfo1->LegalCopyright()));
    Label6->setText(Text::FromCp1252(VersInfo1->ProductVersion() + "  " + VersInfo1->FileVersion()));
    Label2->setText(Text::FromCp1252(VersInfo1->Comments()));
}

TJovAboutBox::~TJovAboutBox() = default;

void TJovAboutBox::Image1Click()
{
    // If the second box was never created, the click does nothing.
    if (AboutJovBox != nullptr)
        AboutJovBox->exec();
}

bool TJovAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only the left button's release counts; presses and other buttons go on to the base filter.
    // The static_cast is sound only because the event type was checked first.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Guarded([this] { Image1Click(); });
        // Returning true consumes the release so the label does not handle it as well.
        return true;
    }
    return TForm::eventFilter(watched, event);
}
