#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

// The station's fingerprint library: scanners (UFS_), matcher (UFM_) and template files (UFD_).
// Every call returns a status, 0 for success; handles, counts, indexes and sizes are 32-bit.
// The scanners are the image-capturing readers that libfprint drives; a scanner's serial number
// is libfprint's id of the device. Templates hold the print's minutiae (see FingerTemplate.h).
// Template files are SQLite databases with one table `Fingerprints`.

using UF_STATUS = qint32;

enum : qint32 {
    UF_OK = 0,
    UF_ERR_GENERAL = -1,
    UF_ERR_NOT_INITIALIZED = -2,
    UF_ERR_INVALID_PARAMETER = -3,
    UF_ERR_INVALID_HANDLE = -4,
    UF_ERR_SCANNER_FOLDER = -5,
    UF_ERR_NO_IMAGE = -6,
    UF_ERR_IMAGE_UNREADABLE = -7,
    UF_ERR_NO_FINGER = -8,
    UF_ERR_DB_OPEN = -9,
    UF_ERR_DB_ACCESS = -10,
    UF_ERR_NOT_FOUND = -11,
    UF_ERR_INVALID_TEMPLATE = -12,
    // The print lies badly; the error texts carry the word the station's hints look for.
    UF_ERR_CORE_NOT_CENTRED = -13,
    UF_ERR_MOVE_LEFT = -14,
    UF_ERR_MOVE_RIGHT = -15,
    UF_ERR_MOVE_UP = -16,
    UF_ERR_MOVE_DOWN = -17,
    UF_ERR_TIMEOUT = -18,
    UF_ERR_SCANNER_GONE = -19,
    UF_ERR_SCANNER_BUSY = -20,
    UF_ERR_MATCH_TIMEOUT = -21,
    // Too few minutiae for the security level to ever match the finger again.
    UF_ERR_TOO_FEW_MINUTIAE = -22,
    UF_ERR_SCANNER_HOT = -23,
    UF_ERR_FRAME_SIZE = -24,
};

inline constexpr qint32 UF_MAX_TEMPLATE_SIZE = 1024;

// Parameter ids.
inline constexpr qint32 UFS_PARAM_TIMEOUT = 201;
inline constexpr qint32 UFS_PARAM_SERIAL = 204;
inline constexpr qint32 UFS_PARAM_DETECT_CORE = 301;
// On a matcher the level it identifies at; on a scanner the level its templates must be good
// enough for (3 unless set).
inline constexpr qint32 UFM_PARAM_SECURITY_LEVEL = 302;
inline constexpr qint32 UFS_TEMPLATE_TYPE = 2001;

// Scanner library.
UF_STATUS UFS_Init();
UF_STATUS UFS_Uninit();
UF_STATUS UFS_GetScannerNumber(qint32 *count);
UF_STATUS UFS_GetScannerHandle(qint32 index, qint32 *handle);
UF_STATUS UFS_SetParameter(qint32 handle, qint32 id, qint32 value);
UF_STATUS UFS_GetParameter(qint32 handle, qint32 id, qint32 *value);
UF_STATUS UFS_GetParameter_B(qint32 handle, qint32 id, QString *text);
UF_STATUS UFS_SetTemplateType(qint32 handle, qint32 type);
UF_STATUS UFS_ClearCaptureImageBuffer(qint32 handle);
// Waits for a finger up to the capture time-out (parameter 201); the calling thread blocks.
UF_STATUS UFS_CaptureSingleImage(qint32 handle);
UF_STATUS UFS_Extract(qint32 handle, uchar *templateBuffer, qint32 *size, qint32 *quality);
// Stands in for drawing into a device context: the captured image, null when none. Safe to
// call while another thread waits in UFS_CaptureSingleImage.
UF_STATUS UFS_GetCaptureImage(qint32 handle, QImage *image);
UF_STATUS UFS_GetErrorString_B(UF_STATUS status, QString *text);

// Matcher.
UF_STATUS UFM_Create(qint32 *handle);
UF_STATUS UFM_Delete(qint32 handle);
UF_STATUS UFM_SetParameter(qint32 handle, qint32 id, qint32 value);
UF_STATUS UFM_Verify(qint32 handle, const uchar *template1, qint32 size1, const uchar *template2,
                     qint32 size2, bool *matched);
UF_STATUS UFM_Identify(qint32 handle, const uchar *templ, qint32 size,
                       const uchar *const *templates, const qint32 *sizes, qint32 count,
                       qint32 timeoutMs, qint32 *matchIndex);
UF_STATUS UFM_GetErrorString_B(UF_STATUS status, QString *text);

// Template files. The connection text names the file after "Data Source=" (a c: path).
UF_STATUS UFD_Open_B(const QString &connection, const QString &adminId, const QString &password,
                     qint32 *handle);
UF_STATUS UFD_Close(qint32 handle);
UF_STATUS UFD_GetDataNumber(qint32 handle, qint32 *count);
UF_STATUS UFD_GetTemplateNumber(qint32 handle, qint32 *count);
UF_STATUS UFD_GetDataByIndex_B(qint32 handle, qint32 index, qint32 *serial, QString *userId,
                               qint32 *fingerIndex, uchar *template1, qint32 *size1,
                               uchar *template2, qint32 *size2, QString *memo);
// Fills one entry per stored template (first and second of each record, in serial order); each
// template address must hold UF_MAX_TEMPLATE_SIZE bytes. A stored template longer than that
// gets size 0 (the matcher passes over it) and is counted (UFD_GetSkippedTemplateNumber).
UF_STATUS UFD_GetTemplateListWithSerial(qint32 handle, uchar *const *templates, qint32 *sizes,
                                        qint32 *serials);
// How many templates the last UFD_GetTemplateListWithSerial of the handle passed over.
UF_STATUS UFD_GetSkippedTemplateNumber(qint32 handle, qint32 *count);
UF_STATUS UFD_AddData_B(qint32 handle, const QString &userId, qint32 fingerIndex,
                        const uchar *template1, qint32 size1, const uchar *template2, qint32 size2,
                        const QString &memo);
UF_STATUS UFD_RemoveDataBySerial(qint32 handle, qint32 serial);
UF_STATUS UFD_GetErrorString_B(UF_STATUS status, QString *text);

namespace fingerprint {

// Creates an empty template file at a host path (the template for a branch without one). False
// with the reason; a full disk or a file-size limit as every writer says it ("<file>: <reason>").
bool createTemplateDatabase(const QString &hostFile, QString *error);
// UFD_Open_B for a host path.
UF_STATUS openTemplateDatabase(const QString &hostFile, qint32 *handle);

} // namespace fingerprint
