#pragma once
// The matchmaker's proposal: the plaza sphere, the score, both avatars' pictures, two
// ticker rows of the partner's tags, "换一位" and "立即聊天". The radar covers everything
// but the back button while a match is looked for.
#include "app/presentation/dating/dating_match_cubit.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace app {

class CustomRadarWidget;
class CustomUniverseWidget;
class DatingButton;

namespace ui {
class CustomNavigationBar;
class CustomScrollTagWidget;
}  // namespace ui

// The group chat's route for a confirmed match (values percent-encoded).
QString groupChatLocation(const ChatSessionResult &result);

class DatingMatchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 600;
    static constexpr int kBandHeight = 360;

    // `cubit` null: one over the locator's repositories. The screen owns and closes it and
    // starts its load at once.
    DatingMatchScreen(const QString &avatarCode, const QString &avatarUrl, const QString &name,
                      DatingMatchCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~DatingMatchScreen() override;

    DatingMatchCubit *cubit() const { return m_cubit; }
    QLabel *matchText() const { return m_matchText; }
    DatingButton *changeButton() const { return m_change; }
    DatingButton *chatButton() const { return m_chat; }
    CustomRadarWidget *radar() const { return m_radar; }
    CustomUniverseWidget *universe() const { return m_universe; }
    ui::CustomNavigationBar *navigationBar() const { return m_bar; }
    // The tag rows; null where the row is an empty space.
    ui::CustomScrollTagWidget *tagRow(int row) const;
    QWidget *matchCard() const { return m_card; }

    QCoro::Task<> chatTapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderTags(const DatingMatchState &state);
    void place();

    QPointer<DatingMatchCubit> m_cubit;
    QString m_avatarUrl;
    QWidget *m_stack;
    QWidget *m_scroll;
    QWidget *m_content;
    CustomUniverseWidget *m_universe;
    QWidget *m_column;
    QLabel *m_matchText;
    QWidget *m_card;
    QWidget *m_tags;
    QVBoxLayout *m_tagLayout;
    std::optional<QStringList> m_shownTags1;
    std::optional<QStringList> m_shownTags2;
    bool m_tagsShown = false;
    DatingButton *m_change;
    DatingButton *m_chat;
    CustomRadarWidget *m_radar;
    ui::CustomNavigationBar *m_bar;
};

}  // namespace app
