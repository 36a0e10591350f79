/*
 * Stands in for a card reader by looking at files in a folder. Each session call checks the state
 * first, then any file it depends on, and returns through record(), which logs the result. The
 * files are looked up anew on each call, so adding or removing one changes the next answer. A
 * failed call leaves the state as it was, so the caller can repeat it.
 */
#include "devices/felica/simfelica.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/nolinkpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace zq::felica {

SimFelicaReader::SimFelicaReader(QString folder)
    : m_folder(std::move(folder))
{
}

bool SimFelicaReader::flag(const char *name) const
{
    return QFileInfo::exists(QDir(m_folder).filePath(QString::fromLatin1(name)));
}

// Hands `result` back unchanged, so a call can log and return in one statement; a trace.log that
// cannot be written does not alter it.
qint16 SimFelicaReader::record(const char *call, qint16 result, bool outOfOrder)
{
    QString text = QStringLiteral("%1=%2").arg(QString::fromLatin1(call)).arg(result);
    if (outOfOrder)
        text += QStringLiteral(" order");
    // Only the last entry is compared, and a repeat returns before the file is touched: results 1,
    // 1, 0, 1 of GetIDmPmm make three entries.
    if (!m_trace.isEmpty() && m_trace.back().text == text) {
        ++m_trace.back().count;
        return result;
    }
    m_trace.append({text, 1});
    // The folder lies in the data folder, which other accounts of a shared
    // installation may write: never written through a link.
    if (QFileInfo(m_folder).isDir()) {
        const int fd = zq::openNoLink(QDir(m_folder).filePath(QStringLiteral("trace.log")),
                                      O_WRONLY | O_APPEND | O_CREAT);
        QFile log;
        // On success the QFile owns the descriptor and closes it; if open() fails, it is closed by
        // hand below.
        if (fd >= 0 && log.open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle))
            log.write(text.toLatin1() + '\n');
        else if (fd >= 0)
            ::close(fd);
    }
    return result;
}

qint16 SimFelicaReader::InitFelicaDll()
{
    if (m_state != State::Idle)
        return record("InitFelicaDll", -1, true);
    if (flag("init-fails"))
        return record("InitFelicaDll", 1);
    m_state = State::Initialised;
    return record("InitFelicaDll", 0);
}

qint16 SimFelicaReader::UsbPortOpen()
{
    if (m_state != State::Initialised)
        return record("UsbPortOpen", -1, true);
    if (!QFileInfo(m_folder).isDir() || flag("no-reader"))
        return record("UsbPortOpen", 1);
    m_state = State::Open;
    return record("UsbPortOpen", 0);
}

qint16 SimFelicaReader::GetIDmPmm(quint8 *idm, quint8 *pmm)
{
    if (m_state != State::Open)
        return record("GetIDmPmm", -1, true);
    if (flag("no-reader"))
        return record("GetIDmPmm", 2); // the reader was pulled out
    // Read without following a link: no other file is taken for the card.
    const int fd = zq::openNoLink(QDir(m_folder).filePath(QStringLiteral("card")), O_RDONLY);
    QFile card;
    if (fd < 0)
        return record("GetIDmPmm", 1);
    if (!card.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return record("GetIDmPmm", 1);
    }
    const QByteArray text = card.read(256).trimmed();
    if (text.isEmpty())
        return record("GetIDmPmm", 1);
    const QByteArray bytes = QByteArray::fromHex(text);
    // fromHex() skips characters that are not hex digits, so the text itself is checked: 2 * (8 +
    // 8) = 32 digits make 16 bytes.
    const bool hex = std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uchar(c)); });
    if (!hex || text.size() != 2 * (kIdmSize + kPmmSize))
        return record("GetIDmPmm", 2);
    // Both areas are written only here, after the checks; on a failure they keep what they held.
    std::copy_n(bytes.constData(), kIdmSize, idm);
    std::copy_n(bytes.constData() + kIdmSize, kPmmSize, pmm);
    return record("GetIDmPmm", 0);
}

qint16 SimFelicaReader::UsbPortClose()
{
    if (m_state != State::Open)
        return record("UsbPortClose", -1, true);
    // Not Idle: the port can be opened again without another InitFelicaDll.
    m_state = State::Initialised;
    return record("UsbPortClose", 0);
}

qint16 SimFelicaReader::TermFelicaDll()
{
    // Closing the library under an open port is out of order too.
    if (m_state != State::Initialised)
        return record("TermFelicaDll", -1, true);
    m_state = State::Idle;
    return record("TermFelicaDll", 0);
}

QStringList SimFelicaReader::trace() const
{
    QStringList out;
    for (const Line &l : m_trace)
        out << (l.count > 1 ? QStringLiteral("%1 x%2").arg(l.text).arg(l.count) : l.text);
    return out;
}

QStringList SimFelicaReader::calls() const
{
    QStringList out;
    for (const Line &l : m_trace) {
        const QString name = l.text.section(QLatin1Char('='), 0, 0);
        // Compares names without results, so GetIDmPmm=1 followed by GetIDmPmm=0 gives one
        // GetIDmPmm.
        if (out.isEmpty() || out.back() != name)
            out << name;
    }
    return out;
}

void SimFelicaReader::clearTrace()
{
    m_trace.clear();
}

} // namespace zq::felica
