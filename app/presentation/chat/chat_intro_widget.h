#pragma once
// The avatar's introduction card at the head of a conversation.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace app {

class ChatIntroWidget : public QWidget {
public:
    ChatIntroWidget(QString greeting, QString introduction, std::optional<QString> greetingAudioUrl,
                    std::function<void()> onMore, std::function<void()> onPlay, QWidget *parent = nullptr);

    void setContent(QString greeting, QString introduction, std::optional<QString> greetingAudioUrl);

    const QString &greeting() const { return m_greeting; }
    const QString &introduction() const { return m_introduction; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_greeting;
    QString m_introduction;
};

}  // namespace app
