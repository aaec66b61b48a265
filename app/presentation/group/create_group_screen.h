/*
 * Declares the form in two layers: CreateGroupContent works on a cubit handed to it, and
 * CreateGroupScreen creates that cubit, keeps it as its child and closes it.
 */
#pragma once
// The create-group form: name, introduction, members and the group rules.
#include "app/presentation/group/create_group_cubit.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPlainTextEdit;

namespace app {

class PillButton;
class TileWrap;
class TextLink;

class CreateGroupContent : public QWidget {
    Q_OBJECT
public:
    explicit CreateGroupContent(CreateGroupCubit *cubit, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    TileWrap *memberTiles() const { return m_tiles; }
    PillButton *submitButton() const { return m_submit; }
    TextLink *rulesLink() const { return m_rules; }

    // Opens the member picker and completes after it closes; a picker result that is not a list of
    // texts leaves the form unchanged.
    QCoro::Task<> addMembers();
    // The rules page's address: the web host and "/group-rules".
    static QString rulesUrl();

private:
    void render();

    // Not owned here. It may be null from the start or become null later, so each use checks it.
    QPointer<CreateGroupCubit> m_cubit;
    QLineEdit *m_name;
    QPlainTextEdit *m_description;
    TileWrap *m_tiles;
    PillButton *m_submit;
    TextLink *m_rules;
    // The list the tiles were last built from. It starts with a placeholder entry so that it
    // differs from the empty list of a new form; if it started empty, the first render() would
    // return early and the add tile would be missing.
    QStringList m_shownMembers{QStringLiteral("-")};
};

class CreateGroupScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreateGroupScreen(QWidget *parent = nullptr);
    ~CreateGroupScreen() override;

    CreateGroupCubit *cubit() const { return m_cubit; }
    CreateGroupContent *content() const { return m_content; }

private:
    CreateGroupCubit *m_cubit;
    CreateGroupContent *m_content;
};

}  // namespace app
