#pragma once
// A plain list of the files a chat may take without uploading: an avatar's resource
// files, or the user's recent chat files. Shown as a page dialog; confirming hands the
// ticked files back in list order.

#include "app/core/lifetime_scope.h"
#include "app/ui/kit/desktop_input_bar.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QListWidget;
class QPushButton;

namespace app {

class MemoryRepository;

class ResourcePickPage : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(QList<ResourceSelection>)>;

    // `avatarCode` given: that avatar's resource files; none: the recent chat files.
    ResourcePickPage(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode, Done done,
                     QWidget *parent = nullptr);
    ~ResourcePickPage() override;

    // Opens the page over the main window with the app's repository.
    static void show(std::optional<QString> avatarCode, Done done);

    QCoro::Task<> load();
    QListWidget *list() const { return m_list; }
    void confirm();

private:
    std::shared_ptr<MemoryRepository> m_repository;
    std::optional<QString> m_avatarCode;
    Done m_done;
    QList<ResourceSelection> m_items;
    QLabel *m_status = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_confirm = nullptr;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
