// The update list and its decisions, and the replacement of installed files.
#include "busyprocess.h"
#include "elffixture.h"
#include "patch/filereplace.h"
#include "patch/updatelist.h"
#include "tests/platform/withoutcapabilities.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zqpatch;
using namespace zqpatch::test;

namespace {

// A whole second, so that "the same second" cases are exact.
const QDateTime kBase = QDateTime(QDate(2024, 3, 14), QTime(10, 20, 0));

// Parts left out stay 0, so "2.2" gives {2, 2, 0, 0} and an empty text gives four zeros; parts
// after the fourth are dropped.
Words words(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    Words w{};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        w[i] = quint16(parts[i].toUInt());
    return w;
}

// The file of one side of a case: "elf:2.0.0.9", "text", "truncated:2.2.0.10",
// "folder" or "missing".
bool makeSide(const QString &path, const QString &side, const QDateTime &modified)
{
    const QString kind = side.section(QLatin1Char(':'), 0, 0);
    const QString version = side.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("missing"))
        return true;
    // The time is not applied to a folder, so installedMs has no effect in a "folder" row.
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("text"))
        return writeFile(path, "Mifare,2.2.0.10\r\n", modified);
    const QByteArray elf = elfWithVersionNote(words(version));
    if (kind == QLatin1String("elf"))
        return writeFile(path, elf, modified);
    if (kind == QLatin1String("truncated")) // the note's words cut off
        return writeFile(path, elf.left(elf.size() - 200), modified);
    // A kind misspelt in a row ends here, and the caller's QVERIFY then fails instead of testing
    // the wrong file.
    return false;
}

// Permission bits without the file type. A failed stat gives 0, which matches none of the modes
// the tests expect, so a missing file fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Each test makes its own temporary folder, so none depends on files another
// one left.
class TestUpdateList : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin down the decision in order: nothing installed means update; a patch with a
    // version is compared by version first; on equal versions, or when the patch has none, the
    // times decide, in whole seconds, and a tie means update.
    void decision_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<int>("patchMs");        // modification time, ms after kBase
        QTest::addColumn<QString>("installed");
        QTest::addColumn<int>("installedMs");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("patchVersion");
        QTest::addColumn<QString>("installedVersion");

        QTest::newRow("installed missing") << "elf:2.2.0.10" << 0 << "missing" << 0 << true << "2.2.0.10" << "0.0.0.0";
        QTest::newRow("installed folder of that name") << "elf:2.2.0.10" << 0 << "folder" << 60000 << true << "2.2.0.10" << "0.0.0.0";
        // Parts compare as numbers: as text "10" would sort before "9" and the patch would win.
        // The patch is also a minute newer, which must not matter once the versions differ.
        QTest::newRow("installed newer (2.0.0.10 vs 2.0.0.9)") << "elf:2.0.0.9" << 60000 << "elf:2.0.0.10" << 0 << false << "2.0.0.9" << "2.0.0.10";
        // The third part (1 against 0) settles it before the fourth (0 against 9) is looked at,
        // and the patch wins although its file is a minute older.
        QTest::newRow("installed older, part 3 decides") << "elf:2.0.1.0" << -60000 << "elf:2.0.0.9" << 0 << true << "2.0.1.0" << "2.0.0.9";
        // Each later part of the patch is higher, yet 2 against 3 in the first part already
        // decides.
        QTest::newRow("installed newer, part 1 decides") << "elf:2.9.9.9" << 60000 << "elf:3.0.0.0" << 0 << false << "2.9.9.9" << "3.0.0.0";
        QTest::newRow("installed without version") << "elf:2.2.0.10" << -60000 << "text" << 0 << true << "2.2.0.10" << "0.0.0.0";
        QTest::newRow("equal, patch a minute newer") << "elf:2.2.0.10" << 60000 << "elf:2.2.0.10" << 0 << true << "2.2.0.10" << "2.2.0.10";
        QTest::newRow("equal, patch a minute older") << "elf:2.2.0.10" << -60000 << "elf:2.2.0.10" << 0 << false << "2.2.0.10" << "2.2.0.10";
        QTest::newRow("equal, same time") << "elf:2.2.0.10" << 0 << "elf:2.2.0.10" << 0 << true << "2.2.0.10" << "2.2.0.10";
        // 100 ms and 900 ms after kBase fall in the same second, so this counts as the same time
        // and updates; comparing milliseconds would turn it into false.
        QTest::newRow("equal, installed later in the same second") << "elf:2.2.0.10" << 100 << "elf:2.2.0.10" << 900 << true << "2.2.0.10" << "2.2.0.10";
        QTest::newRow("no version, missing") << "text" << 0 << "missing" << 0 << true << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("no version, installed older") << "text" << 60000 << "text" << 0 << true << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("no version, installed newer") << "text" << -60000 << "text" << 0 << false << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("no version, installed version ignored") << "text" << 60000 << "elf:9.9.9.9" << 0 << true << "0.0.0.0" << "9.9.9.9";
        // Exactly 1000 ms earlier is the previous whole second, the smallest difference certain to
        // count as older.
        QTest::newRow("no version, newer installed version ignored") << "text" << -1000 << "elf:1.0.0.0" << 0 << false << "0.0.0.0" << "1.0.0.0";
        QTest::newRow("note 0.0.0.0 is no version") << "elf:0.0.0.0" << -60000 << "elf:0.0.0.1" << 0 << false << "0.0.0.0" << "0.0.0.1";
        QTest::newRow("truncated ELF, newer") << "truncated:9.9.9.9" << 60000 << "elf:2.2.0.10" << 0 << true << "0.0.0.0" << "2.2.0.10";
        QTest::newRow("truncated ELF, older") << "truncated:9.9.9.9" << -60000 << "elf:2.2.0.10" << 0 << false << "0.0.0.0" << "2.2.0.10";
    }
    void decision()
    {
        QFETCH(QString, patch);
        QFETCH(int, patchMs);
        QFETCH(QString, installed);
        QFETCH(int, installedMs);
        QFETCH(bool, update);
        QFETCH(QString, patchVersion);
        QFETCH(QString, installedVersion);

        QTemporaryDir dir;
        const QString patchDir = dir.filePath("PatchFile"), installDir = dir.filePath("ZQM2");
        QVERIFY(QDir().mkpath(patchDir) && QDir().mkpath(installDir));
        QVERIFY(makeSide(patchDir + "/Quillo_rdo.so", patch, kBase.addMSecs(patchMs)));
        QVERIFY(makeSide(installDir + "/Quillo_rdo.so", installed, kBase.addMSecs(installedMs)));

        const QList<PatchFileEntry> list = BuildUpdateList(patchDir, installDir);
        // QCOMPARE leaves the test function on a mismatch, so first() is not reached with an empty
        // list.
        QCOMPARE(list.size(), 1);
        const PatchFileEntry &e = list.first();
        QCOMPARE(e.fileName, QStringLiteral("Quillo_rdo.so"));
        QCOMPARE(e.patch.path, patchDir + "/Quillo_rdo.so");
        QCOMPARE(e.installed.path, installDir + "/Quillo_rdo.so");
        QCOMPARE(e.patch.versionText, patchVersion);
        QCOMPARE(e.installed.versionText, installedVersion);
        // Only a regular file counts as present; for "missing" and "folder" the entry is still
        // listed, with present false.
        QCOMPARE(e.installed.present, installed.startsWith("elf") || installed == "text");
        QCOMPARE(e.update, update);
        QVERIFY(!e.done);
    }

    void fileVersion_malformedGivesNone()
    {
        const QByteArray good = elfWithVersionNote({2, 2, 0, 10});
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        QVERIFY(writeFile(path, good));
        VersionParts parts{};
        // The undamaged bytes must be readable first; otherwise the failures below would prove
        // nothing about the damage.
        QVERIFY(GetFileVersion(path, parts));
        QCOMPARE(parts, (VersionParts{2, 2, 0, 10}));

        QList<QByteArray> bad;
        // Cuts at and around the borders of the layout: 3 and 4 bytes about the ELF magic, 63 and
        // 64 about the end of the 64-byte header, 127 just before the section table at 128.
        for (int len : {0, 3, 4, 16, 63, 64, 80, 100, 127, 150, 200, 319})
            bad << good.left(len);
        QByteArray farTable = good;
        // 0x2F is the top byte of the header's eight-byte little-endian section table offset (0x28
        // to 0x2F); 0x7f keeps the value positive even when read as signed.
        farTable[0x2F] = '\x7f'; // section table far beyond the end
        QByteArray noteTooLong = good;
        noteTooLong[64 + 4] = '\xff'; // descsz 255 leaves the section
        QByteArray bigSize = good;
        // The section table starts at 128, one 64-byte header is skipped, and the size field lies
        // 0x20 into the next. With all bits set, offset plus size wraps round: 64 + (2^64 - 1)
        // gives 63, which would pass a plain end check.
        for (int i = 0; i < 8; ++i)
            bigSize[128 + 64 + 0x20 + i] = '\xff'; // section size 2^64 - 1
        bad << farTable << noteTooLong << bigSize << QByteArray(1000, '\0') << QByteArray("MZ\x90\0", 4);
        for (const QByteArray &bytes : bad) {
            QVERIFY(writeFile(path, bytes));
            // The sevens show that a failed read leaves the caller's parts untouched rather than
            // zeroed or half filled.
            VersionParts kept{7, 7, 7, 7};
            QVERIFY2(!GetFileVersion(path, kept), bytes.toHex().left(40).constData());
            QCOMPARE(kept, (VersionParts{7, 7, 7, 7}));
        }
    }

    void listing_regularVisibleFilesByName()
    {
        QTemporaryDir dir;
        const QString p = dir.path();
        for (const char *name : {"b.txt", "Vers.dat", "ZQM2_Mifare", "a.so", ".hidden"})
            QVERIFY(writeFile(p + "/" + name, "x"));
        QVERIFY(QDir().mkpath(p + "/sub"));
        // Opening a fifo for reading blocks until a writer comes, so the listing has to leave it
        // out by its type.
        QVERIFY(::mkfifo(QFile::encodeName(p + "/fifo").constData(), 0600) == 0);
        QVERIFY(QFile::link(p + "/nowhere", p + "/broken"));
        // Names from a CP932 archive are no valid UTF-8; they are listed all the same.
        const QByteArray cp932Name("\x83\x65\x83\x58\x83\x67.txt"); // テスト.txt
        const QByteArray brokenName("z\xff\xfe.bin");
        for (const QByteArray &name : {cp932Name, brokenName}) {
            // Created through the system call with raw bytes, because these names would not
            // survive a trip through QString.
            const int fd = ::open((QFile::encodeName(p) + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }

        QStringList names;
        QList<QByteArray> natives;
        // Starts non-empty, so the check below proves that a successful listing clears it. The
        // installed folder "none" does not exist, and that is no error: its files simply count as
        // missing.
        QString listError = "not cleared";
        const QList<PatchFileEntry> list = BuildUpdateList(p, dir.filePath("none"), &listError);
        for (const PatchFileEntry &e : list) {
            names << e.fileName;
            natives << e.nativeName;
        }
        QCOMPARE(listError, QString());
        // The order follows character codes, capitals before small letters, so "ZQM2_Mifare"
        // precedes "a.so". Each undecodable byte shows as U+FFFD, while the CP932 name is decoded
        // for display.
        QCOMPARE(names, QStringList({"Vers.dat", "ZQM2_Mifare", "a.so", "b.txt", "z\uFFFD\uFFFD.bin",
                                     QStringLiteral("テスト.txt")}));
        // The bytes cannot be won back from the U+FFFD characters, so the entry has to carry the
        // native name beside the shown one.
        QCOMPARE(natives.at(4), brokenName);
        QCOMPARE(natives.at(5), cp932Name);
        QCOMPARE(list.at(5).installed.native, QFile::encodeName(dir.filePath("none")) + '/' + cp932Name);
        QCOMPARE(list.at(5).installed.path, dir.filePath("none") + QStringLiteral("/テスト.txt"));
        QVERIFY(list.at(5).update);

        // Unlike a missing installed folder, a missing patch folder is an error and is named in
        // the message.
        QVERIFY(BuildUpdateList(dir.filePath("gone"), p, &listError).isEmpty());
        QVERIFY(listError.contains(dir.filePath("gone")));
    }

    // Every name the file system allows can be installed, and a temporary
    // file a killed run left behind goes with the next replacement in its
    // folder; one a run still holds stays.
    void replace_longestNamesAndLeftovers()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src");
        QVERIFY(writeFile(src, "new"));
        QVERIFY(QDir().mkpath(dir.filePath("ZQM2")));
        const QString folder = dir.filePath("ZQM2");
        const QString leftover = folder + "/" + kTemporaryPrefix + "k1lLed";
        const QString held = folder + "/" + kTemporaryPrefix + "a11ve0";
        QVERIFY(writeFile(leftover, "half a file"));
        QVERIFY(writeFile(held, "being written"));
        const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        // An flock belongs to the open file description, so it also conflicts with a later open in
        // this same process; that lets the test play the other run.
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);

        // 255 bytes, the longest name a folder can hold.
        const QString longest = folder + "/" + QString(252, QLatin1Char('n')) + ".so";
        QString why;
        // At 252 + 3 = 255 bytes there is no room for a suffix, so a temporary name made by
        // lengthening the target's would be refused by the file system.
        QVERIFY2(replaceFile(src, longest, &why), qPrintable(why));
        QCOMPARE(readFile(longest), QByteArray("new"));
        QVERIFY(writeFile(src, "newer"));
        QVERIFY2(replaceFile(src, longest, &why), qPrintable(why));
        QCOMPARE(readFile(longest), QByteArray("newer"));

        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(readFile(held), QByteArray("being written"));
        ::close(holder);
        // Closing the descriptor released the lock, so the file that was spared above now counts
        // as a leftover and goes too.
        removeLeftoverTemporaries(QFile::encodeName(folder));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(longest).fileName()});
    }

    void replace_keepsTimeAndPermissions()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src"), dst = dir.filePath("ZQM2_Mifare");
        // The 250 ms show that the fraction of the second is carried over as well.
        const QDateTime patchTime = kBase.addMSecs(250);
        QVERIFY(writeFile(src, "new contents", patchTime));
        QVERIFY(::chmod(QFile::encodeName(src).constData(), 0644) == 0);
        // The old file is a day newer and has another mode than the patch file, so the checks can
        // tell which side the time (patch) and the permissions (installed) came from.
        QVERIFY(writeFile(dst, "old", kBase.addDays(1)));
        QVERIFY(::chmod(QFile::encodeName(dst).constData(), 0750) == 0);

        QString why;
        QVERIFY2(replaceFile(src, dst, &why), qPrintable(why));
        QCOMPARE(readFile(dst), QByteArray("new contents"));
        QCOMPARE(QFileInfo(dst).lastModified(), patchTime);
        QCOMPARE(modeOf(dst), mode_t(0750));
        // Nothing left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

        // A new file takes the patch file's bits less the umask.
        const mode_t mask = ::umask(022);
        // 0777 less the umask 022 gives the 0755 expected below.
        QVERIFY(::chmod(QFile::encodeName(src).constData(), 0777) == 0);
        QVERIFY(replaceFile(src, dir.filePath("fresh"), &why));
        ::umask(mask);
        QCOMPARE(modeOf(dir.filePath("fresh")), mode_t(0755));
        QCOMPARE(QFileInfo(dir.filePath("fresh")).lastModified(), patchTime);
    }

    void replace_throughLinkAndFailures()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src");
        QVERIFY(writeFile(src, "new"));
        QVERIFY(QDir().mkpath(dir.filePath("real")));
        QVERIFY(writeFile(dir.filePath("real/lib.so"), "old"));
        QVERIFY(QFile::link(dir.filePath("real/lib.so"), dir.filePath("lib.so")));
        QVERIFY(replaceFile(src, dir.filePath("lib.so")));
        // Renaming a new file onto the link's own path would replace the link; it must stay, with
        // the new contents in the file it points to.
        QVERIFY(QFileInfo(dir.filePath("lib.so")).isSymLink());
        QCOMPARE(readFile(dir.filePath("real/lib.so")), QByteArray("new"));

        QString why;
        QVERIFY(!replaceFile(src, dir.filePath("real"), &why)); // a folder is not replaced
        QVERIFY(QFileInfo(dir.filePath("real/lib.so")).isFile());
        QVERIFY(!replaceFile(src, dir.filePath("no/such/folder/f"), &why));
        QVERIFY(!replaceFile(dir.filePath("missing"), dir.filePath("real/lib.so"), &why));
        QCOMPARE(readFile(dir.filePath("real/lib.so")), QByteArray("new"));
        // Only lib.so is there, so the failed attempts left no temporary file behind.
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A read-only installed file stays as it is, even for a privileged run.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("real/lib.so")).constData(), 0444) == 0);
        QVERIFY(writeFile(src, "newer"));
        // A rename needs write permission on the folder only, and root passes permission checks
        // anyway, so the refusal has to come from looking at the file's mode.
        QVERIFY(!replaceFile(src, dir.filePath("lib.so"), &why));
        QVERIFY(why.contains("read-only"));
        QCOMPARE(readFile(dir.filePath("real/lib.so")), QByteArray("new"));
        QCOMPARE(modeOf(dir.filePath("real/lib.so")), mode_t(0444));
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void replace_refusesFileInUse_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("executable of a running process") << int(BusyProcess::Executable) << QString();
        QTest::newRow("library mapped by a running process") << int(BusyProcess::Library) << ZQ_FIXTURE_LIB;
        // As a program another user runs: its /proc entries are closed to us.
        QTest::newRow("executable of a process we may not look into") << int(BusyProcess::HiddenExecutable)
                                                                        << ZQ_HIDDEN_PROGRAM;
    }
    void replace_refusesFileInUse()
    {
        QFETCH(int, kind);
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString target = dir.filePath("LogpumpMF1");
        const QString src = dir.filePath("src");
        QVERIFY(writeFile(src, "new"));
        // The counter-case: a file no process runs or maps is not reported as in use.
        QVERIFY(!fileInUseByProcess(src));

        BusyProcess busy;
        QVERIFY(busy.start(BusyProcess::Kind(kind), target, fixture));
        const QByteArray before = readFile(target);
        {
            // The hidden program is looked at as an ordinary user would: with
            // any of these, root reads every process's entries.
            std::optional<zqtest::WithoutCapabilities> user;
            // The optional holds the object for this row only, and the end of the block destroys
            // it before the process is stopped.
            if (kind == BusyProcess::HiddenExecutable) {
                user.emplace(std::initializer_list<int>{CAP_SYS_PTRACE, CAP_SYS_ADMIN, CAP_PERFMON,
                                                        CAP_CHECKPOINT_RESTORE});
                QVERIFY(user->ok());
            }
            QVERIFY(fileInUseByProcess(target));
            QString why;
            QVERIFY(!replaceFile(src, target, &why));
            QVERIFY(why.contains("in use"));
        }
        QCOMPARE(readFile(target), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        busy.stop();
        // With the process gone the same call succeeds, which ties the refusal above to the
        // process and not to the file or folder.
        QVERIFY(!fileInUseByProcess(target));
        QString why;
        QVERIFY(replaceFile(src, target, &why));
        QCOMPARE(readFile(target), QByteArray("new"));
    }
};

// No test here needs a window, so a main without a GUI application is enough and runs without a
// display.
QTEST_GUILESS_MAIN(TestUpdateList)
#include "test_updatelist.moc"
