// The master screens' frame: the mode options and their click, the table of
// mode and record found, and the id box.
#include "manager/shell/masterscreen.h"
#include "manager/shell/quilloctrl.h"
#include "platform/ui/beep.h"
#include "tests/manager/shell/droptext.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/windowwait.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

using namespace zq::shell;

// A screen of the frame that counts its unloads.
class CountingScreen : public zq::shell::MasterScreen
{
public:
    explicit CountingScreen(int *unloads)
        : m_unloads(unloads)
    {
        setObjectName(QStringLiteral("frmCounting"));
        Form_Load([this] { m_loaded = true; });
    }
    ~CountingScreen() override { Form_Unload(); }
    bool loaded() const { return m_loaded; }
    bool unloaded() const { return isUnloaded(); }

private:
    void unloadSteps() override { ++*m_unloads; }
    int *m_unloads;
    bool m_loaded = false;
};

class TestMasterScreen : public QObject
{
    Q_OBJECT

private slots:
    void screenUnloadsOnceWhetherClosedOrDestroyed()
    {
        int unloads = 0;
        {
            CountingScreen screen(&unloads);
            QVERIFY(screen.loaded());
            QCOMPARE(zq::shell::GridSection(&screen, 2), QStringLiteral("frmCounting2"));
            screen.show();
            screen.close();
            QCOMPARE(unloads, 1);
            QVERIFY(screen.unloaded());
        }
        QCOMPARE(unloads, 1);
        {
            CountingScreen screen(&unloads);
        }
        QCOMPARE(unloads, 2);
    }

    void modeOptionsStandInTheirOrderAndRunTheClick()
    {
        ModeFrame frame;
        QCOMPARE(frame.title(), QStringLiteral("モード"));
        QSignalSpy clicks(&frame, &ModeFrame::modeClicked);
        // Left to right: 照会, 新規登録, 編集, 詳細設定を編集.
        QStringList captions;
        for (QRadioButton *b : frame.findChildren<QRadioButton *>())
            captions << b->text();
        QCOMPARE(captions, (QStringList{"照会", "新規登録", "編集", "詳細設定を編集"}));
        QCOMPARE(frame.opbFuncMode(ModeEdit)->text(), QStringLiteral("編集"));

        frame.opbFuncMode(ModeEdit)->click();
        QCOMPARE(frame.mode(), int(ModeEdit));
        frame.selectMode(ModeDetail);
        QVERIFY(frame.opbFuncMode(ModeDetail)->isChecked());
        QCOMPARE(frame.mode(), int(ModeDetail));
        // Selecting the mode it already has runs the click again (a
        // registration continues in mode 3 whatever came before).
        frame.selectMode(ModeDetail);
        QCOMPARE(clicks.size(), 3);
        QCOMPARE(clicks.at(1).at(0).toInt(), int(ModeDetail));
        QCOMPARE(ModeFrame::modeColor(ModeView), 0xC0FFFF);
        QCOMPARE(ModeFrame::modeColor(ModeNew), 0xEDE7DA);
        QCOMPARE(ModeFrame::modeColor(ModeEdit), 0xC0E0FF);
        QCOMPARE(ModeFrame::modeColor(ModeDetail), 0xC0E0FF);
    }

    // Each option is its coloured band: a click anywhere on it, right of the
    // caption too, chooses the mode as a click on the caption does.
    void modeBandTakesTheClickOverItsWidth_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("rightEnd"); // else just right of the caption
        for (int mode : {ModeView, ModeNew, ModeEdit, ModeDetail}) {
            QTest::addRow("%d right end", mode) << mode << true;
            QTest::addRow("%d after caption", mode) << mode << false;
        }
    }
    void modeBandTakesTheClickOverItsWidth()
    {
        QFETCH(int, mode);
        QFETCH(bool, rightEnd);
        ModeFrame frame;
        frame.resize(900, frame.sizeHint().height());
        frame.show();
        QVERIFY(zq::test::windowExposed(&frame));
        frame.selectMode(mode == ModeEdit ? ModeNew : ModeEdit);
        QSignalSpy clicks(&frame, &ModeFrame::modeClicked);
        QRadioButton *band = frame.opbFuncMode(mode);
        QStyleOptionButton opt;
        opt.initFrom(band);
        opt.text = band->text();
        const QRect caption = band->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, band);
        const int x = rightEnd ? band->width() - 2 : caption.right() + 4;
        QVERIFY2(x > caption.right() && x < band->width(), "the band is wider than its caption");
        QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(x, band->height() / 2));
        QVERIFY(band->isChecked());
        QCOMPARE(frame.mode(), mode);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), mode);
    }

    void tableSetsEachColumnOfItsRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("idOpen");
        QTest::addColumn<bool>("registOn");
        QTest::addColumn<QString>("actions");
        QTest::newRow("view, any record") << 0 << true << true << false << false << "0";
        QTest::newRow("new, not found") << 2 << false << true << true << true << "0";
        QTest::newRow("new, found") << 2 << true << true << true << false << "0";
        QTest::newRow("detail, found") << 3 << true << true << false << false << "1";
        QTest::newRow("no such row") << 1 << true << false << false << false << "";
    }
    void tableSetsEachColumnOfItsRow()
    {
        QFETCH(int, mode);
        QFETCH(bool, found);
        QFETCH(bool, applied);
        QFETCH(bool, idOpen);
        QFETCH(bool, registOn);
        QFETCH(QString, actions);
        QLineEdit id;
        QComboBox zone;
        QPushButton regist;
        QString ran;
        ModeTable t;
        t.lockColumn({&id, &zone});
        t.enableColumn({&regist});
        t.actionColumn([&](bool on) { ran += on ? QLatin1Char('1') : QLatin1Char('0'); });
        t.row(ModeView, AnyRecord, {false, false, false});
        t.row(ModeNew, NotFound, {true, true, false});
        t.row(ModeNew, Found, {true, false, false});
        t.row(ModeDetail, Found, {false, false, true});
        // The opposite of what the row sets, so every change shows.
        LockTextBox(&id, idOpen);
        LockComboBox(&zone, idOpen);
        regist.setEnabled(!registOn);

        QCOMPARE(t.apply(mode, found), applied);
        QCOMPARE(ran, actions);
        if (!applied)
            return;
        QCOMPARE(id.isReadOnly(), !idOpen);
        QCOMPARE(zone.isEnabled(), idOpen);
        QCOMPARE(regist.isEnabled(), registOn);
    }

    void idBoxFormatsWhenLeftWithinTheManager()
    {
        QLineEdit box;
        int left = 0;
        InstallIdBox(&box, 10, [&] { ++left; });
        QCOMPARE(box.maxLength(), 10);
        int beeps = 0;
        zq::ui::setBeeper([&] { ++beeps; });
        box.show();
        QTest::keyClicks(&box, "1a2");
        QCOMPARE(box.text(), QStringLiteral("12"));
        QCOMPARE(beeps, 1);
        zq::ui::setBeeper({});

        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&box, &away);
        QCOMPARE(box.text(), QStringLiteral("12"));
        QCOMPARE(left, 0);
        QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&box, &tab);
        QCOMPARE(box.text(), QStringLiteral("0000000012"));
        QCOMPARE(left, 1);
    }

    // A screen closed while its id box has the focus destroys the box with
    // the focus in it; that is nobody leaving the box, and the handler would
    // reach a half-destroyed box and screen.
    void destroyedBoxIsNotLeft()
    {
        QWidget window;
        auto *box = new QLineEdit(&window);
        int left = 0;
        InstallIdBox(box, 5, [&] { ++left; });
        window.show();
        window.activateWindow();
        QVERIFY(zq::test::windowActive(&window));
        box->setFocus();
        ZQ_TRY_VERIFY(box->hasFocus());
        delete box;
        QCOMPARE(left, 0);
    }

    // Pasted and dropped text is judged by the key rule as a whole: text
    // with any character no key could type is refused with the beep and the
    // box keeps what it held.
    void pastedAndDroppedTextFollowTheKeyRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("digits") << "12" << true;
        QTest::newRow("fraction") << "1.6" << true;
        for (const char *text : {"-3", "1e20", "1,000", "+5", " 12", "1.5e1", "12\n"})
            QTest::addRow("\"%s\"", text) << QString::fromLatin1(text) << false;
        QTest::newRow("full-width digits") << "１２" << false;
    }
    void pastedAndDroppedTextFollowTheKeyRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QLineEdit box;
        InstallIdBox(&box, 10, nullptr);
        int beeps = 0;
        zq::ui::setBeeper([&] { ++beeps; });
        box.show();
        box.activateWindow();
        QVERIFY(zq::test::windowActive(&box));
        const QString held = QStringLiteral("7");

        box.setText(held);
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), taken ? held + text : held);
        QCOMPARE(beeps, taken ? 0 : 1);

        box.setText(held);
        box.setCursorPosition(1);
        QVERIFY(zq::test::dropText(&box, text, QPoint(box.width() - 2, 2)));
        QCOMPARE(box.text(), taken ? held + text : held);
        QCOMPARE(beeps, taken ? 0 : 2);
        zq::ui::setBeeper({});
    }

    // Text longer than the room the box has left is refused whole, with the
    // beep, never cut to fit: eleven pasted digits are no 10-digit user id.
    void pastedAndDroppedTextLongerThanTheBoxIsRefused_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("ten digits") << "" << "1234567890" << true;
        QTest::newRow("eleven digits") << "" << "12345678901" << false;
        QTest::newRow("fills the room") << "12345" << "67890" << true;
        QTest::newRow("one past the room") << "12345" << "678901" << false;
        QTest::newRow("one digit, full box") << "1234567890" << "1" << false;
        QTest::newRow("long with a letter") << "" << "1234567890a" << false;
    }
    void pastedAndDroppedTextLongerThanTheBoxIsRefused()
    {
        QFETCH(QString, held);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QLineEdit box;
        InstallIdBox(&box, 10, nullptr);
        int beeps = 0;
        zq::ui::setBeeper([&] { ++beeps; });
        auto noBeeper = qScopeGuard([] { zq::ui::setBeeper({}); });
        box.show();
        box.activateWindow();
        QVERIFY(zq::test::windowActive(&box));

        box.setText(held);
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), taken ? held + text : held);
        QCOMPARE(beeps, taken ? 0 : 1);

        box.setText(held);
        box.setCursorPosition(held.size());
        bool dropTaken = false;
        QVERIFY(zq::test::dropText(&box, text, QPoint(box.width() - 2, 2), &dropTaken));
        QCOMPARE(box.text(), taken ? held + text : held);
        QCOMPARE(beeps, taken ? 0 : 2);
        QCOMPARE(dropTaken, taken);

        // After a refusal the box takes what fits as before.
        box.clear();
        QTest::keyClicks(&box, "12");
        QCOMPARE(box.text(), QStringLiteral("12"));
    }

    // Pasting over the whole text replaces it: the room is what the
    // selection frees. A key typed into a full box is not inserted and, as
    // always, not sounded.
    void fullBoxTakesAPasteOverItsSelection()
    {
        QLineEdit box;
        InstallIdBox(&box, 10, nullptr);
        int beeps = 0;
        zq::ui::setBeeper([&] { ++beeps; });
        auto noBeeper = qScopeGuard([] { zq::ui::setBeeper({}); });
        box.show();
        box.activateWindow();
        QVERIFY(zq::test::windowActive(&box));

        QTest::keyClicks(&box, "12345678901");
        QCOMPARE(box.text(), QStringLiteral("1234567890"));
        QCOMPARE(beeps, 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("0987654321"));
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), QStringLiteral("0987654321"));
        QCOMPARE(beeps, 0);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.text(), QStringLiteral("098765432"));
    }

    void formatsIdsAsTheDatabaseComponentDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("digits") << "12" << "00012";
        QTest::newRow("fraction rounds half up") << "1.5" << "00002";
        QTest::newRow("fraction rounds") << "1.6" << "00002";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no number") << "1.2.3" << "1.2.3";
        QTest::newRow("longer") << "123456" << "123456";
        // Only text the box's own rule takes is read as a number.
        for (const char *text : {"-3", "1e20", "1,000", "+5", " 12", "1.5e1", "12 "})
            QTest::addRow("refused character in \"%s\"", text) << text << text;
    }
    void formatsIdsAsTheDatabaseComponentDoes()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        QCOMPARE(FormatIdText(text, 5), formatted);
    }
};

QTEST_MAIN(TestMasterScreen)
#include "test_masterscreen.moc"
