#pragma once
// The app's side of the native Huawei account sign-in on "com.mirelo.auth/huawei".
// This desktop has no native side: every call ends in the missing-handler error.
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace app {

// An error answer of the native side, or a missing side (`missingSide`).
class HuaweiChannelError : public std::exception {
public:
    HuaweiChannelError(QString code, QString message, bool missingSide = false);

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    // No handler on the other side, or one that does not know the method.
    bool isMissingSide() const { return m_missingSide; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_code;
    QString m_message;
    bool m_missingSide;
    QByteArray m_utf8;
};

class HuaweiAuthService {
public:
    static constexpr int kAnswerDelayMs = 500;

    static QString channelName();
    // The one instance of the process.
    static HuaweiAuthService &instance();

    bool isInitialized() const { return m_isInitialized; }

    // An error answer is thrown again with its code and "Huawei Auth 初始化失败: ";
    // a missing side passes through as it is.
    QCoro::Task<> initialize();
    // False for no value and for an error answer; a missing side throws.
    QCoro::Task<bool> isAvailable();
    // Initialises first when needed. Nothing when the user left without an answer;
    // the answer is handed on 500 ms after it arrived.
    QCoro::Task<std::optional<QVariantMap>> showLogin();

private:
    HuaweiAuthService() = default;
    bool m_isInitialized = false;
};

}  // namespace app
