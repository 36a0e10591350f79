/* A gate library that lacks one of the log service's functions, for its
 * binding check: built once without tcp_SetIdStringFormat (LACKS_ID_FORMAT)
 * and once without tcp_AbortConnection (LACKS_ABORT). Every function fails. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT uint16_t tcp_ConnectDevice(const char *ip, int32_t port) { (void)ip; (void)port; return 3003; }
EXPORT uint16_t tcp_DisConnectDevice(void) { return 0; }
#ifndef LACKS_ABORT
EXPORT uint16_t tcp_AbortConnection(void) { return 0; }
#endif
EXPORT uint16_t tcp_UploadUserProfileLogRecord(uint8_t *unit, uint8_t *rec) { (void)unit; (void)rec; return 3001; }
EXPORT uint16_t tcp_SetUploadLogRecordStartDate(uint8_t *unit, uint16_t d, uint16_t m, uint16_t y)
{
    (void)unit; (void)d; (void)m; (void)y;
    return 3001;
}
#ifndef LACKS_ID_FORMAT
EXPORT uint16_t tcp_SetIdStringFormat(uint8_t *unit, int32_t format) { (void)unit; (void)format; return 3001; }
#endif
EXPORT uint16_t tcp_ConfigureEEPROMSetting(uint8_t *unit, int32_t s, int32_t v) { (void)unit; (void)s; (void)v; return 3001; }
