#include "app/presentation/chat/bubble/chat_bubble.h"

#include <QFontMetrics>
#include <QPainter>

namespace app {
namespace {
constexpr int kStandInPadding = 12;
}

ChatBubble::ChatBubble(ChatShareCubit *share, QWidget *parent) : QWidget(parent), m_share(share) {}

void ChatBubble::setData(const ChatBubbleData &data)
{
    m_data = data;
    updateGeometry();
    update();
}

const ChatBubbleData &ChatBubble::data() const { return m_data; }

bool ChatBubble::hasHeightForWidth() const { return true; }

int ChatBubble::heightForWidth(int width) const
{
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kStandInPadding), 1 << 20),
                                               Qt::TextWordWrap, m_data.message.content);
    return r.height() + 2 * kStandInPadding;
}

void ChatBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawText(rect().adjusted(kStandInPadding, kStandInPadding, -kStandInPadding, -kStandInPadding),
               Qt::TextWordWrap, m_data.message.content);
}

}  // namespace app
