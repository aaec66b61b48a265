#pragma once
// The knowledge library's folder page at "/my_resource" ("资源配置") and the folder creation
// page at "/create_resource" ("创建资源").
#include "app/presentation/resource_folders/resource_folder_cubits.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;
class QVBoxLayout;

namespace app {

class AuthCubit;

namespace ui {
class CircularProgress;
class PullToRefreshWidget;
class StateHandlerWidget;
}  // namespace ui

class MyResourceView : public QWidget {
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<MyResourceCubit>()>;

    // `auth` null: the locator's; `maker` empty: over the locator's folder repository.
    explicit MyResourceView(std::optional<QString> avatarCode, AuthCubit *auth = nullptr, Maker maker = {},
                            QWidget *parent = nullptr);
    ~MyResourceView() override;

    MyResourceCubit *cubit() const { return m_cubit.get(); }
    bool showsUnauthenticated() const;
    // The cards in screen order (voice, system, folders, create) with their titles.
    QList<QWidget *> cards() const { return m_cards; }
    QStringList cardTitles() const;
    ui::StateHandlerWidget *stateView() const { return m_stateView; }
    ui::PullToRefreshWidget *pull() const { return m_pull; }

    void createFolder();

private:
    void followAuth();
    void render();
    void addCard(const QString &title, const QString &subtitle, const QString &picture, std::function<void()> onTap);

    std::optional<QString> m_code;
    QPointer<AuthCubit> m_auth;
    Maker m_maker;
    std::unique_ptr<MyResourceCubit> m_cubit;
    bool m_wasSignedIn = false;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_unauthenticated = nullptr;
    QWidget *m_content = nullptr;
    ui::PullToRefreshWidget *m_pull = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_column = nullptr;
    ui::StateHandlerWidget *m_stateView = nullptr;
    QList<QWidget *> m_cards;
    QStringList m_titles;
};

class CreateResourceScreen : public QWidget {
    Q_OBJECT
public:
    // The holder belongs to the route's scope (or the caller).
    CreateResourceScreen(CreateResourceCubit *cubit, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QWidget *createButton() const { return m_create; }
    QWidget *spinner() const;

    void submit();

private:
    void render();

    QPointer<CreateResourceCubit> m_cubit;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QWidget *m_create = nullptr;
    ui::CircularProgress *m_spinner = nullptr;
    bool m_closed = false;
};

}  // namespace app
