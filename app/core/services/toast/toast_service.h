#pragma once
#include <QString>
#include <QRgb>

namespace app {

enum class ToastKind { Neutral, Success, Error, Info, Warning };

// The banner colour of a kind, 32-bit ARGB.
QRgb toastColor(ToastKind kind);

// What screens and state holders call to tell the user an outcome.
class ToastService {
public:
    virtual ~ToastService() = default;
    virtual void show(const QString &message) = 0;
    virtual void showSuccess(const QString &message) = 0;
    virtual void showError(const QString &message) = 0;
    virtual void showInfo(const QString &message) = 0;
    virtual void showWarning(const QString &message) = 0;
};

}  // namespace app
