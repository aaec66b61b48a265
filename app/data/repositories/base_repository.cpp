#include "app/data/repositories/base_repository.h"

namespace app {

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

BaseRepository::BaseRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

BaseRepository::~BaseRepository() = default;

void BaseRepository::dispose()
{
    m_cancelToken.cancel();
}

QString BaseRepository::envelopeMessage(const QJsonObject &body, bool messageFallback, const QString &fallback)
{
    if (std::optional<QString> msg = json::optString(body, u"msg"))
        return *msg;
    if (messageFallback) {
        if (std::optional<QString> message = json::optString(body, u"message"))
            return *message;
    }
    return fallback;
}

}  // namespace app
