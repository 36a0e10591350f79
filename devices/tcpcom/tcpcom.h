/* tcpcom: the gate controller library (TCP).
 *
 * Callers load it by name (TCPCOM_LIBRARY_FILE from the program folder) and
 * bind the functions below through devices/tcpcom/tcpcombinding.h; the *_fn
 * typedefs give the pointer type of each, TCPCOM_FUNCTION_NAMES the names the
 * programs bind.
 *
 * Conventions shared by every function:
 * - The result is a 16-bit status, 0 = success; every other value is a code of
 *   devices/proto/gatecodes.h (1..32767).
 * - One connection per process: tcp_ConnectDevice opens it (closing one that
 *   is still open), tcp_DisConnectDevice closes it, every other call works on
 *   it and fails with ZQ_GATE_E_NOT_CONNECTED without one.
 * - `unit` points to a one-byte unit number, zero before first use; every
 *   answer from the gate writes the gate's unit number back into it. A null
 *   unit or buffer pointer gives ZQ_GATE_E_BAD_ARGUMENT, never a crash.
 * - Blocks use the layouts of devices/proto/gatelayouts.h: DeviceTime 8 bytes,
 *   DeviceProperties 24, DeviceLogRecord 88, DeviceUserProfile 64 (card only)
 *   or 80 (fingerprint), records summary 8, ids 48 (zero-terminated text of at
 *   most 47 characters), template halves 400 each.
 * - A dead gate fails within seconds: connecting (including the gate's
 *   greeting) is bounded by TCPCOM_CONNECT_TIMEOUT_MS, each reply by
 *   TCPCOM_REPLY_TIMEOUT_MS (environment, read at each connect, milliseconds;
 *   3000 each by default).
 * - The library never raises a signal in the caller (no SIGPIPE) and is safe
 *   to call from any thread (calls are serialised).
 */
#ifndef ZQ_DEVICES_TCPCOM_H
#define ZQ_DEVICES_TCPCOM_H

#include <stdint.h>

#include "devices/proto/gatecodes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TCPCOM_LIBRARY_FILE "libtcpcom.so"
#define TCPCOM_API __attribute__((visibility("default")))

/* Connection */
TCPCOM_API uint16_t tcp_ConnectDevice(const char *ipAddress, int32_t port);
/* Says goodbye, which also confirms the last log record uploaded, and closes.
 * Always 0. */
TCPCOM_API uint16_t tcp_DisConnectDevice(void);
/* Closes the connection WITHOUT the goodbye, for a caller that could not keep
 * the log record it uploaded last (its database insert failed): the goodbye
 * of tcp_DisConnectDevice would confirm that record and the gate would drop
 * it for good. Without it the record counts as lost on the way; the gate keeps
 * it and delivers it again at the next upload. Call it right after that
 * upload: any further request on the connection confirms the record too.
 * The gate lets the conversation go at once, so the next caller (the same
 * process reconnecting, or another) is not told "busy". Always 0; nothing
 * happens without an open connection. Not one of TCPCOM_FUNCTION_NAMES: bind
 * it by TCPCOM_ABORT_FUNCTION_NAME. */
TCPCOM_API uint16_t tcp_AbortConnection(void);
TCPCOM_API uint16_t tcp_PollDevice(uint8_t *unit);
/* Accepted for compatibility; format 0 (ids as text) is the only one. */
TCPCOM_API uint16_t tcp_SetIdStringFormat(uint8_t *unit, int32_t format);

/* Settings, clock, property block */
TCPCOM_API uint16_t tcp_ConfigureEEPROMSetting(uint8_t *unit, int32_t setting, int32_t value);
TCPCOM_API uint16_t tcp_SetDeviceTime(uint8_t *unit, const uint8_t *deviceTime /* 8 */);
TCPCOM_API uint16_t tcp_ReadDeviceProperties(uint8_t *unit, uint8_t *properties /* 24 */);
TCPCOM_API uint16_t tcp_SetDeviceProperties(uint8_t *unit, const uint8_t *properties /* 24 */);

/* Log records. The filter of the start date holds for the rest of the
 * connection; it only hides older records, it never delivers again what was
 * uploaded. 0 set; ZQ_GATE_E_NONE_SINCE_DATE (3726) or ZQ_GATE_E_LOG_EMPTY
 * (3727) nothing to upload. */
TCPCOM_API uint16_t tcp_SetUploadLogRecordStartDate(uint8_t *unit, uint16_t day, uint16_t month, uint16_t year2000);
/* 0 one record; ZQ_GATE_E_NO_MORE_RECORDS (3725) none left. The gate drops a
 * record only when the next request (or the goodbye of tcp_DisConnectDevice)
 * confirms it arrived, so a record lost on the way is delivered again. */
TCPCOM_API uint16_t tcp_UploadUserProfileLogRecord(uint8_t *unit, uint8_t *logRecord /* 88 */);

/* Stored user profiles */
TCPCOM_API uint16_t tcp_QueryRecordsSummary(uint8_t *unit, uint8_t *summary /* 8 */);
TCPCOM_API uint16_t tcp_GetMasterProfileIdByIndex(uint8_t *unit, int32_t index /* from 1 */, char *id /* 48 */);
TCPCOM_API uint16_t tcp_GetUserProfileIdByIndex(uint8_t *unit, int32_t index /* from 1 */, char *id /* 48 */);
/* 0 the id is stored; ZQ_GATE_E_ID_NOT_STORED (3203) it is not. */
TCPCOM_API uint16_t tcp_QueryUserProfileExistence(uint8_t *unit, const char *id);
TCPCOM_API uint16_t tcp_DeleteWholeUserProfileRecord(uint8_t *unit, const char *id);
/* Removes the ids that hold neither a card nor a template. */
TCPCOM_API uint16_t tcp_DeleteAllUnassignUserId(uint8_t *unit);
/* 0 stored; any other value is the gate's error code (3293/3295 capacity full,
 * 3269/3278/3294 try again, 3206 already stored ...). */
TCPCOM_API uint16_t tcp_DownloadUserProfileCardOnly(uint8_t *unit, const uint8_t *profile /* 64 */);
/* Adds one template (two halves of 400 bytes) to the id of the profile,
 * creating the id with its first template. */
TCPCOM_API uint16_t tcp_DownloadUserProfileFingerprintTemplate(uint8_t *unit, const uint8_t *profile /* 80 */,
                                                               const uint8_t *templateFirst /* 400 */,
                                                               const uint8_t *templateLast /* 400 */);

/* Pointer types for binding by name. */
typedef uint16_t (*tcp_ConnectDevice_fn)(const char *, int32_t);
typedef uint16_t (*tcp_DisConnectDevice_fn)(void);
typedef uint16_t (*tcp_AbortConnection_fn)(void);
typedef uint16_t (*tcp_PollDevice_fn)(uint8_t *);
typedef uint16_t (*tcp_SetIdStringFormat_fn)(uint8_t *, int32_t);
typedef uint16_t (*tcp_ConfigureEEPROMSetting_fn)(uint8_t *, int32_t, int32_t);
typedef uint16_t (*tcp_SetDeviceTime_fn)(uint8_t *, const uint8_t *);
typedef uint16_t (*tcp_ReadDeviceProperties_fn)(uint8_t *, uint8_t *);
typedef uint16_t (*tcp_SetDeviceProperties_fn)(uint8_t *, const uint8_t *);
typedef uint16_t (*tcp_SetUploadLogRecordStartDate_fn)(uint8_t *, uint16_t, uint16_t, uint16_t);
typedef uint16_t (*tcp_UploadUserProfileLogRecord_fn)(uint8_t *, uint8_t *);
typedef uint16_t (*tcp_QueryRecordsSummary_fn)(uint8_t *, uint8_t *);
typedef uint16_t (*tcp_GetMasterProfileIdByIndex_fn)(uint8_t *, int32_t, char *);
typedef uint16_t (*tcp_GetUserProfileIdByIndex_fn)(uint8_t *, int32_t, char *);
typedef uint16_t (*tcp_QueryUserProfileExistence_fn)(uint8_t *, const char *);
typedef uint16_t (*tcp_DeleteWholeUserProfileRecord_fn)(uint8_t *, const char *);
typedef uint16_t (*tcp_DeleteAllUnassignUserId_fn)(uint8_t *);
typedef uint16_t (*tcp_DownloadUserProfileCardOnly_fn)(uint8_t *, const uint8_t *);
typedef uint16_t (*tcp_DownloadUserProfileFingerprintTemplate_fn)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *);

/* The 18 functions the programs bind by name (the services bind all of them,
 * the manager those it calls):
 *   const char *names[] = { TCPCOM_FUNCTION_NAMES }; */
#define TCPCOM_FUNCTION_COUNT 18
#define TCPCOM_FUNCTION_NAMES \
    "tcp_ConnectDevice", "tcp_DisConnectDevice", "tcp_PollDevice", "tcp_SetIdStringFormat", \
    "tcp_ConfigureEEPROMSetting", "tcp_SetDeviceTime", "tcp_ReadDeviceProperties", "tcp_SetDeviceProperties", \
    "tcp_SetUploadLogRecordStartDate", "tcp_UploadUserProfileLogRecord", "tcp_QueryRecordsSummary", \
    "tcp_GetMasterProfileIdByIndex", "tcp_GetUserProfileIdByIndex", "tcp_QueryUserProfileExistence", \
    "tcp_DeleteWholeUserProfileRecord", "tcp_DownloadUserProfileCardOnly", \
    "tcp_DownloadUserProfileFingerprintTemplate", "tcp_DeleteAllUnassignUserId"

/* Ending a conversation without confirming the last log record. */
#define TCPCOM_ABORT_FUNCTION_NAME "tcp_AbortConnection"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
