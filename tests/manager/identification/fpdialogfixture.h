/*
 * Lets a test run the fingerprint dialogs without hardware, sound or a user. Constructing an
 * FpFixture opens the database and points the global template path, scanner device, sound, beep
 * and message hooks and callback target at its own members. A test then queues images with
 * present(), runs a dialog and reads the results from those members, the table and the template
 * file. The hooks are shared by the whole process, so only one fixture may exist at a time.
 */
#pragma once
// Fixture of the fingerprint dialog tests: a fresh manager database in a
// temporary program folder, the template file beside it, the simulated
// scanner on a queue folder of the test's own, and recorders for the
// sounds, the beeps, the message boxes and the callback target.
#include "devices/fpscanner/fingergen.h"
#include "devices/fpscanner/fpsim.h"
#include "devices/fpscanner/fptemplate.h"
#include "manager/identification/fpcapturedialog.h"
#include "manager/identification/fpdevice.h"
#include "manager/shell/inifile.h"
#include "manager/shell/public.h"
#include "platform/sound.h"
#include "platform/ui/beep.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/operation/managerdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>

namespace zq::test {

// The screen that opened a dialog: records every FP_SetTplId.
class FpTarget : public QWidget, public CallbackTarget
{
public:
    // One entry per call, in order, so a test can also detect a missing or repeated report.
    QList<std::pair<bool, qint32>> reports;
    void FP_SetTplId(bool result, qint32 fp_id) override { reports.append({result, fp_id}); }
};

using Template = std::array<char, zq::fp::kTemplateSize>;

// Uses the same fingerCapture() as present(), so a test can store one capture of a finger and
// present another capture of it.
inline Template templateOf(quint32 finger, quint32 capture)
{
    Template t{};
    zq::fp::makeTemplate(zq::fp::fingerCapture(finger, capture), t.data());
    return t;
}

// The hooks capture this, so the object has to stay at its address while they are set.
class FpFixture
{
public:
    FpFixture()
    {
        const QString err = db.open();
        if (!err.isEmpty())
            qFatal("%s", qPrintable(err));
        g_TemplatePath = db.filePath(QStringLiteral("template.dat"));
        // The fixture keeps its own reference beside the device's, so trace() and queueFolder()
        // stay usable throughout a test.
        scanner = std::make_shared<zq::fp::SimScanner>(db.filePath(QStringLiteral("fpscan")));
        SetFpScannerDevice(scanner);
        FpCaptureDialog::setAttemptIntervalMs(5);
        zq::setSoundPlayer([this](const QString &path) {
            sounds << QFileInfo(path).baseName();
            return true;
        });
        zq::ui::setBeeper([this] { ++beeps; });
        // Answers every box with Ok at once, so no dialog waits for a click.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            messages << r.text;
            return zq::MsgResult::Ok;
        });
        SetTargetForm(&target);
    }
    // Removes the hooks that capture this before the members they write to are destroyed, and
    // clears the globals so the next test does not inherit them.
    ~FpFixture()
    {
        SetFpScannerDevice(nullptr);
        zq::setSoundPlayer({});
        zq::ui::setBeeper({});
        zq::setMsgHandler({});
        g_TemplatePath.clear();
        g_bPickerWait = false;
    }

    // Puts an image on the simulated scanner's glass (taken in this order).
    void present(const zq::fp::FpImage &img)
    {
        QDir().mkpath(scanner->queueFolder());
        // Zero-padded to four digits so that name order equals queue order: 0001.png, 0002.png,
        // and 0010.png after 0009.png.
        const QString name = QStringLiteral("%1.png").arg(++m_queued, 4, 10, QLatin1Char('0'));
        if (!zq::fp::saveImageFile(img, QDir(scanner->queueFolder()).filePath(name)))
            qFatal("cannot queue an image");
    }
    void present(quint32 finger, quint32 capture) { present(zq::fp::fingerCapture(finger, capture)); }
    // Counts the files now in the folder, unlike m_queued, which only grows and numbers the names.
    int queued() const { return int(QDir(scanner->queueFolder()).entryList(QDir::Files).size()); }

    QByteArray templateFile() const
    {
        QFile f(g_TemplatePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Records are 800 bytes and ids start at 1, so id 3 is written at offset 1600. ReadWrite keeps
    // the other records, where WriteOnly would empty the file.
    void writeRecord(int id, const Template &t) const
    {
        QFile f(g_TemplatePath);
        if (!f.open(QIODevice::ReadWrite) || !f.seek(qint64(id - 1) * 800) || f.write(t.data(), 800) != 800)
            qFatal("cannot write record %d", id);
    }
    QList<QStringList> fptpl() const
    {
        return db.rows(QStringLiteral("SELECT user_id, fp_no, tpl_id, edit_flag FROM l_fptpl ORDER BY user_id, fp_no"));
    }
    // Matches by prefix, so a call is counted whatever arguments follow its name in the trace.
    int calls(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : scanner->trace())
            n += line.startsWith(prefix);
        return n;
    }

    ManagerDb db;
    std::shared_ptr<zq::fp::SimScanner> scanner;
    FpTarget target;
    QStringList sounds;
    QStringList messages;
    int beeps = 0;

private:
    int m_queued = 0;
};

// The dialog needs a child label named lblInfo, as the pointer is used without a check; button()
// below returns null for an unknown name.
inline QString info(QWidget *dialog) { return dialog->findChild<QLabel *>(QStringLiteral("lblInfo"))->text(); }
inline QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace zq::test
