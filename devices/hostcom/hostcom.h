/* hostcom: the gate controller library over a serial line, twin of tcpcom.
 *
 * The same operations as devices/tcpcom/tcpcom.h with `serial_` names, the
 * same blocks, codes and unit convention, over the same frames as the TCP
 * library (devices/proto). Differences: serial_ConnectDevice takes a serial
 * device and a baud rate, and the caller speaks first on a serial line (it
 * asks for the gate's greeting). Callers load it by name
 * (HOSTCOM_LIBRARY_FILE) and bind with dlsym; the *_fn typedefs give the
 * pointer types, HOSTCOM_FUNCTION_NAMES the names the programs bind.
 *
 * Time-outs: HOSTCOM_CONNECT_TIMEOUT_MS (greeting) and HOSTCOM_REPLY_TIMEOUT_MS
 * (each reply), environment, read at each connect, milliseconds, 3000 each by
 * default.
 */
#ifndef ZQ_DEVICES_HOSTCOM_H
#define ZQ_DEVICES_HOSTCOM_H

#include <stdint.h>

#include "devices/proto/gatecodes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HOSTCOM_LIBRARY_FILE "libhostcom.so"
#define HOSTCOM_API __attribute__((visibility("default")))

/* Connection */
/* device: a path under /dev/ (e.g. "/dev/ttyS0", "/dev/pts/3") or "COM1".."COM256"
 * (COMn is /dev/ttyS(n-1)); baud: 9600, 19200, 38400, 57600 or 115200. */
HOSTCOM_API uint16_t serial_ConnectDevice(const char *device, int32_t baud);
/* Says goodbye, which also confirms the last log record uploaded, and closes.
 * Always 0. */
HOSTCOM_API uint16_t serial_DisConnectDevice(void);
/* Closes the line WITHOUT the goodbye, so the log record uploaded last is not
 * confirmed and the gate delivers it again (see tcp_AbortConnection). On a
 * line the gate learns of it when the next caller opens the line again. Always
 * 0. Not one of HOSTCOM_FUNCTION_NAMES: bind it by HOSTCOM_ABORT_FUNCTION_NAME. */
HOSTCOM_API uint16_t serial_AbortConnection(void);
HOSTCOM_API uint16_t serial_PollDevice(uint8_t *unit);
/* Accepted for compatibility; format 0 (ids as text) is the only one. */
HOSTCOM_API uint16_t serial_SetIdStringFormat(uint8_t *unit, int32_t format);

/* Settings, clock, property block */
HOSTCOM_API uint16_t serial_ConfigureEEPROMSetting(uint8_t *unit, int32_t setting, int32_t value);
HOSTCOM_API uint16_t serial_SetDeviceTime(uint8_t *unit, const uint8_t *deviceTime /* 8 */);
HOSTCOM_API uint16_t serial_ReadDeviceProperties(uint8_t *unit, uint8_t *properties /* 24 */);
HOSTCOM_API uint16_t serial_SetDeviceProperties(uint8_t *unit, const uint8_t *properties /* 24 */);

/* Log records. The filter of the start date holds for the rest of the
 * connection; it only hides older records, it never delivers again what was
 * uploaded. 0 set; ZQ_GATE_E_NONE_SINCE_DATE (3726) or ZQ_GATE_E_LOG_EMPTY
 * (3727) nothing to upload. */
HOSTCOM_API uint16_t serial_SetUploadLogRecordStartDate(uint8_t *unit, uint16_t day, uint16_t month, uint16_t year2000);
/* 0 one record; ZQ_GATE_E_NO_MORE_RECORDS (3725) none left. The gate drops a
 * record only when the next request (or the goodbye of serial_DisConnectDevice)
 * confirms it arrived, so a record lost on the way is delivered again. */
HOSTCOM_API uint16_t serial_UploadUserProfileLogRecord(uint8_t *unit, uint8_t *logRecord /* 88 */);

/* Stored user profiles */
HOSTCOM_API uint16_t serial_QueryRecordsSummary(uint8_t *unit, uint8_t *summary /* 8 */);
HOSTCOM_API uint16_t serial_GetMasterProfileIdByIndex(uint8_t *unit, int32_t index /* from 1 */, char *id /* 48 */);
HOSTCOM_API uint16_t serial_GetUserProfileIdByIndex(uint8_t *unit, int32_t index /* from 1 */, char *id /* 48 */);
/* 0 the id is stored; ZQ_GATE_E_ID_NOT_STORED (3203) it is not. */
HOSTCOM_API uint16_t serial_QueryUserProfileExistence(uint8_t *unit, const char *id);
HOSTCOM_API uint16_t serial_DeleteWholeUserProfileRecord(uint8_t *unit, const char *id);
/* Removes the ids that hold neither a card nor a template. */
HOSTCOM_API uint16_t serial_DeleteAllUnassignUserId(uint8_t *unit);
/* 0 stored; any other value is the gate's error code (3293/3295 capacity full,
 * 3269/3278/3294 try again, 3206 already stored ...). */
HOSTCOM_API uint16_t serial_DownloadUserProfileCardOnly(uint8_t *unit, const uint8_t *profile /* 64 */);
/* Adds one template (two halves of 400 bytes) to the id of the profile,
 * creating the id with its first template. */
HOSTCOM_API uint16_t serial_DownloadUserProfileFingerprintTemplate(uint8_t *unit, const uint8_t *profile /* 80 */,
                                                                   const uint8_t *templateFirst /* 400 */,
                                                                   const uint8_t *templateLast /* 400 */);

/* Pointer types for binding by name. */
typedef uint16_t (*serial_ConnectDevice_fn)(const char *, int32_t);
typedef uint16_t (*serial_DisConnectDevice_fn)(void);
typedef uint16_t (*serial_AbortConnection_fn)(void);
typedef uint16_t (*serial_PollDevice_fn)(uint8_t *);
typedef uint16_t (*serial_SetIdStringFormat_fn)(uint8_t *, int32_t);
typedef uint16_t (*serial_ConfigureEEPROMSetting_fn)(uint8_t *, int32_t, int32_t);
typedef uint16_t (*serial_SetDeviceTime_fn)(uint8_t *, const uint8_t *);
typedef uint16_t (*serial_ReadDeviceProperties_fn)(uint8_t *, uint8_t *);
typedef uint16_t (*serial_SetDeviceProperties_fn)(uint8_t *, const uint8_t *);
typedef uint16_t (*serial_SetUploadLogRecordStartDate_fn)(uint8_t *, uint16_t, uint16_t, uint16_t);
typedef uint16_t (*serial_UploadUserProfileLogRecord_fn)(uint8_t *, uint8_t *);
typedef uint16_t (*serial_QueryRecordsSummary_fn)(uint8_t *, uint8_t *);
typedef uint16_t (*serial_GetMasterProfileIdByIndex_fn)(uint8_t *, int32_t, char *);
typedef uint16_t (*serial_GetUserProfileIdByIndex_fn)(uint8_t *, int32_t, char *);
typedef uint16_t (*serial_QueryUserProfileExistence_fn)(uint8_t *, const char *);
typedef uint16_t (*serial_DeleteWholeUserProfileRecord_fn)(uint8_t *, const char *);
typedef uint16_t (*serial_DeleteAllUnassignUserId_fn)(uint8_t *);
typedef uint16_t (*serial_DownloadUserProfileCardOnly_fn)(uint8_t *, const uint8_t *);
typedef uint16_t (*serial_DownloadUserProfileFingerprintTemplate_fn)(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *);

/* The 18 functions the user service binds by name:
 *   const char *names[] = { HOSTCOM_FUNCTION_NAMES }; */
#define HOSTCOM_FUNCTION_COUNT 18
#define HOSTCOM_FUNCTION_NAMES \
    "serial_ConnectDevice", "serial_DisConnectDevice", "serial_PollDevice", "serial_SetIdStringFormat", \
    "serial_ConfigureEEPROMSetting", "serial_SetDeviceTime", "serial_ReadDeviceProperties", \
    "serial_SetDeviceProperties", "serial_SetUploadLogRecordStartDate", "serial_UploadUserProfileLogRecord", \
    "serial_QueryRecordsSummary", "serial_GetMasterProfileIdByIndex", "serial_GetUserProfileIdByIndex", \
    "serial_QueryUserProfileExistence", "serial_DeleteWholeUserProfileRecord", \
    "serial_DownloadUserProfileCardOnly", "serial_DownloadUserProfileFingerprintTemplate", \
    "serial_DeleteAllUnassignUserId"

/* Ending a conversation without confirming the last log record. */
#define HOSTCOM_ABORT_FUNCTION_NAME "serial_AbortConnection"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
