#include "terminal/Formeditcontrolu.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/gui/Dialogs.h"

TFormEditControl* FormEditControl = nullptr;

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TFormEditControl::TFormEditControl(QWidget* parent) : TForm(QStringLiteral("Editzeile"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Darstellung"), this), "GroupBox1");
    rbASCII = Named(new QRadioButton(QStringLiteral("ASCII"), GroupBox1), "rbASCII");
    rbHEX = Named(new QRadioButton(QStringLiteral("HEX"), GroupBox1), "rbHEX");
    rbASCII->setChecked(true);
    auto* look = new QVBoxLayout(GroupBox1);
    look->addWidget(rbASCII);
    look->addWidget(rbHEX);

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Editzeile"), this), "GroupBox2");
    Button1 = Named(new QPushButton(QStringLiteral("löschen"), GroupBox2), "Button1");
    auto* line = new QVBoxLayout(GroupBox2);
    line->addWidget(Button1);

    Button2 = Named(new QPushButton(QStringLiteral("Abbruch"), this), "Button2");

    // Only the user's clicks close the dialog; the main window ticks the choices in code.
    QObject::connect(rbASCII, &QRadioButton::clicked, this, [this] { rbASCIIClick(); });
    QObject::connect(rbHEX, &QRadioButton::clicked, this, [this] { rbHEXClick(); });
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* groups = new QHBoxLayout;
    groups->addWidget(GroupBox1);
    groups->addWidget(GroupBox2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(Button2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setResult(mrNone);
}
