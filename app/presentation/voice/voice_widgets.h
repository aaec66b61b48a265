#pragma once
// Painted pieces the voice screens share: the round icon button, the sample card and
// the empty and failed views.
#include "app/presentation/voice/personal_voice_data.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace app::ui {
class PullToRefreshWidget;
}

namespace app::voice {

// The small pictures of these screens, drawn as paths.
enum class Glyph { play, pause, mic, bin, plus, close, tick, error, stop };
void paintGlyph(QPainter &p, const QRectF &box, Glyph glyph, const QColor &colour);

// A round button with a glyph; its tooltip and accessible name are its label.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    GlyphButton(Glyph glyph, const QString &label, int diameter, QWidget *parent = nullptr);
    void setLook(Glyph glyph, QColor fill, QColor ink);
    Glyph glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Glyph m_glyph;
    int m_diameter;
    QColor m_fill = Qt::transparent;
    QColor m_ink;
};

// A text action of a navigation bar, in one colour.
class TextAction : public QAbstractButton {
    Q_OBJECT
public:
    TextAction(const QString &text, QWidget *parent = nullptr);
    void setColour(QColor colour);
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor m_colour;
};

// One sample: badge, name, description, optional bin, the player bar and the dates.
class VoiceCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool playing = false;
        double position = 0;  // seconds
        bool selected = false;  // the picker's tick
        bool deletable = false;
    };
    VoiceCard(const PersonalVoiceData &voice, Look look, QWidget *parent = nullptr);
    void setLook(Look look);
    GlyphButton *playButton() const { return m_play; }
    GlyphButton *binButton() const { return m_bin; }
    // "mm:ss/total" as shown.
    QString timeText() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void playTapped();
    void deleteTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();

    PersonalVoiceData m_voice;
    Look m_look;
    GlyphButton *m_play;
    GlyphButton *m_bin = nullptr;
};

// The list area of both voice screens under a pull-down refresh: the cards, a spinner,
// the empty view or the failed view. Cards are rebuilt only when the list changes.
class VoiceListArea : public QWidget {
    Q_OBJECT
public:
    enum class Form { cards, spinner, empty, failed };
    explicit VoiceListArea(std::function<void()> onPull, QWidget *parent = nullptr);

    // `looks` has one entry per voice for the cards form.
    void show(Form form, const QList<PersonalVoiceData> &voices, const QList<VoiceCard::Look> &looks, const QString &error = {});
    QList<VoiceCard *> cards() const { return m_cards; }
    ui::PullToRefreshWidget *refresher() const { return m_refresh; }

Q_SIGNALS:
    void cardTapped(int index);
    void playTapped(int index);
    void deleteTapped(int index);
    void retry();

private:
    ui::PullToRefreshWidget *m_refresh;
    QScrollArea *m_scroll;
    QList<VoiceCard *> m_cards;
    std::optional<Form> m_form;
    QList<PersonalVoiceData> m_voices;
    QString m_error;
};

// The centred empty view ("暂无声音文件") and the failed view with "重试".
QWidget *emptyVoicesView();
QWidget *failedVoicesView(const QString &error, std::function<void()> retry);

}  // namespace app::voice
