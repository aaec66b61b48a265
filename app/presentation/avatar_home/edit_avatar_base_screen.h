#pragma once
// The phone page at "/edit_avatar_base" on which the user shapes one of their avatars: its
// picture as a backdrop, the editing sections on a panel over it, "保存" in the top bar.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace app {

class EditAvatarPage;
class FrameButton;

namespace base_editor {
class EditAvatarCubit;
}
namespace ui {
class CustomNetImage;
class CustomNavigationBar;
}  // namespace ui

class EditAvatarBaseScreen : public QWidget {
    Q_OBJECT
public:
    // The holder belongs to the route's scope. `load` false: nothing is loaded (gallery).
    EditAvatarBaseScreen(QString avatarCode, base_editor::EditAvatarCubit *cubit, bool load = true, QWidget *parent = nullptr);

    QWidget *saveButton() const;
    EditAvatarPage *form() const { return m_form; }
    QWidget *panel() const { return m_panel; }
    // The panel's top for a screen height.
    static int panelTop(int screenHeight);

    QCoro::Task<> addVoice();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void place();

    QString m_code;
    QPointer<base_editor::EditAvatarCubit> m_cubit;
    bool m_load;
    bool m_loaded = false;
    ui::CustomNetImage *m_backdrop = nullptr;
    QWidget *m_fade = nullptr;
    ui::CustomNavigationBar *m_bar = nullptr;
    FrameButton *m_save = nullptr;
    QWidget *m_panel = nullptr;
    EditAvatarPage *m_form = nullptr;
};

}  // namespace app
