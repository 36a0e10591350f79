/*
 * Builds a small modal dialog with the program's icon, the application title and a version text.
 * The short constructor looks up the running program's version and hands it to the other one,
 * which creates and lays out the controls. VersionText is static, so the text can be made without
 * a dialog.
 */
#include "manager/shell/frmabout.h"

#include "platform/ui/captionfit.h"
#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

frmAbout::frmAbout(QWidget *parent)
    : frmAbout(zq::ownVersion(), parent)
{
}

frmAbout::frmAbout(const std::optional<zq::FileVersion> &version, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    const QString title = zq::appTitle();
    setWindowTitle(title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
    setModal(true);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    QIcon icon = QApplication::windowIcon();
    // A program that set no window icon has a null one, which would leave the picture empty; the
    // style's computer icon takes its place.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    picIcon->setPixmap(icon.pixmap(32, 32));

    lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblVersion = new QLabel(VersionText(version), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(cmdOK, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    zq::ui::fitCaption(this);
}

QString frmAbout::VersionText(const std::optional<zq::FileVersion> &version)
{
    // The file version words are major, minor, build, revision; the dialog
    // shows major.minor.revision, as the program's own version numbers.
    const zq::FileVersion v = version.value_or(zq::FileVersion{});
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3").arg(v.words[0]).arg(v.words[1]).arg(v.words[3]);
}
