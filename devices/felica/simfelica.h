#pragma once
// The FeliCa reader simulator: a reader library driven by a folder.
//
//   <folder>/init-fails   present: InitFelicaDll fails (result 1)
//   <folder>/no-reader    present, or no folder at all: UsbPortOpen fails (1)
//   <folder>/card         the card on the reader: 32 hexadecimal digits, IDm
//                         then PMm; absent or empty: no card (GetIDmPmm 1);
//                         anything else: the read fails (2)
//
// It enforces the call order of a session (init, open, reads, close, term):
// a call out of order does nothing and returns -1. Every call goes into the
// trace, "UsbPortOpen=0" ("GetIDmPmm=-1 order" for a call out of order); a
// run of equal lines is kept once with its count ("GetIDmPmm=1 x40"). The
// trace is also written to <folder>/trace.log when the folder exists.
#include "devices/felica/felicareader.h"

#include <QString>
#include <QStringList>

namespace zq::felica {

class SimFelicaReader : public FelicaReader
{
public:
    explicit SimFelicaReader(QString folder);

    qint16 InitFelicaDll() override;
    qint16 UsbPortOpen() override;
    qint16 GetIDmPmm(quint8 *idm, quint8 *pmm) override;
    qint16 UsbPortClose() override;
    qint16 TermFelicaDll() override;

    QString folder() const { return m_folder; }
    QStringList trace() const;
    // Only the names of the calls, one per run of equal lines.
    QStringList calls() const;
    void clearTrace();

private:
    enum class State { Idle, Initialised, Open };
    qint16 record(const char *call, qint16 result, bool outOfOrder = false);
    bool flag(const char *name) const;

    struct Line
    {
        QString text;
        int count = 1;
    };

    QString m_folder;
    State m_state = State::Idle;
    QList<Line> m_trace;
};

} // namespace zq::felica
