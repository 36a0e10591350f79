// The manager's dialogs and screens as the person goes through them with Tab,
// with the set-up every window program makes at its start: Tab goes round each
// in the order of its layout and comes back to where it began; the import
// screens reach their item boxes before the file and the buttons.
#include "manager/gates/frmgateerror.h"
#include "manager/gates/frmik_gtime.h"
#include "manager/gates/frmik_guser.h"
#include "manager/logs/frmik_export.h"
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "manager/logs/frmik_importuser.h"
#include "manager/logs/frmlistmix.h"
#include "manager/logs/frmst_autolog.h"
#include "manager/operation/frmst_daymainte.h"
#include "manager/shell/frmabout.h"
#include "manager/shell/public.h"
#include "manager/users/pickers/frmassist.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/personinput.h"
#include "tests/manager/operation/managerdb.h"
#include "tests/manager/shell/shelltestutil.h"
#include "tests/platform/personactions.h"
#include "tests/platform/progresswait.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Gives each window class a plain function of one signature, so they all fit in the table below.
// It works only for classes that can be built without arguments.
template <typename Window>
std::unique_ptr<QWidget> make()
{
    return std::make_unique<Window>();
}

// Written out because this constructor needs to know which kind of export to show.
std::unique_ptr<QWidget> makeUserExport()
{
    return std::make_unique<frmIK_Export>(frmIK_Export::Kind::Users);
}

// The gate id is set before the window is handed out, so it is in place when the window is shown.
std::unique_ptr<QWidget> makeGateError()
{
    auto error = std::make_unique<frmGateError>();
    error->m_strGateId = QStringLiteral("00001");
    return error;
}

// One data row is made from each entry. A further window needs only a line here, or a maker of its
// own if it takes arguments or values first.
const struct
{
    const char *name;
    std::unique_ptr<QWidget> (*make)();
} kWindows[] = {
    {"user import", make<frmIK_ImportUser>},
    {"department import", make<frmIK_ImportEmp>},
    {"gate import", make<frmIK_ImportGate>},
    {"user export", makeUserExport},
    {"automatic log file", make<frmST_AutoLog>},
    {"log list", make<frmListMix>},
    {"daily maintenance settings", make<frmST_DayMainte>},
    {"version", make<frmAbout>},
    {"gate clocks", make<frmIK_GTime>},
    {"gate users", make<frmIK_GUser>},
    {"gate error", makeGateError},
};

} // namespace

// All tests share one database and one set-up, made once in initTestCase. Each builds a window,
// lets CheckTabRound walk through it with Tab and then examines the list of controls in the order
// they were reached.
class TestWindowKeys : public QObject
{
    Q_OBJECT
    zq::test::ManagerDb m_db;
    // Collected over the whole run and not cleared between tests, so a message box in one test
    // also fails the later tests that expect an empty list.
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        // Both folder changes come before InitCommonObjects, so that the set-up cannot touch the
        // settings of the person running the tests.
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        // Installed on the application, not on one window, so it applies to every window the tests
        // create.
        zq::ui::installPersonInput(*qApp);
        InitCommonObjects();
        const QString err = m_db.open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_db.addGate(QStringLiteral("00001"), QStringLiteral("127.0.0.2"), QStringLiteral("3001"), 1);
        zq::setClockOverride([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 30)); });
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            // Answers Cancel so that an unexpected box cannot hang the run; the recorded text then
            // makes the test fail.
            m_messages << r.text;
            return zq::MsgResult::Cancel;
        });
    }
    void cleanupTestCase()
    {
        // The handler captures this and would otherwise stay installed after the test object is
        // gone.
        zq::setMsgHandler({});
        zq::setClockOverride({});
        TermCommonObjects();
    }

    void tabGoesRoundInLayoutOrder_data()
    {
        QTest::addColumn<int>("window");
        // Passes the index instead of the entry, because a test data column needs a type known to
        // Qt's meta-type system.
        for (int i = 0; i < int(std::size(kWindows)); ++i)
            QTest::newRow(kWindows[i].name) << i;
    }
    void tabGoesRoundInLayoutOrder()
    {
        QFETCH(int, window);
        std::unique_ptr<QWidget> w = kWindows[window].make();
        QList<QWidget *> reached;
        // The returned text says what went wrong and is empty on success; the controls are handed
        // back through the second argument.
        const QString why = zq::test::CheckTabRound(w.get(), &reached);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(m_messages, QStringList());

        // An import screen: every usable item box, then the file, then the buttons.
        auto *import = qobject_cast<frmIK_Import *>(w.get());
        // The cast gives null for every window that is not an import screen, and for those the
        // round alone is the test.
        if (!import)
            return;
        // indexOf gives -1 for a control that Tab never reached, so "> 0" demands both that the
        // file box is reached and that something comes before it. The two button checks below
        // reject -1 in the same way.
        const qsizetype file = reached.indexOf(import->txtImportFName());
        QVERIFY(file > 0);
        QVERIFY(reached.indexOf(import->cmdFileSearch()) > file);
        QVERIFY(reached.indexOf(import->cmdClose()) > file);
        for (QCheckBox *box : w->findChildren<QCheckBox *>()) {
            // A disabled box cannot take the focus, so it is left out. For an enabled one, "at >=
            // 0" catches a box that Tab missed; without it, -1 would pass as being before the
            // file.
            if (box->isEnabled()) {
                const qsizetype at = reached.indexOf(box);
                QVERIFY2(at >= 0 && at < file, qPrintable(box->objectName()));
            }
        }
    }

    // The four pickers, each through its list to the buttons below.
    void pickersGoRoundInLayoutOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("department") << int(zq::pickers::PickerKind::Department);
        QTest::newRow("user") << int(zq::pickers::PickerKind::User);
        QTest::newRow("department member") << int(zq::pickers::PickerKind::DepartmentMember);
        QTest::newRow("gate") << int(zq::pickers::PickerKind::Gate);
    }
    void pickersGoRoundInLayoutOrder()
    {
        QFETCH(int, kind);
        zq::pickers::Picker picker{zq::pickers::PickerKind(kind)};
        // Set for every kind and before Load, so the id is already there when the window is built.
        picker.g_EmpId = QStringLiteral("00001");
        // A QPointer because the picker manages the window's life: it turns null if the window is
        // deleted and does not delete it itself.
        QPointer<zq::pickers::frmAssist> w = picker.Load();
        QVERIFY(w);
        QList<QWidget *> reached;
        const QString why = zq::test::CheckTabRound(w, &reached);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(reached.contains(w->grid()));
        QVERIFY(reached.contains(w->cmdClose()));
        w->close();
        // The picker may let go of its window only after close has returned, so this waits for it
        // instead of checking once.
        ZQ_TRY_VERIFY(!picker.window());
        QCOMPARE(m_messages, QStringList());
    }

    // The user import's department row: "部署", then the automatic
    // registration beside it, then the id and the name below.
    void userImportDepartmentRowInReadingOrder()
    {
        frmIK_ImportUser w;
        QList<QWidget *> reached;
        const QString why = zq::test::CheckTabRound(&w, &reached);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QStringList names;
        for (QWidget *c : reached) {
            // The prefix catches chbEmp, chbEmpId and chbEmpName. chbAutoEmpId does not begin that
            // way and is named separately. Stops outside this row are skipped, so only the
            // relative order of these four is tested.
            if (c->objectName().startsWith(QLatin1String("chbEmp")) || c->objectName() == QLatin1String("chbAutoEmpId"))
                names << c->objectName();
        }
        QCOMPARE(names, (QStringList{"chbEmp", "chbAutoEmpId", "chbEmpId", "chbEmpName"}));
    }
};

QTEST_MAIN(TestWindowKeys)
#include "test_windowkeys.moc"
