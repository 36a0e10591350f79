// Vers.dat, the install-folder test and finding the installed manager through
// its menu entry.
#include "elffixture.h"
#include "patch/desktopentry.h"
#include "patch/patchstate.h"
#include "platform/codepage.h"
#include "platform/versionnote.h"
#include "tests/platform/progresswait.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zqpatch;
using namespace zqpatch::test;

namespace {
// Sets XDG_DATA_DIRS for one test and restores it afterwards.
class DataDirs
{
public:
    // The old value and the set flag are read in the initialisers, before the body overwrites the
    // variable. The flag is needed because qgetenv gives an empty array both for an unset variable
    // and for one set to nothing.
    explicit DataDirs(const QByteArray &value) : m_old(qgetenv("XDG_DATA_DIRS")), m_had(qEnvironmentVariableIsSet("XDG_DATA_DIRS"))
    {
        qputenv("XDG_DATA_DIRS", value);
    }
    // A failing QVERIFY or QCOMPARE returns from the test function at once, so restoring in the
    // destructor keeps the changed variable from leaking into later tests.
    ~DataDirs()
    {
        if (m_had)
            qputenv("XDG_DATA_DIRS", m_old);
        else
            qunsetenv("XDG_DATA_DIRS");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// Puts a menu entry below one data folder, creating missing parents first. False means that either
// the folder or the file could not be made, so callers wrap the call in QVERIFY.
bool writeEntry(const QString &dataDir, const QString &name, const QByteArray &contents)
{
    const QString dir = dataDir + "/applications/Orvel Works";
    return QDir().mkpath(dir) && writeFile(dir + "/" + name, contents);
}

// This name has to equal the one the install rules produce; installedEntryIsFound checks for it
// under the install prefix.
const QString kMifareEntry = QStringLiteral("ZQ-VELM Manager 2 (Mifare).desktop");
} // namespace

class TestPatchData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first, then runs readVersDat once for each row.
    void readVersDat_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty with missing = true: no file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("program");

        QTest::newRow("mifare") << QByteArray("Mifare,2.2.0.10\r\n") << true << "Mifare" << "2.2.0.10" << "ZQM2_Mifare";
        QTest::newRow("felica") << QByteArray("Felica,2.2.0.10\r\n") << true << "Felica" << "2.2.0.10" << "ZQM2";
        // The comma inside the quotes belongs to the version, so this line still has two fields:
        // Mifare and "2.2, 改訂版". The file is written as CP932 bytes and the expected text is
        // compared after decoding.
        QTest::newRow("quoted with comma, CP932")
            << zq::toCp932(QStringLiteral("\"Mifare\",\"2.2, 改訂版\"\r\n")) << true << "Mifare" << "2.2, 改訂版" << "ZQM2_Mifare";
        QTest::newRow("leading and trailing blanks") << QByteArray("  Mifare  ,\t 2.2.0.10 \r\n") << true << "Mifare" << "2.2.0.10" << "ZQM2_Mifare";
        // A line end separates fields just as a comma does, so kind and version may stand on two
        // lines.
        QTest::newRow("one field a line") << QByteArray("Felica\r\n2.2.0.10\r\n") << true << "Felica" << "2.2.0.10" << "ZQM2";
        QTest::newRow("LF, no final line end") << QByteArray("Mifare\n2.2") << true << "Mifare" << "2.2" << "ZQM2_Mifare";
        // Kinds are matched by exact case. The empty strings in the failing rows are never
        // compared, since the test returns before reaching them.
        QTest::newRow("lower-case kind") << QByteArray("mifare,2.2.0.10\r\n") << false << "" << "" << "";
        QTest::newRow("upper-case kind") << QByteArray("FELICA,2.2.0.10\r\n") << false << "" << "" << "";
        QTest::newRow("other kind") << QByteArray("Mifare2,2.2.0.10\r\n") << false << "" << "" << "";
        QTest::newRow("one field") << QByteArray("Mifare\r\n") << false << "" << "" << "";
        QTest::newRow("empty file") << QByteArray("") << false << "" << "" << "";
        QTest::newRow("missing file") << QByteArray() << false << "" << "" << "";
    }
    void readVersDat()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        // The folder exists in every row, so the missing file row tests an absent file and not an
        // absent folder.
        QVERIFY(QDir().mkpath(dir.filePath("PatchFile")));
        // QByteArray() is null and writes nothing, while QByteArray("") is empty but not null and
        // makes a file of zero length. Both rows must fail, by different routes.
        if (!contents.isNull())
            QVERIFY(writeFile(dir.filePath("PatchFile/Vers.dat"), contents));
        PatchState state;
        state.toolFolder = dir.path();
        QCOMPARE(ReadVersDat(state), ok);
        if (!ok)
            return;
        // QTEST compares the value with the named column of the current row, so these columns need
        // no QFETCH.
        QTEST(state.buildKind, "kind");
        QTEST(state.version, "version");
        QTEST(state.programName, "program");
        QCOMPARE(state.felicaBuild, state.buildKind == "Felica");
    }

    void isInstallDir()
    {
        QTemporaryDir dir;
        const QString inst = dir.filePath("ZQM2");
        QVERIFY(QDir().mkpath(inst));
        QVERIFY(writeFile(inst + "/ZQM2_Mifare", "x"));
        // Here the program's name belongs to a directory, so a check for mere existence would
        // wrongly accept the parent.
        QVERIFY(QDir().mkpath(dir.filePath("folder/ZQM2_Mifare")));
        QVERIFY(QDir().mkpath(dir.filePath("lower")));
        QVERIFY(writeFile(dir.filePath("lower/zqm2_mifare"), "x"));

        PatchState state;
        state.programName = "ZQM2_Mifare";
        QVERIFY(IsInstallDir(state, inst));
        QVERIFY(IsInstallDir(state, inst + "/")); // the doubled separator resolves
        QVERIFY(!IsInstallDir(state, dir.filePath("folder"))); // a folder is not the program
        QVERIFY(!IsInstallDir(state, dir.filePath("lower")));  // names are case-sensitive
        QVERIFY(!IsInstallDir(state, dir.filePath("none")));
        QVERIFY(!IsInstallDir(state)); // no install folder yet
        state.installDir = inst;
        QVERIFY(IsInstallDir(state));
        // The folder is itself called ZQM2 but holds only ZQM2_Mifare, so the answer depends on
        // the program inside and not on the folder's name.
        state.programName = "ZQM2"; // the FeliCa build looks for its own program
        QVERIFY(!IsInstallDir(state));
    }

    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("args"); // null list: not valid
        QTest::newRow("plain") << "/opt/a/ZQM2_Mifare" << QStringList{"/opt/a/ZQM2_Mifare"};
        // Splitting leaves field codes such as %f in place as ordinary arguments.
        QTest::newRow("field code") << "/opt/a/ZQM2_Mifare %f" << QStringList{"/opt/a/ZQM2_Mifare", "%f"};
        // The two blanks before -x act as one separator and yield no empty argument between them.
        QTest::newRow("quoted with space") << "\"/opt/Orvel Works/ZQM2_Mifare\"  -x" << QStringList{"/opt/Orvel Works/ZQM2_Mifare", "-x"};
        // Without the C++ escaping the input is "/a\"b\`c\$d\\e/P". Each backslash inside the
        // quotes is dropped and the character after it kept, giving /a"b`c$d\e/P.
        QTest::newRow("escapes in quotes") << "\"/a\\\"b\\`c\\$d\\\\e/P\"" << QStringList{"/a\"b`c$d\\e/P"};
        QTest::newRow("percent") << "\"/opt/100%%/P\" 50%%" << QStringList{"/opt/100%/P", "50%"};
        QTest::newRow("empty") << "" << QStringList();
        // A list with one null string marks expected failure, because the empty list already
        // stands for a valid result in the row above.
        QTest::newRow("unterminated quote") << "\"/opt/a/P" << QStringList{QString()};
    }
    void execArguments()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, args);
        const std::optional<QStringList> got = splitExecArguments(exec);
        // Qt treats null and empty strings as equal, so a row expecting one empty argument would
        // also be taken for the failure marker.
        if (args == QStringList{QString()}) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(*got, args);
    }

    void shortcutFolder_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=/opt/OrvelWorks/ZQM2/ZQM2_Mifare\n")
                               << "/opt/OrvelWorks/ZQM2/";
        QTest::newRow("quoted, spaces, field code, CR LF")
            << QByteArray("# menu\r\n[Desktop Entry]\r\nName=ZQ-VELM Manager 2 (Mifare)\r\nExec = \"/opt/Orvel Works/ZQM2/ZQM2_Mifare\" %U\r\n")
            << "/opt/Orvel Works/ZQM2/";
        // Two layers of escaping are undone in turn. The file holds a\\"b\\\\c; the string rules
        // turn that into a\"b\\c, and the quoting rules then give a"b\c.
        QTest::newRow("string and quoting escapes")
            << QByteArray("[Desktop Entry]\nExec=\"/srv/a\\\\\"b\\\\\\\\c/ZQM2_Mifare\"\n") << "/srv/a\"b\\c/";
        QTest::newRow("UTF-8 path") << QByteArray("[Desktop Entry]\nExec=/opt/\xE7\xAE\xA1\xE7\x90\x86/ZQM2_Mifare\n")
                                    << QStringLiteral("/opt/管理/");
        QTest::newRow("localised key is another key")
            << QByteArray("[Desktop Entry]\nExec[ja]=/wrong/ZQM2_Mifare\nExec=/right/ZQM2_Mifare\n") << "/right/";
        QTest::newRow("only in another group")
            << QByteArray("[Desktop Entry]\nName=x\n[Desktop Action a]\nExec=/wrong/ZQM2_Mifare\n") << "";
        // A bare program name carries no folder, so the result is empty, as it is when Exec is
        // absent or malformed.
        QTest::newRow("program found through PATH") << QByteArray("[Desktop Entry]\nExec=ZQM2_Mifare\n") << "";
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << "";
        QTest::newRow("unterminated quote") << QByteArray("[Desktop Entry]\nExec=\"/opt/a/ZQM2_Mifare\n") << "";
    }
    void shortcutFolder()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QVERIFY(writeEntry(dir.path(), kMifareEntry, entry));
        DataDirs env(QFile::encodeName(dir.path()));
        PatchState state;
        state.programName = "ZQM2_Mifare";
        QCOMPARE(GetInstallDirFromShortcut(state), folder);
    }

    void shortcutSearchOrder()
    {
        // Both folders hold the Mifare entry but only b holds the other one, so the felica search
        // has to go past a.
        QTemporaryDir a, b;
        QVERIFY(writeEntry(a.path(), kMifareEntry, "[Desktop Entry]\nExec=/first/ZQM2_Mifare\n"));
        QVERIFY(writeEntry(b.path(), kMifareEntry, "[Desktop Entry]\nExec=/second/ZQM2_Mifare\n"));
        QVERIFY(writeEntry(b.path(), "ZQ-VELM Manager 2.desktop", "[Desktop Entry]\nExec=/felica/ZQM2\n"));
        // No program name is set in either state; felicaBuild alone decides which entry is looked
        // up.
        PatchState mifare;
        PatchState felica;
        felica.felicaBuild = true;
        {
            // The relative path is dropped from the list and the order of the rest is kept, so a
            // wins for Mifare. Each block ends the override before the next one begins.
            DataDirs env(QFile::encodeName("relative/dir:" + a.path() + ":" + b.path()));
            QCOMPARE(xdgDataDirs(), QStringList({a.path(), b.path()}));
            QCOMPARE(GetInstallDirFromShortcut(mifare), QStringLiteral("/first/"));
            QCOMPARE(GetInstallDirFromShortcut(felica), QStringLiteral("/felica/"));
        }
        {
            DataDirs env(QFile::encodeName(QDir::tempPath() + "/no-such-dir:" + b.path()));
            QCOMPARE(GetInstallDirFromShortcut(mifare), QStringLiteral("/second/"));
        }
        {
            DataDirs env("");
            QCOMPARE(xdgDataDirs(), QStringList({"/usr/local/share", "/usr/share"}));
        }
    }

    // The manager's install rules put the entry where the tool looks for it.
    void installedEntryIsFound()
    {
        QTemporaryDir prefix;
        QProcess install;
        // Installs just the desktop component from the build tree into a temporary prefix, so the
        // real CMake rules are tested and the system's own menu stays untouched.
        install.start(QStringLiteral(ZQ_CMAKE_COMMAND),
                      {"--install", QStringLiteral(ZQ_BUILD_DIR), "--prefix", prefix.path(), "--component", "desktop"});
        // This is also false when the command cannot start or outlasts the limit, so the exit code
        // below is read only after a finished run.
        QVERIFY(install.waitForFinished(zq::test::kStallMs));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        QVERIFY(QFileInfo(prefix.filePath("share/applications/Orvel Works/" + kMifareEntry)).isFile());

        DataDirs env(QFile::encodeName(prefix.filePath("share")));
        PatchState state;
        // The expected folder is the one compiled in as ZQM2_INSTALL_DIR, not one below the
        // temporary prefix, because Exec names the configured location.
        QCOMPARE(GetInstallDirFromShortcut(state), QStringLiteral(ZQM2_INSTALL_DIR "/"));
    }

    void programCarriesVersion()
    {
        // The version is read out of the built program file and must equal the project's version;
        // the result is checked before it is dereferenced.
        const auto v = zq::readVersionNote(QStringLiteral(ZQ_PATCH_PROGRAM));
        QVERIFY(v);
        QCOMPARE(v->toString(), QStringLiteral(ZQ_PROJECT_VERSION));
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPatchData)
#include "test_patchdata.moc"
