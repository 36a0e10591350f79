#pragma once
// An open master screen as other screens and jobs reach it through the shell's
// "Loaded" marks (RefreshLoadedScreen): it counts each reload by the method's
// name. A test that includes it lists this header among its sources for moc.
#include <QStringList>
#include <QWidget>

namespace zq::test {

class ScreenStandIn : public QWidget
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void ShowEmpList() { calls << QStringLiteral("ShowEmpList"); }
    Q_INVOKABLE void ShowEmpUserList() { calls << QStringLiteral("ShowEmpUserList"); }
    Q_INVOKABLE void ShowuserList() { calls << QStringLiteral("ShowuserList"); }
    Q_INVOKABLE void EmpRefresh() { calls << QStringLiteral("EmpRefresh"); }
    Q_INVOKABLE void ShowgateList() { calls << QStringLiteral("ShowgateList"); }
    Q_INVOKABLE void ShowGateUserList() { calls << QStringLiteral("ShowGateUserList"); }
};

} // namespace zq::test
