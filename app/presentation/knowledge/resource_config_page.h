#pragma once
// The avatar's "资源配置" page: the kind selector, the import box of the selected kind
// (files, text, link, voice), "开始导入" and the avatar's uploads of that kind.
#include "app/presentation/knowledge/resource_config_cubit.h"
#include "app/presentation/knowledge/resource_voice_cubit.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QScrollArea;

namespace app {

class BusyButton;
class KeyButton;
class TextLink;

// The dashed outline of the import boxes: `dash` on, `dash` off along the rounded rectangle.
void paintDashedOutline(QPainter &p, const QRectF &rect, QColor colour, qreal width, qreal radius, qreal dash);

// The 120-high import box; only the file kind takes drops of local files.
class ImportBox : public QWidget {
    Q_OBJECT
public:
    explicit ImportBox(QWidget *parent = nullptr);
    void setAcceptsFiles(bool accepts) { m_acceptsFiles = accepts; }

Q_SIGNALS:
    void filesDropped(const QStringList &paths);
    // A press on the box that no control inside took.
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_acceptsFiles = true;
};

// The pending files: 6 cells a row (1.2 : 1), the add cell last; painted.
class PendingFilesGrid : public QWidget {
    Q_OBJECT
public:
    explicit PendingFilesGrid(QWidget *parent = nullptr);
    void setItems(const QList<UploadItem> &items);
    int cellCount() const { return int(m_items.size()) + 1; }
    QRectF cellRect(int index) const;
    QRectF closeRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }

Q_SIGNALS:
    void addClicked();
    void removeClicked(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Arrows move between cells; Delete removes a file, Enter on the add cell picks more.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<UploadItem> m_items;
    int m_current = 0;
};

// "我上传的": painted rows with the icon, name, size, age, state and the delete bin.
class UploadsList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    explicit UploadsList(QWidget *parent = nullptr);
    // A row gone from under the keyboard leaves it on the row now in its place (the one before
    // when the last went), ringed.
    void setItems(const QList<UploadItem> &items);
    QRectF deleteRect(int row) const;
    // The row the keyboard acts on.
    int currentRow() const { return m_current; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void deleteClicked(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // Up and Down move between rows; Delete removes the row's resource.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<UploadItem> m_items;
    int m_current = 0;
};

// The recorder panel inside the import box. A Tab stop: Space or Return acts as a tap
// (starts a recording, or stops the running one).
class ResourceVoiceWidget : public QWidget {
    Q_OBJECT
public:
    explicit ResourceVoiceWidget(ResourceVoiceCubit *cubit, QWidget *parent = nullptr);
    BusyButton *againButton() const { return m_again; }
    BusyButton *doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void render();
    void tap();
    ResourceVoiceCubit *m_cubit;
    BusyButton *m_again;
    BusyButton *m_done;
};

class ResourceConfigPage : public QWidget {
    Q_OBJECT
public:
    // Holders none: made here (the locator's repository, the app's login).
    explicit ResourceConfigPage(std::optional<QString> selectedAvatarCode,
                                std::unique_ptr<ResourceConfigPageCubit> cubit = nullptr,
                                std::unique_ptr<ResourceVoiceCubit> voice = nullptr, QWidget *parent = nullptr);
    ~ResourceConfigPage() override;

    ResourceConfigPageCubit *cubit() const { return m_cubit.get(); }
    ResourceVoiceCubit *voice() const { return m_voice.get(); }
    QList<KeyButton *> kindButtons() const { return m_kinds; }
    ImportBox *importBox() const { return m_box; }
    PendingFilesGrid *pendingGrid() const { return m_grid; }
    QScrollArea *pendingScroll() const { return m_gridScroll; }
    QPlainTextEdit *textField() const { return m_text; }
    QLineEdit *linkField() const { return m_link; }
    BusyButton *importButton() const { return m_import; }
    UploadsList *uploads() const { return m_uploads; }

    // A kind button: a running recording stops first.
    QCoro::Task<> chooseKind(ResourceType kind);
    QCoro::Task<> startImport();

private:
    void render();
    QCoro::Task<> runImport();

    std::unique_ptr<ResourceConfigPageCubit> m_cubit;
    std::unique_ptr<ResourceVoiceCubit> m_voice;
    QList<KeyButton *> m_kinds;
    ImportBox *m_box = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_emptyFiles = nullptr;
    PendingFilesGrid *m_grid = nullptr;
    QScrollArea *m_gridScroll = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLineEdit *m_link = nullptr;
    BusyButton *m_import = nullptr;
    QWidget *m_emptyUploads = nullptr;
    UploadsList *m_uploads = nullptr;
    bool m_importing = false;  // from the press of "开始导入" until its import has ended
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
