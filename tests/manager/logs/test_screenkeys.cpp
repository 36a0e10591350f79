// The import, export and log screens and the automatic log settings as the
// person goes through them with Tab, with the set-up every window program
// makes at its start: Tab goes round each in the order of its layout, and the
// import screens reach their item boxes before the file and the buttons.
#include "manager/logs/frmik_export.h"
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "manager/logs/frmik_importuser.h"
#include "manager/logs/frmlistmix.h"
#include "manager/logs/frmst_autolog.h"
#include "platform/clock.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/personinput.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/platform/personactions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

std::unique_ptr<QWidget> makeScreen(const QString &name)
{
    if (name == QLatin1String("user import"))
        return std::make_unique<frmIK_ImportUser>();
    if (name == QLatin1String("department import"))
        return std::make_unique<frmIK_ImportEmp>();
    if (name == QLatin1String("gate import"))
        return std::make_unique<frmIK_ImportGate>();
    if (name == QLatin1String("user export"))
        return std::make_unique<frmIK_Export>(frmIK_Export::Kind::Users);
    if (name == QLatin1String("automatic log file"))
        return std::make_unique<frmST_AutoLog>();
    return std::make_unique<frmListMix>();
}

// The first control the person reaches: the first of the layout that takes Tab.
QWidget *firstControl(QWidget *w)
{
    for (QWidget *c : zq::ui::LayoutFocusOrder(w)) {
        if (c->isEnabled() && c->isVisible() && (c->focusPolicy() & Qt::TabFocus))
            return c;
    }
    return nullptr;
}

} // namespace

class TestScreenKeys : public QObject
{
    Q_OBJECT
    zq::test::ManagerDb m_db;

private slots:
    void initTestCase()
    {
        zq::ui::installPersonInput(*qApp);
        const QString err = m_db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::setClockOverride([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 30)); });
        zq::setMsgHandler([](const zq::MsgRequest &) { return zq::MsgResult::Ok; });
    }
    void cleanupTestCase()
    {
        zq::setMsgHandler({});
        zq::setClockOverride({});
    }

    void tabGoesRoundInLayoutOrder_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *s : {"user import", "department import", "gate import", "user export",
                              "automatic log file", "log list"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void tabGoesRoundInLayoutOrder()
    {
        QFETCH(QString, screen);
        std::unique_ptr<QWidget> w = makeScreen(screen);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QWidget *first = firstControl(w.get());
        QVERIFY(first);
        const QList<QWidget *> reached = zq::test::TabRound(w.get(), first);
        QVERIFY(reached.size() > 1);
        const QString disorder = zq::test::OutOfLayoutOrder(w.get(), reached);
        QVERIFY2(disorder.isEmpty(), qPrintable(disorder));
        QCOMPARE(QApplication::focusWidget(), first);

        // An import screen: every usable item box, then the file, then the buttons.
        auto *import = qobject_cast<frmIK_Import *>(w.get());
        if (!import)
            return;
        const qsizetype file = reached.indexOf(import->txtImportFName());
        QVERIFY(file > 0);
        QVERIFY(reached.indexOf(import->cmdFileSearch()) > file);
        QVERIFY(reached.indexOf(import->cmdClose()) > file);
        for (QCheckBox *box : w->findChildren<QCheckBox *>()) {
            if (box->isEnabled()) {
                const qsizetype at = reached.indexOf(box);
                QVERIFY2(at >= 0 && at < file, qPrintable(box->objectName()));
            }
        }
    }

    // The user import's department row: "部署", then the automatic
    // registration beside it, then the id and the name below.
    void userImportDepartmentRowInReadingOrder()
    {
        frmIK_ImportUser w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QList<QWidget *> reached = zq::test::TabRound(&w, w.optId(0));
        QStringList names;
        for (QWidget *c : reached) {
            if (c->objectName().startsWith(QLatin1String("chbEmp")) || c->objectName() == QLatin1String("chbAutoEmpId"))
                names << c->objectName();
        }
        QCOMPARE(names, (QStringList{"chbEmp", "chbAutoEmpId", "chbEmpId", "chbEmpName"}));
    }
};

QTEST_MAIN(TestScreenKeys)
#include "test_screenkeys.moc"
