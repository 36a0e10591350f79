/*
 * Supplies what the shared import window needs for gates: the option boxes, the columns a file
 * must hold, the checks of a record and its writing. A record passes checkRecord before
 * writeRecord stores it, and both work on the same list of values, indexed by GateColumn. The
 * checks may rewrite those values, so the writing takes them as the checks left them. The two
 * in-file lists carry state from record to record and must be emptied by beginPass before a pass.
 */
#include "manager/logs/frmik_importgate.h"

#include "manager/gates/gatefields.h"
#include "manager/logs/importsql.h"
#include "manager/shell/shellhooks.h"

#include <QCheckBox>

using namespace zq::logs;
namespace Col = zq::logs::GateColumn;

namespace {
const frmIK_Import::Setup kSetup{
    "frmIK_ImportGate", u"ゲートをインポート", RecordKind::Gate, "optGateID", u"ゲートID", 5,
    u"ゲートのインポートを開始します。インポートしますか？",
};
} // namespace

frmIK_ImportGate::frmIK_ImportGate(QWidget *parent)
    : frmIK_Import(kSetup, parent)
{
    m_chbZoneName = newItemBox("chbZoneName", QStringLiteral("ゾーン　　　※必須"));
    m_chbGateName = newItemBox("chbGateName", QStringLiteral("ゲート名　　※必須"));
    m_chbIPAdress = newItemBox("chbIPAdress", QStringLiteral("IPアドレス　※必須"));
    m_chbPortNo = newItemBox("chbPortNo", QStringLiteral("ポート番号"));
    m_chbBikou = newItemBox("chbBikou", QStringLiteral("備考"));
    m_chbGateMode = newItemBox("chbGateMode", QStringLiteral("入退室区分（入室=1、退室=2）"));
    int number = 2;
    for (QCheckBox *box : {m_chbZoneName, m_chbGateName, m_chbIPAdress, m_chbPortNo, m_chbBikou, m_chbGateMode})
        addItemRow(number++, box);
    // These three stay ticked, which is why columnInFile never asks their boxes and answers true
    // for them.
    for (QCheckBox *box : {m_chbZoneName, m_chbGateName, m_chbIPAdress})
        keepTicked(box);
}

bool frmIK_ImportGate::columnInFile(int column) const
{
    switch (column) {
    case Col::Port:
        return m_chbPortNo->isChecked();
    case Col::Remark:
        return m_chbBikou->isChecked();
    case Col::Mode:
        return m_chbGateMode->isChecked();
    default:
        return true;
    }
}

// A port or mode left out of the file is still written to m_gate, so both need a usable value
// here. The remark may stay empty.
QString frmIK_ImportGate::columnDefault(int column) const
{
    switch (column) {
    case Col::Port:
        return QStringLiteral("10001");
    case Col::Mode:
        return QStringLiteral("1");
    default:
        return QString();
    }
}

bool frmIK_ImportGate::markedDefault(int column) const
{
    return column == Col::Port || column == Col::Mode;
}

// Numbers left from an earlier pass would make a record a duplicate of itself.
void frmIK_ImportGate::beginPass()
{
    m_gateIds.clear();
    m_ipAddresses.clear();
}

// True means the record is refused. The first failing check ends it: form first, then the earlier
// records, the database last.
bool frmIK_ImportGate::checkRecord(QStringList &v, const ImportRecord &rec)
{
    CheckImportItems &c = m_check;
    const QString id = QStringLiteral("ゲートID");
    const QString ip = QStringLiteral("IPアドレス");
    const QString port = QStringLiteral("ポート番号");
    if (idFails(v[Col::Id], 5, id, rec) || c.ChkNoGateId(v[Col::Id], rec) || textFails(v[Col::Zone], 25, QStringLiteral("ゾーン"), rec)
        || textFails(v[Col::Name], 25, QStringLiteral("ゲート名"), rec))
        return true;
    if (c.ChkRequired(v[Col::IpAddress], ip, rec) || c.ChkIpAddress(v[Col::IpAddress], rec))
        return true;
    // Checked whether or not the port box is ticked, so the text from columnDefault has to pass
    // here too.
    if (c.ChkRequired(v[Col::Port], port, rec) || c.ChkNumeric(v[Col::Port], port, rec)
        || c.ChkPortNo(v[Col::Port], port, rec))
        return true;
    if (m_chbBikou->isChecked() && c.ChkMaxLength(v[Col::Remark], 25, QStringLiteral("備考"), rec))
        return true;
    if (m_chbGateMode->isChecked() && choiceFails(v[Col::Mode], QStringLiteral("入退室区分"), rec))
        return true;

    // Against the earlier records of the file, in file order: the same gate
    // id, else the same address (both as the checks rewrote them).
    const int sameId = m_gateIds.value(v[Col::Id]);
    const int sameIp = m_ipAddresses.value(v[Col::IpAddress]);
    // An id or address not yet seen gives 0, and the smaller record number is reported. With the
    // id first in record 3 and the address in record 2, 3 <= 2 fails and the address is reported
    // against record 2; with both in record 4 the id wins.
    if (sameId > 0 && (sameIp == 0 || sameId <= sameIp))
        return duplicateFound(rec, sameId, DuplicateKind::GateId);
    if (sameIp > 0)
        return duplicateFound(rec, sameIp, DuplicateKind::GateIpAddress);
    // Reached only when both are new to the file, so each list keeps the first holder's number.
    m_gateIds.insert(v[Col::Id], rec.number);
    m_ipAddresses.insert(v[Col::IpAddress], rec.number);

    return c.ChkGateIdUsed(v[Col::Id], id, rec) || c.ChkIpAddrUsed(v[Col::IpAddress], ip, rec);
}

bool frmIK_ImportGate::writeRecord(QStringList &v)
{
    return writeUnit([&](QString &) {
        // Read once, so that both rows carry the same date.
        const QString day = today();
        RowValues gate;
        gate.add(QStringLiteral("gate_id"), v[Col::Id]);
        gate.add(QStringLiteral("gate_name"), v[Col::Name]);
        gate.add(QStringLiteral("zone_name"), v[Col::Zone]);
        gate.add(QStringLiteral("ip_addr"), v[Col::IpAddress]);
        gate.add(QStringLiteral("port_no"), v[Col::Port]);
        gate.add(QStringLiteral("gate_bikou"), v[Col::Remark]);
        gate.add(QStringLiteral("gate_mode"), v[Col::Mode].toInt());
        // Disabled until its connection is confirmed, as on the gate screen.
        gate.add(QStringLiteral("use_flag"), 0);
        gate.add(QStringLiteral("regist_dt"), day);
        gate.add(QStringLiteral("refix_dt"), day);
        InsertRow(QStringLiteral("m_gate"), gate);
        // The log service visits only gates with this row; a row left by a
        // gate once registered under this id stays as it is.
        ExecBound(zq::gates::LockGateRowSql(), {v[Col::Id], day, day, v[Col::Id]});
    });
}

void frmIK_ImportGate::refreshScreens()
{
    // The screen's handler is named by text: renaming it there without changing it here goes
    // unnoticed by the compiler.
    zq::shell::RefreshLoadedScreen(zq::shell::ScreenGates, "ShowgateList");
}

QString frmIK_ImportGate::finishedText(int records) const
{
    return QString::number(records) + QStringLiteral("件のゲートをインポートしました。");
}
