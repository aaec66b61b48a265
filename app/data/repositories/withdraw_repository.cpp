/*
 * Sends the withdrawal requests through the repository's HTTP client and turns each answer into a
 * Result. Answers read as a single entity go through uncheckedStyle with that entity's fromJson.
 * Upload, application and cancellation go through the local coroutine `unchecked` instead, which
 * hands the whole body to a reader, because their results are a list, a text and a plain true. Of
 * these three, application and cancellation also have the code checked before the reader runs.
 */
#include "app/data/repositories/withdraw_repository.h"

#include "app/core/utils/json_text.h"

#include <QJsonArray>

namespace app {

namespace {

// The tail brings its own leading slash: "/page" gives "/user/withdrawal/application/page".
QString withdrawalPath(const char *tail)
{
    return QStringLiteral("/user/withdrawal/application") + QLatin1String(tail);
}

QString unknownError() { return QStringLiteral("未知错误"); }
QString submitted() { return QStringLiteral("提交成功"); }

// "msg", then "message", else the generic text.
QString serviceMessage(const QJsonObject &body)
{
    if (std::optional<QString> msg = json::optString(body, u"msg"))
        return *msg;
    return json::optString(body, u"message").value_or(unknownError());
}

// The unchecked style over the whole answer body, for answers whose data is not an
// object. With `needsCodeZero`, any code but 0 is the service's failure.
template <typename T, typename Read>
QCoro::Task<Result<T>> unchecked(QCoro::Task<HttpResponse> request, bool needsCodeZero, Read read)
{
    // The await sits inside the try because a failed request is rethrown there. A throw from
    // `read` ends in the same catch, so it too becomes a Failure.
    try {
        const HttpResponse response = co_await std::move(request);
        if (needsCodeZero) {
            const QJsonObject body = json::asObject(response.data);
            const std::optional<qint64> code = json::optInt(body, u"code");
            // An answer without a code fails as well: an empty optional differs from 0, and
            // value_or then supplies 500. A code of 7 gives Failure(7, the service's message).
            if (code != 0)
                co_return Failure(code.value_or(500), serviceMessage(body));
        }
        co_return Success<T>{read(response.data)};
    } catch (...) {
        const AppException error = ErrorHandler::handle(std::current_exception());
        // Only the Api kind keeps its own status code; every other kind of error is reported as
        // 500.
        co_return Failure(error.kind() == AppException::Kind::Api ? error.statusCode() : 500, error.message());
    }
}

QJsonValue dataOf(const QJsonValue &body)
{
    return json::asObject(body).value(QLatin1String("data"));
}

QList<UploadInvoiceFileEntity> readUploads(const QJsonValue &body)
{
    QList<UploadInvoiceFileEntity> files;
    for (const QJsonValue &element : json::asArray(dataOf(body)))
        files.append(UploadInvoiceFileEntity::fromJson(json::asObject(element)));
    return files;
}

QString readApplied(const QJsonValue &body)
{
    const std::optional<QString> text = jsonTextForm(dataOf(body));
    // An empty text counts as no text, so the caller has something to show after a successful
    // application.
    return text && !text->isEmpty() ? *text : submitted();
}

}  // namespace

QCoro::Task<Result<CommissionSummaryEntity>> WithdrawRepositoryImpl::getCommissionSummary()
{
    return uncheckedStyle<CommissionSummaryEntity>(client().get(withdrawalPath("/commission/summary")), {},
                                                   &CommissionSummaryEntity::fromJson);
}

QCoro::Task<Result<WithdrawRecordsPageEntity>> WithdrawRepositoryImpl::getWithdrawRecords(WithdrawRecordsRequestEntity request)
{
    return uncheckedStyle<WithdrawRecordsPageEntity>(client().post(withdrawalPath("/page"), {.data = QJsonValue(request.toJson())}), {},
                                                     &WithdrawRecordsPageEntity::fromJson);
}

QCoro::Task<Result<VerifyIdCardEntity>> WithdrawRepositoryImpl::verifyIdCard(QString realName, QString idCardNumber)
{
    const QJsonObject body{{QStringLiteral("realName"), realName}, {QStringLiteral("idCardNumber"), idCardNumber}};
    return uncheckedStyle<VerifyIdCardEntity>(client().post(withdrawalPath("/verify-idcard"), {.data = QJsonValue(body)}), {},
                                              &VerifyIdCardEntity::fromJson);
}

QCoro::Task<Result<QList<UploadInvoiceFileEntity>>> WithdrawRepositoryImpl::uploadInvoiceFile(QString filePath)
{
    MultipartForm form;
    form.files.append({QStringLiteral("file"), filePath});
    return unchecked<QList<UploadInvoiceFileEntity>>(client().post(withdrawalPath("/upload"), {.data = std::move(form)}), false,
                                                     readUploads);
}

QCoro::Task<Result<QString>> WithdrawRepositoryImpl::applyWithdraw(WithdrawApplyRequestEntity request)
{
    return unchecked<QString>(client().post(withdrawalPath("/create"), {.data = QJsonValue(request.toJson())}), true, readApplied);
}

QCoro::Task<Result<bool>> WithdrawRepositoryImpl::cancelWithdraw(qint64 id)
{
    // The reader ignores the body because code 0 has already decided the outcome. The success
    // value is therefore never false; a refusal arrives as a Failure.
    return unchecked<bool>(client().post(withdrawalPath("/cancel/") + pathSegment(id)), true, [](const QJsonValue &) { return true; });
}

}  // namespace app
