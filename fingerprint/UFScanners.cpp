/*
 * Starts and stops the fingerprint library's scanners for the station: init starts the library,
 * configures each scanner it can get a handle for, and returns their serials; uninit stops the
 * library.
 */
#include "fingerprint/UFScanners.h"

#include "fingerprint/UFLibrary.h"

using namespace Qt::StringLiterals;

namespace fingerprint {

QStringList UFScanners::init(QString *error)
{
    QStringList serials;
    const UF_STATUS status = UFS_Init();
    if (status != UF_OK) {
        if (error) {
            UFS_GetErrorString_B(status, error);
        }
        return serials;
    }
    qint32 count = 0;
    // The library has already started here, yet an unreadable count returns an empty list without
    // setting `error`.
    if (UFS_GetScannerNumber(&count) != UF_OK)
        return serials;
    for (qint32 i = 0; i < count; ++i) {
        qint32 handle = 0;
        // A scanner whose handle cannot be had is skipped, so the list can be shorter than `count`
        // and positions then differ from scanner indexes.
        if (UFS_GetScannerHandle(i, &handle) != UF_OK)
            continue;
        UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, 5000);
        if (m_coreDetection)
            UFS_SetParameter(handle, UFS_PARAM_DETECT_CORE, 1);
        // Level 3 is the scanner's own default, set explicitly here.
        UFS_SetParameter(handle, UFM_PARAM_SECURITY_LEVEL, 3);
        QString serial;
        UFS_GetParameter_B(handle, UFS_PARAM_SERIAL, &serial);
        serials.append(serial);
    }
    return serials;
}

void UFScanners::uninit()
{
    UFS_Uninit();
}

} // namespace fingerprint
