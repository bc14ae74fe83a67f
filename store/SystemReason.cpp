/*
 * Turns system errors into Chinese words through one table, searched by error number in one
 * overload and by the library's message in the other. What the table lacks comes back with its
 * number and text, or unchanged if it came as text.
 */
#include "SystemReason.h"

#include <cerrno>
#include <utility>

namespace store {

namespace {

// The reasons a user meets with files and folders.
constexpr std::pair<int, const char*> kReasons[] = {
    {ENOENT, "没有这个文件或文件夹"},
    {EACCES, "没有权限"},
    {EPERM, "不允许这样操作"},
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "超出磁盘配额"},
    {EROFS, "磁盘只读"},
    {EEXIST, "文件已存在"},
    {EISDIR, "这是文件夹，不是文件"},
    {ENOTDIR, "路径中有一段不是文件夹"},
    {ENAMETOOLONG, "文件名太长"},
    {ELOOP, "符号链接太多层"},
    {EIO, "读写出错"},
    {EFBIG, "文件太大"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "打开的文件太多"},
    {EBUSY, "文件正被使用"},
    {ETXTBSY, "文件正被使用"},
    {ENOMEM, "内存不足"},
    {ENOLCK, "无法加锁"},
    {EINVAL, "参数无效"},
    {ENXIO, "没有这个设备"},
    {ENODEV, "没有这个设备"},
    {EXDEV, "不能跨磁盘改名"},
};

} // namespace

QString systemReason(int error)
{
    for (const auto& [number, words] : kReasons)
        if (number == error)
            return QString::fromUtf8(words);
    return QStringLiteral("系统错误 %1（%2）").arg(error).arg(qt_error_string(error));
}

QString systemReason(const QString& qtReason)
{
    // Works backwards: the library's text for each listed number is built and compared whole, so a
    // message with anything added to it does not match.
    for (const auto& [number, words] : kReasons)
        if (qt_error_string(number) == qtReason)
            return QString::fromUtf8(words);
    return qtReason;
}

} // namespace store
