#pragma once
// A page that edits one line or one block of text: a limit counted in characters as the
// user sees them, a counter, and "保存", which hands the trimmed text to the save action
// and closes the page with it.
#include "app/core/utils/text_limit.h"
#include "app/routes/route_args.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace app {

class BusyButton;

class GroupInfoEditScreen : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString title = QStringLiteral("编辑");
        QString initialValue{};
        int maxLength = 20;
        int maxLines = 1;
        QString hintText{};
        EditInfoSave onSave{};
    };
    explicit GroupInfoEditScreen(Args args, QWidget *parent = nullptr);
    static Args argsFromRoute(const GroupEditInfoRouteArgs &route);

    QString text() const;
    void setText(const QString &text);
    bool isChanged() const { return m_changed; }
    bool isSaving() const { return m_saving; }
    QWidget *field() const;
    BusyButton *saveButton() const { return m_save; }
    QLabel *counter() const { return m_counter; }
    QWidget *backButton() const { return m_back; }
    QCoro::Task<> save();

private:
    void onTextChanged();
    void render();

    Args m_args;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_block = nullptr;
    BusyButton *m_save;
    QLabel *m_counter;
    QWidget *m_back = nullptr;
    bool m_changed = false;
    bool m_saving = false;
};

}  // namespace app
