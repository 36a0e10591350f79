/* Result codes of the gate channel: one registry for the gate controller
 * libraries (tcpcom, hostcom), the gate simulator, the services and the manager.
 *
 * Every library call returns a 16-bit status, 0 = success. Codes stay within
 * 1..32767 so that a signed 16-bit caller reads them unchanged, and they keep
 * clear of the user service's own detail codes (1, 201, 202, 217,
 * 20100..20105), which are listed at the end because the manager reads both
 * from the same mailbox column.
 *
 * Plain C so that the C interface of the libraries can name them. */
#ifndef ZQ_DEVICES_PROTO_GATECODES_H
#define ZQ_DEVICES_PROTO_GATECODES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum zq_gate_code {
    ZQ_GATE_OK = 0,

    /* Raised by the library on the caller's side: the gate never sent these. */
    ZQ_GATE_E_NOT_CONNECTED = 3001,     /* no open connection (never connected, or lost) */
    ZQ_GATE_E_BAD_ADDRESS = 3002,       /* address not dotted IPv4, port outside 1..65535, bad serial port */
    ZQ_GATE_E_CONNECT_REFUSED = 3003,   /* nobody listens at the address */
    ZQ_GATE_E_CONNECT_TIMEOUT = 3004,   /* no connection or no greeting within the connect time-out */
    ZQ_GATE_E_SEND_FAILED = 3005,       /* the request could not be sent; the connection is closed */
    ZQ_GATE_E_REPLY_TIMEOUT = 3006,     /* no reply within the reply time-out; a late reply is discarded */
    ZQ_GATE_E_CONNECTION_LOST = 3007,   /* the gate closed the connection */
    ZQ_GATE_E_PROTOCOL = 3008,          /* unreadable frame; the connection is closed */
    ZQ_GATE_E_GATE_BUSY = 3009,         /* the gate is in a conversation with another caller */
    ZQ_GATE_E_BAD_ARGUMENT = 3010,      /* missing buffer or unit pointer, bad index */
    ZQ_GATE_E_SYSTEM = 3011,            /* the operating system refused a socket or line operation */
    ZQ_GATE_E_PORT_OPEN = 3012,         /* the serial line could not be opened */
    ZQ_GATE_E_UNEXPECTED_REPLY = 3013,  /* the gate answered with a status no gate may send */

    /* Answered by the gate. */
    ZQ_GATE_E_UNKNOWN_COMMAND = 3201,   /* the gate does not know the operation */
    ZQ_GATE_E_BAD_PARAMETER = 3202,     /* value out of range (clock field, setting number, door mode ...) */
    ZQ_GATE_E_ID_NOT_STORED = 3203,     /* the id is not stored on the gate */
    ZQ_GATE_E_INDEX_RANGE = 3204,       /* profile index beyond the stored count */
    ZQ_GATE_E_BAD_ID = 3205,            /* empty id, or not zero-terminated within 48 bytes */
    ZQ_GATE_E_ID_STORED = 3206,         /* the id is already stored (card-only download, or another kind) */
    ZQ_GATE_E_FLASH_RETRY = 3269,       /* profile memory write did not verify; try again */
    ZQ_GATE_E_BUS_RETRY = 3278,         /* internal bus error while storing; try again */
    ZQ_GATE_E_USER_CAPACITY = 3293,     /* user-authority capacity of this kind is full */
    ZQ_GATE_E_TEMPLATE_BUSY_RETRY = 3294, /* template memory is being reorganised; try again */
    ZQ_GATE_E_ADMIN_CAPACITY = 3295,    /* administrator-authority capacity of this kind is full */
    ZQ_GATE_E_TEMPLATE_SLOTS = 3296,    /* the id holds 10 templates already */
    ZQ_GATE_E_NO_MORE_RECORDS = 3725,   /* log upload: no further record */
    ZQ_GATE_E_NONE_SINCE_DATE = 3726,   /* start date: records are held, none on or after the date */
    ZQ_GATE_E_LOG_EMPTY = 3727          /* start date: no record waits for upload at all */
};

/* Detail codes of the user request mailbox (t_userreq.detail), written by the
 * user service. Listed here so that nobody gives a gate code the same number. */
enum zq_userreq_detail {
    ZQ_UREQ_DONE = 0,
    ZQ_UREQ_GATE_CALL_FAILED = 1,       /* summary, delete or purge call failed */
    ZQ_UREQ_CMD_REGISTER = 201,         /* also: register with an unknown authentication type */
    ZQ_UREQ_CMD_DELETE = 202,
    ZQ_UREQ_CMD_PURGE = 217,
    ZQ_UREQ_CONNECT_FAILED = 20100,
    ZQ_UREQ_POLL_FAILED = 20101,
    ZQ_UREQ_NOT_STORED = 20102,
    ZQ_UREQ_NO_TEMPLATE_READABLE = 20103, /* the user has templates in l_fptpl, none could be read */
    ZQ_UREQ_READ_ID_FAILED = 20104,
    ZQ_UREQ_STILL_STORED = 20105
};

/* Every mailbox detail code, for checks and tables. */
#define ZQ_UREQ_ALL_DETAIL_CODES \
    ZQ_UREQ_DONE, ZQ_UREQ_GATE_CALL_FAILED, ZQ_UREQ_CMD_REGISTER, ZQ_UREQ_CMD_DELETE, ZQ_UREQ_CMD_PURGE, \
    ZQ_UREQ_CONNECT_FAILED, ZQ_UREQ_POLL_FAILED, ZQ_UREQ_NOT_STORED, ZQ_UREQ_NO_TEMPLATE_READABLE, \
    ZQ_UREQ_READ_ID_FAILED, ZQ_UREQ_STILL_STORED

/* The codes after which the manager sends a user request again. */
static inline int zq_gate_code_is_retry(int code)
{
    return code == ZQ_GATE_E_FLASH_RETRY || code == ZQ_GATE_E_BUS_RETRY
        || code == ZQ_GATE_E_TEMPLATE_BUSY_RETRY;
}

/* The codes that mean a capacity of the gate is full. */
static inline int zq_gate_code_is_capacity(int code)
{
    return code == ZQ_GATE_E_USER_CAPACITY || code == ZQ_GATE_E_ADMIN_CAPACITY;
}

/* Transport failures: the gate could not be reached or stopped answering. */
static inline int zq_gate_code_is_transport(int code)
{
    return code >= ZQ_GATE_E_NOT_CONNECTED && code <= ZQ_GATE_E_PORT_OPEN
        && code != ZQ_GATE_E_BAD_ARGUMENT;
}

/* Symbolic name of a gate code ("ZQ_GATE_E_ID_NOT_STORED"), or NULL when the
 * code is not in the registry. */
static inline const char *zq_gate_code_name(int code)
{
    switch (code) {
#define ZQ_GATE_CODE_CASE(c) case c: return #c;
    ZQ_GATE_CODE_CASE(ZQ_GATE_OK)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_NOT_CONNECTED)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_BAD_ADDRESS)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_CONNECT_REFUSED)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_CONNECT_TIMEOUT)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_SEND_FAILED)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_REPLY_TIMEOUT)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_CONNECTION_LOST)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_PROTOCOL)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_GATE_BUSY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_BAD_ARGUMENT)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_SYSTEM)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_PORT_OPEN)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_UNEXPECTED_REPLY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_UNKNOWN_COMMAND)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_BAD_PARAMETER)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_ID_NOT_STORED)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_INDEX_RANGE)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_BAD_ID)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_ID_STORED)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_FLASH_RETRY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_BUS_RETRY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_USER_CAPACITY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_TEMPLATE_BUSY_RETRY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_ADMIN_CAPACITY)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_TEMPLATE_SLOTS)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_NO_MORE_RECORDS)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_NONE_SINCE_DATE)
    ZQ_GATE_CODE_CASE(ZQ_GATE_E_LOG_EMPTY)
#undef ZQ_GATE_CODE_CASE
    default: return 0;
    }
}

/* The statuses a gate may answer with: success and the codes answered by the
 * gate above. Any other status from a peer (a number outside this registry,
 * a code the library raises itself, a mailbox detail code) reaches no caller:
 * the library reports ZQ_GATE_E_UNEXPECTED_REPLY instead. */
static inline int zq_gate_code_is_gate_answer(int code)
{
    return code == ZQ_GATE_OK || (code >= ZQ_GATE_E_UNKNOWN_COMMAND && zq_gate_code_name(code) != 0);
}

/* Every gate code of the registry except success, for checks and tables. */
#define ZQ_GATE_ALL_ERROR_CODES \
    ZQ_GATE_E_NOT_CONNECTED, ZQ_GATE_E_BAD_ADDRESS, ZQ_GATE_E_CONNECT_REFUSED, \
    ZQ_GATE_E_CONNECT_TIMEOUT, ZQ_GATE_E_SEND_FAILED, ZQ_GATE_E_REPLY_TIMEOUT, \
    ZQ_GATE_E_CONNECTION_LOST, ZQ_GATE_E_PROTOCOL, ZQ_GATE_E_GATE_BUSY, \
    ZQ_GATE_E_BAD_ARGUMENT, ZQ_GATE_E_SYSTEM, ZQ_GATE_E_PORT_OPEN, ZQ_GATE_E_UNEXPECTED_REPLY, \
    ZQ_GATE_E_UNKNOWN_COMMAND, ZQ_GATE_E_BAD_PARAMETER, ZQ_GATE_E_ID_NOT_STORED, \
    ZQ_GATE_E_INDEX_RANGE, ZQ_GATE_E_BAD_ID, ZQ_GATE_E_ID_STORED, \
    ZQ_GATE_E_FLASH_RETRY, ZQ_GATE_E_BUS_RETRY, ZQ_GATE_E_USER_CAPACITY, \
    ZQ_GATE_E_TEMPLATE_BUSY_RETRY, ZQ_GATE_E_ADMIN_CAPACITY, ZQ_GATE_E_TEMPLATE_SLOTS, \
    ZQ_GATE_E_NO_MORE_RECORDS, ZQ_GATE_E_NONE_SINCE_DATE, ZQ_GATE_E_LOG_EMPTY

#ifdef __cplusplus
} /* extern "C" */

namespace zq::gate {
constexpr int kAllErrorCodes[] = { ZQ_GATE_ALL_ERROR_CODES };
constexpr int kAllDetailCodes[] = { ZQ_UREQ_ALL_DETAIL_CODES };
// The registry must stay inside 1..32767 and off the mailbox detail codes
// (and off the range 20100..20105 they keep).
constexpr bool codeIsClear(int c)
{
    if (c < 1 || c > 32767 || (c >= 20100 && c <= 20105))
        return false;
    for (int d : kAllDetailCodes)
        if (c == d)
            return false;
    return true;
}
constexpr bool registryIsClear()
{
    for (int i = 0; i < int(sizeof kAllErrorCodes / sizeof kAllErrorCodes[0]); ++i) {
        if (!codeIsClear(kAllErrorCodes[i]))
            return false;
        for (int j = i + 1; j < int(sizeof kAllErrorCodes / sizeof kAllErrorCodes[0]); ++j)
            if (kAllErrorCodes[i] == kAllErrorCodes[j])
                return false;
    }
    return true;
}
static_assert(registryIsClear(), "gate result codes must be unique, within 1..32767 and off the mailbox codes");
} // namespace zq::gate
#endif

#endif
