#pragma once
// The version dialog opened from the main menu item "バージョン": the
// application title, the program's icon and its version from the version note
// that the build embeds in the program file.
#include "platform/versionnote.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // The version of the running program.
    explicit frmAbout(QWidget *parent = nullptr);
    // A given version (none: the file carries no version note).
    frmAbout(const std::optional<zq::FileVersion> &version, QWidget *parent = nullptr);

    // "ﾊﾞｰｼﾞｮﾝ " + major.minor.revision as plain decimals (2.2.0.10 → "ﾊﾞｰｼﾞｮﾝ 2.2.10").
    static QString VersionText(const std::optional<zq::FileVersion> &version);

private:
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *picIcon = nullptr;
    QPushButton *cmdOK = nullptr;
};
