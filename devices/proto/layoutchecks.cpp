// Compile-time checks of the shared blocks: a change of a layout or of the
// code registry that breaks a caller fails the build here.
#include "devices/proto/gatecodes.h"
#include "devices/proto/gatelayouts.h"

namespace zq::gate {
static_assert(kDeviceTimeSize == 8 && kDevicePropertiesSize == 24 && kDeviceLogRecordSize == 88);
static_assert(kCardProfileSize == 64 && kFingerprintProfileSize == 80);
static_assert(kRecordsSummarySize == 8 && kProfileIdSize == 48 && kTemplateSize == 2 * kTemplateHalfSize);
static_assert(DeviceLogRecord::kYearOffset < kDeviceLogRecordSize);
static_assert(DeviceUserProfile::kFingerprintMarkOffset + 4 <= kFingerprintProfileSize);
static_assert(sizeof(DeviceLogRecord().encode()) == kDeviceLogRecordSize);
static_assert(ZQ_GATE_E_FLASH_RETRY == 3269 && ZQ_GATE_E_BUS_RETRY == 3278 && ZQ_GATE_E_TEMPLATE_BUSY_RETRY == 3294);
static_assert(ZQ_GATE_E_USER_CAPACITY == 3293 && ZQ_GATE_E_ADMIN_CAPACITY == 3295);
static_assert(ZQ_GATE_E_NO_MORE_RECORDS == 3725 && ZQ_GATE_E_NONE_SINCE_DATE == 3726 && ZQ_GATE_E_LOG_EMPTY == 3727);
} // namespace zq::gate
