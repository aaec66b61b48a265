#pragma once
// The editor's document picker page: folders at the left, the chosen folder's documents
// as a paged grid, "完成" answering the selected ids; back answers nothing.
#include "app/presentation/edit_avatar/edit_avatar_resource_cubit.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace app::ui {
class ErrorView;
class PullToRefreshWidget;
}

namespace app::edit_avatar {

class GlyphView;

// The folder column: one row per folder, the chosen one highlighted.
class FolderColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    explicit FolderColumn(QWidget *parent = nullptr);
    void setFolders(const QList<FolderNode> &folders, const QString &selectedId);
    const QList<FolderNode> &folders() const { return m_folders; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void folderTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QList<FolderNode> m_folders;
    QString m_selected;
    int m_current = 0;
};

// The documents in three columns of square cards; only the rows in view are painted.
class DocumentGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 12;
    explicit DocumentGrid(QWidget *parent = nullptr);
    void setDocuments(const QList<ContentSourceRespVO> &documents, const QStringList &selected);
    int count() const { return int(m_documents.size()); }
    // The card's box in the viewport.
    QRect cellRect(int index) const;
    int indexAt(const QPoint &viewportPoint) const;
    // How many cards the last paint drew.
    int paintedCells() const { return m_painted; }
    // The kind line of a card.
    static QString kindOf(const ContentSourceRespVO &document);

Q_SIGNALS:
    void cardTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int cellSide() const;
    void updateRange();
    void ensureVisible(int index);

    QList<ContentSourceRespVO> m_documents;
    QSet<QString> m_selected;
    int m_current = 0;
    int m_painted = 0;
};

class EditAvatarResourceView : public QWidget {
    Q_OBJECT
public:
    // Takes the holder and closes it when it goes; null: one over the locator's repositories.
    explicit EditAvatarResourceView(QStringList documentIds, EditAvatarResourceCubit *cubit = nullptr, bool load = true,
                                    QWidget *parent = nullptr);
    ~EditAvatarResourceView() override;

    EditAvatarResourceCubit *cubit() const { return m_cubit; }
    QAbstractButton *doneButton() const { return m_done; }
    FolderColumn *folderColumn() const { return m_folders; }
    DocumentGrid *grid() const { return m_grid; }
    QLabel *selectionLabel() const { return m_selection; }
    QAbstractButton *selectAllButton() const { return m_selectAll; }
    QAbstractButton *invertButton() const { return m_invert; }
    // The text of the documents side's state view (spinner: empty).
    QString stateText() const;

Q_SIGNALS:
    // "完成" with the ids, or nothing for back.
    void finished(std::optional<QStringList> ids);

private:
    void render();

    QPointer<EditAvatarResourceCubit> m_cubit;
    QAbstractButton *m_done = nullptr;
    FolderColumn *m_folders = nullptr;
    QLabel *m_noFolders = nullptr;
    QWidget *m_folderScroll = nullptr;
    QWidget *m_noFolderView = nullptr;
    QStackedLayout *m_side = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_message = nullptr;
    GlyphView *m_messageIcon = nullptr;
    QLabel *m_messageTitle = nullptr;
    QLabel *m_messageDetail = nullptr;
    ui::ErrorView *m_failure = nullptr;
    QWidget *m_gridPage = nullptr;
    QLabel *m_selection = nullptr;
    QAbstractButton *m_selectAll = nullptr;
    QAbstractButton *m_invert = nullptr;
    DocumentGrid *m_grid = nullptr;
    ui::PullToRefreshWidget *m_refresh = nullptr;
};

// Shows the picker over the window: the chosen ids, or nothing when left by back.
QCoro::Task<std::optional<QStringList>> pickDocuments(QStringList documentIds);

}  // namespace app::edit_avatar
