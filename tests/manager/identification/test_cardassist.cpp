// The card-reading dialog with the reader simulators: the Mifare reader as
// mifaresim on a real pseudo-terminal, the FeliCa reader as its folder-driven
// simulator. One dialog object serves every test, as it serves the manager's
// run.
#include "devices/felica/simfelica.h"
#include "devices/mifare/serialmifare.h"
#include "manager/identification/cardreaders.h"
#include "manager/identification/frmcardassist.h"
#include "manager/identification/mifareapi.h"
#include "manager/shell/public.h"
#include "platform/inifile.h"
#include "platform/ui/beep.h"
#include "tests/devices/mifaresimfixture.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kPrompt = QStringLiteral("カードをかざして下さい。");
const QString kSuccess = QStringLiteral("IDの読み取りに成功しました。");
const QString kRefused = QStringLiteral("このカードは使用出来ません。");

// The screen that opened the dialog.
class CardTarget : public QWidget, public CallbackTarget
{
public:
    QStringList ids;
    void CARD_SetCardId(const QString &card_id) override { ids << card_id; }
};

// The Mifare library as the dialog uses it, noting the port of every attempt.
class RecordingMifare : public zq::mifare::MifareReader
{
public:
    explicit RecordingMifare(const QString &pattern) : m_inner({pattern, 1000}) {}
    QList<int> ports;
    int closes = 0;
    qint16 GetMifareCardID(qint16 port, qint32 speed, quint8 &status, qint32 &serial) override
    {
        ports << port;
        return m_inner.GetMifareCardID(port, speed, status, serial);
    }
    void CloseCommPort() override
    {
        ++closes;
        m_inner.CloseCommPort();
    }

private:
    zq::mifare::SerialMifareReader m_inner;
};

} // namespace

class TestCardAssist : public QObject
{
    Q_OBJECT
    MifareSimProcess sim{5};
    QTemporaryDir felicaDir;
    QTemporaryDir noReaders;
    RecordingMifare *mifare = nullptr;
    zq::felica::SimFelicaReader *felica = nullptr;
    CardTarget target;
    int beeps = 0;

    frmCardAssist *dlg() { return CardAssist(); }
    QLabel *label(const char *name) { return dlg()->findChild<QLabel *>(QString::fromLatin1(name)); }
    QString info() { return label("lblInfo")->text(); }
    QString shownId() { return label("lblIDm")->text(); }
    QColor infoColour() { return label("lblInfo")->palette().color(QPalette::WindowText); }
    // The reader's reads so far.
    int reads(int cardType)
    {
        if (cardType != 1)
            return int(mifare->ports.size());
        int n = 0;
        for (const QString &line : felica->trace())
            if (line.startsWith(QLatin1String("GetIDmPmm=")))
                n += line.contains(QLatin1String(" x")) ? line.section(QLatin1String(" x"), -1).toInt() : 1;
        return n;
    }
    void tell(const QString &line) { QVERIFY2(sim.ctl(line).startsWith(QLatin1String("OK")), qPrintable(line)); }

    void present(const QByteArray &felicaCard)
    {
        QFile f(QDir(felicaDir.path()).filePath(QStringLiteral("card")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(felicaCard);
    }
    void flag(const char *name)
    {
        QFile f(QDir(felicaDir.path()).filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // The opener's side, without blocking the test: target, wait flag, show.
    void open(QWidget *opener)
    {
        SetTargetForm(opener);
        BeginPickerWait(dlg());
        dlg()->show();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start());
        zq::ui::setBeeper([this] { ++beeps; });
    }

    void init()
    {
        auto m = std::make_unique<RecordingMifare>(sim.pattern());
        mifare = m.get();
        SetMifareLibrary(std::move(m));
        for (const QString &name : QDir(felicaDir.path()).entryList(QDir::Files))
            QFile::remove(QDir(felicaDir.path()).filePath(name));
        auto f = std::make_unique<zq::felica::SimFelicaReader>(felicaDir.path());
        felica = f.get();
        SetFelicaLibrary(std::move(f));
        tell(QStringLiteral("delay 0"));
        tell(QStringLiteral("nocard"));
        target.ids.clear();
        beeps = 0;
        SetCardType(2);
    }

    void cleanup()
    {
        if (dlg()->isVisible())
            dlg()->reject();
        QVERIFY(!g_bPickerWait);
        // Every attempt closed its port again.
        QCOMPARE(mifare->closes, mifare->ports.size());
        QVERIFY2(!felica->trace().join(QLatin1Char(',')).contains(QLatin1String("order")),
                 qPrintable(felica->trace().join(QLatin1Char(','))));
    }

    void mifareReportsTheSerialAfterASecond_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("id");
        QTest::newRow("12") << "12" << "12";
        QTest::newRow("all 32 bits set") << "0xFFFFFFFF" << "4294967295";
    }
    void mifareReportsTheSerialAfterASecond()
    {
        QFETCH(QString, serial);
        QFETCH(QString, id);
        tell(QStringLiteral("card ") + serial);
        open(&target);
        QCOMPARE(dlg()->windowTitle(), QStringLiteral("Mifare ID読み取り"));
        QCOMPARE(dlg()->findChild<QGroupBox *>(QStringLiteral("fraTitle"))->title(), QStringLiteral("マイフェア ＩＤ"));
        QVERIFY(!dlg()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ZQ_TRY_COMPARE(info(), kSuccess);
        QElapsedTimer sinceSuccess;
        sinceSuccess.start();
        QCOMPARE(shownId(), id);
        QCOMPARE(infoColour(), QColor(0, 0, 255));
        ZQ_TRY_COMPARE(target.ids, QStringList{id});
        QVERIFY2(sinceSuccess.elapsed() >= 800, qPrintable(QString::number(sinceSuccess.elapsed())));
        QVERIFY(!dlg()->isVisible());
        QCOMPARE(beeps, 0);
    }

    // With the reader on port 5 and no port known, ports 1 to 5 are tried;
    // the next opening tries port 5 first and scans no further.
    void portScanStopsAtTheReaderAndIsTriedFirstNextTime()
    {
        g_MifarePort = 0;
        open(&target);
        ZQ_TRY_COMPARE(info(), kPrompt);
        QCOMPARE(mifare->ports.mid(0, 5), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(g_MifarePort, qint16(5));
        ZQ_TRY_VERIFY(mifare->ports.size() > 8); // polling goes on
        QVERIFY(mifare->ports.mid(5).count(5) == mifare->ports.size() - 5);
        QTest::mouseClick(dlg()->findChild<QPushButton *>(QStringLiteral("cmdStopExit")), Qt::LeftButton);
        QVERIFY(!dlg()->isVisible());

        mifare->ports.clear();
        mifare->closes = 0;
        open(&target);
        ZQ_TRY_VERIFY(mifare->ports.size() > 3);
        QCOMPARE(mifare->ports.count(5), mifare->ports.size());
        QVERIFY(target.ids.isEmpty());
    }

    // No card on the reader, or a card with serial 0: the dialog goes on
    // polling and reports nothing.
    void noCardKeepsPolling_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("no card") << "nocard";
        QTest::newRow("serial 0") << "card 0";
    }
    void noCardKeepsPolling()
    {
        QFETCH(QString, state);
        tell(state);
        open(&target);
        ZQ_TRY_VERIFY(mifare->ports.size() > 10);
        QCOMPARE(info(), kPrompt);
        QCOMPARE(shownId(), QString());
        QVERIFY(dlg()->isVisible());
        QVERIFY(target.ids.isEmpty());
    }

    void noMifareReader()
    {
        SetMifareLibrary(std::make_unique<RecordingMifare>(QDir(noReaders.path()).filePath(QStringLiteral("COM%1"))));
        mifare = static_cast<RecordingMifare *>(&MifareLibrary());
        g_MifarePort = 5;
        open(&target);
        ZQ_TRY_COMPARE(info(), QStringLiteral("Mifareを接続してやり直して下さい。"));
        QCOMPARE(infoColour(), QColor(255, 0, 0));
        QCOMPARE(beeps, 1);
        QCOMPARE(mifare->ports.size(), 257); // the known port, then 1 to 256
        QCOMPARE(g_MifarePort, qint16(5));
        // Idle until closed: no further attempt is due.
        QVERIFY(zq::test::NoTimerRunning(dlg()));
        QVERIFY(zq::test::PostedEventsRan());
        QCOMPARE(mifare->ports.size(), 257);
        QVERIFY(dlg()->isVisible());
        QTest::keyClick(dlg(), Qt::Key_Escape);
        QVERIFY(!dlg()->isVisible());
        g_MifarePort = 5;
    }

    // "読み取り中止" in the second between the success text and the report:
    // the opener gets nothing. Without a callback target nothing is called.
    void noReportAfterStopOrWithoutTarget()
    {
        tell(QStringLiteral("card 12"));
        open(&target);
        ZQ_TRY_COMPARE(info(), kSuccess);
        QTest::mouseClick(dlg()->findChild<QPushButton *>(QStringLiteral("cmdStopExit")), Qt::LeftButton);
        QVERIFY(!dlg()->isVisible());
        // The report's second no longer runs.
        QVERIFY(zq::test::NoTimerRunning(dlg()));
        QVERIFY(zq::test::PostedEventsRan());
        QVERIFY(target.ids.isEmpty());

        open(nullptr);
        ZQ_TRY_COMPARE(info(), kSuccess);
        ZQ_TRY_VERIFY(!dlg()->isVisible());
        QVERIFY(target.ids.isEmpty());
    }

    void felicaPreparationFails_data()
    {
        QTest::addColumn<QByteArray>("flagFile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("reader absent") << QByteArray("no-reader") << "Felicaを接続してやり直して下さい。"
                                       << QStringList{"InitFelicaDll", "UsbPortOpen", "TermFelicaDll"};
        QTest::newRow("library fails") << QByteArray("init-fails") << "Felicaを初期化出来ません。"
                                       << QStringList{"InitFelicaDll"};
    }
    void felicaPreparationFails()
    {
        QFETCH(QByteArray, flagFile);
        SetCardType(1);
        flag(flagFile.constData());
        open(&target);
        QCOMPARE(dlg()->windowTitle(), QStringLiteral("Felica ID読み取り"));
        QCOMPARE(dlg()->findChild<QGroupBox *>(QStringLiteral("fraTitle"))->title(), QStringLiteral("フェリカ ＩＤ"));
        QVERIFY(dlg()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QFETCH(QString, message);
        ZQ_TRY_COMPARE(info(), message);
        QCOMPARE(infoColour(), QColor(255, 0, 0));
        QCOMPARE(beeps, 1);
        dlg()->close(); // the close box
        QVERIFY(!dlg()->isVisible());
        QTEST(felica->calls(), "calls");
    }

    // IDm and PMm as 32 upper-case hexadecimal digits; the session is closed
    // again in order. A later opening closed before its preparation (within
    // 100 ms) calls nothing: nothing of it was opened.
    void felicaReadsIdmAndPmm()
    {
        SetCardType(1);
        present("012e00aabbccddeeff0102030405060a");
        open(&target);
        ZQ_TRY_COMPARE(target.ids, QStringList{"012E00AABBCCDDEEFF0102030405060A"});
        QCOMPARE(felica->calls(),
                 (QStringList{"InitFelicaDll", "UsbPortOpen", "GetIDmPmm", "UsbPortClose", "TermFelicaDll"}));

        felica->clearTrace();
        open(&target);
        dlg()->reject();
        // Its preparation no longer runs.
        QVERIFY(zq::test::NoTimerRunning(dlg()));
        QVERIFY(zq::test::PostedEventsRan());
        QCOMPARE(felica->trace(), QStringList());

        present("");
        open(&target);
        ZQ_TRY_COMPARE(info(), kPrompt);
        dlg()->reject();
        QCOMPARE(felica->calls(),
                 (QStringList{"InitFelicaDll", "UsbPortOpen", "GetIDmPmm", "UsbPortClose", "TermFelicaDll"}));
    }

    // However the dialog closes, it releases the reader and ends the opener's
    // wait.
    void everyCloseRunsTheUnload_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("読み取り中止") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Esc") << 2;
    }
    void everyCloseRunsTheUnload()
    {
        QFETCH(int, how);
        SetCardType(1);
        open(&target);
        ZQ_TRY_COMPARE(info(), kPrompt);
        QVERIFY(g_bPickerWait);
        if (how == 0)
            QTest::mouseClick(dlg()->findChild<QPushButton *>(QStringLiteral("cmdStopExit")), Qt::LeftButton);
        else if (how == 1)
            dlg()->close();
        else
            QTest::keyClick(dlg(), Qt::Key_Escape);
        QVERIFY(!dlg()->isVisible());
        QVERIFY(!g_bPickerWait);
        QCOMPARE(felica->calls().mid(felica->calls().size() - 2), (QStringList{"UsbPortClose", "TermFelicaDll"}));
        QVERIFY(target.ids.isEmpty());
    }

    // A card whose id begins with the placeholder prefix would pass for a user
    // without a card: refused with one beep while it lies there; the next
    // card is read.
    void placeholderCardsAreRefused_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("good");
        QTest::newRow("felica placeholder of user 42") << 1 << "00000000000000000000000000000042"
                                                       << "0000000000000000000001ABCDEF0042";
        QTest::newRow("felica card with the prefix") << 1 << "0000000000000000000000FFFFFFFFFF"
                                                     << "012E00AABBCCDDEEFF0102030405060A";
        QTest::newRow("mifare serial 999999999") << 2 << "999999999" << "12";
    }
    void placeholderCardsAreRefused()
    {
        QFETCH(int, cardType);
        QFETCH(QString, refused);
        QFETCH(QString, good);
        SetCardType(qint16(cardType));
        const auto put = [&](const QString &id) {
            if (cardType == 1)
                present(id.toLatin1());
            else
                tell(QStringLiteral("card ") + id);
        };
        put(refused);
        open(&target);
        ZQ_TRY_COMPARE(info(), kRefused);
        QCOMPARE(infoColour(), QColor(255, 0, 0));
        const int readsBefore = reads(cardType);
        ZQ_TRY_VERIFY(reads(cardType) >= readsBefore + 5); // many reads of the same card
        QCOMPARE(info(), kRefused);
        QCOMPARE(beeps, 1);
        QCOMPARE(shownId(), QString());
        QVERIFY(target.ids.isEmpty());
        put(good);
        ZQ_TRY_COMPARE(target.ids, QStringList{good});
    }

    // [DEVICES] in ZQM2.ini: without keys the simulators below the program
    // folder, else what the keys say.
    void readersFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("port3");
        QTest::addColumn<QString>("felicaFolder"); // empty: no reader library
        QTest::newRow("defaults") << QByteArray("[FILE]\r\n") << "/prog/comports/COM3" << "/prog/felicasim";
        QTest::newRow("set") << QByteArray("[devices]\r\nMIFARE_PORT_PATH=/dev/ttyUSB%1\r\nFELICA=sim\r\n"
                                           "FELICA_SIM_DIR=/run/felica\r\n")
                             << "/dev/ttyUSB3" << "/run/felica";
        QTest::newRow("no felica library") << QByteArray("[DEVICES]\r\nFELICA=NONE\r\n") << "/prog/comports/COM3" << "";
    }
    void readersFromTheSettings()
    {
        QFETCH(QByteArray, ini);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("ZQM2.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        const zq::IniFile settings(f.fileName());
        const auto m = makeMifareReader(settings, QStringLiteral("/prog"));
        QTEST(static_cast<zq::mifare::SerialMifareReader &>(*m).portPath(3), "port3");
        const auto fr = makeFelicaReader(settings, QStringLiteral("/prog"));
        QFETCH(QString, felicaFolder);
        const auto *sim = dynamic_cast<zq::felica::SimFelicaReader *>(fr.get());
        QCOMPARE(sim ? sim->folder() : QString(), felicaFolder);
        if (!sim)
            QVERIFY(fr->InitFelicaDll() != 0);
    }

    // The way the screens open it: the call returns once the dialog has
    // closed, the card already reported.
    void openedByAScreen()
    {
        tell(QStringLiteral("card 305419896"));
        frmCardAssist *before = dlg();
        QTimer guard; // never hang the test
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, dlg(), &QDialog::reject);
        guard.start(30000);
        OpenCardAssist(&target);
        QCOMPARE(target.ids, QStringList{"305419896"});
        QCOMPARE(g_TargetForm.data(), static_cast<QWidget *>(&target));
        QVERIFY(!g_bPickerWait);
        QCOMPARE(CardAssist(), before);
    }
};

QTEST_MAIN(TestCardAssist)
#include "test_cardassist.moc"
