/*
 * Small factories for the widgets that the forms share. Widgets get the given parent, which then
 * owns them, and the named ones carry their name as objectName so that they can be found by it.
 * The two row builders at the end return a layout that has no parent yet: the caller must add it
 * to its own layout, or nothing places the widgets or frees the layout.
 */
#include "manager/shell/formcontrols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace zq::shell {

QLineEdit *textBox(const char *name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Zero or less leaves QLineEdit's own default limit; passing 0 on would allow no text at all.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QLineEdit *hiddenBox(const char *name, QWidget *parent)
{
    QLineEdit *e = textBox(name, 0, parent);
    // An explicit hide() lasts when the parent is shown; the box still holds its text.
    e->hide();
    return e;
}

QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // With a buddy, a mnemonic in the caption moves the focus to that widget.
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // font() gives a const reference, so a copy is changed and set back; family and size stay as
    // they were.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog push buttons are auto-default, and Enter in a text box could press one,
    // such as the delete button.
    b->setAutoDefault(false);
    return b;
}

QRadioButton *option(const char *name, int index, const QString &text, QWidget *parent)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // A dynamic property, by which code handling a group of options can tell which one it has.
    b->setProperty("Index", index);
    return b;
}

QCheckBox *checkBox(const char *name, int index, const QString &text, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // A negative index means the box belongs to no group; the property is then left unset and
    // reads back as an invalid QVariant.
    if (index >= 0)
        b->setProperty("Index", index);
    return b;
}

RecordButtons recordButtons(QWidget *parent)
{
    // The values go in by position, so their order must match the struct's members.
    RecordButtons b{button("cmdSearch", QStringLiteral("検索"), parent), button("cmdDelete", QStringLiteral("削除"), parent),
                    button("cmdUpdate", QStringLiteral("更新"), parent), button("cmdRegist", QStringLiteral("登録"), parent),
                    new QHBoxLayout};
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    b.layout->addStretch(1);
    for (QPushButton *each : {b.cmdSearch, b.cmdDelete, b.cmdUpdate, b.cmdRegist})
        b.layout->addWidget(each);
    return b;
}

DateLabels dateLabels(QWidget *parent)
{
    DateLabels d{new QLabel(parent), new QLabel(parent), new QHBoxLayout};
    d.lblRegistDT->setObjectName(QStringLiteral("lblRegistDT"));
    d.lblRefixDT->setObjectName(QStringLiteral("lblRefixDT"));
    d.layout->addWidget(caption(QStringLiteral("登録日："), nullptr, parent));
    d.layout->addWidget(d.lblRegistDT);
    d.layout->addSpacing(24);
    d.layout->addWidget(caption(QStringLiteral("最終更新日："), nullptr, parent));
    d.layout->addWidget(d.lblRefixDT);
    // Here the stretch comes last, so the captions and dates stay together on the left.
    d.layout->addStretch(1);
    return d;
}

} // namespace zq::shell
