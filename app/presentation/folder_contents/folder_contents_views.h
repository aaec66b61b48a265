/*
 * Declares a folder page whose widgets render state kept in separate cubits. The screen builds its
 * folder from route arguments and owns one cubit for the contents and one for uploads. The add
 * menu hands an AddResourceOption to a callback, the same type handleOption takes, while the text
 * and link sheets own their cubits and answer through finished(bool). The upload dialog only
 * borrows its cubit. ResourceRowsView holds none: setRows gives it rows, edit mode and selection
 * together, and it reports taps as an index.
 */
#pragma once
// The folder contents page ("/edit_resource", "/edit_voice_resource"), its add menu, the
// text and link sheets and the upload progress dialog.
#include "app/presentation/folder_contents/folder_contents_cubits.h"
#include "app/routes/route_args.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace app {

class AuthCubit;
struct WeChatResponse;

namespace account {
class AccountButton;
}
namespace ui {
class PullToRefreshWidget;
class StateHandlerWidget;
}  // namespace ui

// A painted control that acts on a click, Enter or Space.
class FolderTapTarget : public QWidget {
public:
    using QWidget::QWidget;
    // Empty until assigned, and calling an empty std::function throws, so test it first. A
    // callback that deletes its own target outright destroys this function while it is still
    // running; deleteLater avoids that.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Keys arrive only with focus. The inherited constructors leave the policy at Qt::NoFocus, so
    // the creator of a target has to set one that accepts focus.
    void keyPressEvent(QKeyEvent *event) override;
};

// Takes no parent, so the caller has to put the label in a layout or give it a parent that will
// delete it.
QLabel *folderLabel(const QString &text, int size, int weight, QRgb colour);

// The picture of a resource row ("assets/images/resource/…").
QString resourceIconFor(const ContentSourceRespVO &resource);
// Whether a voice folder lists the resource.
bool isAudioResource(const ContentSourceRespVO &resource);

enum class AddResourceOption { addText, pasteLink, takePhoto, uploadImage, localFolder, importWechatFile };
QString addResourceOptionName(AddResourceOption option);

struct MenuOption {
    AddResourceOption option;
    QString icon;  // the symbol's name, drawn by the menu
    QString title;
    QString subtitle;
};

struct AddResourceMenuCubit {
    static const QList<MenuOption> &menuOptions();
};

class AddResourceMenuView : public QWidget {
    Q_OBJECT
public:
    AddResourceMenuView(std::function<void(AddResourceOption)> onOptionSelected,
                        std::optional<QList<AddResourceOption>> allowedOptions = std::nullopt,
                        std::optional<QString> title = std::nullopt, QWidget *parent = nullptr);

    static int sheetHeight(int screenHeight, int entries);
    QList<MenuOption> filteredOptions() const;
    QString title() const { return m_title; }
    QList<QWidget *> entries() const { return m_entries; }
    QWidget *closeButton() const { return m_close; }
    void choose(int index);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(AddResourceOption)> m_onSelected;
    // nullopt and an empty list are different values: the first says no restriction was given, the
    // second is a restriction that names no option.
    std::optional<QList<AddResourceOption>> m_allowed;
    QString m_title;
    QList<QWidget *> m_entries;
    QWidget *m_close = nullptr;
    bool m_chosen = false;
};

// Shows the menu as a sheet over the window; the choice goes to the callback before it closes.
QCoro::Task<> showAddResourceMenu(std::function<void(AddResourceOption)> onOptionSelected,
                                  std::optional<QList<AddResourceOption>> allowedOptions = std::nullopt,
                                  std::optional<QString> title = std::nullopt);

// The text and link sheets; each closes its page dialog with true after a submit and
// with false from its close button (`finished` carries the same).
class AddResourceTxtView : public QWidget {
    Q_OBJECT
public:
    AddResourceTxtView(FolderRespVO folder, std::optional<QString> avatarCode,
                       std::unique_ptr<AddResourceTxtCubit> cubit = nullptr, QWidget *parent = nullptr);
    ~AddResourceTxtView() override;

    AddResourceTxtCubit *cubit() const { return m_cubit.get(); }
    QPlainTextEdit *field() const { return m_field; }
    QLabel *countLabel() const { return m_count; }
    QLabel *errorLabel() const { return m_error; }
    account::AccountButton *submitButton() const { return m_submit; }
    QWidget *closeButton() const { return m_close; }

Q_SIGNALS:
    void finished(bool result);

private:
    void render();
    void finish(bool result);

    // Members die before the QWidget base deletes its children, so the cubit is gone while the
    // field and buttons may still exist. A handler that fires during that teardown must not reach
    // for it.
    std::unique_ptr<AddResourceTxtCubit> m_cubit;
    // These pointers have no initialiser, unlike the menu's and the dialog's, so the constructor
    // must assign them before render() reads one. The link sheet has the same rule.
    QPlainTextEdit *m_field;
    QLabel *m_count;
    QLabel *m_error;
    account::AccountButton *m_submit;
    QWidget *m_close;
    bool m_finished = false;
};

class AddResourceLinkView : public QWidget {
    Q_OBJECT
public:
    AddResourceLinkView(FolderRespVO folder, std::optional<QString> avatarCode,
                        std::unique_ptr<AddResourceLinkCubit> cubit = nullptr, QWidget *parent = nullptr);
    ~AddResourceLinkView() override;

    AddResourceLinkCubit *cubit() const { return m_cubit.get(); }
    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    account::AccountButton *submitButton() const { return m_submit; }
    QWidget *pasteButton() const { return m_paste; }
    QWidget *closeButton() const { return m_close; }
    void paste();

Q_SIGNALS:
    void finished(bool result);

private:
    void render();
    void finish(bool result);

    std::unique_ptr<AddResourceLinkCubit> m_cubit;
    QLineEdit *m_field;
    QLabel *m_error;
    account::AccountButton *m_submit;
    QWidget *m_paste;
    QWidget *m_close;
    bool m_finished = false;
};

// "上传进度": follows the holder; closes itself 800 ms after a finished run.
class EditUploadDialog : public QWidget {
    Q_OBJECT
public:
    enum class View { uploading, finished, ready, pick };
    static constexpr int dialogWidth = 360;
    EditUploadDialog(EditUploadCubit *cubit, qint64 folderId, QWidget *parent = nullptr);

    View view() const { return m_view; }
    QStringList progressLines() const;
    QList<QWidget *> buttons() const { return m_buttons; }
    static QString progressLine(const QString &key, double value);

Q_SIGNALS:
    void closeRequested();

private:
    void render();

    // Turns null once the cubit is destroyed. The dialog may still be open then, or waiting out
    // its 800 ms, so check it before each use.
    QPointer<EditUploadCubit> m_cubit;
    qint64 m_folderId;
    View m_view = View::pick;
    bool m_closeScheduled = false;
    QVBoxLayout *m_outer = nullptr;
    QWidget *m_page = nullptr;
    QVBoxLayout *m_body = nullptr;
    QList<QLabel *> m_lines;
    QList<QWidget *> m_buttons;
};

class ResourceRowsView;

class EditResourceScreen : public QWidget {
    Q_OBJECT
public:
    // Move-only because of the unique_ptrs: pass a filled one with std::move or as a temporary.
    // Either pointer can be null without the other.
    struct Holders {
        std::unique_ptr<EditResourceCubit> contents;
        std::unique_ptr<EditUploadCubit> uploads;
    };

    // Empty holders: over the locator's memory repository.
    explicit EditResourceScreen(EditResourceRouteArgs args, Holders holders = {}, AuthCubit *auth = nullptr,
                                QWidget *parent = nullptr);
    ~EditResourceScreen() override;

    static FolderRespVO folderFrom(const EditResourceRouteArgs &args);
    const FolderRespVO &folder() const { return m_folder; }
    EditResourceCubit *contents() const { return m_contents.get(); }
    EditUploadCubit *uploads() const { return m_uploads.get(); }
    QList<ContentSourceRespVO> shownResources() const;
    bool isVoiceMode() const { return m_args.voiceMode; }

    QWidget *addArea() const { return m_addArea; }
    QWidget *editButton() const { return m_editButton; }
    QWidget *selectAllButton() const { return m_selectAll; }
    QLabel *selectionTitle() const { return m_selectionTitle; }
    account::AccountButton *deleteButton() const { return m_delete; }
    ui::StateHandlerWidget *stateView() const { return m_stateView; }
    ResourceRowsView *rows() const { return m_rows; }

    void openAdd();
    // A QCoro task starts at the call and carries on even if the returned Task is dropped. The
    // screen can be destroyed during a co_await, so code after one must not assume that `this`
    // still exists.
    QCoro::Task<> handleOption(AddResourceOption option);
    QCoro::Task<> importFromWechat();
    // The voice-note upload: true when the file went up.
    QCoro::Task<bool> uploadVoiceNote(QString path);

private:
    void render();
    void followContents();
    void followUploads();
    QCoro::Task<> startUploadFlow();
    void showUploadDialog();

    // Members are initialised in declaration order, so m_folder can be derived from m_args but not
    // the other way round.
    EditResourceRouteArgs m_args;
    FolderRespVO m_folder;
    QPointer<AuthCubit> m_auth;
    std::unique_ptr<EditResourceCubit> m_contents;
    // As the later member it is destroyed before m_contents, and both go before the base class
    // deletes remaining child widgets. A child that keeps a cubit needs a guarded pointer, as the
    // dialog has.
    std::unique_ptr<EditUploadCubit> m_uploads;
    QWidget *m_normalTop = nullptr;
    QWidget *m_editTop = nullptr;
    QWidget *m_editButton = nullptr;
    QWidget *m_selectAll = nullptr;
    QLabel *m_selectionTitle = nullptr;
    QWidget *m_bottomBar = nullptr;
    account::AccountButton *m_delete = nullptr;
    ui::PullToRefreshWidget *m_pull = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_addArea = nullptr;
    QWidget *m_header = nullptr;
    ResourceRowsView *m_rows = nullptr;
    ui::StateHandlerWidget *m_stateView = nullptr;
};

// The rows in one white panel, painted; only the visible ones are drawn.
class ResourceRowsView : public QWidget {
    Q_OBJECT
public:
    // One fixed height lets a row be found by division: an offset of 150 within the rows gives 150
    // / 72 = 2, the third row.
    static constexpr int rowHeight = 72;
    explicit ResourceRowsView(QWidget *parent = nullptr);
    // Replaces the whole list, so an index from an earlier rowTapped may now name another row or
    // none. The selection is passed as qint64 values, not as int row positions.
    void setRows(QList<ContentSourceRespVO> rows, bool editing, QList<qint64> selected);
    const QList<ContentSourceRespVO> &rows() const { return m_rows; }
    // The two texts of a row: the name and the line below it.
    static QStringList rowTexts(const ContentSourceRespVO &resource);
    QSize sizeHint() const override;
    // The current row is where the keyboard is: what a scroll area brings into sight.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void rowTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QList<ContentSourceRespVO> m_rows;
    QList<qint64> m_selected;
    bool m_editing = false;
    // Zero even when there are no rows, so compare it with the size of m_rows before indexing. A
    // shorter list can also strand it: 5 is out of range once three rows remain.
    int m_current = 0;
};

}  // namespace app
