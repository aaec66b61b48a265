#pragma once
// The member picker: search public avatars (or filter the group's members), choose some
// and create a group of them, invite them or remove them.
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/group/select_member_cubit.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLineEdit;

namespace app {

class AuthCubit;
class BusyButton;
namespace ui {
class BaseListView;
class FilterMenuWidget;
class ImageSource;
}

// The rows of the picker with their chosen flag.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, ChosenRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setRows(const QList<MemberItem> &rows, const QStringList &chosen);
    const MemberItem &item(int row) const { return m_rows[row]; }

private:
    QList<MemberItem> m_rows;
    QStringList m_chosen;
};

// One card per row: picture, name, two lines of introduction, a border when chosen.
class MemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 88;
    static constexpr int kGap = 12;
    MemberDelegate(ui::ImageSource *images, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ui::ImageSource *m_images;
};

// The bar over the list's bottom: the chosen pictures and the confirm button.
class ChosenBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    ChosenBar(ui::ImageSource *images, QWidget *parent = nullptr);
    void setChosen(const QList<MemberItem> &chosen);
    TileRun run() const { return m_run; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::ImageSource *m_images;
    QList<MemberItem> m_chosen;
    TileRun m_run;
};

class SelectMemberContent : public QWidget {
    Q_OBJECT
public:
    SelectMemberContent(SelectMemberCubit *cubit, AuthCubit *auth, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    ui::FilterMenuWidget *filter() const { return m_filter; }
    ui::BaseListView *list() const { return m_list; }
    MemberListModel *model() const { return m_model; }
    ChosenBar *chosenBar() const { return m_bar; }
    BusyButton *confirmButton() const { return m_confirm; }
    QString emptyText() const;

    QCoro::Task<> confirm();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    QPointer<SelectMemberCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    ui::ImageSource *m_images;
    QLineEdit *m_search;
    ui::FilterMenuWidget *m_filter;
    MemberListModel *m_model;
    ui::BaseListView *m_list;
    QWidget *m_bottom;
    ChosenBar *m_bar;
    BusyButton *m_confirm;
    QList<CodeTableRespVO> m_shownDomains;
};

class SelectMemberScreen : public QWidget {
    Q_OBJECT
public:
    // Without a holder one comes from the service locator; the page closes it when it goes.
    SelectMemberScreen(SelectMemberRouteArgs args, std::unique_ptr<SelectMemberCubit> cubit = nullptr,
                       AuthCubit *auth = nullptr, QWidget *parent = nullptr);
    ~SelectMemberScreen() override;

    SelectMemberCubit *cubit() const { return m_cubit; }
    SelectMemberContent *content() const { return m_content; }

private:
    SelectMemberCubit *m_cubit;
    SelectMemberContent *m_content;
};

}  // namespace app
