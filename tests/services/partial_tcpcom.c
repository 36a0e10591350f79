/* A gate library that lacks tcp_SetIdStringFormat, for the binding check of
 * the log service. Every function fails. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT uint16_t tcp_ConnectDevice(const char *ip, int32_t port) { (void)ip; (void)port; return 3003; }
EXPORT uint16_t tcp_DisConnectDevice(void) { return 0; }
EXPORT uint16_t tcp_UploadUserProfileLogRecord(uint8_t *unit, uint8_t *rec) { (void)unit; (void)rec; return 3001; }
EXPORT uint16_t tcp_SetUploadLogRecordStartDate(uint8_t *unit, uint16_t d, uint16_t m, uint16_t y)
{
    (void)unit; (void)d; (void)m; (void)y;
    return 3001;
}
EXPORT uint16_t tcp_ConfigureEEPROMSetting(uint8_t *unit, int32_t s, int32_t v) { (void)unit; (void)s; (void)v; return 3001; }
