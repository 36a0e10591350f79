#pragma once
// The FeliCa desktop card reader library as the manager calls it: the five
// operations of a read session on the USB reader, in this order:
// InitFelicaDll, UsbPortOpen, GetIDmPmm (any number of times), UsbPortClose,
// TermFelicaDll. Each returns 0 on success.
#include <QtGlobal>

namespace zq::felica {

inline constexpr int kIdmSize = 8;
inline constexpr int kPmmSize = 8;

class FelicaReader
{
public:
    virtual ~FelicaReader() = default;
    virtual qint16 InitFelicaDll() = 0;
    virtual qint16 UsbPortOpen() = 0;
    // 0: a card was read and both 8-byte areas are filled.
    virtual qint16 GetIDmPmm(quint8 *idm, quint8 *pmm) = 0;
    virtual qint16 UsbPortClose() = 0;
    virtual qint16 TermFelicaDll() = 0;
};

} // namespace zq::felica
