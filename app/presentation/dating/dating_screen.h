#pragma once
// The matchmaker's entry (the phone explore screen's "dating" tab): the plaza sphere,
// the user's avatars, how many users are recommended, and the way on: create an
// avatar, complete its dating profile, or ask for a match.
#include "app/presentation/dating/dating_cubit.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace app {

class AuthCubit;
class CustomUniverseWidget;
class DatingButton;

namespace dating_screen {
// The size of the pages the dating screens open over the window.
QSize pageSize();
// The chat route of a plaza profile (values percent-encoded).
QString plazaChatLocation(const PlazaProfileVO &profile);
// The hint line under the recommendation.
QString hintText(DatingAvatarStatus status);
}  // namespace dating_screen

class DatingScreenContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 600;
    static constexpr int kBandHeight = 360;
    static constexpr int kFootGap = 50;  // below the column

    DatingScreenContent(DatingCubit *cubit, std::shared_ptr<AuthCubit> auth, QWidget *parent = nullptr);

    CustomUniverseWidget *universe() const { return m_universe; }
    QWidget *avatarSelection() const { return m_selection; }
    QList<QAbstractButton *> avatarButtons() const;
    QLabel *recommendation() const { return m_recommendation; }
    QLabel *hint() const { return m_hint; }
    DatingButton *createButton() const { return m_create; }
    DatingButton *completeButton() const { return m_complete; }
    DatingButton *filterButton() const { return m_filter; }
    DatingButton *matchButton() const { return m_match; }
    QWidget *column() const { return m_column; }

    // Opens the form for the current avatar; a saved form fetches its status again.
    QCoro::Task<> openInformation();
    void openMatch();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderAvatars(const DatingState &state);
    void layoutColumn();
    void authChanged();

    QPointer<DatingCubit> m_cubit;
    std::shared_ptr<AuthCubit> m_auth;
    bool m_signedIn = false;
    CustomUniverseWidget *m_universe;
    QWidget *m_column;
    QWidget *m_selection;
    QWidget *m_avatarRow;
    QHBoxLayout *m_avatarLayout;
    QList<UserAvatarBriefResponse> m_shownAvatars;
    std::optional<QString> m_shownCurrent;
    QLabel *m_recommendation;
    QLabel *m_hint;
    DatingButton *m_create;
    DatingButton *m_complete;
    QWidget *m_matchRow;
    DatingButton *m_filter;
    DatingButton *m_match;
};

class DatingScreen : public QWidget {
    Q_OBJECT
public:
    // `cubit` null: one over the locator's repositories; `auth` null: the app's login.
    // The screen owns and closes its holder; both loads start at once.
    explicit DatingScreen(QWidget *parent = nullptr, DatingCubit *cubit = nullptr,
                          std::shared_ptr<AuthCubit> auth = nullptr);
    ~DatingScreen() override;

    DatingCubit *cubit() const { return m_cubit; }
    DatingScreenContent *content() const { return m_content; }

private:
    QPointer<DatingCubit> m_cubit;
    QScrollArea *m_scroll;
    DatingScreenContent *m_content;
};

}  // namespace app
