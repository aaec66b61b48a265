#pragma once
// Pieces the payment sheet and the membership view share.
#include <QString>

class QAbstractButton;
class QWidget;

namespace app {

// "我已阅读并同意《使用条款》和《隐私政策》", the two titles opening their web pages.
QWidget *agreementLine();
// The round grey close button with a cross.
QAbstractButton *sheetCloseButton(const QString &name = QStringLiteral("关闭"));

}  // namespace app
