/*
 * Forwards each static call to the one service held by ToastFactory, which the first toast
 * creates, so callers need neither a service object nor any set-up before showing a message.
 */
#include "app/core/services/toast/toast_util.h"

#include "app/core/services/toast/toast_factory.h"
#include "app/core/services/toast/toast_service.h"

namespace app {

void ToastUtil::show(const QString &message) { ToastFactory::instance().show(message); }
void ToastUtil::showSuccess(const QString &message) { ToastFactory::instance().showSuccess(message); }
void ToastUtil::showError(const QString &message) { ToastFactory::instance().showError(message); }
void ToastUtil::showInfo(const QString &message) { ToastFactory::instance().showInfo(message); }
void ToastUtil::showWarning(const QString &message) { ToastFactory::instance().showWarning(message); }

}  // namespace app
