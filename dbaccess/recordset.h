#pragma once
// What rdo_cntl::RecSet holds: a copy of a result set, never a live statement
// (an open statement would block WAL checkpoints and VACUUM). A result set the
// component closed keeps its column names only, as a closed result set offers
// no rows.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zq::db {

class RecordSet
{
public:
    RecordSet() = default;
    RecordSet(QStringList fields, QList<QVariantList> rows, bool open)
        : m_fields(std::move(fields)), m_rows(std::move(rows)), m_open(open) {}

    bool isNull() const { return m_fields.isEmpty() && !m_open; }
    bool isOpen() const { return m_open; }
    // True when the result set holds no row (also when it is closed).
    bool isEmpty() const { return m_rows.isEmpty(); }
    int fieldCount() const { return int(m_fields.size()); }
    QStringList fields() const { return m_fields; }
    int rowCount() const { return int(m_rows.size()); }
    QVariant value(int row, int field) const { return m_rows.value(row).value(field); }
    QVariant value(int row, const QString &field) const
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
                return value(row, i);
        return QVariant();
    }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    bool m_open = false;
};

} // namespace zq::db
