#pragma once
// Opens a dialog of the log area as its menu item does (the hooks the area
// registers) and hands the shown dialog to `look`; Esc then closes it, as
// "閉じる" does. False when the area registers no such dialog.
#include "manager/logs/logshooks.h"
#include "manager/shell/shellhooks.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

namespace zq::test {

inline bool openFromMenu(int dialog, const std::function<void(QDialog *)> &look)
{
    zq::shell::ShellHooks hooks;
    RegisterLogsHooks(hooks);
    if (!hooks.dialogs[dialog])
        return false;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<QDialog *>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            look(dlg);
            QTest::keyClick(dlg, Qt::Key_Escape);
        }
    });
    hooks.dialogs[dialog](nullptr);
    return true;
}

} // namespace zq::test
