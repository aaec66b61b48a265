#pragma once
// The avatar's introduction at the head of a chat: the greeting on one line with its
// icon, the introduction below it, and a row with the greeting's play pill (only when
// there is a greeting recording) and "更多".
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace app {

class ChatIntroWidget : public QWidget {
    Q_OBJECT
public:
    ChatIntroWidget(QString greeting, QString introduction, std::optional<QString> greetingAudioUrl,
                    std::function<void()> onMore, std::function<void()> onPlay, QWidget *parent = nullptr);

    // New texts or recording for the same card (the page's details arrived or changed).
    void setContent(QString greeting, QString introduction, std::optional<QString> greetingAudioUrl);

    const QString &greeting() const { return m_greeting; }
    const QString &introduction() const { return m_introduction; }
    bool showsPlay() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int introductionHeight(int width) const;
    void placeButtons();

    QString m_greeting;
    QString m_introduction;
    std::optional<QString> m_greetingAudioUrl;
    QAbstractButton *m_play = nullptr;
    QAbstractButton *m_more = nullptr;
};

}  // namespace app
