/*
 * Turns a failed serial open into a reason for the operator. openAttemptOn() gathers facts about
 * the device path, classifyOpenFailure() weighs them against Qt's error code, and
 * openFailureText() words the result. The facts are read at the time of the call, so they should
 * be gathered right after the failure, before the device can change.
 */
#include "open_failure.h"

#include "gateway_note.h"

#include <QCoreApplication>
#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

OpenFailure classifyOpenFailure(const OpenAttempt &attempt)
{
    switch (attempt.error) {
    case QSerialPort::NoError: return OpenFailure::None;
    case QSerialPort::DeviceNotFoundError: return OpenFailure::NoSuchDevice;
    case QSerialPort::PermissionError:
        // Existence is checked first: a missing path also fails the access check and would
        // otherwise be reported as lacking permission.
        if (!attempt.deviceExists)
            return OpenFailure::NoSuchDevice;
        // A user with read and write access who is still refused must have been stopped by
        // something other than the device's rights, so it counts as in use.
        return attempt.userMayOpen ? OpenFailure::InUse : OpenFailure::PermissionDenied;
    case QSerialPort::OpenError: return OpenFailure::InUse; // already open through this very object
    default:
        if (!attempt.deviceExists)
            return OpenFailure::NoSuchDevice;
        if (!attempt.isCharDevice)
            return OpenFailure::NotSerial;
        return OpenFailure::Other;
    }
}

QString openFailureText(OpenFailure failure, const QString &device, const QString &devicePath,
                        const QString &systemReason)
{
    // The note is looked up only for a held device with a known path; without a usable one, the
    // plain in-use text below applies.
    if (const QString gateway = failure == OpenFailure::InUse && !devicePath.isEmpty()
                                    ? notedGateway(devicePath)
                                    : QString();
        !gateway.isEmpty())
        return QCoreApplication::translate("OpenFailure",
                                           "串口 %1 未打开：正被服务使用，它在 %2 提供这条线路"
                                           "（Modbus TCP 网关）：请以 %2 作端口")
            .arg(device, gateway);
    switch (failure) {
    case OpenFailure::None: return {};
    // classifyOpenFailure() does not return this value; a caller has to pass it itself.
    case OpenFailure::NoPort:
        return QCoreApplication::translate("OpenFailure", "串口未打开：没有选择端口");
    case OpenFailure::NoSuchDevice:
        return QCoreApplication::translate("OpenFailure", "串口 %1 未打开：设备不存在").arg(device);
    case OpenFailure::PermissionDenied:
        return QCoreApplication::translate("OpenFailure",
                                           "串口 %1 未打开：没有权限。请把用户加入 dialout 组"
                                           "（sudo usermod -aG dialout $USER），然后重新登录")
            .arg(device);
    case OpenFailure::InUse:
        return QCoreApplication::translate("OpenFailure", "串口 %1 未打开：已被其他程序占用")
            .arg(device);
    case OpenFailure::NotSerial:
        return QCoreApplication::translate("OpenFailure", "串口 %1 未打开：不是串口设备")
            .arg(device);
    case OpenFailure::Other: break;
    }
    if (!systemReason.isEmpty())
        return QCoreApplication::translate("OpenFailure", "串口 %1 未打开：%2")
            .arg(device, systemReason);
    return QCoreApplication::translate("OpenFailure", "串口 %1 未打开").arg(device);
}

QString lostDeviceText(const QString &devicePath)
{
    if (!QFile::exists(devicePath))
        return QCoreApplication::translate("OpenFailure", "设备已被拔出或移除");
    return QCoreApplication::translate("OpenFailure", "设备已断开，不再响应");
}

OpenAttempt openAttemptOn(const QString &devicePath, QSerialPort::SerialPortError error)
{
    OpenAttempt attempt;
    attempt.error = error;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat info = {};
    // stat() follows symbolic links, so a link to a serial device counts as the device itself.
    attempt.deviceExists = ::stat(path.constData(), &info) == 0;
    attempt.isCharDevice = attempt.deviceExists && S_ISCHR(info.st_mode);
    attempt.userMayOpen = ::access(path.constData(), R_OK | W_OK) == 0;
#else
    // With no such checks here, the error code alone decides: PermissionError becomes
    // PermissionDenied, and an unlisted error becomes Other.
    attempt.deviceExists = true;
    attempt.isCharDevice = true;
    attempt.userMayOpen = error != QSerialPort::PermissionError;
#endif
    return attempt;
}
