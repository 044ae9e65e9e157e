#include "update/update_failure.h"

#include <cstring>
#include <utility>

namespace quendrel {

QString SystemErrorText(int error)
{
    char buffer[256] = {};
    // The GNU strerror_r: thread-safe, and it may return a static text.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

UpdateFailure UpdateFailure::Unexpected(const QString& description, int number, const QString& detail)
{
    return {description + QStringLiteral(" - ") + QString::number(number), detail};
}

UpdateFailure UpdateFailure::FromErrno(int error, const QString& file)
{
    const QString description = SystemErrorText(error);
    return Unexpected(description, error, file + QStringLiteral(": ") + description);
}

namespace {

// Where the password in "scheme://user:password@host/..." stands (libcurl
// also takes "user:password@host/..." without a scheme); -1 when there is
// none.
std::pair<qsizetype, qsizetype> PasswordSpan(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    const qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = url.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = url.indexOf(stop, start);
        if (at >= 0 && at < end)
            end = at;
    }
    const qsizetype at = url.lastIndexOf(u'@', end - 1);
    const qsizetype colon = url.indexOf(u':', start);
    if (at < start || colon < 0 || colon > at)
        return {-1, -1};
    return {colon + 1, at};
}

}  // namespace

namespace update_text {

QString ShownUrl(const QString& url)
{
    const auto [from, to] = PasswordSpan(url);
    return from < 0 ? url : url.left(from) + QStringLiteral("***") + url.mid(to);
}

QString PasswordInUrl(const QString& url)
{
    const auto [from, to] = PasswordSpan(url);
    return from < 0 ? QString() : url.mid(from, to - from);
}

}  // namespace update_text

UpdateFailure UpdateFailure::Cancelled()
{
    return {QString(), QString(), true};
}

}  // namespace quendrel
