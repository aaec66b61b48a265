#include "app/presentation/chat/chat_intro_widget.h"

#include <QFontMetrics>
#include <QPainter>

namespace app {

ChatIntroWidget::ChatIntroWidget(QString greeting, QString introduction, std::optional<QString>, std::function<void()>,
                                 std::function<void()>, QWidget *parent)
    : QWidget(parent), m_greeting(std::move(greeting)), m_introduction(std::move(introduction))
{
}

void ChatIntroWidget::setContent(QString greeting, QString introduction, std::optional<QString>)
{
    m_greeting = std::move(greeting);
    m_introduction = std::move(introduction);
    update();
}

int ChatIntroWidget::heightForWidth(int width) const
{
    return 60 + fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 32), 1 << 20), Qt::TextWordWrap, m_introduction).height();
}

void ChatIntroWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawText(rect().adjusted(16, 12, -16, -12), Qt::TextWordWrap, m_greeting + QLatin1Char('\n') + m_introduction);
}

}  // namespace app
