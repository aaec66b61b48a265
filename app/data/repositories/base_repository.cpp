/*
 * Implements the non-template parts of the repository base: taking ownership of a share in the
 * client, cancelling the token, and picking the message for a failed envelope.
 */
#include "app/data/repositories/base_repository.h"

namespace app {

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
    // Given only {"message":"x"}, the result is "x" with messageFallback set, else the fallback.
    if (messageFallback) {
        if (std::optional<QString> message = json::optString(body, u"message"))
            return *message;
    }
    return fallback;
}

}  // namespace app
