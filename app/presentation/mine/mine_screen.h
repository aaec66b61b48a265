#pragma once
// The phone layout's Mine tab: who is signed in, the orders and invitations cards and
// the account entries. It shows the app's one MineCubit and never closes it.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QLabel;

namespace app {

class AuthCubit;
class MineCubit;

namespace account {
class ElidedLabel;
class TapRow;
}  // namespace account

namespace ui {
class CustomAvatarImage;
class ErrorView;
class IconView;
}  // namespace ui

// An entry of the tab: a card or a row of the list.
struct MineEntry {
    QString label;
    QString icon;  // asset path
    // The location it opens for the given sign-in; empty: it reacts to nothing.
    std::function<QString(bool signedIn)> location;
};

class MineScreen : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString &location)>;

    // Null holders: the locator's (none registered: the tab shows its start state).
    // `navigate`: pushes on the app's router unless given.
    explicit MineScreen(MineCubit *cubit = nullptr, AuthCubit *auth = nullptr, Navigate navigate = {},
                        QWidget *parent = nullptr);
    ~MineScreen() override;

    static QList<MineEntry> cardEntries();
    static QList<MineEntry> listEntries();
    static QString webLocation(const QString &path, const QString &title);

    // For tests and the gallery.
    account::TapRow *header() const { return m_header; }
    QWidget *pointsChip() const;
    QString nameText() const;
    QString secondLineText() const;
    QString versionText() const;
    bool showsDefaultPicture() const;
    QString pictureUrl() const;
    QList<account::TapRow *> entryRows() const { return m_entries; }
    int shownPage() const;  // 0 spinner, 1 error, 2 content
    QString errorText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();
    void renderHeader();
    bool signedIn() const;
    void open(const QString &location);

    QPointer<MineCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    Navigate m_navigate;
    QStackedLayout *m_stack = nullptr;
    ui::ErrorView *m_error = nullptr;
    account::TapRow *m_header = nullptr;
    QWidget *m_defaultPicture = nullptr;
    ui::CustomAvatarImage *m_picture = nullptr;
    account::ElidedLabel *m_name = nullptr;
    QWidget *m_edit = nullptr;
    account::ElidedLabel *m_secondLine = nullptr;
    account::TapRow *m_chip = nullptr;
    account::ElidedLabel *m_points = nullptr;
    account::ElidedLabel *m_version = nullptr;
    QList<account::TapRow *> m_entries;
};

}  // namespace app
