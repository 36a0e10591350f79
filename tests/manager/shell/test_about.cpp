// The version dialog: caption, title, the version label from the ELF version note.
#include "manager/shell/frmabout.h"
#include "platform/ui/captionfit.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/windowwait.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Checks the version dialog from the label's text to the shown window, then the version notes of
// built files. versionText() feeds version words straight to frmAbout::VersionText, dialog()
// builds the dialog with a fixed version and reads its child widgets by object name, and the last
// test reads real files with zq::readVersionNote. The tests share no state; each data function
// supplies the rows for the test it is named after.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    // The label takes the first, second and fourth words and drops the third: {1, 0, 7, 3} gives
    // 1.0.3. An empty list stands for a file without a note.
    void versionText_data()
    {
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("label");
        QTest::newRow("delivered 2.02.0010") << QList<int>{2, 2, 0, 10} << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 2.2.10");
        QTest::newRow("build word is not shown") << QList<int>{1, 0, 7, 3} << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.0.3");
        QTest::newRow("16-bit words") << QList<int>{65535, 10, 0, 65535}
                                      << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 65535.10.65535");
        QTest::newRow("no version note") << QList<int>() << QStringLiteral("ﾊﾞｰｼﾞｮﾝ 0.0.0");
    }
    void versionText()
    {
        QFETCH(QList<int>, words);
        QFETCH(QString, label);
        // Stays without a value for the empty row, which is how VersionText is told that there is
        // no note. Any other row must hold four words, as the loop reads indexes 0 to 3.
        std::optional<zq::FileVersion> v;
        if (!words.isEmpty()) {
            v.emplace();
            for (int i = 0; i < 4; ++i)
                v->words[i] = quint16(words[i]);
        }
        QCOMPARE(frmAbout::VersionText(v), label);
    }

    void dialog()
    {
        zq::setAppTitle(QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
        frmAbout dlg(zq::FileVersion{{2, 2, 0, 10}});
        QCOMPARE(dlg.objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("ZQ-VELM Manager 2 (Mifare)のﾊﾞｰｼﾞｮﾝ情報"));
        auto *title = dlg.findChild<QLabel *>(QStringLiteral("lblTitle"));
        auto *version = dlg.findChild<QLabel *>(QStringLiteral("lblVersion"));
        auto *icon = dlg.findChild<QLabel *>(QStringLiteral("picIcon"));
        auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("cmdOK"));
        // findChild gives null for a missing name or a different widget type, so this must come
        // before the pointers are used.
        QVERIFY(title && version && icon && ok);
        QCOMPARE(title->text(), QStringLiteral("ZQ-VELM Manager 2 (Mifare)"));
        QCOMPARE(version->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ 2.2.10"));
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(ok->text(), QStringLiteral("OK"));

        dlg.show();
        QVERIFY(zq::test::windowExposed(&dlg));
        // Wide enough for its caption, which is longer than its contents.
        QVERIFY(dlg.width() >= zq::ui::captionFitWidth(dlg.windowTitle()));
        // click() runs the connected slots before it returns, so the closed state and the result
        // can be checked without waiting.
        ok->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // What the build embeds in each program and library of the installation
    // reads back as the delivered version; a file without its note fails.
    void builtFilesCarryTheProjectVersion_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name : {"ZQM2_Mifare", "ZQM2", "LogpumpMF1", "UserpumpMF1", "Logpump1", "Userpump1",
                                 "ZQM2_Patch", "libQuillo_rdo.so", "libtcpcom.so", "libhostcom.so"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void builtFilesCarryTheProjectVersion()
    {
        QFETCH(QString, file);
        // The folder comes from the environment; with ZQ_BIN_DIR unset the name resolves against
        // the current folder.
        const QString path = QDir(qEnvironmentVariable("ZQ_BIN_DIR")).filePath(file);
        const std::optional<zq::FileVersion> found = zq::readVersionNote(path);
        // Checked before the compare because VersionText turns a missing note into 0.0.0, which
        // would not tell which file lacks it.
        QVERIFY2(found, qPrintable(path + QStringLiteral(" carries no version note")));
        QCOMPARE(frmAbout::VersionText(found), QStringLiteral("ﾊﾞｰｼﾞｮﾝ 2.2.10"));
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
