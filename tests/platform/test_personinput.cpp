// The person's keys and the accessibility interface's actions on the controls
// of every window of ours: Tab leaves a grid, Enter presses the focused button,
// and "toggle" or "press" on a check box or option is the person's click.
#include "platform/ui/personinput.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/taborder.h"
#include "tests/platform/personactions.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/windowwait.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QMap>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window shown and active, so that it takes the keyboard.
bool showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    return zq::test::windowActive(&w);
}

// Counts a button's clicks and the mouse presses that reach it, as the
// screens mark a click as the operator's.
struct ClickLog : QObject
{
    int clicks = 0;
    int mousePresses = 0;
    explicit ClickLog(QAbstractButton *b)
    {
        b->installEventFilter(this);
        connect(b, &QAbstractButton::clicked, this, [this] { ++clicks; });
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            ++mousePresses;
        return false;
    }
};

} // namespace

class TestPersonInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        zq::ui::installPersonInput(*qApp);
        zq::ui::installPersonInput(*qApp); // a second call adds nothing
    }

    // A window opens with the focus on its first control, in Tab order, that
    // the person can use: a read-only, disabled or hidden box before it, or
    // an option left unchecked beside its checked one, is passed over; a
    // usable control the window chose itself keeps the focus.
    void windowOpensOnItsFirstUsableControl_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("read-only box") << "readOnly" << "edit";
        QTest::newRow("disabled box") << "disabled" << "edit";
        QTest::newRow("hidden box") << "hidden" << "edit";
        QTest::newRow("box") << "box" << "first";
        QTest::newRow("button") << "button" << "first";
        QTest::newRow("options") << "options" << "checked";
        QTest::newRow("window's own choice") << "ownChoice" << "last";
        QTest::newRow("window's own read-only choice") << "ownReadOnly" << "edit";
    }
    void windowOpensOnItsFirstUsableControl()
    {
        QFETCH(QString, first);
        QFETCH(QString, expected);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        QWidget *head = nullptr;
        QRadioButton *checked = nullptr;
        if (first == QLatin1String("button")) {
            head = new QPushButton(QStringLiteral("選択"), &dialog);
        } else if (first == QLatin1String("options")) {
            head = new QWidget(&dialog);
            auto *row = new QHBoxLayout(head);
            auto *one = new QRadioButton(QStringLiteral("一"), head);
            checked = new QRadioButton(QStringLiteral("二"), head);
            row->addWidget(one);
            row->addWidget(checked);
            checked->setChecked(true);
        } else {
            auto *box = new QLineEdit(QStringLiteral("山田"), &dialog);
            box->setReadOnly(first == QLatin1String("readOnly") || first == QLatin1String("ownReadOnly"));
            box->setEnabled(first != QLatin1String("disabled"));
            box->setVisible(first != QLatin1String("hidden"));
            head = box;
        }
        auto *edit = new QLineEdit(&dialog);
        auto *last = new QLineEdit(&dialog);
        layout->addWidget(head);
        layout->addWidget(edit);
        layout->addWidget(last);
        if (first == QLatin1String("ownChoice"))
            last->setFocus();
        if (first == QLatin1String("ownReadOnly"))
            head->setFocus();
        const QMap<QString, QWidget *> wanted{
            {QStringLiteral("edit"), edit}, {QStringLiteral("first"), head},
            {QStringLiteral("checked"), checked}, {QStringLiteral("last"), last}};
        QVERIFY(showActive(dialog));
        ZQ_TRY_COMPARE(QApplication::focusWidget(), wanted.value(expected));
    }

    // A window, when first shown, takes the Tab order of its layout whatever
    // the order its controls were made in: a grid row by row, a frame where it
    // stands; a window placed by hand row by row from the top (a control a
    // pixel higher than its neighbour stands in the same row), each row from
    // the left. Shift+Tab goes back the same way.
    void tabFollowsTheLayout_data()
    {
        QTest::addColumn<bool>("placedByHand");
        QTest::newRow("layout") << false;
        QTest::newRow("placed by hand") << true;
    }
    void tabFollowsTheLayout()
    {
        QFETCH(bool, placedByHand);
        QWidget w;
        // Made in an order of their own.
        auto *frame = new QGroupBox(QStringLiteral("     フォルダ"), &w);
        auto *cancel = new QPushButton(QStringLiteral("取消"), &w);
        auto *ok = new QPushButton(QStringLiteral("開始"), &w);
        auto *browse = new QPushButton(QStringLiteral("参照"), frame);
        auto *box = new QLineEdit(frame);
        auto *tick = new QCheckBox(&w);
        auto *name = new QLineEdit(&w);
        if (placedByHand) {
            w.resize(470, 270);
            name->setGeometry(12, 60, 200, 26);
            frame->setGeometry(12, 104, 446, 66);
            box->setGeometry(10, 28, 336, 26);
            browse->setGeometry(354, 27, 80, 28);
            tick->setGeometry(15, 101, 18, 18); // on the frame's caption
            cancel->setGeometry(364, 224, 94, 32);
            ok->setGeometry(262, 224, 94, 32);
        } else {
            auto *grid = new QGridLayout(&w);
            grid->addWidget(ok, 3, 0);
            grid->addWidget(cancel, 3, 1);
            grid->addWidget(frame, 2, 0, 1, 2);
            grid->addWidget(tick, 1, 0);
            grid->addWidget(name, 0, 0, 1, 2);
            auto *inFrame = new QHBoxLayout(frame);
            inFrame->addWidget(box);
            inFrame->addWidget(browse);
        }
        const QList<QWidget *> expected{name, tick, box, browse, ok, cancel};
        QCOMPARE(zq::ui::LayoutFocusOrder(&w), expected);
        QVERIFY(showActive(w));
        name->setFocus();
        QList<QWidget *> forth{QApplication::focusWidget()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forth << QApplication::focusWidget();
        }
        QCOMPARE(forth, expected);
        QList<QWidget *> back{QApplication::focusWidget()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            back.prepend(QApplication::focusWidget());
        }
        QCOMPARE(back, expected);
    }

    // Tab and Shift+Tab pass through a grid as one control; the arrow keys
    // move between its cells.
    void tabLeavesTheGrid()
    {
        QWidget w;
        auto *layout = new QHBoxLayout(&w);
        auto *before = new QLineEdit(&w);
        auto *grid = new zq::FlexGrid(&w);
        grid->setRows(4);
        grid->setCols(4);
        auto *after = new QPushButton(QStringLiteral("次"), &w);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        QVERIFY(showActive(w));
        before->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        grid->setRow(1);
        grid->setCol(1);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->Col(), 2);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(grid->Col(), 2);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // Enter and the keypad's Enter press the focused button, in a plain
    // window and in a dialog whose buttons are no autoDefault; Enter in a
    // text box of a plain window presses none.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("window, Return") << false << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("window, keypad Enter") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("dialog, Return") << true << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("dialog, keypad Enter") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(bool, dialog);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        std::unique_ptr<QWidget> w(dialog ? new QDialog : new QWidget);
        auto *layout = new QHBoxLayout(w.get());
        auto *box = new QLineEdit(w.get());
        QPushButton *buttons[2];
        int pressed[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            buttons[i] = new QPushButton(QString::number(i), w.get());
            buttons[i]->setAutoDefault(false);
            connect(buttons[i], &QPushButton::clicked, w.get(), [&pressed, i] { ++pressed[i]; });
        }
        layout->addWidget(box);
        layout->addWidget(buttons[0]);
        layout->addWidget(buttons[1]);
        QVERIFY(showActive(*w));
        box->setFocus();
        QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed[0] + pressed[1], 0);
        QTest::keyClick(box, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), buttons[1]);
        QTest::keyClick(buttons[1], Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed[0], 0);
        QCOMPARE(pressed[1], 1);
        buttons[1]->setEnabled(false);
        QTest::keyClick(buttons[1], Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed[1], 1);
        QVERIFY(w->isVisible());
    }

    // "toggle" and "press" of the accessibility interface act as the person's
    // click: the mouse press the screens mark, then the click. The box's own
    // setChecked clicks nothing; a disabled box takes no action.
    void accessibilityActsAsTheClick_data()
    {
        zq::test::AccessibleActionRows();
    }
    void accessibilityActsAsTheClick()
    {
        QFETCH(QString, action);
        QWidget w;
        auto *layout = new QHBoxLayout(&w);
        auto *box = new QCheckBox(QStringLiteral("全ユーザ表示"), &w);
        auto *one = new QRadioButton(QStringLiteral("照会"), &w);
        auto *two = new QRadioButton(QStringLiteral("編集"), &w);
        for (QWidget *c : {static_cast<QWidget *>(box), static_cast<QWidget *>(one), static_cast<QWidget *>(two)})
            layout->addWidget(c);
        one->setChecked(true);
        ClickLog boxLog(box), oneLog(one), twoLog(two);
        w.show();

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("全ユーザ表示"));
        QVERIFY(iface->state().checkable);
        QVERIFY(!iface->state().checked);
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        QCOMPARE(QAccessible::queryAccessibleInterface(two)->role(), QAccessible::RadioButton);

        QVERIFY(zq::test::AccessibleAction(box, action));
        QVERIFY(box->isChecked());
        QVERIFY(iface->state().checked);
        QCOMPARE(boxLog.clicks, 1);
        QCOMPARE(boxLog.mousePresses, 1);
        QVERIFY(zq::test::AccessibleAction(box, action));
        QVERIFY(!box->isChecked());
        QCOMPARE(boxLog.clicks, 2);
        QCOMPARE(boxLog.mousePresses, 2);

        QVERIFY(zq::test::AccessibleAction(two, action));
        QVERIFY(two->isChecked());
        QVERIFY(!one->isChecked());
        QCOMPARE(twoLog.clicks, 1);
        QCOMPARE(twoLog.mousePresses, 1);

        // The window's own changes.
        box->setChecked(true);
        one->setChecked(true);
        QCOMPARE(boxLog.clicks, 2);
        QCOMPARE(oneLog.clicks, 0);

        box->setEnabled(false);
        QVERIFY(!QAccessible::queryAccessibleInterface(box)->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        QVERIFY(zq::test::AccessibleAction(box, action));
        QVERIFY(box->isChecked());
        QCOMPARE(boxLog.clicks, 2);
        QCOMPARE(boxLog.mousePresses, 2);
    }
};

QTEST_MAIN(TestPersonInput)
#include "test_personinput.moc"
