#pragma once
// The attach menu's picker page (824 x 560 dialog): search, a painted list of files with
// check boxes, "取消" and "添加(n)".
#include "app/presentation/knowledge/resource_select_cubit.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace app {

class BusyButton;
namespace ui {
class BaseListView;
}

class ResourceSelectModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TickedRole = Qt::UserRole + 1, IconRole, SizeRole, DateRole, TimeRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // `keys`: each row's tick key, as the holder's state gives it.
    void setRows(const QList<ResourceSelection> &rows, const QStringList &keys, const QStringList &ticked);
    const ResourceSelection &item(int row) const { return m_rows[row]; }
    QString key(int row) const { return m_keys.value(row); }

private:
    QList<ResourceSelection> m_rows;
    QStringList m_keys;
    QStringList m_ticked;
};

class ResourceSelectDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class ResourceSelectPage : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(QList<ResourceSelection>)>;

    // Takes the holder over; does not start loading.
    ResourceSelectPage(std::unique_ptr<ResourceSelectCubit> cubit, Done done, QWidget *parent = nullptr);
    ~ResourceSelectPage() override;

    // Opens the page over the main window with the app's repository and loads the first page.
    static void show(Done done, ResourceSelectType type, std::optional<QString> avatarCode = std::nullopt);

    ResourceSelectCubit *cubit() const { return m_cubit.get(); }
    QLineEdit *searchField() const { return m_search; }
    BusyButton *confirmButton() const { return m_confirm; }
    ui::BaseListView *list() const { return m_list; }
    ResourceSelectModel *model() const { return m_model; }
    void confirm();

private:
    void render();

    std::unique_ptr<ResourceSelectCubit> m_cubit;
    Done m_done;
    QLineEdit *m_search;
    ResourceSelectModel *m_model;
    ui::BaseListView *m_list;
    BusyButton *m_cancel;
    BusyButton *m_confirm;
    int m_shownCount = -1;
};

}  // namespace app
