#pragma once
// Columns and indexes of our own in installed tables. The installed database
// does not have them; the manager's start-up upgrade adds them before it
// starts any service, and the services only check that the columns they need
// are there. One list, so the two sides never disagree.
//
//   t_userreq.req_seq        the number of the manager's request in the
//                            mailbox; the user service answers only the
//                            request it read
//   log_velmqz.gate_seq,     a record's sequence number on its gate, so a
//   log_velmqz_raw.gate_seq  record a gate delivers again is stored once
//   log_velmqz.autolog_pos   where a row's automatic log line goes, kept from
//                            just before the line is appended until the row
//                            is finished
// and the indexes for the pending rows in order, for the sequence numbers and
// for the rows with a recorded line position.
#include <array>
#include <string_view>

namespace zq::schema {

struct OwnColumn
{
    std::string_view table;
    std::string_view column;
    std::string_view declaration; // what follows the name in ADD COLUMN
};

inline constexpr std::array kOwnColumns{
    OwnColumn{"t_userreq", "req_seq", "INTEGER NOT NULL DEFAULT 0"},
    OwnColumn{"log_velmqz", "gate_seq", "INTEGER"},
    OwnColumn{"log_velmqz", "autolog_pos", "INTEGER"},
    OwnColumn{"log_velmqz_raw", "gate_seq", "INTEGER"},
};

struct OwnIndex
{
    std::string_view name;
    std::string_view definition; // what follows "CREATE INDEX IF NOT EXISTS <name> "
};

inline constexpr std::array kOwnIndexes{
    OwnIndex{"ix_log_velmqz_pending", "ON log_velmqz (write_ok_flag, log_id)"},
    OwnIndex{"ix_log_velmqz_gate_seq", "ON log_velmqz (gate_id, gate_seq)"},
    OwnIndex{"ix_log_velmqz_raw_gate_seq", "ON log_velmqz_raw (gate_id, gate_seq)"},
    OwnIndex{"ix_log_velmqz_autolog_pos", "ON log_velmqz (autolog_pos) WHERE autolog_pos IS NOT NULL"},
};

} // namespace zq::schema
